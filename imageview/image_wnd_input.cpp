// The image window's tools: attaching and detaching, dispatch of window events
// newest first, and the mouse state machine (press, click, double click, left and
// right drags, capture) that the window runs for its tools. Every walk over the
// tool list tolerates a tool that removes itself or another tool from inside its
// handler: after each call it advances only when the entry is still the same tool.
#include <algorithm>
#include <cstring>

#include "imageview/image_wnd.h"
#include "platform/window/cursors.h"

namespace LVCTRL {

// Walks the list from the front, where AddTool inserts, so the newest match wins. Callers offer
// the event to that one tool only; its refusal does not pass the event on to an older tool.
IImageWndTool* CImageWnd::FirstWith(uint32_t bit) const {
    for (IImageWndTool* t : tools)
        if (t->eventMask & bit) return t;
    return nullptr;
}

// ---- attaching ----

void CImageWnd::AddTool(IImageWndTool* tool) {
    // A null tool or one already in the list is ignored, so the list never holds duplicates;
    // RemoveTool erases a single entry and relies on that.
    if (!tool || std::find(tools.begin(), tools.end(), tool) != tools.end()) return;
    if (tool->exclusive) {
        for (size_t i = 0; i < tools.size();) {
            if (tools[i]->name == tool->name) {
                // The removal calls Detach and may redraw, and either can change the list, so the
                // scan starts again from the front instead of trusting the old index.
                RemoveTool(tools[i], 1);
                i = 0;
            } else {
                ++i;
            }
        }
    }
    // Attached before it is listed, so no event reaches the tool until its Attach has returned.
    tool->Attach(this);
    {
        // The render thread copies tool pointers from this list under the same lock in
        // FinishFrame. The lock covers only the insertion, so no tool code runs while it is held.
        std::lock_guard<std::mutex> hold(tools_lock_);
        tools.insert(tools.begin(), tool);
    }
    // A tool added after the image was set would otherwise never hear of that image.
    if (display_image && (tool->eventMask & IWT_IMAGE_SET)) tool->OnImageSet();
    if ((tool->eventMask & IWT_SET_CURSOR) && m_hWnd) RefreshCursor(CPoint(last_mouse), false);
}

void CImageWnd::RemoveTool(IImageWndTool* tool, int redraw) {
    auto it = std::find(tools.begin(), tools.end(), tool);
    if (it == tools.end()) return;
    // The render thread may be post-processing a frame with it.
    if (tool->eventMask & IWT_POST_PROCESS) EndLivePreview();
    // Cleared before Detach so that no later move or button release reaches the removed tool. A
    // tool removed in mid-drag therefore gets no EndDrag.
    if (drag_owner == tool) drag_owner = nullptr;
    tool->Detach();
    {
        std::lock_guard<std::mutex> hold(tools_lock_);
        // Looked up again because a Detach that adds or removes other tools would invalidate the
        // iterator found above.
        tools.erase(std::find(tools.begin(), tools.end(), tool));
    }
    if (redraw) {
        // A post-processing tool has left its effect in the displayed pixels, so a repaint would
        // show it again; the view has to be rendered anew without the tool.
        if (!(tool->eventMask & IWT_POST_PROCESS)) Repaint(1, 0);
        else if (display_image && source_image) RunPreviewCycle();
    }
    // The tool is still read here, after its Detach, so a tool must not delete itself in Detach.
    if ((tool->eventMask & IWT_SET_CURSOR) && mouse_inside) RefreshCursor(CPoint(last_mouse), false);
}

void CImageWnd::RemoveAllTools() {
    // FinishFrame uses its copied tool pointers after releasing the lock, so the render thread has
    // to end before any tool is detached.
    EndLivePreview();
    if (display_image)
        for (IImageWndTool* t : std::vector<IImageWndTool*>(tools)) t->Detach();
    std::lock_guard<std::mutex> hold(tools_lock_);
    tools.clear();
    drag_owner = nullptr;
}

bool CImageWnd::AnyAutoScrollTool() const {
    return std::any_of(tools.begin(), tools.end(), [](IImageWndTool* t) { return t->autoScroll != 0; });
}

// ---- cursor ----

void CImageWnd::RefreshCursor(CPoint point, bool from_move) {
    // Tools choose first, then a clickable tag gives the hand, then the arrow. The last two apply
    // only to mouse moves; with from_move false and no choice by a tool, cursor_ stays null and
    // the cursor on screen is left alone.
    cursor_ = nullptr;
    if (display_image) DispatchUntilHandled(IWT_SET_CURSOR, [&](IImageWndTool* t) { return t->OnSetCursor(point); });
    if (!cursor_ && from_move && !left_drag && !right_drag && tags_enabled && ClickableTagAt(point))
        cursor_ = ::LoadCursor(nullptr, IDC_HAND);
    if (!cursor_ && from_move) cursor_ = ::LoadCursor(nullptr, IDC_ARROW);
    if (cursor_) ::SetCursor(cursor_);
}

BOOL CImageWnd::OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) {
    if (message == WM_MOUSEMOVE) return TRUE;  // the move handler sets it
    POINT p = ::GetCursorPos();
    ScreenToClient(&p);
    RefreshCursor(CPoint(p), false);
    if (cursor_) return TRUE;
    return CD2DBaseWnd::OnSetCursor(wnd, hit_test, message);
}

