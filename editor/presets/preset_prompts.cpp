/*
 * Runs a modal text dialog in a loop and hands a refused name to the next round as its initial
 * text, so the user corrects it instead of typing it again.
 */
#include "editor/presets/preset_prompts.h"

#include "editor/presets/preset_names.h"
#include "ui/controls/text_input_dialog.h"
#include "ui/framework/message_box.h"
#include "utils/dictionary.h"

bool AskPresetName(const wchar_t* title_key, const std::wstring& proposed, const std::wstring& current_name,
                   const wchar_t* exists_key, const std::function<bool(const std::wstring&)>& taken,
                   std::wstring& chosen) {
    using localization::dictionary;
    std::wstring initial = proposed;
    while (true) {
        LVCTRL::CTextInputDlg dialog;
        dialog.title = dictionary::LookupText(title_key);
        dialog.input_width = 150;
        // One file name: its bytes with the extension must fit the file system.
        dialog.max_length = 0;
        dialog.forbidden_chars = LVCTRL::kFileNameForbiddenChars;
        dialog.cancel_when_unchanged = current_name.empty() ? 0 : 1;
        dialog.initial_text = initial;
        // A rename left unchanged counts as Cancel even if the dialog ends with IDOK. On false,
        // chosen may still hold a name refused in an earlier round.
        if (dialog.DoModal() != IDOK || (!current_name.empty() && dialog.text == current_name)) return false;
        chosen = dialog.text;
        const wchar_t* refusal = nullptr;
        // The order matters: taken is asked only about usable names. Renaming Warm to warm skips
        // it, because it could report the item's own name.
        if (!IsUsablePresetName(chosen))
            refusal = L"IDS_MSG_PRESET_NAME_TOO_LONG";
        else if (!SameIgnoringCase(chosen, current_name) && taken(chosen))
            refusal = exists_key;
        if (!refusal) return true;
        ShowMessageBox(dictionary::LookupFormat(refusal, {chosen}).c_str(), MB_ICONWARNING, nullptr);
        initial = chosen;
    }
}
