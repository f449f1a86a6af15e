/*
 * Keeps one HSV colour and shows it as a cached disc picture, a cached strip picture and two
 * markers drawn afresh at each paint. A drag or SetHSV changes the colour, UpdateCanvas rebuilds
 * the picture that depends on the changed part, and a repaint follows; only the drag path then
 * notifies the parent. Layout sets n and the rectangles that pointer handling and drawing share,
 * and until then both do nothing. The bound flags link the caches to the renderers: a rebuilt
 * picture or a new device clears them, and the next paint binds the bitmap again.
 */
#include "ui/controls/hsv_sel_ctrl.h"

#include <algorithm>
#include <cmath>

#include "imageprocess/builtin_profiles.h"
#include "platform/imaging/bitmap.h"
#include "ui/controls/control_support.h"
#include "ui/controls/graph_messages.h"
#include "ui/controls/hsv_canvas.h"
#include "utils/color_math.h"

namespace LVCTRL {

CHSVSelCtrl::CHSVSelCtrl() = default;

CHSVSelCtrl::~CHSVSelCtrl() {
    // The window goes while the bitmaps and renderers still exist; they are destroyed before the
    // base destructor runs.
    if (m_hWnd) DestroyWindow();
}

SIZE CHSVSelCtrl::GetPreferredSize(ThemeFontSet* fs) {
    const int side = fs->ScaleY(258), half = fs->ScaleY(7), m = fs->ScaleX(2);
    // The width adds up the columns LayoutChildren places: disc, gap, strip and marker. The extra
    // half above and below leaves room for the arrow at the strip's ends.
    return {fs->metrics[12] + 4 * m + fs->metrics[11] + half + side + 1, side + 2 * half};
}

int CHSVSelCtrl::GetTopInset(ThemeFontSet* fs) { return std::max(0, fs->ScaleY(7) - fs->ScaleX(2)); }

BOOL CHSVSelCtrl::Create(int x, int y, CWnd* parent, UINT id, const ImageProcess::ColorProfile::Profile* source) {
    profile.Close();
    profile_context_.Release();
    // Only whether source is null matters; its contents are not read. With null, the context
    // released above stays empty and OnMonitorProfileChanged passes no source context.
    if (source) {
        profile.CopyFrom(ImageProcess::ColorProfile::GetBuiltinProfile(0));
        profile.InitColorContext(profile_context_);
    }
    const SIZE size = GetPreferredSize(GetWndDpiContext(parent)->font_set);
    return CreateWndEx(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT,
                       {x, y, x + size.cx, y + size.cy}, L"SkinColorCtrl", parent, id);
}

BOOL CHSVSelCtrl::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(fs, colors)) return FALSE;
    const auto* parent = dynamic_cast<const CBaseWnd*>(GetParent());
    // Takes the background colour index from the parent, or 12 when the parent is not a CBaseWnd.
    const int64_t index = parent ? parent->color_index : 12;
    if (index != color_index) {
        color_index = index;
        InvalidateRect(nullptr, FALSE);
    }
    return TRUE;
}

void CHSVSelCtrl::SetHSV(double h, double s, double v) {
    // NaN fails every comparison: it becomes the low end.
    h = h > 0 ? std::min(h, 360.0) : 0.0;
    // Hue is clamped, not wrapped: 400 becomes 360 and then 0, and -10 becomes 0.
    hue = h == 360.0 ? 0.0 : h;
    saturation = s > 0 ? std::min(s, 1.0) : 0.0;
    value = v > 0 ? std::min(v, 1.0) : 0.0;
    // Before the first layout n is 0 and this builds nothing; LayoutChildren builds the pictures
    // later from the stored colour.
    UpdateCanvas();
    RepaintNow(this);
}

bool CHSVSelCtrl::EnsureBitmap(CWICBitmap& bitmap, int width, int height) {
    // A bitmap of the right size is reused, so a drag does not allocate. If creation fails the
    // bitmap stays empty, and OnRender skips it.
    if (!bitmap.IsEmpty() && int(bitmap.width) == width && int(bitmap.height) == height) return true;
    bitmap.Release();
    return width > 0 && height > 0 &&
           SUCCEEDED(bitmap.Create(uint32_t(width), uint32_t(height), GUID_WICPixelFormat32bppPBGRA));
}

