/*
 * Shows the photo with its frame and watermarks, rendered on a worker thread and painted on the
 * window's thread. The change handlers copy the model into request_ under render_lock_, update the
 * layout and call RequestRender, which posts to the worker. RenderOnce works on a snapshot,
 * publishes the picture in display_ under display_lock_ and posts a repaint, and OnRender adds the
 * selection marks. A change is first rendered in draft quality, then sharp once a timer has run
 * out. The worker reads photo_ without a lock, so the thread must be stopped before photo_
 * changes.
 */
#include "watermark/ui/wf_canvas.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/resize.h"
#include "platform/thread/message_queue.h"
#include "platform/window/cursors.h"
#include "platform/window/monitors.h"
#include "platform/window/ui_loop.h"
#include "ui/framework/dpi_context.h"
#include "ui/framework/dpi_images.h"
#include "ui/framework/framework_messages.h"
#include "ui/framework/monitor_profile.h"
#include "watermark/render/frame_render.h"
#include "watermark/render/image_cache.h"
#include "watermark/render/layer_render.h"
#include "watermark/render/placement.h"

namespace WatermarkFrame {

namespace cp = ImageProcess::ColorProfile;

namespace {

// The largest monitor's pixels over the photo's, as a linear scale not above 1.
double WorkingScale(int width, int height) {
    double best = 0;
    for (HMONITOR monitor : EnumDisplayMonitors()) {
        MONITORINFOEXW info{};
        info.cbSize = sizeof info;
        if (!GetMonitorInfoW(monitor, &info)) continue;
        const double area = double(info.rcMonitor.right - info.rcMonitor.left) *
                            double(info.rcMonitor.bottom - info.rcMonitor.top);
        // A 6000 x 4000 photo on a 1920 x 1080 monitor gives sqrt(2073600 / 24000000), about
        // 0.294, so SetPhoto works at 1764 x 1176.
        best = std::max(best, std::sqrt(area / (double(width) * double(height))));
    }
    // When no monitor can be read the photo keeps its full size; a photo with fewer pixels than
    // the monitor is not enlarged.
    return best > 0 ? std::min(1.0, best) : 1.0;
}

bool Usable(const CImageDataInfo& image) {
    return image.IsValid(true) && (image.channels == 1 || image.channels == 3 || image.channels == 4);
}

}  // namespace

// Edits to the model reach the picture only through the change handlers, but OnRender reads the
// selection and the layers' handle flags from it directly.
CWFCanvas::CWFCanvas(WF_SETTINGS* model) : CD2DBaseWnd(0), model_(model) {
    focusable = 1;  // a click gives the canvas the keys that nudge, scale and delete
    eyedropper_ = ::LoadCursor(nullptr, MAKEINTRESOURCE(1109));
}

// The worker runs on this object's members, so it has to end before they are destroyed.
CWFCanvas::~CWFCanvas() { StopRendering(); }

BOOL CWFCanvas::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CreateWndEx(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, rect, L"WFCanvas", parent, id);
}

// An unusable image or profile is refused before anything is touched, so the old photo stays.
// After StopRendering the old photo is gone, and a later failure returns false with no photo
// shown. An empty develop function counts as a failure.
bool CWFCanvas::SetPhoto(const CImageDataInfo& image, const cp::Profile& profile, const Developer& develop) {
    if (!Usable(image) || !profile.IsValid()) return false;
    StopRendering();
    const double s = WorkingScale(image.width, image.height);
    const int w = std::max(1, int(std::nearbyint(image.width * s)));
    const int h = std::max(1, int(std::nearbyint(image.height * s)));
    const CImageDataInfo* source = &image;
    CImageDataInfo reduced;
    // Reduced before it is developed, so develop handles fewer pixels; it is given the scale s
    // along with the smaller image.
    if (w != image.width || h != image.height) {
        if (!ImageProcess::ResizeImage(image, reduced, w, h, ImageProcess::RESIZE_AUTO, nullptr)) return false;
        source = &reduced;
    }
    CImageDataInfo developed;
    if (!developed.Create(source->width, source->height, source->channels, source->bytes_per_channel)) return false;
    if (!develop || !develop(developed, *source, s)) return false;
    // The source pixels are no longer needed once developed is filled; freeing them here lowers
    // the peak before photo_ is allocated.
    reduced.Empty();
    if (!photo_.Create(w, h, 3, 1)) return false;
    const cp::Profile& adobe = WFEditorProfile();
    if (!cp::ConvertImage(photo_, developed, 0, 0, cp::GetTransformSet(profile, adobe), nullptr)) {
        // A valid photo_ means a loaded photo to the other methods, so a half-converted one must
        // not remain.
        photo_.Empty();
        return false;
    }
    full_width_ = image.width;
    full_height_ = image.height;
    RequestRender();
    return true;
}

