// The option panel of the mask brush: paint or erase, the brush's size, feather, flow and
// opacity, and its automatic edge masking. It edits the brush tool's current settings set
// (one for painting, one for erasing) and turns every finished stroke into one history
// step that replaces the current mask's region.
#pragma once

#include "editor/panels/editor_host.h"
#include "editor/panels/panel_rows.h"
#include "imageview/tools/pair_brush_tool.h"
#include "ui/controls/check_buttons.h"
#include "ui/controls/split_line.h"
#include "ui/controls/subpanel.h"

class CMaskBrushPanel : public LVCTRL::CSubPanel {
public:
    static constexpr UINT kBrushId = 1000, kEraserId = 1001, kAutoMaskId = 1002, kFirstSliderId = 1003;
    static constexpr int kSize = 0, kFeather = 1, kFlow = 2, kOpacity = 3;

    IEditorHost* host;
    LVCTRL::CTextRadioButton brush_radio, eraser_radio;
    SliderRow rows[4];
    LVCTRL::CTextCheckButton auto_mask_check;
    LVCTRL::CSplitLine separator;
    LVCTRL::IMGWND_TOOL::CPairBrushTool* tool = nullptr;  // the application's; set by the right panel

    explicit CMaskBrushPanel(IEditorHost* host);

    // The controls from the tool's current settings (nothing without a window, a tool or
    // settings).
    void UpdateControls() override;
    LVCTRL::ISubPanelTool* GetTool() override { return tool; }
    int CalcHeight(ThemeFontSet* font_set) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;

    // A finished stroke: the brush's canvas, trimmed to what it holds, becomes the current
    // mask's region in one step (nothing without a valid canvas).
    void OnStrokeEnded();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnHScroll(UINT code, UINT pos, CWnd* scroll_bar) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool HasSettings() const { return tool && tool->current; }
    // The four values of the edits into the current settings.
    void WriteSettings();
};
