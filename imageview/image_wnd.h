// LVCTRL::CImageWnd: the child window that shows one image at any zoom, the base
// that every on-image tool and the display area stand on.
//   - view: zoom modes and steps, fit and fill, scroll limits, zoom about a point,
//     two windows linked so that they show the same part (image_wnd.cpp);
//   - threads: reduced copies built by a rescale thread while zoomed out, live
//     previews rendered for the visible part on a render thread, a full-quality
//     frame once the view has been still for 250 ms (image_wnd_preview.cpp);
//   - tools: event dispatch newest first and the click/drag state machine
//     (image_wnd_input.cpp);
//   - drawing: the photo through the display chain, tools, tags, auto-scroll
//     (image_wnd_draw.cpp).
// Every operation belongs to the UI thread unless it says otherwise.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "imageprocess/d2d_effects.h"
#include "imageprocess/d2d_renderer.h"
#include "imageprocess/image_buffer.h"
#include "imageview/image_wnd_tool.h"
#include "imageview/zoom_math.h"
#include "ui/framework/d2d_window.h"
#include "ui/framework/text_layout_cache.h"
#include "utils/locks.h"
#include "utils/threads.h"

struct RAW_TONE_DATA;
namespace ImageProcess::ColorProfile {
struct TransformSet;
}

namespace LVCTRL {

// WM_NOTIFY codes to the parent.
enum : UINT {
    IWN_CLICK = 114,
    IWN_RCLICK = 115,
    IWN_MOUSEMOVE = 116,
    IWN_SCALECHANGED = 117,
    IWN_RENDER = 118,
    IWN_TAGCLICK = 119,
    // The render function failed (threw); the preview ended. Sent once per image.
    IWN_RENDERFAILED = 120,
};
// The window's own timers.
enum : UINT_PTR { IDT_IMGWND_AUTOSCROLL = 100, IDT_IMGWND_RERENDER = 101 };
// Posted by the rescale thread when a reduction is done (wParam: render wanted).
constexpr UINT WM_LV_IMGWND_RESCALED = WM_USER + 0x121;
// Thread messages of the window's threads.
enum : UINT { IWT_RENDER = 100, IWT_RESCALE = 101, IWT_FLUSH = 102 };

class CImageWnd;

// Writes `destination` (the source's channels and depth) from the source region
// at (x, y); scale is the window's scale capped at 1; full_source is the unreduced
// source or null for thumbnail renders. Runs on the render thread during a live
// preview, on the UI thread otherwise; must not touch the window.
// A function that could not render calls CImageWnd::RejectFrame before it returns.
using RenderCallback = std::function<void(CImageWnd* wnd, CImageDataInfo* destination, CImageDataInfo* source,
                                          double scale, int x, int y, CImageDataInfo* full_source)>;
// Pixels the current adjustments need around a rendered region.
using RenderMarginCallback = std::function<int(double scale, int width, int height)>;

// The record of IWN_RENDER.
struct NMIMGWNDRENDER {
    NMHDR hdr;
    CImageWnd* wnd;
    CImageDataInfo* destination;
    CImageDataInfo* source;
    CImageDataInfo* full_source;
    double scale;
    int x, y;
};
// The record of IWN_CLICK, IWN_RCLICK and IWN_MOUSEMOVE.
struct NMIMGWNDPOINT {
    NMHDR hdr;
    POINT point;
};
// The record of IWN_TAGCLICK.
struct NMIMGWNDTAG {
    NMHDR hdr;
    int id;
};
// The record of IWN_RENDERFAILED: what the render function threw.
struct NMIMGWNDFAILURE {
    NMHDR hdr;
    const char* what;
};

class CImageWnd : public CD2DBaseWnd {
public:
    struct TAGINFO {
        int id = -1;
        std::wstring text;
        int side = 0;
        int clickable = 0;
        int enabled = 1;
        RECT box{};   // x, y, width, height
        RECT rect{};  // left, top, right, bottom
        CTextLayoutCache layout;
    };

    explicit CImageWnd(int render_priority = 1);
    ~CImageWnd() override;

    BOOL Create(const RECT& rect, CWnd* parent, UINT id);

    // ---- images ----
    // Not owned; see the file comment of image_wnd.cpp for the rules.
    int SetImage(CImageDataInfo* display, CImageDataInfo* source, CImageDataInfo* unedited, CImageDataInfo* mask);
    int UpdateImage(CImageDataInfo* display, CImageDataInfo* source, CImageDataInfo* unedited, int render_now);
    void ClearImage(int repaint);
    CImageDataInfo* GetDisplayImage() const { return display_image; }

