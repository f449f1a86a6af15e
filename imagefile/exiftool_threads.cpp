// The driver's threads: the monitor that runs one argument block at a time, the
// reader of the tool's output, and the one-time preload.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include "imagefile/exiftool.h"
#include "imagefile/exiftool_protocol.h"

namespace ImageFile {

namespace {

constexpr int kPreloadWaitMs = 30000;
constexpr int kReaderPollMs = 100;
constexpr size_t kReadPiece = 4096;

bool ElapsedAtLeast(std::chrono::steady_clock::time_point since, int ms) {
    return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(ms);
}

}  // namespace

DWORD ETPreloadThread::Run(void* param) { return static_cast<ExifTool*>(param)->RunPreload(); }
DWORD ETToolThread::Run(void* param) { return static_cast<ExifTool*>(param)->RunToolReader(*this); }
DWORD ETMonitorThread::Run(void* param) { return static_cast<ExifTool*>(param)->RunMonitor(); }

DWORD ExifTool::RunPreload() {
    {
        // The child is killed when it leaves this scope, should it still run.
        platform::ChildProcess child;
        if (child.Start({tool_path_, "-ver"}, false)) {
            const auto started = Clock::now();
            while (child.IsRunning() && !closing_ && !ElapsedAtLeast(started, kPreloadWaitMs))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    preload_done_.Set();  // the last touch of the driver
    return 0;
}

DWORD ExifTool::RunToolReader(ETToolThread& thread) {
    const int fd = tool_.OutputFd();
    std::string ignored;
    char piece[kReadPiece];
    while (thread.stop.Wait(0) != 0) {
        pollfd pfd = {fd, POLLIN, 0};
        const int polled = poll(&pfd, 1, kReaderPollMs);
        if (polled < 0 && errno != EINTR) break;
        if (polled <= 0) continue;
        const long n = tool_.ReadOutput(piece, sizeof(piece));
        if (n <= 0) break;  // the tool has ended or closed its output
        life_lock hold(&output_.lock);
        if (!output_.Append(piece, static_cast<size_t>(n))) break;
        if (ready_.Get()) {
            output_.signal.Set();
        } else if (ExtractAnswer(output_.buffer.data, output_.valid, ReadyMarker(false, 0), ignored)) {
            ready_.Set(true);  // the bootstrap block's answer; its text is dropped
            output_.Clear();
        }
    }
    {
        life_lock hold(&output_.lock);
        ready_.Set(false);
        output_.signal.Set();  // a monitor waiting for an answer learns at once
    }
    return 0;
}

bool ExifTool::EnsureToolRunning() {
    if (tool_thread_ && (!tool_thread_->IsRunning() || !tool_.IsRunning())) StopTool();
    if (!tool_thread_) {
        {
            life_lock hold(&output_.lock);
            ready_.Set(false);
            output_.Clear();
            output_.signal.Reset();
        }
        const std::vector<std::string> argv = {tool_path_, "-stay_open", "1", "-charset",
                                               "filename=UTF8", "-@", "-"};
        if (!tool_.Start(argv, true)) return false;
        tool_thread_ = new ETToolThread;
        if (!tool_thread_->Start(this, THREAD_PRIORITY_BELOW_NORMAL)) {
            delete tool_thread_;
            tool_thread_ = nullptr;
            StopTool();
            return false;
        }
        tool_thread_->start.Set();
        static const char kBootstrap[] = "-ver\n-execute\n";
        if (!tool_.WriteInput(kBootstrap, sizeof(kBootstrap) - 1, settings_.ready_ms)) {
            StopTool();
            return false;
        }
    }
    const auto started = Clock::now();
    while (!ready_.Get()) {
        if (closing_ || !tool_thread_->IsRunning() || ElapsedAtLeast(started, settings_.ready_ms)) {
            StopTool();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void ExifTool::StopTool() {
    tool_.Kill();  // the whole process group
    if (tool_thread_) {
        tool_thread_->Stop();
        delete tool_thread_;
        tool_thread_ = nullptr;
    }
    ready_.Set(false);
    tool_.CloseInput();
    tool_.CloseOutput();
}

const char* ExifTool::AwaitAnswer(const std::string& marker, std::string& answer) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(settings_.answer_limit_ms);
    uint64_t activity = tool_.ActivityCounter();
    for (;;) {
        // Checked before each wait, not after: the output signal is reset on this thread
        // (below and in RunRound), which may swallow the wake-up of a Close that came
        // first; Close sets the flag before the signal, so the flag is never missed.
        if (closing_) {
            StopTool();
            return kExifToolFailed;
        }
        // Output that keeps coming without the marker counts against the limit too.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        const int waited = output_.signal.Wait(static_cast<int>(std::min<int64_t>(left, settings_.silence_ms)));
        if (waited == 0) {
            bool ended = false;
            {
                life_lock hold(&output_.lock);
                output_.signal.Reset();
                if (ExtractAnswer(output_.buffer.data, output_.valid, marker, answer)) {
                    output_.Clear();
                    return nullptr;
                }
                ended = !ready_.Get();
            }
            if (ended) {  // the tool died before it answered
                StopTool();
                return kExifToolFailed;
            }
            NoteProgress();
            continue;
        }
        // Silence. A tool that is still using the processor or moving bytes is busy
        // with a large file, not hung: keep waiting, up to the limit.
        const uint64_t now_activity = tool_.ActivityCounter();
        if (waited != 1 || now_activity == 0 || now_activity == activity) break;
        activity = now_activity;
        NoteProgress();
    }
    StopTool();
    return kExifToolTimeout;
}

std::string ExifTool::RunRound(std::string block, bool keep_alive, unsigned number) {
    block += keep_alive ? std::string("-execute\n") : "-execute" + std::to_string(number) + "\n";
    const std::string marker = ReadyMarker(!keep_alive, number);
    if (!EnsureToolRunning()) return kExifToolFailed;
    NoteProgress();
    {
        // Bytes left from an earlier round belong to no request.
        life_lock hold(&output_.lock);
        output_.Clear();
        output_.signal.Reset();
    }
    if (!tool_.WriteInput(block.data(), block.size(), settings_.silence_ms)) {
        StopTool();
        return kExifToolFailed;
    }
    std::string answer;
    if (const char* failure = AwaitAnswer(marker, answer)) return failure;
    if (IsErrorAnswer(answer)) return kExifToolFailed;
    return answer;
}

void ExifTool::PostResult(unsigned number, const std::string& text) {
    life_lock hold(&results_.lock);
    results_.text = text;
    results_.number = number;
    results_.signal.Set();
}

DWORD ExifTool::RunMonitor() {
    for (;;) {
        const int waited = arguments_.signal.Wait(settings_.keep_alive_ms);
        std::string block;
        unsigned number = 0;
        const bool keep_alive = waited == 1;
        if (waited == 0) {
            life_lock hold(&arguments_.lock);
            block.swap(arguments_.text);
            number = arguments_.number;
            arguments_.signal.Reset();
            if (block.empty()) continue;
        } else if (keep_alive) {
            block = "-ver\n";
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (block == kExifToolQuit || closing_) {
            if (!keep_alive && block != kExifToolQuit) PostResult(number, kExifToolFailed);
            StopTool();
            return 0;
        }
        std::string result;
        try {
            result = RunRound(std::move(block), keep_alive, number);
        } catch (...) {
            result = kExifToolFailed;
        }
        // A keep-alive has no caller: its answer, or its failure, is dropped.
        if (!keep_alive) PostResult(number, result);
    }
}

}  // namespace ImageFile
