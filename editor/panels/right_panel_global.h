// The content of the main window's right dock panel in the global step: the tool strip
// at the top, the accordion of adjustment blocks in the middle, and the reset/apply bar
// with the amount at the bottom. It keeps each block's expanded state across runs.
#pragma once

#include "editor/panels/editor_host.h"
#include "editor/panels/reset_apply_bar.h"
#include "editor/panels/subpanel_basic.h"
#include "editor/panels/subpanel_color.h"
#include "editor/panels/subpanel_color_correction.h"
#include "editor/panels/subpanel_curves.h"
#include "editor/panels/subpanel_details.h"
#include "editor/panels/subpanel_effects.h"
#include "editor/panels/subpanel_levels.h"
#include "editor/panels/subpanel_split_toning.h"
#include "editor/panels/tool_strip.h"
#include "imageview/navi_panel.h"
#include "imageview/tools/tool_buttons.h"
#include "ui/controls/dockable_panel.h"

class CRightPanel_Global : public LVCTRL::CDockablePanelChild_3Part {
public:
    // The panel-state indices of the navigator and the blocks.
    static constexpr int kNavigatorState = 0, kBasicState = 1, kLevelsState = 2, kCurvesState = 3, kColorState = 4,
                         kSplitToneState = 5, kDetailsState = 6, kEffectsState = 7, kColorCorrectState = 8;

    IEditorHost* host;
    CToolButtonStrip tools;
    CButtonPanel_ResetApply reset_apply;
    CSubPanel_Basic basic;
    CSubPanel_Levels levels;
    CSubPanel_Curves curves;
    CSubPanel_Color color;
    CSubPanel_SplitTone split_tone;
    CSubPanel_Details details;
    CSubPanel_Effects effects;
    CSubPanel_ColorCorrect color_correct;
    // The accordion owns it; whoever owns the main image window binds it (Bind).
    LVCTRL::CNaviPanel* navigator = nullptr;

    explicit CRightPanel_Global(IEditorHost* host);

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    // Expands the sub-panel's accordion entry when the state of the index is set,
    // collapses it otherwise; nothing when no entry shows it.
    void ApplyPanelState(LVCTRL::CAccordionPanelHost* accordion, LVCTRL::CSubPanel* panel, int index);
    // The bar's and every block's controls from the working records.
    virtual void RefreshPanels();
    // Stores each block's expanded state (when the window exists).
    void SavePanelStates();
    // Opens the block with the index (0 basic ... 7 colour correction) when it is closed
    // and scrolls it into view; nothing for an index beyond the blocks.
    void BringBlockIntoView(size_t index);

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
