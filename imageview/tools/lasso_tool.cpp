/*
 * Collects polygon points from clicks and drags, then rasterises the closed shape into a mask
 * region that is handed over during a notice. Each point is kept twice, in image coordinates as
 * the master and in client coordinates for drawing and for the closing test, and the two lists
 * must stay equal in length and order. While idle is 0 a polygon is in progress under the window's
 * mouse capture. ClosePolygon and Reset both set idle before anything that can call back into the
 * tool, so a nested capture change cannot close the polygon again.
 */
#include "imageview/tools/lasso_tool.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "imageview/tools/tool_support.h"
#include "platform/window/cursors.h"

namespace LVCTRL::IMGWND_TOOL {

bool MakeLassoRegion(const std::vector<D2D1_POINT_2F>& points, int image_width, int image_height,
                     CSelectedRegion* region) {
    if (points.size() < 3 || image_width <= 0 || image_height <= 0) return false;
    QPainterPath path;
    // With even-odd filling, a doubly enclosed area of a self-crossing outline becomes a hole.
    path.setFillRule(Qt::OddEvenFill);
    path.moveTo(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].x, points[i].y);
    path.closeSubpath();
    const QRectF box = path.boundingRect();
    const double left = std::floor(box.left()), top = std::floor(box.top());
    const double width = std::ceil(box.right()) - left, height = std::ceil(box.bottom()) - top;
    // Written as a negated test so that NaN bounds fail as well as empty ones.
    if (!(width > 0 && height > 0)) return false;
    // The bounds grown by a pixel on every side, the width even; then cut to the image
    // before anything is allocated (in doubles: the points may lie anywhere).
    const double x0 = left - 1, y0 = top - 1;
    double x1 = x0 + width + 2;
    // For a box from 10.2 to 14.6, left is 10 and width 5, so x0 is 9 and x1 is 16; 7 is odd, so
    // x1 becomes 17. Cutting to the image afterwards can make the width odd again.
    if (std::fmod(width + 2, 2.0) != 0) x1 += 1;
    const double y1 = y0 + height + 2;
    const int cx0 = int(std::max(x0, 0.0)), cy0 = int(std::max(y0, 0.0));
    const int cx1 = int(std::min(x1, double(image_width))), cy1 = int(std::min(y1, double(image_height)));
    if (cx1 <= cx0 || cy1 <= cy0) return false;
    const int w = cx1 - cx0, h = cy1 - cy0;

    // A 5-5-5 picture: white polygon on black, pixel squares from whole coordinates.
    QImage picture(w, h, QImage::Format_RGB555);
    if (picture.isNull()) return false;
    picture.fill(Qt::black);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // Moves the polygon from image coordinates to the cut-out's own origin.
        painter.translate(-cx0, -cy0);
        painter.fillPath(path, Qt::white);
    }
    // Filled separately and swapped in at the end, so a failed allocation leaves the caller's
    // region untouched.
    CSelectedRegion made;
    if (!made.Create(cx0, cy0, w, h)) return false;
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const uint16_t*>(picture.constScanLine(y));
        auto* out = reinterpret_cast<uint16_t*>(made.mask.GetPixelPtr(0, y));
        for (int x = 0; x < w; ++x) {
            // A grey repeats the same five bits in all three channels, so shifting by one and
            // copying the top bit into the lowest widens it evenly: 0x7FFF gives 0xFFFF, and grey
            // 16 of 31, 0x4210, gives 0x8421.
            const unsigned v = in[x] & 0x7FFF;
            out[x] = uint16_t((v << 1) | (v > 0x3FFF ? 1u : 0u));
        }
    }
    region->mask.Swap(made.mask);
    region->x = cx0;
    region->y = cy0;
    return true;
}

CLassoTool::CLassoTool() {
    name = "lasso_tool";
    eventMask = 0x434DFF;
    autoScroll = 1;
    D2D1_STROKE_STYLE_PROPERTIES props{};
    props.startCap = props.endCap = props.dashCap = D2D1_CAP_STYLE_ROUND;
    props.lineJoin = D2D1_LINE_JOIN_ROUND;
    props.miterLimit = 10.0f;
    props.dashStyle = D2D1_DASH_STYLE_SOLID;
    stroke_ = std::make_unique<platform::paint::D2DStrokeStyle>(props);
}

void CLassoTool::SetOpacity(int value) { opacity = std::clamp(value, 1, 100); }

// NaN would pass through std::clamp unchanged, so non-finite values become 0, infinity included.
void CLassoTool::SetFeather(double value) { feather = std::isfinite(value) ? std::clamp(value, 0.0, kMaxFeather) : 0.0; }

