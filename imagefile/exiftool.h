// The process-wide ExifTool driver: one long-lived `exiftool -stay_open` child fed with
// numbered argument blocks through its standard input, answering each with a
// "{ready<n>}" marker. Callers on any thread send a list of arguments and receive
// ExifTool's text output, or a failure. ExecuteExifTool spreads concurrent callers over
// a few such drivers.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "platform/process/child_process.h"
#include "utils/containers.h"
#include "utils/locks.h"
#include "utils/threads.h"

namespace ImageFile {

// A lock paired with a manual-reset signal: where two threads meet.
struct ETExchangeData {
    win32_signal signal;
    win32_lock lock;
};

// A text waiting to be taken, with the execute number of the request it belongs to.
struct ETExchangeString : ETExchangeData {
    std::string text;
    unsigned number = 0;
};

// The tool's output read so far, kept zero-terminated behind the valid bytes.
struct ETExchangeCache : ETExchangeData {
    fast_array<char, 1> buffer;
    size_t valid = 0;

    // Allocates `capacity` zero-filled bytes.
    bool Allocate(size_t capacity);
    // Appends, doubling the buffer (contents kept) until the terminator fits.
    bool Append(const char* data, size_t size);
    void Clear();
};

class ExifTool;

// Warms the tool's files into the file cache once; deletes itself when done.
class ETPreloadThread : public GS_THREAD::win32_thread {
public:
    DWORD Run(void* param) override;
};

// Reads the tool's output into the output exchange until the output ends.
class ETToolThread : public GS_THREAD::win32_thread {
public:
    DWORD Run(void* param) override;
};

// Hands one argument block at a time to the tool and collects its answer.
class ETMonitorThread : public GS_THREAD::win32_thread {
public:
    DWORD Run(void* param) override;
};

// How a driver finds its tool and how long it waits. The defaults are the product's.
struct ExifToolSettings {
    // The executable; empty: $LUMIVUE_EXIFTOOL when set, else "exiftool" on $PATH.
    std::string tool;
    int keep_alive_ms = 30000;  // idle time after which a "-ver" block is sent
    int ready_ms = 10000;       // a starting tool must answer its first block within this
    int silence_ms = 5000;      // a request's tool may stay silent this long without working
    int caller_ms = 16000;      // a caller waits this long after the last sign of progress
    // However busy the tool keeps, an answer must be complete within this long; then the
    // tool is restarted and the request fails (a device under a photo's name is read for
    // ever). Ample for ExifTool's rewrite of the largest photo.
    int answer_limit_ms = 60000;
};

class ExifTool {
public:
    explicit ExifTool(const ExifToolSettings& settings = ExifToolSettings());
    // Stops the tool and the monitor thread promptly, also during a request.
    virtual ~ExifTool();
    ExifTool(const ExifTool&) = delete;
    ExifTool& operator=(const ExifTool&) = delete;

    // Creates and sets up the process-wide driver if there is none yet; true when one
    // exists afterwards. False when the tool is missing or set-up fails; the next call
    // tries again.
    static bool Start();
    // Ends the process-wide driver (the application's exit): the tool is stopped at
    // once and a request in flight fails.
    static void Shutdown();
    // The process-wide driver, null when none exists.
    static std::shared_ptr<ExifTool> Instance();
    // The settings the next process-wide driver is made with (the product's until
    // changed); a driver already running keeps its own. For tests that shorten limits.
    static void UseSettings(const ExifToolSettings& settings);

    // Finds the tool and starts the monitor thread; false when either fails.
    bool Setup();
    // Runs one block of arguments (each a non-empty UTF-8 text) and gives ExifTool's
    // output in `answer`. False for an empty argument (nothing is sent), a tool that
    // failed, answered "Error:" or fell silent, and for a driver that is not set up.
    bool SendArguments(int count, const char* const* arguments, std::string& answer);

    // Stops the tool and the monitor without waiting; the request in flight and every
    // later one fail. The destructor calls it.
    void Close();

private:
    friend class ETPreloadThread;
    friend class ETToolThread;
    friend class ETMonitorThread;

    using Clock = std::chrono::steady_clock;

    DWORD RunMonitor();
    DWORD RunToolReader(ETToolThread& thread);
    DWORD RunPreload();
    void StartPreload();
    // One monitor round; the result text, or a failure marker.
    std::string RunRound(std::string block, bool keep_alive, unsigned number);
    bool EnsureToolRunning();
    void StopTool();
    // Waits for the answer that ends with `marker`: nullptr and the answer, or the
    // failure marker when none comes.
    const char* AwaitAnswer(const std::string& marker, std::string& answer);
    void PostResult(unsigned number, const std::string& text);
    void NoteProgress() { last_progress_ = Clock::now().time_since_epoch().count(); }

    ExifToolSettings settings_;
    std::string tool_path_;  // empty when the tool is missing

    ETExchangeString arguments_;
    ETExchangeString results_;
    ETExchangeCache output_;

    ETMonitorThread monitor_;
    ETToolThread* tool_thread_ = nullptr;  // monitor thread only
    // Started, written to and stopped by the monitor thread; its output is read by
    // the tool thread, which lives only between the start and the stop.
    platform::ChildProcess tool_;

    win32_lock request_lock_;
    unsigned execute_counter_ = 0;  // under request_lock_; never reset
    sync_val<bool> ready_;

    bool set_up_ = false;
    std::atomic<bool> closing_{false};
    std::atomic<Clock::rep> last_progress_{0};
    win32_signal preload_done_;
    bool preload_started_ = false;
};

// Starts the driver if needed and runs the arguments as one block. On success an
// answer that is a JSON array of one object is reduced to the object, and it is moved
// into `result` when that is not null. False when no answer arrived (result untouched).
// Callers on several threads at once are spread over a few more tools (half the
// processors, at most four in all), started when every tool is busy and ended by Shutdown.
bool ExecuteExifTool(int count, const char* const* arguments, std::string* result);

}  // namespace ImageFile
