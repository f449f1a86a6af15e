// The image window's two threads and the live preview.
// The rescale thread (one per window, lowest priority) builds reduced copies of
// the images at the scaled size while the window is zoomed out; only the newest
// request counts, and a running reduction gives way to a newer request or a flush
// before each of its steps. The render thread (one per live preview) renders the
// visible part through the owner's render function; queued requests are served by
// one frame. Neither thread touches the window: they post to it.
// UI-thread waits: for the rescale thread to go idle (at most one reduction step,
// since a flush abandons the reduction; BeginLivePreview waits at most
// kPreviewWaitMs and then previews on the thumbnail, and as long again for the
// image lock; a preview of the full-size image takes no lock), for the render
// thread to end (at most the frame in flight), both handling the window's repaints
// meanwhile.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "imageprocess/copy_blend.h"
#include "imageprocess/resize.h"
#include "imageview/image_wnd.h"
#include "platform/thread/message_queue.h"
#include "platform/thread/native_thread.h"
#include "platform/window/cursors.h"
#include "platform/window/ui_loop.h"
#include "ui/framework/framework_messages.h"

namespace LVCTRL {

namespace {

constexpr int kPreviewWaitMs = 1000;
constexpr int kWaitSliceMs = 10;
constexpr int kWaitCursorMs = 500;

struct RescaleRequest {
    int width, height;
    double scale;
    int render_wanted;  // 0: repaint only, 1: render after the still-view delay, 2: render at once
};

// One window reduces at a time.
std::mutex& RescaleSection() {
    static std::mutex section;
    return section;
}

int ThreadPriority(int render_priority) {
    switch (render_priority) {
    case 0: return THREAD_PRIORITY_BELOW_NORMAL;
    case 2: return THREAD_PRIORITY_ABOVE_NORMAL;
    default: return THREAD_PRIORITY_NORMAL;
    }
}

// Removes every queued rescale and flush after `first`; the newest decides.
// Returns the newest (a rescale's record is then owned by the caller).
platform::ThreadMessage NewestRescaleMessage(platform::ThreadMessage newest) {
    platform::ThreadMessage m;
    while (platform::PeekThreadMessage(m, IWT_RESCALE, IWT_FLUSH, true)) {
        if (newest.message == IWT_RESCALE) delete reinterpret_cast<RescaleRequest*>(newest.lParam);
        newest = m;
    }
    return newest;
}

bool QuitPending() {
    platform::ThreadMessage m;
    return platform::PeekThreadMessage(m, WM_QUIT, WM_QUIT, false);
}

bool RescalePending() {
    platform::ThreadMessage m;
    return platform::PeekThreadMessage(m, IWT_RESCALE, IWT_FLUSH, false);
}

// Set by RejectFrame during the render function's call on this thread.
thread_local bool t_frame_rejected = false;

}  // namespace

// ---- the rescale thread ----

class CImageWnd::RescaleThread {
public:
    explicit RescaleThread(CImageWnd* wnd) : wnd_(wnd) {}
    bool Start() {
        return thread_.Start([this] { return Run(); }, THREAD_PRIORITY_LOWEST);
    }
    DWORD Id() const { return thread_.Id(); }
    void Quit() {
        platform::PostThreadMessage(thread_.Id(), WM_QUIT, 0, 0);
        thread_.Join();
    }

private:
    DWORD Run() {
        platform::ThreadMessage m;
        for (;;) {
            if (!platform::GetThreadMessage(m, 0, 0)) return 0;
            if (m.message != IWT_RESCALE && m.message != IWT_FLUSH) continue;
            // Serve the newest request, re-reading the queue whenever a reduction
            // gives way to a newer one.
            for (m = NewestRescaleMessage(m); m.message == IWT_RESCALE;) {
                std::unique_ptr<RescaleRequest> request(reinterpret_cast<RescaleRequest*>(m.lParam));
                if (Reduce(*request)) break;
                if (QuitPending()) return 0;
                if (!platform::PeekThreadMessage(m, IWT_RESCALE, IWT_FLUSH, true)) break;
                m = NewestRescaleMessage(m);
            }
            if (m.message == IWT_FLUSH) wnd_->SignalRescaleIdle();
        }
    }

