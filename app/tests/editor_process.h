// The real zn-lumivue as a child process, driven through its automation socket: the
// program tests and the start-and-exit benchmark share it.
#pragma once

#include <rapidjson/document.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using Clock = std::chrono::steady_clock;
// Each wait's own limit, generous: only a hang fails (a sanitizer build on a busy machine takes tens of seconds to start).
inline constexpr auto kLimit = std::chrono::seconds(120);

class EditorProcess {
public:
    // Starts the program from `bin_dir` with its folders under `home`.
    // The automation socket lies in `socket_folder` (default: home).
    EditorProcess(const std::string& home, const std::vector<std::string>& args, const std::string& bin_dir = LUMIVUE_BIN_DIR,
           bool automation = true, const std::string& socket_folder = "", const std::string& platform = "offscreen")
        : socket_((socket_folder.empty() ? home : socket_folder) + "/auto.sock") {
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "LUMIVUE_", 8) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
                env_text.emplace_back(*e);
        env_text.push_back("LUMIVUE_HOME=" + home);
        env_text.push_back("QT_QPA_PLATFORM=" + platform);
        if (automation) env_text.push_back("LUMIVUE_AUTOMATION=" + socket_);
        std::vector<char*> env;
        for (std::string& e : env_text) env.push_back(e.data());
        env.push_back(nullptr);
        std::string program = bin_dir + "/zn-lumivue";
        std::vector<std::string> arg_text = {program};
        arg_text.insert(arg_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : arg_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        started_ = Clock::now();
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), env.data()) != 0) pid_ = -1;
    }
    ~EditorProcess() {
        if (fd_ >= 0) close(fd_);
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool Connect() {
        const auto until = Clock::now() + kLimit;
        while (Clock::now() < until) {
            if (Exited()) return false;
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socket_.c_str(), sizeof(address.sun_path) - 1);
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                fd_ = fd;
                return true;
            }
            close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // One request line, its JSON answer (a null document when the connection failed).
    std::string RequestText(const std::string& line) {
        if (fd_ < 0 && !Connect()) return {};
        const std::string out = line + "\n";
        if (send(fd_, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) return {};
        // Read in blocks: a dump is over 100 KB, and a call per byte made the round trip
        // longer than most of what the benchmarks time.
        size_t end;
        while ((end = received_.find('\n')) == std::string::npos) {
            char block[65536];
            const ssize_t n = recv(fd_, block, sizeof block, 0);
            if (n <= 0) {  // the program closed the connection: the next request connects again
                close(fd_);
                fd_ = -1;
                std::string answer = std::move(received_);
                received_.clear();
                return answer;
            }
            received_.append(block, size_t(n));
        }
        std::string answer = received_.substr(0, end);
        received_.erase(0, end + 1);
        return answer;
    }
    rapidjson::Document Request(const std::string& line) {
        rapidjson::Document doc;
        doc.Parse(RequestText(line).c_str());
        return doc;
    }
    // Dumps until `ready` holds (the program is still starting, or a message is coming).
    rapidjson::Document DumpWhen(const std::function<bool(const rapidjson::Document&)>& ready) {
        rapidjson::Document doc;
        const auto until = Clock::now() + kLimit;
        while (Clock::now() < until) {
            doc = Request("dump");
            if (doc.IsObject() && ready(doc)) return doc;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return doc;
    }
    rapidjson::Document DumpWithWindow() {
        return DumpWhen([](const rapidjson::Document& d) { return d["window"].IsObject(); });
    }
    rapidjson::Document DumpWithDialog() {
        return DumpWhen([](const rapidjson::Document& d) { return d["dialog"].IsObject(); });
    }

    bool Exited() {
        if (exited_) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return exited_;
    }
    // The exit code, or -1 when it did not end within the limit.
    int WaitExit() {
        const auto until = Clock::now() + kLimit;
        while (!Exited()) {
            if (Clock::now() > until) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return code_;
    }
    pid_t Pid() const { return pid_; }
    double SecondsRunning() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }

private:
    std::string socket_;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string received_;  // read past the last answer's line end
    bool exited_ = false;
    int code_ = -1;
    Clock::time_point started_;
};

