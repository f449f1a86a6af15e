// The preset panel's preview thread: renders the thumbnails that painting requested, one
// at a time, oldest request first, and hands each finished one back to the panel. It
// sleeps in a blocking wait on its message queue while it has nothing to do.
//
// Pause protocol: before the UI thread changes anything a request points to (the open
// folder, a preset, the sources), it calls Pause, which returns only once the thread has
// dropped every queued request and is waiting again; at most the render under way when
// Pause was called completes first.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "editor/presets/adjustment_preset.h"
#include "platform/thread/message_queue.h"
#include "platform/thread/native_thread.h"
#include "utils/locks.h"

class CImageDataInfo;

inline constexpr UINT PPT_RENDER = 1025;
inline constexpr UINT PPT_STOP = 1026;
inline constexpr UINT PPT_QUIT = 1027;
// Posted to the panel window: wParam 0, lParam the preset whose thumbnail is ready.
inline constexpr UINT WM_LV_REDRAW_PRESET = 0x42D;

struct PRESET_PREVIEW_REQUEST {
    GlobalPreset* preset = nullptr;  // null once handled
    const CImageDataInfo* source = nullptr;  // the scaled source of the current column count
    const void* developBlock = nullptr;
    double scale = 1.0;
};
using PresetRequestList = std::vector<PRESET_PREVIEW_REQUEST>;

class CPresetPreviewThread {
public:
    // Renders one thumbnail: premultiplied BGRA pixels, 4 bytes each, rows packed. False
    // leaves the item empty (it is asked again at its next paint).
    using RenderFunc =
        std::function<bool(const PRESET_PREVIEW_REQUEST& request, std::vector<uint8_t>& bgra, int& width, int& height)>;
    // Called on the preview thread after a thumbnail was stored (the panel posts
    // WM_LV_REDRAW_PRESET to its window).
    using DoneFunc = std::function<void(GlobalPreset* preset)>;

    CPresetPreviewThread(RenderFunc render, DoneFunc done);
    // Ends the thread: drops every request and waits for it.
    ~CPresetPreviewThread();
    CPresetPreviewThread(const CPresetPreviewThread&) = delete;
    CPresetPreviewThread& operator=(const CPresetPreviewThread&) = delete;

    // Queues the requests of one paint behind those already queued (an empty list only
    // restarts the walk). The thread owns them from here.
    void Queue(std::unique_ptr<PresetRequestList> requests);
    // Drops everything queued and returns once the thread waits again (UI thread).
    void Pause();
    // Set while the thread waits for messages.
    bool IsIdle() { return idle_.IsSet(); }
    // Times the thread came out of its wait: a test's proof that an idle thread sleeps.
    int Wakeups() const { return wakeups_.load(); }

private:
    DWORD Body();
    // Renders the entries of the queued jobs until a new message arrives (returned in
    // next, true) or the queue is empty (false).
    bool Work(std::vector<std::unique_ptr<PresetRequestList>>& jobs, platform::ThreadMessage& next);
    void RenderEntry(PRESET_PREVIEW_REQUEST& entry);

    RenderFunc render_;
    DoneFunc done_;
    platform::NativeThread thread_;
    win32_signal idle_;
    std::atomic<int> wakeups_{0};
    std::mutex stop_mutex_;
    std::condition_variable stop_done_;
    // Each Pause posts PPT_STOP with the next ticket in wParam and waits for its ticket.
    uint64_t stops_posted_ = 0;  // under stop_mutex_
    uint64_t stops_done_ = 0;
};
