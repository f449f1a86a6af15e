/*
 * Edits a tone curve held in two pairs of parallel vectors: points with pixel_points, and working
 * copies from which the spline, the table and the drawing are made. The mouse handlers change the
 * first pair, UpdateCurveSpline derives the second under the drag rule, and EndDrag copies the
 * second back, which is when a point dragged out is really gone. An index must name the same point
 * in both vectors of a pair, so insertions and removals go to both.
 */
#include "ui/controls/curve_wnd.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "platform/window/cursors.h"
#include "ui/controls/control_support.h"
#include "ui/controls/graph_messages.h"

namespace LVCTRL {

CCurveWnd::CCurveWnd() {
    ShowGrid = true;
    FineGrid = true;
    Margins[0] = Margins[1] = 1;
    region_colors[6] = 0x10FFFFFF;
}

BOOL CCurveWnd::Create(int left, int top, int right_bottom, CWnd* parent, UINT id) {
    return CHistogramWnd::Create({left, top, right_bottom, right_bottom}, parent, id);
}

// ---- points ----

Gdiplus::Point CCurveWnd::ToPixel(const Gdiplus::PointF& p) const {
    // A plot 257 pixels wide with left 1 maps 0 to 1, 0.5 to 129 and 1 to 257, its last column. In
    // y the fraction counts up from the bottom row.
    const int w = plot.right - plot.left, h = plot.bottom - plot.top;
    return {static_cast<int>(std::lrint(double(w - 1) * p.X)) + plot.left,
            plot.top + h - 1 - static_cast<int>(std::lrint(double(h - 1) * p.Y))};
}

Gdiplus::PointF CCurveWnd::FromPixel(const Gdiplus::Point& p) const {
    // A plot of one pixel maps everything to 0 rather than dividing by zero.
    const float w1 = float(std::max(1, plot.right - plot.left - 1)), h1 = float(std::max(1, plot.bottom - plot.top - 1));
    return {float(p.X - plot.left) / w1, 1.0f - float(p.Y - plot.top) / h1};
}

Gdiplus::Point CCurveWnd::ClampToPlot(int x, int y) const {
    // The inner max keeps the upper bound from falling below the lower one in an empty plot, where
    // std::clamp would be undefined.
    return {std::clamp(x, plot.left, std::max(plot.left, plot.right - 1)),
            std::clamp(y, plot.top, std::max(plot.top, plot.bottom - 1))};
}

bool CCurveWnd::SetControlPoints(const CubicSpline& source) {
    // n counts the intervals, so there is one knot more than n.
    const int count = source.n + 1;
    if (source.n < 1 || source.x.count < size_t(count) || source.y.count < size_t(count)) return false;
    // The test is negated so that a NaN, which fails all comparisons, is refused too. All knots
    // are checked before the old points are cleared.
    for (int i = 0; i < count; ++i)
        if (!(source.x[i] >= 0 && source.x[i] <= 1 && source.y[i] >= 0 && source.y[i] <= 1)) return false;
    points.clear();
    pixel_points.clear();
    for (int i = 0; i < count; ++i) {
        points.push_back({float(source.x[i]), float(source.y[i])});
        pixel_points.push_back(ToPixel(points.back()));
    }
    UpdateCurveSpline();
    RepaintNow(this);
    return true;
}

int64_t CCurveWnd::HitTest(POINT pixel) const {
    const int band = const_cast<CCurveWnd*>(this)->Band();
    // Searching from the end lets the higher index win when two points lie within the band. The y
    // distance plays no part here; OnLButtonDown looks at it later.
    for (int64_t i = static_cast<int64_t>(pixel_points.size()) - 1; i >= 0; --i)
        if (std::abs(pixel_points[size_t(i)].X - pixel.x) <= band) return i;
    return -1;
}

int64_t CCurveWnd::AddControlPoint(Gdiplus::PointF& point) {
    // NaN compares false everywhere: it becomes 0 like anything below the range.
    point.X = point.X > 0 ? std::min(point.X, 1.0f) : 0.0f;
    point.Y = point.Y > 0 ? std::min(point.Y, 1.0f) : 0.0f;
    const Gdiplus::Point pixel = ToPixel(point);
    // Within the band of an existing point that point is selected and stays where it is; the given
    // position is not applied to it.
    int64_t index = HitTest({pixel.X, pixel.Y});
    if (index < 0) {
        index = 0;
        while (index < static_cast<int64_t>(pixel_points.size()) && pixel_points[size_t(index)].X <= pixel.X) ++index;
        points.insert(points.begin() + index, point);
        pixel_points.insert(pixel_points.begin() + index, pixel);
        UpdateCurveSpline();
    }
    selected = index;
    RepaintNow(this);
    return index;
}

void CCurveWnd::UpdateCurveSpline() {
    working_points = points;
    working_pixel_points = pixel_points;
    // The dragged point counts while its x lies strictly between left and right. Neighbours at 100
    // and 140 give 101 and 139, so 102 to 138 are inside.
    if (drag_mode != 0 && SelectionValid()) {
        const size_t a = size_t(selected), n = pixel_points.size();
        // Without a neighbour the bound lies one pixel outside the plot, so the end points can
        // still reach the plot's edges.
        const int left = a > 0 ? pixel_points[a - 1].X + 1 : plot.left - 1;
        const int right = a + 1 < n ? pixel_points[a + 1].X - 1 : plot.right;
        const int x = pixel_points[a].X;
        if (x > left && x < right) {
            working_points[a] = FromPixel(pixel_points[a]);
        } else if (working_points.size() < 3) {
            // Dropping one of two points would leave no curve, so the point is shown at its place
            // from the press instead.
            working_pixel_points[a] = {grab.x, grab.y};
            working_points[a] = FromPixel(working_pixel_points[a]);
        } else {
            working_points.erase(working_points.begin() + std::ptrdiff_t(a));
            working_pixel_points.erase(working_pixel_points.begin() + std::ptrdiff_t(a));
        }
    }
    spline.Clear();
    if (working_points.size() < 2) return;
    std::vector<double> xs, ys;
    for (const auto& p : working_points) {
        xs.push_back(p.X);
        ys.push_back(p.Y);
    }
    // The table is rebuilt from a spline that could be made; otherwise curve_table keeps its last
    // contents while spline has already been cleared.
    if (spline.Create(xs.data(), ys.data(), static_cast<int>(xs.size()))) BuildCurveTable(curve_table, spline);
}

int64_t CCurveWnd::ShownSelection() const {
    // Differing sizes mean that the dragged point has dropped out; selected would then name its
    // neighbour in the working vectors, or lie past their end.
    return SelectionValid() && working_points.size() == points.size() ? selected : -1;
}

// ---- window ----

void CCurveWnd::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    Margins[0] = Margins[1] = fs->ScaleX(1);
    CHistogramWnd::LayoutChildren(cx, cy, fs);
    // The fractions are the lasting form and the pixels are derived from them, so repeated
    // resizing adds no rounding error to the points.
    for (size_t i = 0; i < points.size(); ++i) pixel_points[i] = ToPixel(points[i]);
    UpdateCurveSpline();
}

