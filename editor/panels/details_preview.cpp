/*
 * Keeps an image window in step with the photo being edited and routes its rendering to the host.
 * Follow is the centre: it compares the source pointer with the one the window holds, then clears
 * the window, builds a new display copy or just renders again. Rendering reaches the host by two
 * routes, the callback set in Create and the notification handled by RenderRequest.
 */
#include "editor/panels/details_preview.h"

#include <cstring>

#include "develop/raw_tone_data.h"
#include "editor/panels/editor_host.h"
#include "imageview/image_wnd.h"

namespace {

// The display copy of the photo, made as the main view's is.
bool BuildDisplayCopy(CImageDataInfo& buffer, const CImageDataInfo& source, const RAW_TONE_DATA* tone) {
    if (!buffer.Create(source.width, source.height, source.channels, source.bytes_per_channel)) return false;
    // Tone mapping needs both tables and a 16-bit, 3-channel source; any other combination falls
    // through to the plain copy.
    if (tone && tone->tone_lut_f && tone->display_lut && source.channels == 3 && source.bytes_per_channel == 2)
        return ImageProcess::ToneMapArea(buffer, source, 0, 0, *tone);
    // Rows are copied singly because the two strides may differ. Only pixel bytes are copied, not
    // padding: 1000 pixels of 3 channels at 2 bytes make 6000 bytes.
    const size_t row_bytes = static_cast<size_t>(source.width) * source.channels * source.bytes_per_channel;
    for (int y = 0; y < source.height; ++y)
        std::memcpy(buffer.GetPixels() + int64_t{y} * buffer.stride, source.GetPixels() + int64_t{y} * source.stride,
                    row_bytes);
    return true;
}

}  // namespace

CDetailsPreview::CDetailsPreview() : wnd_(std::make_unique<LVCTRL::CImageWnd>(0)) {}
CDetailsPreview::~CDetailsPreview() = default;

BOOL CDetailsPreview::Create(const RECT& rect, CWnd* parent, UINT id, IEditorHost* host) {
    wnd_->color_index = 20;
    if (!wnd_->Create(rect, parent, id)) return FALSE;
    // The callback captures the raw host pointer, so the host must outlive the rendering of this
    // window.
    wnd_->render_callback = [host](LVCTRL::CImageWnd* wnd, CImageDataInfo* destination, CImageDataInfo* source,
                                   double scale, int x, int y, CImageDataInfo* full_source) {
        host->RenderEditorImage(wnd, destination, source, scale, x, y, full_source);
    };
    if (const CWICColorContext* working = host->WorkingColorContext()) wnd_->SetColorTransform(working);
    return TRUE;
}

CWnd& CDetailsPreview::Window() { return *wnd_; }

// The window is handed pointers to source and buffer, so the caller must keep both alive while
// they are shown. A photo is recognised by address alone.
void CDetailsPreview::Follow(CImageDataInfo* source, CImageDataInfo* unedited, const RAW_TONE_DATA* tone,
                             CImageDataInfo& buffer) {
    LVCTRL::CImageWnd& w = *wnd_;
    if (!source || !source->IsValid(true)) {
        // The photo is gone: the window must not keep pointing at it.
        if (w.source_image || w.display_image) w.ClearImage(1);
        return;
    }
    if (source != w.source_image) {
        // Has to run before BuildDisplayCopy: buffer still has the previous photo's size here, and
        // creating the copy overwrites it.
        if (source->width != buffer.width || source->height != buffer.height)
            w.SetZoom(LVCTRL::ImgView::ZOOM_FIT, nullptr, nullptr);
        w.SetRawExposurePreview(tone);
        if (!BuildDisplayCopy(buffer, *source, tone)) {
            // The old display image was this same buffer, which can no longer be relied on after a
            // failed build.
            w.ClearImage(1);
            return;
        }
        w.UpdateImage(&buffer, source, unedited, 1);
        w.SetZoom(LVCTRL::ImgView::ZOOM_ONE_TO_ONE, nullptr, nullptr);
    } else if (w.display_image && w.source_image) {
        // Same photo, so the existing display copy and zoom are kept and one complete live-preview
        // cycle renders it again.
        w.BeginLivePreview();
        w.UpdateLivePreview();
        w.EndLivePreview();
    }
}

void CDetailsPreview::BeginLivePreview() { wnd_->BeginLivePreview(); }
void CDetailsPreview::UpdateLivePreview() { wnd_->UpdateLivePreview(); }
void CDetailsPreview::EndLivePreview() { wnd_->EndLivePreview(); }
void CDetailsPreview::CenterOn(int image_x, int image_y) {
    if (wnd_->m_hWnd) wnd_->CenterOn(image_x, image_y);
}
int CDetailsPreview::render_priority() const { return wnd_->render_priority; }
void CDetailsPreview::set_render_priority(int priority) { wnd_->render_priority = priority; }

bool CDetailsPreview::RenderRequest(LPARAM notification, IEditorHost* host) {
    const auto* header = reinterpret_cast<const NMHDR*>(notification);
    // The code is checked through the common header first, as only an IWN_RENDER notification may
    // be read as the larger structure below.
    if (!header || header->code != LVCTRL::IWN_RENDER) return false;
    const auto* r = reinterpret_cast<const LVCTRL::NMIMGWNDRENDER*>(notification);
    host->RenderEditorImage(r->wnd, r->destination, r->source, r->scale, r->x, r->y, r->full_source);
    return true;
}

const CImageDataInfo* CDetailsPreview::SourceImage() const { return wnd_->source_image; }
const CImageDataInfo* CDetailsPreview::DisplayImage() const { return wnd_->display_image; }
int CDetailsPreview::ZoomMode() const { return wnd_->zoom_mode; }
POINT CDetailsPreview::Scroll() const { return {wnd_->scroll_x, wnd_->scroll_y}; }
