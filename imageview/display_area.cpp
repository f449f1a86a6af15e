/*
 * Arranges two linked image windows above a bar and switches them between a single, a left/right
 * and a top/bottom view. SetImages fills the main window first and then the before window, or
 * parks the before picture in pending_before_ while the single view hides it. ApplyViewMode later
 * lays out the windows and hands the parked picture over. ComputeLayout serves both the placing of
 * the windows and the drawing of the separators, so the lines fall into the gaps it leaves.
 */
#include "imageview/display_area.h"

#include <utility>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/d2d_renderer.h"
#include "ui/controls/control_support.h"
#include "ui/controls/dialog_controls.h"

namespace LVCTRL {

namespace {

constexpr int kSeparatorColor = 27;

// The bar is 36 pixels high at 96 dpi and scales with rounding: 120 dpi gives 45 and 144 dpi gives
// 54.
int BarHeight(UINT dpi) { return dpi == 96 ? 36 : int(std::lround(dpi * 36.0 / 96.0)); }

}  // namespace

CImageDisplayArea::CImageDisplayArea() : CD2DBaseWnd(0) { before_wnd.focusable = 0; }

BOOL CImageDisplayArea::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CreateWndEx(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, rect, L"ImageDisplayArea", parent,
                       id);
}

// The rectangles hold x, y, width and height, not four edges: right is a width and bottom a
// height. Image windows end three units above the bar, which leaves one unit each for a gap, the
// separator and another gap. With a unit of 1, a height of 800 and a bar of 36, that is 761.
CImageDisplayArea::Layout CImageDisplayArea::ComputeLayout(int mode, int cx, int cy, UINT dpi) {
    const int e = DeviceUnit(dpi), b = BarHeight(dpi);
    const int a = cy - b - 3 * e;
    Layout l{};
    l.bar = {0, cy - b, cx, b};
    switch (mode) {
    case VIEW_LEFT_RIGHT: {
        // Halving rounds down and the main window is aligned to the far edge, so an odd pixel goes
        // to the gap. With a unit of 1, a width of 1000 gives two windows of 498 and a gap of 4.
        const int w = (cx - 3 * e) / 2;
        l.before = {0, 0, w, a};
        l.main = {cx - w, 0, w, a};
        break;
    }
    case VIEW_TOP_BOTTOM: {
        const int h = (cy - b - 6 * e) / 2;
        l.before = {0, 0, cx, h};
        l.main = {0, a - h, cx, h};
        break;
    }
    default:
        l.before = {0, 0, cx, a};
        l.main = {0, 0, cx, a};
        break;
    }
    return l;
}

BOOL CImageDisplayArea::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(font_set, colors)) return FALSE;
    const RECT hidden{-100, -100, -100, -100};
    if (!main_wnd.Create(hidden, this, ID_MAIN) || !before_wnd.Create(hidden, this, ID_BEFORE)) return FALSE;
    if (!bar.Create(this, ID_BAR)) return FALSE;
    before_wnd.LinkWith(&main_wnd);
    bar.imageWnd = &main_wnd;
    bar.show_before.target = &main_wnd;
    main_wnd.navigator_notify = 1;
    main_wnd.NotifyNavigatorCtrls(3);
    main_wnd.NotifyNavigatorCtrls(4);
    // Called directly because SetViewMode returns at once when the mode equals view_mode, which
    // would skip the first layout and the bar's check mark.
    ApplyViewMode(VIEW_SINGLE);
    return TRUE;
}

void CImageDisplayArea::DestroyChildren() {
    // The bar points at the main window, so these pointers go before the window does. The handle
    // tests below cover a CreateChildren that stopped part way.
    bar.imageWnd = nullptr;
    bar.show_before.target = nullptr;
    if (bar.m_hWnd) bar.DestroyWindow();
    if (before_wnd.m_hWnd) before_wnd.DestroyWindow();
    if (main_wnd.m_hWnd) main_wnd.DestroyWindow();
    CD2DBaseWnd::DestroyChildren();
}

int CImageDisplayArea::SetDefaultFocus() {
    if (!main_wnd.m_hWnd) return CD2DBaseWnd::SetDefaultFocus();
    main_wnd.SetFocus();
    return 1;
}

void CImageDisplayArea::SetViewMode(int mode) {
    if (mode == view_mode || mode < VIEW_SINGLE || mode > VIEW_TOP_BOTTOM) return;
    ApplyViewMode(mode);
}