void CCurveWnd::OnCreated(ThemeFontSet* fs, const ThemeColorTable* colors) {
    CHistogramWnd::OnCreated(fs, colors);
    // The start curve runs from corner to corner, so output equals input.
    points = {{0, 0}, {1, 1}};
    pixel_points = {ToPixel(points[0]), ToPixel(points[1])};
    UpdateCurveSpline();
    selected = -1;
}

// ---- pointer ----

BOOL CCurveWnd::OnSetCursor(CWnd*, UINT, UINT) {
    if (drag_mode != 0) {
        SetCursor(nullptr);
    } else if (!SelectionValid()) {
        SetCursor(LoadCursor(nullptr, MAKEINTRESOURCE(1105)));
    } else {
        // The pointer's last place in the window (the selection came from it).
        const bool on_point = std::abs(last_mouse.y - pixel_points[size_t(selected)].Y) <= Band();
        // This mirrors the choice in OnLButtonDown: within the band a press drags freely, beyond
        // it up and down, hence the vertical arrow.
        SetCursor(on_point ? LoadCursor(nullptr, MAKEINTRESOURCE(1100)) : LoadCursor(nullptr, IDC_SIZENS));
    }
    return TRUE;
}

void CCurveWnd::OnLButtonDown(UINT flags, CPoint point) {
    CHistogramWnd::OnLButtonDown(flags, point);
    if (!m_hWnd || drag_mode != 0) return;
    if (!SelectionValid()) {
        const Gdiplus::Point clamped = ClampToPlot(point.x, point.y);
        Gdiplus::PointF p = FromPixel(clamped);
        AddControlPoint(p);
        // Set after the insertion, so that the new point is fitted without the drag rule.
        drag_mode = 1;
        grab = {clamped.X, clamped.Y};
    } else {
        const Gdiplus::Point& at = pixel_points[size_t(selected)];
        // The selection depends on x alone, so the press may be far from the point in y. Mode 2
        // then keeps the point's x and moves it by the vertical travel.
        drag_mode = std::abs(point.y - at.Y) > Band() ? 2 : 1;
        grab = {at.X, at.Y};
    }
    SetCursor(nullptr);
    SetCapture();
    press = point;
    // Sent last, when drag state, capture and curve are complete, since the parent may read them
    // while it handles the message.
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_LV_CURVE_PRESS, 0, 0);
}