// ---- left button ----

void CImageWnd::OnLButtonDown(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonDown(flags, point);  // takes the focus
    if (tags_enabled) {
        if (const TAGINFO* tag = ClickableTagAt(point)) {
            NMIMGWNDTAG record{};
            record.id = tag->id;
            SendNotify(IWN_TAGCLICK, &record.hdr);
            // left_down stays 0, so a press on a tag starts no drag and its release sends no
            // IWN_CLICK.
            return;
        }
    }
    left_down = 1;
    double_clicked = 0;
    press_point = point;
    if (display_image)
        DispatchUntilHandled(IWT_LBUTTON, [&](IImageWndTool* t) { return t->OnLButtonDown(flags, point); });
}

void CImageWnd::EndDragAt(bool right, UINT flags, CPoint point) {
    (right ? right_down : left_down) = 0;
    (right ? right_drag : left_drag) = 0;
    // The owner may set this to 0 to keep the capture. Button, drag flag and owner are all cleared
    // before the calls below: ReleaseCapture sends WM_CAPTURECHANGED at once, and
    // HandleCaptureLost must find nothing left to end a second time.
    int release = 1;
    IImageWndTool* owner = drag_owner;
    drag_owner = nullptr;
    if (owner) right ? owner->EndRightDrag(flags, point, &release) : owner->EndDrag(flags, point, &release);
    // Space holds the unedited image with the mouse: the window keeps it.
    if (release && !(show_unedited && shown_by_space) && GetCapture() == this) ReleaseCapture();
}

void CImageWnd::NotifyPoint(UINT code, CPoint point) {
    NMIMGWNDPOINT record{};
    record.point = point;
    SendNotify(code, &record.hdr);
}

void CImageWnd::OnLButtonUp(UINT flags, CPoint point) {
    if (left_drag) {
        EndDragAt(false, flags, point);
    } else {
        const bool was_down = left_down != 0;
        left_down = 0;
        // A click needs the release on the very pixel of the press: down at (100,50) and up at
        // (101,50) is none. The second press of a double click arrives as OnLButtonDblClk, which
        // leaves left_down at 0, so a double click yields one click, from its first release.
        if (was_down && point.x == press_point.x && point.y == press_point.y && !double_clicked) {
            if (display_image)
                DispatchUntilHandled(IWT_CLICK, [&](IImageWndTool* t) { return t->OnClick(flags, point); });
            NotifyPoint(IWN_CLICK, point);
        }
    }
    // Sent after EndDrag or OnClick, whichever applied, so tools see the plain release last.
    if (display_image)
        DispatchUntilHandled(IWT_LBUTTON, [&](IImageWndTool* t) { return t->OnLButtonUp(flags, point); });
    RefreshCursor(point, true);
    double_clicked = 0;
}

void CImageWnd::OnLButtonDblClk(UINT flags, CPoint point) {
    double_clicked = 1;
    if (!display_image) return;
    if (IImageWndTool* t = FirstWith(IWT_LBUTTON_DBLCLK)) t->OnLButtonDblClk(flags, point);
}

// ---- right button ----

void CImageWnd::OnRButtonDown(UINT flags, CPoint point) {
    right_down = 1;
    // Shared with the left button: the later press overwrites the earlier one's point.
    press_point = point;
    if (!display_image) return;
    if (IImageWndTool* t = FirstWith(IWT_RBUTTON)) t->OnRButtonDown(flags, point);
}

