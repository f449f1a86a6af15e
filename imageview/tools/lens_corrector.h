// LVCTRL::IMGWND_TOOL::CLensCorrector ("lens_corrector") holds the lens, perspective,
// rotation and scale correction and the lens vignetting under its own lock, shows the
// geometric correction by post-processing every preview frame on the render thread,
// darkens the client area outside the photo, and draws an alignment grid while the
// pointer rests over the panel's transform rows. The application reads the vignetting
// for its render function and applies everything when the tool closes without Cancel.
#pragma once

#include "develop/lens_correction.h"
#include "imageview/image_wnd.h"
#include "utils/locks.h"

namespace LVCTRL::IMGWND_TOOL {

enum : int { LENS_NOTICE_TIMER = 102 };
constexpr UINT_PTR kLensTimerId = 201;

class CLensCorrector : public IImageWndTool {
public:
    ImageProcess::LENS_CORRECTION_PARAMS params;
    float vignetting_amount = 0;    // -1..1
    float vignetting_range = 0.5f;  // 0..1
    win32_lock lock;                // guards params and the vignetting pair
    CImageDataInfo work_image;      // the frame the correction reads; render thread only
    int grid_shown = 0;

    CLensCorrector();

    // Copies under the lock.
    ImageProcess::LENS_CORRECTION_PARAMS GetParams();
    void GetVignetting(float* amount, float* range);
    // Whether anything the application would apply differs from neutral.
    bool HasCorrection();

    void Reset() override;
    void Attach(CImageWnd* wnd) override;
    void Detach() override;
    void OnImageSet() override;
    void Draw(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
              const ThemeColorTable* colors) override;
    void PostProcessPreview(CImageDataInfo* preview, const CImageDataInfo* source, int x, int y) override;
    int OnSetCursor(CPoint point) override;
    int OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    int OnTimer(UINT_PTR id) override;
};

}  // namespace LVCTRL::IMGWND_TOOL
