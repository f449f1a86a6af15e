// The single-instance lock and hand-over channel; see single_instance.h.
#include "platform/ipc/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace platform::ipc {

namespace {

// Lets one process hold a file lock and take argument lists from later processes over a Unix
// socket. Acquire must have returned FIRST before ServePending has anything to accept; it hands
// each connection to ServeOne, which checks the peer, the header and the payload in that order and
// then asks the receiver. SendToRunning is the other end and needs no object. Both ends move their
// bytes through Transfer, whose deadline keeps a silent peer from blocking them.
constexpr char kMagic[4] = {'L', 'V', 'I', '1'};
constexpr size_t kHeaderSize = 8;
// How long the running instance waits for a sender's bytes: it serves on the UI thread.
constexpr int kReceiveLimitMs = 250;

using Clock = std::chrono::steady_clock;

// The kernel recorded these values for the peer, so the sender cannot choose them in its message.
bool DefaultCredentials(int fd, PeerCredentials& peer) {
    struct ucred cred {};
    socklen_t size = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof(cred)) return false;
    peer = {cred.pid, cred.uid, cred.gid};
    return true;
}

// The path must leave room for a final zero byte, which the cleared structure supplies. Linux has
// 108 bytes here, so 107 is the longest path.
bool SocketAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// Stops at 0 because poll takes a negative timeout as no limit. Part milliseconds are cut off, so
// 0.9 ms left counts as expired.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads or writes exactly `size` bytes of a non-blocking socket before the deadline.
bool Transfer(int fd, void* data, size_t size, bool reading, Clock::time_point deadline) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the process.
        const ssize_t n = reading ? recv(fd, bytes, size, 0) : send(fd, bytes, size, MSG_NOSIGNAL);
        if (n > 0) {
            bytes += n, size -= static_cast<size_t>(n);
            continue;
        }
        // A read of 0 means the peer closed before sending everything.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
        pollfd p{fd, static_cast<short>(reading ? POLLIN : POLLOUT), 0};
        const int left = MillisecondsLeft(deadline);
        if (left == 0 || (poll(&p, 1, left) < 0 && errno != EINTR)) return false;
    }
    return true;
}

// The result is dropped: a sender that has gone simply misses its answer. The time limit is a new
// one, apart from the reading deadline.
void SendAnswer(int fd, Answer answer) {
    const char byte = static_cast<char>(answer);
    Transfer(fd, const_cast<char*>(&byte), 1, false, Clock::now() + std::chrono::milliseconds(kReceiveLimitMs));
}

}  // namespace

SingleInstance::SingleInstance(std::string folder, std::string name)
    : lock_path_(folder + "/" + name + ".lock"), socket_path_(folder + "/" + name + ".sock"),
      read_credentials_(DefaultCredentials) {}

// The socket goes before the lock. The other way round, a new instance could bind its own socket
// in between and lose it to this unlink. The lock file itself stays on disk.
SingleInstance::~SingleInstance() {
    if (listen_fd_ >= 0) {
        close(listen_fd_);
        unlink(socket_path_.c_str());  // only while the lock is held: it is ours
    }
    if (lock_fd_ >= 0) close(lock_fd_);
}

SingleInstance::Role SingleInstance::Acquire() {
    // A descriptor kept from an earlier SECOND is used again. O_CLOEXEC matters because a started
    // program that inherited the descriptor would keep the lock alive.
    if (lock_fd_ < 0) lock_fd_ = open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd_ < 0) return Role::FAILED;
    // From here on a FAILED result still leaves the lock held until the destructor runs.
    if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? Role::SECOND : Role::FAILED;

    sockaddr_un address;
    if (!SocketAddress(socket_path_, address)) return Role::FAILED;
    listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd_ < 0) return Role::FAILED;
    unlink(socket_path_.c_str());  // left by an instance that died: the lock says it is gone
    // The file mode bind gives depends on the umask, so it is set before listen lets anyone
    // connect.
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        chmod(socket_path_.c_str(), 0600) != 0 || listen(listen_fd_, 16) != 0) {
        close(listen_fd_);
        // Back to -1, so the destructor leaves the socket path alone.
        listen_fd_ = -1;
        return Role::FAILED;
    }
    return Role::FIRST;
}

