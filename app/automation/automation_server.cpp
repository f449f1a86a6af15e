/*
 * Serves one-line requests over a local stream socket from inside the Qt event loop. Listen binds
 * the socket and hooks a read notifier to Accept, which files each accepted connection in clients_
 * under its descriptor. That client's own notifier then calls Read, which cuts the bytes into
 * lines, runs the handler and sends the answer before it takes the next line. The handler can run
 * a nested event loop in which clients_ may change, so the descriptor, not an iterator, identifies
 * a client across that call.
 */
#include "app/automation/automation_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

namespace LVCTRL {

struct AutomationServer::Client {
    // Bytes received and not yet handled: part of a line, or several lines sent at once.
    std::string pending;
    std::unique_ptr<QSocketNotifier> notifier;
};

namespace {

// Something still listens at the address (another run's hook).
bool Answers(const sockaddr_un& address) {
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A probe that cannot be made counts as answered, so Listen refuses the path instead of
    // unlinking a socket it could not test.
    if (probe < 0) return true;
    const bool connected = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return connected;
}

}  // namespace

AutomationServer::AutomationServer(Handler handler) : handler_(std::move(handler)) {}

AutomationServer::~AutomationServer() {
    for (auto& [fd, client] : clients_) {
        client->notifier.reset();
        close(fd);
    }
    clients_.clear();
    notifier_.reset();
    // Set only once Listen has succeeded, so a path that Listen refused is not unlinked here.
    if (listen_fd_ >= 0) {
        close(listen_fd_);
        unlink(path_.c_str());
    }
}

bool AutomationServer::Listen(const std::string& given) {
    // Absolute: the program changes its working folder later, and the socket is removed
    // at exit by this name.
    std::string path = given;
    if (!path.empty() && path[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return false;
        path = std::string(cwd) + "/" + path;
    }
    sockaddr_un address{};
    // The bytes are copied without a terminator, which the zeroed address supplies; a path that
    // fills sun_path completely is refused to keep room for it.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    struct stat info {};
    // lstat does not follow a symbolic link, so a link at the path is refused as not being a
    // socket.
    if (lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode) || info.st_uid != geteuid() || Answers(address)) return false;
        unlink(path.c_str());
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // bind creates the file with 0777 less this mask, which gives 0600. The mask belongs to the
    // whole process, so it is put back at once.
    const mode_t old_mask = umask(0177);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    umask(old_mask);
    if (!bound || listen(fd, 8) != 0) {
        close(fd);
        return false;
    }
    listen_fd_ = fd;
    path_ = path;
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Accept(); });
    return true;
}

void AutomationServer::Accept() {
    // Takes every connection that waits, until the non-blocking accept4 has no more to give.
    for (;;) {
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        ucred peer{};
        socklen_t size = sizeof peer;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
            close(fd);
            continue;
        }
        auto client = std::make_unique<Client>();
        client->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(client->notifier.get(), &QSocketNotifier::activated, [this, fd] { Read(fd); });
        clients_[fd] = std::move(client);
    }
}

void AutomationServer::Drop(int fd) {
    auto it = clients_.find(fd);
    if (it == clients_.end()) return;
    // Read reaches this from the notifier's own signal, so the notifier must not be deleted on the
    // spot. It is disabled before the descriptor closes, because the system may give the same
    // number to a new connection.
    it->second->notifier->setEnabled(false);
    it->second->notifier.release()->deleteLater();
    clients_.erase(it);
    close(fd);
}

void AutomationServer::Read(int fd) {
    auto it = clients_.find(fd);
    if (it == clients_.end()) return;
    char buffer[1024];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return Drop(fd);
    if (n < 0) return;
    it->second->pending.append(buffer, static_cast<size_t>(n));
    // Goes on until no full line is left: bytes already taken off the socket would not raise the
    // notifier again.
    for (;;) {
        it = clients_.find(fd);
        if (it == clients_.end()) return;
        std::string& pending = it->second->pending;
        const size_t end = pending.find('\n');
        if (end == std::string::npos) {
            if (pending.size() > kMaxLine) Drop(fd);
            return;
        }
        if (end > kMaxLine) return Drop(fd);
        // A copy, taken out of the buffer before the handler runs, since the client and its buffer
        // may be gone when it returns.
        const std::string request = pending.substr(0, end);
        pending.erase(0, end + 1);
        // The handler may run a nested loop (waiting for idle): no more reads meanwhile.
        it->second->notifier->setEnabled(false);
        std::string answer = handler_(request) + "\n";
        it = clients_.find(fd);
        if (it == clients_.end()) return;
        it->second->notifier->setEnabled(true);
        size_t sent = 0;
        while (sent < answer.size()) {
            const ssize_t w = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (w > 0) {
                sent += static_cast<size_t>(w);
            } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
                fd_set writable;
                FD_ZERO(&writable);
                FD_SET(fd, &writable);
                // The socket does not block, so a full send buffer is waited on here for up to one
                // second at a time. A peer that makes no room in that time is dropped, as the UI
                // thread stands still meanwhile.
                timeval limit{1, 0};
                if (select(fd + 1, nullptr, &writable, nullptr, &limit) <= 0) return Drop(fd);
            } else {
                return Drop(fd);
            }
        }
    }
}

}  // namespace LVCTRL
