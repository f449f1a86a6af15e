/*
 * Turns signals and the desktop's logout request into calls of one callback. The pipe and the
 * previous handlers are file-wide because a signal handler gets no object, so only one watcher may
 * exist at a time. When the pipe cannot be made, the signals keep their former handling and the
 * logout request is still connected.
 */
#include "app/shell/session_end.h"

#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <unistd.h>

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

namespace LVCTRL {

namespace {

int g_pipe[2] = {-1, -1};
struct sigaction g_previous[2];
constexpr int kSignals[2] = {SIGTERM, SIGHUP};

void OnSignal(int) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

SessionEndWatcher::SessionEndWatcher(std::function<void(bool may_ask)> on_end) : on_end_(std::move(on_end)) {
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
    } else {
        notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            char bytes[64];
            // Empties the nonblocking pipe, so signals that pile up before the loop runs cause one
            // call.
            while (read(g_pipe[0], bytes, sizeof bytes) > 0) {
            }
            on_end_(false);
        });
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
    }
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        logout_ = QObject::connect(gui, &QGuiApplication::commitDataRequest, gui,
                                   [this](QSessionManager&) { on_end_(true); }, Qt::DirectConnection);
    }
}

SessionEndWatcher::~SessionEndWatcher() {
    QObject::disconnect(logout_);
    if (g_pipe[0] < 0) return;
    // Handlers go back before the pipe closes; a late signal would otherwise write to a closed
    // descriptor.
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    notifier_.reset();
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace LVCTRL
