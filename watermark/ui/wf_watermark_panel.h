// The layers' block of the watermark step's right panel: a row of buttons that add a text,
// image or shape layer, and for the selected layer the panel of its type over the common
// panel. It edits the watermark history's current design in place.
#pragma once

#include "ui/controls/image_button.h"
#include "ui/controls/split_line.h"
#include "watermark/ui/wf_common_panel.h"
#include "watermark/ui/wf_graphics_panel.h"
#include "watermark/ui/wf_image_layer_panel.h"
#include "watermark/ui/wf_text_panel.h"
#include "watermark/ui/wm_panel_link.h"

namespace WatermarkFrame {

class CWatermarkPanel : public CBaseWMPanel, public IWatermarkPanel {
public:
    static constexpr UINT kAddTextId = 1000, kAddImageId = 1001, kFirstShapeId = 1002;
    static constexpr int kAddButtons = 6;

    LVCTRL::CLabel add_label;
    LVCTRL::CImagePushButton add_buttons[kAddButtons];
    LVCTRL::CSplitLine separators[2];
    CTextWMPanel text;
    CImageWMPanel image;
    CGraphicsWMPanel graphics;
    CCommonWMPanel common;

    // Becomes the process's watermark panel until it is destroyed.
    explicit CWatermarkPanel(WATERMARK_LIST* layers);
    ~CWatermarkPanel() override;

    // The canvas of this panel and its four parts.
    void SetCanvas(CWFCanvas* target);

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void UpdateRowVisibility() override;

    void RefreshState() override;
    void OnAddText() override;
    void OnAddImage() override;
    // id 1002-1005: rectangle, ellipse, triangle, polygon.
    void OnAddShape(UINT id) override;
    void OnCommonCommand(UINT id) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    // The type panel of the selected layer; null without one.
    CBaseWMPanel* TypePanel() const;
    // Appends the layer, selects it, shows it and records one step.
    void AddLayer(WATERMARK_SETTINGS layer, const std::wstring& description);

    CBaseWMPanel* laid_out_part_ = nullptr;  // the type panel the last layout placed
};

}  // namespace WatermarkFrame
