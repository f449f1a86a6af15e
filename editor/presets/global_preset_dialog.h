// The dialog in which the user chooses which of the current adjustments go into a global
// preset. Create mode (the preset has no name yet) also asks for the name and the user
// folder; update mode shows only the check boxes. OK fills the preset with
// GlobalPreset::Set; the caller writes it.
#pragma once

#include <string>

#include "editor/presets/global_preset_manager.h"
#include "editor/presets/preset_group_checks.h"
#include "ui/framework/base_dialog.h"

class CGlobalPresetDlg : public LVCTRL::CBaseDialog {
public:
    static constexpr UINT kNameId = 1000, kFolderId = 1001, kCheckAllId = 1002, kCheckNoneId = 1003;

    GlobalPreset& preset;
    int updateMode;
    std::wstring preferredFolder;
    const GlobalAdjustments& settings;
    GlobalPresetManager* manager;
    std::wstring name;
    std::wstring folderName;  // the chosen user folder, read by the caller after OK
    PresetGroupChecks checks;

    LVCTRL::CStaticDef nameLabel, folderLabel;
    LVCTRL::CEditEx nameEdit;
    LVCTRL::CComboBoxDef folderList;
    LVCTRL::CGroupBox settingsBox;
    LVCTRL::CButtonDef boxes[PresetGroupChecks::kLastId - PresetGroupChecks::kFirstId + 1];
    LVCTRL::CButtonDef checkAll, checkNone, okButton, cancelButton;

    CGlobalPresetDlg(GlobalPreset& target, const GlobalAdjustments& current, GlobalPresetManager* presets,
                     const std::wstring& preferred_folder, CWnd* parent);

    CButton& Box(int id) { return boxes[id - PresetGroupChecks::kFirstId]; }

    BOOL OnInitDialog() override;
    void OnOK() override;
    void LayoutControls(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void FillFolderList();
    // Asks for a new user folder; true when one was made (and chosen).
    bool NewFolder();
    void ShowChecks();
};
