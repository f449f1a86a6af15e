/*
 * Draws windows through a Direct2D-style render target and recovers when the device is lost. Paint
 * makes sure the resources exist, opens a draw scope, and runs RenderPass, which calls OnRender,
 * then the optional GDI drawing, then the disabled veil. The scope reports the drawing result only
 * when it closes, and Paint then either validates the window or drops the resources and asks for
 * another paint. The window class joins this target to the base window, creating the resources
 * with its children and releasing them before the base teardown.
 */
#include "ui/framework/d2d_window.h"

#include <QWidget>
#include <cstdio>

#include "ui/framework/framework_messages.h"
#include "ui/framework/message_box.h"
#include "utils/dictionary.h"
#include "utils/text_functions.h"

namespace LVCTRL {

using platform::paint::D2DRenderTarget;

std::wstring DeviceErrorMessage(HRESULT hr) {
    const wchar_t* unknown = localization::dictionary::LookupText(L"IDS_MSG_UNKNOWN_ERROR");
    wchar_t code[64];
    // The code is printed as eight hexadecimal digits: E_FAIL appears as 0x80004005.
    std::swprintf(code, 64, L"Drawing error 0x%08X", static_cast<unsigned>(hr));
    return std::wstring(unknown ? unknown : L"") + L":(CD2DRenderTarget)" + code;
}

// ---- the render target ----

CD2DRenderTarget::CD2DRenderTarget(int mode, CWnd* owner) : owner_window(owner), render_mode(mode) {}

CD2DRenderTarget::~CD2DRenderTarget() = default;

// Needs an owner that already has its widget. A late failure, such as in the brush, leaves the
// earlier members set, so callers go through EnsureDeviceResources, which clears them.
HRESULT CD2DRenderTarget::CreateDeviceResources() {
    if (!owner_window || !owner_window->GetWidget()) return E_FAIL;
    const HRESULT hr = ImageProcess::D2D::GetDeviceInfo(device);
    if (FAILED(hr)) return hr;
    // Both modes draw straight into the window's own surface while it paints; images go
    // through the effects of the thread's device on the way.
    effect_context = std::make_shared<ImageProcess::D2D::DeviceContext>(device.renderDevice);
    device_context = std::make_unique<D2DRenderTarget>(owner_window->GetWidget());
    software = device.useWarp ? 1 : 0;
    DebugTrace("Create %s render target %s", software ? "software" : "hardware", "successfully");
    return device_context->CreateSolidColorBrush({0, 0, 0, 1}, &brush);
}

void CD2DRenderTarget::DiscardDeviceResources() {
    brush.reset();
    device_context.reset();
    effect_context.reset();
    device.Reset();
    software = 0;
    // No client area measures -1 by -1, so the next paint sees a changed size and redraws the
    // whole window on the new target.
    last_size_ = {-1, -1};
}

// The presence of device_context alone marks the resources as ready, so a failed attempt must be
// discarded or the next call would take a half-built set for a complete one. A removed or reset
// device is released for the thread first, while device still holds it.
HRESULT CD2DRenderTarget::EnsureDeviceResources() {
    if (device_context) return S_OK;
    const HRESULT hr = CreateDeviceResources();
    if (hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET) device.ReleaseForThread();
    if (FAILED(hr)) DiscardDeviceResources();
    return hr;
}

BOOL CD2DRenderTarget::ValidateDeviceResources() {
    const HRESULT hr = EnsureDeviceResources();
    if (SUCCEEDED(hr)) return TRUE;
    ShowMessageBox(DeviceErrorMessage(hr).c_str(), MB_ICONERROR, nullptr);
    return FALSE;
}

void CD2DRenderTarget::OnMonitorProfileChanged(CWICColorContext*) {}
void CD2DRenderTarget::OnRender(D2DRenderTarget*, int, int, const RECT*, ThemeFontSet*, const ThemeColorTable*) {}
void CD2DRenderTarget::DrawGdi(CDC*, Gdiplus::Graphics*, int, int, ThemeFontSet*, const ThemeColorTable*) {}

// Paints the invalid part of the client area, or all of it when no update rectangle is reported.
// An update wholly outside the client is validated and skipped. The window is validated only once
// drawing has succeeded.
HRESULT CD2DRenderTarget::Paint() {
    CWnd* wnd = owner_window;
    RECT client{};
    wnd->GetClientRect(&client);
    RECT update = client;
    if (!wnd->GetUpdateRect(&update)) update = client;
    CRect clipped;
    if (!clipped.IntersectRect(update, client)) {
        wnd->ValidateRect(nullptr);
        return S_OK;
    }
    bool partial = clipped != client;
    HRESULT hr = EnsureDeviceResources();
    if (FAILED(hr)) return hr;
    WND_DPI_CONTEXT* context = GetWndDpiContext(wnd);
    const ThemeColorTable* colors = &context->monitor_info->colors;
    // A target whose size changed is painted whole.
    const SIZE size{client.right, client.bottom};
    // Also true on the first paint after the resources were discarded. In both cases the target's
    // old content cannot be relied on, so a partial update is widened to the full client.
    if (size.cx != last_size_.cx || size.cy != last_size_.cy) {
        last_size_ = size;
        partial = false;
    }
    {
        // The scope's destructor writes hr, so the result is valid only after the closing brace.
        // The clip is pushed and popped inside the scope to keep the calls balanced before drawing
        // ends.
        CD2DDrawScope scope(device_context.get(), &hr);
        if (partial) device_context->PushAxisAlignedClip({static_cast<float>(clipped.left), static_cast<float>(clipped.top),
                                                          static_cast<float>(clipped.right), static_cast<float>(clipped.bottom)},
                                                         D2D1_ANTIALIAS_MODE_ALIASED);
        RenderPass(client.right, client.bottom, partial ? &clipped : &client, context->font_set, colors,
                   context->monitor_info->rendering_params.get());
        if (partial) device_context->PopAxisAlignedClip();
    }
    if (SUCCEEDED(hr)) {
        wnd->ValidateRect(nullptr);
    } else if (hr == D2DERR_RECREATE_TARGET || hr == D2DERR_SCANNER_FAILED || hr == DXGI_ERROR_DEVICE_REMOVED ||
               hr == DXGI_ERROR_DEVICE_RESET) {
        // Discarding makes the next paint build everything again, and the invalidation makes sure
        // that paint comes. Only a removed or reset device is given up for the thread; for the
        // other two codes the target alone is rebuilt.
        if (hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET) device.ReleaseForThread();
        DiscardDeviceResources();
        wnd->InvalidateRect(nullptr, TRUE);
    }
    return hr;
}

// The order sets what covers what: OnRender lies at the bottom, GDI drawing above it, and the veil
// on top dims both.
HRESULT CD2DRenderTarget::RenderPass(int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                                     const ThemeColorTable* colors,
                                     const platform::paint::DWriteRenderingParams* rendering) {
    device_context->SetTextRenderingParams(rendering);
    OnRender(device_context.get(), cx, cy, update, font_set, colors);
    HRESULT hr = S_OK;
    if (IsGdiCompatible()) hr = DrawGdiPass(cx, cy, font_set, colors);
    if (auto* base = dynamic_cast<CBaseWnd*>(owner_window); base && base->veil) {
        const D2D1_RECT_F all{0, 0, static_cast<float>(cx), static_cast<float>(cy)};
        const D2D1_COLOR_F own = base->BackgroundColor();
        DrawDisabledVeil(owner_window, device_context.get(), &all, &own);
    }
    return hr;
}

// Lets GDI code draw with the render target's own painter, so both kinds of drawing land on one
// surface. The inner block ends the GDI+ object before the painter is detached from the DC, and
// the saved states keep changes made by DrawGdi out of later drawing.
HRESULT CD2DRenderTarget::DrawGdiPass(int cx, int cy, ThemeFontSet* font_set, const ThemeColorTable* colors) {
    QPainter* painter = device_context ? device_context->Painter() : nullptr;
    if (!painter) return D2DERR_WRONG_STATE;
    CDC dc;
    dc.AttachPainter(painter);
    {
        Gdiplus::Graphics graphics(&dc);
        const int saved = dc.SaveDC();
        const Gdiplus::GraphicsState state = graphics.Save();
        DrawGdi(&dc, &graphics, cx, cy, font_set, colors);
        graphics.Restore(state);
        dc.RestoreDC(saved);
    }
    dc.DetachPainter();
    return S_OK;
}

// Looks for the first disabled window from wnd up through its child ancestors and draws a single
// veil for it. The colour passed in is used only when the parent is not a CBaseWnd; otherwise the
// parent's background is taken. Alpha is forced to 0.5 either way.
void CD2DRenderTarget::DrawDisabledVeil(CWnd* wnd, D2DRenderTarget* dc, const D2D1_RECT_F* rect,
                                        const D2D1_COLOR_F* color) {
    for (CWnd* w = wnd; w && (w->GetStyle() & WS_CHILD); w = w->GetParent()) {
        if (w->IsWindowEnabled()) continue;
        D2D1_COLOR_F veil = *color;
        if (auto* parent = dynamic_cast<CBaseWnd*>(wnd->GetParent()))
            veil = parent->own_context.monitor_info->colors.data[parent->color_index == 0xFFFF ? 18 : parent->color_index];
        veil.a = 0.5f;
        std::shared_ptr<platform::paint::D2DSolidColorBrush> veil_brush;
        const HRESULT hr = dc->CreateSolidColorBrush(veil, &veil_brush);
        if (FAILED(hr)) throw hr;
        dc->FillRectangle(*rect, *veil_brush);
        return;
    }
}

// ---- the draw scope ----

CD2DDrawScope::CD2DDrawScope(D2DRenderTarget* dc, HRESULT* result) : dc_(dc), result_(result) {
    // Without a target the scope does nothing and the result stays S_OK. The result variable must
    // outlive the scope, as the destructor writes to it again.
    if (result_) *result_ = S_OK;
    if (!dc_) return;
    dc_->BeginDraw();
    dc_->SaveDrawingState(&state_);
    active_ = true;
}

// Restores the drawing state before EndDraw, whose code covers the drawing since BeginDraw.
// Anything the body stored in the result is overwritten here.
CD2DDrawScope::~CD2DDrawScope() {
    if (result_) *result_ = S_OK;
    if (!active_) return;
    dc_->RestoreDrawingState(state_);
    const HRESULT hr = dc_->EndDraw();
    if (result_) *result_ = hr;
}

// ---- the window ----

CD2DBaseWnd::CD2DBaseWnd(int render_mode) : CD2DRenderTarget(render_mode, this) {}

// The base goes first to settle colour, font and tooltip. If the device cannot be set up, the user
// sees the error and FALSE makes OnCreate fail the window.
BOOL CD2DBaseWnd::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CBaseWnd::CreateChildren(font_set, colors)) return FALSE;
    const HRESULT hr = EnsureDeviceResources();
    if (SUCCEEDED(hr)) return TRUE;
    ShowMessageBox(DeviceErrorMessage(hr).c_str(), MB_ICONERROR, nullptr);
    return FALSE;
}

