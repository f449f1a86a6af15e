// The mix-in that links the controls showing one value (a row's label, slider and value
// edit): a change in one reaches the others at once, without echo, and pointing at one
// highlights all of them. It carries no value; each control exchanges its own in
// integer units.
#pragma once

#include <vector>

namespace LVCTRL {

class IConnectedCtrl {
public:
    int hot = 0;   // the shared hover highlight is on
    int busy = 0;  // set while a linked control tells this one of a change
    std::vector<IConnectedCtrl*> links;  // told of this control's changes, in link order; not owned

    IConnectedCtrl() = default;
    IConnectedCtrl(const IConnectedCtrl&) = delete;
    IConnectedCtrl& operator=(const IConnectedCtrl&) = delete;
    // Leaves no link behind: partners destroyed later never reach this control.
    virtual ~IConnectedCtrl();

    // code is CC_VALUE_CHANGED; value points to the source's value in integer units.
    // The result is not read.
    virtual int OnConnectedNotify(IConnectedCtrl* source, int code, int* value);
    // Switches the highlight; returns at once when it does not change.
    virtual void SetHot(int on) = 0;

    // other hears this control (and this control hears other when both); existing links
    // are not repeated; null or the control itself does nothing.
    void Connect(IConnectedCtrl* other, bool both);
    // Tells every link, in order, of the value; nothing while this control is itself
    // being told (the control that tells it reaches every other link itself).
    void NotifyConnected(int* value);
    // SetHot on every link.
    void SetLinksHot(int on);

private:
    std::vector<IConnectedCtrl*> listed_by_;  // controls whose links hold this one
};

}  // namespace LVCTRL
