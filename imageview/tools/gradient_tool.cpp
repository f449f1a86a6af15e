/*
 * Turns clicks, or one press-drag-release, into a gradient by stepping through the values of
 * state. The first click fixes the start, mouse moves work out direction and distance, and the
 * next click completes the gradient or, with the middle opacity on, fixes the middle and leaves
 * the end to be placed. Image coordinates and distances are the result for the owner, while the
 * client points serve Draw. Changing the mode or the middle option drops a gradient in progress
 * through ResetGradient, which also tells the owner.
 */
#include "imageview/tools/gradient_tool.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imageview/tools/tool_support.h"
#include "platform/paint/d2d_resources.h"
#include "platform/window/cursors.h"

namespace LVCTRL::IMGWND_TOOL {

CGradientTool::CGradientTool() {
    name = "gradient_tool";
    eventMask = 0x414C77;
}

void CGradientTool::Repaint() {
    if (imageWnd) imageWnd->Repaint(1, 0);
}

// Any nonzero value selects radial. Setting the current mode again returns early and so keeps a
// gradient in progress; a real change drops it.
void CGradientTool::SetGradientMode(int new_mode) {
    new_mode = new_mode ? GRADIENT_RADIAL : GRADIENT_LINEAR;
    if (new_mode == mode) return;
    if (imageWnd && state != 0) {
        ResetGradient();
        Repaint();
    }
    mode = new_mode;
}

// The meaning of the second click depends on this flag (middle or end), so a gradient begun under
// the old setting is dropped rather than carried over.
void CGradientTool::SetUseMidOpacity(int flag) {
    flag = flag ? 1 : 0;
    if (flag == use_mid_opacity) return;
    if (imageWnd && state != 0) {
        ResetGradient();
        Repaint();
    }
    use_mid_opacity = flag;
}

// Out-of-range values are clamped, and unlike the wheel this path sends no opacity notice. The
// points stay, so opacities can change while a gradient is being drawn.
void CGradientTool::SetOpacities(int start, int middle, int end) {
    start_opacity = std::clamp(start, 0, 100);
    mid_opacity = std::clamp(middle, 0, 100);
    end_opacity = std::clamp(end, 0, 100);
    if (state != 0) Repaint();
}

// Keeps the mode and the opacities and clears the geometry. The step notice goes out even when
// nothing was in progress, and repainting is left to the caller.
void CGradientTool::ResetGradient() {
    state = 0;
    direction = CVector();
    mid_distance = end_distance = 0;
    start_client = mid_client = {};
    end_client = {};
    SendNotice(GRADIENT_NOTICE_STEP, 0);
}

void CGradientTool::StopValues(unsigned short values[3]) const {
    const int opacities[3] = {start_opacity, mid_opacity, end_opacity};
    // The product is formed in int before the narrowing, and the division truncates: 100 gives
    // 65535, 50 gives 3276750 / 100 = 32767.
    for (int i = 0; i < 3; ++i) values[i] = static_cast<unsigned short>(std::clamp(opacities[i], 0, 100) * 65535 / 100);
}

void CGradientTool::Detach() {
    // Runs before the base class detaches, so the step notice is sent while the tool is still
    // attached.
    ResetGradient();
    IImageWndTool::Detach();
}

void CGradientTool::OnImageSet() {
    ResetGradient();
    imageWnd->SetZoom(ImgView::ZOOM_FIT, nullptr, nullptr);
}

int CGradientTool::OnSetCursor(CPoint) {
    imageWnd->SetToolCursor(::LoadCursor(nullptr, MAKEINTRESOURCE(1105)));
    return 1;
}

int CGradientTool::OnLButtonDown(UINT, CPoint point) {
    if (state == 0) {
        double ix = 0, iy = 0;
        imageWnd->ClientToImage(point.x, point.y, &ix, &iy);
        start_x = float(ix), start_y = float(iy);
        start_client = mid_client = point;
        end_client = {float(point.x), float(point.y)};
        state = 1;
        SendNotice(GRADIENT_NOTICE_STEP, 0);
    } else if (state == 1) {
        // Zero until the pointer has left the start. Such a click is ignored, because a gradient
        // without a direction could not be completed.
        const double length = std::hypot(direction.x, direction.y);
        if (length > 0) {
            direction = CVector(direction.x / length, direction.y / length);
            if (use_mid_opacity) {
                state = 2;
                SendNotice(GRADIENT_NOTICE_STEP, 0);
            } else {
                // The state is not advanced here, so the numbers stay readable until something
                // calls ResetGradient.
                SendNotice(GRADIENT_NOTICE_DONE, reinterpret_cast<LPARAM>(this));
            }
        }
    } else {
        SendNotice(GRADIENT_NOTICE_DONE, reinterpret_cast<LPARAM>(this));
    }
    Repaint();
    return 1;
}

void CGradientTool::OnMouseMove(UINT flags, CPoint point) {
    if (state == 0) return;
    if (state == 1) {
        // Shift or Ctrl snaps the line to the nearer screen axis. With the start at (100, 100), a
        // pointer at (130, 180) is nearer the vertical, so x becomes 100; a tie gives a horizontal
        // line.
        if (flags & (MK_SHIFT | MK_CONTROL)) {
            if (std::abs(point.x - start_client.x) < std::abs(point.y - start_client.y)) point.x = start_client.x;
            else point.y = start_client.y;
        }
        double ix = 0, iy = 0;
        imageWnd->ClientToImage(point.x, point.y, &ix, &iy);
        const double dx = ix - start_x, dy = iy - start_y, length = std::hypot(dx, dy);
        // Avoids dividing by zero when the pointer is back on the start; the direction is then (0,
        // 0), which OnLButtonDown tests for.
        direction = length > 0 ? CVector(dx / length, dy / length) : CVector(dx, dy);
        if (use_mid_opacity) {
            mid_client = point;
            mid_distance = float(length);
        } else {
            mid_distance = 0;
            end_distance = float(length);
        }
        end_client = {float(point.x), float(point.y)};
    } else {
        double ix = 0, iy = 0;
        imageWnd->ClientToImage(point.x, point.y, &ix, &iy);
        // Ahead of the line through the start across the direction: the distance from it.
        const double ahead = (ix - start_x) * direction.x + (iy - start_y) * direction.y;
        // The direction is already fixed, so the pointer is projected onto it, and the end cannot
        // come before the middle. With start (0, 0), direction (1, 0) and middle 50, a pointer at
        // (80, 30) gives 80, and one at (20, 30) gives 50.
        end_distance = ahead >= 0 ? std::max(mid_distance, float(ahead)) : mid_distance;
        double cx = 0, cy = 0;
        // The end handle is placed from the computed distance, not from the pointer, so it stays
        // on the line when the pointer strays sideways.
        imageWnd->ImageToClient(start_x + direction.x * end_distance, start_y + direction.y * end_distance, &cx, &cy);
        end_client = {float(cx), float(cy)};
    }
    Repaint();
}

int CGradientTool::OnMouseWheel(UINT flags, short delta, CPoint) {
    // The plain wheel changes the start and Shift the end. Ctrl changes the middle, or leaves the
    // wheel unhandled (0) when there is none; with the middle on, Shift wins over Ctrl.
    int* target = &start_opacity;
    if (use_mid_opacity) {
        if (flags & MK_SHIFT) target = &end_opacity;
        else if (flags & MK_CONTROL) target = &mid_opacity;
    } else {
        if (flags & MK_CONTROL) return 0;
        if (flags & MK_SHIFT) target = &end_opacity;
    }
    // A movement that does not yet make a notch is still reported as handled.
    const int n = notches_.Add(delta);
    if (n == 0) return 1;
    *target = std::clamp(*target + 5 * n, 0, 100);
    SendNotice(GRADIENT_NOTICE_OPACITY, 0);
    if (state != 0 && !(use_mid_opacity && target == &end_opacity && state != 2)) Repaint();
    return 1;
}

void CGradientTool::EndDrag(UINT flags, CPoint point, int*) {
    // Releasing away from the press point counts as the next click, so one drag sets both start
    // and next point. Releasing on the press point adds nothing, which leaves room for drawing by
    // separate clicks.
    const POINT press = imageWnd->press_point;
    if (point.x != press.x || point.y != press.y) OnLButtonDown(flags, point);
}

int CGradientTool::OnKeyDown(UINT key, UINT, UINT) {
    if (imageWnd->left_drag) return 0;
    if (state == 0) return DoneOnEscape(this, key) ? 1 : 0;
    switch (key) {
    case VK_BACK:
    case VK_DELETE:
        if (state == 1) {
            ResetGradient();  // tells the owner
            Repaint();
        } else {
            // Steps back from placing the end to placing the middle. The state must change first,
            // because OnMouseMove branches on it when it recomputes direction and middle from the
            // last mouse position.
            state = 1;
            end_distance = 0;
            OnMouseMove(0, CPoint(imageWnd->last_mouse));
            SendNotice(GRADIENT_NOTICE_STEP, 0);
        }
        return 1;
    case VK_ESCAPE:
        ResetGradient();
        Repaint();
        return 1;
    default: return 0;
    }
}

void CGradientTool::Draw(platform::paint::D2DRenderTarget* dc, int, int, const RECT*, ThemeFontSet*,
                         const ThemeColorTable* colors) {
    if (state == 0) return;
    using platform::paint::D2DLinearGradientBrush;
    using platform::paint::D2DRadialGradientBrush;
    const float s = float(DpiFactor(imageWnd));
    // Shifts whole client coordinates to pixel centres, so (10, 10) is drawn at (10.5, 10.5).
    const auto centre = [](float x, float y) { return D2D1_POINT_2F{x + 0.5f, y + 0.5f}; };
    const D2D1_POINT_2F start = centre(float(start_client.x), float(start_client.y));
    const D2D1_POINT_2F mid = centre(float(mid_client.x), float(mid_client.y));
    const D2D1_POINT_2F end = centre(end_client.x, end_client.y);
    const auto stop = [&](float position, int opacity) {
        D2D1_COLOR_F c = colors->data[3];
        // Opacity 100 becomes alpha 100 / 255, about 0.39, so the photo stays visible under the
        // strongest veil.
        c.a = opacity / 255.0f;
        return D2D1_GRADIENT_STOP{position, c};
    };
    std::vector<D2D1_GRADIENT_STOP> stops;
    if (state == 1 && !use_mid_opacity) {
        stops = {stop(0, start_opacity), stop(1, end_opacity)};
    } else if (state == 1) {
        // Two stops share position 1: the veil runs from start to middle opacity at the pointer,
        // and the clamped extension beyond it takes the end opacity.
        stops = {stop(0, start_opacity), stop(1, mid_opacity), stop(1, end_opacity)};
    } else {
        const float d_sm = std::hypot(mid.x - start.x, mid.y - start.y);
        const float d_se = std::hypot(end.x - start.x, end.y - start.y);
        // The middle stop is its share of the whole length: 60 of 240 pixels gives 0.25. The
        // fallback covers start and end falling on the same point.
        stops = {stop(0, start_opacity), stop(d_se > 0 ? std::min(d_sm / d_se, 1.0f) : 1.0f, mid_opacity),
                 stop(1, end_opacity)};
    }
    const D2D1_POINT_2F target = state == 1 && use_mid_opacity ? mid : end;
    const float radius = std::hypot(target.x - start.x, target.y - start.y);
    const CImageWnd* w = imageWnd;
    // The veil fills the whole visible image rectangle, not just the stretch between the handles,
    // since the clamped end stops apply outside it too.
    const D2D1_RECT_F shown{float(w->origin_x), float(w->origin_y), float(w->origin_x + w->visible_width),
                            float(w->origin_y + w->visible_height)};
    // Before the pointer has moved there is no direction yet: no veil.
    if (radius > 0) {
        if (mode == GRADIENT_RADIAL)
            dc->FillRectangle(shown, D2DRadialGradientBrush(start, {0, 0}, radius, radius, stops, D2D1_EXTEND_MODE_CLAMP));
        else
            dc->FillRectangle(shown, D2DLinearGradientBrush(start, target, stops, D2D1_EXTEND_MODE_CLAMP));
    }
    StrokeTwice(imageWnd, colors, {0, 0.25f, 3 * s}, {1, 1.0f, s},
                [&](auto& brush, float width) { dc->DrawLine(start, target, brush, width); });
    std::vector<D2D1_POINT_2F> handles{start};
    // While the middle is still being placed, target is the middle itself, so adding it here in
    // state 1 would draw the same handle twice.
    if (state == 2 && use_mid_opacity) handles.push_back(mid);
    handles.push_back(target);
    for (const D2D1_POINT_2F& h : handles)
        StrokeTwice(imageWnd, colors, {0, 0.25f, 3 * s}, {1, 1.0f, s},
                    [&](auto& brush, float width) { dc->DrawEllipse({h, 2 * s, 2 * s}, brush, width); });
}

}  // namespace LVCTRL::IMGWND_TOOL
