/*
 * Warps a working copy of the window's image under mouse strokes. Attach makes the copy and a
 * displacement map and shows the copy in the window. BeginStroke freezes the view and wakes a
 * worker thread, which feeds the tracker's screen points through ApplyStrokePoints into the map
 * and draws the result with RenderChanges. EndStroke waits for the worker's last round and saves
 * the state for UndoRedoStroke. While stroke_active_ is set the worker owns map, kernel and brush,
 * so other code has to end the stroke or hold back; display_lock guards the shown pixels.
 */
#include "imageview/tools/liquify_tool.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "imageprocess/copy_blend.h"
#include "imageview/tools/tool_support.h"
#include "platform/window/cursors.h"
#include "platform/window/menu.h"
#include "platform/window/ui_loop.h"
#include "ui/framework/framework_messages.h"
#include "utils/dictionary.h"

namespace LVCTRL::IMGWND_TOOL {

namespace {

// Stands for "no point" in last_position_ and press_point_; tests look at x alone.
constexpr LONG kNone = INT32_MIN;
constexpr int kRenderIntervalMs = 40;
constexpr int kPollMs = 5;

// Keeps the low 32 bits, so a reading may be negative; only the difference between two readings
// has a meaning.
int32_t SteadyMs() {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return int32_t(uint32_t(ms.count()));
}

// With a rate of 0 a timed mode acts on movement alone, like the first two modes.
bool IsTimed(int mode, const LIQUIFY_BRUSH_SETTINGS& s) { return mode >= LIQUIFY_BLOAT && s.rate > 0; }

int MonitorSide() {
    const int side = std::min(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return side > 0 ? side : 1080;
}

}  // namespace

// Two straight pieces meet at size 50, so small sizes change slowly and large ones fast. With a
// monitor side of 1080 at 96 dpi, r0 is 10: size 50 gives 125 * 0.2 + 10 = 35 and size 100 gives
// 135.
double LiquifyScreenRadius(int size, int monitor_side, double dpi) {
    const double r0 = float(10 * dpi / 96), s = std::clamp(size, 1, 100) / 100.0;
    const double f = s <= 0.5 ? 0.4 * s : 0.2 + 1.6 * (s - 0.5);
    return (monitor_side / 8.0 - r0) * f + r0;
}

// Finds the smallest step whose coarser grid, ceil(n / k) squared, fits the limit. For n = 201 and
// 1024 cells, k = 6 gives 34 * 34 = 1156, too many, and k = 7 gives 29 * 29 = 841. At 20 the
// search gives up and the limit may be exceeded.
int LiquifyGridStep(int n, int64_t max_cells) {
    if (int64_t(n) * n <= max_cells) return 1;
    for (int k = 2; k < 20; ++k) {
        const int64_t side = (n + k - 1) / k;
        if (side * side <= max_cells) return k;
    }
    return 20;
}

// Milliseconds between two applications: 250 at rate 0, falling to about 40 at rate 100.
int LiquifyRateInterval(int rate) { return int((0.25 - 0.21 * rate / 100.0) * 1000); }

CLiquifyTool::CLiquifyTool() : clock(SteadyMs) {
    name = "liquify_tool";
    eventMask = 0x2615E74;
}

CLiquifyTool::~CLiquifyTool() {
    // The worker uses this object's members, and destroying a std::thread that is still joinable
    // ends the program.
    StopWorker();
    if (cursor) ::DestroyCursor(cursor);
}

// ---- the brush ----

void CLiquifyTool::SetMode(int new_mode) {
    // Refused during a stroke, as the worker reads mode while it runs.
    if (stroke_active_ || new_mode == mode || new_mode < 0 || new_mode >= kLiquifyModes) return;
    mode = new_mode;
    UpdateBrush();
    SendNotice(LIQUIFY_NOTICE_MODE, 0);
}

void CLiquifyTool::UpdateBrush() {
    // The worker owns the brush while a stroke runs.
    if (stroke_active_ || !imageWnd || !imageWnd->display_image || !(imageWnd->scale > 0)) return;
    const double dpi = imageWnd->m_hWnd ? imageWnd->GetDpiForWindow() : 96;
    const double r = LiquifyScreenRadius(GetBrushSettings().size, MonitorSide(), dpi);
    // The brush keeps its size on screen: a radius of 35 at scale 0.5 covers 70 image pixels,
    // which makes kernel_size 141, odd so that there is a centre cell.
    image_radius = r / imageWnd->scale;
    radius = int(std::nearbyint(image_radius));
    kernel_size = 2 * radius + 1;
    grid_step = LiquifyGridStep(kernel_size, max_kernel_cells);
    const bool dpi_changing = imageWnd->m_hWnd && imageWnd->SendMessage(WM_LV_QUERY_DPI_CHANGING) != 0;
    // The ring depends on the screen radius and the dpi, so zooming alone does not rebuild it.
    if (r != screen_radius || dpi_changing) {
        screen_radius = r;
        RebuildCursor();
    }
}

void CLiquifyTool::RebuildCursor() {
    if (!imageWnd || !imageWnd->m_hWnd) return;
    const double d = imageWnd->GetDpiForWindow() / 96.0;
    const ThemeColorTable* colors = cursor_colors_ ? cursor_colors_ : &GetThemeColorTable();
    HCURSOR old = cursor;
    cursor = MakeRingCursor(screen_radius, d, MonitorSide(), colors);
    imageWnd->SetToolCursor(menu_open ? nullptr : cursor);
    // Shows the new ring at once instead of at the next mouse move.
    if (imageWnd->mouse_inside && !menu_open) ::SetCursor(cursor);
    // The old cursor goes last, once the window has been given the new one.
    if (old && old != cursor) ::DestroyCursor(old);
}

void CLiquifyTool::BuildKernel() {
    // Needs mode, radius, image_radius and reverse_ settled beforehand. ApplyStrokePoints refuses
    // a kernel that does not have kernel_size squared cells.
    kernel_ = BuildLiquifyKernel(mode, radius, image_radius, GetBrushSettings(), reverse_ != 0);
}

// ---- map and pixels ----

POINT CLiquifyTool::ToImage(POINT screen) const {
    // Uses the view frozen by BeginStroke, not the live window, because the worker calls this.
    // With screen_x 100, origin_x 0, scale 2 and view_x 50, screen x 300 becomes 200 / 2 + 50 =
    // 150. The clamp keeps far-off points within LONG.
    const ViewTransform& v = view_;
    const double x = (screen.x - v.screen_x - v.origin_x) / v.scale + v.view_x;
    const double y = (screen.y - v.screen_y - v.origin_y) / v.scale + v.view_y;
    return {LONG(std::clamp(std::nearbyint(x), -1e9, 1e9)), LONG(std::clamp(std::nearbyint(y), -1e9, 1e9))};
}

int CLiquifyTool::ApplyStrokePoints(const std::vector<POINT>& chunk) {
    // A result of 0 tells RunStroke to keep the chunk and offer it again with whatever points
    // follow.
    if (chunk.empty() || map_.Empty() || kernel_.size() != size_t(kernel_size) * kernel_size) return 0;
    const LIQUIFY_BRUSH_SETTINGS& s = GetBrushSettings();
    const bool timed = IsTimed(mode, s);
    const bool have_previous = last_position_.x != kNone;
    // One lone first point has no direction, so modes that act on movement wait for a second.
    if ((mode <= LIQUIFY_PUSH_LEFT || s.rate == 0) && chunk.size() == 1 && !have_previous) return 0;
    // Starting from the last point of the previous applied chunk joins the chunks into one stroke.
    POINT previous = ToImage(have_previous ? last_position_ : chunk.front());
    const int r = radius;
    bool applied = false;
    for (const POINT& screen : chunk) {
        const POINT p = ToImage(screen);
        const bool moved = p.x != previous.x || p.y != previous.y;
        const POINT from = previous;
        previous = p;
        if (!timed && !moved) continue;
        // Skips a brush that misses the map entirely. previous has already moved on, so a stroke
        // coming back in pushes by its latest step and not by the whole way outside. The 64-bit
        // sums cannot overflow.
        if (int64_t(p.x) + r < 0 || int64_t(p.x) - r >= map_.pw || int64_t(p.y) + r < 0 || int64_t(p.y) - r >= map_.ph)
            continue;
        LiquifyCell push{};
        if (mode == LIQUIFY_FORWARD_WARP) {
            // The step taken backwards: going from (10, 10) to (13, 10) gives (-3, 0).
            push = {float(from.x - p.x), float(from.y - p.y)};
        } else if (mode == LIQUIFY_PUSH_LEFT) {
            // The step turned by a quarter: going from (10, 10) to (13, 10) gives (0, 3), and
            // Shift makes it (0, -3).
            push = {float(from.y - p.y), float(p.x - from.x)};
            if (reverse_) push = {-push.x, -push.y};
        }
        const int32_t now = clock();
        // applied_once_ lets a stroke's first application through without waiting. Points that
        // come too soon are passed over.
        if (timed && applied_once_ && now - last_apply_ms_ < LiquifyRateInterval(s.rate)) continue;
        // Reconstruct alone does not mark the image as changed.
        if (mode != LIQUIFY_RECONSTRUCT) modified = 1;
        last_apply_ms_ = now;
        applied_once_ = true;
        map_.Apply(p.x, p.y, mode, kernel_, r, grid_step, push);
        applied = true;
    }
    // Kept in screen coordinates and moved on only when something was applied, so movement still
    // waiting is not lost.
    if (applied) last_position_ = chunk.back();
    return applied ? 1 : 0;
}

bool CLiquifyTool::RenderChanges(RECT* changed) {
    if (!imageWnd || !original_ || map_.DirtyEmpty()) return false;
    RECT done{};
    {
        // Rendering and copying to the display share one hold of the lock, so a paint that takes
        // it finds both done or neither.
        life_lock hold(&imageWnd->display_lock);
        // Samples the untouched original through the map, so the loss from resampling does not add
        // up stroke after stroke.
        done = map_.Render(*original_, working_, grid_step);
        if (done.right > done.left) ShowRect(done);
    }
    // Set even when nothing was drawn, so the next attempt also waits for the interval.
    last_render_ms_ = clock();
    if (done.right <= done.left) return false;
    if (changed) *changed = done;
    ++renders;
    return true;
}

RECT CLiquifyTool::ClientRectOf(const RECT& image_rect) const {
    // Two pixels of room for the rounding of the view and the display's scaling; the
    // sides stay within what a message's 16-bit halves carry.
    const ViewTransform& v = view_;
    const auto side = [](double client) { return LONG(std::clamp(client, 0.0, 32767.0)); };
    // Near sides round down and far sides up, so the rectangle can only grow. With view_x 50,
    // scale 2 and origin_x 0, image columns 60 to 70 become 18 to 42.
    return {side(std::floor((image_rect.left - v.view_x) * v.scale + v.origin_x) - 2),
            side(std::floor((image_rect.top - v.view_y) * v.scale + v.origin_y) - 2),
            side(std::ceil((image_rect.right - v.view_x) * v.scale + v.origin_x) + 2),
            side(std::ceil((image_rect.bottom - v.view_y) * v.scale + v.origin_y) + 2)};
}

void CLiquifyTool::ShowRect(const RECT& rc) {
    if (target_.reduced) {
        CopyToReduced(rc);
        return;
    }
    CImageDataInfo* display = target_.display;
    // A window that shows its source itself has no copy to write into.
    if (!display || display == &working_ || display == original_) return;
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (target_.render) {
        // The callback draws into a separate buffer, so if it throws midway the display is still
        // whole when the plain copy below takes over.
        CImageDataInfo developed(w, h, display->channels, display->bytes_per_channel, IMAGE_STORAGE_BUFFER);
        try {
            target_.render(imageWnd, &developed, &working_, 1.0, rc.left, rc.top, &working_);
            ImageProcess::CopyImageRect(developed, *display, rc.left, rc.top, 0, 0, w, h);
            return;
        } catch (...) {
            // A failing develop shows the warped pixels undeveloped rather than none;
            // the window reports the failure on its next frame.
        }
    }
    ImageProcess::CopyImageRect(working_, *display, rc.left, rc.top, rc.left, rc.top, w, h);
}

void CLiquifyTool::CopyToReduced(const RECT& rc) {
    // A reduction in progress owns the reduced copies; the next frame shows the stroke.
    if (imageWnd->image_lock.LockRead(0) != 0) return;
    CImageDataInfo& reduced = imageWnd->reduced_display;
    const double s = target_.scale;
    // Covers each reduced pixel the rectangle touches: columns 101 to 109 at scale 0.25 give x0 =
    // 25 and x1 = 28, which is pixels 25 to 27.
    const int x0 = std::max(0, int(std::floor(rc.left * s))), y0 = std::max(0, int(std::floor(rc.top * s)));
    const int x1 = std::min(reduced.width, int(std::floor(rc.right * s)) + 1);
    const int y1 = std::min(reduced.height, int(std::floor(rc.bottom * s)) + 1);
    if (x0 < x1 && y0 < y1 && reduced.GetPixels() && s > 0) {
        CImageDataInfo sampled(x1 - x0, y1 - y0, working_.channels, working_.bytes_per_channel, IMAGE_STORAGE_BUFFER);
        const int pixel = working_.channels * working_.bytes_per_channel;
        for (int y = y0; y < y1; ++y) {
            uint8_t* row = sampled.GetPixelPtr(0, y - y0);
            for (int x = x0; x < x1; ++x) SampleLiquifyPixel(working_, x / s, y / s, row + size_t(x - x0) * pixel);
        }
        bool copied = false;
        if (target_.render) {
            CImageDataInfo developed(x1 - x0, y1 - y0, reduced.channels, reduced.bytes_per_channel,
                                     IMAGE_STORAGE_BUFFER);
            try {
                target_.render(imageWnd, &developed, &sampled, s, 0, 0, &working_);
                copied = ImageProcess::CopyImageRect(developed, reduced, x0, y0, 0, 0, x1 - x0, y1 - y0);
            } catch (...) {
            }
        }
        // Reached with copied false when there is no callback, it threw or its copy failed; the
        // undeveloped samples are shown then.
        if (!copied) ImageProcess::CopyImageRect(sampled, reduced, x0, y0, 0, 0, x1 - x0, y1 - y0);
    }
    imageWnd->image_lock.UnlockRead();
}

void CLiquifyTool::RefreshWindow() {
    if (!imageWnd || !imageWnd->display_image) return;
    if (imageWnd->reduced) imageWnd->RequestRescale();
    else RenderOneFrame(imageWnd);
}

void CLiquifyTool::SetWindowSource(CImageDataInfo* image) {
    // Reductions read the source under the image lock: one in progress (or asked for, as
    // by a reset) ends first, so it never reads a working copy that is replaced or gone.
    imageWnd->FlushRescale(1);
    // Image lock first, then display lock. CopyToReduced asks for the image lock with the display
    // lock already held, so it has to give up there rather than wait.
    life_read_write_lock images(&imageWnd->image_lock, true);
    life_lock shown(&imageWnd->display_lock);
    imageWnd->source_image = image;
}

// ---- stroke files ----

void CLiquifyTool::SetTempFolder(const char* folder) { files_.SetFolder(folder); }

void CLiquifyTool::SaveStrokeState() {
    if (!map_.Empty()) files_.Save(stroke_number, working_, map_);
}

void CLiquifyTool::LoadStrokeState(int number) {
    StrokeFileError e;
    {
        // Load writes straight into the pixels on show. The lock is released before RefreshWindow.
        life_lock hold(&imageWnd->display_lock);
        e = files_.Load(number, working_, map_);
    }
    if (e != StrokeFileError::None) return;
    stroke_number = number;
    RefreshWindow();
}

int CLiquifyTool::UndoRedoStroke() {
    const std::vector<int> stored = files_.Stored();
    if (stored.size() < 2 || stroke_active_ || !imageWnd) return stored.size() < 2 ? 0 : 1;
    // The two stored states swap places: with {3, 4}, a call at 4 loads 3 and a call at 3 loads 4.
    if (stroke_number == stored[1]) LoadStrokeState(stored[0]);
    else if (stroke_number == stored[0]) LoadStrokeState(stored[1]);
    SendNotice(LIQUIFY_NOTICE_STATE, 0);
    return 1;
}

// ---- lifecycle ----

void CLiquifyTool::Reset() {
    // Ends the worker's round first, since the map and the pixels are rewritten below.
    if (stroke_active_) EndStroke();
    if (modified && imageWnd && original_ && working_.GetPixels()) {
        {
            life_lock hold(&imageWnd->display_lock);
            ImageProcess::CopyImageRect(*original_, working_, 0, 0, 0, 0, working_.width, working_.height);
        }
        RefreshWindow();
    }
    if (imageWnd && imageWnd->display_image && !map_.Empty()) map_.SetIdentity();
    last_position_ = {kNone, kNone};
    stroke_number = 0;
    const int was_modified = modified;
    modified = 0;
    files_.DeleteAll();
    // State 0 is the untouched picture, which an undo of the first stroke goes back to.
    SaveStrokeState();
    // Sent last, so whoever receives it finds the tool already reset.
    if (was_modified) SendNotice(LIQUIFY_NOTICE_STATE, 0);
}

void CLiquifyTool::Attach(CImageWnd* wnd) {
    IImageWndTool::Attach(wnd);
    CImageDataInfo* picture = wnd->source_image ? wnd->source_image : wnd->display_image;
    original_ = nullptr;
    working_.Empty();
    map_.Clear();
    if (picture && picture->GetPixels() && (picture->bytes_per_channel == 1 || picture->bytes_per_channel == 2) &&
        map_.Create(picture->width, picture->height)) {
        working_.CopyFrom(*picture);
        if (working_.GetPixels()) {
            // Only a pointer is kept, so the picture must outlive the attachment. saved_source_
            // may be null, and Detach puts back just that.
            original_ = picture;
            saved_source_ = wnd->source_image;
            SetWindowSource(&working_);
        } else {
            map_.Clear();
        }
    }
    StartWorker();
    if (!tracker_.IsRunning() && tracker_.Start(&tracker_, THREAD_PRIORITY_HIGHEST)) tracker_.start.Set();
    UpdateBrush();
    Reset();
    Calibrate();
}

void CLiquifyTool::Detach() {
    if (stroke_active_) {
        // Switched off mid-stroke: the worker drops the rest of the stroke and ends.
        tracker_.tracking.Reset();
        tracker_.stroke_end.Set();
        stroke_active_ = 0;
        last_position_ = press_point_ = {kNone, kNone};
        SendNotice(LIQUIFY_NOTICE_ENDED, 0);
    }
    // Joins the worker before the map, the kernel and the window source it uses are taken away.
    // Its quit flag also makes RunStroke leave without a last render.
    StopWorker();
    tracker_.Stop();
    files_.DeleteAll();
    kernel_ = {};
    map_.Clear();
    // Puts the old source back only if the window still shows the working copy; a source set
    // meanwhile by others is kept.
    if (imageWnd && original_ && imageWnd->source_image == &working_) SetWindowSource(saved_source_);
    original_ = nullptr;
    if (cursor) {
        if (imageWnd) imageWnd->SetToolCursor(nullptr);
        ::DestroyCursor(cursor);
        cursor = nullptr;
    }
    // No brush has radius 0, so the next UpdateBrush with an image is bound to build a new cursor.
    screen_radius = 0;
    IImageWndTool::Detach();
}

void CLiquifyTool::Calibrate() {
    // Measures how fast this machine applies a kernel, and only once: a positive time_per_cell
    // ends later calls here.
    if (!imageWnd || map_.Empty() || time_per_cell > 0) return;
    const int w = map_.width, h = map_.height;
    if (std::min(w, h) <= 64) return;
    const int saved_mode = mode, saved_radius = radius, saved_size = kernel_size, saved_step = grid_step;
    const double saved_image_radius = image_radius;
    // Set directly and not through SetMode, which would send a notice and recompute the brush.
    mode = LIQUIFY_FORWARD_WARP;
    radius = std::max(16, std::min(w, h) / 4);
    image_radius = radius;
    kernel_size = 2 * radius + 1;
    grid_step = 1;
    BuildKernel();
    // Identity view: the chunk is in image pixels.
    const ViewTransform saved_view = view_;
    view_ = {};
    const POINT centre{w / 2, h / 2};
    // Forward warp needs movement, so the chunk holds two neighbouring points; the first merely
    // sets the start, and the second is the one application being timed.
    const std::vector<POINT> chunk{centre, w >= h ? POINT{centre.x + 1, centre.y} : POINT{centre.x, centre.y + 1}};
    const auto start = std::chrono::steady_clock::now();
    int runs = 0;
    std::chrono::duration<double, std::milli> elapsed{};
    do {
        // Without this, a later run would start from the second point, step back and forth, and
        // apply the kernel twice while being counted once.
        last_position_ = {kNone, kNone};
        ApplyStrokePoints(chunk);
        ++runs;
        elapsed = std::chrono::steady_clock::now() - start;
    } while (elapsed.count() < 100);
    time_per_cell = elapsed.count() / runs / (double(kernel_size) * kernel_size);
    // Allows about half a millisecond per application: at 0.00001 ms per cell that is 50000 cells,
    // so kernels up to 223 wide keep a grid step of 1.
    max_kernel_cells = std::max<int64_t>(1024, std::llround(0.5 / time_per_cell));
    view_ = saved_view;
    last_position_ = {kNone, kNone};
    applied_once_ = false;
    // Only the map was touched: no pixel to put back, nothing to tell.
    modified = 0;
    // With modified cleared this copies no pixels and sends no notice, but it clears the test warp
    // from the map and saves state 0 afresh.
    Reset();
    mode = saved_mode, radius = saved_radius, kernel_size = saved_size, grid_step = saved_step;
    image_radius = saved_image_radius;
    // Works out grid_step again for the new cell limit. The saved values go back first because
    // this call may return early.
    UpdateBrush();
}

// ---- the worker ----

void CLiquifyTool::StartWorker() {
    if (worker_.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        quit_ = stroke_begin_ = stroke_end_ = false;
        stroke_done_ = true;
    }
    worker_ = std::thread([this] { WorkerMain(); });
}

void CLiquifyTool::StopWorker() {
    if (!worker_.joinable()) return;
    {
        // The flag changes under the mutex, so the worker cannot miss the wake between testing its
        // condition and falling asleep.
        std::lock_guard<std::mutex> hold(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void CLiquifyTool::WorkerMain() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return quit_ || stroke_begin_; });
        if (quit_) return;
        stroke_begin_ = false;
        // RunStroke locks this mutex itself, and EndStroke needs it to announce the end, so it
        // must be free during the stroke.
        lock.unlock();
        RunStroke();
        lock.lock();
        stroke_done_ = true;
        wake_.notify_all();
    }
}

bool CLiquifyTool::TakeTrackedPoints(std::vector<POINT>& chunk, uint64_t& taken) {
    life_lock hold(&tracker_.lock);
    // taken counts the points already handed over: with 10 taken and 14 recorded, points 10 to 13
    // are added. The count is held to the buffer's size.
    const uint64_t count = std::min<uint64_t>(tracker_.count, tracker_.points.size());
    if (count <= taken) return false;
    chunk.insert(chunk.end(), tracker_.points.begin() + ptrdiff_t(taken), tracker_.points.begin() + ptrdiff_t(count));
    taken = count;
    return true;
}

void CLiquifyTool::RunStroke() {
    const auto ending = [&](bool* quitting) {
        std::lock_guard<std::mutex> hold(mutex_);
        *quitting = quit_;
        return stroke_end_ || quit_;
    };
    bool quitting = false;
    // A reduction under way is waited for in slices, so that an end or a quit gets through.
    while (target_.reduced && !ending(&quitting) && imageWnd->rescale_done.Wait(10) != 0) {
    }
    BuildKernel();
    const bool timed = IsTimed(mode, GetBrushSettings());
    std::vector<POINT> chunk;
    uint64_t taken = 0;
    for (;;) {
        // Read before the points are fetched. EndStroke stops the tracking before it sets
        // stroke_end_, so this round still collects what came in before the end.
        const bool last_round = ending(&quitting);
        // Leaves without applying or drawing the rest, for the tool is being switched off.
        if (quitting) return;
        TakeTrackedPoints(chunk, taken);
        // A still pointer keeps the timed modes acting at their rate.
        if (chunk.empty() && timed && last_position_.x != kNone) chunk.push_back(last_position_);
        if (ApplyStrokePoints(chunk)) chunk.clear();
        RECT changed{};
        // The last round draws whether or not the interval has passed. The repaint is posted and
        // not sent, because the window's thread may be waiting in EndStroke.
        if ((last_round || clock() - last_render_ms_ >= kRenderIntervalMs) && RenderChanges(&changed) && target_.wnd) {
            // Only the changed part of the view is painted again.
            const RECT c = ClientRectOf(changed);
            ::PostMessage(target_.wnd, WM_LV_DEFERRED_REPAINT, WPARAM(MAKELPARAM(WORD(c.left), WORD(c.top))),
                          MAKELPARAM(WORD(c.right), WORD(c.bottom)));
        }
        if (last_round) return;
        // Wakes for the next render when it falls due before the next poll.
        const int32_t until_render = kRenderIntervalMs - (clock() - last_render_ms_);
        // If the last render was 37 ms ago the wait is 3 ms, if it was 10 ms ago it is 5 ms, and
        // an overdue render waits 1 ms.
        const int wait_ms = std::clamp(until_render, 1, kPollMs);
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return stroke_end_ || quit_; });
    }
}

