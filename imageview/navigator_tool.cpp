/*
 * Turns clicks, drags, the wheel and keys into zoom and scroll calls on the image window. The tool
 * keeps little state of its own: the scroll position at the start of a drag and the unfinished
 * wheel notches. Everything else, such as the zoom mode, the previous mode and the scale, is read
 * from the window at each event.
 */
#include "imageview/navigator_tool.h"

#include "imageview/image_wnd.h"
#include "platform/window/cursors.h"

namespace LVCTRL::IMGWND_TOOL {

using namespace ImgView;

namespace {

constexpr int kScrollStep = 20;
constexpr int kCloseStep = 7;  // 2:1
constexpr UINT kCursorHand = 1100, kCursorHolding = 1102, kCursorZoomIn = 1103;

// The high bit of GetKeyState means that the key is down; the low bit is only the toggle state.
bool KeyHeld(int key) { return (::GetKeyState(key) & 0x8000) != 0; }

}  // namespace

CNavigator::CNavigator() {
    name = "navigator";
    eventMask = IWT_SCALE_CHANGED | IWT_SET_CURSOR | IWT_CLICK | IWT_MOUSE_WHEEL | IWT_DRAG | IWT_RIGHT_DRAG |
                IWT_KEY_DOWN;
}

// The right and bottom edges are excluded, so an origin of 10 and a visible width of 100 cover 10
// to 109.
bool CNavigator::OverImage(CPoint p) const {
    const CImageWnd* w = imageWnd;
    return p.x >= w->origin_x && p.x < w->origin_x + w->visible_width && p.y >= w->origin_y &&
           p.y < w->origin_y + w->visible_height;
}

// The cursor depends on the zoom mode, and a zoom from the keyboard brings no mouse move to
// refresh it, so the cursor message is sent by hand.
void CNavigator::OnScaleChanged() {
    if (imageWnd->m_hWnd && imageWnd->mouse_inside)
        imageWnd->SendMessage(WM_SETCURSOR, WPARAM(imageWnd->m_hWnd), MAKELPARAM(HTCLIENT, 0));
}

int CNavigator::OnSetCursor(CPoint point) {
    if (imageWnd->navigators_disabled) return 0;
    UINT cursor = 0;
    if (imageWnd->zoom_mode != ZOOM_FIT)
        cursor = imageWnd->left_drag && imageWnd->drag_owner == this ? kCursorHolding : kCursorHand;
    else if (OverImage(point))
        cursor = kCursorZoomIn;
    if (!cursor) return 0;
    imageWnd->SetToolCursor(::LoadCursor(nullptr, MAKEINTRESOURCE(cursor)));
    return 1;
}

int CNavigator::OnClick(UINT flags, CPoint point) {
    // With click_zoom off the click is still claimed, only without a zoom.
    if (!click_zoom) return 1;
    CImageWnd* w = imageWnd;
    if (w->navigators_disabled) return 0;
    const POINT at = point;
    const int mode = w->zoom_mode;
    if ((flags & MK_CONTROL) && mode != ZOOM_ONE_TO_ONE) {
        w->SetZoom(ZOOM_ONE_TO_ONE, nullptr, &at);
        return 1;
    }
    if ((flags & MK_SHIFT) && mode != ZOOM_STEP) {
        const int step = w->step_index;
        w->SetZoom(ZOOM_STEP, &step, &at);
        return 1;
    }
    if (mode == ZOOM_FIT || mode == ZOOM_FILL) {
        if (mode == ZOOM_FIT && !OverImage(point)) return 1;
        const double whole = mode == ZOOM_FIT
                                 ? w->GetZoomScale(ZOOM_FIT, nullptr)
                                 : FillScale(w->client_size[0], w->client_size[1], w->image_width, w->image_height);
        // Say the whole picture shows at 0.2. If the window came from step mode with a step scale
        // of 0.5, the click returns to that step; with a step scale of 0.1 that would shrink the
        // picture, so it goes to 1:1 instead. A picture already shown at 1 or larger goes to
        // kCloseStep, as 1:1 would not enlarge it.
        const int step = w->step_index;
        // Back to the step the view came from when that is closer than the whole picture.
        if (w->previous_zoom_mode == ZOOM_STEP && ZoomStepScale(step) > whole) w->SetZoom(ZOOM_STEP, &step, &at);
        else if (w->scale < 1) w->SetZoom(ZOOM_ONE_TO_ONE, nullptr, &at);
        else w->SetZoom(ZOOM_STEP, &kCloseStep, &at);
        return 1;
    }
    // From a close view a click goes back to fill only if that was the mode before, otherwise to
    // fit.
    w->SetZoom(w->previous_zoom_mode == ZOOM_FILL ? ZOOM_FILL : ZOOM_FIT, nullptr, &at);
    return 1;
}

int CNavigator::BeginDrag(UINT, CPoint) {
    const CImageWnd* w = imageWnd;
    // With the whole picture in view there is nothing to pan.
    if (w->scaled_width == w->visible_width && w->scaled_height == w->visible_height) return 0;
    drag_scroll_x = w->scroll_x;
    drag_scroll_y = w->scroll_y;
    return 1;
}

int CNavigator::BeginRightDrag(UINT flags, CPoint point) {
    if (imageWnd->navigators_disabled) return 0;
    return BeginDrag(flags, point);
}

void CNavigator::FollowPointer(CPoint point) {
    CImageWnd* w = imageWnd;
    if (w->zoom_mode == ZOOM_FIT) return;
    // Measured from the press, not from the last move: a press at 300 with scroll 100 and the
    // pointer now at 250 gives 150. Missed or merged moves therefore cause no drift.
    w->SetScroll(w->press_point.x + drag_scroll_x - point.x, w->press_point.y + drag_scroll_y - point.y);
}

void CNavigator::OnDrag(UINT, CPoint point) { FollowPointer(point); }
void CNavigator::OnRightDrag(UINT, CPoint point) { FollowPointer(point); }

int CNavigator::OnMouseWheel(UINT flags, short delta, CPoint point) {
    CImageWnd* w = imageWnd;
    if (w->navigators_disabled) return 0;
    // Whole notches only: a touchpad sends many small deltas.
    if (flags & MK_CONTROL) {
        // The wheel message carries screen coordinates, while the zoom anchor is in client pixels.
        POINT anchor = point;
        w->ScreenToClient(&anchor);
        // Counts towards 0 from either side, one zoom step a notch. The imageWnd test ends the
        // loop if a step detaches the tool. Zoom and scroll keep separate remainders, so half a
        // notch of one never completes the other.
        for (int n = zoom_notches_.Add(delta); n != 0 && imageWnd; n += n > 0 ? -1 : 1) w->ZoomStep(n > 0, &anchor);
        return 1;
    }
    const int notches = scroll_notches_.Add(delta);
    // Turning the wheel forward gives positive notches and must lower the scroll position: 2
    // notches give -40.
    const int step = -kScrollStep * notches;
    if (step == 0) return 1;
    if (flags & MK_SHIFT) w->SetScroll(w->scroll_x + step, w->scroll_y);
    else w->SetScroll(w->scroll_x, w->scroll_y + step);
    return 1;
}

int CNavigator::OnKeyDown(UINT key, UINT, UINT) {
    CImageWnd* w = imageWnd;
    if (w->navigators_disabled) return 0;
    const int step = KeyHeld(VK_CONTROL) ? 1 : kScrollStep;
    switch (key) {
    case VK_LEFT: w->SetScroll(w->scroll_x - step, w->scroll_y); return 1;
    case VK_UP: w->SetScroll(w->scroll_x, w->scroll_y - step); return 1;
    case VK_RIGHT: w->SetScroll(w->scroll_x + step, w->scroll_y); return 1;
    case VK_DOWN: w->SetScroll(w->scroll_x, w->scroll_y + step); return 1;
    case VK_ADD:
    // The zoom keys report 0 although they act, unlike the arrows; with no anchor given, the
    // pointer plays no part.
    case VK_OEM_PLUS: w->ZoomStep(1, nullptr); return 0;
    case VK_SUBTRACT:
    case VK_OEM_MINUS: w->ZoomStep(0, nullptr); return 0;
    default: return 0;
    }
}

}  // namespace LVCTRL::IMGWND_TOOL
