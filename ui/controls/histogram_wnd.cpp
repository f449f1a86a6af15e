/*
 * Shows a histogram with an optional grid, tone zones, an Auto button and two clipping toggles,
 * and turns pointer actions into messages. UpdateHistogramImage builds the picture and copies it
 * to a bitmap; the next paint converts and scales that into a cached copy, which is reused until
 * the picture, size, device or monitor profile changes. LayoutChildren computes the rectangles
 * shared by drawing, hit testing and tooltips. TrackPointer keeps the hover state on which presses
 * act, so a press relies on the move before it. State is stored before a message is sent, because
 * the receiver reads it from this window.
 */
#include "ui/controls/histogram_wnd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "platform/imaging/bitmap.h"
#include "platform/window/cursors.h"
#include "platform/window/ui_loop.h"
#include "ui/controls/control_support.h"
#include "ui/controls/draw_helpers.h"
#include "ui/controls/graph_messages.h"
#include "utils/color_math.h"
#include "utils/dictionary.h"

namespace LVCTRL {

namespace {

D2D1_COLOR_F WithAlpha(D2D1_COLOR_F c, float alpha) {
    c.a = alpha;
    return c;
}

D2D1_RECT_F RectOf(const CHistogramWnd::Box& b) {
    return {float(b.left), float(b.top), float(b.right), float(b.bottom)};
}

}  // namespace

CHistogramWnd::CHistogramWnd() : picture_(std::make_unique<HistogramPicture>()) {
    // Each window holds its own copy of the region colours. A change to it shows after the next
    // UpdateHistogramImage, which bakes the colours into the pixels.
    std::memcpy(region_colors, kHistogramRegionColors, sizeof region_colors);
}

CHistogramWnd::~CHistogramWnd() {
    // While this class's handlers still run: a capture ends here.
    if (m_hWnd) DestroyWindow();
}

BOOL CHistogramWnd::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CreateWndEx(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, rect, L"HistogramWnd", parent, id);
}

// ---- picture ----

void CHistogramWnd::UpdateHistogramImage(const ImageProcess::HISTOGRAM& histogram, int channel_mask, bool halo) {
    // The theme's own (sRGB) colour: the picture is converted to the monitor's as a whole.
    const ThemeColorTable& colors = GetThemeColorTable();
    // Black stands in while the theme has no colour table.
    const D2D1_COLOR_F c0 = colors.data ? colors.data[0] : D2D1_COLOR_F{0, 0, 0, 1};
    const auto byte = [](float v) { return static_cast<uint32_t>(std::lrint(std::clamp(v, 0.0f, 1.0f) * 255)); };
    // The alpha given here has no effect, as BuildHistogramPicture keeps just the colour bits and
    // sets its own faint alpha.
    const uint32_t halo_argb = 0xFF000000u | byte(c0.r) << 16 | byte(c0.g) << 8 | byte(c0.b);
    BuildHistogramPicture(*picture_, histogram, channel_mask, halo, halo_argb, region_colors);
    PeakCount = picture_->peak_count;
    ScaleCount = picture_->scale_count;
    shadow_clip = picture_->shadow;
    highlight_clip = picture_->highlight;

    // The bitmap, its binding to the renderer and the scaled copy all belong to the old histogram.
    // If one of them were kept, DrawPicture would go on showing the old picture.
    picture_bitmap_.Release();
    picture_bound_ = false;
    shown_picture_.reset();
    // An empty histogram leaves no bitmap, and DrawPicture then draws nothing.
    if (!picture_->empty && SUCCEEDED(picture_bitmap_.Create(kHistogramPictureWidth, kHistogramPictureHeight,
                                                             GUID_WICPixelFormat32bppPBGRA))) {
        std::shared_ptr<platform::imaging::BitmapLock> lock;
        if (SUCCEEDED(picture_bitmap_->Lock(nullptr, platform::imaging::kLockWrite, &lock))) {
            // Rows are copied one at a time, because the stride of the locked bitmap may be larger
            // than the picture's 1024 bytes. The lock ends with the enclosing block, before the
            // repaint reads the bitmap.
            const uint32_t row = kHistogramPictureWidth * 4;
            for (int y = 0; y < kHistogramPictureHeight; ++y)
                std::memcpy(lock->Data() + size_t(y) * lock->Stride(), picture_->pixels + size_t(y) * row, row);
        } else {
            // A bitmap that could not be filled is dropped, so that its undefined content is not
            // shown.
            picture_bitmap_.Release();
        }
    }
    RepaintNow(this);
}

