// The controls that follow one image window (the navigator panel, the display-area
// bar): registered process-wide, each bound to a window, told about the window's
// changes through CImageWnd::NotifyNavigatorCtrls. UI thread only.
#pragma once

namespace LVCTRL {

class CImageWnd;

class INavigatorCtrl {
public:
    CImageWnd* imageWnd = nullptr;  // the window it follows; null: none

    INavigatorCtrl();
    virtual ~INavigatorCtrl();
    INavigatorCtrl(const INavigatorCtrl&) = delete;
    INavigatorCtrl& operator=(const INavigatorCtrl&) = delete;

    virtual void NotifyImageChanged(int new_image, int immediate) = 0;
    // The visible part in image pixels, the image size, the zoom mode and step.
    virtual void NotifyViewChanged(const float view[4], int width, int height, int zoom_mode, int step_index) = 0;
    virtual void SetDisabled(int disabled) = 0;
    virtual void NotifyShowOriginal(int shown) = 0;
};

// Calls `f` on every registered control bound to `wnd`, in registration order.
template <typename F>
void ForEachNavigatorCtrl(CImageWnd* wnd, F f);

namespace detail {
using NavigatorVisit = void (*)(INavigatorCtrl*, void*);
void VisitNavigatorCtrls(CImageWnd* wnd, NavigatorVisit visit, void* data);
}  // namespace detail

template <typename F>
void ForEachNavigatorCtrl(CImageWnd* wnd, F f) {
    detail::VisitNavigatorCtrls(
        wnd, [](INavigatorCtrl* c, void* data) { (*static_cast<F*>(data))(c); }, &f);
}

}  // namespace LVCTRL
