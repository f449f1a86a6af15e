/*
 * Paints brush strokes over an image window: pointer points become stamps blended into a canvas
 * the size of the image, and the changed part of the photo is rendered again after each group of
 * points. The UI thread starts a stroke by copying view and settings and setting an event; the
 * stroke thread then takes points from the tracker, and EndStroke waits for it to finish. A
 * builder thread remakes the stamps when the wanted parameters change, and stamp_lock_ keeps it
 * from swapping them during a stroke. Attach starts the threads and StopThreads must end them
 * before the window or the canvas goes.
 */
#include "imageview/tools/brush_tool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "imageprocess/copy_blend.h"
#include "imageview/tools/tool_support.h"
#include "platform/window/cursors.h"
#include "platform/window/monitors.h"
#include "platform/window/ui_loop.h"
#include "ui/framework/framework_messages.h"

namespace LVCTRL::IMGWND_TOOL {

namespace {

// Stands for "no point yet" in last_point_: the stroke has not painted a group so far.
constexpr POINT kNone{INT32_MIN, INT32_MIN};
constexpr int kGroupPoints = 5;
// A group with fewer points waits for one display refresh after the previous group: the
// points that arrive while a frame renders are painted together by the next one, so the
// frame rate follows the render's speed, never a fixed interval.
constexpr auto kGroupInterval = std::chrono::milliseconds(16);
// How often the stroke thread looks for new points and for the stroke's end.
constexpr int kPollMs = 4;
// How long the UI thread waits for the stroke thread to take or finish a stroke
// before it abandons what is left; and for the threads to end.
constexpr int kTakeLimitMs = 2000;
constexpr int kFinishLimitMs = 5000;
// Bounds the stroke thread's wait for a rescale in progress; when it runs out the stroke goes on
// all the same.
constexpr int kReducedWaitMs = 1000;

bool IsNone(POINT p) { return p.x == kNone.x && p.y == kNone.y; }

// The shorter side of the monitor nearest to the window, so a brush size means the same share of
// the screen in either orientation. 1080 stands in when there is no window or the monitor cannot
// be read.
int MonitorSide(CImageWnd* wnd) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (wnd && wnd->m_hWnd && GetMonitorInfoW(MonitorFromWindow(wnd->m_hWnd, MONITOR_DEFAULTTONEAREST), &info)) {
        const int side = std::min(info.rcMonitor.right - info.rcMonitor.left, info.rcMonitor.bottom - info.rcMonitor.top);
        if (side > 0) return side;
    }
    return 1080;
}

// The rectangle union, an empty rectangle counting as none.
void Widen(RECT& r, int left, int top, int right, int bottom) {
    // Without this case a fresh rectangle of zeros would pull the union to the origin: adding
    // 50..60 to it would give 0..60.
    if (r.right <= r.left || r.bottom <= r.top) {
        r = {left, top, right, bottom};
        return;
    }
    r = {std::min(r.left, left), std::min(r.top, top), std::max(r.right, right), std::max(r.bottom, bottom)};
}

// Whether `count` 16-bit samples from `p` are all 0: read a word of four at a time, the
// release of a stroke reads the whole canvas.
bool SamplesZero(const uint8_t* p, int count) {
    uint64_t any = 0;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        // Copied through memcpy because the row's first sample need not lie on an 8-byte boundary.
        uint64_t word;
        std::memcpy(&word, p + 2 * size_t(i), 8);
        any |= word;
    }
    for (; i < count; ++i) {
        uint16_t sample;
        std::memcpy(&sample, p + 2 * size_t(i), 2);
        any |= sample;
    }
    return any == 0;
}

// Clamps a settings record read from outside.
CBrushTool::BRUSHINFO Clamped(const CBrushTool::BRUSHINFO& b) {
    CBrushTool::BRUSHINFO c = b;
    c.size = std::clamp(c.size, 1, 100);
    c.feather = std::clamp(c.feather, 0, 100);
    c.flow = std::clamp(c.flow, 0, 100);
    c.opacity = std::clamp(c.opacity, 0, 100);
    return c;
}

}  // namespace

double BrushScreenRadius(int size, int monitor_side) {
    // Two straight pieces that meet at 0.2 for size 50, the upper one four times as steep. On a
    // side of 1080, size 50 gives 0.2 * 1080 * 0.125 = 27 pixels and size 100 gives 135.
    const double s = std::clamp(size, 1, 100) / 100.0;
    const double f = s <= 0.5 ? 0.4 * s : 0.2 + 1.6 * (s - 0.5);
    return f * monitor_side * 0.125;
}

CBrushTool::CBrushTool() : current(&own_settings), canvas_data_(&canvas_array_[0]) {
    name = "brush";
    eventMask = 0x2615E74;
    // Set directly, because SetPaintCallback would raise own_callback_ for this default as well.
    paint_callback_ = &CBrushTool::RerenderThroughWindow;
    ResetCanvas();
}

CBrushTool::~CBrushTool() {
    // The threads work on this object's members, so they must have ended before any member is
    // destroyed.
    StopThreads();
    if (cursor_) ::DestroyCursor(cursor_);
}

void CBrushTool::SetPaintCallback(PaintCallback callback) {
    own_callback_ = bool(callback);
    paint_callback_ = std::move(callback);
}

// ---- canvas ----

void CBrushTool::ResetCanvas() {
    canvas_data_->canvas.Create(0, 0, 0, 0);
    canvas_data_->display_canvas.Create(0, 0, 0, 0);
    canvas_data_->edit_region = nullptr;
    canvas_data_->painted = 0;
    canvas_data_->content = {};
    // A new serial makes IsCanvasCopy refuse any copy taken before.
    ++canvas_serial_;
}