    // ---- view ----
    void SetZoom(int mode, const int* step_index, const POINT* anchor);
    void ZoomStep(int zoom_in, const POINT* anchor);
    int SetScroll(int x, int y);
    void CenterOn(int image_x, int image_y);
    double GetZoomScale(int mode, const int* step_index) const;
    static std::wstring GetZoomLabel(int mode, int step_index);
    void LinkWith(CImageWnd* other);
    // Client point to image coordinates (not floored) and back.
    void ClientToImage(double cx, double cy, double* ix, double* iy) const;
    void ImageToClient(double ix, double iy, double* cx, double* cy) const;

    // ---- live preview ----
    void BeginLivePreview();
    void UpdateLivePreview();
    void EndLivePreview();
    void RequestRescale();
    void FlushRescale(int wait);
    void SetShowUnedited(int on);
    void SetRawExposurePreview(const RAW_TONE_DATA* data);
    // From inside a render function, on its thread: this call rendered nothing (no
    // memory for it). The frame is not shown, and the window draws its thumbnail,
    // plainly not the photo's pixels, until a frame of the view succeeds.
    static void RejectFrame();
    // The rescale thread is idle and the reduced display copy has the scaled size.
    bool IsReducedReady();

    // ---- tools ----
    void AddTool(IImageWndTool* tool);
    void RemoveTool(IImageWndTool* tool, int redraw);
    void RemoveAllTools();
    const std::vector<IImageWndTool*>& GetTools() const { return tools; }
    // Sets the window's cursor for the current point (a tool's OnSetCursor).
    void SetToolCursor(HCURSOR cursor) { cursor_ = cursor; }

    // ---- pixel readout (image_wnd_sample.cpp) ----
    // The pixels of the square of side 2 x radius + 1 (radius clamped to 0..5) around
    // the image pixel under client point (x, y), clipped to the image, row by row,
    // skipping those the mask hides; each array gets one R, G, B triple (0 to 1) per
    // pixel: raw values, display values, sRGB values. Reads what the window shows (the
    // unedited picture with use_unedited). Non-zero when the point lies on the picture.
    int SamplePixels(std::vector<double>* raw, std::vector<double>* display, std::vector<double>* srgb, int* count,
                     int x, int y, int radius, int use_unedited);
    // The working-to-sRGB conversion of the readout's sRGB values (null: copied).
    void SetReadoutTransform(const ImageProcess::ColorProfile::TransformSet* working_to_srgb);

    // ---- drawing ----
    void SetClippingDisplay(int flags);
    void EnableTags(int on);
    void AddTag(int left, const wchar_t* text);
    void ClearTags(int left);
    void SetColorTransform(const CWICColorContext* working_profile);
    // The colour management and readout conversion of another window (a preview of it).
    void ShareColorTransform(const CImageWnd& other);
    void Repaint(int update_now, int post);
    // Draws the photo as a paint does, under `transform` applied before the target's
    // own (a tool that previews a rotation); only from a tool's Draw.
    void DrawImageTransformed(platform::paint::D2DRenderTarget* dc, const ThemeColorTable* colors,
                              const D2D1_MATRIX_3X2_F& transform);
    void NotifyNavigatorCtrls(int code);

    // ---- fields of the view ----
    int render_priority;
    RenderCallback render_callback;
    RenderMarginCallback render_margin_callback;
    // On the UI thread whenever the view is zoomed to 1:1 or closer, before it shows,
    // renders into or samples the display image at full size: an owner that leaves the
    // display image unfilled while the view is zoomed out fills it then.
    std::function<void()> display_fill_callback;
    CImageDataInfo* display_image = nullptr;
    CImageDataInfo* source_image = nullptr;
    CImageDataInfo* unedited_image = nullptr;
    CImageDataInfo* mask_image = nullptr;
    int image_width = 0, image_height = 0;
    int clipping_flags = 0;
    int zoom_mode = ImgView::ZOOM_FIT;
    int previous_zoom_mode = ImgView::ZOOM_FIT;
    int step_index = ImgView::kDefaultZoomStep;
    double scale = 1.0;
    double previous_scale = 1.0;
    int reduced = 0;
    int scaled_width = 0, scaled_height = 0;
    int scroll_x = 0, scroll_y = 0;
    int origin_x = 0, origin_y = 0;
    int visible_width = 0, visible_height = 0;
    float view_x = 0, view_y = 0, view_width = 0, view_height = 0;
    int reduced_origin_x = 0, reduced_origin_y = 0;
    int center_x = 0, center_y = 0;
    int navigators_disabled = 0;
    CImageWnd* linked_wnd = nullptr;
    int link_guard = 0;
    int mirror_guard = 0;
    int linked_needs_repaint = 0;
    int navigator_notify = 0;