// Bit 0 stands for the shadow toggle and bit 1 for the highlight toggle, so 3 turns both on.
// Unlike a click, this sends nothing to the main window.
void CHistogramWnd::SetClippingIndicators(int flags) {
    const bool shadow = (flags & 1) != 0, highlight = (flags & 2) != 0;
    if (shadow == ShadowClippingOn && highlight == HighlightClippingOn) return;
    ShadowClippingOn = shadow;
    HighlightClippingOn = highlight;
    RepaintNow(this);
    UpdateToolTips();
}

// ---- layout ----

void CHistogramWnd::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CD2DBaseWnd::LayoutChildren(cx, cy, fs);
    const int sx = fs->ScaleX(1), sy = fs->ScaleY(1);
    plot.left = Margins[0] + sx;
    plot.top = Margins[1] + sy;
    // The plot begins one unit inside the margin and ends two units before the opposite one. With
    // cx = 300, no margins and one pixel per unit it runs from 1 to 298. The max keeps a very
    // small window from giving a negative width.
    plot.right = plot.left + std::max(0, cx - Margins[0] - Margins[2] - 3 * sx);
    plot.bottom = plot.top + std::max(0, cy - Margins[1] - Margins[3] - 3 * sy);
    const int width = plot.right - plot.left, height = plot.bottom - plot.top;

    // The exact position is summed up and rounded down for each line, so rounding errors do not
    // add up. For a left edge of 1 and a width of 297 the step is 14.85, and the first lines fall
    // at 15 and 30.
    float acc = float(plot.left);
    for (int k = 0; k < 19; ++k) grid_x[k] = static_cast<int>(std::floor(acc += float(width) / 20.0f));
    grid_y_count = FineGrid ? 19 : 9;
    acc = float(plot.top);
    for (int k = 0; k < grid_y_count; ++k)
        grid_y[k] = static_cast<int>(std::floor(acc += float(height) / (FineGrid ? 20.0f : 10.0f)));

    // Zones of 0-10, 10-30, 30-70, 70-90 and 90-100 % of the tone range (grid_x[k - 1] is x_k).
    const int a = static_cast<int>(std::floor(float(plot.left) + float(width) / 10.0f));
    // The fourth and fifth zones take over the widths of the second and first, so both ends mirror
    // each other. With a left edge of 0 and a width of 200 the inner edges are 20, 60, 141 and
    // 181; the + 1 leaves the grid line's first pixel to the zone on its left.
    const int edges[5][2] = {{plot.left, a},
                             {a, grid_x[5]},
                             {grid_x[5], grid_x[13] + 1},
                             {grid_x[13] + 1, grid_x[13] + 1 + grid_x[5] - a},
                             {grid_x[17] + 1, grid_x[17] + 1 + a - plot.left}};
    for (int z = 0; z < 5; ++z) zones[z] = {edges[z][0], plot.top, edges[z][1], plot.bottom};

    const int size = fs->ScaleX(12), inset_x = fs->ScaleX(3), inset_y = fs->ScaleY(3);
    shadow_toggle = {plot.left + inset_x, plot.top + inset_y, plot.left + inset_x + size, plot.top + inset_y + size};
    highlight_toggle = {plot.right - inset_x - size, plot.top + inset_y, plot.right - inset_x, plot.top + inset_y + size};
    // Triangle reads this width, so it has to be set before the four shapes are built. It is 2
    // pixels at 96 DPI and 4 at 192.
    toggle_stroke = 2.0f * float(ContextInUse()->dpi_x) / 96.0f;
    filled_[0] = Triangle(shadow_toggle, true);
    outline_[0] = Triangle(shadow_toggle, false);
    filled_[1] = Triangle(highlight_toggle, true);
    outline_[1] = Triangle(highlight_toggle, false);

    const std::wstring text = localization::dictionary::LookupText(L"IDS_AUTO");
    const int text_width = static_cast<int>(std::ceil(MeasureText(fs, text.c_str())));
    // Without the toggles the Auto button moves into the corner where the shadow toggle would be.
    const int left = ShowClippingToggles ? shadow_toggle.right + fs->metrics[5] : plot.left + inset_x;
    // The width follows the translated text. It includes metrics[3], the button's height, which
    // leaves room for the two half-round ends.
    auto_button = {left, plot.top + inset_y, left + text_width + fs->metrics[5] + fs->metrics[3],
                   plot.top + inset_y + fs->metrics[3]};
    // The tooltip areas are copies of these rectangles and have to follow them.
    UpdateToolTips();
}

