// The watermark step's history list, and the one way a finished watermark change is
// recorded: the step, the list's new height and the main window's notice. UI thread.
#pragma once

#include <string>

#include "platform/window/wnd_types.h"
#include "ui/controls/text_list_panel.h"
#include "watermark/wf_model.h"

namespace WatermarkFrame {

class CHistory;

// Sent to the main window after every recorded step (both parameters 0).
inline constexpr UINT WM_LV_WF_CHANGED = WM_USER + 42;
// Sent to the main window by a click on a history row (wParam the row's index).
inline constexpr UINT WM_LV_WF_HISTORY_SELECT = WM_USER + 43;

class CHistoryPanel : public LVCTRL::CTextListPanel {
public:
    // The list is the application's watermark history (not owned, may be null). The panel
    // becomes the application's history panel until it is destroyed.
    explicit CHistoryPanel(CHistory* history);
    ~CHistoryPanel() override;

    // The operation labels take their texts, then the list is made.
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void OnItemClick(int64_t index) override;
};

// The window that hears of watermark steps and row clicks (null: nobody).
void WFSetMainFrame(HWND frame);
CHistoryPanel* WFHistoryPanel();

// One history step when the application's watermark history exists (the current model
// becomes a copy of `model` first when one is given), the history panel's new height,
// then WM_LV_WF_CHANGED to the main window. Callers that already changed the current
// model pass none.
void WFRecordChange(int operation, const std::wstring& description, const WF_SETTINGS* model = nullptr);

}  // namespace WatermarkFrame
