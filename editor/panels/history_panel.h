// The history list of an editing step: one row per record of the edit history (the
// step's text at the left, its value at the right), the current record highlighted; a
// click on a row steps the history to that record through the application.
#pragma once

#include "editor/panels/editor_host.h"
#include "ui/controls/text_list_panel.h"

class CHistoryPanel : public LVCTRL::CTextListPanel {
public:
    IEditorHost* host;

    // The list is the application's history (not owned).
    CHistoryPanel(IEditorHost* host, ISingleSelectList* history);

    void OnItemClick(int64_t index) override;
};
