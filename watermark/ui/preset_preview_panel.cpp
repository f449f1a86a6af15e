/*
 * Draws the list's first selected preset over the working photo. UpdateHeight rebuilds model from
 * that preset and calls RenderPreview, which renders and converts the result into shown. OnRender
 * only paints shown, so a repaint costs no new render, and an empty shown leaves the bare panel.
 */
#include "watermark/ui/preset_preview_panel.h"

#include <algorithm>
#include <cmath>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "watermark/presets/wf_preset.h"
#include "watermark/render/drawing.h"
#include "watermark/render/render_model.h"
#include "watermark/ui/preset_list_panel.h"

namespace WatermarkFrame {

namespace cp = ImageProcess::ColorProfile;

int CWMPreviewPanel::CalcHeight(ThemeFontSet* fs) { return 13 * fs->metrics[3]; }

void CWMPreviewPanel::UpdateHeight() {
    if (!m_hWnd) return;
    // Reset first: without a valid photo or a selected preset, the model keeps these initial
    // settings and no layers from the previous preset.
    WFInitFrameSettings(model);
    WFClearWatermarkList(model.layers);
    const CImageDataInfo* picture = photo ? photo() : nullptr;
    const CWFPreset* preset = list ? list->FirstSelected() : nullptr;
    if (picture && picture->IsValid(true) && preset) CWFPreset::GetModelWithResources(*preset, model, true);
    RenderPreview();
}

void CWMPreviewPanel::RenderPreview() {
    if (!m_hWnd) return;
    shown.Empty();
    const CImageDataInfo* picture = photo ? photo() : nullptr;
    // The inset applies on both sides: a client width of 300 with an inset of 6 leaves 288. The
    // limit stays at 1 or more in a tiny panel.
    const int inset = ContextInUse()->font_set->ScaleX(6);
    const int limit[2] = {std::max(1, client_size[0] - 2 * inset), std::max(1, client_size[1] - 2 * inset)};
    CImageDataInfo output;
    if (picture && picture->IsValid(true) &&
        WFRenderModel(model, output, *picture, cache_, RENDER_NORMAL, &WFEditorProfile(),
                      file_info ? &*file_info : nullptr, limit, nullptr, nullptr) &&
        shown.Create(output.width, output.height, 4, 1) &&
        cp::ConvertImage(shown, output, 0, 0, cp::GetTransformSet(WFEditorProfile(), cp::GetBuiltinProfile(0)),
                         nullptr)) {
        for (int y = 0; y < shown.height; ++y) {
            unsigned char* p = shown.GetPixelPtr(0, y);
            for (int x = 0; x < shown.width; ++x) p[4 * x + 3] = 255;
        }
    } else {
        // The chain can fail after shown was created, so the unfinished picture is dropped before
        // OnRender can find it valid.
        shown.Empty();
    }
    if (IsWindowVisible()) InvalidateRect(nullptr, FALSE);
}

void CWMPreviewPanel::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                               ThemeFontSet* fs, const ThemeColorTable* colors) {
    CSubPanel::OnRender(dc, cx, cy, update, fs, colors);
    if (!shown.IsValid(true)) return;
    std::shared_ptr<platform::paint::D2DBitmap> bitmap;
    platform::paint::D2DBitmap::Create({uint32_t(shown.width), uint32_t(shown.height)}, shown.GetPixelPtr(0, 0),
                                       uint32_t(shown.stride), true, &bitmap);
    if (!bitmap) return;
    // Whole pixels keep the picture unblurred: 301 wide with a picture of 288 gives 6, not 6.5.
    const float x = std::floor((cx - shown.width) / 2.0f), y = std::floor((cy - shown.height) / 2.0f);
    const D2D1_RECT_F dest = D2D1::RectF(x, y, x + shown.width, y + shown.height);
    dc->DrawBitmap(*bitmap, &dest, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
}

}  // namespace WatermarkFrame