    // True when done (or refused for memory); false when abandoned for a newer
    // message.
    bool Reduce(const RescaleRequest& r) {
        CImageWnd& w = *wnd_;
        life_read_write_lock hold(&w.image_lock, true);
        const auto give_way = [&] {
            if (QuitPending() || RescalePending()) {
                ++w.rescales_abandoned;
                return true;
            }
            return false;
        };
        std::lock_guard<std::mutex> section(RescaleSection());
        const int made = w.MakeReducedCopies(r.width, r.height, give_way);
        if (made < 0) return false;
        if (made == 0) {
            // Drawing goes on from the thumbnail; the thread is idle again.
            hold.Unlock();
            ++w.rescales_refused;
            w.SignalRescaleIdle();
            return true;
        }
        ++w.rescales_finished;
        // Done means readable: a reader woken by the event must find the copies unlocked.
        hold.Unlock();
        w.SignalRescaleIdle();
        ::PostMessage(w.m_hWnd, WM_LV_IMGWND_RESCALED, WPARAM(r.render_wanted), 0);
        return true;
    }

    CImageWnd* wnd_;
    platform::NativeThread thread_;
};

CImageWnd::CImageWnd(int priority) : CD2DBaseWnd(1), render_priority(priority) {}

CImageWnd::~CImageWnd() {
    if (m_hWnd) DestroyWindow();
    StopRescaleThread();
}

int CImageWnd::MakeReducedCopies(int width, int height, const std::function<bool()>& give_way) {
    const auto alloc = [&](CImageDataInfo& copy, const CImageDataInfo& like) {
        const uint64_t bytes = uint64_t(width) * height * like.channels * like.bytes_per_channel;
        return bytes <= reduced_memory_limit && copy.Create(width, height, like.channels, like.bytes_per_channel);
    };
    reduced_complete_ = false;
    bool ok = alloc(reduced_display, *display_image);
    const bool with_unedited = source_image && unedited_image && unedited_image != source_image;
    if (ok && source_image) ok = alloc(reduced_source, *source_image);
    else reduced_source.Empty();
    if (ok && with_unedited) ok = alloc(reduced_unedited, *unedited_image);
    else reduced_unedited.Empty();
    if (ok && mask_image) ok = alloc(reduced_mask, *mask_image);
    else reduced_mask.Empty();
    if (!ok) {
        reduced_display.Empty();
        return 0;
    }
    if (give_way()) return -1;
    if (source_image) {
        ImageProcess::ResizeImage(*source_image, reduced_source, width, height, ImageProcess::RESIZE_AUTO, nullptr);
        if (with_unedited) {
            if (give_way()) return -1;
            ImageProcess::ResizeImage(*unedited_image, reduced_unedited, width, height, ImageProcess::RESIZE_AUTO,
                                      nullptr);
        }
        if (give_way()) return -1;
        life_lock shown(&display_lock);
        CopySameFormat(reduced_source, reduced_display);
    } else {
        ImageProcess::ResizeImage(*display_image, reduced_display, width, height, ImageProcess::RESIZE_AUTO, nullptr);
    }
    if (mask_image) {
        if (give_way()) return -1;
        ImageProcess::ResizeImage(*mask_image, reduced_mask, width, height, ImageProcess::RESIZE_BILINEAR, nullptr);
    }
    reduced_complete_ = true;
    return 1;
}

// Copies a whole image into one of the same size (formats must match to copy).
void CImageWnd::CopySameFormat(const CImageDataInfo& from, CImageDataInfo& to) {
    ImageProcess::CopyImageRect(from, to, 0, 0, 0, 0, from.width, from.height);
}

void CImageWnd::StartRescaleThread() {
    rescale_thread_ = std::make_unique<RescaleThread>(this);
    if (!rescale_thread_->Start()) rescale_thread_.reset();
    rescale_done.Set();
}

// On the rescale thread. Idle only with nothing queued: a request posted while a
// reduction ended would otherwise find the event set, and a flush or a clear would
// not wait for it.
void CImageWnd::SignalRescaleIdle() {
    std::lock_guard<std::mutex> hold(rescale_post_lock_);
    if (!RescalePending()) rescale_done.Set();
}

void CImageWnd::StopRescaleThread() {
    if (!rescale_thread_) return;
    rescale_thread_->Quit();
    rescale_thread_.reset();
    rescale_done.Set();
}

bool CImageWnd::IsReducedReady() {
    // The copies are read under the image lock's read side, which the rescale
    // thread's writes exclude; a reduction in progress is not ready.
    if (rescale_done.Wait(0) != 0 || image_lock.LockRead(0) != 0) return false;
    const bool ready = reduced_complete_ && reduced_display.width == scaled_width &&
                       reduced_display.height == scaled_height && reduced_display.GetPixels();
    image_lock.UnlockRead();
    return ready;
}

void CImageWnd::FreeReducedCopies() {
    reduced_display.Empty();
    reduced_source.Empty();
    reduced_unedited.Empty();
    reduced_mask.Empty();
}

void CImageWnd::RequestRescale() {
    EndLivePreview();
    if (!rescale_thread_) return;
    // A new image's first reduction is awaited: made here, not behind the rescale
    // thread's low priority, once the window has its size.
    if (first_frame_pending_ && client_size[0] > 0 && client_size[1] > 0 && WaitForRescaleIdle(-1)) {
        life_read_write_lock hold(&image_lock, true);
        if (MakeReducedCopies(scaled_width, scaled_height, [] { return false; }) == 1) {
            ++rescales_finished;
            if (m_hWnd) PostMessage(WM_LV_IMGWND_RESCALED, 2, 0);
            return;
        }
    }
    RenderThumbnail();
    const int render_wanted = source_image && !show_unedited ? (first_frame_pending_ ? 2 : 1) : 0;
    auto* request = new RescaleRequest{scaled_width, scaled_height, scale, render_wanted};
    std::lock_guard<std::mutex> hold(rescale_post_lock_);
    rescale_done.Reset();
    if (!platform::PostThreadMessage(rescale_thread_->Id(), IWT_RESCALE, 0, reinterpret_cast<LPARAM>(request))) {
        delete request;
        rescale_done.Set();
    }
}

void CImageWnd::FlushRescale(int wait) {
    if (!rescale_thread_) return;
    if (!IsReducedReady()) {
        if (rescale_done.Wait(0) != 0) platform::PostThreadMessage(rescale_thread_->Id(), IWT_FLUSH, 0, 0);
    }
    if (wait) WaitForRescaleIdle(-1);
}

bool CImageWnd::WaitForRescaleIdle(int limit_ms) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (rescale_done.Wait(kWaitSliceMs) == 0) return true;
        PumpOwnRepaints();
        const auto waited = std::chrono::steady_clock::now() - start;
        if (limit_ms >= 0 && waited >= std::chrono::milliseconds(limit_ms)) return false;
    }
}

