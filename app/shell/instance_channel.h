// The running instance's side of the hand-over, on the UI thread: the single-instance
// socket is watched by the message loop, and each later start's arguments go to the
// receiver, which only posts the open to the main window (a modal dialog open: it answers
// BUSY and nothing changes). The program's main() makes one after its main window exists.
#pragma once

#include <memory>
#include <string>

#include "platform/ipc/single_instance.h"

class QSocketNotifier;

namespace LVCTRL {

// The lock and socket's name in the runtime folder.
inline constexpr const char kInstanceName[] = "zn-lumivue";

class InstanceChannel {
public:
    // `instance` holds the lock (Role::FIRST) and outlives the channel.
    InstanceChannel(platform::ipc::SingleInstance& instance, platform::ipc::SingleInstance::Receiver receiver);
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

private:
    platform::ipc::SingleInstance& instance_;
    platform::ipc::SingleInstance::Receiver receiver_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace LVCTRL
