#include "imageview/navigator_ctrl.h"

#include <algorithm>
#include <vector>

namespace LVCTRL {

namespace {
// Registration order; a control registers itself for its whole life.
std::vector<INavigatorCtrl*>& Registry() {
    static std::vector<INavigatorCtrl*> controls;
    return controls;
}
}  // namespace

INavigatorCtrl::INavigatorCtrl() { Registry().push_back(this); }

INavigatorCtrl::~INavigatorCtrl() {
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

namespace detail {
void VisitNavigatorCtrls(CImageWnd* wnd, NavigatorVisit visit, void* data) {
    // A copy: a control may unregister itself from inside the call.
    const std::vector<INavigatorCtrl*> controls = Registry();
    for (INavigatorCtrl* c : controls) {
        const auto& r = Registry();
        if (std::find(r.begin(), r.end(), c) != r.end() && c->imageWnd == wnd) visit(c, data);
    }
}
}  // namespace detail

}  // namespace LVCTRL