void CImageDisplayArea::ApplyViewMode(int mode) {
    if (main_wnd.m_hWnd) {
        main_wnd.ClearTags(1);
        main_wnd.ClearTags(0);
        if (mode != VIEW_SINGLE) main_wnd.AddTag(1, DictText(L"IDS_AFTER").c_str());
        main_wnd.Repaint(0, 0);
    }
    if (before_wnd.m_hWnd) {
        if (mode != VIEW_SINGLE) {
            before_wnd.ClearTags(1);
            before_wnd.ClearTags(0);
            before_wnd.AddTag(mode == VIEW_TOP_BOTTOM ? 1 : 0, DictText(L"IDS_BEFORE").c_str());
            before_wnd.Repaint(0, 0);
        }
        before_wnd.ShowWindow(mode == VIEW_SINGLE ? SW_HIDE : SW_SHOW);
    }
    bar.CheckViewMode(mode);
    // LayoutChildren chooses its rectangles from view_mode, so the new mode must be stored before
    // the call.
    view_mode = mode;
    if (m_hWnd) LayoutChildren(client_size[0], client_size[1], ContextInUse()->font_set);
    // Comes after the layout, so that the before window already has its real size when it takes
    // the parked picture.
    if (mode != VIEW_SINGLE && pending_before_) ShowPendingBefore();
}

void CImageDisplayArea::ShowPendingBefore() {
    // The parked pointer is cleared before the test below, so it is used up even if the main
    // window has no image to take a zoom and place from.
    CImageDataInfo* before = std::exchange(pending_before_, nullptr);
    if (!main_wnd.GetDisplayImage()) return;
    // At the main window's zoom and place from the start: one reduction, at the size shown.
    before_wnd.LinkWith(nullptr);
    // Both zoom fields are set before UpdateImage so that its first reduction uses them; the link
    // is restored only once the scroll position matches too.
    before_wnd.zoom_mode = main_wnd.zoom_mode;
    before_wnd.step_index = main_wnd.step_index;
    before_wnd.UpdateImage(before, nullptr, nullptr, 1);
    before_wnd.SetScroll(main_wnd.scroll_x, main_wnd.scroll_y);
    before_wnd.LinkWith(&main_wnd);
}

void CImageDisplayArea::LayoutChildren(int cx, int cy, ThemeFontSet* font_set) {
    CD2DBaseWnd::LayoutChildren(cx, cy, font_set);
    if (!main_wnd.m_hWnd || cx <= 0 || cy <= 0) return;
    // The image point at the main window's centre stays there (the before window follows).
    const bool keep = main_wnd.GetDisplayImage() != nullptr;
    // Read before the windows move, since the centre depends on the window's size.
    const int keep_x = main_wnd.center_x, keep_y = main_wnd.center_y;
    const Layout l = ComputeLayout(view_mode, cx, cy, font_set->dpi_y);
    const auto move = [](CWnd& w, const RECT& r) { w.MoveWindow(r.left, r.top, r.right, r.bottom, TRUE); };
    if (bar.m_hWnd) move(bar, l.bar);
    // In the single view the hidden before window keeps its old rectangle; it is placed again when
    // a side-by-side mode is applied.
    if (view_mode != VIEW_SINGLE) move(before_wnd, l.before);
    move(main_wnd, l.main);
    if (keep) main_wnd.CenterOn(keep_x, keep_y);
    Invalidate(FALSE);
}

void CImageDisplayArea::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                                 ThemeFontSet* font_set, const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, font_set, colors);
    const int e = DeviceUnit(font_set->dpi_x), b = BarHeight(font_set->dpi_y);
    brush->SetColor(colors->data[kSeparatorColor]);
    // FillRectangle takes edges, so the width and height are turned into right and bottom here.
    const auto fill = [&](int x, int y, int w, int h) {
        dc->FillRectangle({float(x), float(y), float(x + w), float(y + h)}, *brush);
    };
    fill(0, cy - b - 2 * e, cx, e);
    if (view_mode == VIEW_SINGLE) return;
    const Layout l = ComputeLayout(view_mode, cx, cy, font_set->dpi_y);
    // The line takes one more pixel when the gap between the windows is not a multiple of 3.
    if (view_mode == VIEW_LEFT_RIGHT) {
        // The before window starts at 0, so its width is also its right edge. With a unit of 1 and
        // a gap of 4, the line is 2 pixels wide with 1 pixel free on either side.
        const int gap = l.main.left - l.before.right;
        fill(l.before.right + e, 0, e + (gap % 3 ? 1 : 0), cy - b - 3 * e);
    } else {
        const int gap = l.main.top - l.before.bottom;
        fill(0, l.before.bottom + e, cx, e + (gap % 3 ? 1 : 0));
    }
}