// Starts the canvas afresh at the image's size and copies the region into it at the region's own
// position. The content rectangle then begins as the region's rectangle and strokes only widen it.
// Without a window the size is 0 by 0.
void CBrushTool::SetEditRegion(CSelectedRegion* region, int rerender) {
    CANVASDATA& d = *canvas_data_;
    const int w = imageWnd ? imageWnd->image_width : 0, h = imageWnd ? imageWnd->image_height : 0;
    d.canvas.Create(0, 0, w, h);
    d.edit_region = nullptr;
    d.content = {};
    ++canvas_serial_;
    if (region && region->IsValid() && d.canvas.IsValid()) {
        ImageProcess::CopyImageRect(region->mask, d.canvas.mask, region->x, region->y, 0, 0, region->mask.width,
                                    region->mask.height);
        d.edit_region = region;
        Widen(d.content, region->x, region->y, region->x + region->mask.width, region->y + region->mask.height);
    }
    // The display canvas is derived from the full one, so it has to follow before anything is
    // rendered.
    RebuildDisplayCanvas();
    if (rerender && imageWnd) RenderOneFrame(imageWnd);
}

// Returns the canvas trimmed to what is not zero, in a region placed at the matching image
// position. Null means that the canvas is not valid or that the region could not be made or
// filled.
std::shared_ptr<CSelectedRegion> CBrushTool::CopyCanvasContent() {
    const CANVASDATA& d = *canvas_data_;
    if (!d.canvas.IsValid()) return nullptr;
    const CSelectedRegion& canvas = d.canvas;
    // From here on the bounds are relative to the canvas. An empty content rectangle gives an
    // empty span of rows, so the loop below checks each row in full.
    int left = std::max<int>(d.content.left - canvas.x, 0), top = std::max<int>(d.content.top - canvas.y, 0);
    int right = std::clamp<int>(d.content.right - canvas.x, left, canvas.mask.width);
    int bottom = std::clamp<int>(d.content.bottom - canvas.y, top, canvas.mask.height);
    // The canvas is public: when something else wrote outside the rectangle, all of it is
    // read. Reading for zeros costs far less than copying.
    const auto zero = [&](int y, int x0, int x1) {
        return SamplesZero(canvas.mask.GetPixelPtr(0, y) + 2 * size_t(x0), x1 - x0);
    };
    for (int y = 0; y < canvas.mask.height; ++y) {
        const bool inside = y >= top && y < bottom;
        if (inside ? zero(y, 0, left) && zero(y, right, canvas.mask.width) : zero(y, 0, canvas.mask.width)) continue;
        left = top = 0, right = canvas.mask.width, bottom = canvas.mask.height;
        break;
    }
    // Outside the content rectangle the canvas holds zeros, so the bounds of what is not
    // zero inside it are those of the whole canvas; the part is copied once, trimmed.
    RECT box{right, bottom, left, top};
    // The box starts turned inside out, so the first row with content sets all four sides. A
    // single sample at column 12 of row 7 gives {12, 7, 13, 8}.
    for (int y = top; y < bottom; ++y) {
        if (zero(y, left, right)) continue;
        const auto* row = reinterpret_cast<const uint16_t*>(canvas.mask.GetPixelPtr(0, y));
        // Neither scan needs a bound: zero() has just found a sample other than 0 in this row.
        int first = left, last = right - 1;
        while (row[first] == 0) ++first;
        while (row[last] == 0) --last;
        box = {std::min<int>(box.left, first), std::min<int>(box.top, y), std::max<int>(box.right, last + 1), y + 1};
    }
    auto region = std::make_shared<CSelectedRegion>();
    if (box.right <= box.left) {
        // Nothing painted: a zero pixel at the canvas's origin.
        if (!region->Create(canvas.x, canvas.y, 1, 1)) return nullptr;
    } else if (!region->Create(canvas.x + box.left, canvas.y + box.top, box.right - box.left, box.bottom - box.top) ||
               !ImageProcess::CopyImageRect(canvas.mask, region->mask, 0, 0, box.left, box.top, box.right - box.left,
                                            box.bottom - box.top)) {
        return nullptr;
    }
    // Remembered for IsCanvasCopy together with the serial. The reference is weak, so the caller
    // alone decides how long the copy lives.
    content_copy_ = region;
    copy_serial_ = canvas_serial_;
    return region;
}

// True only for the very object CopyCanvasContent returned last, and only while the serial stands
// still. ResetCanvas, SetEditRegion and BeginStroke raise it, so code that changes the canvas in a
// new way has to do the same.
bool CBrushTool::IsCanvasCopy(const std::shared_ptr<CSelectedRegion>& region) const {
    return region && copy_serial_ == canvas_serial_ && content_copy_.lock() == region;
}

// Exchanges the edit region without touching the full canvas or its content rectangle; nothing is
// read from the region itself. Only the display canvas is refreshed, from the ready copy when
// there is one and otherwise by scaling.
void CBrushTool::AdoptEditRegion(CSelectedRegion* region, const CSelectedRegion* display_copy) {
    CANVASDATA& d = *canvas_data_;
    d.edit_region = region;
    if (!imageWnd || !imageWnd->reduced || !d.display_canvas.IsValid()) return;
    if (!display_copy || !display_copy->IsValid()) {
        RebuildDisplayCanvas();
        return;
    }
    // Read before Create replaces the mask they belong to.
    const int w = d.display_canvas.mask.width, h = d.display_canvas.mask.height;
    if (!d.display_canvas.Create(0, 0, w, h)) return;
    ImageProcess::CopyImageRect(display_copy->mask, d.display_canvas.mask, display_copy->x, display_copy->y, 0, 0,
                                display_copy->mask.width, display_copy->mask.height);
}