void CLassoTool::Reset() {
    if (!idle) {
        idle = 1;
        // Set first: losing the capture calls back into this tool.
        if (imageWnd && CWnd::GetCapture() == imageWnd) CWnd::ReleaseCapture();
    }
    image_points.clear();
    client_points.clear();
    region.mask.ReleasePixels();
    region.x = region.y = 0;
    // A value no real click has, so the first point of the next polygon is not taken for a repeat.
    last_point = {INT_MIN, INT_MIN};
    closing = 0;
    if (imageWnd) imageWnd->Repaint(1, 0);
}

void CLassoTool::Attach(CImageWnd* wnd) {
    IImageWndTool::Attach(wnd);
    closing_distance = ScaledLength(wnd, 5);
}

void CLassoTool::Detach() {
    // A polygon in progress holds the window's mouse capture: give it back.
    if (!idle) Reset();
    IImageWndTool::Detach();
}

void CLassoTool::OnImageSet() { Reset(); }

// Notifies on a real change only, as OnSetCursor calls this again and again with the same mode.
void CLassoTool::SetEffectiveMode(int value) {
    if (value == effective_mode) return;
    effective_mode = value;
    SendNotice(LASSO_NOTICE_MODE, 0);
}

void CLassoTool::AddPoint(CPoint client) {
    // Skips a repeat of the previous position, so a drag that starts on a clicked point does not
    // store it twice.
    if (client.x == last_point.x && client.y == last_point.y) return;
    double ix = 0, iy = 0, cx = 0, cy = 0;
    imageWnd->ClientToImage(client.x, client.y, &ix, &iy);
    const D2D1_POINT_2F image{float(ix), float(iy)};
    // Converted back from the rounded float point, the same way UpdateClientPoints does it, so the
    // drawn point does not shift at the next view change.
    imageWnd->ImageToClient(image.x, image.y, &cx, &cy);
    image_points.push_back(image);
    client_points.push_back({float(cx), float(cy)});
    last_point = client;
}

void CLassoTool::RemoveLastPoint() {
    // Removing the sole point ends the polygon, and Reset also gives the capture back.
    if (image_points.size() <= 1) {
        Reset();
        return;
    }
    image_points.pop_back();
    client_points.pop_back();
    imageWnd->Repaint(1, 0);
}

void CLassoTool::UpdateClientPoints() {
    for (size_t i = 0; i < image_points.size(); ++i) {
        double cx = 0, cy = 0;
        imageWnd->ImageToClient(image_points[i].x, image_points[i].y, &cx, &cy);
        client_points[i] = {float(cx), float(cy)};
    }
}

void CLassoTool::OnScaleChanged() { UpdateClientPoints(); }
void CLassoTool::OnViewChanged() { UpdateClientPoints(); }
void CLassoTool::OnSize(int, int) { closing_distance = ScaledLength(imageWnd, 5); }

bool CLassoTool::ClosePolygon() {
    if (idle || image_points.size() <= 2) return false;
    // Blocks a second closing from a nested capture change. It also means the Reset below does not
    // release the capture, which is why the mouse handlers do so themselves.
    idle = 1;
    ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    bool made = MakeLassoRegion(image_points, imageWnd->image_width, imageWnd->image_height, &region);
    if (made && opacity < 100) {
        // The panel's opacity is the strength of what the region adds, takes or keeps.
        for (int y = 0; y < region.mask.height; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(region.mask.GetPixelPtr(0, y));
            // Rounds to nearest: 65535 at opacity 50 gives 3276800 / 100 = 32768.
            for (int x = 0; x < region.mask.width; ++x) row[x] = uint16_t((row[x] * uint32_t(opacity) + 50) / 100);
        }
    }
    // The owner must take the region while handling this notice, because the Reset that follows
    // releases its pixels.
    if (made) SendNotice(LASSO_NOTICE_REGION, reinterpret_cast<LPARAM>(this));
    Reset();
    RefreshWindowCursor(imageWnd);
    return made;
}

void CLassoTool::Draw(platform::paint::D2DRenderTarget* dc, int, int, const RECT*, ThemeFontSet*,
                      const ThemeColorTable* colors) {
    if (idle || client_points.empty()) return;
    auto path = std::make_shared<platform::paint::D2DPathGeometry>();
    std::unique_ptr<platform::paint::D2DGeometrySink> sink;
    if (FAILED(path->Open(&sink))) return;
    sink->BeginFigure(client_points[0], D2D1_FIGURE_BEGIN_HOLLOW);
    if (client_points.size() > 1) sink->AddLines(client_points.data() + 1, uint32_t(client_points.size() - 1));
    const POINT m = imageWnd->last_mouse;
    // Adds a line from the last point to the pointer; the value tested stands for no known mouse
    // position. The figure is left open, so the closing edge is not shown.
    if (m.x != 0x7FFFFFFF) sink->AddLine({float(m.x), float(m.y)});
    sink->EndFigure(D2D1_FIGURE_END_OPEN);
    if (FAILED(sink->Close())) return;
    const float k = float(DpiFactor(imageWnd));
    StrokeTwice(imageWnd, colors, {0, 0.25f, 3 * k}, {1, 1.0f, k},
                [&](auto& brush, float width) { dc->DrawGeometry(*path, brush, width, stroke_.get()); });
}