bool CImageWnd::LockImageForPreview() {
    // The reduced copies were found ready: a rescale that takes the lock now is a new
    // one, which gives way to the flush at its next step.
    const auto start = std::chrono::steady_clock::now();
    while (image_lock.LockRead(kWaitSliceMs) != 0) {
        PumpOwnRepaints();
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kPreviewWaitMs)) return false;
    }
    return true;
}

void CImageWnd::PumpOwnRepaints() {
    if (!m_hWnd) return;
    MSG msg;
    bool repaint = false;
    while (::PeekMessage(&msg, m_hWnd, WM_LV_DEFERRED_REPAINT, WM_LV_DEFERRED_REPAINT, PM_REMOVE)) repaint = true;
    if (repaint && !redraw_off_) {
        Invalidate(FALSE);
        UpdateWindow();
    }
}

// ---- thumbnails ----

void CImageWnd::BuildThumbnails(bool from_reduced) {
    const CImageDataInfo* base = source_image ? source_image : display_image;
    if (!base) return;
    const int t = std::max(base->width, base->height);
    const int d = std::max(1, std::min(t / 2, 512));
    if (d < t) {
        thumbnail_scale = double(d) / t;
        const int w = ImgView::ScaledLength(base->width, thumbnail_scale);
        const int h = ImgView::ScaledLength(base->height, thumbnail_scale);
        // A reduced copy at least as large is a far cheaper start than the whole image.
        const CImageDataInfo& reduced_base = source_image ? reduced_source : reduced_display;
        if (from_reduced && IsReducedReady() && reduced_base.width >= w && reduced_base.height >= h)
            base = &reduced_base;
        if (source_image) {
            ImageProcess::ResizeImage(*base, source_thumbnail, w, h, ImageProcess::RESIZE_AUTO, nullptr);
            display_thumbnail.CopyFrom(source_thumbnail);
        } else {
            ImageProcess::ResizeImage(*base, display_thumbnail, w, h, ImageProcess::RESIZE_AUTO, nullptr);
        }
        if (mask_image)
            ImageProcess::ResizeImage(*mask_image, mask_thumbnail, w, h, ImageProcess::RESIZE_AUTO, nullptr);
    } else {
        thumbnail_scale = 1.0;
        if (source_image) {
            source_thumbnail.CopyFrom(*source_image);
            display_thumbnail.CopyFrom(*source_image);
        } else {
            display_thumbnail.CopyFrom(*display_image);
        }
        if (mask_image) mask_thumbnail.CopyFrom(*mask_image);
    }
}