// The display canvas has pixels only while the window shows a reduced image. If scaling fails it
// is emptied, and the painting code then falls back to the full canvas through its IsValid test.
void CBrushTool::RebuildDisplayCanvas() {
    CANVASDATA& d = *canvas_data_;
    if (imageWnd && imageWnd->reduced && d.canvas.IsValid()) {
        if (!d.canvas.Scale(d.display_canvas, imageWnd->scale, nullptr)) d.display_canvas.Create(0, 0, 0, 0);
    } else {
        d.display_canvas.Create(0, 0, 0, 0);
    }
}

// ---- size, stamps, cursor ----

void CBrushTool::UpdateBrushSize() {
    if (!imageWnd || !imageWnd->display_image) return;
    const BRUSHINFO b = Clamped(*current);
    const double r = BrushScreenRadius(b.size, MonitorSide(imageWnd));
    // Feather 100 doubles the radius, which keeps the outer radius within the a..2a that
    // BuildBrushStamp expects. With r = 27, feather 50 and scale 0.5, outer is 40.5 on screen, and
    // the radii in image pixels are 54 and 81.
    const double outer = r + r * b.feather * 0.01;
    const double scale = imageWnd->scale > 0 ? imageWnd->scale : 1.0;
    screen_radius = r, screen_outer_radius = outer;
    radius = r / scale, outer_radius = outer / scale;
    {
        std::lock_guard<std::mutex> hold(param_lock_);
        stamp_wanted_ = {radius, outer_radius, b.flow};
        // On a reduced image the second stamp is measured in screen pixels; otherwise both
        // requests are equal and the builder copies one mask instead of computing two.
        display_wanted_ = imageWnd->reduced ? StampParams{r, outer, b.flow} : stamp_wanted_;
    }
    params_changed_.notify_all();
    const bool dpi_changing = imageWnd->m_hWnd && imageWnd->SendMessage(WM_LV_QUERY_DPI_CHANGING) != 0;
    const double key[3] = {double(b.erase != 0), r, outer};
    // The cursor is drawn again only when its key changed, the window reports a DPI change or
    // there is no cursor yet, so a change of flow alone keeps it.
    if (std::equal(key, key + 3, cursor_key_) && !dpi_changing && cursor_) return;
    std::copy(key, key + 3, cursor_key_);
    HCURSOR old = cursor_;
    cursor_ = CreateBrushCursor();
    imageWnd->SetToolCursor(cursor_);
    if (imageWnd->mouse_inside && !imageWnd->right_down) ::SetCursor(cursor_);
    // The old cursor goes last, after the window has been given the new one.
    if (old && old != cursor_) ::DestroyCursor(old);
}

// Both pairs are compared under one lock, so a request that is only half built does not count as
// ready.
bool CBrushTool::StampsReady() {
    std::lock_guard<std::mutex> hold(param_lock_);
    return stamp_wanted_ == stamp_built_ && display_wanted_ == display_built_;
}

HCURSOR CBrushTool::CreateBrushCursor() {
    const double k = (imageWnd && imageWnd->m_hWnd ? imageWnd->GetDpiForWindow() : 96) / 96.0;
    const double r = screen_radius, outer = screen_outer_radius;
    // The odd side gives the cursor a middle pixel. With k = 1 and outer = 40.5 the sum is 84 and
    // the side 85, so c = 42.5 is the centre of pixel 42.
    const int side = int(std::ceil(2 * std::max(7 * k, outer) + 3 * k)) | 1;
    CursorPixels out(side);
    const double c = side / 2.0, arm = 7 * k + 0.5;
    const ThemeColorTable& colors = GetThemeColorTable();
    // Below a radius of 10 * k only the cross is drawn, and the outer circle appears only when it
    // clears the inner one by more than 3 * k.
    const bool ring = r >= 10 * k, dashed = ring && outer > r + 3 * k;
    // About 24 * k pixels for a dash with its gap, and at least 8 dashes: outer = 40.5 has a
    // circumference near 254, which gives 11.
    const int dashes = dashed ? std::max(8, int(std::ceil(2 * std::numbers::pi * outer / (24 * k)))) : 1;
    const double period = 2 * std::numbers::pi / dashes;  // one dash and one gap, in radians
    // The wide pass comes first and the narrow one is drawn over it, leaving an outline of the
    // first colour. Swapped, the wide pass would cover the narrow lines.
    for (const auto& [slot, width] : {std::pair{2, 3 * k}, std::pair{1, k}}) {
        // Half a pixel more than half the line, so that coverage falls from 1 to 0 across one
        // pixel centred on the line's edge.
        const double half = width / 2 + 0.5;
        // The narrow pass's arms are shorter by k at each end.
        const double reach = slot == 1 ? arm - k : arm;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const double dx = x + 0.5 - c, dy = y + 0.5 - c, d = std::hypot(dx, dy);
                double cover = 0;
                if (ring) cover = half - std::fabs(d - r);
                if (dashed) {
                    // Distance along the circle beyond the nearest dash; round caps reach
                    // half a width past a dash's ends.
                    const double phase = std::fmod(std::atan2(dy, dx) + 2 * std::numbers::pi, period);
                    // The first half of a period is the dash and the second the gap. Inside the
                    // gap the nearer dash end counts, and multiplying radians by outer turns the
                    // angle into pixels.
                    const double beyond = phase <= period / 2 ? 0 : std::min(phase - period / 2, period - phase) * outer;
                    cover = std::max(cover, std::min(half - std::fabs(d - outer), half - beyond));
                }
                const double ax = std::fabs(dx), ay = std::fabs(dy);
                if (ax <= reach && ay < half) cover = std::max(cover, half - ay);
                if (ay <= reach && ax < half) cover = std::max(cover, half - ax);
                out.Blend(x, y, colors.data[slot], cover);
            }
    }
    return out.Make();
}

