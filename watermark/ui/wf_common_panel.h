// What every layer has, whatever its type: size, position, rotation, flip, tiling,
// opacity, blend mode and cast shadow. The lower half of the layers' panel; the canvas
// also runs its rotate and flip buttons and reads its scale and angle fields.
#pragma once

#include "ui/controls/image_button.h"
#include "ui/controls/menu_combo.h"
#include "ui/controls/split_line.h"
#include "watermark/ui/wf_panel_base.h"

namespace WatermarkFrame {

class CCommonWMPanel : public CBaseWMPanel {
public:
    static constexpr UINT kScaleModeId = 1000, kFirstAnchorId = 1001, kRotateLeftId = 1010, kRotateRightId = 1011,
                          kAngleId = 1012, kFlipHId = 1013, kFlipVId = 1014, kTileId = 1015, kBlendId = 1016,
                          kScaleSliderId = 1021, kSpacingSliderId = 1023, kOpacitySliderId = 1025;

    LVCTRL::CLabel size_label, position_label, rotate_label, flip_label, effects_label, blend_label;
    LVCTRL::CMenuComboBox scale_mode, blend;
    LVCTRL::CImagePushButton anchors[9], rotate_left, rotate_right, flip_h, flip_v;
    LVCTRL::CValueEdit angle;
    LVCTRL::CTextCheckButton tile;
    WF_SLIDER_ROW scale, spacing, opacity;
    WFShadowControls shadow;
    LVCTRL::CSplitLine separators[2];

    using CBaseWMPanel::CBaseWMPanel;

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void UpdateRowVisibility() override;
    void OnValueChanged(CWnd* control) override;
    int WFGetControlOperation(CWnd* control) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

}  // namespace WatermarkFrame
