/*
 * Ties a tool to an image window and undoes that again, sending the owner a notice last, when
 * imageWnd already holds its new value.
 */
#include "imageview/image_wnd_tool.h"

#include "imageview/image_wnd.h"
#include "platform/window/ui_loop.h"

namespace LVCTRL {

void IImageWndTool::Attach(CImageWnd* wnd) {
    cancelled = 0;
    imageWnd = wnd;
    if (eventMask & IWT_DRAW) CreateDeviceResources(wnd);
    if (fitAndLockView) {
        wnd->SetZoom(ImgView::ZOOM_FIT, nullptr, nullptr);
        // Navigators that are already disabled are not notified again.
        if (!wnd->navigators_disabled) {
            wnd->navigators_disabled = 1;
            wnd->NotifyNavigatorCtrls(5);
        }
    }
    SendNotice(TOOL_NOTICE_ATTACHED, reinterpret_cast<LPARAM>(this));
}

void IImageWndTool::Detach() {
    if (fitAndLockView && imageWnd && imageWnd->navigators_disabled) {
        imageWnd->navigators_disabled = 0;
        imageWnd->NotifyNavigatorCtrls(6);
    }
    // Pairs with the test in Attach, so IWT_DRAW must not change in eventMask while attached.
    if (eventMask & IWT_DRAW) ReleaseDeviceResources();
    imageWnd = nullptr;
    SendNotice(TOOL_NOTICE_DETACHED, reinterpret_cast<LPARAM>(this));
}

void IImageWndTool::SendNotice(int code, LPARAM value) {
    // Without a live owner window the callback is skipped too, since it needs the owner's non-zero
    // answer.
    if (!ownerWnd || !::IsWindow(ownerWnd->GetSafeHwnd())) return;
    if (ownerWnd->SendMessage(WM_LV_TOOL_NOTICE, WPARAM(code), value) && noticeCallback)
        noticeCallback(this, code, value);
}

}  // namespace LVCTRL