// The corners are drawn in by half the stroke, so that the outline stays inside the box. A box of
// 12 with a stroke of 2 has its apex at (5.5, 1) and its base from (1, 11) to (11, 11). On failure
// the result is null, and DrawToggle skips that toggle.
std::shared_ptr<platform::paint::D2DPathGeometry> CHistogramWnd::Triangle(const Box& b, bool filled) const {
    auto geometry = std::make_shared<platform::paint::D2DPathGeometry>();
    std::unique_ptr<platform::paint::D2DGeometrySink> sink;
    if (FAILED(geometry->Open(&sink))) return nullptr;
    const float half = toggle_stroke / 2.0f, size = float(b.right - b.left);
    const D2D1_POINT_2F apex{float(b.left) + size / 2.0f - 0.5f, float(b.top) + half};
    const D2D1_POINT_2F base[2] = {{float(b.left) + half, float(b.bottom) - half},
                                   {float(b.right) - half, float(b.bottom) - half}};
    sink->BeginFigure(apex, filled ? D2D1_FIGURE_BEGIN_FILLED : D2D1_FIGURE_BEGIN_HOLLOW);
    sink->AddLines(base, 2);
    sink->EndFigure(D2D1_FIGURE_END_CLOSED);
    return SUCCEEDED(sink->Close()) ? geometry : nullptr;
}

BOOL CHistogramWnd::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(fs, colors)) return FALSE;
    // The window takes over its parent's colour index, so that its background matches the surface
    // around it.
    if (auto* parent = dynamic_cast<CBaseWnd*>(GetParent()); parent && parent->color_index != color_index) {
        color_index = parent->color_index;
        InvalidateRect(nullptr, FALSE);
    }
    D2D1_STROKE_STYLE_PROPERTIES props{D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT,
                                       D2D1_LINE_JOIN_ROUND, 10.0f, D2D1_DASH_STYLE_SOLID, 0.0f};
    round_joins_ = std::make_shared<platform::paint::D2DStrokeStyle>(props);
    return TRUE;
}

// ---- tooltips ----

void CHistogramWnd::SetTool(UINT id, bool wanted, const Box& box, const std::wstring& text) {
    // tools_ records which tools the tooltip really holds, so a tool is deleted just when it had
    // been added.
    if (!wanted) {
        if (tools_[id]) tooltip.DelTool(this, id);
        tools_[id] = false;
        return;
    }
    const RECT r{box.left, box.top, box.right, box.bottom};
    if (tools_[id]) {
        tooltip.SetToolRect(this, id, &r);
        tooltip.UpdateTipText(text.c_str(), this, id);
    } else {
        // If adding fails the entry stays false, and the next update tries to add the tool again.
        tools_[id] = tooltip.AddTool(this, text.c_str(), &r, id) != FALSE;
    }
}

// Layout and state changes may call this before the window or the tooltip exists; it then does
// nothing and returns FALSE.
BOOL CHistogramWnd::UpdateToolTips() {
    if (!m_hWnd || !tooltip.m_hWnd) return FALSE;
    SetTool(1, ShowAutoButton && !AutoToolTip.empty(), auto_button, AutoToolTip);
    // The text names what a click would do, so a toggle that is on gets the "hide" text. A
    // shortcut is put in front in square brackets.
    const auto text = [this](bool on, const wchar_t* show, const wchar_t* hide) {
        std::wstring t = localization::dictionary::LookupText(on ? hide : show);
        return ClippingShortcut.empty() ? t : L"[" + ClippingShortcut + L"]" + t;
    };
    SetTool(2, ShowClippingToggles, shadow_toggle,
            text(ShadowClippingOn, L"IDS_TOOLTIP_SHOW_SHADOW_CLIPPING", L"IDS_TOOLTIP_HIDE_SHADOW_CLIPPING"));
    SetTool(3, ShowClippingToggles, highlight_toggle,
            text(HighlightClippingOn, L"IDS_TOOLTIP_SHOW_HIGHLIGHT_CLIPPING", L"IDS_TOOLTIP_HIDE_HIGHLIGHT_CLIPPING"));
    return TRUE;
}