void CLassoTool::OnCaptureChanged(CWnd*) {
    SetEffectiveMode(mode);
    // With the focus still on the image window the polygon survives losing the capture, and
    // OnRButtonUp can take it back. Otherwise it is closed if it has enough points, and Reset
    // drops it if not.
    if (CWnd::GetFocus() == imageWnd) return;
    ClosePolygon();
    Reset();
}

int CLassoTool::OnSetCursor(CPoint) {
    if (imageWnd->right_down) return 0;
    // Modifier keys override the panel's mode until the first point is set; from then on the mode
    // stays fixed for that polygon. Ctrl wins over Shift, and Shift over Alt.
    if (image_points.empty()) {
        int next = mode;
        if (::GetKeyState(VK_CONTROL) < 0) next = MASK_MODE_INTERSECT;
        else if (::GetKeyState(VK_SHIFT) < 0) next = MASK_MODE_ADD;
        else if (::GetKeyState(VK_MENU) < 0) next = MASK_MODE_SUBTRACT;
        SetEffectiveMode(next);
    }
    if (imageWnd->mouse_inside)
        imageWnd->SetToolCursor(::LoadCursor(nullptr, MAKEINTRESOURCE(closing ? 1116 : 1113 + effective_mode)));
    return 1;
}

int CLassoTool::OnLButtonDown(UINT, CPoint point) {
    imageWnd->SetCapture();
    idle = 0;
    AddPoint(point);
    return 1;
}

int CLassoTool::OnLButtonUp(UINT, CPoint) {
    // Closing waits for the button to come up; the press has already gone through OnLButtonDown as
    // a point.
    if (closing) {
        ClosePolygon();
        if (CWnd::GetCapture() == imageWnd) CWnd::ReleaseCapture();
    }
    return 1;
}

int CLassoTool::OnLButtonDblClk(UINT, CPoint) {
    ClosePolygon();
    if (CWnd::GetCapture() == imageWnd) CWnd::ReleaseCapture();
    return 1;
}

int CLassoTool::OnRButtonDown(UINT, CPoint) {
    autoScroll = 0;
    return 1;
}

int CLassoTool::OnRButtonUp(UINT, CPoint) {
    autoScroll = 1;
    if (CWnd::GetFocus() == imageWnd && !idle && !image_points.empty()) imageWnd->SetCapture();
    return 1;
}

int CLassoTool::OnMouseWheel(UINT flags, short delta, CPoint) {
    if (flags & (MK_SHIFT | MK_CONTROL)) return 0;
    const int n = notches_.Add(delta);
    if (n == 0) return 1;
    // One pixel per notch, so 2.5 becomes 3.5, with the limits kept by SetFeather.
    SetFeather(feather + n);
    SendNotice(LASSO_NOTICE_FEATHER, 0);
    return 1;
}

void CLassoTool::OnMouseMove(UINT, CPoint point) {
    closing = 0;
    // Needs three points, the least ClosePolygon accepts. With the first at (100, 100) and a
    // distance of 5, a pointer at (103, 104) is exactly 5 away and still closes.
    if (!idle && client_points.size() > 2) {
        const double dx = point.x - client_points[0].x, dy = point.y - client_points[0].y;
        if (std::sqrt(dx * dx + dy * dy) <= closing_distance) closing = 1;
    }
    imageWnd->Repaint(1, 0);
}

int CLassoTool::BeginDrag(UINT, CPoint) {
    autoScroll = 0;
    return 1;
}

// Each drag step adds a point, which is what makes freehand drawing.
void CLassoTool::OnDrag(UINT, CPoint point) { AddPoint(point); }

void CLassoTool::EndDrag(UINT, CPoint, int* release_capture) {
    autoScroll = 1;
    // Clearing the flag keeps the capture after the drag, so the polygon can go on with further
    // clicks.
    if (release_capture) *release_capture = 0;
}

int CLassoTool::OnKeyDown(UINT key, UINT, UINT) {
    // A modifier key may change the effective mode, which OnSetCursor works out, so the cursor is
    // refreshed on key down and key up alike.
    RefreshWindowCursor(imageWnd);
    if (image_points.empty()) return DoneOnEscape(this, key) ? 1 : 0;
    switch (key) {
    case VK_BACK:
    case VK_DELETE: RemoveLastPoint(); return 1;
    case VK_ESCAPE: Reset(); return 1;
    default: return 0;
    }
}

int CLassoTool::OnKeyUp(UINT, UINT, UINT) {
    RefreshWindowCursor(imageWnd);
    return 0;
}

}  // namespace LVCTRL::IMGWND_TOOL
