// The editor's worker thread: one thread with a message queue that runs the long jobs
// (rotating files, loading an image, feathering, reading file information, and the
// image jobs) while the user-interface thread waits for it. A sender builds a request on
// its own stack, starts the shared progress (progress_state.h), posts the request's
// message with the request's address as lParam, and waits (CWorkerWait). The worker
// answers only through the request's out fields and the progress's done flag, which
// every handler sets last, on every path.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/jobs/worker_engine.h"
#include "editor/edit_state.h"
#include "imagefile/image_file.h"
#include "imageprocess/geometry.h"
#include "platform/base/win_types.h"
#include "platform/thread/message_queue.h"
#include "platform/thread/native_thread.h"
#include "utils/locks.h"

namespace LVCTRL {

class CWorkerWait;

// Thread messages of the worker (the same numbers posted to the user-interface thread
// mean other things).
enum : UINT {
    WM_LV_WORKER_ROTATE_FILES = WM_USER + 100,
    WM_LV_WORKER_LOAD_IMAGE = WM_USER + 101,
    WM_LV_WORKER_APPLY_OPERATION = WM_USER + 102,
    WM_LV_WORKER_FEATHER_REGION = WM_USER + 103,
    WM_LV_WORKER_GRADIENT_MASK = WM_USER + 104,
    WM_LV_WORKER_QUICKSELECT_MASK = WM_USER + 105,
    WM_LV_WORKER_RENDER_OUTPUT = WM_USER + 106,
    WM_LV_WORKER_READ_FILE_INFO = WM_USER + 108,
};

// How long the sender waits before the progress popup shows (milliseconds).
inline constexpr unsigned kLoadWaitMs = 1000;
inline constexpr unsigned kRequestWaitMs = 500;

struct ROTATE_FILES_REQUEST {
    int clockwise = 0;                               // non-zero: 90 degrees clockwise
    std::wstring folder;                             // the folder that holds the files
    const std::vector<std::wstring>* names = nullptr;  // file names in the folder
    std::vector<std::wstring>* failed_names = nullptr;  // out: each name that was not rotated
};

struct LOAD_IMAGE_REQUEST {
    int result = 0;  // out: ImageFile::ERR_CODE, or -1 for a failed conversion
    const wchar_t* path = nullptr;
    ImageFile::IMAGE_FILE_DATA* file = nullptr;  // filled by the loader
    DEVELOP_BLOCK* tone = nullptr;               // out: noise levels and raw tone data
    CImageDataInfo* source = nullptr;            // out: the document's source image
    // out: 16 bits, 3 channels, working profile, of the source's size but without its
    // pixels (it reads as zeros): a view zoomed out reads the source alone, so the owner
    // fills it from the source through the tone tables when it is needed.
    CImageDataInfo* develop_source = nullptr;
};

struct FEATHER_REQUEST {
    const CSelectedRegion* source = nullptr;
    CSelectedRegion* target = nullptr;  // receives the feathered region
    double radius = 0;                  // image pixels
    uint8_t grow = 0;                   // grow the region first
};

// A file whose information could not be read, and why (an ImageFile::ERR_CODE, or -1).
struct FILE_INFO_FAILURE {
    std::wstring path;
    int code = 0;
};

struct FILE_INFO_REQUEST {
    // out: empty when every file was read; else one line per file that was not, its
    // path, ": " and the reason's text, lines separated by "\r\n".
    std::wstring error;
    const std::vector<std::wstring>* names = nullptr;  // file paths
    // out: the records of the files read, in the order of the paths; the files that
    // could not be read have none and are listed in `failures`, in the same order.
    std::vector<ImageFile::IMAGE_FILE_DATA>* records = nullptr;
    std::vector<FILE_INFO_FAILURE> failures;
};

// The thread, its queue and the request that the folder browser posts (rotating files).
class CImageProcessThread {
public:
    CImageProcessThread();
    CImageProcessThread(const CImageProcessThread&) = delete;
    CImageProcessThread& operator=(const CImageProcessThread&) = delete;
    // Stops a running thread within kStopLimitMs.
    virtual ~CImageProcessThread();

    void* owner = nullptr;  // the application, set before the thread starts

    // Before CreateThread: the stages the handlers call (tests give a fake).
    void SetEngine(std::shared_ptr<CWorkerEngine> engine);
    bool CreateThread(int priority = THREAD_PRIORITY_NORMAL);
    bool IsRunning() const { return thread_.IsHeld(); }
    // The target of PostThreadMessage; 0 when not running.
    DWORD GetThreadId() const { return thread_.Id(); }
    // Queues the request; it must live until the done flag is set. False when the thread
    // is not running (nothing will set the flag then).
    bool PostRequest(UINT message, WPARAM wParam, const void* request);

    // Posts WM_QUIT and waits at most timeout_ms for the thread to end. True when it
    // ended; false when it is still inside a request: it is then left to run on its own
    // (the caller is ending the process, which ends it).
    bool Stop(int timeout_ms);
    static constexpr int kStopLimitMs = 1000;

protected:
    // One message of the queue; false when the message is not this class's.
    virtual bool OnThreadMessage(const platform::ThreadMessage& message);
    CWorkerEngine& Engine() { return *engine_; }

private:
    DWORD Run();
    void OnRotateFiles(ROTATE_FILES_REQUEST* request);

    std::shared_ptr<CWorkerEngine> engine_;
    platform::NativeThread thread_;
};

// The editor's worker: loading, feathering and file information here; the image jobs
// (operations, gradient and quick-selection masks, full-size output) go to the handler
// that the image-job code installs.
class CWorkThread : public CImageProcessThread {
public:
    // Runs on the worker for WM_LV_WORKER_APPLY_OPERATION, _GRADIENT_MASK,
    // _QUICKSELECT_MASK and _RENDER_OUTPUT. It writes an image that the image windows
    // show only while it holds `display_lock`, the lock those windows' painting takes,
    // because the user-interface thread keeps painting while it waits. The worker sets
    // the done flag after it returns (or throws).
    using ImageJobHandler =
        std::function<void(UINT message, WPARAM wParam, LPARAM lParam, win32_lock& display_lock)>;
    // Set between requests, never while one runs.
    void SetImageJobHandler(ImageJobHandler handler);
    // Guards the pixels the image windows draw while a job changes them.
    win32_lock& DisplayLock() { return display_lock_; }

    // Where the load keeps its copy of the opened file (the temporary folder's
    // metadata.dat). Before the thread starts.
    void SetMetadataPath(std::wstring path) { metadata_path_ = std::move(path); }

    // Feathers `source` into `target` (grown first when asked) on the worker, as a job of
    // one step, and waits for it through `waiter`.
    void FeatherRegion(const CSelectedRegion& source, CSelectedRegion& target, double radius, bool grow,
                       CWorkerWait& waiter);

protected:
    bool OnThreadMessage(const platform::ThreadMessage& message) override;

private:
    void OnLoadImage(LOAD_IMAGE_REQUEST* request);
    int LoadImage(LOAD_IMAGE_REQUEST& request, int& step);
    void OnFeatherRegion(FEATHER_REQUEST* request);
    void OnReadFileInfo(FILE_INFO_REQUEST* request);

    ImageJobHandler image_jobs_;
    win32_lock display_lock_;
    std::wstring metadata_path_;
};

}  // namespace LVCTRL
