// fork/exec of a child in its own process group; see child_process.h.
#include "platform/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "platform/base/file_io.h"

namespace platform {

namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

void CloseFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Closes every descriptor from `first` up, except `keep`. Runs between fork and exec,
// so only system calls are used.
void CloseDescriptorsFrom(int first, int keep, long max_fd) {
    if (keep >= first) {
        if (keep > first && syscall(SYS_close_range, first, keep - 1, 0) != 0)
            for (int fd = first; fd < keep; ++fd) close(fd);
        first = keep + 1;
    }
    if (syscall(SYS_close_range, first, ~0U, 0) != 0)
        for (long fd = first; fd < max_fd; ++fd) close(static_cast<int>(fd));
}

[[noreturn]] void ChildFails(int error_fd) {
    int err = errno;
    ssize_t ignored = write(error_fd, &err, sizeof(err));
    (void)ignored;
    _exit(127);
}

uint64_t SumNumbersAfter(const std::string& text, const char* const* keys, int count) {
    uint64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        size_t pos = text.find(keys[i]);
        if (pos != std::string::npos) sum += std::strtoull(text.c_str() + pos + std::strlen(keys[i]), nullptr, 10);
    }
    return sum;
}

std::string ReadSmallFile(const std::string& path) {
    std::string text;
    ReadWholeFile(path, text, 64 * 1024);
    return text;
}

}  // namespace

bool ReadProcStat(long pid, std::vector<std::string>& fields) {
    fields.clear();
    const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name (field 2) may hold blanks and parentheses: count from the last ')'.
    const size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) return false;
    std::istringstream rest(stat.substr(close_paren + 1));
    for (std::string field; rest >> field;) fields.push_back(field);
    // Up to field 22 (the start time) is in every kernel this runs on.
    if (fields.size() < 20) fields.clear();
    return !fields.empty();
}

std::string FindExecutable(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        // An empty entry would mean the current directory; a relative one depends on
        // it too. Neither is searched, so the tool cannot be planted beside a photo.
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate = dir + "/" + name;
            if (IsExecutableFile(candidate)) return candidate;
        }
        start = end + 1;
    }
    return {};
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !reaped_) Kill();
    CloseInput();
    CloseOutput();
}

bool ChildProcess::Start(const std::vector<std::string>& argv, bool with_pipes) {
    last_error_ = 0;
    if (pid_ > 0 && !reaped_) {
        last_error_ = EBUSY;
        return false;
    }
    if (argv.empty() || argv[0].empty()) {
        last_error_ = EINVAL;
        return false;
    }
    // Pipes of an earlier child that were never closed would leak, or be taken for
    // this child's when it runs without pipes.
    CloseInput();
    CloseOutput();
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    auto close_all = [&] {
        for (int* p : {in_pipe, out_pipe, err_pipe}) {
            CloseFd(p[0]);
            CloseFd(p[1]);
        }
    };
    if (pipe2(err_pipe, O_CLOEXEC) != 0 ||
        (with_pipes && (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0))) {
        last_error_ = errno;
        close_all();
        return false;
    }
    const long max_fd = sysconf(_SC_OPEN_MAX) > 0 ? sysconf(_SC_OPEN_MAX) : 1024;
    const pid_t parent = getpid();

    pid_t pid = fork();
    if (pid < 0) {
        last_error_ = errno;
        close_all();
        return false;
    }
    if (pid == 0) {
        // Child: only async-signal-safe calls from here to exec.
        setpgid(0, 0);
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        int in = in_pipe[0], out = out_pipe[1];
        if (!with_pipes) {
            in = open("/dev/null", O_RDONLY);
            out = open("/dev/null", O_WRONLY);
            if (in < 0 || out < 0) ChildFails(err_pipe[1]);
        }
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) ChildFails(err_pipe[1]);
        CloseDescriptorsFrom(3, err_pipe[1], max_fd);
        execv(args[0], args.data());
        ChildFails(err_pipe[1]);
    }

    // Parent. The group is set on both sides so that a kill right after the fork
    // already reaches it.
    setpgid(pid, pid);
    CloseFd(err_pipe[1]);
    CloseFd(in_pipe[0]);
    CloseFd(out_pipe[1]);
    int child_errno = 0;
    ssize_t n;
    do {
        n = read(err_pipe[0], &child_errno, sizeof(child_errno));
    } while (n < 0 && errno == EINTR);
    CloseFd(err_pipe[0]);
    pid_ = pid;
    reaped_ = false;
    if (n > 0) {
        last_error_ = child_errno ? child_errno : ENOEXEC;
        Reap(0);
        close_all();
        return false;
    }
    in_fd_ = in_pipe[1];
    out_fd_ = out_pipe[0];
    // Our end never blocks, so a child that stops reading cannot hold a writer forever.
    if (in_fd_ >= 0) fcntl(in_fd_, F_SETFL, fcntl(in_fd_, F_GETFL) | O_NONBLOCK);
    return true;
}