void CCurveWnd::OnMouseMove(UINT flags, CPoint point) {
    CHistogramWnd::OnMouseMove(flags, point);
    if (drag_mode == 0) {
        const int64_t hit = HitTest(point);
        if (hit != selected) {
            selected = hit;
            RepaintNow(this);
        }
        return;
    }
    if (!SelectionValid()) return;
    // The point moves by the travel since the press and does not jump to the pointer: a point at y
    // 80, pressed at y 200, goes to 70 when the pointer reaches 190.
    const int dx = drag_mode == 2 ? 0 : point.x - press.x, dy = point.y - press.y;
    const size_t a = size_t(selected);
    pixel_points[a] = ClampToPlot(grab.x + dx, grab.y + dy);
    points[a] = FromPixel(pixel_points[a]);
    // The drag rule acts on the working copies, so a point dragged past a neighbour comes back
    // into the curve when it is dragged back before the release.
    UpdateCurveSpline();
    RepaintNow(this);
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_LV_CURVE_DRAG, 0, 0);
}

void CCurveWnd::EndDrag(CPoint point) {
    drag_mode = 0;  // first: releasing the capture below is no loss of it
    if (GetCapture() == this) ReleaseCapture();
    // Here the result of the drag rule becomes final: a dropped point is removed and a
    // snapped-back one keeps its place from the press.
    points = working_points;
    pixel_points = working_pixel_points;
    // With drag_mode 0 this does a fresh hit test, needed because selected may name another point,
    // or none, after a removal.
    OnMouseMove(0, point);
    RepaintNow(this);
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_LV_CURVE_RELEASE, 0, 0);
}

void CCurveWnd::OnLButtonUp(UINT flags, CPoint point) {
    CHistogramWnd::OnLButtonUp(flags, point);
    if (drag_mode != 0) EndDrag(point);
}

void CCurveWnd::OnCaptureChanged(CWnd* wnd) {
    CHistogramWnd::OnCaptureChanged(wnd);
    // Losing the capture to another window ends the drag like a release, keeping its result. The
    // cursor position is fetched because the handler receives none.
    if (drag_mode == 0 || wnd == this) return;
    POINT p = GetCursorPos();
    ScreenToClient(&p);
    EndDrag(CPoint(p.x, p.y));
}

void CCurveWnd::OnMouseLeave() {
    CHistogramWnd::OnMouseLeave();
    if (drag_mode != 0 || selected == -1) return;  // a drag keeps its point
    selected = -1;
    RepaintNow(this);
}

// ---- drawing ----