void CImageWnd::RenderThumbnail() {
    if (!render_callback || !display_thumbnail.IsValid(true) || !source_thumbnail.IsValid(true)) return;
    in_thumbnail_render = 1;
    // A thumbnail that cannot be rendered keeps the source's copy: nothing better exists.
    std::string failure;
    Render(&display_thumbnail, &source_thumbnail, thumbnail_scale, 0, 0, nullptr, failure);
    if (!failure.empty()) OnRenderFailed(failure);
    in_thumbnail_render = 0;
}

void CImageWnd::RejectFrame() { t_frame_rejected = true; }

bool CImageWnd::Render(CImageDataInfo* destination, CImageDataInfo* source, double scale, int x, int y,
                       CImageDataInfo* full_source, std::string& failure) {
    t_frame_rejected = false;
    try {
        render_callback(this, destination, source, scale, x, y, full_source);
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown";
    }
    return !std::exchange(t_frame_rejected, false) && failure.empty();
}

void CImageWnd::MissFrame() {
    if (!on_thumbnail_) frame_missing_.store(true);
}

// ---- the render thread ----

class CImageWnd::RenderThread {
public:
    explicit RenderThread(CImageWnd* wnd) : wnd_(wnd) {}
    bool Start(int priority) {
        return thread_.Start([this] { return Run(); }, priority);
    }
    DWORD Id() const { return thread_.Id(); }
    int Wait(int ms) { return thread_.Wait(ms); }
    void Join() { thread_.Join(); }

private:
    DWORD Run() {
        platform::ThreadMessage m;
        while (platform::GetThreadMessage(m, 0, 0)) {
            if (m.message != IWT_RENDER) continue;
            while (platform::PeekThreadMessage(m, IWT_RENDER, IWT_RENDER, true)) {
            }
            if (!wnd_->RenderFrame()) return 1;
        }
        return 0;
    }

    CImageWnd* wnd_;
    platform::NativeThread thread_;
};

bool CImageWnd::RenderFrame() {
    CImageDataInfo* source = preview_source_;
    std::string failure;
    // A frame not rendered is never copied: the buffer holds an older frame, of
    // another place or zoom.
    if (Render(&preview_buffer, source, preview_scale_, preview_x, preview_y, preview_full_source_, failure))
        FinishFrame(source);
    else
        MissFrame();
    if (!failure.empty()) {
        render_failure_ = failure;
        render_failed_.store(true);
    }
    ::PostMessage(m_hWnd, WM_LV_DEFERRED_REPAINT, 0, 0);
    return failure.empty();
}

