#include "editor/presets/preset_preview_thread.h"

#include <algorithm>

#include "platform/thread/message_queue.h"
#include "utils/text_functions.h"

CPresetPreviewThread::CPresetPreviewThread(RenderFunc render, DoneFunc done)
    : render_(std::move(render)), done_(std::move(done)) {
    thread_.Start([this] { return Body(); }, THREAD_PRIORITY_LOWEST);
}

CPresetPreviewThread::~CPresetPreviewThread() {
    if (!thread_.IsHeld()) return;
    platform::PostThreadMessage(thread_.Id(), PPT_QUIT, 0, 0);
    thread_.Join();
}

void CPresetPreviewThread::Queue(std::unique_ptr<PresetRequestList> requests) {
    const WPARAM count = requests ? requests->size() : 0;
    PresetRequestList* list = requests.release();
    if (!platform::PostThreadMessage(thread_.Id(), PPT_RENDER, count, reinterpret_cast<LPARAM>(list))) delete list;
}

void CPresetPreviewThread::Pause() {
    // Waiting for "the stop I posted was handled", not for the idle event: an idle thread
    // that has a render request in its queue but has not yet woken up is idle too.
    std::unique_lock hold(stop_mutex_);
    const uint64_t ticket = ++stops_posted_;
    if (!platform::PostThreadMessage(thread_.Id(), PPT_STOP, static_cast<WPARAM>(ticket), 0)) return;
    stop_done_.wait(hold, [&] { return stops_done_ >= ticket; });
}

DWORD CPresetPreviewThread::Body() {
    std::vector<std::unique_ptr<PresetRequestList>> jobs;
    platform::ThreadMessage message{};
    bool pending = false;  // a message taken while rendering, not yet handled
    while (true) {
        if (!pending) {
            idle_.Set();
            platform::GetThreadMessage(message, PPT_RENDER, PPT_QUIT);  // sleeps until a post
            ++wakeups_;
        }
        pending = false;
        switch (message.message) {
            case PPT_RENDER:
                idle_.Reset();
                if (message.lParam) jobs.emplace_back(reinterpret_cast<PresetRequestList*>(message.lParam));
                pending = Work(jobs, message);
                break;
            case PPT_STOP: {
                jobs.clear();
                idle_.Set();
                std::lock_guard hold(stop_mutex_);
                stops_done_ = std::max<uint64_t>(stops_done_, message.wParam);
                stop_done_.notify_all();
                break;
            }
            default:  // PPT_QUIT
                jobs.clear();
                idle_.Set();
                return 0;
        }
    }
}

bool CPresetPreviewThread::Work(std::vector<std::unique_ptr<PresetRequestList>>& jobs,
                                platform::ThreadMessage& next) {
    while (!jobs.empty()) {
        // Entries already handled keep a null preset, so a walk that is interrupted and
        // taken up again skips them.
        for (PRESET_PREVIEW_REQUEST& entry : *jobs.front()) {
            if (platform::PeekThreadMessage(next, PPT_RENDER, PPT_QUIT, true)) return true;
            if (entry.preset) RenderEntry(entry);
        }
        jobs.erase(jobs.begin());
    }
    return false;
}

void CPresetPreviewThread::RenderEntry(PRESET_PREVIEW_REQUEST& entry) {
    const PRESET_PREVIEW_REQUEST request = entry;
    GlobalPreset* preset = request.preset;
    entry.preset = nullptr;
    const std::shared_ptr<LISTITEM_PRESET> item = preset->listItem;
    item->lock.LockWrite(-1);
    const bool empty = item->bitmap.empty();
    item->lock.UnlockWrite();
    if (!empty) return;  // rendered by an earlier job
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    // The render runs without the item's lock, so painting never waits for it.
    if (!render_ || !render_(request, pixels, width, height)) return;
    item->lock.LockWrite(-1);
    item->bitmap.swap(pixels);
    item->bitmapWidth = width;
    item->bitmapHeight = height;
    item->lock.UnlockWrite();
    DebugTrace(L"[CPresetPanel::PreviewProcessingThread] Preset %s processed.\n", preset->name);
    if (done_) done_(preset);
}