// ---- strokes ----

void CLiquifyTool::BeginStroke(UINT, CPoint point) {
    if (stroke_active_ || !imageWnd || !original_ || map_.Empty() || !worker_.joinable()) return;
    double ix = 0, iy = 0;
    imageWnd->ClientToImage(point.x, point.y, &ix, &iy);
    press_point_ = {LONG(std::floor(ix)), LONG(std::floor(iy))};
    POINT origin{0, 0};
    imageWnd->ClientToScreen(&origin);
    // View and target are copied so that the worker never reads the window's view fields while
    // they change.
    view_ = {double(origin.x), double(origin.y), double(imageWnd->origin_x), double(imageWnd->origin_y),
             imageWnd->scale,  imageWnd->view_x, imageWnd->view_y};
    target_ = {imageWnd->display_image, imageWnd->reduced, imageWnd->scale, imageWnd->render_callback,
               imageWnd->m_hWnd};
    POINT screen = point;
    imageWnd->ClientToScreen(&screen);
    tracker_.BeginTrack(screen.x, screen.y, IsTimed(mode, GetBrushSettings()));
    last_position_ = {kNone, kNone};
    applied_once_ = false;
    // Marks left from before the stroke are dropped, so the first render covers this stroke's
    // cells alone.
    map_.ClearDirty();
    stroke_active_ = 1;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // stroke_done_ falls together with the start signal; otherwise an EndStroke right after
        // this could take the old value and not wait at all.
        stroke_end_ = stroke_done_ = false;
        stroke_begin_ = true;
    }
    wake_.notify_all();
    SendNotice(LIQUIFY_NOTICE_STARTED, 0);
}

