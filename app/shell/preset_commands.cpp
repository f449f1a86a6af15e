/*
 * Runs the preset commands as dialog first, change second, panel last. The manager owns the
 * folders and does the disk work; the panel is only told which folder to open and which entry to
 * select. Cancelling a dialog returns before the preview is paused or anything is changed.
 * PromptCreatePresetFolder touches no panel, so its caller has to pause, reload and reopen.
 */
#include "app/shell/preset_commands.h"

#include <cerrno>
#include <cstring>

#include "editor/presets/global_preset_dialog.h"
#include "ui/controls/text_input_dialog.h"
#include "ui/framework/message_box.h"
#include "utils/dictionary.h"
#include "utils/text_functions.h"

namespace LVCTRL {

namespace {

constexpr int kFolderNameMaxLength = 150;

std::wstring Text(const wchar_t* key) { return localization::dictionary::LookupText(key); }

// A listed user folder of this name, in any letter case (a case twin would not be listed).
bool IsListedFolderName(const GlobalPresetManager& manager, const std::wstring& name) {
    for (const auto& [key, folder] : manager.userFolders)
        if (SameIgnoringCase(key, name)) return true;
    return false;
}

void ReopenCurrentView(CPresetPanel& panel) {
    // Copied first, so that OpenFolder can change panel.folderName without changing its own
    // argument.
    const std::wstring current = panel.folderName;
    panel.OpenFolder(panel.kind, current, L"");
}

}  // namespace

bool CreateGlobalPresetCommand(GlobalPresetManager& manager, CPresetPanel& panel, const GlobalAdjustments& settings,
                               CWnd* parent) {
    GlobalPreset preset;
    CGlobalPresetDlg dialog(preset, settings, &manager, panel.lastUserFolder, parent);
    if (dialog.DoModal() != IDOK) return false;
    // The panel painted while the dialog was open: stop what that asked for.
    panel.PausePreview();
    GlobalPresetFolder* folder = manager.FindFolder(dialog.folderName);
    // A missing folder is made and then looked up again for its entry. When that fails too, folder
    // stays null and ends in the same message as a failed save.
    if (!folder && manager.CreateFolder(dialog.folderName)) folder = manager.FindFolder(dialog.folderName);
    if (!folder || !folder->SavePreset(preset)) {
        const std::wstring text = localization::dictionary::LookupFormat(L"IDS_MSG_PRESET_CREATE_FAIL", {preset.name});
        ShowMessageBox(text.c_str(), MB_ICONERROR, nullptr);
        return false;
    }
    panel.OpenFolder(0, folder->name, preset.name);
    return true;
}

bool PromptCreatePresetFolder(GlobalPresetManager& manager, std::wstring& name) {
    std::wstring initial = Text(L"IDS_DEFFOLDERNAME");
    while (true) {
        CTextInputDlg prompt;
        prompt.title = Text(L"IDS_CREATE_FOLDER");
        prompt.max_length = kFolderNameMaxLength;
        prompt.cancel_when_unchanged = 0;
        prompt.forbidden_chars = kFileNameForbiddenChars;
        prompt.initial_text = initial;
        if (prompt.DoModal() != IDOK) return false;
        // The next round proposes what was just typed, not the default name.
        initial = prompt.text;
        const std::wstring path = JoinName(manager.userRoot, prompt.text);
        // The path check also catches a plain file of that name. The list check catches case
        // twins: with "Summer" listed, "summer" is refused even where the file system would allow
        // both.
        if (PathExists(path) || IsListedFolderName(manager, prompt.text)) {
            ShowMessageBox(Text(L"IDS_MSG_FOLDER_EXIST").c_str(), MB_ICONWARNING, nullptr);
            continue;
        }
        // Clears an older error, so that it is not reported as the reason when CreateFolder fails
        // without setting errno.
        errno = 0;
        if (manager.CreateFolder(prompt.text)) {
            // Written only on success: a cancelled or failed prompt leaves the caller's string as
            // it was.
            name = prompt.text;
            return true;
        }
        std::wstring reason = Text(L"IDS_MSG_UNKNOWN_ERROR");
        if (errno) Utf8ToWide(std::strerror(errno), reason);
        const std::wstring text = localization::dictionary::LookupFormat(L"IDS_MSG_CREATE_FOLDER_FAIL", {path, reason});
        ShowMessageBox(text.c_str(), MB_ICONERROR, nullptr);
        return false;
    }
}

bool NewPresetFolderCommand(GlobalPresetManager& manager, CPresetPanel& panel) {
    std::wstring name;
    if (!PromptCreatePresetFolder(manager, name)) return false;
    panel.PausePreview();
    manager.Reload();
    ReopenCurrentView(panel);
    panel.OpenFolder(0, L"", name);
    return true;
}

void ReloadPresetsCommand(GlobalPresetManager& manager, CPresetPanel& panel) {
    panel.PausePreview();
    manager.Reload();
    ReopenCurrentView(panel);
}

}  // namespace LVCTRL
