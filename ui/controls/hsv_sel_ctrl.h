// The colour-picking surface of the colour dialog: a hue/saturation disc at the current
// value beside a value strip at the current hue and saturation, with an arrow marker.
// Dragging in either changes the colour and notifies the parent at once (WM_NOTIFY
// NM_LV_HSV_CHANGED); the parent reads hue, saturation and value. The pictures are in
// the control's profile and drawn colour-managed to the monitor's.
#pragma once

#include "imageprocess/color_profile.h"
#include "imageprocess/d2d_renderer.h"
#include "ui/framework/d2d_window.h"

namespace LVCTRL {

class CHSVSelCtrl : public CD2DBaseWnd {
public:
    double hue = 0;         // degrees, 0 <= hue < 360
    double saturation = 0;  // 0..1
    double value = 0;       // 0..1
    ImageProcess::ColorProfile::Profile profile;  // of the pictures; empty: shown as they are
    RECT disc{0, 0, 0, 0};    // the disc's square
    RECT strip{0, 0, 0, 0};   // the value strip
    RECT marker{0, 0, 0, 0};  // the marker's column
    int n = 0;                // disc side and strip height in pixels
    int k = 7;                // half the marker's height
    int drag_mode = 0;        // 0 none, 1 disc, 2 strip
    int disc_builds = 0;      // how often each picture was computed (a measure of the caching)
    int strip_builds = 0;

    CHSVSelCtrl();
    ~CHSVSelCtrl() override;

    static SIZE GetPreferredSize(ThemeFontSet* font_set);
    static int GetTopInset(ThemeFontSet* font_set);
    // Window name "SkinColorCtrl" at (x, y) in its preferred size; with a profile the
    // pictures are in built-in sRGB (the colour dialog's colours).
    virtual BOOL Create(int x, int y, CWnd* parent, UINT id, const ImageProcess::ColorProfile::Profile* profile = nullptr);
    // Hue limited to 0..360 (360 is 0), saturation and value to 0..1; repaints, tells no one.
    void SetHSV(double hue, double saturation, double value);
    // Rebuilds the strip when hue or saturation changed, the disc when the value changed.
    void UpdateCanvas();

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    HRESULT CreateDeviceResources() override;
    void DiscardDeviceResources() override;
    void OnMonitorProfileChanged(CWICColorContext* monitor_context) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnCaptureChanged(CWnd* wnd) override;

private:
    void PointerAt(CPoint point);
    bool EnsureBitmap(CWICBitmap& bitmap, int width, int height);
    CWICBitmap disc_bitmap_, strip_bitmap_;
    int disc_n_ = 0, strip_n_ = 0;
    double disc_value_ = -1, strip_hue_ = -1, strip_saturation_ = -1;
    bool disc_bound_ = false, strip_bound_ = false;
    CWICColorContext profile_context_;
    ImageProcess::D2D::WICBitmapRenderer disc_renderer_, strip_renderer_;
};

}  // namespace LVCTRL
