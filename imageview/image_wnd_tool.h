// The base of every on-image tool: what an image window forwards to it (by its
// event mask), how it draws over the image and changes live-preview frames, and
// how it reports to its owner. A tool is attached to at most one window at a time;
// the window asks its tools newest first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/paint/d2d_target.h"
#include "platform/window/wnd.h"
#include "ui/controls/subpanel.h"
#include "ui/framework/theme_colors.h"
#include "ui/framework/theme_fonts.h"

class CImageDataInfo;

namespace LVCTRL {

class CImageWnd;

enum IWT_EVENT_MASK : uint32_t {
    IWT_DRAW = 0x1,
    IWT_CAPTURE_CHANGED = 0x2,
    IWT_SCALE_CHANGED = 0x4,
    IWT_VIEW_CHANGED = 0x8,
    IWT_SET_CURSOR = 0x10,
    IWT_LBUTTON = 0x20,
    IWT_CLICK = 0x40,
    IWT_LBUTTON_DBLCLK = 0x80,
    IWT_RBUTTON = 0x100,
    IWT_RIGHT_CLICK = 0x200,
    IWT_MOUSE_WHEEL = 0x400,
    IWT_MOUSE_MOVE = 0x800,
    IWT_MOUSE_ENTER = 0x1000,
    IWT_MOUSE_LEAVE = 0x2000,
    IWT_DRAG = 0x4000,
    IWT_RIGHT_DRAG = 0x8000,
    IWT_KEY_DOWN = 0x10000,
    IWT_KEY_UP = 0x20000,
    IWT_SYS_KEY_DOWN = 0x40000,
    IWT_SYS_KEY_UP = 0x80000,
    IWT_TIMER = 0x100000,
    IWT_SIZE = 0x200000,
    IWT_IMAGE_SET = 0x400000,
    IWT_IMAGE_UPDATED = 0x800000,
    IWT_IMAGE_CLEARED = 0x1000000,
    IWT_POST_PROCESS = 0x2000000,
};

// Sent to a tool's owner: wParam the notice code, lParam the tool's value.
constexpr UINT WM_LV_TOOL_NOTICE = WM_USER + 10000;
enum : int { TOOL_NOTICE_ATTACHED = 100, TOOL_NOTICE_DETACHED = 101 };

// `cancelled` (of the panel's view of a tool) is set by a panel that cancels and
// reset by Attach.
class IImageWndTool : public ISubPanelTool {
public:
    std::string name;               // the tool's key; each tool's constructor sets it
    CImageWnd* imageWnd = nullptr;  // the window it is attached to
    int exclusive = 1;              // adding it removes attached tools of the same name
    uint32_t eventMask = 0;
    CWnd* ownerWnd = nullptr;       // receives the notices
    int autoScroll = 0;             // a captured drag beyond the edge scrolls the view
    int fitAndLockView = 0;         // attaching fits the image and disables the navigators
    std::function<void(IImageWndTool*, int, LPARAM)> noticeCallback;

    IImageWndTool() = default;
    IImageWndTool(const IImageWndTool&) = delete;
    IImageWndTool& operator=(const IImageWndTool&) = delete;
    virtual ~IImageWndTool() = default;

    virtual void Reset() {}
    virtual size_t GetStateSize() { return 0; }
    virtual void SaveState(uint8_t* /*buffer*/) {}
    virtual int LoadState(const uint8_t* /*buffer*/, size_t /*size*/) { return 0; }
    virtual void Attach(CImageWnd* wnd);
    virtual void Detach();
    virtual void OnImageSet() {}
    virtual void OnImageUpdated() {}
    virtual void OnImageCleared() {}
    virtual HRESULT CreateDeviceResources(CImageWnd* /*wnd*/) { return 0; }
    virtual void ReleaseDeviceResources() {}
    virtual void Draw(platform::paint::D2DRenderTarget* /*dc*/, int /*cx*/, int /*cy*/, const RECT* /*update*/,
                      ThemeFontSet* /*font_set*/, const ThemeColorTable* /*colors*/) {}
    virtual void OnCaptureChanged(CWnd* /*wnd*/) {}
    virtual void OnScaleChanged() {}
    virtual void OnViewChanged() {}
    virtual void OnSize(int /*cx*/, int /*cy*/) {}
    // Runs on the render thread during a live preview with a render function.
    virtual void PostProcessPreview(CImageDataInfo* /*preview*/, const CImageDataInfo* /*source*/, int /*x*/,
                                    int /*y*/) {}
    virtual int OnSetCursor(CPoint /*point*/) { return 1; }
    virtual int OnLButtonDown(UINT /*flags*/, CPoint /*point*/) { return 1; }
    virtual int OnLButtonUp(UINT /*flags*/, CPoint /*point*/) { return 1; }
    virtual int OnClick(UINT /*flags*/, CPoint /*point*/) { return 1; }
    virtual int OnLButtonDblClk(UINT /*flags*/, CPoint /*point*/) { return 1; }
    virtual int OnRButtonDown(UINT /*flags*/, CPoint /*point*/) { return 1; }
    virtual int OnRButtonUp(UINT /*flags*/, CPoint /*point*/) { return 1; }
    virtual int OnRightClick(UINT /*flags*/, CPoint /*point*/) { return 1; }
    // The point is in screen coordinates, as the wheel message carries it.
    virtual int OnMouseWheel(UINT /*flags*/, short /*delta*/, CPoint /*point*/) { return 1; }
    virtual void OnMouseMove(UINT /*flags*/, CPoint /*point*/) {}
    virtual void OnMouseEnter(UINT /*flags*/, CPoint /*point*/) {}
    virtual void OnMouseLeave() {}
    virtual int BeginDrag(UINT /*flags*/, CPoint /*point*/) { return 1; }
    // Leaving *release_capture at 1 lets the window release the mouse.
    virtual void EndDrag(UINT /*flags*/, CPoint /*point*/, int* /*release_capture*/) {}
    virtual void OnDrag(UINT /*flags*/, CPoint /*point*/) {}
    virtual int BeginRightDrag(UINT /*flags*/, CPoint /*point*/) { return 1; }
    virtual void EndRightDrag(UINT /*flags*/, CPoint /*point*/, int* /*release_capture*/) {}
    virtual void OnRightDrag(UINT /*flags*/, CPoint /*point*/) {}
    virtual int OnKeyDown(UINT /*key*/, UINT /*repeat*/, UINT /*flags*/) { return 1; }
    virtual int OnKeyUp(UINT /*key*/, UINT /*repeat*/, UINT /*flags*/) { return 1; }
    virtual int OnSysKeyDown(UINT /*key*/, UINT /*repeat*/, UINT /*flags*/) { return 1; }
    virtual int OnSysKeyUp(UINT /*key*/, UINT /*repeat*/, UINT /*flags*/) { return 1; }
    virtual int OnTimer(UINT_PTR /*id*/) { return 1; }

    // WM_LV_TOOL_NOTICE to the owner; a non-zero answer lets the callback run.
    void SendNotice(int code, LPARAM value);
};

}  // namespace LVCTRL
