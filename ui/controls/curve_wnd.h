// The tone-curve editor: control points of a curve from input tone (x) to output tone
// (y), both 0..1 with y up, over a faint histogram; a natural cubic spline through them
// and its 257-entry table. A press grabs the point within the grab band (vertically only
// when the press is far above or below it) or adds one; a point dragged to within a
// pixel of a neighbour or past it drops out of the curve, and is removed when released
// there (with only two points it snaps back). The parent hears WM_LV_CURVE_PRESS, _DRAG
// and _RELEASE and reads the points.
#pragma once

#include <vector>

#include "platform/paint/gdiplus.h"
#include "ui/controls/histogram_wnd.h"
#include "utils/spline.h"

namespace LVCTRL {

class CCurveWnd : public CHistogramWnd {
public:
    std::vector<Gdiplus::PointF> points;         // committed, 0..1, y up
    std::vector<Gdiplus::Point> pixel_points;    // the same in client pixels
    std::vector<Gdiplus::PointF> working_points;  // what the spline and the drawing use
    std::vector<Gdiplus::Point> working_pixel_points;
    int64_t selected = -1;  // point under the pointer or dragged; -1 none
    int drag_mode = 0;      // 0 none, 1 free, 2 vertical only
    POINT press{0, 0};
    POINT grab{0, 0};  // pixel position of the dragged point at the press
    CubicSpline spline;
    int curve_table[257] = {};

    CCurveWnd();

    // Window name "HistogramWnd"; right and bottom both at `right_bottom`.
    virtual BOOL Create(int left, int top, int right_bottom, CWnd* parent, UINT id);
    using CHistogramWnd::Create;

    // The spline's knots become the points. False, nothing changed, for fewer than two
    // knots or a knot outside 0..1. Keeps the selection.
    bool SetControlPoints(const CubicSpline& source);
    // Clamps the point into 0..1 (in place); selects the point within the grab band of its
    // pixel x, else inserts it in x order. Returns the selected index.
    int64_t AddControlPoint(Gdiplus::PointF& point);
    // The highest index whose pixel x lies within the grab band of the point's x; -1 none.
    int64_t HitTest(POINT pixel) const;
    // Applies the drag rule to the working points and refits spline and table.
    void UpdateCurveSpline();
    // The selected index when it names a working point shown as such (no point dragged
    // out); -1 otherwise.
    int64_t ShownSelection() const;

    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    void OnCreated(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

protected:
    BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnCaptureChanged(CWnd* wnd) override;

private:
    Gdiplus::Point ToPixel(const Gdiplus::PointF& p) const;
    Gdiplus::PointF FromPixel(const Gdiplus::Point& p) const;
    Gdiplus::Point ClampToPlot(int x, int y) const;
    bool SelectionValid() const { return selected >= 0 && selected < static_cast<int64_t>(points.size()); }
    int Band() { return ContextInUse()->font_set->ScaleX(5); }
    void EndDrag(CPoint point);
    void DrawCurve(platform::paint::D2DRenderTarget* dc, const ThemeColorTable* colors, float width);
    CTextLayoutCache readout_;
};

}  // namespace LVCTRL
