// The question a batch start asks when outputs of the run already exist: the list of
// those files and the choice, for this run only, to rename the new files, overwrite the
// old ones, skip them, or cancel the run. Enter chooses Rename.
#pragma once

#include <string>
#include <vector>

#include "ui/framework/base_dialog.h"

namespace LVCTRL {

// BATCH_OVERWRITE_CHOICE
enum : int { BATCH_OVERWRITE_NONE = 0, BATCH_OVERWRITE_RENAME = 1, BATCH_OVERWRITE_OVERWRITE = 2, BATCH_OVERWRITE_SKIP = 3 };

class CBatchOverwriteOptionDlg : public CBaseDialog {
public:
    enum : UINT { kRenameId = 1000, kOverwriteId = 1001, kSkipId = 1002 };

    CStaticDef label;
    CListCtrl list;
    CButtonDef rename_button, overwrite_button, skip_button, cancel_button;
    const std::vector<std::wstring>* paths = nullptr;  // the caller's, shown one per row
    int choice = BATCH_OVERWRITE_NONE;                 // set by the pressed choice button

    explicit CBatchOverwriteOptionDlg(CWnd* parent);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void LayoutControls(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// Runs the dialog: BATCH_OVERWRITE_NONE when cancelled, else the choice.
int AskBatchOverwriteOption(CWnd* parent, const std::vector<std::wstring>& existing);

}  // namespace LVCTRL
