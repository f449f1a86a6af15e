// The driver's public side: the process-wide instance, set-up, requests and shutdown.
// The threads' loops are in exiftool_threads.cpp.
#include "imagefile/exiftool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "imagefile/exiftool_protocol.h"
#include "imageprocess/row_executor.h"

namespace ImageFile {

namespace {

constexpr size_t kOutputBufferSize = 1048576;
constexpr const char kToolVariable[] = "LUMIVUE_EXIFTOOL";

std::mutex g_driver_mutex;
std::shared_ptr<ExifTool> g_driver;
ExifToolSettings g_settings;  // under g_driver_mutex
// Drivers beyond the process-wide one, started while every driver is in a request: the
// threads of a batch run that copy tags at once would otherwise wait for one tool in
// turn. Few, as each tool is a Perl process of its own. Under g_driver_mutex, with the
// requests in flight per driver.
std::vector<std::shared_ptr<ExifTool>> g_pool;
std::map<const ExifTool*, int> g_requests;

int Requests(const ExifTool* driver) {
    const auto it = g_requests.find(driver);
    return it == g_requests.end() ? 0 : it->second;
}

size_t DriverLimit() { return static_cast<size_t>(std::clamp(ImageProcess::GetProcessorCount() / 2, 1, 4)); }

// One request's driver: a free one (the process-wide one first), else a new one while
// there is room, else the one with the fewest requests. Empty without a process-wide one.
class DriverForRequest {
public:
    DriverForRequest() {
        std::lock_guard<std::mutex> hold(g_driver_mutex);
        if (!g_driver) return;
        driver_ = g_driver;
        for (const auto& d : g_pool)
            if (Requests(d.get()) < Requests(driver_.get())) driver_ = d;
        if (Requests(driver_.get()) > 0 && g_pool.size() + 1 < DriverLimit()) {
            auto more = std::make_shared<ExifTool>(g_settings);
            if (more->Setup()) {
                g_pool.push_back(more);
                driver_ = std::move(more);
            }
        }
        ++g_requests[driver_.get()];
    }
    ~DriverForRequest() {
        if (!driver_) return;
        std::lock_guard<std::mutex> hold(g_driver_mutex);
        if (--g_requests[driver_.get()] == 0) g_requests.erase(driver_.get());
    }
    ExifTool* get() const { return driver_.get(); }
    ExifTool* operator->() const { return driver_.get(); }

private:
    std::shared_ptr<ExifTool> driver_;
};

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
    std::vector<std::shared_ptr<ExifTool>> pool;
    {
        std::lock_guard<std::mutex> hold(g_driver_mutex);
        driver.swap(g_driver);
        pool.swap(g_pool);
    }
    // A caller still inside a request holds the driver until its request has failed;
    // the last holder destroys it.
    if (driver) driver->Close();
    for (const auto& more : pool) more->Close();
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
    const DriverForRequest driver;
    if (!driver.get()) return false;
    std::string answer;
    if (!driver->SendArguments(count, arguments, answer)) return false;
    TrimSingleObjectArray(answer);
    if (result) *result = std::move(answer);
    return true;
}

}  // namespace ImageFile