void CD2DBaseWnd::DestroyChildren() {
    DiscardDeviceResources();
    CBaseWnd::DestroyChildren();
}

// Fills only the update rectangle. The shared brush is left in the background colour, so an
// override that calls this must set its own colour afterwards.
void CD2DBaseWnd::OnRender(D2DRenderTarget* dc, int, int, const RECT* update, ThemeFontSet*,
                           const ThemeColorTable* colors) {
    brush->SetColor(colors->data[color_index == 0xFFFF ? 18 : color_index]);
    dc->FillRectangle({static_cast<float>(update->left), static_cast<float>(update->top),
                       static_cast<float>(update->right), static_cast<float>(update->bottom)},
                      *brush);
}

// Selects the font but fills nothing, unlike the base version: OnRender has already drawn, and a
// fill would cover it.
void CD2DBaseWnd::DrawGdi(CDC* dc, Gdiplus::Graphics*, int, int, ThemeFontSet* font_set, const ThemeColorTable*) {
    dc->SelectObject(&font_set->gdi_fonts[std::clamp(font_index, 0, 8)]);
}

// Replaces the back-buffered path of the base; Paint reads the update area and validates the
// window itself.
void CD2DBaseWnd::OnPaint() { Paint(); }

LRESULT CD2DBaseWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LV_DPI_CONTEXT_CHANGED) {
        auto* context = reinterpret_cast<WND_DPI_CONTEXT*>(lParam);
        if (context) OnDpiContextChanged(&context->monitor_info->profile, context);
        InvalidateRect(nullptr, FALSE);
        // The profile is handed over only once the resources exist, since an override may need
        // them. The message is not passed to the base, which would call OnDpiContextChanged a
        // second time.
        if (context && SUCCEEDED(EnsureDeviceResources())) OnMonitorProfileChanged(&context->monitor_info->color_context);
        return 0;
    }
    return CBaseWnd::WindowProc(message, wParam, lParam);
}

}  // namespace LVCTRL