void CHSVSelCtrl::UpdateCanvas() {
    if (n <= 0) return;
    std::shared_ptr<platform::imaging::BitmapLock> lock;
    // The keys record what the picture was built from and change only after a successful build, so
    // a failed one is tried again. A disc drag changes only hue and saturation and so costs n
    // strip pixels, not n * n disc pixels.
    if ((strip_n_ != n || strip_hue_ != hue || strip_saturation_ != saturation) && EnsureBitmap(strip_bitmap_, 1, n) &&
        SUCCEEDED(strip_bitmap_->Lock(nullptr, platform::imaging::kLockWrite, &lock))) {
        BuildValueStrip(lock->Data(), int(lock->Stride()), n, hue, saturation);
        // The write lock must end before a renderer reads the bitmap; the same variable then takes
        // the disc's lock.
        lock.reset();
        strip_n_ = n, strip_hue_ = hue, strip_saturation_ = saturation;
        strip_bound_ = false;
        ++strip_builds;
    }
    if ((disc_n_ != n || disc_value_ != value) && EnsureBitmap(disc_bitmap_, n, n) &&
        SUCCEEDED(disc_bitmap_->Lock(nullptr, platform::imaging::kLockWrite, &lock))) {
        BuildHsvDisc(lock->Data(), int(lock->Stride()), n, value);
        lock.reset();
        disc_n_ = n, disc_value_ = value;
        disc_bound_ = false;
        ++disc_builds;
    }
}

void CHSVSelCtrl::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CD2DBaseWnd::LayoutChildren(cx, cy, fs);
    const SIZE size = GetPreferredSize(fs);
    // The control insists on its preferred size. For any other size it resizes itself and leaves n
    // and the rectangles as they were until a layout arrives with the right one.
    if (cx != size.cx || cy != size.cy) {
        SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    n = fs->ScaleY(258);
    k = fs->ScaleY(7);
    const int m = fs->ScaleX(2), t = std::max(0, fs->ScaleX(7) - m), bh = fs->metrics[12];
    // With m = 2, ScaleX(7) = 7 and n = 258, t is 5 and the disc covers x 2 to 260 and y 7 to 265.
    // The strip shares its top and bottom, so n serves both.
    disc = {m, t + m, m + n, t + m + n};
    const int sx = 3 * m + fs->metrics[11] + n;
    strip = {sx, t + m, sx + bh, t + m + n};
    marker = {strip.right + m, 0, strip.right + m + k + 1, cy};
    UpdateCanvas();
}

// ---- pointer ----

void CHSVSelCtrl::PointerAt(CPoint point) {
    if (drag_mode == 1) {
        // This is the centre BuildHsvDisc uses. A pointer outside the disc still sets the hue by
        // its direction, with saturation held at 1.
        const double c = (n - 1) / 2.0;
        DiscPointToHueSaturation(point.x - (disc.left + c), point.y - (disc.top + c), n, hue, saturation);
    } else {
        value = StripRowToValue(std::min(point.y - strip.top, n - 1), n);
    }
    UpdateCanvas();
    RepaintNow(this);
    // The parent is told last, when colour and picture already agree, because its handler may read
    // the colour or end the drag.
    NotifyParentHeader(this, NM_LV_HSV_CHANGED);
}

void CHSVSelCtrl::OnLButtonDown(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonDown(flags, point);  // the focus rule
    // The base call can run other handlers, so the window is checked again before use.
    if (!m_hWnd || n <= 0) return;
    // The whole square counts, so a press in a corner outside the disc also starts a drag, at full
    // saturation. The marker's column acts as part of the strip.
    if (CRect(disc).PtInRect(point)) drag_mode = 1;
    else if (CRect(strip).PtInRect(point) || CRect(marker).PtInRect(point)) drag_mode = 2;
    else return;
    PointerAt(point);
    if (drag_mode) SetCapture();  // the parent may have ended the drag while it heard
}

void CHSVSelCtrl::OnMouseMove(UINT flags, CPoint point) {
    CD2DBaseWnd::OnMouseMove(flags, point);
    if (drag_mode) PointerAt(point);
}

void CHSVSelCtrl::OnLButtonUp(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonUp(flags, point);
    drag_mode = 0;
    // ReleaseCapture sends the capture change at once, so the drag is ended before it.
    if (GetCapture() == this) ReleaseCapture();
}

void CHSVSelCtrl::OnCaptureChanged(CWnd* wnd) {
    CD2DBaseWnd::OnCaptureChanged(wnd);
    // Losing the capture to another window, or to none, ends the drag without a button release.
    if (wnd != this) drag_mode = 0;
}

// ---- drawing ----

HRESULT CHSVSelCtrl::CreateDeviceResources() {
    HRESULT hr = CD2DBaseWnd::CreateDeviceResources();
    if (SUCCEEDED(hr)) hr = disc_renderer_.SetDeviceContext(effect_context);
    if (SUCCEEDED(hr)) hr = strip_renderer_.SetDeviceContext(effect_context);
    // The new device context has neither bitmap yet, so both must be bound at the next paint.
    disc_bound_ = strip_bound_ = false;
    return hr;
}

void CHSVSelCtrl::DiscardDeviceResources() {
    // The renderers let go of their resources before the base class discards the device they came
    // from.
    disc_renderer_.ReleaseResources();
    strip_renderer_.ReleaseResources();
    disc_bound_ = strip_bound_ = false;
    CD2DBaseWnd::DiscardDeviceResources();
}

