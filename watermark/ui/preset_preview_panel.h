// The preview above the watermark preset list: the selected preset, with the previews of
// its pictures, drawn over the canvas's working photo at the panel's size. Rendered on
// the UI thread with an image cache of its own, so that preview pictures never enter the
// editor's cache.
#pragma once

#include <functional>
#include <optional>

#include "imageprocess/image_buffer.h"
#include "ui/controls/subpanel.h"
#include "watermark/render/file_info.h"
#include "watermark/render/image_cache.h"
#include "watermark/wf_model.h"

namespace WatermarkFrame {

class CPresetsPanel;

class CWMPreviewPanel : public LVCTRL::CSubPanel {
public:
    CPresetsPanel* list = nullptr;
    // The photo to draw on (8-bit, the editor's profile): the canvas's working photo, or
    // null / an empty image when there is none.
    std::function<const CImageDataInfo*()> photo;
    // What text tokens expand from: the open photo's file information (none: the
    // tokens show as they are).
    std::optional<FILE_INFO> file_info;
    WF_SETTINGS model;   // what the last refresh drew
    CImageDataInfo shown;  // premultiplied BGRA, opaque; empty: nothing drawn

    // 13 rows high.
    int CalcHeight(ThemeFontSet* font_set) override;
    // Draws the list's first selected preset anew; the height never changes.
    void UpdateHeight() override;
    void RenderPreview();
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

private:
    CWFImageCache cache_;
};

}  // namespace WatermarkFrame