// ---- pointer ----

void CHistogramWnd::SendToMain(UINT message, bool on) {
    // The message is dropped when there is no main window.
    if (CWnd* main = platform::window::GetMainWindow()) main->SendMessage(message, on ? 1 : 0, 0);
}

BOOL CHistogramWnd::OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) {
    // The hover flags come first because the buttons lie inside the plot, where the sizing cursor
    // would otherwise win.
    if (auto_hot || auto_pressed || shadow_hover || highlight_hover) {
        SetCursor(LoadCursor(nullptr, IDC_HAND));
        return TRUE;
    }
    if (ToneZonesEnabled) {
        if (plot.Contains(last_mouse.x, last_mouse.y)) {
            SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
            return TRUE;
        }
    }
    return CD2DBaseWnd::OnSetCursor(wnd, hit_test, message);
}

// Works out the hover state for a client point, reports changes and repaints at most once. It runs
// on moves and again after a press or drag has ended, when the pointer may be over something else.
void CHistogramWnd::TrackPointer(CPoint point) {
    bool changed = false;
    if (ShowAutoButton) {
        const bool hot = auto_button.Contains(point.x, point.y);
        changed |= hot != auto_hot;
        auto_hot = hot;
    }
    if (ShowClippingToggles) {
        // One toggle a move: the highlight toggle only when the shadow toggle kept its state.
        const bool shadow = shadow_toggle.Contains(point.x, point.y);
        const bool highlight = highlight_toggle.Contains(point.x, point.y);
        if (shadow != shadow_hover) {
            shadow_hover = shadow;
            changed = true;
            // Hovering over a toggle that is off previews its overlay, and moving away hides it
            // again. With the toggle on, the overlay is already shown and must not be hidden by
            // the pointer's leaving.
            if (!ShadowClippingOn) SendToMain(WM_LV_SHOW_SHADOW_CLIPPING, shadow);
        } else if (highlight != highlight_hover) {
            highlight_hover = highlight;
            changed = true;
            if (!HighlightClippingOn) SendToMain(WM_LV_SHOW_HIGHLIGHT_CLIPPING, highlight);
        }
    }
    if (ToneZonesEnabled) {
        // During a drag the hovered zone is left alone and just the offset changes, so the drag
        // stays with the zone where it began.
        if (dragged_zone < 0) {
            int zone = -1;
            for (int z = 0; z < 5 && zone < 0; ++z)
                if (zones[z].Contains(point.x, point.y)) zone = z;
            if (zone != hovered_zone) {
                hovered_zone = zone;
                changed = true;
                if (CWnd* parent = GetParent()) parent->SendMessage(WM_LV_HIST_ZONE_HOVER, 0, 0);
            }
        } else {
            // The offset counts from the press, not from the last move: pressed at 120 and now at
            // 95 gives -25.
            drag_offset = point.x - press_point.x;
            changed = true;
            if (CWnd* parent = GetParent()) parent->SendMessage(WM_LV_HIST_ZONE_DRAG, 0, 0);
        }
    }
    if (changed) RepaintNow(this);
}

void CHistogramWnd::OnMouseMove(UINT flags, CPoint point) {
    CD2DBaseWnd::OnMouseMove(flags, point);
    TrackPointer(point);
}

void CHistogramWnd::OnLButtonDown(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonDown(flags, point);  // the focus rule
    // The base handler can move the focus and so run other code; if that destroyed the window,
    // nothing more may be done with it.
    if (!m_hWnd) return;
    // The button, then the toggles, are tested before the zones, because they lie over the plot
    // and a zone is usually hovered at the same time.
    if (ShowAutoButton && auto_hot) {
        auto_pressed = true;
        // The capture lets the release arrive even when the pointer has left the window. The click
        // is reported on release, in EndPointerAction.
        SetCapture();
        RepaintNow(this);
        return;
    }
    if (ShowClippingToggles && (shadow_hover || highlight_hover)) {
        // The reference picks the flag to flip, so the message after it carries the new state. A
        // toggle acts on the press and needs no capture.
        bool& on = shadow_hover ? ShadowClippingOn : HighlightClippingOn;
        on = !on;
        SendToMain(shadow_hover ? WM_LV_SHOW_SHADOW_CLIPPING : WM_LV_SHOW_HIGHLIGHT_CLIPPING, on);
        RepaintNow(this);
        UpdateToolTips();
        return;
    }
    if (ToneZonesEnabled && hovered_zone >= 0) {
        // The drag fields are complete before the parent hears of the start, since it reads them
        // from the window while handling the message.
        press_point = point;
        drag_offset = 0;
        dragged_zone = hovered_zone;
        SetCapture();
        if (CWnd* parent = GetParent()) parent->SendMessage(WM_LV_HIST_ZONE_DRAGSTART, 0, 0);
    }
}

