/*
 * Previews a levelled photo from an angle and a dragged line, leaving the pixels themselves alone.
 * A new angle comes in through SetAngle, which limits it, has ComputeAutoCropRect derive the crop
 * and its shade from the image's current place in the window, and asks for a repaint; Draw then
 * works from those stored values. They are in client pixels, so a view change must derive them
 * again. Mouse input does not alter the angle here: a drag only records two end points, and the
 * end of a drag, the wheel and a double click are passed on as notices.
 */
#include "imageview/tools/straighten_tool.h"

#include <algorithm>
#include <cmath>

#include "imageprocess/rotate.h"
#include "imageview/tools/tool_support.h"
#include "platform/window/cursors.h"

namespace LVCTRL::IMGWND_TOOL {

double LineCorrection(float x1, float y1, float x2, float y2) {
    // Besides lines already level or upright, this catches a press without movement, whose ends
    // coincide, and keeps the division below from a zero divisor.
    if (x1 == x2 || y1 == y2) return 0;
    const float t = std::atan((y2 - y1) / (x2 - x1));
    // The slope is the same whichever end came first, so the drag's direction does not matter. (0,
    // 0) to (100, 10) gives t = 0.0997 and a turn of -5.7 degrees to level; (0, 0) to (10, 100)
    // gives t = 1.4711 and, on the next line, +5.7 degrees to upright.
    if (std::fabs(t) <= 0.785398f) return -t * 180 / 3.14159f;
    return (t > 0 ? 1.5708f - t : -1.5708f - t) * 180 / 3.14159f;
}

RECT AutoCropRect(int x, int y, int w, int h, double angle) {
    // The RECT carries width and height in its right and bottom fields, here and below.
    if (angle == 0) return {x, y, w, h};
    const double cx = x + w * 0.5, cy = y + h * 0.5;
    const double half = ImageProcess::GetRotatedCropHalfDiagonal(w, h, angle);
    const double tl = std::hypot(x - cx, y - cy), br = std::hypot(x + w - 1 - cx, y + h - 1 - cy);
    // Each corner slides along its own line to the centre until it is `half` away, which keeps the
    // proportions. Rounding goes inwards: up for left and top, down for right and bottom. For 400
    // x 300 at (0, 0) and a half of 200, tl is 250 and the result is {40, 30, 321, 240}.
    const int left = int(std::ceil(cx + (x - cx) / tl * half)), top = int(std::ceil(cy + (y - cy) / tl * half));
    const int right = int(std::floor(cx + (x + w - 1 - cx) / br * half));
    const int bottom = int(std::floor(cy + (y + h - 1 - cy) / br * half));
    return {left, top, right - left + 1, bottom - top + 1};
}

CStraightenTool::CStraightenTool() {
    name = "straighten_tool";
    eventMask = 0x414499;
    fitAndLockView = 1;
}

void CStraightenTool::SetAngle(double new_angle, int new_auto_crop) {
    auto_crop = new_auto_crop;
    // NaN would pass through std::clamp unchanged, so non-finite input becomes 0 first; 60 becomes
    // 45. Both settings are stored before the return below, so they hold even while there is no
    // image.
    angle = std::isfinite(new_angle) ? std::clamp(new_angle, -45.0, 45.0) : 0.0;
    if (!imageWnd || !imageWnd->display_image) return;
    ComputeAutoCropRect();
    imageWnd->Repaint(1, 0);
}

void CStraightenTool::ComputeAutoCropRect() {
    // Cleared before the early return, so that switching auto crop off also removes the old frame
    // and shade from Draw.
    crop_x = crop_y = crop_width = crop_height = 0;
    outside_.reset();
    if (!auto_crop || !imageWnd) return;
    const RECT r = AutoCropRect(imageWnd->origin_x, imageWnd->origin_y, imageWnd->visible_width,
                                imageWnd->visible_height, angle);
    crop_x = r.left, crop_y = r.top, crop_width = r.right, crop_height = r.bottom;
    outside_ = MakeShade({0, 0, float(imageWnd->client_size[0]), float(imageWnd->client_size[1])},
                         {float(crop_x), float(crop_y), float(crop_x + crop_width), float(crop_y + crop_height)});
}

void CStraightenTool::Reset() {
    angle = 0;
    // Passing the current auto_crop back in lets that choice survive the reset.
    SetAngle(0, auto_crop);
}

void CStraightenTool::OnImageSet() {
    Reset();
    imageWnd->SetZoom(ImgView::ZOOM_FIT, nullptr, nullptr);
}

void CStraightenTool::OnViewChanged() { ComputeAutoCropRect(); }

void CStraightenTool::Draw(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT*, ThemeFontSet*,
                           const ThemeColorTable* colors) {
    if (!imageWnd->display_image) return;
    const float s = float(DpiFactor(imageWnd));
    auto& brush = *imageWnd->brush;
    if (angle != 0) {
        // The opaque fill hides what was painted in the upright image's rectangle, which would
        // otherwise show at the corners the turned photo leaves free.
        const CImageWnd* w = imageWnd;
        SetBrush(imageWnd, colors, 22, 1.0f);
        dc->FillRectangle({float(w->origin_x), float(w->origin_y), float(w->origin_x + w->visible_width),
                           float(w->origin_y + w->visible_height)},
                          brush);
        // The turn is about the middle of the cx by cy area, while the crop is computed about the
        // image's own centre; the two agree only while the image is centred there.
        imageWnd->DrawImageTransformed(dc, colors, D2D1::Matrix3x2F::Rotation(float(angle), {cx / 2.0f, cy / 2.0f}));
    }
    if (outside_) {
        SetBrush(imageWnd, colors, 0, 0.6f);
        dc->FillGeometry(*outside_, brush);
    }
    if (crop_width > 0 && crop_height > 0) {
        // A stroke is centred on its rectangle's edge, so growing by s / 2 and 1.5 s puts two
        // adjoining lines outside the crop, covering none of it. With s = 2 they take the pixels 0
        // to 2 and 2 to 4 beyond the edge.
        const auto grown = [&](float by) {
            return D2D1_RECT_F{crop_x - by, crop_y - by, crop_x + crop_width + by, crop_y + crop_height + by};
        };
        SetBrush(imageWnd, colors, 0, 1.0f);
        dc->DrawRectangle(grown(s / 2), brush, s);
        SetBrush(imageWnd, colors, 1, 1.0f);
        dc->DrawRectangle(grown(1.5f * s), brush, s);
    }
    if (imageWnd->left_drag && imageWnd->drag_owner == this)
        StrokeTwice(imageWnd, colors, {0, 0.0625f, 3 * s}, {1, 1.0f, s},
                    [&](auto& b, float width) { dc->DrawLine(line_start, line_end, b, width); });
}

int CStraightenTool::OnSetCursor(CPoint) {
    imageWnd->SetToolCursor(::LoadCursor(nullptr, MAKEINTRESOURCE(1105)));
    return 1;
}

int CStraightenTool::OnLButtonDblClk(UINT, CPoint) {
    SendNotice(STRAIGHTEN_NOTICE_APPLY, 0);
    return 1;
}

int CStraightenTool::OnMouseWheel(UINT, short delta, CPoint) {
    // One notice per event whatever the size of delta; the angle changes only if the receiver
    // calls back.
    if (ownerWnd) SendNotice(delta > 0 ? STRAIGHTEN_NOTICE_WHEEL_UP : STRAIGHTEN_NOTICE_WHEEL_DOWN, 0);
    return 1;
}

int CStraightenTool::BeginDrag(UINT, CPoint point) {
    // Half a pixel moves the point to the pixel's centre. Setting both ends drops the previous
    // line before the first OnDrag.
    line_start = line_end = {point.x + 0.5f, point.y + 0.5f};
    return 1;
}

void CStraightenTool::OnDrag(UINT, CPoint point) {
    line_end = {point.x + 0.5f, point.y + 0.5f};
    imageWnd->Repaint(1, 0);
}

// The release point is not used: the line ends where the last OnDrag put it, and both ends stay
// readable after the notice, which carries no coordinates.
void CStraightenTool::EndDrag(UINT, CPoint, int*) {
    // Posted: the line goes once the window has ended the drag.
    imageWnd->Repaint(0, 1);
    SendNotice(STRAIGHTEN_NOTICE_LINE_DONE, 0);
}

int CStraightenTool::OnKeyDown(UINT key, UINT, UINT) { return CancelOnEscape(this, key) ? 1 : 0; }

}  // namespace LVCTRL::IMGWND_TOOL
