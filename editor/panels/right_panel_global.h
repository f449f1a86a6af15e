// The content of the main window's right dock panel in the global step: the tool strip
// at the top, the accordion of adjustment blocks in the middle, and the reset/apply bar
// with the amount at the bottom. It keeps each block's expanded state across runs.
#pragma once

#include "editor/panels/editor_host.h"
#include "editor/panels/reset_apply_bar.h"
#include "editor/panels/subpanel_basic.h"
#include "editor/panels/subpanel_curves.h"
#include "editor/panels/subpanel_details.h"
#include "editor/panels/subpanel_levels.h"
#include "editor/panels/tool_strip.h"
#include "ui/controls/dockable_panel.h"

struct TOOL_BUTTON_SPEC {
    int row;
    UINT command;
    const wchar_t* image;
    const wchar_t* shortcut;
    const wchar_t* tip_key;
};
// The twelve on-image tool buttons, in strip order.
extern const TOOL_BUTTON_SPEC kGlobalToolButtons[12];

class CRightPanel_Global : public LVCTRL::CDockablePanelChild_3Part {
public:
    // The panel-state indices of the blocks (0 is the navigator).
    static constexpr int kBasicState = 1, kLevelsState = 2, kCurvesState = 3, kDetailsState = 6;

    IEditorHost* host;
    CToolButtonStrip tools;
    CButtonPanel_ResetApply reset_apply;
    CSubPanel_Basic basic;
    CSubPanel_Levels levels;
    CSubPanel_Curves curves;
    CSubPanel_Details details;

    explicit CRightPanel_Global(IEditorHost* host);

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    // Expands the sub-panel's accordion entry when the state of the index is set,
    // collapses it otherwise; nothing when no entry shows it.
    void ApplyPanelState(LVCTRL::CAccordionPanelHost* accordion, LVCTRL::CSubPanel* panel, int index);
    // The bar's and every block's controls from the working records.
    virtual void RefreshPanels();
    // Stores each block's expanded state (when the window exists).
    void SavePanelStates();

private:
    struct Block {
        CSliderSubPanel* panel;
        const wchar_t* title_key;
        int state;  // its panel-state index
    };
    // The accordion's blocks in their order.
    std::vector<Block> Blocks();
    LVCTRL::CAccordionTitlePanel* EntryOf(LVCTRL::CSubPanel* panel);
};