// Ends the worker and drops the photo and its renders, but leaves request_ alone, so SetPhoto can
// render the next photo with the same settings. Join waits for a render in progress, and that
// render takes render_lock_ and display_lock_: a caller holding either one would wait forever.
void CWFCanvas::StopRendering() {
    if (thread_.IsHeld()) {
        platform::PostThreadMessage(thread_.Id(), WM_QUIT, 0, 0);
        thread_.Join();
    }
    full_width_ = full_height_ = 0;
    photo_.Empty();
    frame_image_.Empty();
    // The quality is 0 or 1 in a render, so -1 matches nothing and the next render starts from
    // scratch.
    frame_done_version_ = frame_done_quality_ = wm_done_version_ = wm_done_quality_ = -1;
    rendered_layout_ = FRAME_LAYOUT();
    {
        std::lock_guard<std::mutex> hold(display_lock_);
        display_.reset();
        status_.width = status_.height = 0;
    }
    display_renderer_.SetBitmap(nullptr);
    layout_ = FRAME_LAYOUT();
    if (m_hWnd) InvalidateRect(nullptr, FALSE);
}

// StopRendering comes before the lock, because the worker may need render_lock_ to finish.
void CWFCanvas::Clear() {
    StopRendering();
    std::lock_guard<std::mutex> hold(render_lock_);
    request_.frame.Reset();
    for (WATERMARK_LAYER& layer : request_.layers) layer.Reset();
    request_.frame_version = request_.wm_version = 0;
    request_.frame_sharp = request_.wm_sharp = 0;
}

// Only stored here: the text layers pick it up at the next OnWatermarksChanged or OnModelChanged.
void CWFCanvas::SetFileInfo(const FILE_INFO& info) {
    file_info_ = info;
    has_file_info_ = true;
}

// Fits the framed photo into the window less its margins. The caller holds render_lock_, since
// request_ is read here and in UpdateGeometry.
void CWFCanvas::ComputeLayout() {
    if (!photo_.IsValid(true)) return;
    const int limit[2] = {std::max(1, avail_width_), std::max(1, avail_height_)};
    WFComputeFrameLayout(layout_, photo_.width, photo_.height, request_.frame, WFEditorImageCache(), &WFEditorProfile(),
                         limit);
    UpdateGeometry();
}

// Turns the layout, which is relative to the output, into window coordinates for outlines, handles
// and icons. The caller holds render_lock_.
void CWFCanvas::UpdateGeometry() {
    if (!photo_.IsValid(true)) return;
    const int ox = (client_size[0] - layout_.width) / 2, oy = (client_size[1] - layout_.height) / 2;
    // At 144 dpi the handle becomes 6, the icon 36 and the gap 9 pixels.
    const auto scaled = [this](int px) { return dpi_ == 96 ? px : int(std::lround(dpi_ * double(px) / 96.0)); };
    const int handle = scaled(4), icon = scaled(24), gap = scaled(6);
    output_ = {ox, oy, layout_.width, layout_.height};
    const WF_RECT photo{layout_.photo.x + ox, layout_.photo.y + oy, layout_.photo.w, layout_.photo.h};
    // Frame type 0 places watermarks against the photo's shape, other types pass null. RenderOnce
    // follows the same rule; if the two differed, the outlines would leave the drawn layers.
    const WF_RECT* reference = request_.frame.type == 0 ? &layout_.shape : nullptr;
    // Both arrays run parallel to request_.layers, and OnRender uses one index for the two of them
    // and for the selected layer.
    geometries_.assign(request_.layers.size(), WM_LAYER_GEOMETRY());
    tiled_.assign(request_.layers.size(), false);
    for (size_t i = 0; i < request_.layers.size(); ++i) {
        const WATERMARK_LAYER& layer = request_.layers[i];
        WATERMARK_GEOMETRY placement;
        WFInitWatermarkGeometry(placement);
        WFLayoutWatermarkLayer(placement, layout_.width, layout_.height, layer, WFEditorImageCache(),
                               &WFEditorProfile(), 0, reference);
        int anchor[2];
        // Anchor mode 1 measures from the whole output including the frame, the other modes from
        // the photo alone.
        WFAnchorPoint(layer.anchor_mode == 1 ? output_ : photo, layer.anchor_point, anchor[0], anchor[1]);
        WM_LAYER_GEOMETRY& g = geometries_[i];
        WFBuildLayerGeometry(g, placement, layer.rotate_angle, ox, oy, anchor, layer.anchor_point_wm, handle);
        WFPlaceLayerIcons(g, placement, ox, oy, icon, gap, client_size[0], client_size[1]);
        g.rect = placement.rect;
        g.bounds = placement.bounds;
        g.unit = placement.short_side;
        tiled_[i] = !placement.tiles.empty();
        WFFreeWatermarkGeometry(placement);
    }
}

