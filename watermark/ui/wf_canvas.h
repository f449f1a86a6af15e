// The watermark step's editing surface: the photo (developed with the editor's
// adjustments, reduced to about one largest monitor) inside its frame and under its
// watermark layers, as the live design says. The slow frame and watermark passes run on
// the canvas's render thread: the UI thread only records what changed in a request and
// wakes it; the thread renders a snapshot of the request and hands the finished picture
// back. Changes render in preview quality; 500 ms after the last one a timer asks for
// the sharp render. A failed render keeps the last picture on screen. The picture stays in
// the canvas's Adobe RGB until it is drawn: the display chain converts it for the
// monitor, as the image windows convert theirs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "imageprocess/color_profile.h"
#include "imageprocess/d2d_renderer.h"
#include "imageprocess/image_buffer.h"
#include "platform/thread/native_thread.h"
#include "ui/framework/d2d_window.h"
#include "watermark/render/file_info.h"
#include "watermark/render/frame_layout.h"
#include "watermark/ui/wf_canvas_geometry.h"
#include "watermark/ui/wf_canvas_move.h"
#include "watermark/wf_model.h"

namespace WatermarkFrame {

// What the canvas last showed, for the automation's checks.
struct WF_CANVAS_STATUS {
    int width = 0, height = 0;             // the picture on screen (0: none)
    int frame_quality = 0, wm_quality = 0;  // 1: sharp
    int frame_version = 0, wm_version = 0;
    uint64_t renders = 0;        // renders handed over
    uint64_t sharp_renders = 0;  // of them with both passes sharp
    uint64_t failed_renders = 0;
};

class CWFCanvas : public LVCTRL::CD2DBaseWnd {
public:
    // Develops `source` with the editor's adjustments at `scale` of the full photo into
    // `target` (made by the caller at the source's size and format).
    using Developer = std::function<bool(CImageDataInfo& target, const CImageDataInfo& source, double scale)>;

    static constexpr UINT_PTR kTimerFrame = 100, kTimerWatermarks = 101, kTimerBoth = 102;
    static constexpr UINT kSharpDelayMs = 500;

    // The live design (not owned): the watermark history's current model.
    explicit CWFCanvas(WF_SETTINGS* model);
    ~CWFCanvas() override;

    BOOL Create(const RECT& rect, CWnd* parent, UINT id);

    // Takes a photo in `profile` and starts rendering; false (and no photo) for an
    // unusable image or profile or when a step fails. Follow it with OnModelChanged.
    bool SetPhoto(const CImageDataInfo& image, const ImageProcess::ColorProfile::Profile& profile,
                  const Developer& develop);
    // Stops rendering, drops the photo and resets the request.
    void Clear();
    // The file information text tokens expand from (copied).
    void SetFileInfo(const FILE_INFO& info);
    // The design's frame, its layers, or all of it changed.
    void OnFrameChanged();
    void OnWatermarksChanged();
    void OnModelChanged();

    // The working photo (8-bit BGR in the canvas's Adobe RGB); empty without a photo.
    const CImageDataInfo& WorkingPhoto() const { return photo_; }
    WF_CANVAS_STATUS Status() const;
    // The canvas's layout of the framed photo for the space it has.
    const FRAME_LAYOUT& Layout() const { return layout_; }
    // Each layer's place on the canvas, bottom first (as of the last change).
    const std::vector<WM_LAYER_GEOMETRY>& Geometries() const { return geometries_; }
    // The editing state, for the automation's checks: what the pointer is over (part -1
    // none, 0 zoom icon, 1 rotate icon, 2 the layer's handle, 3 the anchor's handle), the
    // drag (-1 none, 0 move, 1 scale, 2 rotate, 3 the layer's handle, 4 the anchor's) and
    // the last move's guides.
    int HoveredLayer() const { return hovered_layer_; }
    int HoveredPart() const { return hovered_part_; }
    int DragMode() const { return drag_mode_; }
    const WF_SNAP_GUIDES& Guides() const { return guides_; }
    // The output's top-left in the client.
    POINT OutputOrigin() const { return {output_.x, output_.y}; }
    // The selected layer pinned to anchor 0-8 of the photo or the frame: one step.
    void SetAnchor(int position);

    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    void DestroyChildren() override;
    HRESULT CreateDeviceResources() override;
    void DiscardDeviceResources() override;
    // The display chain converts from the canvas's Adobe RGB to the monitor's profile.
    void OnMonitorProfileChanged(CWICColorContext* monitor_context) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                  ThemeFontSet* font_set, const ThemeColorTable* colors) override;