void CHSVSelCtrl::OnMonitorProfileChanged(CWICColorContext* monitor_context) {
    const CWICColorContext* source = profile_context_.IsEmpty() ? nullptr : &profile_context_;
    disc_renderer_.SetColorContexts(monitor_context, source);
    strip_renderer_.SetColorContexts(monitor_context, source);
}

void CHSVSelCtrl::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                           ThemeFontSet* fs, const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, fs, colors);
    if (n <= 0) return;
    // Line width is 2 pixels at 96 dpi and 3 at 144.
    const float t = float(std::lrint(2.0 * ContextInUse()->dpi_x / 96.0));
    const D2D1_COLOR_F back = BackgroundColor(), inverse{1 - back.r, 1 - back.g, 1 - back.b, back.a};

    // SetBitmap runs once per built picture. If it fails, the disc is left out and tried again at
    // the next paint.
    if (!disc_bitmap_.IsEmpty() && (disc_bound_ || SUCCEEDED(disc_renderer_.SetBitmap(disc_bitmap_.Get())))) {
        disc_bound_ = true;
        dc->DrawImage(*disc_renderer_.GetOutput(), {float(disc.left), float(disc.top)});
    }
    // The selection circle, in a colour that stands out from the colour under it.
    const double h = std::clamp(hue, 0.0, 360.0) * std::numbers::pi / 180.0, sat = std::clamp(saturation, 0.0, 1.0);
    // Reverses DiscPointToHueSaturation: with n = 258, hue 90 and saturation 0.5, x is 64.5 +
    // 128.5 = 193 from the disc's left, and the added 0.5 centres the circle on that pixel.
    const double radius = n / 2.0 * sat, mid = (n - 1) / 2.0;
    const float circle_x = float(disc.left + std::nearbyint(std::sin(h) * radius + mid)) + 0.5f;
    const float circle_y = float(disc.top + std::nearbyint(mid - std::cos(h) * radius)) + 0.5f;
    double r, g, b;
    HSVToRGB(hue, saturation, value, r, g, b);
    const auto byte = [](double v) { return static_cast<int>(std::nearbyint(std::clamp(v, 0.0, 1.0) * 255)); };
    // Weighted brightness in 15-bit fixed point; the weights add up to 32768, so white gives 255.
    // Pure red gives 76 and takes colour 1.
    const int luma = (byte(b) * 3735 + byte(g) * 19235 + byte(r) * 9798 + 16384) >> 15;
    brush->SetColor(colors->data[luma >= 128 ? 0 : 1]);
    const float ring = float(fs->ScaleX(3));
    dc->DrawEllipse({{circle_x, circle_y}, ring, ring}, *brush, t / 2.0f);

    const D2D1_POINT_2F centre{disc.left + n / 2.0f, disc.top + n / 2.0f};
    // With n = 258 and t = 2 this ring covers radii 129 to 131 and hides the disc's jagged rim;
    // the next covers 131 to 133 in the background colour. Both come after the selection circle
    // and cover what hangs over the edge.
    const float outer = (float(n) + t) / 2.0f;
    brush->SetColor(inverse);
    dc->DrawEllipse({centre, outer, outer}, *brush, t);
    brush->SetColor(back);
    dc->DrawEllipse({centre, outer + t, outer + t}, *brush, t);

    brush->SetColor(inverse);
    // The strip is drawn over this larger rectangle, which leaves a frame t wide.
    dc->FillRectangle({strip.left - t, strip.top - t, strip.right + t, strip.bottom + t}, *brush);
    if (!strip_bitmap_.IsEmpty() && (strip_bound_ || SUCCEEDED(strip_renderer_.SetBitmap(strip_bitmap_.Get())))) {
        strip_bound_ = true;
        // The bitmap is one pixel wide and is stretched to the strip's width; nearest-neighbour
        // drawing keeps neighbouring rows from blending.
        strip_renderer_.ScaleToSize(float(strip.right - strip.left), float(n));
        dc->DrawImage(*strip_renderer_.GetOutput(), {float(strip.left), float(strip.top)},
                      D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
    }
    // The marker: an arrow pointing left at the strip row of the value.
    const float d = float(strip.top + ValueToStripRow(value, n)), mx = float(marker.left);
    platform::paint::D2DPathGeometry arrow;
    std::unique_ptr<platform::paint::D2DGeometrySink> sink;
    if (SUCCEEDED(arrow.Open(&sink))) {
        // With k = 7 the arrow is 16 high and its tip lies one pixel left of the marker column,
        // towards the strip.
        const D2D1_POINT_2F rest[2] = {{mx + k + 1, d + k + 1}, {mx - 1, d}};
        sink->BeginFigure({mx + k + 1, d - k - 1}, D2D1_FIGURE_BEGIN_FILLED);
        sink->AddLines(rest, 2);
        sink->EndFigure(D2D1_FIGURE_END_CLOSED);
        if (SUCCEEDED(sink->Close())) {
            brush->SetColor({0, 0, 0, 1});
            dc->FillGeometry(arrow, *brush);
        }
    }
}

}  // namespace LVCTRL
