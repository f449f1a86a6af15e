/*
 * Draws one DPI step of a button image through a bitmap renderer that follows the monitor's colour
 * profile. The renderer gets a bitmap only when the step differs from the one it holds, which
 * `bound_` remembers; creating or releasing the resources clears `bound_`, so the next paint hands
 * the bitmap over again.
 */
#include "ui/controls/button_image.h"

#include <algorithm>

#include "ui/controls/draw_helpers.h"

namespace LVCTRL {

HRESULT CButtonImage::CreateResources(const std::shared_ptr<ImageProcess::D2D::DeviceContext>& context) {
    bound_ = nullptr;
    return renderer.SetDeviceContext(context);
}

void CButtonImage::ReleaseResources() {
    renderer.ReleaseResources();
    bound_ = nullptr;
}

void CButtonImage::SetMonitor(CWICColorContext* monitor_context) { renderer.SetColorContexts(monitor_context, nullptr); }

void CButtonImage::Draw(platform::paint::D2DRenderTarget* dc, const CDpiAwareImage* image, int dpi, int cx, int cy,
                        int shift) {
    if (!image || !image->HasStep(96)) return;
    const __DPIAWAREBITMAP* step = image->GetForDpi(dpi);
    if (!step || step->bitmap.IsEmpty()) return;
    const SIZE size = GetSizeForDpi(image, dpi);
    if (size.cx <= 0 || size.cy <= 0) return;
    const float x = static_cast<float>(std::max<LONG>(0, (cx - size.cx) / 2));
    // The shift is added after the clamp, so an image higher than the button still moves: cy 20
    // and height 24 give 0, then 1 with a shift of 1.
    const float y = static_cast<float>(std::max<LONG>(0, (cy - size.cy) / 2) + shift);
    if (bound_ != step) {
        const HRESULT hr = renderer.SetBitmap(step->bitmap.Get());
        if (FAILED(hr)) throw hr;
        bound_ = step;
    }
    renderer.ScaleToSize(static_cast<float>(size.cx), static_cast<float>(size.cy));
    dc->PushAxisAlignedClip({0, 0, static_cast<float>(cx), static_cast<float>(cy)}, D2D1_ANTIALIAS_MODE_ALIASED);
    dc->DrawImage(*renderer.GetOutput(), {x, y}, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR);
    dc->PopAxisAlignedClip();
}

}  // namespace LVCTRL