void CWFCanvas::OnFrameChanged() {
    {
        std::lock_guard<std::mutex> hold(render_lock_);
        WFFrameSettingsToParams(*model_, request_.frame);
        // The raised version tells RenderOnce that the stored frame is out of date. The watermark
        // version and sharpness stay as they are.
        ++request_.frame_version;
        request_.frame_sharp = 0;
        if (photo_.IsValid(true)) {
            if (request_.frame.type != 0)
                WFEditorImageCache().LoadImage(request_.frame.image_file, &WFEditorProfile(), false);
            ComputeLayout();
        }
    }
    RequestRender();
}

void CWFCanvas::OnWatermarksChanged() {
    {
        std::lock_guard<std::mutex> hold(render_lock_);
        // With no file information set, null is passed and the text layers are prepared without
        // it.
        WFPrepareWatermarkLayers(model_->layers, request_.layers, has_file_info_ ? &file_info_ : nullptr);
        ++request_.wm_version;
        request_.wm_sharp = 0;
        for (const WATERMARK_LAYER& layer : request_.layers)
            if (layer.type == 0) WFEditorImageCache().LoadImage(layer.file, &WFEditorProfile(), false);
        // Watermarks do not alter the frame's layout, so only their geometry is computed again.
        UpdateGeometry();
    }
    RequestRender();
}

// Takes over frame and watermarks under one lock and with one render request, so no render can
// pair the new frame with the old layers.
void CWFCanvas::OnModelChanged() {
    {
        std::lock_guard<std::mutex> hold(render_lock_);
        WFFrameSettingsToParams(*model_, request_.frame);
        WFPrepareWatermarkLayers(model_->layers, request_.layers, has_file_info_ ? &file_info_ : nullptr);
        ++request_.frame_version;
        ++request_.wm_version;
        request_.frame_sharp = request_.wm_sharp = 0;
        if (photo_.IsValid(true)) {
            WFEditorImageCache().LoadModelImages(request_.frame, request_.layers, &WFEditorProfile());
            ComputeLayout();
        }
    }
    RequestRender();
}

void CWFCanvas::LayoutChildren(int cx, int cy, ThemeFontSet* font_set) {
    const UINT dpi = font_set ? font_set->dpi_x : 96;
    dpi_ = dpi;
    // At 144 dpi the margin is 15, so a window 1000 wide leaves 970 for the output.
    margin_ = dpi == 96 ? 10 : int(std::lround(dpi * 10.0 / 96.0));
    avail_width_ = cx - 2 * margin_;
    avail_height_ = cy - 2 * margin_;
    bool changed = false;
    {
        std::lock_guard<std::mutex> hold(render_lock_);
        const FRAME_LAYOUT before = layout_;
        ComputeLayout();
        if (!(layout_ == before)) {
            // Going back to draft here also lowers the watermarks, because RenderOnce draws them
            // sharp only on a sharp frame.
            request_.frame_sharp = 0;
            changed = true;
        }
        UpdateGeometry();  // the output moved with the window even when its layout stayed
    }
    if (changed) RequestRender();
    InvalidateRect(nullptr, FALSE);
}

