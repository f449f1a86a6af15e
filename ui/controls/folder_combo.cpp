/*
 * Maintains a folder history without repeats and decides which entries may be chosen. Typed,
 * picked and scripted paths that reach SetFolder pass the same acceptance test as a choice from
 * the list. The selection is kept as a group and an index, so code that reorders the history must
 * also adjust the index.
 */
#include "ui/controls/folder_combo.h"

#include "platform/window/file_dialog.h"
#include "platform/window/ui_loop.h"
#include "utils/dictionary.h"

namespace LVCTRL {

namespace {

// Goes by form alone: two equal leading slashes or backslashes and at least one more character, so
// a bare "//" does not count.
bool IsNetworkPath(const std::wstring& path) {
    return path.size() > 2 && ((path[0] == L'/' && path[1] == L'/') || (path[0] == L'\\' && path[1] == L'\\'));
}

}  // namespace

bool CFolderComboBox::Acceptable(const std::wstring& path) const {
    // The folder check comes last because it can take up to the limit; the first two kinds are
    // accepted without it.
    return path == kComputer || IsNetworkPath(path) || CheckFolderWithin(folder_check, path, check_limit);
}

BOOL CFolderComboBox::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CMenuComboBox::CreateChildren(font_set, colors)) return FALSE;
    const std::wstring command =
        std::wstring(localization::dictionary::LookupText(L"IDS_FOLDERCOMBO_SELECTFOLDER")) + L'\u2026';
    AddString(command, 1, false);
    return TRUE;
}

// Changes only the text handed in, so the history keeps the marker that other methods compare
// with.
void CFolderComboBox::FormatChoiceText(std::wstring& text) {
    if (text == kComputer) text = localization::dictionary::LookupText(L"IDS_COMPUTER");
}

BOOL CFolderComboBox::CanSelect(int64_t index, int64_t group) {
    if (group == 1) {
        // The command acts at once and is then refused as a selection, so it never becomes the
        // current folder.
        if (index == 0) BrowseForFolder();
        return FALSE;
    }
    if (group != 0 || groups.empty() || index < 0 || static_cast<size_t>(index) >= groups[0].size()) return FALSE;
    // History entries are checked again when chosen, since a folder may have vanished since it was
    // added.
    return Acceptable(groups[0][static_cast<size_t>(index)]) ? TRUE : FALSE;
}

bool CFolderComboBox::SetFolder(const std::wstring& given) {
    if (!Acceptable(given)) return false;
    std::wstring path = given;
    // Drops one trailing separator so that "/home/" and "/home" are one entry; the length test
    // keeps the root "/" intact.
    if (path.size() > 1 && (path.back() == L'/' || path.back() == L'\\')) path.pop_back();
    AddString(path, 0, true);
    if (selected_group != 0 || selected_index != 0) {
        selected_group = 0;
        selected_index = 0;
        ApplySelection();
    }
    // Folder names differ by letter case here: only the same name is a repeat.
    CComboBoxStringGroup& history = groups[0];
    // Starts at 1 to spare the entry just added at the top. One removal is enough, as each call
    // clears the repeat it causes.
    for (size_t i = 1; i < history.size(); ++i)
        if (history[i] == path) {
            history.erase(history.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    while (history.size() > static_cast<size_t>(std::max<int64_t>(history_limit, 2))) history.pop_back();
    return true;
}

void CFolderComboBox::BrowseForFolder() {
    // A scripted answer that is empty acts like a cancelled dialog: nothing is set and no dialog
    // opens.
    if (std::wstring scripted; scripted_pick && scripted_pick(scripted)) {
        if (!scripted.empty()) SetFolder(scripted);
        return;
    }
    const std::wstring start = GetWindowText();
    CFolderPickerDialog picker(start == kComputer ? nullptr : start.c_str(), 0, platform::window::GetMainWindow());
    // Held in a local so that the pointer given to the picker stays valid while the dialog runs.
    const std::wstring title = localization::dictionary::LookupText(L"IDS_FOLDERCOMBO_SELECTFOLDER");
    picker.m_title = title.c_str();
    if (picker.DoModal() != IDOK) return;
    const std::wstring chosen = picker.GetFolderPath();
    if (!chosen.empty()) SetFolder(chosen);
}

void CFolderComboBox::MoveSelectionToTop() {
    if (selected_group != 0 || selected_index <= 0 || groups.empty()) return;
    CComboBoxStringGroup& history = groups[0];
    if (static_cast<size_t>(selected_index) >= history.size()) return;
    // Copied out before the erase destroys it. With A, B, C and index 2 the history becomes C, A,
    // B and the index 0, so the same folder stays selected.
    std::wstring moved = history[static_cast<size_t>(selected_index)];
    history.erase(history.begin() + selected_index);
    history.insert(history.begin(), std::move(moved));
    selected_index = 0;
}

}  // namespace LVCTRL
