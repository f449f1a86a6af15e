// LVCTRL::IMGWND_TOOL::CBrushTool ("brush") paints soft round stamps into a 16-bit mask
// of the whole image (the canvas) while the left button is held, and shows the
// painted mask's effect live through a paint callback its owner installs. The
// pointer's path is recorded at full rate by a mouse tracker; a stroke thread turns
// it into stamps and posts repaints; a stamp builder thread rebuilds the stamps when
// size, feather, flow or the zoom change. When a stroke ends the owner is sent
// BRUSH_NOTICE_STROKE_END and decides what the mask means.
//
// Threads: the stroke and builder threads never touch a widget and never send to
// the UI thread; everything else belongs to the UI thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "imageview/image_wnd.h"
#include "imageview/tools/brush_stamp.h"
#include "utils/locks.h"
#include "utils/mouse_tracker.h"

namespace LVCTRL::IMGWND_TOOL {

enum : int {
    BRUSH_NOTICE_SETTINGS = 102,      // size, feather, Shift or the brush/eraser switch changed
    BRUSH_NOTICE_STROKE_BEGIN = 103,  // a stroke began
    BRUSH_NOTICE_STROKE_END = 104,    // a stroke ended and all its stamps are in the canvas
};
// The window timer that polls the modifier keys.
constexpr UINT_PTR IDT_BRUSH_KEYS = 202;

// The brush's screen radius for a size (1..100) on a monitor whose smaller side is
// `monitor_side` pixels: f(size / 100) x side / 8, f rising 0.4 per unit to 0.2 at
// half size, then 1.6 per unit to 1.
double BrushScreenRadius(int size, int monitor_side);

class CBrushTool : public IImageWndTool, public CBrushStampOps {
public:
    // One set of brush settings (six 32-bit ints, in this order).
    struct BRUSHINFO {
        int32_t size = 20;       // 1..100, percent
        int32_t feather = 100;   // 0..100, soft edge in percent of the radius
        int32_t flow = 100;      // 0..100, peak strength of one stamp (cubed)
        int32_t opacity = 100;   // 0..100, the value a paint stroke moves towards
        int32_t auto_mask = 0;   // paint only where the colour matches the colour under the centre
        int32_t erase = 0;       // this set erases
    };
    // The canvas: a full-size 16-bit mask at (0, 0); the display canvas is its copy at
    // the view's scale while the window is reduced.
    struct CANVASDATA {
        CSelectedRegion* edit_region = nullptr;  // not owned
        CSelectedRegion canvas;
        CSelectedRegion display_canvas;
        int32_t painted = 0;  // set when a stroke begins; cleared by the owners
        // The part of the canvas that may hold values other than 0 (canvas pixels): the
        // edit region's rectangle and every stamp's since.
        RECT content{};
    };
    // (tool, target, source, canvas, x, y): renders `target`, whose top-left is (x, y)
    // of `source`, with the painted canvas applied; the canvas lies in the source's
    // coordinates (at (0, 0)). Non-zero on success. Runs on the stroke thread and on
    // the window's render thread.
    using PaintCallback = std::function<int(CBrushTool* tool, CImageDataInfo* target, CImageDataInfo* source,
                                            CSelectedRegion* canvas, int x, int y)>;

    BRUSHINFO* current;  // the set in use: own_settings or one of a derived tool's
    BRUSHINFO own_settings;
    int32_t render_margin = 0;      // taken at stroke start
    int32_t apply_in_preview = 1;   // the paint callback runs on every live-preview frame
    int32_t rerender_after_stroke = 1;
    double radius = 0, outer_radius = 0;  // image pixels
    double screen_radius = 0, screen_outer_radius = 0;
    std::atomic<int32_t> stroking{0};
    int32_t shift_held = 0;  // a temporary auto mask
    // Renders the photo for the tool's callbacks, off the UI thread; null: the window's
    // render function. Owners whose window renders through its parent set this.
    RenderCallback render_function;

    CBrushTool();
    ~CBrushTool() override;

    // The canvas becomes a zero mask of the image's size holding `region`'s mask at its
    // offset (an empty one for an invalid or null region), `region` is kept as the edit
    // region; the display canvas follows. With `rerender`, one live-preview frame.
    void SetEditRegion(CSelectedRegion* region, int rerender);
    // Radii from the settings, the monitor and the zoom; the stamps to build; the
    // cursor rebuilt when its look changes. Needs an attached window with an image.
    void UpdateBrushSize();
    // Installs the paint callback (null: none, so strokes re-render nothing).
    void SetPaintCallback(PaintCallback callback);
    CANVASDATA* GetCanvasData() { return canvas_data_; }
    // The canvas as a region trimmed to its content (a zero 1 x 1 region at the canvas's
    // origin when it holds nothing), copied from the painted part only; null without a
    // canvas or memory. The tool keeps track of it for IsCanvasCopy. UI thread, between
    // strokes.
    std::shared_ptr<CSelectedRegion> CopyCanvasContent();
    // `region` is the last CopyCanvasContent result and the canvas has not changed since.
    bool IsCanvasCopy(const std::shared_ptr<CSelectedRegion>& region) const;
    // `region` becomes the edit region without rebuilding the canvas, which must already
    // hold exactly its mask (IsCanvasCopy); while the window is reduced the display canvas
    // becomes `display_copy` (the region at the view's scale, in display pixels) on zero.
    void AdoptEditRegion(CSelectedRegion* region, const CSelectedRegion* display_copy);
    // Stamps built for the current settings (the builder caught up); for tests and
    // benchmarks that must not race it.
    bool StampsReady();