// Starts the worker at the first request, posts the available size and arms the timer for the
// sharp render. Does nothing without a window or a photo. It takes render_lock_ itself and the
// mutex is not recursive, so callers must release that lock first.
void CWFCanvas::RequestRender() {
    if (!m_hWnd || !photo_.IsValid(true)) return;
    if (!thread_.IsHeld() && !thread_.Start([this] { return RenderThread(); }, 0)) return;
    // Width in the low 16 bits, height in the high 16: 970 x 640 travels as 970 + 640 * 65536, and
    // RenderThread splits it again.
    const LPARAM size = LPARAM((avail_width_ & 0xFFFF) | ((avail_height_ & 0xFFFF) << 16));
    platform::PostThreadMessage(thread_.Id(), WM_PAINT, 0, size);
    int frame_sharp, wm_sharp;
    {
        std::lock_guard<std::mutex> hold(render_lock_);
        frame_sharp = request_.frame_sharp;
        wm_sharp = request_.wm_sharp;
    }
    // Re-armed by every request: it fires 500 ms after the last change.
    const UINT_PTR timer = !frame_sharp ? (wm_sharp ? kTimerFrame : kTimerBoth) : (!wm_sharp ? kTimerWatermarks : 0);
    // At most one of the three timers stays pending; an older one would otherwise fire before the
    // pause after the latest change is over. When both parts are sharp, timer is 0 and the
    // sequence ends.
    for (UINT_PTR id : {kTimerFrame, kTimerWatermarks, kTimerBoth})
        if (id != timer) KillTimer(id);
    if (timer) {
        KillTimer(timer);
        SetTimer(timer, kSharpDelayMs);
    }
}

void CWFCanvas::OnTimer(UINT_PTR id) {
    if (id != kTimerFrame && id != kTimerWatermarks && id != kTimerBoth) {
        CD2DBaseWnd::OnTimer(id);
        return;
    }
    // A window timer repeats until it is killed, and one sharp render is enough.
    KillTimer(id);
    {
        std::lock_guard<std::mutex> hold(render_lock_);
        // The two tests exclude the other part's timer, so kTimerBoth passes both and raises both
        // flags. The versions stay the same: RenderOnce sees the changed quality alone.
        if (id != kTimerWatermarks) request_.frame_sharp = 1;
        if (id != kTimerFrame) request_.wm_sharp = 1;
    }
    RequestRender();
}

DWORD CWFCanvas::RenderThread() {
    platform::ThreadMessage message{};
    // Sleeps until a message arrives; the WM_QUIT from StopRendering ends the loop.
    while (platform::GetThreadMessage(message, 0, 0)) {
        if (message.message != WM_PAINT) continue;
        LPARAM size = message.lParam;
        // However many requests are queued, one render serves them with the newest size.
        while (platform::PeekThreadMessage(message, WM_PAINT, WM_PAINT, true)) size = message.lParam;
        RenderOnce(int(size & 0xFFFF), int((size >> 16) & 0xFFFF));
    }
    frame_image_.Empty();
    return 0;
}