// ---- threads ----

bool CBrushTool::ThreadsRunning() const { return builder_thread_.joinable() || stroke_thread_.joinable(); }

// Compares wanted with built parameters, builds outside param_lock_ so that UpdateBrushSize does
// not wait for a build, then publishes under the lock. stamp_lock_ is taken at the first rebuild
// and kept through a run of changes.
void CBrushTool::StampBuilderLoop() {
    bool held = false;
    while (!builder_stop_) {
        StampParams want, display_want;
        {
            std::unique_lock<std::mutex> hold(param_lock_);
            const auto pending = [&] {
                // A negative wanted radius counts as no request, so the thread sleeps until
                // UpdateBrushSize has stored real radii.
                return stamp_wanted_.radius >= 0 && !(stamp_wanted_ == stamp_built_ && display_wanted_ == display_built_);
            };
            if (!pending()) {
                if (held) {
                    // Kept across one unchanged pass so that a stroke never starts between
                    // two rebuilds.
                    hold.unlock();
                    stamp_lock_.Unlock();
                    held = false;
                    continue;
                }
                params_changed_.wait(hold, [&] { return builder_stop_ || pending(); });
                continue;
            }
            want = stamp_wanted_, display_want = display_wanted_;
        }
        // Taken with param_lock_ released. A stroke holds the stamp lock for its whole length, and
        // waiting for it under param_lock_ would block UpdateBrushSize for as long.
        if (!held) stamp_lock_.Lock(), held = true;
        CSelectedRegion stamp, display;
        BuildBrushStamp(stamp, want.radius, want.outer_radius, want.flow);
        if (display_want == want) display.mask.CopyFrom(stamp.mask), display.x = stamp.x, display.y = stamp.y;
        else BuildBrushStamp(display, display_want.radius, display_want.outer_radius, display_want.flow);
        // A mask that could not be made leaves the previous stamp in use.
        if (stamp.IsValid()) stamp_.TakeMask(stamp.x, stamp.y, stamp.mask);
        if (display.IsValid()) display_stamp_.TakeMask(display.x, display.y, display.mask);
        std::lock_guard<std::mutex> hold(param_lock_);
        // Records what was built, not what is wanted now: a request that arrived during the build
        // stays pending for the next pass. It is recorded even when a mask failed, so the loop
        // does not spin on the same parameters.
        stamp_built_ = want, display_built_ = display_want;
    }
    if (held) stamp_lock_.Unlock();
    builder_alive_ = false;
}

void CBrushTool::StrokeThreadLoop() {
    // A Wait result of 0 means the event is set. The 50 ms limit on the begin event bounds how
    // long a stop request goes unseen between strokes.
    while (stop_stroke_thread_.Wait(0) != 0) {
        if (stroke_begin_.Wait(50) == 0) RunStroke();
    }
    stroke_thread_done_.Set();
}

// Appends to out and does not clear it, so RunStroke can call it twice for one group. Resetting
// the count under the tracker's lock hands each point over once.
void CBrushTool::TakeTrackedPoints(std::vector<POINT>& out) {
    life_lock hold(&tracker_.lock);
    out.insert(out.end(), tracker_.points.begin(), tracker_.points.begin() + ptrdiff_t(tracker_.count));
    tracker_.count = 0;
}

void CBrushTool::RunStroke() {
    // stroke_finished_ has to be cleared before stroke_taken_ is set: FinishStrokeThread waits for
    // the two in turn and would otherwise accept the end of the previous stroke.
    stroke_begin_.Reset();
    stroke_finished_.Reset();
    stroke_taken_.Set();
    {
        // Held until the last group is painted, so the builder cannot exchange the stamps while
        // PaintStrokePoints moves and reads them.
        life_lock stamps(&stamp_lock_);
        if (view_.reduced) imageWnd->rescale_done.Wait(kReducedWaitMs);
        std::vector<POINT> points;
        const auto ended = [&] { return abandon_stroke_ || stop_stroke_thread_.Wait(0) == 0; };
        while (!ended()) {
            TakeTrackedPoints(points);
            if (points.empty()) {
                // The wait for the end event doubles as the pause between polls.
                if (stroke_end_.Wait(kPollMs) == 0) break;
                continue;
            }
            // The first group of a stroke skips this wait, so the first stamp appears at once.
            if (!IsNone(last_point_) && points.size() < kGroupPoints) {
                // Few points: wait for more so that one repaint covers many stamps.
                while (std::chrono::steady_clock::now() - last_group_time_ < kGroupInterval &&
                       stroke_end_.Wait(kPollMs) != 0 && !ended()) {
                }
                TakeTrackedPoints(points);
            }
            PaintGroup(points);
            points.clear();
        }
        // Points may have arrived between the last take and the end event; an abandoned stroke
        // drops them.
        if (!ended()) {
            TakeTrackedPoints(points);
            if (!points.empty()) PaintGroup(points);
        }
    }
    // Set after the block has released the stamp lock, so whoever waits for the end finds the
    // stamps free.
    stroke_finished_.Set();
}