// Ends a button press or a zone drag, on release as well as on lost capture. Each flag is cleared
// before the capture is let go, because ReleaseCapture calls OnCaptureChanged, which would
// otherwise end the same action a second time.
void CHistogramWnd::EndPointerAction(CPoint point) {
    if (auto_pressed) {
        auto_pressed = false;
        if (GetCapture() == this) ReleaseCapture();
        // Moving off the button before the release clears auto_hot, which cancels the click.
        if (auto_hot)
            if (CWnd* parent = GetParent()) parent->SendMessage(WM_LV_HIST_AUTO_CLICK, 0, 0);
        TrackPointer(point);
    }
    if (dragged_zone >= 0) {
        // When the parent gets the end message no zone counts as dragged any more, but drag_offset
        // still holds the final distance; the next press resets it.
        dragged_zone = -1;
        // The end first: letting the capture go may already report the pointer's leaving.
        if (CWnd* parent = GetParent()) parent->SendMessage(WM_LV_HIST_ZONE_DRAGEND, 0, 0);
        if (GetCapture() == this) ReleaseCapture();
        // With dragged_zone back at -1, this looks up the zone now under the pointer instead of
        // continuing the drag.
        TrackPointer(point);
    }
    RepaintNow(this);
}

void CHistogramWnd::OnLButtonUp(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonUp(flags, point);
    EndPointerAction(point);
}

void CHistogramWnd::OnCaptureChanged(CWnd* wnd) {
    CD2DBaseWnd::OnCaptureChanged(wnd);
    // Nothing has to be ended when the window itself takes the capture or when no press or drag is
    // going on. The latter is also the case for the window's own ReleaseCapture.
    if (wnd == this || (!auto_pressed && dragged_zone < 0)) return;
    // The message brings no position, so the pointer's present place is used.
    POINT p = GetCursorPos();
    ScreenToClient(&p);
    EndPointerAction(CPoint(p.x, p.y));
}

void CHistogramWnd::OnMouseLeave() {
    CD2DBaseWnd::OnMouseLeave();
    if (ToneZonesEnabled) {
        // Both are reset before the message, so the parent finds no zone when it reads the window.
        hovered_zone = dragged_zone = -1;
        if (CWnd* parent = GetParent()) parent->SendMessage(WM_LV_HIST_ZONE_HOVER, 0, 0);
    }
    // A press on the Auto button that is still held stays pressed, but its release gives no click
    // unless the pointer has come back.
    auto_hot = false;
    if (ShowClippingToggles) {
        shadow_hover = highlight_hover = false;
        // The lasting toggle states are sent, which takes back an overlay that was shown just for
        // hovering.
        SendToMain(WM_LV_SHOW_SHADOW_CLIPPING, ShadowClippingOn);
        SendToMain(WM_LV_SHOW_HIGHLIGHT_CLIPPING, HighlightClippingOn);
    }
    RepaintNow(this);
}

// ---- drawing ----

HRESULT CHistogramWnd::CreateDeviceResources() {
    HRESULT hr = CD2DBaseWnd::CreateDeviceResources();
    if (SUCCEEDED(hr)) hr = picture_renderer_.SetDeviceContext(effect_context);
    // The renderer has a new device context, so the bitmap must be handed to it again at the next
    // paint.
    picture_bound_ = false;
    return hr;
}

void CHistogramWnd::DiscardDeviceResources() {
    picture_renderer_.ReleaseResources();
    picture_bound_ = false;
    // The scaled copy belongs to the device and goes with it. The source bitmap is kept, so the
    // picture can be drawn again without a new histogram.
    shown_picture_.reset();
    CD2DBaseWnd::DiscardDeviceResources();
}