// Renders the frame into frame_image_, which is kept between calls, and draws the watermarks on a
// copy. Moving a watermark therefore costs no new frame, as long as the frame's version and
// quality are unchanged.
void CWFCanvas::RenderOnce(int limit_width, int limit_height) {
    Request snapshot;
    {
        std::lock_guard<std::mutex> hold(render_lock_);
        // The copy keeps settings and versions consistent, and releasing the lock lets the
        // window's thread go on editing during the slow render.
        snapshot = request_;
    }
    const int frame_quality = snapshot.frame_sharp == 1 ? 1 : 0;
    // Frame draft with watermarks marked sharp gives 0 and 0; only a sharp frame lets the
    // watermarks be sharp.
    const int wm_quality = snapshot.wm_sharp == 1 && frame_quality ? 1 : 0;
    const bool frame_again = !frame_image_.IsValid(true) || snapshot.frame_version != frame_done_version_ ||
                             frame_quality != frame_done_quality_;
    const bool draw_layers = frame_again || !snapshot.layers.empty() || snapshot.wm_version != wm_done_version_ ||
                             wm_quality != wm_done_quality_;
    const cp::Profile* adobe = &WFEditorProfile();
    const int limit[2] = {std::max(1, limit_width), std::max(1, limit_height)};
    CImageDataInfo output;
    bool ok = true;
    {
        CWFImageCache& cache = WFEditorImageCache();
        // Held over the frame and the layers, so both are drawn with the cache in the same state
        // as far as other holders of this lock are concerned.
        std::lock_guard<std::recursive_mutex> hold(cache.Lock());
        if (frame_again) {
            ok = WFRenderFrame(&rendered_layout_, frame_image_, photo_, adobe, snapshot.frame, cache, frame_quality,
                               limit, nullptr);
            // The invalid image makes frame_again true next time, so a failed frame is tried again
            // even though its version is recorded as done below.
            if (!ok) frame_image_.Empty();
        }
        ok = ok && output.Create(frame_image_.width, frame_image_.height, frame_image_.channels,
                                 frame_image_.bytes_per_channel);
        // The layers go onto this copy, which keeps frame_image_ free of watermarks for the next
        // call. Copying row by row does not depend on equal strides.
        for (int y = 0; ok && y < output.height; ++y)
            std::copy_n(frame_image_.GetPixelPtr(0, y), size_t(output.width) * output.channels * output.bytes_per_channel,
                        output.GetPixelPtr(0, y));
        if (ok && draw_layers) {
            const WF_RECT* reference = snapshot.frame.type == 0 ? &rendered_layout_.shape : nullptr;
            ok = WFRenderWatermarks(output, frame_image_, adobe, snapshot.layers, cache, wm_quality, reference, nullptr);
        }
    }
    // Handed over in Adobe RGB, opaque: the window converts it for its monitor as it draws.
    std::shared_ptr<platform::display::Bitmap> shown;
    // The loop below steps three bytes per pixel, so another format counts as a failed render.
    ok = ok && output.channels == 3 && output.bytes_per_channel == 1;
    if (ok) {
        try {
            shown = std::make_shared<platform::display::Bitmap>(output.width, output.height,
                                                                platform::display::BitmapFormat::PBGRA8);
        } catch (const std::bad_alloc&) {
            // Running out of memory is handled as a failed render instead of ending the thread
            // with an exception.
            ok = false;
        }
    }
    for (int y = 0; ok && y < output.height; ++y) {
        const unsigned char* p = output.GetPixelPtr(0, y);
        uint8_t* o = shown->Row(y);
        // With alpha 255 the colour bytes are already correct as premultiplied values.
        for (int x = 0; x < output.width; ++x, p += 3, o += 4) o[0] = p[0], o[1] = p[1], o[2] = p[2], o[3] = 255;
    }
    frame_done_version_ = snapshot.frame_version;
    frame_done_quality_ = frame_quality;
    wm_done_version_ = snapshot.wm_version;
    wm_done_quality_ = wm_quality;
    {
        std::lock_guard<std::mutex> hold(display_lock_);
        // A failed render keeps the last picture: a blank canvas would say the design
        // is empty.
        if (ok) {
            display_ = std::move(shown);
            // The size is read from display_, because shown is empty after the move.
            status_.width = display_->Width();
            status_.height = display_->Height();
            ++status_.renders;
            if (frame_quality && wm_quality) ++status_.sharp_renders;
        } else {
            ++status_.failed_renders;
        }
        status_.frame_quality = frame_quality;
        status_.wm_quality = wm_quality;
        // These are the snapshot's versions, set after a failure too: they name the settings last
        // tried, not necessarily those in the picture.
        status_.frame_version = snapshot.frame_version;
        status_.wm_version = snapshot.wm_version;
    }
    // Painting belongs to the window's thread. Posting does not wait for that thread, which may
    // itself be waiting in StopRendering for this one to end.
    if (HWND hwnd = m_hWnd) ::PostMessage(hwnd, WM_LV_DEFERRED_REPAINT, 0, 0);
}

void CWFCanvas::OnMouseEnter(UINT flags, CPoint point) {
    CD2DBaseWnd::OnMouseEnter(flags, point);
    // The faint outlines, the anchor line, the handles and the icons show only while the mouse is
    // inside, so entering and leaving both repaint.
    InvalidateRect(nullptr, FALSE);
}

void CWFCanvas::OnMouseLeave() {
    CD2DBaseWnd::OnMouseLeave();
    InvalidateRect(nullptr, FALSE);
}