// Joins the group's points into one 4-connected path that continues from last_point_. The group
// must not be empty.
void CBrushTool::PaintGroup(const std::vector<POINT>& group) {
    // Taken before painting, so the time spent rendering counts towards kGroupInterval.
    last_group_time_ = std::chrono::steady_clock::now();
    std::vector<POINT> path, segment;
    size_t i = 0;
    POINT previous = last_point_;
    if (IsNone(previous)) {
        previous = group[0];
        path.push_back(previous);
        i = 1;
    }
    // Each segment's first point ends the previous one (or was processed before).
    for (; i < group.size(); ++i) {
        TraceLinePoints(previous.x, previous.y, group[i].x, group[i].y, segment);
        // A segment holds at least its start point, so skipping one is valid even when the pointer
        // did not move; such a repeat adds nothing.
        path.insert(path.end(), segment.begin() + 1, segment.end());
        previous = group[i];
    }
    PaintStrokePoints(path);
    // Stored only after painting, because PaintStrokePoints reads the old value as its first
    // reference for the stamp spacing.
    last_point_ = group.back();
}

// Inverts the drawing transform using the stroke's view copy. Rounding down matters left of the
// image: with origin 10, scale 2 and view 0, client 9 gives -0.5 and so -1, where truncation would
// give column 0.
POINT CBrushTool::ImagePointOf(POINT client) const {
    return {int32_t(std::floor((client.x - view_.origin_x) / view_.scale + view_.view_x)),
            int32_t(std::floor((client.y - view_.origin_y) / view_.scale + view_.view_y))};
}

void CBrushTool::PaintStrokePoints(const std::vector<POINT>& screen_points) {
    CImageWnd* w = imageWnd;
    CANVASDATA& d = *canvas_data_;
    if (!w || !d.canvas.IsValid() || screen_points.empty()) return;
    const bool reduced = view_.reduced && d.display_canvas.IsValid();
    const CImageDataInfo* source = w->source_image;
    const CImageDataInfo* reduced_source = &w->reduced_source;
    // Stamps are spaced a quarter of the outer radius apart in image pixels, and k is what one
    // screen step is worth. With an outer radius of 81 and scale 0.5, q = 20.25 and k = 2, so the
    // eleventh point stamps at the latest.
    const double q = view_.outer_radius / 4, k = reduced ? 1 / view_.scale : 1.0;
    const auto to_image = [&](POINT s) { return ImagePointOf({s.x - view_.client_origin.x, s.y - view_.client_origin.y}); };
    bool has_reference = !IsNone(last_point_);
    POINT reference = has_reference ? to_image(last_point_) : kNone;
    RECT dirty{}, display_dirty{};
    for (const POINT s : screen_points) {
        if (abandon_stroke_) return;
        const POINT p = to_image(s);
        // Points that are skipped for spacing still add their colour, so a stamp's range covers
        // the path since the previous stamp.
        if (range_on_) {
            int32_t ycc[3];
            const bool ok = reduced ? ImagePixelYCbCr(*reduced_source, int(std::lrint(p.x * view_.scale)),
                                                      int(std::lrint(p.y * view_.scale)), nullptr, ycc)
                                    : source && ImagePixelYCbCr(*source, p.x, p.y, nullptr, ycc);
            if (ok) range_.Add(ycc);
        }
        ++points_since_stamp_;
        const double ddx = double(p.x) - reference.x, ddy = double(p.y) - reference.y;
        // A point is skipped only when both the path length and the straight distance are below q.
        // The first point of a stroke has no reference and gets through.
        if (has_reference && points_since_stamp_ * k < q && ddx * ddx + ddy * ddy < q * q) continue;
        const int32_t* lo = range_on_ ? range_.minimum : nullptr;
        const int32_t* hi = range_on_ ? range_.maximum : nullptr;
        if (stamp_.IsValid() && source) {
            // The side is odd, so taking half of it off puts the middle pixel on the point.
            const int half = (stamp_.mask.width - 1) / 2;
            stamp_.x = p.x - half, stamp_.y = p.y - half;
            BlendStamp(d.canvas, stamp_, stroke_settings_.erase, stroke_settings_.opacity, *source, nullptr, lo, hi);
            Widen(dirty, stamp_.x, stamp_.y, stamp_.x + stamp_.mask.width, stamp_.y + stamp_.mask.height);
            Widen(d.content, stamp_.x, stamp_.y, stamp_.x + stamp_.mask.width, stamp_.y + stamp_.mask.height);
        }
        // The display canvas gets its own stamp in step with the full one, which spares scaling
        // the whole canvas for every frame.
        if (reduced && display_stamp_.IsValid()) {
            const int half = (display_stamp_.mask.width - 1) / 2;
            display_stamp_.x = int(std::lrint(p.x * view_.scale)) - half;
            display_stamp_.y = int(std::lrint(p.y * view_.scale)) - half;
            BlendStamp(d.display_canvas, display_stamp_, stroke_settings_.erase, stroke_settings_.opacity,
                       *reduced_source, nullptr, lo, hi);
            Widen(display_dirty, display_stamp_.x, display_stamp_.y, display_stamp_.x + display_stamp_.mask.width,
                  display_stamp_.y + display_stamp_.mask.height);
        }
        reference = p, has_reference = true;
        points_since_stamp_ = 0;
        // Each stamp starts a new range, so colours do not build up along the stroke.
        range_.Empty();
    }
    RECT r = reduced ? display_dirty : dirty;
    // Points closer than the stamp spacing change nothing: no frame.
    if (r.right <= r.left || r.bottom <= r.top) return;
    // Widened first and clipped afterwards, so the margin cannot reach beyond the visible part of
    // the image.
    r = {r.left - render_margin, r.top - render_margin, r.right + render_margin, r.bottom + render_margin};
    r = {std::max(r.left, view_.visible.left), std::max(r.top, view_.visible.top), std::min(r.right, view_.visible.right),
         std::min(r.bottom, view_.visible.bottom)};
    if (r.right > r.left && r.bottom > r.top && paint_callback_) {
        CImageDataInfo* from = reduced ? &w->reduced_source : w->source_image;
        CImageDataInfo* into = reduced ? &w->reduced_display : w->display_image;
        // Rendering goes into a temporary image so that display_lock is held only for the final
        // copy. A callback that returns 0 leaves the displayed image as it was.
        CImageDataInfo temp(r.right - r.left, r.bottom - r.top, from->channels, from->bytes_per_channel,
                            IMAGE_STORAGE_BUFFER);
        if (temp.IsValid(true)) {
            ImageProcess::CopyImageRect(*from, temp, 0, 0, r.left, r.top, temp.width, temp.height);
            if (paint_callback_(this, &temp, from, reduced ? &d.display_canvas : &d.canvas, r.left, r.top)) {
                life_lock shown(&w->display_lock);
                ImageProcess::CopyImageRect(temp, *into, r.left, r.top, 0, 0, temp.width, temp.height);
            }
        }
    }
    // Posted, never sent: the UI thread may be waiting for this stroke. Only the part the
    // frame changed is painted again; a linked window, laid out on its own, is painted whole.
    const RECT c = ClientRectOf(r);
    // The corners travel as 16-bit words, which suits the non-negative client coordinates
    // ClientRectOf returns.
    if (c.right > c.left && c.bottom > c.top)
        ::PostMessage(view_.window, WM_LV_DEFERRED_REPAINT, WPARAM(MAKELPARAM(WORD(c.left), WORD(c.top))),
                      MAKELPARAM(WORD(c.right), WORD(c.bottom)));
    if (view_.linked) ::PostMessage(view_.linked, WM_LV_DEFERRED_REPAINT, 0, 0);
}

