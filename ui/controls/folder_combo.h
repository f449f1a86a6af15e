// The folder box of the folder browser: group 0 is the history of visited folders (newest
// first), group 1 one command that opens the folder picker. Whether a folder exists is
// asked off the UI thread with a 200 ms limit, so a dead network mount never freezes it.
#pragma once

#include <chrono>
#include <functional>

#include "ui/controls/folder_check.h"
#include "ui/controls/menu_combo.h"

namespace LVCTRL {

class CFolderComboBox : public CMenuComboBox {
public:
    static constexpr const wchar_t* kComputer = L"<COMPUTER>";

    int64_t history_limit = 100;
    FolderCheck folder_check = IsExistingFolder;  // replaceable (tests)
    // Answers the folder picker instead of the dialog when it returns true (the automation
    // hook's scripted path); unset: the dialog shows.
    std::function<bool(std::wstring& chosen)> scripted_pick;
    std::chrono::milliseconds check_limit{200};

    // Shows the folder first in the history and chooses it. Accepted: "<COMPUTER>", a
    // network path, or an existing folder; anything else gives false and changes nothing.
    bool SetFolder(const std::wstring& path);
    // The folder picker from the current folder; a chosen folder is set.
    void BrowseForFolder();
    // A choice in group 0 below the top moves to the top (no notification).
    void MoveSelectionToTop();

    void FormatChoiceText(std::wstring& text) override;
    BOOL CanSelect(int64_t index, int64_t group) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;

private:
    bool Acceptable(const std::wstring& path) const;
};

}  // namespace LVCTRL