WF_CANVAS_STATUS CWFCanvas::Status() const {
    // The lock makes the copy describe a single render, not a mix of two.
    std::lock_guard<std::mutex> hold(display_lock_);
    return status_;
}

void CWFCanvas::DestroyChildren() {
    // The worker is stopped first, before the device resources and the children go.
    Clear();
    DiscardDeviceResources();
    CD2DBaseWnd::DestroyChildren();
}

HRESULT CWFCanvas::CreateDeviceResources() {
    HRESULT hr = CD2DBaseWnd::CreateDeviceResources();
    // The renderer is bound to the new effect context and then given its colour contexts, so the
    // first picture is already converted for the current monitor.
    if (SUCCEEDED(hr)) hr = display_renderer_.SetDeviceContext(effect_context);
    if (FAILED(hr)) return hr;
    if (const LVCTRL::WND_DPI_CONTEXT* context = GetWndDpiContext(this); context && context->monitor_info)
        OnMonitorProfileChanged(&context->monitor_info->color_context);
    else
        OnMonitorProfileChanged(nullptr);
    return S_OK;
}

void CWFCanvas::DiscardDeviceResources() {
    // Released while the base class still has its device, in the reverse order of creation.
    display_renderer_.ReleaseResources();
    CD2DBaseWnd::DiscardDeviceResources();
}

void CWFCanvas::OnMonitorProfileChanged(CWICColorContext* monitor_context) {
    CWICColorContext& adobe = cp::GetBuiltinColorContext(cp::BUILTIN_PROFILE_ADOBERGB);
    try {
        display_renderer_.SetColorContexts(monitor_context, &adobe);
    } catch (HRESULT) {
        // A monitor profile the chain cannot use: the picture is drawn in sRGB.
        display_renderer_.SetColorContexts(nullptr, &adobe);
    }
}

void CWFCanvas::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                         ThemeFontSet* font_set, const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, font_set, colors);
    std::shared_ptr<const platform::display::Bitmap> picture;
    {
        std::lock_guard<std::mutex> hold(display_lock_);
        // Sharing the pointer keeps the picture alive while it is drawn without the lock, even if
        // the worker replaces display_ meanwhile.
        picture = display_;
    }
    if (!picture) return;
    // Repaints for mouse or selection changes keep the bitmap already set; only a new render
    // replaces it.
    if (display_renderer_.GetBitmap() != picture) display_renderer_.SetBitmap(picture);
    const auto output = display_renderer_.GetOutput();
    if (!output) return;
    const float x = std::floor((cx - picture->Width()) / 2.0f), y = std::floor((cy - picture->Height()) / 2.0f);
    dc->DrawImage(*output, {x, y}, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);

    // Line widths are whole pixels: 120 dpi gives 1, 144 and 192 dpi give 2.
    const float u = dpi_ == 96 ? 1.0f : float(std::lround(dpi_ / 96.0));
    const int selected = model_->layers.selected;
    if (mouse_inside)
        for (size_t i = 0; i < geometries_.size(); ++i)
            if (int(i) != selected && tiled_[i]) DrawLayerOutline(dc, geometries_[i], u, 0.4f);
    // A negative selection means none. The model can also run ahead of the geometry until a change
    // handler is called, hence the upper check.
    if (selected < 0 || size_t(selected) >= geometries_.size()) return;
    const WM_LAYER_GEOMETRY& g = geometries_[size_t(selected)];
    DrawLayerOutline(dc, g, u, 1.0f);
    if (!mouse_inside) return;
    // Half a pixel moves the line to the pixel's centre: anchor 100 is drawn at 100.5. The wide
    // dark line under the thin white one keeps it visible on light and dark photos.
    const D2D1_POINT_2F from{g.anchor[0] + 0.5f, g.anchor[1] + 0.5f}, to{g.marker[0] + 0.5f, g.marker[1] + 0.5f};
    brush->SetColor(D2D1::ColorF(0, 0, 0, 0.4f));
    dc->DrawLine(from, to, *brush, 3 * u);
    brush->SetColor(D2D1::ColorF(1, 1, 1));
    dc->DrawLine(from, to, *brush, u);
    const WATERMARK_SETTINGS* layer = size_t(selected) < model_->layers.items.size()
                                          ? &model_->layers.items[size_t(selected)] : nullptr;
    // A black square with an inner one smaller by u on each side, orange for a fixed point and
    // translucent white for a free one.
    const auto handle = [&](const WF_RECT& r, bool fixed) {
        brush->SetColor(D2D1::ColorF(0, 0, 0));
        dc->FillRectangle(D2D1::RectF(float(r.x), float(r.y), float(r.x + r.w), float(r.y + r.h)), *brush);
        brush->SetColor(fixed ? D2D1::ColorF(1, 0.5f, 0) : D2D1::ColorF(1, 1, 1, 0.8f));
        dc->FillRectangle(D2D1::RectF(r.x + u, r.y + u, r.x + r.w - u, r.y + r.h - u), *brush);
    };
    if (g.angle_zero) handle(g.marker_handle, layer && layer->anchor_point_wm_fixed);
    handle(g.anchor_handle, layer && layer->anchor_point_fixed);
    // A negative drag mode means no drag is going on; the icons are hidden during one, and for
    // layers with another scale mode.
    if (drag_mode_ < 0 && layer && layer->scale_mode == 0) {
        DrawIcon(dc, L"wm_zoom", g.zoom_icon);
        DrawIcon(dc, L"wm_rotate", g.rotate_icon);
    }
    if (drag_mode_ != 0) return;
    // The snap guides, on the pixel beside the edge they stand for, away from the layer.
    brush->SetColor(D2D1::ColorF(1, 0, 1));
    const float ox = x, oy = y;
    const auto across = [u](float line, float centre) {
        // With u 2 and the line at 100, a layer centre at 160 gives 100 and one at 40 gives 101.
        // With u 1 the result is 100.5 in both cases.
        return line + (centre > line ? 1 - u / 2 : centre < line ? u / 2 : 0.5f);
    };
    if (guides_.snapped_x) {
        const float X = across(guides_.x + ox, float(g.points[0][0]));
        dc->DrawLine({X, guides_.top + oy + 0.5f}, {X, guides_.bottom + oy + 0.5f}, *brush, u);
    }
    if (guides_.snapped_y) {
        const float Y = across(guides_.y + oy, float(g.points[0][1]));
        dc->DrawLine({guides_.left + ox + 0.5f, Y}, {guides_.right + ox + 0.5f, Y}, *brush, u);
    }
}

