// The driver's public side: the process-wide instance, set-up, requests and shutdown.
// The threads' loops are in exiftool_threads.cpp.
#include "imagefile/exiftool.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "imagefile/exiftool_protocol.h"

namespace ImageFile {

namespace {

constexpr size_t kOutputBufferSize = 1048576;
constexpr const char kToolVariable[] = "LUMIVUE_EXIFTOOL";

std::mutex g_driver_mutex;
std::shared_ptr<ExifTool> g_driver;
ExifToolSettings g_settings;  // under g_driver_mutex

}  // namespace

bool ETExchangeCache::Allocate(size_t capacity) {
    if (!buffer.Resize(capacity)) return false;
    std::memset(buffer.data, 0, capacity);
    valid = 0;
    return true;
}

bool ETExchangeCache::Append(const char* data, size_t size) {
    size_t capacity = buffer.count;
    while (capacity <= valid + size) capacity = capacity ? capacity * 2 : kOutputBufferSize;
    if (capacity != buffer.count) {
        fast_array<char, 1> grown(capacity);
        if (!grown.data) return false;
        if (valid) std::memcpy(grown.data, buffer.data, valid);
        buffer = std::move(grown);
    }
    std::memcpy(buffer.data + valid, data, size);
    valid += size;
    buffer.data[valid] = 0;
    return true;
}

void ETExchangeCache::Clear() {
    valid = 0;
    if (buffer.data) buffer.data[0] = 0;
}

ExifTool::ExifTool(const ExifToolSettings& settings) : settings_(settings), ready_(false) {}

ExifTool::~ExifTool() {
    Close();
    if (set_up_) monitor_.Stop();
    if (preload_started_) preload_done_.Wait(-1);
    StopTool();  // the monitor has ended: nothing else touches the tool now
}

void ExifTool::Close() {
    closing_ = true;
    {
        life_lock hold(&arguments_.lock);
        arguments_.text = kExifToolQuit;
        arguments_.signal.Set();
    }
    output_.signal.Set();  // wakes a monitor that waits for an answer
}

bool ExifTool::Setup() {
    std::string name = settings_.tool;
    if (name.empty()) {
        const char* from_env = std::getenv(kToolVariable);
        name = from_env && *from_env ? from_env : "exiftool";
    }
    tool_path_ = platform::FindExecutable(name);
    if (tool_path_.empty()) return false;
    if (!output_.Allocate(kOutputBufferSize)) return false;
    if (!monitor_.Start(this, THREAD_PRIORITY_BELOW_NORMAL)) return false;
    monitor_.start.Set();
    set_up_ = true;
    return true;
}

void ExifTool::StartPreload() {
    auto* preload = new ETPreloadThread;
    preload->auto_delete = true;
    if (!preload->Start(this, THREAD_PRIORITY_LOWEST)) {
        delete preload;
        return;
    }
    preload_started_ = true;
    preload->start.Set();
}

bool ExifTool::Start() {
    std::lock_guard<std::mutex> hold(g_driver_mutex);
    if (g_driver) return true;
    auto driver = std::make_shared<ExifTool>(g_settings);
    if (!driver->Setup()) return false;
    driver->StartPreload();
    g_driver = std::move(driver);
    return true;
}

void ExifTool::Shutdown() {
    std::shared_ptr<ExifTool> driver;
    {
        std::lock_guard<std::mutex> hold(g_driver_mutex);
        driver.swap(g_driver);
    }
    // A caller still inside a request holds the driver until its request has failed;
    // the last holder destroys it.
    if (driver) driver->Close();
}

std::shared_ptr<ExifTool> ExifTool::Instance() {
    std::lock_guard<std::mutex> hold(g_driver_mutex);
    return g_driver;
}

void ExifTool::UseSettings(const ExifToolSettings& settings) {
    std::lock_guard<std::mutex> hold(g_driver_mutex);
    g_settings = settings;
}

bool ExifTool::SendArguments(int count, const char* const* arguments, std::string& answer) {
    life_lock request(&request_lock_);
    {
        life_lock hold(&results_.lock);
        results_.text.clear();
        results_.signal.Reset();
    }
    if (tool_path_.empty() || !set_up_ || closing_) return false;
    if (count < 0 || (count > 0 && !arguments)) return false;

    std::string block = "-charset\nfilename=UTF8\n";
    for (int i = 0; i < count; ++i)
        if (!AppendArgumentLine(block, arguments[i])) return false;

    const unsigned number = execute_counter_++;
    NoteProgress();
    {
        life_lock hold(&arguments_.lock);
        arguments_.text = std::move(block);
        arguments_.number = number;
        arguments_.signal.Set();
    }

    // Wait as long as the tool shows progress; only the answer to this request's
    // number counts, so a late answer to an abandoned request is dropped here.
    const auto caller_limit = std::chrono::milliseconds(settings_.caller_ms);
    for (;;) {
        if (results_.signal.Wait(100) == 0) {
            life_lock hold(&results_.lock);
            if (results_.number == number) {
                if (results_.text == kExifToolFailed || results_.text == kExifToolTimeout) return false;
                answer = std::move(results_.text);
                results_.text.clear();
                results_.signal.Reset();
                return true;
            }
            results_.text.clear();
            results_.signal.Reset();
        }
        const Clock::time_point progress{Clock::duration{last_progress_.load()}};
        if (closing_ || Clock::now() - progress > caller_limit) return false;
    }
}

bool ExecuteExifTool(int count, const char* const* arguments, std::string* result) {
    if (!ExifTool::Start()) return false;
    std::shared_ptr<ExifTool> driver = ExifTool::Instance();
    if (!driver) return false;
    std::string answer;
    if (!driver->SendArguments(count, arguments, answer)) return false;
    TrimSingleObjectArray(answer);
    if (result) *result = std::move(answer);
    return true;
}

}  // namespace ImageFile
