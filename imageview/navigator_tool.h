// LVCTRL::IMGWND_TOOL::CNavigator: the image window's hand and zoom tool. A click
// toggles between the whole picture and a close view, a drag pans, the wheel scrolls
// (with Ctrl it zooms about the pointer), arrows scroll and plus and minus zoom. It
// stands aside while a tool has locked the view. UI thread only.
#pragma once

#include "imageview/image_wnd_tool.h"
#include "platform/window/wheel_notches.h"

namespace LVCTRL::IMGWND_TOOL {

class CNavigator : public IImageWndTool {
public:
    int click_zoom = 1;  // a click changes the zoom
    int drag_scroll_x = 0, drag_scroll_y = 0;

    CNavigator();

    void OnScaleChanged() override;
    int OnSetCursor(CPoint point) override;
    int OnClick(UINT flags, CPoint point) override;
    int BeginDrag(UINT flags, CPoint point) override;
    void OnDrag(UINT flags, CPoint point) override;
    int BeginRightDrag(UINT flags, CPoint point) override;
    void OnRightDrag(UINT flags, CPoint point) override;
    int OnMouseWheel(UINT flags, short delta, CPoint point) override;
    int OnKeyDown(UINT key, UINT repeat, UINT flags) override;

private:
    bool OverImage(CPoint point) const;
    void FollowPointer(CPoint point);
    platform::window::WheelNotches zoom_notches_, scroll_notches_;
};

}  // namespace LVCTRL::IMGWND_TOOL
