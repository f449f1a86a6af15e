// A window's own Direct2D-shaped drawing surface, and the base of every window drawn
// with it: subclasses draw in OnRender with the window's font set and the colours of
// its monitor, optionally mixing GDI and GDI+ drawing into the same target, and the
// window veils itself while disabled. A target that reports itself lost is discarded
// and made again at the next paint.
#pragma once

#include <memory>

#include "imageprocess/d2d_device.h"
#include "platform/paint/d2d_target.h"
#include "ui/framework/base_wnd.h"

namespace LVCTRL {

class CD2DRenderTarget {
public:
    int gdi_compatible = 0;
    int software = 0;  // drawing is done by the processor here, always
    ImageProcess::D2D::DeviceInfo device;  // the thread's device set
    std::unique_ptr<platform::paint::D2DRenderTarget> device_context;  // exists while the resources do
    // What the window's image renderers bind to (SetDeviceContext); their output is drawn
    // with device_context->DrawImage. Exists while the resources do.
    std::shared_ptr<ImageProcess::D2D::DeviceContext> effect_context;
    std::shared_ptr<platform::paint::D2DSolidColorBrush> brush;       // shared, opaque black when made
    float swap_background[4] = {0, 0, 0, 1};
    CWnd* owner_window;
    int render_mode;  // 0: a window target; 1: a swap chain (image windows)
    int wait_vertical_blank = 0;

    CD2DRenderTarget(int render_mode, CWnd* owner);
    virtual ~CD2DRenderTarget();

    virtual HRESULT CreateDeviceResources();
    virtual void DiscardDeviceResources();
    virtual BOOL IsGdiCompatible() { return gdi_compatible; }
    // EnsureDeviceResources; on failure the error message and FALSE.
    virtual BOOL ValidateDeviceResources();
    virtual void ResetDeviceResources() { DiscardDeviceResources(); }
    virtual void OnMonitorProfileChanged(CWICColorContext* monitor_context);
    virtual void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                          ThemeFontSet* font_set, const ThemeColorTable* colors);
    virtual void DrawGdi(CDC* dc, Gdiplus::Graphics* graphics, int cx, int cy, ThemeFontSet* font_set,
                         const ThemeColorTable* colors);

    // S_OK when the resources exist; else makes them (discarding what a failure leaves).
    HRESULT EnsureDeviceResources();
    // The WM_PAINT of every Direct2D window.
    HRESULT Paint();
    HRESULT RenderPass(int cx, int cy, const RECT* update, ThemeFontSet* font_set, const ThemeColorTable* colors,
                       const platform::paint::DWriteRenderingParams* rendering);
    HRESULT DrawGdiPass(int cx, int cy, ThemeFontSet* font_set, const ThemeColorTable* colors);
    // Fills rect at half opacity when wnd or an enclosing child window is disabled.
    void DrawDisabledVeil(CWnd* wnd, platform::paint::D2DRenderTarget* dc, const D2D1_RECT_F* rect,
                          const D2D1_COLOR_F* color);

private:
    SIZE last_size_{-1, -1};
};

// BeginDraw and SaveDrawingState for a scope; the result of EndDraw goes to *result.
class CD2DDrawScope {
public:
    CD2DDrawScope(platform::paint::D2DRenderTarget* dc, HRESULT* result);
    ~CD2DDrawScope();
    CD2DDrawScope(const CD2DDrawScope&) = delete;
    CD2DDrawScope& operator=(const CD2DDrawScope&) = delete;

private:
    platform::paint::D2DRenderTarget* dc_;
    platform::paint::D2DDrawingStateBlock state_;
    HRESULT* result_;
    bool active_ = false;
};

class CD2DBaseWnd : public CBaseWnd, public CD2DRenderTarget {
public:
    explicit CD2DBaseWnd(int render_mode = 0);

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void DestroyChildren() override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
    void DrawGdi(CDC* dc, Gdiplus::Graphics* graphics, int cx, int cy, ThemeFontSet* font_set,
                 const ThemeColorTable* colors) override;

protected:
    void OnPaint() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// "%s:(CD2DRenderTarget)%s" of the unknown-error text and the result's text.
std::wstring DeviceErrorMessage(HRESULT hr);

}  // namespace LVCTRL
