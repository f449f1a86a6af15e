/*
 * Support code for the on-image tools and their panels: DPI scaling, outline and shade drawing,
 * live preview, context menus, Escape handling and cursors. The helpers keep no state of their
 * own; a preview's state lives in the image window and a menu's in the caller's flag.
 * TrackMarkMenu fills a menu through BuildMarkMenu and passes it to TrackToolMenu, which returns
 * once the menu has closed. MakeRingCursor works out a coverage for each pixel, has
 * CursorPixels::Blend composite it and ends with Make.
 */
#include "imageview/tools/tool_support.h"

#include <cmath>
#include <vector>

#include "platform/window/cursors.h"
#include "platform/window/menu.h"
#include "ui/controls/control_messages.h"
#include "utils/dictionary.h"

namespace LVCTRL::IMGWND_TOOL {

// Without a live window 96 DPI is assumed. lrint rounds halves to even, so 120 DPI (1.25) gives 1,
// while 144 (1.5) and 240 (2.5) both give 2.
int DpiFactor(const CImageWnd* wnd) {
    const UINT dpi = wnd && wnd->m_hWnd ? wnd->GetDpiForWindow() : 96;
    return std::max(1, int(std::lrint(dpi / 96.0)));
}

int ScaledLength(const CImageWnd* wnd, int n) {
    const UINT dpi = wnd && wnd->m_hWnd ? wnd->GetDpiForWindow() : 96;
    return int(std::lrint(n * double(dpi) / 96.0));
}

void SetBrush(CImageWnd* wnd, const ThemeColorTable* colors, int slot, float alpha) {
    D2D1_COLOR_F c = colors->data[slot];
    c.a *= alpha;
    wnd->brush->SetColor(c);
}

std::shared_ptr<platform::paint::D2DPathGeometry> MakeShade(const D2D1_RECT_F& client, const D2D1_RECT_F& inner) {
    auto shade = std::make_shared<platform::paint::D2DPathGeometry>();
    std::unique_ptr<platform::paint::D2DGeometrySink> sink;
    if (FAILED(shade->Open(&sink))) return nullptr;
    // Alternate fill counts the outlines crossed: a point between the rectangles crosses one and
    // is filled, a point in the inner one crosses two and stays clear. Both figures run the same
    // way round, so winding fill would cover the inner one as well.
    sink->SetFillMode(D2D1_FILL_MODE_ALTERNATE);
    for (const D2D1_RECT_F& r : {client, inner}) {
        sink->BeginFigure({r.left, r.top}, D2D1_FIGURE_BEGIN_FILLED);
        const D2D1_POINT_2F corners[3] = {{r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
        sink->AddLines(corners, 3);
        sink->EndFigure(D2D1_FIGURE_END_CLOSED);
    }
    return SUCCEEDED(sink->Close()) ? shade : nullptr;
}

void RenderOneFrame(CImageWnd* wnd) {
    if (!wnd || !wnd->display_image || !wnd->source_image) return;
    wnd->BeginLivePreview();
    wnd->UpdateLivePreview();
    wnd->EndLivePreview();
}

void PreviewScroll(CImageWnd* wnd, UINT code, bool quiet, const std::function<void()>& apply) {
    // Tested before quiet, so a preview begun by an earlier scroll is still ended while the panel
    // sets its own controls.
    if (code == TB_ENDTRACK) {
        if (wnd) wnd->EndLivePreview();
        return;
    }
    if (quiet) return;
    if (wnd) wnd->BeginLivePreview();
    apply();
}

bool PreviewValueEdit(CImageWnd* wnd, UINT code, const std::function<void()>& apply) {
    switch (code) {
    case NM_LV_VALUE_SETFOCUS:
        if (wnd) wnd->BeginLivePreview();
        return true;
    case NM_LV_VALUE_KILLFOCUS:
        if (wnd) wnd->EndLivePreview();
        return true;
    case NM_LV_VALUE_CHANGED: apply(); return true;
    default: return false;
    }
}

UINT TrackToolMenu(CImageWnd* wnd, CMenu& menu, POINT point, int* menu_open) {
    wnd->ClientToScreen(&point);
    *menu_open = 1;
    // TPM_RETURNCMD makes the choice come back here instead of as a WM_COMMAND. The call blocks
    // while the menu runs its own message loop, and the flag lets handlers that run meanwhile tell
    // that a menu is open.
    const UINT id = UINT(menu.TrackPopupMenu(TPM_VERPOSANIMATION | TPM_RETURNCMD, point.x, point.y, wnd));
    *menu_open = 0;
    return id;
}

void BuildMarkMenu(CMenu& menu, bool with_apply, bool over_mark) {
    const auto text = [](const wchar_t* key) { return localization::dictionary::LookupText(key); };
    if (with_apply) menu.AppendMenu(MF_STRING, MARK_MENU_APPLY, text(L"IDS_APPLY"));
    menu.AppendMenu(MF_STRING, MARK_MENU_RESET, text(L"IDS_RESET"));
    if (!over_mark) return;
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, MARK_MENU_DELETE, text(L"IDS_DELETE"));
}

UINT TrackMarkMenu(CImageWnd* wnd, POINT point, bool with_apply, bool over_mark, int* menu_open) {
    CMenu menu;
    if (!menu.CreatePopupMenu()) return 0;
    BuildMarkMenu(menu, with_apply, over_mark);
    return TrackToolMenu(wnd, menu, point, menu_open);
}

void RefreshWindowCursor(CImageWnd* wnd) {
    if (wnd && wnd->m_hWnd)
        wnd->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(wnd->m_hWnd), MAKELPARAM(HTCLIENT, WM_KEYDOWN));
}

bool DoneOnEscape(IImageWndTool* tool, UINT key) {
    auto* panel = dynamic_cast<CSubPanel*>(tool->ownerWnd);
    // Without an owner panel the key is reported as not handled, whereas CancelOnEscape takes
    // Escape either way.
    if (key != VK_ESCAPE || !panel) return false;
    panel->NotifyParentClose();
    return true;
}

bool CancelOnEscape(IImageWndTool* tool, UINT key) {
    if (key != VK_ESCAPE) return false;
    if (auto* panel = dynamic_cast<CSubPanel*>(tool->ownerWnd)) panel->OnCancelPanel();
    return true;
}

}  // namespace LVCTRL::IMGWND_TOOL

