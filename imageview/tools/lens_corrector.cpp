/*
 * Keeps the lens correction settings and warps preview frames with them. The panel writes `params`
 * and the vignetting pair under `lock`; the render thread copies the geometry under the same lock
 * in PostProcessPreview and warps the frame outside it. The vignetting is only stored and handed
 * out here; the warp does not use it. Attach starts a timer whose ticks go out as notices, from
 * which the panel sets `grid_shown` for Draw, and Detach stops it.
 */
#include "imageview/tools/lens_corrector.h"

#include <cmath>

#include "imageview/tools/tool_support.h"

namespace LVCTRL::IMGWND_TOOL {

namespace {

bool GeometryNeutral(const ImageProcess::LENS_CORRECTION_PARAMS& p) {
    return p.distortion == 0 && p.vertical == 0 && p.horizontal == 0 && p.rotation == 0 && p.scale == 1.0;
}

void NeutralGeometry(ImageProcess::LENS_CORRECTION_PARAMS& p) {
    // The constrain-scale flag and the fill stay as they are, so Reset keeps the state of the
    // panel's check button.
    p.distortion = p.vertical = p.horizontal = p.rotation = 0;
    p.scale = 1.0;
}

}  // namespace

CLensCorrector::CLensCorrector() {
    name = "lens_corrector";
    eventMask = 0x2510011;
    fitAndLockView = 1;
}

ImageProcess::LENS_CORRECTION_PARAMS CLensCorrector::GetParams() {
    life_lock hold(&lock);
    return params;
}

void CLensCorrector::GetVignetting(float* amount, float* range) {
    life_lock hold(&lock);
    *amount = vignetting_amount;
    *range = vignetting_range;
}

bool CLensCorrector::HasCorrection() {
    life_lock hold(&lock);
    return !GeometryNeutral(params) || vignetting_amount != 0;
}

void CLensCorrector::Reset() {
    {
        life_lock hold(&lock);
        NeutralGeometry(params);
        vignetting_amount = 0;
        vignetting_range = 0.5f;
    }
    // Called with the lock released, since PostProcessPreview takes it on the render thread.
    RenderOneFrame(imageWnd);
}

void CLensCorrector::Attach(CImageWnd* wnd) {
    IImageWndTool::Attach(wnd);
    {
        life_lock hold(&lock);
        NeutralGeometry(params);
        params.fill[0] = params.fill[1] = params.fill[2] = 0.5;
    }
    wnd->SetTimer(kLensTimerId, 250);
}

void CLensCorrector::Detach() {
    // Needs the window, so it comes before the base class detaches.
    if (imageWnd && imageWnd->m_hWnd) imageWnd->KillTimer(kLensTimerId);
    CImageDataInfo empty;
    work_image.Swap(empty);
    grid_shown = 0;
    IImageWndTool::Detach();
}

void CLensCorrector::OnImageSet() { imageWnd->SetZoom(ImgView::ZOOM_FIT, nullptr, nullptr); }

void CLensCorrector::PostProcessPreview(CImageDataInfo* preview, const CImageDataInfo*, int, int) {
    ImageProcess::LENS_CORRECTION_PARAMS copy;
    {
        life_lock hold(&lock);
        if (GeometryNeutral(params)) return;
        copy = params;
    }
    // The warp reads from other places than it writes, so it needs its own copy of the frame; if
    // the copy is not valid, the preview stays unwarped.
    work_image.CopyFrom(*preview);
    if (work_image.IsValid(true)) ImageProcess::ApplyLensCorrection(*preview, work_image, copy, nullptr);
}

void CLensCorrector::Draw(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT*, ThemeFontSet*,
                          const ThemeColorTable* colors) {
    if (!imageWnd->display_image) return;
    const CImageWnd* w = imageWnd;
    const float x = float(w->origin_x), y = float(w->origin_y);
    const float r = float(w->origin_x + w->visible_width), b = float(w->origin_y + w->visible_height);
    auto& brush = *imageWnd->brush;
    SetBrush(imageWnd, colors, 0, 0.6f);
    // The top and bottom strips span only x to r: overlapping corners would be painted twice and
    // come out darker at opacity 0.6.
    for (const D2D1_RECT_F strip : {D2D1_RECT_F{0, 0, x, float(cy)}, D2D1_RECT_F{r, 0, float(cx), float(cy)},
                                    D2D1_RECT_F{x, 0, r, y}, D2D1_RECT_F{x, b, r, float(cy)}})
        if (strip.right > strip.left && strip.bottom > strip.top) dc->FillRectangle(strip, brush);
    if (!grid_shown) return;
    const float s = float(DpiFactor(imageWnd));
    const int g = std::max(1, ScaledLength(imageWnd, 64));
    const int mx = int(std::floor((x + r) / 2)), my = int(std::floor((y + b) / 2));
    const auto bands = [&](int slot, float height) {
        SetBrush(imageWnd, colors, slot, 0.25f);
        // Starts at the first position inside the photo that keeps a line on the centre: with y
        // 10, my 210 and g 64 it is 210 - 3 x 64 = 18.
        for (int ly = my - ((my - int(y)) / g) * g; ly < b; ly += g)
            dc->FillRectangle({x, ly - height / 2, r, ly + height / 2}, brush);
        for (int lx = mx - ((mx - int(x)) / g) * g; lx < r; lx += g)
            dc->FillRectangle({lx - height / 2, y, lx + height / 2, b}, brush);
    };
    bands(0, 3 * s);
    bands(1, s);
}

int CLensCorrector::OnSetCursor(CPoint) {
    imageWnd->SetToolCursor(nullptr);
    return 1;
}

int CLensCorrector::OnKeyDown(UINT key, UINT, UINT) { return CancelOnEscape(this, key) ? 1 : 0; }

int CLensCorrector::OnTimer(UINT_PTR id) {
    if (id != kLensTimerId) return 0;
    SendNotice(LENS_NOTICE_TIMER, 0);
    return 1;
}

}  // namespace LVCTRL::IMGWND_TOOL
