// LVCTRL::IMGWND_TOOL::CLiquifyTool ("liquify_tool") warps the photo with a round brush in
// six modes (forward warp, push left, bloat, pucker, twirl, reconstruct). It keeps a
// displacement map over the image; strokes change the map and the changed pixels are
// re-sampled from the original into a working copy, which the image window shows while
// the tool is attached.
//
// Threads: a mouse tracker records the pointer's path; a worker thread of the tool takes
// those positions, applies the brush and renders, and only posts to the window. The UI
// thread begins and ends strokes and changes the map, the working image and the settings
// only between strokes. Switching the tool off mid-stroke ends the stroke first.
//
// The owner (the panel) gets the notices; the application reads `modified` and the
// working image when the tool closes, and installs `noticeCallback`.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "imageview/image_wnd.h"
#include "imageview/tools/liquify_map.h"
#include "imageview/tools/liquify_strokes.h"
#include "utils/mouse_tracker.h"

class CMenu;

namespace LVCTRL::IMGWND_TOOL {

enum : int {
    LIQUIFY_NOTICE_SIZE = 102,     // brush size changed by the wheel
    LIQUIFY_NOTICE_MODE = 103,     // mode changed
    LIQUIFY_NOTICE_STARTED = 104,  // stroke started
    LIQUIFY_NOTICE_ENDED = 105,    // stroke ended
    LIQUIFY_NOTICE_STATE = 106,    // the stored state changed (reset after changes, undo, redo)
    LIQUIFY_NOTICE_CLOSE = 107,    // close requested (Enter, or Apply in the menu)
};

// The brush's radius in screen pixels for a size (1-100), the shorter side of the
// monitor and the window's DPI.
double LiquifyScreenRadius(int size, int monitor_side, double dpi);
// The grid step for a kernel of side n: 1 when n^2 fits the cell budget, else the least
// step from 2 to 20 with ceil(n / k)^2 within it (20 at most).
int LiquifyGridStep(int n, int64_t max_cells);
// Milliseconds between applications of the timed modes at a rate (1-100).
int LiquifyRateInterval(int rate);

class CLiquifyTool : public IImageWndTool {
public:
    // ---- what the panel and the application read and write (UI thread) ----
    int mode = LIQUIFY_FORWARD_WARP;
    LIQUIFY_BRUSH_SETTINGS settings[3];
    int modified = 0;
    int menu_open = 0;
    int stroke_number = 0;

    // ---- the brush ----
    HCURSOR cursor = nullptr;  // owned
    double screen_radius = 0, image_radius = 1;
    int radius = 1, kernel_size = 3;
    int grid_step = 1;
    double time_per_cell = 0;         // milliseconds; 0 until measured
    int64_t max_kernel_cells = 268435456;

    // The process clock in milliseconds (tests replace it).
    std::function<int32_t()> clock;
    // Renders that changed pixels since the attach (the worker counts; benchmarks read).
    std::atomic<int> renders{0};

    CLiquifyTool();
    ~CLiquifyTool() override;

    void SetMode(int new_mode);
    LIQUIFY_BRUSH_SETTINGS& GetBrushSettings() { return settings[LiquifyGroupOf(mode)]; }
    void UpdateBrush();
    // 0 with fewer than two stored states; otherwise loads the other one and returns 1.
    int UndoRedoStroke();
    // The folder for the stroke files (UTF-8, null: the per-user cache).
    void SetTempFolder(const char* folder);
    const LiquifyStrokeFiles& StrokeFiles() const { return files_; }
    // The warped copy of the photo (kept after Detach for the application to apply).
    CImageDataInfo& WorkingImage() { return working_; }
    const LiquifyMap& Map() const { return map_; }
    bool StrokeActive() const { return stroke_active_ != 0; }
    bool WorkerRunning() const { return worker_.joinable(); }
    GS_INPUT::MouseTracker& Tracker() { return tracker_; }

    // One chunk of pointer positions (screen pixels) applied to the map; 1 when at least
    // one application happened (the chunk's last position becomes the last processed
    // one). The worker's step, callable by tests between strokes.
    int ApplyStrokePoints(const std::vector<POINT>& chunk);
    // Re-samples the changed pixels and brings them on screen; true when any changed,
    // with the image rectangle re-sampled in `changed` when given.
    bool RenderChanges(RECT* changed = nullptr);
    // The client rectangle that shows an image rectangle in the view the stroke began in.
    RECT ClientRectOf(const RECT& image_rect) const;
    void BuildKernel();
    // Measures the time per kernel cell and sets the cell budget (once per tool).
    void Calibrate();

    void BeginStroke(UINT flags, CPoint point);
    void EndStroke();

    void BuildContextMenu(CMenu& menu) const;
    void RunMenuCommand(UINT id);

    void Reset() override;
    void Attach(CImageWnd* wnd) override;
    void Detach() override;
    void OnImageSet() override;
    void OnScaleChanged() override;
    void OnSize(int cx, int cy) override;
    int OnSetCursor(CPoint point) override;
    int OnLButtonDown(UINT flags, CPoint point) override;
    int OnLButtonUp(UINT flags, CPoint point) override;
    int BeginDrag(UINT flags, CPoint point) override;
    int OnRightClick(UINT flags, CPoint point) override;
    int OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnMouseEnter(UINT flags, CPoint point) override;
    int OnKeyDown(UINT key, UINT repeat, UINT flags) override;

private:
    // Screen to image pixels through the view the stroke began in.
    struct ViewTransform {
        double screen_x = 0, screen_y = 0;  // the client origin on screen
        double origin_x = 0, origin_y = 0, scale = 1, view_x = 0, view_y = 0;
    };
    // Where the worker puts the changed pixels, fixed at the start of a stroke.
    struct Target {
        CImageDataInfo* display = nullptr;
        int reduced = 0;
        double scale = 1;
        RenderCallback render;
        HWND wnd = nullptr;
    };

    POINT ToImage(POINT screen) const;
    void RebuildCursor();
    void RefreshWindow();
    void SetWindowSource(CImageDataInfo* image);
    void SaveStrokeState();
    void LoadStrokeState(int number);
    void StartWorker();
    void StopWorker();
    void WorkerMain();
    void RunStroke();
    bool TakeTrackedPoints(std::vector<POINT>& chunk, uint64_t& taken);
    void ShowRect(const RECT& rect);
    void CopyToReduced(const RECT& rect);

    CImageDataInfo working_;
    CImageDataInfo* original_ = nullptr;
    CImageDataInfo* saved_source_ = nullptr;  // the window's source before the attach
    LiquifyMap map_;
    LiquifyStrokeFiles files_;
    std::vector<LiquifyCell> kernel_;
    int reverse_ = 0;
    int stroke_active_ = 0;
    POINT last_position_{INT32_MIN, INT32_MIN};  // screen pixels
    POINT press_point_{INT32_MIN, INT32_MIN};    // image pixels
    int32_t last_apply_ms_ = 0;
    int32_t last_render_ms_ = 0;
    bool applied_once_ = false;  // an application happened since the stroke began
    ViewTransform view_;
    Target target_;
    const ThemeColorTable* cursor_colors_ = nullptr;

    GS_INPUT::MouseTracker tracker_;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false, stroke_begin_ = false, stroke_end_ = false, stroke_started_ = false, stroke_done_ = true;
};

}  // namespace LVCTRL::IMGWND_TOOL
