// The modal dialog in which the user manages the presets of any preset manager: a list
// sorted by name (a "*" marks the default preset) and buttons that rename, delete, mark
// as default, apply, export and import. Every button calls the manager and refreshes the
// list; the dialog holds no preset logic and ends only through Close.
#pragma once

#include <vector>

#include "ui/controls/presets_manager.h"
#include "ui/framework/base_dialog.h"

namespace LVCTRL {

class CPresetsManageDlg : public CBaseDialog {
public:
    CListCtrl list;             // 1001
    CButtonDef rename_button;   // 1002
    CButtonDef delete_button;   // 1003
    CButtonDef default_button;  // 1004
    CButtonDef apply_button;    // 1005
    CButtonDef export_button;   // 1006
    CButtonDef import_button;   // 1007
    CButtonDef close_button;    // IDCANCEL
    CAdjustmentPresetsManager* manager;  // not owned
    int show_apply = 1;  // owners set 0 before showing to hide Apply

    CPresetsManageDlg(CAdjustmentPresetsManager* manager, CWnd* parent);

    void FillList();
    void UpdateButtons();
    // The identifiers of the selected items in list order; their number.
    int GetSelectedIds(std::vector<UniqueID>& ids);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void LayoutControls(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    // The item the commands of one preset act on: the focused item when it is selected,
    // else the first selected one; -1 when none is selected.
    int MarkedItem() const;
    const UniqueID& IdOf(int item) const;
    void OnRename();
    void OnDelete();
    void OnDefault();
    void OnExport();
    void ApplyMarked();
};

}  // namespace LVCTRL
