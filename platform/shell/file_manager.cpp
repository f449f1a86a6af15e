#include "platform/shell/file_manager.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/process/child_process.h"
#include "platform/shell/fs_path.h"
#include "platform/shell/path_uri.h"

extern char** environ;

namespace platform {

namespace {

// A program and its arguments, prepared before any fork so that the child only
// calls posix_spawn. The program is found in the absolute entries of PATH only (a
// relative entry would run whatever lies in the current folder). stdin, stdout and
// stderr go to /dev/null, and no other descriptor of ours reaches the program.
class Command {
public:
    explicit Command(std::vector<std::string> args) : program_(FindExecutable(args[0])), args_(std::move(args)) {
        for (std::string& a : args_) argv_.push_back(a.data());
        argv_.push_back(nullptr);
        posix_spawn_file_actions_init(&actions_);
        for (int fd = 0; fd <= 2; ++fd)
            posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    }
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    ~Command() { posix_spawn_file_actions_destroy(&actions_); }

    bool Spawn(pid_t& pid) const {
        return !program_.empty() &&
               posix_spawn(&pid, program_.c_str(), &actions_, nullptr, argv_.data(), environ) == 0;
    }

private:
    std::string program_;
    std::vector<std::string> args_;
    std::vector<char*> argv_;
    posix_spawn_file_actions_t actions_;
};

int WaitExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The FileManager1 call; true when the service answered.
bool AskFileManager(const char* method, const std::string& uri) {
    const Command command({"dbus-send", "--session", "--print-reply", "--reply-timeout=5000",
                "--dest=org.freedesktop.FileManager1", "--type=method_call", "/org/freedesktop/FileManager1",
                std::string("org.freedesktop.FileManager1.") + method, "array:string:" + uri, "string:"});
    pid_t pid = 0;
    if (!command.Spawn(pid)) return false;
    return WaitExit(pid) == 0;
}

// xdg-open may run the file manager in the foreground, so it is not waited for:
// an intermediate child starts it and ends at once, leaving no zombie behind.
bool OpenWithXdgOpen(const std::string& target) {
    const Command command({"xdg-open", target});
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        pid_t grandchild = 0;
        _exit(command.Spawn(grandchild) ? 0 : 1);
    }
    return WaitExit(child) == 0;
}

}  // namespace

int ShowInFileManager(const std::string& path, bool open_folder) {
    const std::string absolute = AbsolutePath(path);
    struct stat st {};
    if (absolute.empty() || stat(absolute.c_str(), &st) != 0) return kShowFileNotFound;
    if (AskFileManager(open_folder ? "ShowFolders" : "ShowItems", FileUri(absolute))) return kShowOk;
    const std::string folder = open_folder ? absolute : ParentOf(absolute);
    return OpenWithXdgOpen(folder) ? kShowOk : kShowNoHandler;
}

bool OpenWithDesktop(const std::string& target) { return OpenWithXdgOpen(target); }

}  // namespace platform