    // ---- fields of the threads ----
    int in_preview = 0;
    int preview_x = 0, preview_y = 0;
    CImageDataInfo preview_buffer;
    win32_lock display_lock;
    int show_unedited = 0;
    int shown_by_space = 0;
    CImageDataInfo display_thumbnail, source_thumbnail, mask_thumbnail;
    double thumbnail_scale = 1.0;
    int in_thumbnail_render = 0;
    win32_signal rescale_done;
    CImageDataInfo reduced_display, reduced_source, reduced_unedited, reduced_mask;
    read_wirte_lock image_lock;
    const RAW_TONE_DATA* raw_tone_data = nullptr;
    // Reductions finished and abandoned since creation (the rescale thread counts).
    std::atomic<int> rescales_finished{0};
    std::atomic<int> rescales_abandoned{0};
    std::atomic<int> rescales_refused{0};
    // Frames copied into the shown pixels since creation.
    std::atomic<int> frames_rendered{0};
    // Bytes the reduced copies of one image may take; beyond it a reduction is
    // refused as a failed allocation is, and the window draws from the thumbnail.
    uint64_t reduced_memory_limit = UINT64_MAX;

    // ---- fields of the tools ----
    std::vector<IImageWndTool*> tools;
    POINT press_point{};
    int left_down = 0, right_down = 0, double_clicked = 0, left_drag = 0, right_drag = 0;
    IImageWndTool* drag_owner = nullptr;

    // ---- fields of drawing ----
    std::vector<TAGINFO> left_tags, right_tags;
    int tags_enabled = 1;
    int tag_text_color = 48;
    int checker_cell = 8;  // transparency checkerboard cell, pixels at 96 DPI
    int autoscroll_x = 0, autoscroll_y = 0;

protected:
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void DestroyChildren() override;
    HRESULT CreateDeviceResources() override;
    void DiscardDeviceResources() override;
    void ApplyColorContexts();
    // The raw-exposure effect's curve from the raw tone data (none: the neutral curve).
    void ApplyRawExposure();
    void OnMonitorProfileChanged(CWICColorContext* monitor_context) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnMouseEnter(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) override;
    void OnCaptureChanged(CWnd* wnd) override;
    void OnKillFocus(CWnd* new_focus) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT key, UINT repeat, UINT flags) override;
    void OnSysKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnSysKeyUp(UINT key, UINT repeat, UINT flags) override;

private:
    class RescaleThread;
    class RenderThread;
    friend class RescaleThread;
    friend class RenderThread;

    // view (image_wnd.cpp)
    int Margin();
    void UpdateScale();
    void UpdateLayout();
    void MirrorToLinked();
    void ResetView();
    void SendNotify(UINT code, NMHDR* header);
    // threads (image_wnd_preview.cpp)
    void StartRescaleThread();
    void StopRescaleThread();
    void SignalRescaleIdle();
    // From the reduced copies when `from_reduced` and they are ready and large enough.
    void BuildThumbnails(bool from_reduced = false);
    void FreeReducedCopies();
    // Makes the reduced copies at width x height; the caller holds the image lock's
    // write side. 1: made; 0: refused for memory (the window draws from the thumbnail);
    // -1: abandoned, `give_way` having said so before a step.
    int MakeReducedCopies(int width, int height, const std::function<bool()>& give_way);
    void RenderThumbnail();
    void RunPreviewCycle();
    // Calls the render function: true when it rendered; false when it rejected the
    // frame or threw (then `failure` says what it threw).
    bool Render(CImageDataInfo* destination, CImageDataInfo* source, double scale, int x, int y,
                CImageDataInfo* full_source, std::string& failure);
    bool RenderFrame();
    void FinishFrame(CImageDataInfo* source);
    // A frame of the view (not of the thumbnail) was not rendered.
    void MissFrame();
    static void CopySameFormat(const CImageDataInfo& from, CImageDataInfo& to);
    // Waits for the rescale thread to go idle (negative limit: until it is),
    // repainting the window meanwhile; false when the limit passed.
    bool WaitForRescaleIdle(int limit_ms);
    // Takes the image lock's read side for a preview of the reduced copies, waiting at
    // most a preview's wait and repainting meanwhile; false when the limit passed.
    bool LockImageForPreview();
    void PumpOwnRepaints();
    void OnRenderFailed(const std::string& what);
    void OnRerenderTimer();
    void OnRescaled(int render_wanted);
    // tools and input (image_wnd_input.cpp)
    template <typename Call>
    bool DispatchUntilHandled(uint32_t bit, Call call);
    template <typename Call>
    void DispatchEvery(uint32_t bit, Call call);
    IImageWndTool* FirstWith(uint32_t bit) const;
    void RefreshCursor(CPoint point, bool from_move);
    void HandleCaptureLost(CWnd* new_capture);
    void EndDragAt(bool right, UINT flags, CPoint point);
    void NotifyPoint(UINT code, CPoint point);
    bool AnyAutoScrollTool() const;
    const TAGINFO* ClickableTagAt(CPoint point) const;
    // drawing (image_wnd_draw.cpp)
    // Draws the photo; with `update` (client pixels) only the part of it inside, where the
    // photo is drawn pixel for pixel.
    void DrawImage(platform::paint::D2DRenderTarget* dc, const ThemeColorTable* colors, const RECT* update = nullptr);
    void DrawTags(platform::paint::D2DRenderTarget* dc, ThemeFontSet* font_set, const ThemeColorTable* colors);
    void LayoutTags();
    void AutoScroll(CPoint point);

