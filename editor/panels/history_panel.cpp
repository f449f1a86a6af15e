/*
 * A click on a row becomes a jump of the edit history.
 */
#include "editor/panels/history_panel.h"

CHistoryPanel::CHistoryPanel(IEditorHost* host, ISingleSelectList* history)
    : LVCTRL::CTextListPanel(history, 0), host(host) {}

void CHistoryPanel::OnItemClick(int64_t index) { host->StepHistory(index); }