void CImageWnd::OnRButtonUp(UINT flags, CPoint point) {
    if (right_drag) {
        EndDragAt(true, flags, point);
    } else {
        const bool was_down = right_down != 0;
        right_down = 0;
        if (was_down && point.x == press_point.x && point.y == press_point.y) {
            if (display_image)
                if (IImageWndTool* t = FirstWith(IWT_RIGHT_CLICK)) t->OnRightClick(flags, point);
            NotifyPoint(IWN_RCLICK, point);
        }
    }
    if (display_image)
        if (IImageWndTool* t = FirstWith(IWT_RBUTTON)) t->OnRButtonUp(flags, point);
    RefreshCursor(point, true);
}

// ---- moves, wheel, enter and leave ----

void CImageWnd::OnMouseMove(UINT flags, CPoint point) {
    CD2DBaseWnd::OnMouseMove(flags, point);
    if (AnyAutoScrollTool()) AutoScroll(point);
    // Pressed at (40,40), a move message still at (40,40) starts nothing, while (41,40) starts the
    // drag. The tool gets the press point in BeginDrag and, further down in this same call, the
    // current point in OnDrag.
    if (left_down && !left_drag && (point.x != press_point.x || point.y != press_point.y)) {
        left_drag = 1;
        // Captured even if no tool takes the drag, so the release arrives when the mouse is
        // outside the window and EndDragAt can reset the state.
        SetCapture();
        drag_owner = nullptr;
        if (display_image)
            DispatchUntilHandled(IWT_DRAG, [&](IImageWndTool* t) {
                if (!t->BeginDrag(flags, CPoint(press_point))) return false;
                drag_owner = t;
                return true;
            });
    }
    // Tested after the left button, so a left drag begun by this very move excludes a right one.
    if (right_down && !right_drag && !left_drag) {
        right_drag = 1;
        SetCapture();
        drag_owner = nullptr;
        if (display_image)
            if (IImageWndTool* t = FirstWith(IWT_RIGHT_DRAG))
                if (t->BeginRightDrag(flags, CPoint(press_point))) drag_owner = t;
    }
    if (drag_owner) {
        if (left_drag) drag_owner->OnDrag(flags, point);
        else if (right_drag) drag_owner->OnRightDrag(flags, point);
    }
    if (display_image) DispatchEvery(IWT_MOUSE_MOVE, [&](IImageWndTool* t) { t->OnMouseMove(flags, point); });
    NotifyPoint(IWN_MOUSEMOVE, point);
    RefreshCursor(point, true);
}

BOOL CImageWnd::OnMouseWheel(UINT flags, short delta, CPoint point) {
    // The wheel is ignored during a press or drag, and 0 reports it as not handled.
    if (left_down || right_down) return 0;
    if (display_image) {
        // Tools receive the wheel position in screen coordinates, unlike the client coordinates of
        // the other mouse events.
        POINT screen = point;
        ClientToScreen(&screen);
        DispatchUntilHandled(IWT_MOUSE_WHEEL,
                             [&](IImageWndTool* t) { return t->OnMouseWheel(flags, delta, CPoint(screen)); });
    }
    return 1;
}

void CImageWnd::OnMouseEnter(UINT flags, CPoint point) {
    CD2DBaseWnd::OnMouseEnter(flags, point);
    if (display_image) DispatchEvery(IWT_MOUSE_ENTER, [&](IImageWndTool* t) { t->OnMouseEnter(flags, point); });
    Repaint(0, 0);
}

void CImageWnd::OnMouseLeave() {
    CD2DBaseWnd::OnMouseLeave();
    if (display_image) DispatchEvery(IWT_MOUSE_LEAVE, [](IImageWndTool* t) { t->OnMouseLeave(); });
    Repaint(0, 0);
}

// ---- capture and focus ----