void CHistogramWnd::OnMonitorProfileChanged(CWICColorContext* monitor_context) {
    // The picture's colours are sRGB (no source context means built-in sRGB).
    picture_renderer_.SetColorContexts(monitor_context, nullptr);
    // The scaled copy holds colours converted for the previous profile.
    shown_picture_.reset();
}

void CHistogramWnd::DrawGrid(platform::paint::D2DRenderTarget* dc, const ThemeColorTable* colors) {
    const float s = float(UnitX());
    const D2D1_COLOR_F strong = WithAlpha(colors->data[1], 0.125f), faint = WithAlpha(colors->data[1], 0.03125f);
    // Lines one unit wide over whole pixels, filled as rectangles: a stroke per line costs
    // far more, and the grid is painted at every move of a curve point.
    const auto line = [&](const D2D1_RECT_F& r, bool is_strong) {
        brush->SetColor(is_strong ? strong : faint);
        dc->FillRectangle(r, *brush);
    };
    // The indexes 4, 9 and 14 are the 5th, 10th and 15th of 20 steps, so the strong lines stand at
    // 25, 50 and 75 %. Horizontal lines get strong ones just in the fine grid.
    for (int k = 0; k < 19; ++k)
        line({float(grid_x[k]), float(plot.top), grid_x[k] + s, float(plot.bottom)}, k == 4 || k == 9 || k == 14);
    for (int k = 0; k < grid_y_count; ++k)
        line({float(plot.left), float(grid_y[k]), float(plot.right), grid_y[k] + s},
             FineGrid && (k == 4 || k == 9 || k == 14));
}