bool ChildProcess::WriteInput(const void* data, size_t size, int timeout_ms) {
    if (in_fd_ < 0) return false;
    // A child that has gone would raise SIGPIPE; keep it pending on this thread only
    // and take it back, so the process is not ended and other threads see nothing.
    sigset_t pipe_set, old_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
    sigset_t pending;
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    while (size > 0) {
        ssize_t n = write(in_fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                int wait_ms = -1;
                if (timeout_ms >= 0) {
                    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now());
                    if (left.count() <= 0) {
                        ok = false;
                        break;
                    }
                    wait_ms = static_cast<int>(left.count());
                }
                pollfd pfd = {in_fd_, POLLOUT, 0};
                if (poll(&pfd, 1, wait_ms) < 0 && errno != EINTR) {
                    ok = false;
                    break;
                }
                continue;
            }
            if (errno == EPIPE && !was_pending) {
                struct timespec zero = {0, 0};
                sigtimedwait(&pipe_set, nullptr, &zero);
            }
            ok = false;
            break;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
    return ok;
}

long ChildProcess::ReadOutput(void* buffer, size_t size) {
    if (out_fd_ < 0) return -1;
    ssize_t n;
    do {
        n = read(out_fd_, buffer, size);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

void ChildProcess::CloseInput() { CloseFd(in_fd_); }
void ChildProcess::CloseOutput() { CloseFd(out_fd_); }

void ChildProcess::Reap(int options) {
    if (pid_ <= 0 || reaped_) return;
    pid_t r;
    do {
        r = waitpid(pid_, nullptr, options);
    } while (r < 0 && errno == EINTR);
    if (r == pid_ || (r < 0 && errno == ECHILD)) reaped_ = true;
}

bool ChildProcess::IsRunning() {
    Reap(WNOHANG);
    return pid_ > 0 && !reaped_;
}

int ChildProcess::Wait(int timeout_ms) {
    if (pid_ <= 0) return -1;
    if (timeout_ms < 0) {
        Reap(0);
        return 0;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (!IsRunning()) return 0;
        if (std::chrono::steady_clock::now() >= deadline) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void ChildProcess::Kill() {
    if (pid_ <= 0 || reaped_) return;
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    Reap(0);
}

uint64_t ChildProcess::ActivityCounter() const {
    if (pid_ <= 0 || reaped_) return 0;
    const std::string proc = "/proc/" + std::to_string(pid_);
    uint64_t counter = 0;
    // utime and stime are fields 14 and 15.
    std::vector<std::string> fields;
    if (ReadProcStat(pid_, fields))
        for (int field : {14, 15}) counter += std::strtoull(fields[field - 3].c_str(), nullptr, 10);
    static const char* const kIoKeys[] = {"rchar: ", "wchar: "};
    counter += SumNumbersAfter(ReadSmallFile(proc + "/io"), kIoKeys, 2);
    return counter;
}

}  // namespace platform