RECT CBrushTool::ClientRectOf(const RECT& r) const {
    double left, top, right, bottom;
    // A pixel more on each side for the rounding of the drawn image's position; magnified,
    // a source pixel more for the smoothing between pixels.
    int pad = 1;
    if (view_.reduced) {
        // The reduced display is drawn pixel for pixel.
        left = view_.origin_x + r.left - view_.reduced_origin_x, right = view_.origin_x + r.right - view_.reduced_origin_x;
        top = view_.origin_y + r.top - view_.reduced_origin_y, bottom = view_.origin_y + r.bottom - view_.reduced_origin_y;
    } else {
        // With origin 0, view 100 and scale 2, columns 110..120 land on 20..40; the pad of 1 + 2
        // makes that 17..43 before clipping to the client area.
        left = view_.origin_x + (r.left - view_.view_x) * view_.scale;
        right = view_.origin_x + (r.right - view_.view_x) * view_.scale;
        top = view_.origin_y + (r.top - view_.view_y) * view_.scale;
        bottom = view_.origin_y + (r.bottom - view_.view_y) * view_.scale;
        pad += int(std::ceil(std::max(view_.scale, 1.0)));
    }
    const RECT c{std::max(0, int(std::floor(left)) - pad), std::max(0, int(std::floor(top)) - pad),
                 std::min(int(view_.client_size.cx), int(std::ceil(right)) + pad),
                 std::min(int(view_.client_size.cy), int(std::ceil(bottom)) + pad)};
    return c.right > c.left && c.bottom > c.top ? c : RECT{};
}

// The tool's own render function goes before the window's. False means that neither exists, and
// the target is then untouched.
bool CBrushTool::RenderPhoto(CImageDataInfo* target, CImageDataInfo* source, double scale, int x, int y) {
    CImageWnd* w = imageWnd;
    if (!w) return false;
    const RenderCallback& render = render_function ? render_function : w->render_callback;
    if (!render) return false;
    render(w, target, source, scale, x, y, w->source_image);
    return true;
}

int CBrushTool::RerenderThroughWindow(CBrushTool* tool, CImageDataInfo* target, CImageDataInfo* source,
                                      CSelectedRegion* /*canvas*/, int x, int y) {
    // The canvas is not used here, so this default only renders the photo again. The scale is
    // capped at 1, as in BeginStroke's request for the margin.
    return tool->imageWnd && tool->RenderPhoto(target, source, std::min(tool->imageWnd->scale, 1.0), x, y);
}

// ---- strokes ----

