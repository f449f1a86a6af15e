// One running instance per user: the first start holds an exclusive lock (flock) on a
// lock file and listens on a Unix socket beside it; a later start finds the lock taken,
// hands its command line over through the socket and ends.
//
// The channel: the sender writes the 4 bytes "LVI1", the payload length as 4 bytes little
// endian (at most kMaxPayload) and the payload, its arguments each ended by a zero byte
// (bytes as given, so any file name passes unchanged). The receiver answers with one
// byte (Answer). A peer of another user, a bad header or an oversized length is refused
// before any payload is read.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::ipc {

inline constexpr size_t kMaxPayload = 64 * 1024;

enum class Answer : char {
    ACCEPTED = 'A',  // the running instance takes the arguments
    BUSY = 'B',      // it cannot take them now (a modal dialog is open): nothing changed
    REFUSED = 'R',   // the request was not valid
    NO_ANSWER = 0,   // nobody answered in time, or the channel failed (sender side only)
};

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};
// Reads the credentials of the process at the other end of a connected socket; false
// when they cannot be read. The default asks the kernel (SO_PEERCRED).
using CredentialReader = std::function<bool(int fd, PeerCredentials& peer)>;

class SingleInstance {
public:
    // The lock file and socket are "<name>.lock" and "<name>.sock" in `folder` (UTF-8),
    // which should be private to the user.
    SingleInstance(std::string folder, std::string name);
    ~SingleInstance();  // stops listening (removing its socket) and releases the lock
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Role { FIRST, SECOND, FAILED };
    // Takes the lock without waiting. FIRST: this process holds it and listens (a socket
    // a dead instance left is replaced); SECOND: another process holds it; FAILED: the lock
    // file or the socket could not be made (the caller runs on as if alone).
    Role Acquire();
    // The listening socket, to watch for readability on the UI thread; -1 unless FIRST.
    int ListenFd() const { return listen_fd_; }

    // Tests inject a reader that reports another user.
    void SetCredentialReader(CredentialReader reader) { read_credentials_ = std::move(reader); }

    // What the running instance does with received arguments: called on the serving
    // thread, it must only queue the work (the answer goes back before the work runs) and
    // return ACCEPTED, or BUSY when it cannot take them now.
    using Receiver = std::function<Answer(const std::vector<std::string>& args)>;
    // Accepts the connections that are waiting and answers each; never waits for a slow
    // sender longer than a short limit. Returns the number of requests handed to `received`.
    int ServePending(const Receiver& received);

    // The later start's side: sends args to the instance listening in folder/name and
    // waits at most timeout_ms for its answer.
    static Answer SendToRunning(const std::string& folder, const std::string& name,
                                const std::vector<std::string>& args, int timeout_ms = 1000);

private:
    bool ServeOne(int fd, const Receiver& received);

    std::string lock_path_;
    std::string socket_path_;
    int lock_fd_ = -1;
    int listen_fd_ = -1;
    CredentialReader read_credentials_;
};

}  // namespace platform::ipc