void CLiquifyTool::EndStroke() {
    if (!stroke_active_) return;
    // The tracker is stopped before the worker is told to end, so the last round finds no more
    // points arriving.
    tracker_.tracking.Reset();
    tracker_.stroke_end.Set();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        stroke_end_ = true;
        wake_.notify_all();
        // The worker's last round is one application of what is left and one render;
        // it never waits for this thread.
        wake_.wait(lock, [&] { return stroke_done_; });
    }
    last_position_ = press_point_ = {kNone, kNone};
    stroke_active_ = 0;
    SendNotice(LIQUIFY_NOTICE_ENDED, 0);
    // modified stays set from earlier strokes, so a reconstruct after a warp is saved too. After
    // an undo from 2 to 1 the next stroke is number 2 again and replaces the undone state.
    if (modified) {
        ++stroke_number;
        SaveStrokeState();
    }
    if (imageWnd && imageWnd->display_image && imageWnd->source_image) RefreshWindow();
}

// ---- protocol ----

void CLiquifyTool::OnImageSet() { UpdateBrush(); }
void CLiquifyTool::OnScaleChanged() { UpdateBrush(); }
void CLiquifyTool::OnSize(int, int) { UpdateBrush(); }

int CLiquifyTool::OnSetCursor(CPoint) {
    if (imageWnd->right_down) return 0;
    if (!cursor && !menu_open) RebuildCursor();
    imageWnd->SetToolCursor(menu_open ? nullptr : cursor);
    return 1;
}