// Empties the queue until accept4 would block. Only requests the receiver ACCEPTED are counted; a
// BUSY one adds nothing.
int SingleInstance::ServePending(const Receiver& received) {
    int handed = 0;
    if (listen_fd_ < 0) return 0;
    for (;;) {
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // These errors concern one call or one connection, so the rest of the queue is still
            // served.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return handed;
        }
        handed += ServeOne(fd, received) ? 1 : 0;
        close(fd);
    }
}

// One deadline covers header and payload together. A sender that misses it is closed without an
// answer byte.
bool SingleInstance::ServeOne(int fd, const Receiver& received) {
    PeerCredentials peer;
    if (!read_credentials_ || !read_credentials_(fd, peer) || peer.uid != geteuid()) {
        SendAnswer(fd, Answer::REFUSED);
        return false;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(kReceiveLimitMs);
    unsigned char header[kHeaderSize];
    if (!Transfer(fd, header, kHeaderSize, true, deadline)) return false;
    // Low byte first: 2C 01 00 00 gives 44 + 256 = 300. The top byte is cast so that its shift
    // stays out of the sign bit.
    const uint32_t length = header[4] | header[5] << 8 | header[6] << 16 | static_cast<uint32_t>(header[7]) << 24;
    if (std::memcmp(header, kMagic, sizeof(kMagic)) != 0 || length > kMaxPayload) {
        SendAnswer(fd, Answer::REFUSED);
        return false;
    }
    std::string payload(length, '\0');
    if (!Transfer(fd, payload.data(), length, true, deadline)) return false;
    // With a zero byte at the end, the find below succeeds for each argument. An empty payload is
    // valid and means no arguments.
    if (!payload.empty() && payload.back() != '\0') {
        SendAnswer(fd, Answer::REFUSED);
        return false;
    }
    std::vector<std::string> args;
    // The three bytes "a", 0, 0 give "a" (0 to 1) and an empty argument (2 to 2), and then start
    // is 3 and the loop ends.
    for (size_t start = 0; start < payload.size();) {
        const size_t end = payload.find('\0', start);
        args.emplace_back(payload, start, end - start);
        start = end + 1;
    }
    const Answer answer = received ? received(args) : Answer::BUSY;
    SendAnswer(fd, answer == Answer::ACCEPTED ? Answer::ACCEPTED : Answer::BUSY);
    return answer == Answer::ACCEPTED;
}

Answer SingleInstance::SendToRunning(const std::string& folder, const std::string& name,
                                     const std::vector<std::string>& args, int timeout_ms) {
    std::string payload;
    for (const std::string& arg : args) {
        if (arg.find('\0') != std::string::npos) return Answer::REFUSED;
        payload += arg;
        payload += '\0';
    }
    // The zero bytes count too, so a single argument can have at most 65535 bytes.
    if (payload.size() > kMaxPayload) return Answer::REFUSED;
    sockaddr_un address;
    if (!SocketAddress(folder + "/" + name + ".sock", address)) return Answer::NO_ANSWER;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);

    // The running instance may be between taking its lock and listening, or too busy to
    // take more connections (a blocking connect would then wait without limit): try again
    // until the deadline.
    int fd = -1;
    for (;;) {
        // Each try takes a new socket, as one whose connect failed should not be used again.
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return Answer::NO_ANSWER;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) break;
        close(fd);
        // Connecting, sending and waiting share one deadline; a timeout under 20 ms allows a
        // single try.
        if (MillisecondsLeft(deadline) < 20) return Answer::NO_ANSWER;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string message(kMagic, sizeof(kMagic));
    const uint32_t length = static_cast<uint32_t>(payload.size());
    for (int shift = 0; shift < 32; shift += 8) message += static_cast<char>((length >> shift) & 0xFF);
    message += payload;
    char answer = 0;
    const bool sent = Transfer(fd, message.data(), message.size(), false, deadline);
    const bool answered = sent && Transfer(fd, &answer, 1, true, deadline);
    close(fd);
    if (!answered) return Answer::NO_ANSWER;
    switch (answer) {
    case 'A': return Answer::ACCEPTED;
    case 'B': return Answer::BUSY;
    case 'R': return Answer::REFUSED;
    default: return Answer::NO_ANSWER;
    }
}

}  // namespace platform::ipc
