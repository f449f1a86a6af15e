/*
 * Links the history list with the main window: finished changes are added to the list and
 * announced, and row clicks are passed on as messages.
 */
#include "watermark/ui/wf_history_panel.h"

#include "platform/window/ui_loop.h"
#include "watermark/history/wf_history.h"

namespace WatermarkFrame {

namespace {

HWND g_main_frame = nullptr;
CHistoryPanel* g_panel = nullptr;

}  // namespace

CHistoryPanel::CHistoryPanel(CHistory* history) : LVCTRL::CTextListPanel(history, 0) { g_panel = this; }

CHistoryPanel::~CHistoryPanel() {
    // Leaves the pointer alone if a newer panel has replaced this one.
    if (g_panel == this) g_panel = nullptr;
}

BOOL CHistoryPanel::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    WFLoadOperationLabels();
    return LVCTRL::CTextListPanel::CreateChildren(font_set, colors);
}

void CHistoryPanel::OnItemClick(int64_t index) {
    if (g_main_frame) ::SendMessage(g_main_frame, WM_LV_WF_HISTORY_SELECT, static_cast<WPARAM>(index), 0);
}

void WFSetMainFrame(HWND frame) { g_main_frame = frame; }

CHistoryPanel* WFHistoryPanel() { return g_panel; }

void WFRecordChange(int operation, const std::wstring& description, const WF_SETTINGS* model) {
    CHistory* history = WFApplicationHistory();
    if (!history) return;
    history->AddRecord(operation, description, model);
    // Comes after AddRecord so that the height is worked out with the new step in the list.
    // SendMessage then returns only when the main window has handled the notice.
    if (g_panel) g_panel->UpdateHeight();
    if (g_main_frame) ::SendMessage(g_main_frame, WM_LV_WF_CHANGED, 0, 0);
}

}  // namespace WatermarkFrame
