/*
 * Keeps the links between controls in two mirrored lists: links holds whom a control tells,
 * listed_by_ who tells it. Connect fills both sides and the destructor clears both, so a destroyed
 * control stays in no partner's list. NotifyConnected raises busy on the receiver for the length
 * of the call, which stops the receiver's own NotifyConnected from echoing the value back.
 */
#include "ui/controls/connected_ctrl.h"

#include <algorithm>

#include "ui/controls/control_messages.h"

namespace LVCTRL {

namespace {

void Remove(std::vector<IConnectedCtrl*>& list, IConnectedCtrl* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

bool Contains(const std::vector<IConnectedCtrl*>& list, IConnectedCtrl* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

IConnectedCtrl::~IConnectedCtrl() {
    for (IConnectedCtrl* link : links) Remove(link->listed_by_, this);
    for (IConnectedCtrl* lister : listed_by_) Remove(lister->links, this);
}

int IConnectedCtrl::OnConnectedNotify(IConnectedCtrl*, int, int*) { return 0; }

void IConnectedCtrl::Connect(IConnectedCtrl* other, bool both) {
    if (!other || other == this) return;
    if (!Contains(links, other)) {
        links.push_back(other);
        other->listed_by_.push_back(this);
    }
    // The reverse link is asked for with both false, so the recursion ends after one step.
    if (both) other->Connect(this, false);
}

void IConnectedCtrl::NotifyConnected(int* value) {
    if (busy) return;
    // By index: a receiver may link further controls while it is told.
    for (size_t i = 0; i < links.size(); ++i) {
        IConnectedCtrl* link = links[i];
        link->busy = 1;
        link->OnConnectedNotify(this, CC_VALUE_CHANGED, value);
        link->busy = 0;
    }
}

void IConnectedCtrl::SetLinksHot(int on) {
    for (size_t i = 0; i < links.size(); ++i) links[i]->SetHot(on);
}

}  // namespace LVCTRL