    std::unique_ptr<RescaleThread> rescale_thread_;
    std::unique_ptr<RenderThread> render_thread_;
    // The current preview's source, the shown pixels it lands in, its scale and
    // the full-size source passed on; on_thumbnail_ while it runs on the thumbnail.
    CImageDataInfo* preview_source_ = nullptr;
    CImageDataInfo* preview_target_ = nullptr;
    double preview_scale_ = 1.0;
    CImageDataInfo* preview_full_source_ = nullptr;
    bool on_thumbnail_ = false;
    // The running preview holds the image lock's read side (it reads the reduced copies).
    bool holds_image_lock_ = false;
    // The reduced copies hold a finished reduction (written by the rescale thread
    // before it signals rescale_done).
    bool reduced_complete_ = false;
    // A new image whose first full-quality frame is not yet rendered: it renders as
    // soon as it can, not after the still-view delay.
    bool first_frame_pending_ = false;
    // Makes posting a rescale message and resetting rescale_done one step against
    // the rescale thread's "nothing queued, so done" (see SignalRescaleIdle).
    std::mutex rescale_post_lock_;
    // Guards the tool list against the render thread's walk.
    std::mutex tools_lock_;
    std::vector<IImageWndTool*> post_tools_;
    std::atomic<bool> render_failed_{false};
    // The last frame of the view was not rendered: the shown pixels are not what the
    // view asks for, so the thumbnail is drawn instead (set by the render thread).
    std::atomic<bool> frame_missing_{false};
    bool failure_reported_ = false;
    std::string render_failure_;  // written by the render thread before render_failed_
    HCURSOR cursor_ = nullptr;
    int redraw_off_ = 0;
    const ImageProcess::ColorProfile::TransformSet* readout_transform_ = nullptr;

    ImageProcess::D2D::BitmapRenderer renderer_;
    std::shared_ptr<ImageProcess::D2D::RawExposureEffect> raw_exposure_;
    std::shared_ptr<ImageProcess::D2D::FillColorThresholdEffect> threshold_;
    std::shared_ptr<platform::display::Bitmap> upload_;
    std::shared_ptr<const platform::display::ColorContext> source_context_;
    std::vector<uint8_t> masked_pixels_;
    std::shared_ptr<platform::paint::D2DBitmapBrush> checker_brush_;
};

// Dispatch walks: they tolerate a tool that removes itself (or another) from inside
// its handler by advancing only while the entry is still the same tool.
template <typename Call>
bool CImageWnd::DispatchUntilHandled(uint32_t bit, Call call) {
    for (size_t i = 0; i < tools.size();) {
        IImageWndTool* t = tools[i];
        if ((t->eventMask & bit) && call(t)) return true;
        if (i < tools.size() && tools[i] == t) ++i;
    }
    return false;
}

template <typename Call>
void CImageWnd::DispatchEvery(uint32_t bit, Call call) {
    for (size_t i = 0; i < tools.size();) {
        IImageWndTool* t = tools[i];
        if (t->eventMask & bit) call(t);
        if (i < tools.size() && tools[i] == t) ++i;
    }
}

}  // namespace LVCTRL
