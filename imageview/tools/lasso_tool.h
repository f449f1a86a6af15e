// LVCTRL::IMGWND_TOOL::CLassoTool ("lasso_tool") draws a polygon on the photo, click by
// click or freehand while dragging, and turns the closed polygon into an anti-aliased
// 16-bit mask region for the regional masks. Its owner reads the region, the effective
// mode (add, subtract, intersect) and the feather radius at notice 104 and combines them
// with the edited mask.
#pragma once

#include <climits>
#include <memory>
#include <vector>

#include "imageprocess/geometry.h"
#include "imageview/image_wnd.h"
#include "platform/paint/d2d_resources.h"
#include "platform/window/wheel_notches.h"

namespace LVCTRL::IMGWND_TOOL {

enum : int {
    LASSO_NOTICE_FEATHER = 102,  // the wheel changed the feather radius
    LASSO_NOTICE_MODE = 103,     // the effective mode changed
    LASSO_NOTICE_REGION = 104,   // the polygon was closed; the region is ready
};
enum : int { MASK_MODE_ADD = 0, MASK_MODE_SUBTRACT = 1, MASK_MODE_INTERSECT = 2 };

// The mask of the closed polygon through `points` (image coordinates, even-odd fill):
// anti-aliased, 0 outside, 65535 inside, its bounds the polygon's whole-pixel bounds
// grown by one pixel, cut to the image. Only the part on the image is drawn, so a
// polygon reaching far beyond it costs no more than the image. False (the region
// untouched) when the polygon has no area or lies off the image.
bool MakeLassoRegion(const std::vector<D2D1_POINT_2F>& points, int image_width, int image_height,
                     CSelectedRegion* region);

class CLassoTool : public IImageWndTool {
public:
    static constexpr double kMaxFeather = 1000.0;

    std::vector<D2D1_POINT_2F> image_points;
    std::vector<D2D1_POINT_2F> client_points;
    CSelectedRegion region;  // held from closing until the notice is answered
    POINT last_point{INT_MIN, INT_MIN};
    int closing = 0;
    int idle = 1;
    int mode = MASK_MODE_ADD;
    int effective_mode = MASK_MODE_ADD;
    int opacity = 100;  // 1..100, scales the region
    double feather = 0;  // pixels, 0..kMaxFeather
    int closing_distance = 5;

    CLassoTool();

    // Whether the polygon was closed into a region (notice 104 sent); nothing happens
    // while no polygon with more than two points is in progress.
    bool ClosePolygon();
    void SetOpacity(int value);
    void SetFeather(double value);

    void Reset() override;
    void Attach(CImageWnd* wnd) override;
    void Detach() override;
    void OnImageSet() override;
    void Draw(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
              const ThemeColorTable* colors) override;
    void OnCaptureChanged(CWnd* wnd) override;
    void OnScaleChanged() override;
    void OnViewChanged() override;
    void OnSize(int cx, int cy) override;
    int OnSetCursor(CPoint point) override;
    int OnLButtonDown(UINT flags, CPoint point) override;
    int OnLButtonUp(UINT flags, CPoint point) override;
    int OnLButtonDblClk(UINT flags, CPoint point) override;
    int OnRButtonDown(UINT flags, CPoint point) override;
    int OnRButtonUp(UINT flags, CPoint point) override;
    int OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    int BeginDrag(UINT flags, CPoint point) override;
    void OnDrag(UINT flags, CPoint point) override;
    void EndDrag(UINT flags, CPoint point, int* release_capture) override;
    int OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    int OnKeyUp(UINT key, UINT repeat, UINT flags) override;

private:
    void AddPoint(CPoint client);
    void RemoveLastPoint();
    void UpdateClientPoints();
    void SetEffectiveMode(int value);
    std::unique_ptr<platform::paint::D2DStrokeStyle> stroke_;
    platform::window::WheelNotches notches_;  // one step per notch, touchpads too
};

}  // namespace LVCTRL::IMGWND_TOOL