void CHistogramWnd::DrawPicture(platform::paint::D2DRenderTarget* dc) {
    const SIZE size{plot.right - plot.left, plot.bottom - plot.top};
    if (picture_bitmap_.IsEmpty() || size.cx <= 0 || size.cy <= 0) return;
    // Conversion and scaling run again after the cache was dropped or the plot changed its size;
    // other paints just copy the result. A failure on the way leaves the cache empty, so the next
    // paint tries again.
    if (!shown_picture_ || shown_size_.cx != size.cx || shown_size_.cy != size.cy) {
        shown_picture_.reset();
        if (!picture_bound_) {
            if (FAILED(picture_renderer_.SetBitmap(picture_bitmap_.Get()))) return;
            picture_bound_ = true;
        }
        picture_renderer_.ScaleToSize(float(size.cx), float(size.cy));
        std::unique_ptr<platform::paint::D2DRenderTarget> scaled;
        if (FAILED(dc->CreateCompatibleRenderTarget({float(size.cx), float(size.cy)}, &scaled))) return;
        scaled->BeginDraw();
        // The copy starts transparent, so the grid and the zone tint stay visible around the
        // histogram's shape.
        scaled->Clear({0, 0, 0, 0});
        scaled->DrawImage(*picture_renderer_.GetOutput(), {0, 0}, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR);
        if (FAILED(scaled->EndDraw())) return;
        shown_picture_ = scaled->GetBitmap();
        shown_size_ = size;
    }
    if (!shown_picture_) return;
    const D2D1_RECT_F dest{float(plot.left), float(plot.top), float(plot.right), float(plot.bottom)};
    // The copy already has the size of the plot, so no smoothing is needed and none should blur
    // it.
    dc->DrawBitmap(*shown_picture_, &dest, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
}

void CHistogramWnd::DrawTopShade(platform::paint::D2DRenderTarget* dc, const ThemeColorTable* colors) {
    const int n = ContextInUse()->font_set->ScaleY(2);
    for (int r = 0; r < n; ++r) {
        // The shade fades downwards in rows one pixel high: with n = 4 the alphas are 0.25,
        // 0.1875, 0.125 and 0.0625.
        brush->SetColor(WithAlpha(colors->data[0], 0.25f - float(r) * 0.25f / float(n)));
        dc->FillRectangle({float(plot.left), float(plot.top + r), float(plot.right), float(plot.top + r + 1)}, *brush);
    }
}

void CHistogramWnd::DrawFrame(platform::paint::D2DRenderTarget* dc, int cx, int cy) {
    DrawSunkenFrame(this, dc, {Margins[0], Margins[1], cx - Margins[2], cy - Margins[3]});
}

void CHistogramWnd::DrawAutoButton(platform::paint::D2DRenderTarget* dc, const ThemeColorTable* colors) {
    const bool lit = auto_hot || auto_pressed;
    D2D1_RECT_F r = RectOf(auto_button);
    // Half the height as the radius makes the two ends half circles.
    const float radius = (r.bottom - r.top) / 2.0f;
    brush->SetColor(WithAlpha(colors->data[0], lit ? 0.5f : 0.25f));
    dc->FillRoundedRectangle({r, radius, radius}, *brush);
    // The background is already drawn, so just the text moves by one unit while the button is
    // pressed.
    if (auto_pressed) {
        const float s = float(UnitX());
        r = {r.left + s, r.top + s, r.right + s, r.bottom + s};
    }
    const D2D1_COLOR_F text_color = colors->data[lit ? 42 : 41];
    DrawTextLayoutColor(&auto_text_, dc, localization::dictionary::LookupText(L"IDS_AUTO"), font_index,
                        DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, &r, &text_color,
                        ContextInUse()->font_set, FALSE);
}

void CHistogramWnd::DrawToggle(platform::paint::D2DRenderTarget* dc, const ThemeColorTable* colors, bool shadow) {
    const int i = shadow ? 0 : 1;
    if (!filled_[i] || !outline_[i]) return;
    const bool active = shadow ? (ShadowClippingOn || shadow_hover) : (HighlightClippingOn || highlight_hover);
    const HistogramClipping& clip = shadow ? shadow_clip : highlight_clip;
    // An end that does not clip is filled with the background colour, which leaves just the
    // outline to be seen.
    D2D1_COLOR_F fill = BackgroundColor();
    if (clip.clipped) {
        double rgb[3];
        // Hovering or switching on doubles the brightness: 0.5 for luminance becomes 1, and 0.85
        // for the channels becomes 1.7. The limit of 255 below cuts off what goes beyond full
        // brightness.
        HSVToRGB(clip.hue, clip.saturation, clip.value * (active ? 2.0 : 1.0), rgb[0], rgb[1], rgb[2]);
        unsigned char bgr[3];
        for (int k = 0; k < 3; ++k)
            bgr[2 - k] = static_cast<unsigned char>(std::min(255.0, std::nearbyint(rgb[k] * 255.0)));
        // The indicator is converted from sRGB to the monitor's profile, as the picture is, so
        // that their colours agree. It is left as it is when a profile is not valid or both are
        // the same.
        const auto& monitor = ContextInUse()->monitor_info->profile;
        const auto& srgb = ImageProcess::ColorProfile::GetBuiltinProfile(0);
        if (srgb.IsValid() && monitor.IsValid() && !monitor.IsSameAs(srgb))
            ImageProcess::ColorProfile::TransformColor(bgr, srgb, monitor);
        fill = {bgr[2] / 255.0f, bgr[1] / 255.0f, bgr[0] / 255.0f, 1.0f};
    }
    brush->SetColor(fill);
    dc->FillGeometry(*filled_[i], *brush);
    brush->SetColor(colors->data[active ? 1 : 0]);
    // The outline follows the fill, because half of its width lies over the filled area.
    dc->DrawGeometry(*outline_[i], *brush, toggle_stroke, round_joins_.get());
}

// Paints from back to front: grid, zone tint, histogram, buttons, top shade and frame. The buttons
// have to follow the picture, which would otherwise cover them.
void CHistogramWnd::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                             ThemeFontSet* font_set, const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, font_set, colors);
    if (ShowGrid || ToneZonesEnabled) DrawGrid(dc, colors);
    // The dragged zone keeps its tint even when the pointer has moved over another one.
    const int zone = dragged_zone >= 0 ? dragged_zone : hovered_zone;
    if (ToneZonesEnabled && zone >= 0 && zone < 5) {
        brush->SetColor(WithAlpha(colors->data[1], 16.0f / 255.0f));
        dc->FillRectangle(RectOf(zones[zone]), *brush);
    }
    DrawPicture(dc);
    if (ShowAutoButton) DrawAutoButton(dc, colors);
    if (ShowClippingToggles) {
        DrawToggle(dc, colors, true);
        DrawToggle(dc, colors, false);
    }
    DrawTopShade(dc, colors);
    DrawFrame(dc, cx, cy);
}

}  // namespace LVCTRL
