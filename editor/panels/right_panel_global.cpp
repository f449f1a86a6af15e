/*
 * Assembles the three parts of the global panel: tool strip, accordion with navigator and
 * adjustment blocks, and the bar with the amount. Blocks() is the one table that creation,
 * refresh, scrolling into view and saving all walk, so they agree on order, titles and state
 * indices. Expanded states are read from the host at the end of creation and go back to it through
 * SavePanelStates, which needs the window to exist still.
 */
#include "editor/panels/right_panel_global.h"

#include "editor/panels/panel_tips.h"
#include "utils/dictionary.h"

CRightPanel_Global::CRightPanel_Global(IEditorHost* host)
    : LVCTRL::CDockablePanelChild_3Part(0, 0), host(host), tools(host), reset_apply(host, 1), basic(host), levels(host),
      curves(host), color(host), split_tone(host), details(host), effects(host), color_correct(host) {}

// The order here is the accordion's order and also the meaning of BringBlockIntoView's index. That
// index is not the state index, since the navigator takes state 0: levels is block 1 but state 2.
std::vector<CRightPanel_Global::Block> CRightPanel_Global::Blocks() {
    return {{&basic, L"IDS_BASICPANEL_TITLE", kBasicState},
            {&levels, L"IDS_LEVELSPANEL_TITLE", kLevelsState},
            {&curves, L"IDS_CURVESPANEL_TITLE", kCurvesState},
            {&color, L"IDS_COLORPANEL_TITLE", kColorState},
            {&split_tone, L"IDS_SPLITTONEPANEL_TITLE", kSplitToneState},
            {&details, L"IDS_DETAILSPANEL_TITLE", kDetailsState},
            {&effects, L"IDS_EFFECTSPANEL_TITLE", kEffectsState},
            {&color_correct, L"IDS_COLORCORRECTPANEL_TITLE", kColorCorrectState}};
}

BOOL CRightPanel_Global::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CDockablePanelChild_3Part::CreateChildren(fs, colors)) return FALSE;
    // The buttons outlive a window, so a second creation must not add them again.
    if (tools.buttons.empty())
        for (const TOOL_BUTTON& t : kGlobalToolButtons)
            tools.AddToolButton(t.image, t.command, ShortcutTip(t.shortcut, t.tip_key), t.row);
    if (!top_part.AddPanel(&tools)) return FALSE;
    LVCTRL::CAccordionPanelHost& accordion = middle_part.accordion;
    navigator = new LVCTRL::CNaviPanel;
    // On failure the member is cleared, so SavePanelStates does not touch a navigator that was not
    // added.
    if (accordion.AddPanel(&navigator->body, localization::dictionary::LookupText(L"IDS_NAVIGATOR_TITLE"), 0, navigator) < 0)
        return navigator = nullptr, FALSE;
    for (const Block& b : Blocks())
        if (accordion.AddPanel(b.panel, localization::dictionary::LookupText(b.title_key), 1) < 0) return FALSE;
    if (!bottom_part.ReplacePanels(&reset_apply)) return FALSE;
    // The states can be applied only now, because ApplyPanelState looks for the section that
    // already shows the panel.
    ApplyPanelState(&accordion, &navigator->body, kNavigatorState);
    for (const Block& b : Blocks()) ApplyPanelState(&accordion, b.panel, b.state);
    RefreshPanels();
    return TRUE;
}

LVCTRL::CAccordionTitlePanel* CRightPanel_Global::EntryOf(LVCTRL::CSubPanel* panel) {
    for (const auto& section : middle_part.accordion.sections)
        if (section && section->part.CurrentChild() == panel) return section.get();
    return nullptr;
}

void CRightPanel_Global::ApplyPanelState(LVCTRL::CAccordionPanelHost* accordion, LVCTRL::CSubPanel* panel,
                                         int index) {
    // Finds the section by the child it shows, not by position, so the navigator's place before
    // the blocks does not matter.
    for (const auto& section : accordion->sections) {
        if (!section || section->part.CurrentChild() != panel) continue;
        if (host->PanelState(index))
            section->part.Expand();
        else
            section->part.Collapse();
        return;
    }
}

void CRightPanel_Global::RefreshPanels() {
    reset_apply.RefreshState();
    for (const Block& b : Blocks()) b.panel->RefreshState();
}

void CRightPanel_Global::BringBlockIntoView(size_t index) {
    const std::vector<Block> blocks = Blocks();
    if (!m_hWnd || index >= blocks.size()) return;
    LVCTRL::CAccordionTitlePanel* entry = EntryOf(blocks[index].panel);
    if (!entry || !entry->m_hWnd) return;
    // Expanding comes before measuring, since the rectangle must be that of the opened entry.
    if (entry->part.collapsed) entry->part.Expand();
    RECT r{};
    entry->GetWindowRect(&r);
    middle_part.EnsureVisible(r.top, r.bottom);
}

void CRightPanel_Global::SavePanelStates() {
    if (!m_hWnd) return;
    for (const Block& b : Blocks())
        if (LVCTRL::CAccordionTitlePanel* entry = EntryOf(b.panel)) host->SetPanelState(b.state, !entry->part.collapsed);
    // The pointer alone is not enough: the state is stored only while a section still shows the
    // navigator's body.
    if (navigator && EntryOf(&navigator->body)) host->SetPanelState(kNavigatorState, !navigator->part.collapsed);
}