    // A stroke from a client point: the tracker records, the stroke thread paints.
    void BeginStroke(CPoint client);
    // Ends the stroke: the tracker stops, the stroke thread paints what is left, then
    // BRUSH_NOTICE_STROKE_END. Waits for the stroke thread, within a limit.
    void EndStroke();
    // The pointer positions the tracker recorded, fed by hand (screen coordinates);
    // what a test or benchmark uses instead of a real pointer.
    void FeedTrackerPoint(POINT screen);
    // The stroke thread and the stamp builder are running.
    bool ThreadsRunning() const;

    // ---- added virtual operations ----
    virtual HCURSOR CreateBrushCursor();
    virtual void OnStrokeBegin(POINT image_point);
    virtual void OnStrokeEnd();
    virtual void OnModifierKey(BYTE key, int down);

    // ---- the tool protocol ----
    void Attach(CImageWnd* wnd) override;
    void Detach() override;
    void OnImageSet() override;
    void OnScaleChanged() override;
    void OnSize(int cx, int cy) override;
    void PostProcessPreview(CImageDataInfo* preview, const CImageDataInfo* source, int x, int y) override;
    int OnSetCursor(CPoint point) override;
    int OnLButtonDown(UINT flags, CPoint point) override;
    int OnLButtonUp(UINT flags, CPoint point) override;
    int BeginDrag(UINT flags, CPoint point) override;
    int OnMouseWheel(UINT flags, short delta, CPoint point) override;
    int OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    int OnTimer(UINT_PTR id) override;
    void OnMouseEnter(UINT flags, CPoint point) override;
    void OnMouseMove(UINT /*flags*/, CPoint /*point*/) override {}

    // Renders `target` from `source` at (x, y) with the photo's render function; false
    // when there is none.
    bool RenderPhoto(CImageDataInfo* target, CImageDataInfo* source, double scale, int x, int y);
    // The default paint callback: the photo's render function, so nothing changes.
    static int RerenderThroughWindow(CBrushTool* tool, CImageDataInfo* target, CImageDataInfo* source,
                                     CSelectedRegion* canvas, int x, int y);

protected:
    // Client point to image pixel, floored, with the view of the running stroke.
    POINT ImagePointOf(POINT client) const;
    bool HasOwnPaintCallback() const { return paint_callback_ && own_callback_; }
    void RebuildDisplayCanvas();
    void ResetCanvas();
    // Brings Ctrl, Shift and Alt up to the input state of the message being handled. A
    // timer calls it between strokes; a press calls it too, so that a key changed since
    // the last tick decides that press.
    void PollModifierKeys();

    HCURSOR cursor_ = nullptr;  // owned
    double cursor_key_[3] = {-1, -1, -1};  // erase flag, screen radius, outer radius

private:
    struct StampParams {
        double radius = -1, outer_radius = -1;
        int flow = -1;
        bool operator==(const StampParams& o) const {
            return radius == o.radius && outer_radius == o.outer_radius && flow == o.flow;
        }
    };
    // The view as it was when the stroke began: the stroke thread reads only this.
    struct StrokeView {
        double scale = 1;
        double outer_radius = 0;  // image pixels
        int reduced = 0;
        int origin_x = 0, origin_y = 0;
        double view_x = 0, view_y = 0;
        int reduced_origin_x = 0, reduced_origin_y = 0;
        POINT client_origin{};  // screen position of the client's top-left
        SIZE client_size{};
        RECT visible{};         // visible part of the image (of the reduced display while reduced)
        HWND window = nullptr, linked = nullptr;  // repaints are posted to them
        POINT image_point{};    // the press point
    };

    void StampBuilderLoop();
    void StrokeThreadLoop();
    void RunStroke();
    void TakeTrackedPoints(std::vector<POINT>& out);
    void PaintGroup(const std::vector<POINT>& group);
    void PaintStrokePoints(const std::vector<POINT>& screen_points);
    // The client rectangle that shows `r` (pixels of the image the stroke renders into),
    // clipped to the client; empty when none of it shows.
    RECT ClientRectOf(const RECT& r) const;
    // Ends the tracker's recording and waits for the stroke thread to finish the
    // stroke, abandoning what is left past a limit; false when it was abandoned.
    bool FinishStrokeThread();
    void StopThreads();

    PaintCallback paint_callback_;
    bool own_callback_ = false;

    CSelectedRegion stamp_, display_stamp_;
    StampParams stamp_built_, stamp_wanted_, display_built_, display_wanted_;
    win32_lock stamp_lock_;
    std::mutex param_lock_;
    std::condition_variable params_changed_;  // wakes the builder
    std::vector<CANVASDATA> canvas_array_{1};
    CANVASDATA* canvas_data_;
    // Bumped whenever the canvas is remade or a stroke paints it; the last content copy
    // and the value it was made at.
    uint64_t canvas_serial_ = 0, copy_serial_ = 0;
    std::weak_ptr<CSelectedRegion> content_copy_;

    std::map<BYTE, int32_t> key_states_;
    std::thread builder_thread_, stroke_thread_;
    GS_INPUT::MouseTracker tracker_;
    std::atomic<bool> builder_stop_{false};
    std::atomic<bool> builder_alive_{false};
    // Set when the stroke thread must drop what is left of a stroke (detach).
    std::atomic<bool> abandon_stroke_{false};
    win32_signal stop_stroke_thread_, stroke_thread_done_, stroke_begin_, stroke_end_, stroke_taken_,
        stroke_finished_;

    // Stroke state, the stroke thread's while a stroke runs.
    StrokeView view_;
    POINT last_point_{INT32_MIN, INT32_MIN};
    int points_since_stamp_ = 0;
    BRUSH_COLOR_RANGE range_;
    bool range_on_ = false;
    BRUSHINFO stroke_settings_;
    std::chrono::steady_clock::time_point last_group_time_{};
};

}  // namespace LVCTRL::IMGWND_TOOL