// Draws the icon's step for the current dpi, stretched to the given box. A missing image, step or
// bitmap skips the icon without failing the paint.
void CWFCanvas::DrawIcon(platform::paint::D2DRenderTarget* dc, const wchar_t* name, const WF_RECT& at) {
    LVCTRL::CDpiAwareImage* image = GetIconImage(name);
    if (!image || !image->HasStep(96)) return;
    const LVCTRL::__DPIAWAREBITMAP* step = image->GetForDpi(int(dpi_));
    if (!step || !step->lock.data) return;
    std::shared_ptr<platform::paint::D2DBitmap> bitmap;
    if (FAILED(dc->CreateBitmap({step->lock.width, step->lock.height}, step->lock.data, step->lock.stride, false, &bitmap)))
        return;
    const D2D1_RECT_F box{float(at.x), float(at.y), float(at.x + at.w), float(at.y + at.h)};
    dc->DrawBitmap(*bitmap, &box);
}

void CWFCanvas::DrawLayerOutline(platform::paint::D2DRenderTarget* dc, const WM_LAYER_GEOMETRY& g, float width,
                                 float opacity) {
    // The dark pass goes round all four sides before the white one, so no dark stroke covers a
    // white corner. Opacity 0.4 gives alphas of 0.24 and 0.4.
    for (int pass = 0; pass < 2; ++pass) {
        brush->SetColor(pass == 0 ? D2D1::ColorF(0, 0, 0, 0.6f * opacity) : D2D1::ColorF(1, 1, 1, opacity));
        for (int i = 0; i < 4; ++i) {
            const float* a = g.corners[i];
            // The remainder closes the outline: corner 3 connects back to corner 0. Separate lines
            // are used because a rotated layer is not an upright rectangle.
            const float* b = g.corners[(i + 1) % 4];
            dc->DrawLine({a[0], a[1]}, {b[0], b[1]}, *brush, pass == 0 ? 3 * width : width);
        }
    }
}

}  // namespace WatermarkFrame