BOOL CImageDisplayArea::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Both the id and the window handle must match the main window; anything else, including
    // notices from the before window, goes to the base class.
    if (!header || header->idFrom != ID_MAIN || header->hwndFrom != main_wnd.m_hWnd)
        return CD2DBaseWnd::OnNotify(wParam, lParam, result);
    switch (header->code) {
    case IWN_RENDER: {
        const auto* r = reinterpret_cast<const NMIMGWNDRENDER*>(lParam);
        if (render_callback) render_callback(r->wnd, r->destination, r->source, r->scale, r->x, r->y, r->full_source);
        *result = 0;
        return TRUE;
    }
    case IWN_SCALECHANGED:
        if (scale_callback) scale_callback(main_wnd.scale);
        *result = 0;
        return TRUE;
    case IWN_TAGCLICK: {
        const int id = reinterpret_cast<const NMIMGWNDTAG*>(lParam)->id;
        // Tag ids 1 to 3 stand for modes 0 to 2. Another id changes nothing but still counts as
        // handled.
        if (id >= 1 && id <= 3) SetViewMode(id - 1);
        *result = 0;
        return TRUE;
    }
    default: return CD2DBaseWnd::OnNotify(wParam, lParam, result);
    }
}

// ---- images ----

int CImageDisplayArea::SetImages(CImageDataInfo* display, CImageDataInfo* source, CImageDataInfo* unedited,
                                 int render_now) {
    // Both links are cut while the pictures change, so neither window follows the other half way
    // through; they are joined again at the end on success and failure alike.
    before_wnd.LinkWith(nullptr);
    main_wnd.LinkWith(nullptr);
    // An edit of the photo alone leaves the before picture as it is: its reduced copies
    // are not made again.
    CImageDataInfo* before = unedited ? unedited : source;
    // A picture counts as shown if it is already parked, or if the before window displays it
    // alone, with no source or unedited image beside it.
    const bool before_shown = before && (before == pending_before_ || (before_wnd.GetDisplayImage() == before &&
                                                                       !before_wnd.source_image &&
                                                                       !before_wnd.unedited_image));
    const bool before_new = before && !before_shown;
    // The main window first, as one window reduces at a time and its frame is the one
    // awaited; a before picture the window would refuse leaves both as they are.
    int result = before_new && !before->IsValid(true) ? 0 : main_wnd.UpdateImage(display, source, unedited, render_now);
    if (result && before_new) {
        // Hidden in the single view, the before window takes its picture only when it is
        // shown: reducing a photo nobody sees costs as much as the main window's frame.
        if (view_mode == VIEW_SINGLE) {
            before_wnd.ClearImage(0);
            // Only the pointer is kept, so the image must still exist when a side-by-side view
            // takes it.
            pending_before_ = before;
        } else {
            pending_before_ = nullptr;
            // A failure here is returned although the main window already has its new picture.
            result = before_wnd.UpdateImage(before, nullptr, nullptr, 1);
        }
    }
    before_wnd.LinkWith(&main_wnd);
    // Depends on source, not on the picture chosen above: an unedited image without a source
    // leaves this at 0.
    has_before = result && source ? 1 : 0;
    return result;
}

void CImageDisplayArea::ClearImages() {
    // A parked pointer left behind could reach the before window at a later view change, after its
    // image has gone.
    pending_before_ = nullptr;
    if (before_wnd.m_hWnd) before_wnd.ClearImage(1);
    if (main_wnd.m_hWnd) main_wnd.ClearImage(1);
    has_before = 0;
}

void CImageDisplayArea::FlushRescale(int wait) {
    before_wnd.FlushRescale(wait);
    main_wnd.FlushRescale(wait);
}

void CImageDisplayArea::SetMonitorProfile(const CWICColorContext* working_profile) {
    using namespace ImageProcess::ColorProfile;
    // The readout's sRGB values come through a cached transform (it outlives the profile).
    const TransformSet* to_srgb = nullptr;
    // With no profile, an empty one, or bytes that do not open as a profile, to_srgb stays null
    // and both windows get a null readout transform.
    if (working_profile && !working_profile->IsEmpty()) {
        const std::vector<uint8_t> bytes = ImageProcess::D2D::ProfileBytesOfWicColorContext(*working_profile);
        Profile working;
        if (!bytes.empty() && working.OpenFromMemory(bytes.data(), uint32_t(bytes.size())))
            to_srgb = GetTransformSet(working, GetBuiltinProfile(BUILTIN_PROFILE_SRGB));
    }
    // Both windows get the same transforms, so that the two pictures differ by the edit and not by
    // colour conversion.
    for (CImageWnd* w : {&before_wnd, &main_wnd}) {
        w->SetColorTransform(working_profile);
        w->SetReadoutTransform(to_srgb);
    }
}

}  // namespace LVCTRL
