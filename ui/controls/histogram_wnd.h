// The histogram window: the red, green and blue histograms of the edited image overlaid
// in seven colours, a luminance histogram or one channel, with an optional grid, five
// draggable tone zones, an Auto button and two clipping toggles whose triangles take
// the colour of the channels that clip. It holds no editing logic: pointer actions go
// to the parent and clipping-overlay requests to the main window (graph_messages.h).
#pragma once

#include <memory>
#include <string>

#include "imageprocess/d2d_renderer.h"
#include "ui/controls/histogram_picture.h"
#include "ui/framework/d2d_window.h"

namespace LVCTRL {

class CHistogramWnd : public CD2DBaseWnd {
public:
    struct Box {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    };

    // Options: set before creating the window, or later followed by a relayout and repaint.
    bool ShowGrid = false;
    bool FineGrid = false;  // horizontal lines every 5 % instead of 10 %
    bool ToneZonesEnabled = false;
    bool ShowAutoButton = false;
    std::wstring AutoToolTip;
    bool ShowClippingToggles = false;
    std::wstring ClippingShortcut;  // shown as "[shortcut]" before the toggles' tooltips
    bool ShadowClippingOn = false, HighlightClippingOn = false;
    int Margins[4] = {0, 0, 0, 0};  // left, top, right, bottom

    // Picture state.
    unsigned PeakCount = 0, ScaleCount = 0;
    uint32_t region_colors[7];  // the brushes; the curve editor changes the last one
    HistogramClipping shadow_clip, highlight_clip;

    // Pointer state, read by the parent when it hears from the window.
    bool auto_hot = false, auto_pressed = false;
    bool shadow_hover = false, highlight_hover = false;
    int hovered_zone = -1, dragged_zone = -1;
    POINT press_point{0, 0};
    int drag_offset = 0;

    // Layout state.
    Box plot;
    int grid_x[19] = {}, grid_y[19] = {};
    int grid_y_count = 9;
    Box zones[5];
    Box auto_button, shadow_toggle, highlight_toggle;
    float toggle_stroke = 2.0f;

    CHistogramWnd();
    ~CHistogramWnd() override;

    // Window name "HistogramWnd".
    virtual BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    // Rebuilds the picture and the clipping state from a 256-bin histogram and repaints
    // at once when visible. Mask bits: 1 red, 2 green, 4 blue, 8 luminance; 7 overlays
    // the three. halo: a soft dark edge above the shape.
    void UpdateHistogramImage(const ImageProcess::HISTOGRAM& histogram, int channel_mask, bool halo);
    // Bit 0 shadow, bit 1 highlight toggle on; repaints and refreshes the tooltips on a change.
    void SetClippingIndicators(int flags);
    // Registers, moves or removes the tooltips of the Auto button (1) and the toggles (2, 3).
    BOOL UpdateToolTips();
    // The built picture (256 x 128), for owners that draw it themselves and for checks.
    const HistogramPicture& Picture() const { return *picture_; }

    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    HRESULT CreateDeviceResources() override;
    void DiscardDeviceResources() override;
    void OnMonitorProfileChanged(CWICColorContext* monitor_context) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

protected:
    BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnCaptureChanged(CWnd* wnd) override;

    // Drawing steps the curve editor shares.
    void DrawGrid(platform::paint::D2DRenderTarget* dc, const ThemeColorTable* colors);
    void DrawPicture(platform::paint::D2DRenderTarget* dc);
    void DrawTopShade(platform::paint::D2DRenderTarget* dc, const ThemeColorTable* colors);
    void DrawFrame(platform::paint::D2DRenderTarget* dc, int cx, int cy);
    // One device unit horizontally (s).
    int UnitX() { return ContextInUse()->font_set->ScaleX(1); }

private:
    void DrawAutoButton(platform::paint::D2DRenderTarget* dc, const ThemeColorTable* colors);
    void DrawToggle(platform::paint::D2DRenderTarget* dc, const ThemeColorTable* colors, bool shadow);
    std::shared_ptr<platform::paint::D2DPathGeometry> Triangle(const Box& box, bool filled) const;
    // The move handling of a pointer at point; whether anything changed.
    void TrackPointer(CPoint point);
    void SendToMain(UINT message, bool on);
    void EndPointerAction(CPoint point);
    void SetTool(UINT id, bool wanted, const Box& box, const std::wstring& text);

    std::unique_ptr<HistogramPicture> picture_;
    CWICBitmap picture_bitmap_;
    bool picture_bound_ = false;
    ImageProcess::D2D::WICBitmapRenderer picture_renderer_;
    // The picture scaled to the plot and colour-managed, made again only when the
    // picture, the plot's size or the monitor changes: a drag repaints without it.
    std::shared_ptr<platform::paint::D2DBitmap> shown_picture_;
    SIZE shown_size_{0, 0};
    std::shared_ptr<platform::paint::D2DPathGeometry> filled_[2], outline_[2];  // shadow, highlight
    std::shared_ptr<platform::paint::D2DStrokeStyle> round_joins_;
    CTextLayoutCache auto_text_;
    bool tools_[4] = {};  // which tooltip tools exist
};

}  // namespace LVCTRL