void CCurveWnd::DrawCurve(platform::paint::D2DRenderTarget* dc, const ThemeColorTable* colors, float width) {
    const auto& wp = working_pixel_points;
    if (wp.empty()) return;
    brush->SetColor(colors->data[1]);
    const float x0 = float(plot.left), x_end = float(plot.right - 1);
    const float top = float(plot.top), bottom = float(plot.bottom - 1), h1 = bottom - top;
    const auto at = [](const Gdiplus::Point& p) { return D2D1_POINT_2F{float(p.X), float(p.Y)}; };
    // Outside the first and last points the curve runs level to the plot's edges.
    dc->DrawLine({x0, float(wp.front().Y)}, at(wp.front()), *brush, width);
    dc->DrawLine(at(wp.back()), {x_end, float(wp.back().Y)}, *brush, width);
    if (wp.size() == 2 || spline.n < 1) {
        dc->DrawLine(at(wp.front()), at(wp.back()), *brush, width);
        return;
    }
    const int s = UnitX();
    const float w1 = float(std::max(1, plot.right - plot.left - 1));
    const double first_knot = spline.x[0];
    // One open figure for the whole curve: a single stroke, not a line per column.
    platform::paint::D2DPathGeometry path;
    std::unique_ptr<platform::paint::D2DGeometrySink> sink;
    if (FAILED(path.Open(&sink))) return;
    sink->BeginFigure(at(wp.front()), D2D1_FIGURE_BEGIN_HOLLOW);
    for (int u = wp.front().X + s; u < wp.back().X; u += s) {
        // Pixel rounding may put the first column left of the first knot: never below it.
        const double t = std::max(first_knot, double(float(u - plot.left) / w1));
        const float y = bottom - float(spline.Evaluate(t)) * h1;
        // A cubic can swing beyond 0..1 between its knots; the clamp holds the line at the plot's
        // edge there.
        sink->AddLine({float(u), std::clamp(y, top, bottom)});
    }
    sink->AddLine(at(wp.back()));
    sink->EndFigure(D2D1_FIGURE_END_OPEN);
    if (SUCCEEDED(sink->Close())) dc->DrawGeometry(path, *brush, width);
}

void CCurveWnd::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                         ThemeFontSet* font_set, const ThemeColorTable* colors) {
    // Later layers cover earlier ones, so the order counts: picture, grid, diagonal, curve, shade
    // and frame come first, then the readout and the point marks.
    CD2DBaseWnd::OnRender(dc, cx, cy, update, font_set, colors);
    DrawPicture(dc);
    DrawGrid(dc, colors);
    const float width = float(ContextInUse()->dpi_x) / 96.0f;
    const float x0 = float(plot.left), y0 = float(plot.top);
    const float x1 = float(plot.right - 1), y1 = float(plot.bottom - 1);
    brush->SetColor({colors->data[1].r, colors->data[1].g, colors->data[1].b, 0.125f});
    dc->DrawLine({x0, y1}, {x1, y0}, *brush, width);
    DrawCurve(dc, colors, width);
    DrawTopShade(dc, colors);
    DrawFrame(dc, cx, cy);

    const int s = UnitX();
    const int64_t shown = ShownSelection();
    if (shown >= 0) {
        const Gdiplus::Point& p = working_pixel_points[size_t(shown)];
        brush->SetColor({colors->data[1].r, colors->data[1].g, colors->data[1].b, 0.125f});
        dc->FillRectangle({float(p.X), y0, float(p.X + s), y1 + 1}, *brush);
        dc->FillRectangle({x0, float(p.Y), x1 + 1, float(p.Y + s)}, *brush);
        wchar_t text[64];
        const auto& v = working_points[size_t(shown)];
        // A point at 0.5 and 0.25 reads "50.0 / 25.0 %".
        std::swprintf(text, 64, L"%.1f / %.1f %%", double(v.X) * 100.0, double(v.Y) * 100.0);
        const float inset_x = float(font_set->ScaleX(5)), inset_y = float(font_set->ScaleY(5));
        const D2D1_RECT_F r{x0 + inset_x, y0 + inset_y, x1, y0 + inset_y + float(font_set->metrics[3])};
        DrawTextLayoutColor(&readout_, dc, text, font_index, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX, &r,
                            &colors->data[41], font_set, FALSE);
    }
    const D2D1_COLOR_F dim{colors->data[1].r * 0.4f, colors->data[1].g * 0.4f, colors->data[1].b * 0.4f,
                           colors->data[1].a};
    for (size_t i = 0; i < working_pixel_points.size(); ++i) {
        const float px = float(working_pixel_points[i].X), py = float(working_pixel_points[i].Y);
        brush->SetColor(colors->data[1]);
        // The marks have odd sizes, so they centre on the pixel: with s 1 the outer square is 5
        // pixels wide and the inner one 3.
        dc->FillRectangle({px - 2 * s, py - 2 * s, px + 2 * s + 1, py + 2 * s + 1}, *brush);
        brush->SetColor(int64_t(i) == shown ? BackgroundColor() : dim);
        dc->FillRectangle({px - s, py - s, px + s + 1, py + s + 1}, *brush);
    }
}

}  // namespace LVCTRL