void CImageWnd::HandleCaptureLost(CWnd* new_capture) {
    // The capture message carries no position, so the cursor is read directly. Tools get a
    // substitute button release first and EndDrag afterwards, the reverse of OnLButtonUp, and no
    // click is sent.
    POINT p = ::GetCursorPos();
    ScreenToClient(&p);
    const CPoint point(p);
    if (display_image) {
        if (left_down)
            DispatchUntilHandled(IWT_LBUTTON, [&](IImageWndTool* t) { return t->OnLButtonUp(MK_LBUTTON, point); });
        if (right_down)
            if (IImageWndTool* t = FirstWith(IWT_RBUTTON)) t->OnRButtonUp(MK_RBUTTON, point);
    }
    left_down = right_down = 0;
    if (show_unedited) SetShowUnedited(0);
    // Filled in by the owner but not used here, as the capture is already gone.
    int release = 1;
    IImageWndTool* owner = drag_owner;
    drag_owner = nullptr;
    if (left_drag) {
        left_drag = 0;
        if (owner) owner->EndDrag(0, point, &release);
    } else if (right_drag) {
        right_drag = 0;
        if (owner) owner->EndRightDrag(0, point, &release);
    }
    if (display_image) DispatchEvery(IWT_CAPTURE_CHANGED, [&](IImageWndTool* t) { t->OnCaptureChanged(new_capture); });
}

void CImageWnd::OnCaptureChanged(CWnd* wnd) {
    CD2DBaseWnd::OnCaptureChanged(wnd);
    // Windows also sends this message when the window that holds the capture calls SetCapture
    // again; that must not end the drag.
    if (wnd != this) HandleCaptureLost(wnd);
}

void CImageWnd::OnKillFocus(CWnd* new_focus) {
    CD2DBaseWnd::OnKillFocus(new_focus);
    if (new_focus == this) return;
    // A drag holds the capture, but a plain press or a held Space may not; those are reset by the
    // direct call below.
    if (GetCapture() == this) ReleaseCapture();  // leads to HandleCaptureLost
    else HandleCaptureLost(GetCapture());
}

// ---- keys and timers ----

void CImageWnd::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (left_down || right_down || in_preview) return;
    // Drops the auto-repeat of Shift, Ctrl and Alt: bit 0x4000 says the key was already down.
    if (key >= VK_SHIFT && key <= VK_MENU && (flags & 0x4000)) return;
    if (key == VK_SPACE) {
        // Auto-repeats of Space find show_unedited set and are merely swallowed. shown_by_space
        // makes EndDragAt keep the capture while Space is held.
        if (!show_unedited && display_image && source_image) {
            shown_by_space = 1;
            SetShowUnedited(1);
        }
        return;
    }
    if (display_image)
        DispatchUntilHandled(IWT_KEY_DOWN, [&](IImageWndTool* t) { return t->OnKeyDown(key, repeat, flags); });
}

void CImageWnd::OnKeyUp(UINT key, UINT repeat, UINT flags) {
    if (left_down || right_down) return;
    if (key == VK_SPACE && show_unedited) {
        SetShowUnedited(0);
        return;
    }
    if (display_image)
        if (IImageWndTool* t = FirstWith(IWT_KEY_UP)) t->OnKeyUp(key, repeat, flags);
}

void CImageWnd::OnSysKeyDown(UINT key, UINT repeat, UINT flags) {
    if (left_down || right_down) return;
    if (display_image)
        if (IImageWndTool* t = FirstWith(IWT_SYS_KEY_DOWN)) t->OnSysKeyDown(key, repeat, flags);
    // A tool's cursor may depend on a key such as Alt, and no mouse move comes to update it.
    RefreshCursor(CPoint(last_mouse), false);
}

void CImageWnd::OnSysKeyUp(UINT key, UINT repeat, UINT flags) {
    if (left_down || right_down) return;
    if (display_image)
        if (IImageWndTool* t = FirstWith(IWT_SYS_KEY_UP)) t->OnSysKeyUp(key, repeat, flags);
    RefreshCursor(CPoint(last_mouse), false);
}

void CImageWnd::OnTimer(UINT_PTR id) {
    switch (id) {
    case IDT_IMGWND_AUTOSCROLL:
        // Each tick adds one step: scroll_x 100 with autoscroll_x -8 asks for 92. The first tick
        // with both steps at 0 stops the timer.
        if (autoscroll_x || autoscroll_y) SetScroll(scroll_x + autoscroll_x, scroll_y + autoscroll_y);
        else KillTimer(IDT_IMGWND_AUTOSCROLL);
        return;
    case IDT_IMGWND_RERENDER: OnRerenderTimer(); return;
    default:
        // Other timer ids are offered to the tools while an image is shown; without one they go to
        // the base class.
        if (display_image) DispatchUntilHandled(IWT_TIMER, [&](IImageWndTool* t) { return t->OnTimer(id); });
        else CD2DBaseWnd::OnTimer(id);
    }
}

}  // namespace LVCTRL