int CLiquifyTool::OnLButtonDown(UINT flags, CPoint point) {
    // Shift counts at the press and holds for the whole stroke, since the kernel is built once at
    // its start.
    reverse_ = (flags & MK_SHIFT) ? 1 : 0;
    BeginStroke(flags, point);
    return 1;
}

int CLiquifyTool::OnLButtonUp(UINT, CPoint) {
    if (!stroke_active_) return 0;
    EndStroke();
    // Cleared after EndStroke, because the worker's last round still reads it.
    reverse_ = 0;
    return 1;
}

int CLiquifyTool::BeginDrag(UINT, CPoint) { return stroke_active_; }

int CLiquifyTool::OnMouseWheel(UINT flags, short delta, CPoint) {
    if (stroke_active_) return 1;
    if (!(flags & (MK_SHIFT | MK_CONTROL))) {
        LIQUIFY_BRUSH_SETTINGS& s = GetBrushSettings();
        // One wheel message is one step of 2, however large delta is: 99 goes to 100 and 2 goes to
        // 1.
        s.size = std::clamp(s.size + (delta > 0 ? 2 : -2), 1, 100);
    }
    UpdateBrush();
    SendNotice(LIQUIFY_NOTICE_SIZE, 0);
    return 1;
}

void CLiquifyTool::OnMouseEnter(UINT, CPoint) { imageWnd->Repaint(0, 0); }