void CImageWnd::FinishFrame(CImageDataInfo* source) {
    {
        std::lock_guard<std::mutex> hold(tools_lock_);
        post_tools_.clear();
        for (IImageWndTool* t : tools)
            if (t->eventMask & IWT_POST_PROCESS) post_tools_.push_back(t);
    }
    for (IImageWndTool* t : post_tools_) t->PostProcessPreview(&preview_buffer, source, preview_x, preview_y);
    life_lock shown(&display_lock);
    ImageProcess::CopyImageRect(preview_buffer, *preview_target_, preview_x, preview_y, 0, 0, preview_buffer.width,
                                preview_buffer.height);
    if (!on_thumbnail_) frame_missing_.store(false);
    ++frames_rendered;
}

// ---- live preview ----

void CImageWnd::BeginLivePreview() {
    if (in_preview || !source_image) return;
    on_thumbnail_ = false;
    if (reduced && !IsReducedReady()) {
        // A reduction that is late or was refused for memory: preview on the
        // thumbnail rather than wait for it.
        WaitForRescaleIdle(kPreviewWaitMs);
        on_thumbnail_ = !IsReducedReady();
    }
    // The image lock guards the reduced copies: a preview of the full-size image reads
    // none, and does not wait for a reduction that still holds the lock.
    const bool reads_reduced = reduced && !on_thumbnail_;
    holds_image_lock_ = reads_reduced && LockImageForPreview();
    if (reads_reduced && !holds_image_lock_) return;
    int x0, y0, w, h;
    if (on_thumbnail_) {
        x0 = y0 = 0;
        w = source_thumbnail.width, h = source_thumbnail.height;
        preview_source_ = &source_thumbnail;
        preview_target_ = &display_thumbnail;
        preview_scale_ = thumbnail_scale;
        preview_full_source_ = nullptr;
    } else if (reduced) {
        x0 = std::max(0, scroll_x), y0 = std::max(0, scroll_y);
        w = std::min(visible_width, reduced_display.width - x0);
        h = std::min(visible_height, reduced_display.height - y0);
        preview_source_ = &reduced_source;
        preview_target_ = &reduced_display;
        preview_scale_ = scale;
        preview_full_source_ = source_image;
    } else {
        x0 = std::max(0, int(std::floor(view_x))), y0 = std::max(0, int(std::floor(view_y)));
        w = std::min(int(std::ceil(double(view_x) + view_width)) - int(std::floor(view_x)), image_width - x0);
        h = std::min(int(std::ceil(double(view_y) + view_height)) - int(std::floor(view_y)), image_height - y0);
        preview_source_ = source_image;
        preview_target_ = display_image;
        preview_scale_ = 1.0;
        preview_full_source_ = source_image;
    }
    const CImageDataInfo& like = *preview_source_;
    if (w <= 0 || h <= 0) {
        if (holds_image_lock_) image_lock.UnlockRead();
        return;
    }
    if (!preview_buffer.Create(w, h, like.channels, like.bytes_per_channel)) {
        MissFrame();
        if (holds_image_lock_) image_lock.UnlockRead();
        Repaint(0, 0);
        return;
    }
    preview_x = x0, preview_y = y0;
    in_preview = 1;
    if (render_callback) {
        render_thread_ = std::make_unique<RenderThread>(this);
        if (!render_thread_->Start(ThreadPriority(render_priority))) {
            // No thread (short of memory for its stack): no frames either.
            render_thread_.reset();
            MissFrame();
            Repaint(0, 0);
        }
    }
}

