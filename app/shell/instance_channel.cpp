// The hand-over served by the message loop; see instance_channel.h.
#include "app/shell/instance_channel.h"

#include <QSocketNotifier>

namespace LVCTRL {

// Lets the message loop watch the single-instance socket and, each time it becomes readable,
// passes what is pending to the receiver.
InstanceChannel::InstanceChannel(platform::ipc::SingleInstance& instance,
                                 platform::ipc::SingleInstance::Receiver receiver)
    : instance_(instance), receiver_(std::move(receiver)) {
    // Without a listening socket the notifier stays null and the channel does nothing.
    if (instance_.ListenFd() < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(instance_.ListenFd(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { instance_.ServePending(receiver_); });
}

// Defined here, where QSocketNotifier is a complete type, as unique_ptr needs to delete it.
InstanceChannel::~InstanceChannel() = default;

}  // namespace LVCTRL