int CLiquifyTool::OnKeyDown(UINT key, UINT, UINT) {
    if (stroke_active_) return 0;
    if (CancelOnEscape(this, key)) return 1;
    if (key >= '1' && key <= '6') {
        // The key '3' gives mode 2; the numeric keypad below follows the same count.
        SetMode(int(key - '1'));
        return 1;
    }
    if (key >= VK_NUMPAD0 + 1 && key <= VK_NUMPAD0 + 6) {
        SetMode(int(key - VK_NUMPAD0 - 1));
        return 1;
    }
    // Enter sends the notice but still returns 0, unlike the mode keys.
    if (key == VK_RETURN) SendNotice(LIQUIFY_NOTICE_CLOSE, 0);
    return 0;
}

// ---- context menu ----

void CLiquifyTool::BuildContextMenu(CMenu& menu) const {
    const auto text = [](const wchar_t* key) { return std::wstring(localization::dictionary::LookupText(key)); };
    menu.AppendMenu(MF_STRING, 10, text(L"IDS_RESET").c_str());
    menu.AppendMenu(MF_STRING, 11, text(L"IDS_APPLY").c_str());
    menu.AppendMenu(MF_SEPARATOR);
    static const wchar_t* const kModes[kLiquifyModes] = {
        L"IDS_IWT_LIQUIFY_FORWARD_WARP", L"IDS_IWT_LIQUIFY_PUSH_LEFT", L"IDS_IWT_LIQUIFY_BLOAT",
        L"IDS_IWT_LIQUIFY_PUCKER",       L"IDS_IWT_LIQUIFY_TWIRL",     L"IDS_IWT_LIQUIFY_RECONSTRUCT"};
    for (int i = 0; i < kLiquifyModes; ++i) {
        const std::wstring item = text(kModes[i]) + L"\t[&" + std::to_wstring(i + 1) + L"]";
        // Ids 1 to 6 are mode + 1, which RunMenuCommand takes back off; 10 and 11 lie clear of
        // them. An id of 0 matches no command there.
        menu.AppendMenu(MF_STRING | (i == mode ? MF_CHECKED : 0), UINT_PTR(i + 1), item.c_str());
    }
}

void CLiquifyTool::RunMenuCommand(UINT id) {
    if (id >= 1 && id <= UINT(kLiquifyModes)) SetMode(int(id) - 1);
    else if (id == 10) Reset();
    else if (id == 11) SendNotice(LIQUIFY_NOTICE_CLOSE, 0);
}

int CLiquifyTool::OnRightClick(UINT, CPoint point) {
    if (stroke_active_) return 1;
    CMenu menu;
    if (menu.CreatePopupMenu()) {
        BuildContextMenu(menu);
        RunMenuCommand(TrackToolMenu(imageWnd, menu, point, &menu_open));
    }
    // Gives the window its ring back, which is withheld while menu_open is set.
    RebuildCursor();
    return 1;
}

}  // namespace LVCTRL::IMGWND_TOOL
