// The help and tips dialog (F1, and at start-up): one tip at a time as a small local HTML
// page with previous and next buttons, web links to the guides and the contact page, a
// follow button, and the switch that keeps it from showing at start-up. Modeless; created
// once and shown again on later requests.
#pragma once

#include <string>
#include <vector>

#include "ui/controls/buttons.h"
#include "ui/controls/html_wnd.h"
#include "ui/controls/image_button.h"
#include "ui/framework/base_dialog.h"

namespace LVCTRL {

class CWebPages;

// The tip page: the texts escaped for HTML (a line break in the tip becomes a <br />),
// with act://tip/previous and act://tip/next links around the index.
std::string MakeTipPage(const std::wstring& did_you_know, const std::wstring& index_text, const std::wstring& tip);
// The dictionary's tips: IDS_HELPDLG_TIP_0, _1, ... up to the first missing key.
std::vector<std::wstring> LoadTipTexts();

class CHelpDlg : public CBaseDialog {
public:
    CGroupBox tips_box, links_box;
    CHtmlWnd html;                     // 1000
    CButtonDef previous_button;        // 1001
    CButtonDef next_button;            // 1002
    CTextPushButton links[5];          // 1003-1007
    CImagePushButton follow_button;    // 1008
    CButtonDef dont_show;              // 1009
    std::vector<std::wstring> tips;
    int current = 0;
    int last = -1;                     // tips.size() - 1
    bool first_show = false;

    // pages: opens the web pages (not owned). temp_folder: where the tip pages are
    // written. start_count: this run's launch count (1 on the first start).
    // show_at_startup: the setting the check box edits (not owned).
    CHelpDlg(CWnd* parent, const CWebPages* pages, std::wstring temp_folder, int start_count, bool* show_at_startup);

    // F1 and the start-up request: creates the dialog on first use, else shows it again
    // centred on its owner; each showing picks a tip.
    void Open();
    // Writes tip i's page (and its picture) anew and shows it.
    void ShowTip(int index);
    // The page file of tip i (1-based in its name).
    std::wstring TipPagePath(int index) const;

    BOOL OnInitDialog() override;
    void LayoutControls(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnShowWindow(BOOL show, UINT status) override;
    void OnCancel() override;

private:
    CWnd* parent_;
    const CWebPages* pages_;
    std::wstring temp_folder_;
    int start_count_;
    bool* show_at_startup_;
};

}  // namespace LVCTRL
