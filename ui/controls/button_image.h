// Draws a per-DPI button image centred in a button, colour-managed to the monitor: the
// shared face of the image push buttons and the image radio buttons, with the images and
// the renderer both of them carry.
#pragma once

#include <memory>

#include "imageprocess/d2d_renderer.h"
#include "platform/paint/d2d_target.h"
#include "ui/framework/dpi_images.h"

namespace LVCTRL {

class CButtonImage {
public:
    ImageProcess::D2D::WICBitmapRenderer renderer;

    // The window's Direct2D resources were made, lost or moved to another monitor.
    HRESULT CreateResources(const std::shared_ptr<ImageProcess::D2D::DeviceContext>& context);
    void ReleaseResources();
    void SetMonitor(CWICColorContext* monitor_context);

    // The image at its size for the DPI, centred in cx x cy (not above or left of the
    // corner), shift pixels lower, clipped to the button. An image without a 96-DPI
    // bitmap, or none, draws nothing.
    void Draw(platform::paint::D2DRenderTarget* dc, const CDpiAwareImage* image, int dpi, int cx, int cy, int shift);

private:
    const __DPIAWAREBITMAP* bound_ = nullptr;  // the bitmap the renderer holds
};

// A Direct2D button class with normal, hot (and checked) images: the images and the
// renderer that follows the window's Direct2D resources and monitor.
template <class Button>
class CImageFaced : public Button {
public:
    using Button::Button;

    CDpiAwareImage* normal_image = nullptr;  // not owned
    CDpiAwareImage* hot_image = nullptr;     // not owned
    int press_shift = 0;                     // the image one pixel lower while pressed (checked)
    CButtonImage image_renderer;

    HRESULT CreateDeviceResources() override {
        const HRESULT hr = Button::CreateDeviceResources();
        return FAILED(hr) ? hr : image_renderer.CreateResources(this->effect_context);
    }
    void DiscardDeviceResources() override {
        image_renderer.ReleaseResources();
        Button::DiscardDeviceResources();
    }
    void OnMonitorProfileChanged(CWICColorContext* monitor_context) override {
        image_renderer.SetMonitor(monitor_context);
    }
};

}  // namespace LVCTRL