namespace LVCTRL::IMGWND_TOOL {

HCURSOR MakeRingCursor(double g, double e, int monitor_side, const ThemeColorTable* colors) {
    // 2g + 3e is the outer diameter of the wide pass. With g = 40, e = 1 and a monitor side of
    // 1080, 83 is below 720, so the ring is drawn. The side is forced odd in both cases so that
    // one pixel lies exactly at the centre.
    const bool ring = std::ceil(2 * g + 3 * e) < 2.0 * monitor_side / 3;
    const int side = ring ? int(std::ceil(2 * g + 3 * e)) | 1 : 2 * int(std::ceil(7 * e)) + 1;
    const double c = side / 2.0, arm = 7 * e + 0.5;
    CursorPixels out(side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double dx = x + 0.5 - c, dy = y + 0.5 - c;
            const auto pass = [&](int slot, double width) {
                double cover = 0;
                // Full inside the stroke, falling to 0 over one pixel at its edge: for width 3, a
                // pixel 1 off the radius gets 1, one 1.5 off gets 0.5 and one 2 off gets 0.
                if (ring) cover = width / 2 + 0.5 - std::fabs(std::hypot(dx, dy) - g);
                if (!ring || g >= 32 * e) {
                    const bool on_arm_x = std::fabs(dx) <= arm && std::fabs(dy) < width / 2 + 0.5;
                    const bool on_arm_y = std::fabs(dy) <= arm && std::fabs(dx) < width / 2 + 0.5;
                    if (on_arm_x || on_arm_y)
                        cover = std::max(cover, width / 2 + 0.5 - std::min(on_arm_x ? std::fabs(dy) : 1e9,
                                                                          on_arm_y ? std::fabs(dx) : 1e9));
                }
                out.Blend(x, y, colors->data[slot], cover);
            };
            pass(2, 3 * e);
            pass(1, e);
        }
    return out.Make();
}

void CursorPixels::Blend(int x, int y, const D2D1_COLOR_F& colour, double coverage) {
    if (coverage <= 0 || x < 0 || y < 0 || x >= side || y >= side) return;
    const double a = std::min(1.0, coverage) * colour.a;
    uint8_t* p = &pixels[(size_t(y) * side + x) * 4];
    const double rgb[3] = {colour.b, colour.g, colour.r};
    // The colour comes with straight alpha and is premultiplied here. Opaque white at coverage 0.5
    // over an empty pixel stores 128 in all four bytes.
    for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::lrint(rgb[k] * a * 255 + p[k] * (1 - a)));
    p[3] = uint8_t(std::lrint(a * 255 + p[3] * (1 - a)));
}

HCURSOR CursorPixels::Make() const {
    return CreateCursorFromPixels(pixels.data(), side, side, side * 4, side / 2, side / 2);
}

}  // namespace LVCTRL::IMGWND_TOOL
