/*
 * Carries out the user's commands on presets and keeps the preset folder and the collection in
 * memory in step. The file work comes first: a preset enters the collection only after its file is
 * written, and leaves it only when its file is gone. Names are checked against the collection,
 * without regard to letter case, and against the disk, where a file may exist that the collection
 * does not hold. Exported and imported copies get fresh identifiers, so that two files do not
 * claim the same one. The methods show their own error messages, and callers need only the result.
 */
#include "ui/controls/presets_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/window/file_dialog.h"
#include "ui/controls/dialog_controls.h"
#include "ui/controls/text_input_dialog.h"
#include "ui/framework/base_dialog.h"
#include "ui/framework/message_box.h"
#include "utils/dictionary.h"
#include "utils/shell_functions.h"
#include "utils/text_functions.h"

namespace {

using localization::dictionary;

// The save dialog's flags: overwrite question, no read-only box, existing folder, no
// read-only result, no network button, sizing.
constexpr DWORD kExportFlags = 0x828806;
// Names a message lists before it stops with an ellipsis.
constexpr size_t kListedNames = 10;

std::string Utf8(const std::wstring& text) {
    std::string out;
    WideToUtf8(text, out);
    return out;
}

// lstat does not follow links, so a link whose target is missing still counts as a taken name.
bool Exists(const std::wstring& path) {
    struct stat st {};
    return lstat(Utf8(path).c_str(), &st) == 0;
}

// Here links are followed, so a link to a folder is accepted. An empty path, as before the first
// export or import, is no folder.
bool IsFolder(const std::wstring& path) {
    struct stat st {};
    return !path.empty() && stat(Utf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void Tell(const std::wstring& text, UINT icon) { ShowMessageBox(text.c_str(), icon, nullptr); }

// One name a line, at most kListedNames of them.
std::wstring NameList(const std::vector<std::wstring>& names) {
    // Twelve names give ten lines and an eleventh with the ellipsis; exactly ten names give no
    // ellipsis.
    std::wstring list;
    for (size_t i = 0; i < names.size() && i < kListedNames; ++i) list += (i ? L"\n" : L"") + DisplayText(names[i]);
    if (names.size() > kListedNames) list += L"\n\u2026";
    return list;
}

// The name dialog of new and renamed presets.
void PrepareNameDialog(LVCTRL::CTextInputDlg& dialog, const std::wstring& initial) {
    dialog.title = LVCTRL::DictText(L"IDS_PRESET_NAME_TITLE");
    dialog.input_width = 150;
    dialog.forbidden_chars = LVCTRL::kFileNameForbiddenChars;
    dialog.initial_text = initial;
}

}  // namespace

std::wstring CAdjustmentPresetsManager::PathOf(const std::wstring& name) const {
    return folder + L"/" + name + extension;
}

// The plain name is never returned, so callers test it first. If "Warm-1" is taken in the folder,
// "Warm" gives "Warm-2". Only the disk is asked, and the name is free just at that moment; callers
// therefore write with overwrite off.
std::wstring CAdjustmentPresetsManager::FreeName(const std::wstring& in, const std::wstring& name) const {
    for (int n = 1;; ++n) {
        const std::wstring candidate = name + L"-" + std::to_wstring(n);
        if (!Exists(in + L"/" + candidate + extension)) return candidate;
    }
}

std::wstring CAdjustmentPresetsManager::FileFilter() const {
    // Display text and pattern are separated by one bar and the list ends with two. With the
    // extension ".abc" the pattern part is "*.abc".
    return LVCTRL::DictText(L"IDS_PRESET") + L" (*" + extension + L")|*" + extension + L"||";
}

// The pointer is taken by reference: on success it is moved into the collection and left null, on
// failure the caller still owns the preset. A null pointer is refused without a message.
BOOL CAdjustmentPresetsManager::AddPreset(std::unique_ptr<CAdjustmentPreset>& preset) {
    if (!preset) return FALSE;
    // Another file of that name may be one the folder scan skipped: it is not overwritten.
    const bool refused = presets->presets.count(preset->id) ||
                         presets->FindIdByName(preset->name.c_str()) != ZeroUniqueID || Exists(PathOf(preset->name));
    if (refused || !preset->SaveToFolder(folder.c_str(), extension.c_str())) {
        Tell(dictionary::LookupFormat(L"IDS_MSG_PRESET_CREATE_FAIL", {DisplayText(preset->name)}), MB_ICONERROR);
        return FALSE;
    }
    // Copied before the move, since afterwards the object can no longer be reached through this
    // pointer.
    const UniqueID id = preset->id;
    presets->presets.emplace(id, std::move(preset));
    return TRUE;
}

BOOL CAdjustmentPresetsManager::UpdatePreset(const UniqueID& id) {
    CAdjustmentPreset* preset = presets->Find(id);
    if (!preset) return FALSE;
    // When nothing is taken over from the current state, no file is written and the result is
    // still TRUE, so NewPresetFromPrompt goes on to report the preset as saved.
    if (!UpdatePresetFromCurrent(preset)) return TRUE;
    if (!preset->SaveToFolder(folder.c_str(), extension.c_str())) {
        Tell(dictionary::LookupFormat(L"IDS_MSG_PRESET_UPDATE_FAIL", {DisplayText(preset->name)}), MB_ICONERROR);
        return FALSE;
    }
    return TRUE;
}

void CAdjustmentPresetsManager::NewPresetFromPrompt() {
    const std::wstring base = LVCTRL::DictText(L"IDS_NEW_PRESET");
    std::wstring proposal = base;
    // The proposal is the first name not in use: the base name, then the base with "-1", "-2" and
    // so on.
    for (int n = 1; presets->FindIdByName(proposal.c_str()) != ZeroUniqueID; ++n)
        proposal = base + L"-" + std::to_wstring(n);
    std::vector<std::wstring> names;
    for (const auto& [id, preset] : presets->presets) names.push_back(preset->name);
    // Answering No to the overwrite question opens the name dialog again with the first proposal.
    // Cancel, a finished overwrite and any attempt to create leave the loop.
    for (;;) {
        LVCTRL::CTextInputDlg dialog;
        PrepareNameDialog(dialog, proposal);
        dialog.choices = &names;
        dialog.cancel_when_unchanged = 0;
        if (dialog.DoModal() != IDOK) return;
        const UniqueID existing = presets->FindIdByName(dialog.text.c_str());
        if (existing == ZeroUniqueID) {
            // A failure was told by AddPreset.
            UniqueID new_id;
            // The second argument tells a new preset, FALSE, from an overwritten one, TRUE.
            if (CreatePresetFromCurrent(dialog.text.c_str(), &new_id) > 0) OnPresetSaved(new_id, FALSE);
            return;
        }
        // The name of the preset that would be overwritten, which may differ in letter case.
        const std::wstring question =
            dictionary::LookupFormat(L"IDS_MSG_PRESET_EXIST", {DisplayText(presets->Find(existing)->name)}) + L"\n" +
            LVCTRL::DictText(L"IDS_MSG_PRESET_OVERWRITE");
        if (ShowMessageBox(question.c_str(), MB_YESNO | MB_ICONQUESTION, nullptr) == IDYES) {
            if (UpdatePreset(existing)) OnPresetSaved(existing, TRUE);
            return;
        }
    }
}

// Returns a pointer into the preset's own name, valid until that name changes or the preset is
// removed. Null stands for an unknown identifier, a cancelled dialog or a failed rename.
const wchar_t* CAdjustmentPresetsManager::RenamePreset(const UniqueID& id) {
    CAdjustmentPreset* preset = presets->Find(id);
    if (!preset) return nullptr;
    std::wstring new_name;
    for (;;) {
        LVCTRL::CTextInputDlg dialog;
        PrepareNameDialog(dialog, preset->name);
        if (dialog.DoModal() != IDOK) return nullptr;
        // Finding the preset itself is no conflict, so that "warm" can become "Warm". Another
        // preset's name leads to a message and a new dialog.
        const UniqueID& found = presets->FindIdByName(dialog.text.c_str());
        if (found == ZeroUniqueID || found == id) {
            new_name = dialog.text;
            break;
        }
        Tell(dictionary::LookupFormat(L"IDS_MSG_PRESET_EXIST", {DisplayText(dialog.text)}), MB_ICONINFORMATION);
    }
    // The old name is kept aside because a successful load overwrites preset->name, while the way
    // back and the error message need it.
    const std::wstring old_name = preset->name;
    const std::wstring old_file = old_name + extension, new_file = new_name + extension;
    // The rename never replaces a file, so a name that differs only in letter case from
    // another file's stays refused.
    bool renamed = RenameFSObjects(folder.c_str(), old_file.c_str(), new_file.c_str());
    // Loading from the new path is what updates name and file path in memory. If it fails, the
    // file gets its old name back, so that disk and collection still agree.
    if (renamed && !preset->LoadFromFile(PathOf(new_name).c_str(), FALSE)) {
        RenameFSObjects(folder.c_str(), new_file.c_str(), old_file.c_str());
        renamed = false;
    }
    if (!renamed) {
        Tell(dictionary::LookupFormat(L"IDS_MSG_PRESET_RENAME_FAIL", {DisplayText(old_name), DisplayText(new_name)}),
             MB_ICONERROR);
        return nullptr;
    }
    return preset->name.c_str();
}

// Copies the preset's file, not its state in memory, to a place the user picks.
BOOL CAdjustmentPresetsManager::ExportPreset(const UniqueID& id) {
    CAdjustmentPreset* preset = presets->Find(id);
    if (!preset) return FALSE;
    // The chosen filter's extension is added to a name typed without one.
    CFileDialog dialog(FALSE, extension.substr(1).c_str(), preset->name.c_str(), kExportFlags, FileFilter().c_str(),
                       nullptr);
    // The dialog receives only a pointer to the text, so this string must live until DoModal
    // returns.
    const std::wstring title = LVCTRL::DictText(L"IDS_PRESET_EXPORT_TITLE");
    dialog.m_ofn.lpstrTitle = title.c_str();
    if (IsFolder(last_export_folder)) dialog.m_ofn.lpstrInitialDir = last_export_folder.c_str();
    if (dialog.DoModal() != IDOK) return FALSE;
    const std::wstring target = dialog.GetPathName();
    last_export_folder = FolderOf(target);
    UniqueID copy_id;
    // With the original identifier, a copy placed in a preset folder beside its source would be
    // skipped by the folder scan as a duplicate.
    copy_id.Generate();
    // Overwriting is allowed because the save dialog has already asked about an existing file.
    if (!WritePresetFileWithId(preset->file_path.c_str(), target.c_str(), copy_id, true)) {
        Tell(LVCTRL::DictText(L"IDS_MSG_PRESET_EXPORT_FAIL"), MB_ICONERROR);
        return FALSE;
    }
    Tell(dictionary::LookupFormat(L"IDS_MSG_EXPORT_PRESET",
                                  {DisplayText(preset->name), DisplayText(last_export_folder)}),
         MB_ICONINFORMATION);
    return TRUE;
}

// Returns the number of files written. With three identifiers and one failed write the message
// reports two; the failure message appears only when none was written.
int CAdjustmentPresetsManager::ExportPresets(const std::vector<UniqueID>& ids) {
    if (ids.empty()) return 0;
    CFolderPickerDialog picker(IsFolder(last_export_folder) ? last_export_folder.c_str() : nullptr, 0x11,
                               CWnd::GetActiveWindow());
    const std::wstring title = LVCTRL::DictText(L"IDS_PRESET_EXPORT_TITLE");
    picker.m_title = title.c_str();
    if (picker.DoModal() != IDOK || picker.GetPathName().empty()) return 0;
    const std::wstring chosen = picker.GetPathName();
    int count = 0;
    if (IsFolder(chosen)) {
        for (const UniqueID& id : ids) {
            CAdjustmentPreset* preset = presets->Find(id);
            if (!preset) continue;
            std::wstring name = preset->name;
            // If the folder already has a file for "Warm", the copy becomes "Warm-1", or the next
            // free number.
            if (Exists(chosen + L"/" + name + extension)) name = FreeName(chosen, name);
            UniqueID copy_id;
            copy_id.Generate();
            const std::wstring target = chosen + L"/" + name + extension;
            if (WritePresetFileWithId(preset->file_path.c_str(), target.c_str(), copy_id, false)) ++count;
        }
    }
    last_export_folder = chosen;
    if (count > 0)
        Tell(dictionary::LookupFormat(L"IDS_MSG_EXPORT_PRESETS", {count, DisplayText(last_export_folder)}),
             MB_ICONINFORMATION);
    else
        Tell(LVCTRL::DictText(L"IDS_MSG_PRESET_EXPORT_FAIL"), MB_ICONERROR);
    return count;
}

// Returns how many presets left the collection. A preset whose file is already missing is removed
// as well; one whose file cannot be deleted stays listed and is named in the message at the end.
int CAdjustmentPresetsManager::DeletePresets(const std::vector<UniqueID>& ids) {
    int count = 0;
    std::vector<std::wstring> kept;
    for (const UniqueID& id : ids) {
        CAdjustmentPreset* preset = presets->Find(id);
        if (!preset) continue;
        // A write-protected file is one the user wants kept.
        if (!preset->file_path.empty() && Exists(preset->file_path) &&
            (IsWriteProtected(preset->file_path) || unlink(Utf8(preset->file_path).c_str()) != 0)) {
            kept.push_back(preset->name);
            continue;
        }
        // This destroys the object, so preset must not be used past this line.
        presets->presets.erase(id);
        ++count;
    }
    if (!kept.empty()) Tell(dictionary::LookupFormat(L"IDS_MSG_PRESET_DELETE_FAIL", {NameList(kept)}), MB_ICONERROR);
    return count;
}

// Each chosen file is loaded as a test, copied into the preset folder and loaded again from there.
// One that fails any step is listed in a message and the others still go on.
int CAdjustmentPresetsManager::ImportPresets() {
    LVCTRL::CFileDialogEx dialog(TRUE, nullptr, nullptr, 0, FileFilter().c_str(), nullptr);
    const std::wstring title = LVCTRL::DictText(L"IDS_PRESET_IMPORT_TITLE");
    dialog.m_ofn.lpstrTitle = title.c_str();
    if (IsFolder(last_import_folder)) dialog.m_ofn.lpstrInitialDir = last_import_folder.c_str();
    if (dialog.DoModal() != IDOK || dialog.GetPathNames().empty()) return 0;
    last_import_folder = FolderOf(dialog.GetPathNames().front());
    int count = 0;
    std::vector<std::wstring> failed;
    for (const std::wstring& path : dialog.GetPathNames()) {
        // The comparison is exact in letter case, like the folder scan: with the extension ".abc",
        // "Warm.ABC" becomes "Warm.ABC.abc".
        std::wstring file_name = FileNameOf(path);
        // A file named without the extension would not be found in the folder again.
        if (!file_name.ends_with(extension)) file_name += extension;
        std::wstring target = folder + L"/" + file_name;
        std::unique_ptr<CAdjustmentPreset> item = presets->CreateItem();
        // The item's fresh identifier goes into the copy, so that it never takes over
        // the identifier of a listed preset.
        bool ok = item && item->LoadFromFile(path.c_str(), TRUE);
        if (ok && Exists(target)) target = PathOf(FreeName(folder, file_name.substr(0, file_name.find(L'.'))));
        const bool written = ok && WritePresetFileWithId(path.c_str(), target.c_str(), item->id, false);
        // The second load makes name and file path follow the copy and proves that its stored
        // identifier is readable. The identifier must also be new to the collection.
        ok = written && item->LoadFromFile(target.c_str(), FALSE) && !presets->presets.count(item->id);
        if (!ok) {
            // Only a copy made here is removed. Without a successful write, a file at the target
            // would belong to someone else.
            if (written) unlink(Utf8(target).c_str());
            failed.push_back(FileNameOf(path));
            continue;
        }
        const UniqueID id = item->id;
        presets->presets.emplace(id, std::move(item));
        ++count;
    }
    if (!failed.empty()) Tell(dictionary::LookupFormat(L"IDS_MSG_PRESET_IMPORT_FAIL", {NameList(failed)}), MB_ICONERROR);
    return count;
}

// Source and target are the same file, so overwriting must be on. The new content replaces the old
// only once complete.
BOOL CAdjustmentPresetsManager::ReplacePresetIdInFile(const wchar_t* path, const UniqueID& id) {
    return WritePresetFileWithId(path, path, id, true) ? TRUE : FALSE;
}