    // The hover outlines, the link line and the handles come and go with the pointer.
    void OnMouseEnter(UINT flags, CPoint point) override;

protected:
    void OnTimer(UINT_PTR id) override;
    void OnMouseLeave() override;
    // Editing with the pointer and the keys (wf_canvas_input.cpp).
    BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    // The canvas has no double click: a quick second press is a press.
    void OnLButtonDblClk(UINT flags, CPoint point) override { OnLButtonDown(flags, point); }
    void OnRButtonDblClk(UINT flags, CPoint point) override { OnRButtonDown(flags, point); }
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnCaptureChanged(CWnd* wnd) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;

private:
    struct Request {
        FRAME_PARAMS frame;
        std::vector<WATERMARK_LAYER> layers;
        int frame_version = 0, wm_version = 0;
        int frame_sharp = 0, wm_sharp = 0;
    };

    void StopRendering();
    void RequestRender();
    // The current layout for the space the window gives (under the render lock).
    void ComputeLayout();
    // Each layer's place on the canvas from the current layout (under the render lock).
    void UpdateGeometry();
    // The layer's outline: a dark band under a light line, at that opacity.
    void DrawLayerOutline(platform::paint::D2DRenderTarget* dc, const WM_LAYER_GEOMETRY& g, float width,
                          float opacity);
    // What lies under a client point: the selected layer's icons and handles, else the
    // topmost layer.
    void HitTest(CPoint point);
    // The selection follows a click (clamped to the layers, -1 for none).
    void SelectLayer(int index);
    WATERMARK_SETTINGS* SelectedLayer();
    WF_MOVE_SPACE MoveSpace() const;
    bool MoveLayer(const WF_RECT& start, int dx, int dy, bool snap);
    void ScaleDrag(CPoint point);
    void RotateDrag(CPoint point);
    void HandleDrag(CPoint point);
    void EndDrag();
    void NudgeScale(bool larger, uint64_t now);
    void RunMenuCommand(UINT id);
    // An open colour dialog takes the canvas's colour under the point.
    void PickColour(CPoint point);
    // One of the layer's icons, at the window's DPI.
    void DrawIcon(platform::paint::D2DRenderTarget* dc, const wchar_t* name, const WF_RECT& at);
    DWORD RenderThread();
    void RenderOnce(int limit_width, int limit_height);

    WF_SETTINGS* model_;
    FILE_INFO file_info_;
    bool has_file_info_ = false;

    // The photo: read by the render thread without a lock, changed only while none runs.
    int full_width_ = 0, full_height_ = 0;
    CImageDataInfo photo_;

    // What the UI thread asks for.
    mutable std::mutex render_lock_;
    Request request_;

    // The render thread's own: the frame pass's result and what it was made from.
    CImageDataInfo frame_image_;
    int frame_done_version_ = -1, frame_done_quality_ = -1, wm_done_version_ = -1, wm_done_quality_ = -1;
    FRAME_LAYOUT rendered_layout_;

    // What the window shows: opaque premultiplied BGRA in the canvas's Adobe RGB.
    mutable std::mutex display_lock_;
    std::shared_ptr<const platform::display::Bitmap> display_;
    WF_CANVAS_STATUS status_;

    int margin_ = 10, avail_width_ = 0, avail_height_ = 0;
    UINT dpi_ = 96;
    FRAME_LAYOUT layout_;
    std::vector<WM_LAYER_GEOMETRY> geometries_;
    std::vector<bool> tiled_;
    // The UI thread's: draws the picture for the monitor.
    ImageProcess::D2D::BitmapRenderer display_renderer_;
    platform::NativeThread thread_;

    // The output's rectangle in the client, and what the pointer is over.
    WF_RECT output_;
    int hovered_layer_ = -1, hovered_part_ = -1;
    // The drag under way and the selected layer's values when it began.
    int drag_mode_ = -1;
    CPoint drag_start_;
    int menu_open_ = 0;
    WF_RECT start_rect_;
    WF_LAYER_ANCHOR saved_anchor_;
    double saved_scale_ = 0, saved_angle_ = 0;
    int saved_fixed_ = 0, saved_wm_fixed_ = 0;
    WF_SNAP_GUIDES guides_;
    HCURSOR eyedropper_ = nullptr;
};

// The canvas's keyboard steps: one history row while the same key repeats on the same
// layer within 5 s (the row takes the new model, time and description), else a new step.
// `now`: UTC file time. Without the application's history nothing is recorded.
void WFRecordKeyStep(int operation, const std::wstring& description, uint64_t now);

}  // namespace WatermarkFrame