void CBrushTool::BeginStroke(CPoint client) {
    CImageWnd* w = imageWnd;
    // A stroke needs a window, a canvas and a running stroke thread, and a second one cannot start
    // before EndStroke clears stroking.
    if (!w || !canvas_data_->canvas.IsValid() || stroking || !stroke_thread_.joinable()) return;
    const BRUSHINFO b = Clamped(*current);
    stroke_settings_ = b;
    // Without this the first path would run from the end of the previous stroke.
    last_point_ = kNone;
    points_since_stamp_ = 0;
    // Shift counts as auto mask at this moment only; pressing or releasing it later does not alter
    // the running stroke.
    range_on_ = b.auto_mask || shift_held;
    range_.Empty();

    // The view is fixed for the stroke: the stroke thread reads this copy only.
    view_.scale = w->scale > 0 ? w->scale : 1.0;
    view_.outer_radius = outer_radius;
    view_.reduced = w->reduced;
    view_.origin_x = w->origin_x, view_.origin_y = w->origin_y;
    view_.view_x = w->view_x, view_.view_y = w->view_y;
    view_.reduced_origin_x = w->reduced_origin_x, view_.reduced_origin_y = w->reduced_origin_y;
    view_.client_size = {w->client_size[0], w->client_size[1]};
    // With the client origin stored, the stroke thread can convert screen points without asking
    // the window.
    POINT origin{0, 0};
    w->ClientToScreen(&origin);
    view_.client_origin = origin;
    view_.window = w->m_hWnd;
    view_.linked = w->linked_wnd ? w->linked_wnd->m_hWnd : nullptr;
    if (w->reduced) {
        const int x0 = std::max(0, w->scroll_x), y0 = std::max(0, w->scroll_y);
        view_.visible = {x0, y0, std::min(x0 + w->visible_width, w->scaled_width),
                         std::min(y0 + w->visible_height, w->scaled_height)};
    } else {
        // Rounded outwards so that partly visible pixels count: a view from 10.4 that is 100 wide
        // covers columns 10 to 110.
        const int x0 = std::max(0, int(std::floor(w->view_x))), y0 = std::max(0, int(std::floor(w->view_y)));
        view_.visible = {x0, y0, std::min(int(std::ceil(double(w->view_x) + w->view_width)), w->image_width),
                         std::min(int(std::ceil(double(w->view_y) + w->view_height)), w->image_height)};
    }

    POINT screen = client;
    w->ClientToScreen(&screen);
    tracker_.BeginTrack(screen.x, screen.y, false);

    render_margin = 0;
    if (w->render_margin_callback) {
        const CImageDataInfo* src = w->reduced ? &w->reduced_source : w->source_image;
        render_margin = src ? std::max(0, w->render_margin_callback(std::min(w->scale, 1.0), src->width, src->height)) : 0;
    }
    view_.image_point = ImagePointOf(client);
    // Called while the stroke thread is still idle, so an override can work on the canvas before
    // the first stamp.
    OnStrokeBegin(view_.image_point);
    stroking = 1;
    canvas_data_->painted = 1;
    ++canvas_serial_;
    // The flag and both events must be cleared before stroke_begin_ is set: an end event left from
    // the last stroke would cut this one short, and a leftover stroke_taken_ would mislead
    // FinishStrokeThread. Setting stroke_begin_ last also means the thread finds all fields above
    // filled in.
    abandon_stroke_ = false;
    stroke_taken_.Reset();
    stroke_end_.Reset();
    stroke_begin_.Set();
    SendNotice(BRUSH_NOTICE_STROKE_BEGIN, reinterpret_cast<LPARAM>(this));
}

void CBrushTool::FeedTrackerPoint(POINT screen) { tracker_.AddPoint(screen.x, screen.y); }

// Stops the tracker, then tells the stroke thread to paint what is left. True means it finished in
// time; false means that the stroke was abandoned and points may be lost.
bool CBrushTool::FinishStrokeThread() {
    tracker_.tracking.Reset();
    tracker_.stroke_end.Set();
    if (stroke_taken_.Wait(kTakeLimitMs) != 0) {
        // The stroke thread never took the stroke: should it take it late, it drops it.
        abandon_stroke_ = true;
        stroke_begin_.Reset();
        stroke_end_.Set();
        return false;
    }
    stroke_end_.Set();
    if (stroke_finished_.Wait(kFinishLimitMs) == 0) return true;
    abandon_stroke_ = true;
    // Waits without a limit because the callers go on to use the canvas, or to end the threads,
    // and the stroke thread must be off both by then.
    stroke_finished_.Wait(-1);  // ends at its next point once abandoned
    return false;
}

void CBrushTool::EndStroke() {
    if (!stroking) return;
    HCURSOR before = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    FinishStrokeThread();
    SendNotice(BRUSH_NOTICE_STROKE_END, reinterpret_cast<LPARAM>(this));
    OnStrokeEnd();
    if (rerender_after_stroke && imageWnd) RenderOneFrame(imageWnd);
    // Cleared last: a stroke requested from the notice, OnStrokeEnd or the render would otherwise
    // start inside this one.
    stroking = 0;
    ::SetCursor(before);
}

void CBrushTool::OnStrokeBegin(POINT /*image_point*/) {}
void CBrushTool::OnStrokeEnd() {}

void CBrushTool::OnModifierKey(BYTE key, int down) {
    if (key != VK_SHIFT) return;
    shift_held = down;
    SendNotice(BRUSH_NOTICE_SETTINGS, reinterpret_cast<LPARAM>(this));
}

// Reports changes only. A key without a record starts as up, so the first poll after key_states_
// is cleared reports just the keys held down. A negative GetKeyState means pressed.
void CBrushTool::PollModifierKeys() {
    for (const BYTE key : {BYTE(VK_CONTROL), BYTE(VK_SHIFT), BYTE(VK_MENU)}) {
        const int32_t down = ::GetKeyState(key) < 0 ? 1 : 0;
        auto [it, added] = key_states_.try_emplace(key, 0);
        if (it->second == down) continue;
        it->second = down;
        OnModifierKey(key, down);
    }
}

// ---- attach and detach ----