void CImageWnd::UpdateLivePreview() {
    if (!in_preview) return;
    if (render_callback) {
        if (render_thread_) platform::PostThreadMessage(render_thread_->Id(), IWT_RENDER, 0, 0);
        return;
    }
    // Without a render function the parent renders, here on the UI thread.
    CImageDataInfo* source = preview_source_;
    ImageProcess::CopyImageRect(*source, preview_buffer, 0, 0, preview_x, preview_y, preview_buffer.width,
                                preview_buffer.height);
    NMIMGWNDRENDER record{};
    record.wnd = this;
    record.destination = &preview_buffer;
    record.source = source;
    record.full_source = reduced ? source_image : nullptr;
    record.scale = reduced ? scale : 1.0;
    record.x = preview_x, record.y = preview_y;
    t_frame_rejected = false;
    SendNotify(IWN_RENDER, &record.hdr);
    if (std::exchange(t_frame_rejected, false))
        MissFrame();
    else
        FinishFrame(source);
    Repaint(1, 0);
}

void CImageWnd::EndLivePreview() {
    if (!in_preview) return;
    in_preview = 0;
    if (render_thread_) {
        platform::PostThreadMessage(render_thread_->Id(), WM_QUIT, 0, 0);
        const auto start = std::chrono::steady_clock::now();
        HCURSOR before = nullptr;
        bool waiting_cursor = false;
        while (render_thread_->Wait(kWaitSliceMs) == 1) {
            PumpOwnRepaints();
            if (!waiting_cursor && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kWaitCursorMs)) {
                before = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
                waiting_cursor = true;
            }
        }
        render_thread_->Join();
        render_thread_.reset();
        if (waiting_cursor) ::SetCursor(before);
    }
    if (holds_image_lock_) image_lock.UnlockRead();
    holds_image_lock_ = false;
    if (render_failed_.exchange(false)) OnRenderFailed(render_failure_);
}

void CImageWnd::RunPreviewCycle() {
    BeginLivePreview();
    if (in_preview) first_frame_pending_ = false;
    UpdateLivePreview();
    EndLivePreview();
}

void CImageWnd::OnRenderFailed(const std::string& what) {
    EndLivePreview();
    if (failure_reported_) return;
    failure_reported_ = true;
    NMIMGWNDFAILURE record{};
    record.what = what.c_str();
    SendNotify(IWN_RENDERFAILED, &record.hdr);
}

// ---- the full-quality timer and the unedited image ----

void CImageWnd::OnRerenderTimer() {
    for (int key = 'A'; key <= 'Z'; ++key)
        if (::GetKeyState(key) & 0x8000) return;  // a held shortcut postpones the render
    KillTimer(IDT_IMGWND_RERENDER);
    // A live preview that runs (a slider held still) renders the view itself; a
    // cycle here would end it under its owner.
    if (show_unedited || in_preview) return;
    RunPreviewCycle();
}

void CImageWnd::OnRescaled(int render_wanted) {
    if (!reduced) return;  // a reduction for a zoom already left
    if (!render_wanted || show_unedited || !source_image) {
        Repaint(1, 0);
    } else if (render_wanted == 2 && !in_preview) {
        // A new image's first frame, unless SetImage has rendered it meanwhile.
        KillTimer(IDT_IMGWND_RERENDER);
        if (first_frame_pending_)
            RunPreviewCycle();
        else
            Repaint(1, 0);
    } else {
        SetTimer(IDT_IMGWND_RERENDER, 250);
    }
}

void CImageWnd::SetShowUnedited(int on) {
    if (!display_image || !source_image || (on != 0) == (show_unedited != 0)) return;
    if (on) {
        if (m_hWnd) KillTimer(IDT_IMGWND_RERENDER);
        show_unedited = 1;
        NotifyNavigatorCtrls(7);
        Repaint(1, 0);
    } else {
        show_unedited = shown_by_space = 0;
        NotifyNavigatorCtrls(8);
        RunPreviewCycle();
    }
}

void CImageWnd::SetRawExposurePreview(const RAW_TONE_DATA* data) {
    raw_tone_data = data;
    ApplyRawExposure();
    Repaint(1, 0);
}

}  // namespace LVCTRL
