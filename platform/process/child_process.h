// A child process started from an argv (never through a shell), in its own process
// group, with its standard input on one pipe and standard output and standard error
// together on another. The group is killed when the object is destroyed, so no helper
// outlives its owner.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The full path of an executable named by `name`: a name holding a '/' is taken as it
// stands, any other is searched in $PATH. Empty when nothing executable is found.
std::string FindExecutable(const std::string& name);

// The fields of /proc/<pid>/stat from field 3 (the state letter) on, so fields[n - 3] is
// field n. False when the process is gone or the file is malformed.
bool ReadProcStat(long pid, std::vector<std::string>& fields);

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (a path; no search) with argv. The child gets a fresh process
    // group, a default signal state, no other descriptors of ours, and is killed when
    // the thread that started it ends. `with_pipes` false leaves its standard streams
    // on /dev/null. False when the program could not be executed (errno-style cause in
    // LastError); a failed start leaves nothing running.
    bool Start(const std::vector<std::string>& argv, bool with_pipes);
    int LastError() const { return last_error_; }

    pid_t Pid() const { return pid_; }
    // The descriptor to poll for the child's output; -1 when there is none.
    int OutputFd() const { return out_fd_; }

    // Writes every byte to the child's standard input, waiting at most `timeout_ms`
    // (negative: no limit) for a child that does not read. False on time-out, once the
    // child has closed it (no SIGPIPE reaches the process) or on any other error.
    bool WriteInput(const void* data, size_t size, int timeout_ms = -1);
    // Reads what the child has written: > 0 bytes, 0 at end of output, -1 on error.
    long ReadOutput(void* buffer, size_t size);
    void CloseInput();
    void CloseOutput();

    // True while the child has not ended (it is reaped when it has).
    bool IsRunning();
    // Waits for the child to end: 0 ended, 1 timed out, -1 no child. Negative time-out
    // waits without limit.
    int Wait(int timeout_ms);
    // Sends SIGKILL to the child's whole process group and reaps the child.
    void Kill();

    // A number that grows while the child uses processor time or reads and writes
    // bytes; unchanged while it sleeps or is blocked. 0 when it cannot be read.
    uint64_t ActivityCounter() const;

private:
    void Reap(int options);

    pid_t pid_ = -1;
    bool reaped_ = true;
    int in_fd_ = -1;
    int out_fd_ = -1;
    int last_error_ = 0;
};

}  // namespace platform