void CBrushTool::Attach(CImageWnd* wnd) {
    IImageWndTool::Attach(wnd);
    key_states_.clear();
    PollModifierKeys();
    if (wnd->m_hWnd) wnd->SetTimer(IDT_BRUSH_KEYS, 40);
    // Flags and events are put right before each thread starts, as StopThreads leaves the stop
    // event set and the new stroke thread would end at once.
    builder_stop_ = false;
    builder_alive_ = true;
    builder_thread_ = std::thread([this] { StampBuilderLoop(); });
    stroke_begin_.Reset();
    stop_stroke_thread_.Reset();
    stroke_thread_done_.Reset();
    stroke_thread_ = std::thread([this] { StrokeThreadLoop(); });
    tracker_.tracking.Reset();
    tracker_.stroke_end.Reset();
    if (tracker_.Start(nullptr, THREAD_PRIORITY_HIGHEST)) tracker_.start.Set();
    RenderOneFrame(wnd);
}

void CBrushTool::StopThreads() {
    // A running stroke is ended first: the stroke thread looks at its stop event only
    // between points, and the builder may wait for the stamp lock the stroke holds.
    if (stroking) {
        // Set before the wait, so the remaining points are dropped instead of painted.
        abandon_stroke_ = true;
        FinishStrokeThread();
        stroking = 0;
    }
    stop_stroke_thread_.Set();
    if (stroke_thread_.joinable()) stroke_thread_.join();
    {
        // Changed under the lock so that the builder cannot test its condition, miss the change
        // and then sleep through the notification.
        std::lock_guard<std::mutex> hold(param_lock_);
        builder_stop_ = true;
    }
    params_changed_.notify_all();
    if (builder_thread_.joinable()) builder_thread_.join();
    builder_stop_ = false;
    tracker_.Stop();
}

void CBrushTool::Detach() {
    // Comes first because the stroke thread uses imageWnd and the canvas, both given up below. The
    // destructor may call StopThreads again; joined threads are then skipped.
    StopThreads();
    if (imageWnd && imageWnd->m_hWnd) imageWnd->KillTimer(IDT_BRUSH_KEYS);
    key_states_.clear();
    PollModifierKeys();
    IImageWndTool::Detach();
    ResetCanvas();
}

// ---- protocol ----

void CBrushTool::OnImageSet() {
    UpdateBrushSize();
    OnScaleChanged();
    if (imageWnd) imageWnd->Repaint(0, 0);
}

// Both the radii in image pixels and the display canvas depend on the scale.
void CBrushTool::OnScaleChanged() {
    UpdateBrushSize();
    RebuildDisplayCanvas();
}

void CBrushTool::OnSize(int, int) { UpdateBrushSize(); }

void CBrushTool::PostProcessPreview(CImageDataInfo* preview, const CImageDataInfo* source, int x, int y) {
    CANVASDATA& d = *canvas_data_;
    // Nothing is applied to a preview before a stroke has begun or an edit region has been set, as
    // the canvas then has nothing to show.
    if (!apply_in_preview || !HasOwnPaintCallback() || !(d.painted || d.edit_region)) return;
    const bool reduced = imageWnd && imageWnd->reduced && d.display_canvas.IsValid();
    paint_callback_(this, preview, const_cast<CImageDataInfo*>(source), reduced ? &d.display_canvas : &d.canvas, x, y);
}

int CBrushTool::OnSetCursor(CPoint) {
    if (!imageWnd || imageWnd->right_down) return 0;
    if (!cursor_) {
        cursor_ = CreateBrushCursor();
    }
    imageWnd->SetToolCursor(cursor_);
    return 1;
}

int CBrushTool::OnLButtonDown(UINT, CPoint point) {
    // BeginStroke reads shift_held, so the keys are brought up to date first.
    PollModifierKeys();
    BeginStroke(point);
    return 1;
}

int CBrushTool::OnLButtonUp(UINT, CPoint) {
    if (!stroking) return 0;
    EndStroke();
    return 1;
}

int CBrushTool::BeginDrag(UINT, CPoint) { return stroking; }

int CBrushTool::OnMouseWheel(UINT flags, short delta, CPoint) {
    // A notch changes size or, with Shift, feather by 2 in the shared settings record. A stroke
    // keeps painting with the copy it took at its start.
    const int step = delta > 0 ? 2 : -2;
    if (flags & (MK_CONTROL | MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) return 0;
    if (flags & MK_SHIFT) current->feather = std::clamp(current->feather + step, 0, 100);
    else current->size = std::clamp(current->size + step, 1, 100);
    UpdateBrushSize();
    SendNotice(BRUSH_NOTICE_SETTINGS, reinterpret_cast<LPARAM>(this));
    return 1;
}

int CBrushTool::OnKeyDown(UINT key, UINT, UINT) {
    if (key != VK_ESCAPE) return 0;
    // Escape counts as handled even during a stroke, but then it does not close the panel.
    if (!stroking)
        if (auto* panel = dynamic_cast<CSubPanel*>(ownerWnd)) panel->NotifyParentClose();
    return 1;
}

int CBrushTool::OnTimer(UINT_PTR id) {
    if (id != IDT_BRUSH_KEYS) return 0;
    // Skipped during a stroke, so the timer sends no settings notice until it has ended.
    if (!stroking) PollModifierKeys();
    return 1;
}

void CBrushTool::OnMouseEnter(UINT, CPoint) {
    if (!imageWnd) return;
    if (imageWnd->linked_wnd) imageWnd->linked_needs_repaint = 1;
    imageWnd->Repaint(0, 0);
}

}  // namespace LVCTRL::IMGWND_TOOL
