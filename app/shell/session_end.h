// The end of a session as the desktop or the system asks for it: SIGTERM, SIGHUP and the
// desktop's logout request. The signal handlers only write a byte into a pipe; the UI
// thread's loop watches the pipe and runs the reaction there, never inside the handler.
#pragma once

#include <functional>
#include <memory>

#include <QMetaObject>

class QSocketNotifier;

namespace LVCTRL {

class SessionEndWatcher {
public:
    // Installs the handlers; `on_end` runs on the UI thread once per request, with
    // may_ask false for a signal and true for the desktop's logout request.
    explicit SessionEndWatcher(std::function<void(bool may_ask)> on_end);
    // Puts the previous handlers back.
    ~SessionEndWatcher();
    SessionEndWatcher(const SessionEndWatcher&) = delete;
    SessionEndWatcher& operator=(const SessionEndWatcher&) = delete;

private:
    std::function<void(bool may_ask)> on_end_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QMetaObject::Connection logout_;
};

}  // namespace LVCTRL
