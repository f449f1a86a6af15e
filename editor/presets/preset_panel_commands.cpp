// The preset panel's right-click menu and every command behind it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cwctype>

#include "editor/panels/editor_host.h"
#include "editor/presets/global_preset_dialog.h"
#include "editor/presets/preset_panel.h"
#include "editor/presets/preset_prompts.h"
#include "editor/presets/preset_thumbnail.h"
#include "platform/window/menu.h"
#include "ui/controls/text_input_dialog.h"
#include "ui/framework/base_dialog.h"
#include "ui/framework/language_files.h"
#include "ui/framework/message_box.h"
#include "utils/dictionary.h"
#include "utils/shell_functions.h"
#include "utils/text_functions.h"

namespace {

using localization::dictionary;

// Builds the preset panel's right-click menu, shows it and carries out the chosen command.
// OnContextCommand pauses the preview thread, ShowContextMenu returns a command id, and one of two
// dispatchers runs it, for the open folder or for a row of the folder list. The ids below tie
// building to dispatch: 12 to 21 are ten recent-preset slots, and everything from 22 up is a
// target folder, so a new fixed command needs a free id below 12. Commands that change preset
// files work on the disk first and then bring the list and the view in line with it.
constexpr UINT kBack = 1, kSelectAll = 2, kApply = 3, kRename = 4, kUpdate = 5, kDelete = 6, kImport = 7,
               kExport = 8, kShowInFiles = 11, kRecentFirst = 12, kRecentLast = 21, kTargetFirst = 22;

const wchar_t* Text(const wchar_t* key) { return dictionary::LookupText(key); }

// unlink takes a byte path, while names and paths are held here as wide strings.
std::string Utf8(const std::wstring& text) {
    std::string out;
    WideToUtf8(text, out);
    return out;
}

// Menu texts made from names: '&' would mark a mnemonic.
std::wstring MenuName(std::wstring text) {
    // Stepping by two passes both the inserted and the original '&'; a smaller step would find the
    // same one again and never end. "A&B" matches at 1, becomes "A&&B", and the search goes on at
    // 3.
    for (size_t at = 0; (at = text.find(L'&', at)) != std::wstring::npos; at += 2) text.insert(at, 1, L'&');
    return text;
}

void Tell(const std::wstring& text, UINT icon) { ShowMessageBox(text.c_str(), icon, nullptr); }

}  // namespace

UINT CPresetPanel::TrackMenu(CMenu& menu, POINT screen) {
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a command message, so
    // the caller can go on with the result at once.
    return menu.TrackPopupMenu(TPM_VERPOSANIMATION | TPM_RETURNCMD, screen.x, screen.y, this);
}

void CPresetPanel::OnContextCommand(CPoint point) {
    // Nothing the preview thread reads may change while a command runs.
    preview_.Pause();
    std::wstring target;
    if (GlobalPresetFolder* folder = OpenedFolder()) {
        // An open folder without presets gets no menu; a user folder in that state still offers
        // import from its row in the folder list.
        if (folder->presets.empty()) return;
        const UINT id = ShowContextMenu(point, static_cast<int>(SelectedPresets().size()), target);
        if (id) RunFolderViewCommand(id, target);
        return;
    }
    GlobalPresetFolder* row = FolderAt(point.x, point.y);
    if (!row) return;
    // The selection count matters only for an open folder, so the 1 has no effect here. The target
    // stays empty too, since no target folders are listed in this view.
    const UINT id = ShowContextMenu(point, 1, target);
    if (id >= kRecentFirst && id <= kRecentLast)
        RunRecentPreset(id);
    else if (id)
        RunFolderListCommand(id, row);
}

// Fills the menu according to the view, the folder's kind and the number of selected presets, then
// returns the chosen id, or 0 for none. target_folder is written only when a target folder was
// chosen. The dispatchers depend on two lists staying unchanged after this call: recentPresets,
// which a recent id indexes, and target_menu_folders_.
UINT CPresetPanel::ShowContextMenu(CPoint point, int selected, std::wstring& target_folder) {
    CMenu menu, recent, targets;
    menu.CreatePopupMenu();
    recent.CreatePopupMenu();
    targets.CreatePopupMenu();
    // Recent presets whose folder or preset has gone leave the list here.
    std::erase_if(manager->recentPresets, [&](const RECENT_PRESET& r) {
        GlobalPresetFolder* f = manager->GetFolder(r.official != 0, r.folder);
        return !f || !f->FindPreset(r.name);
    });
    // Ids follow the positions in recentPresets, which works because stale entries were erased
    // just before: the third entry gets 14, and RunRecentPreset turns 14 back into index 2.
    // Entries past the tenth are left out, as id 22 already means a target folder.
    UINT id = kRecentFirst;
    for (const RECENT_PRESET& r : manager->recentPresets)
        if (id <= kRecentLast) recent.AppendMenu(MF_STRING, id++, MenuName(r.folder + L"\\" + r.name).c_str());
    const UINT recent_flags = MF_POPUP | (manager->recentPresets.empty() ? MF_GRAYED : 0);
    const auto add = [&](UINT cmd, const wchar_t* key, bool ellipsis) {
        const std::wstring text = ellipsis ? AppendEllipsis(Text(key)) : std::wstring(Text(key));
        menu.AppendMenu(MF_STRING, cmd, text.c_str());
    };

    target_menu_folders_.clear();
    GlobalPresetFolder* open = OpenedFolder();
    if (open) {
        // Targets are user folders only. The open folder is left out when it is a user folder; a
        // user folder that merely shares its name with an open official one stays in the list.
        if (selected > 0)
            for (auto& [key, folder] : manager->userFolders)
                if (!(kind == 0 && key == folderName)) {
                    // The id is taken before the key is pushed, so it is 22 plus the key's index:
                    // with two folders already listed, the next one gets 24 and lands at index 2.
                    targets.AppendMenu(MF_STRING, kTargetFirst + target_menu_folders_.size(), MenuName(key).c_str());
                    target_menu_folders_.push_back(key);
                }
        // Must come after the loop above, since it greys the submenu when no target was found.
        const UINT target_flags = MF_POPUP | (target_menu_folders_.empty() ? MF_GRAYED : 0);
        add(kSelectAll, L"IDS_GLOBALPRESETPANEL_SELECTALL", false);
        menu.AppendMenu(MF_SEPARATOR);
        // Presets of a user folder can be edited, deleted, moved and imported; those of an
        // official folder can only be copied out or exported. Commands that work on a single
        // preset appear only when exactly one is selected.
        if (kind == 0) {
            if (selected > 0) {
                if (selected == 1) {
                    add(kApply, L"IDS_APPLY", false);
                    add(kUpdate, L"IDS_UPDATE", true);
                    add(kRename, L"IDS_RENAME", true);
                }
                add(kDelete, L"IDS_DELETE", false);
                menu.AppendMenu(MF_SEPARATOR);
                // With MF_POPUP the id argument carries the submenu's handle instead of a command
                // id.
                menu.AppendMenu(target_flags, reinterpret_cast<UINT_PTR>(targets.GetSafeHmenu()),
                                Text(L"IDS_GLOBALPRESETPANEL_MOVETO"));
                if (selected == 1) add(kShowInFiles, L"IDS_FOLDERBROWSER_COMMAND_SHOWINEXP", true);
                menu.AppendMenu(MF_SEPARATOR);
                add(kExport, L"IDS_EXPORT", true);
            }
            add(kImport, L"IDS_IMPORT", true);
            menu.AppendMenu(MF_SEPARATOR);
        } else if (selected > 0) {
            menu.AppendMenu(target_flags, reinterpret_cast<UINT_PTR>(targets.GetSafeHmenu()),
                            Text(L"IDS_GLOBALPRESETPANEL_COPYTO"));
            add(kExport, L"IDS_EXPORT", true);
            menu.AppendMenu(MF_SEPARATOR);
        }
        menu.AppendMenu(recent_flags, reinterpret_cast<UINT_PTR>(recent.GetSafeHmenu()),
                        Text(L"IDS_GLOBALPRESETPANEL_RECENT_USED"));
        add(kBack, L"IDS_GLOBALPRESETPANEL_BACK", false);
    } else {
        GlobalPresetFolder* row = FolderAt(point.x, point.y);
        if (!row) return 0;
        // Rename, delete, show and import are for user folders only. The handlers behind the first
        // three build their paths from userRoot and rely on this test.
        if (!row->official) {
            add(kRename, L"IDS_RENAME", true);
            add(kDelete, L"IDS_DELETE", false);
            add(kShowInFiles, L"IDS_FOLDERBROWSER_COMMAND_SHOWINEXP", true);
            menu.AppendMenu(MF_SEPARATOR);
            add(kImport, L"IDS_IMPORT", true);
        }
        if (!row->presets.empty()) add(kExport, L"IDS_EXPORT", true);
        menu.AppendMenu(recent_flags, reinterpret_cast<UINT_PTR>(recent.GetSafeHmenu()),
                        Text(L"IDS_GLOBALPRESETPANEL_RECENT_USED"));
    }
    // The popups now belong to the menu.
    recent.Detach();
    targets.Detach();
    // The click point is in client coordinates, while the popup menu is placed in screen
    // coordinates.
    POINT screen{point.x, point.y};
    ClientToScreen(&screen);
    const UINT chosen = TrackMenu(menu, screen);
    if (chosen >= kTargetFirst && chosen - kTargetFirst < target_menu_folders_.size())
        target_folder = target_menu_folders_[chosen - kTargetFirst];
    return chosen;
}

// Turns the id back into an index and looks the preset up by folder and name, because the recent
// list holds names, not pointers. An index out of range, a missing folder or preset, or a missing
// host ends it without effect.
void CPresetPanel::RunRecentPreset(UINT id) {
    const size_t index = id - kRecentFirst;
    if (index >= manager->recentPresets.size()) return;
    const RECENT_PRESET r = manager->recentPresets[index];
    if (GlobalPresetFolder* f = manager->GetFolder(r.official != 0, r.folder))
        if (GlobalPreset* p = f->FindPreset(r.name); p && host) host->ApplyGlobalPreset(*p);
}

// Expects an open folder, which OnContextCommand has checked. The selection is read afresh here,
// and the single-preset commands test its size again before using front().
void CPresetPanel::RunFolderViewCommand(UINT id, const std::wstring& target_folder) {
    GlobalPresetFolder* folder = OpenedFolder();
    const std::vector<GlobalPreset*> selected = SelectedPresets();
    // Target ids have no upper end, so they are caught by range before the switch; the name was
    // already resolved by ShowContextMenu.
    if (id >= kTargetFirst) return CopyOrMoveSelected(target_folder);
    if (id >= kRecentFirst && id <= kRecentLast) return RunRecentPreset(id);
    switch (id) {
        case kSelectAll:
            for (auto& [key, p] : folder->presets) p.listItem->selected = 1;
            Invalidate(FALSE);
            break;
        case kApply:
            if (selected.size() == 1) ApplyPreset(selected.front());
            break;
        case kUpdate:
            if (selected.size() == 1) UpdatePreset(selected.front());
            break;
        case kRename:
            if (selected.size() == 1) RenamePreset(selected.front());
            break;
        case kDelete:
            DeleteSelected();
            break;
        case kShowInFiles:
            if (selected.size() == 1) ShowInExplorer(PresetFilePath(folder->Path(), selected.front()->name).c_str(), FALSE);
            break;
        case kExport:
            ExportSelected();
            break;
        case kImport:
            ImportInto(folder, false);
            break;
        case kBack:
            GoBack();
            break;
        default:
            break;
    }
}

void CPresetPanel::RunFolderListCommand(UINT id, GlobalPresetFolder* folder) {
    switch (id) {
        case kRename:
            RenameFolder(folder);
            break;
        case kDelete: {
            const std::wstring question = dictionary::LookupFormat(L"IDS_MSG_DELETE_FOLDER", {folder->name});
            if (ShowMessageBox(question.c_str(), MB_YESNO | MB_ICONQUESTION, nullptr) != IDYES) return;
            if (!manager->DeleteFolder(folder->name))
                Tell(dictionary::LookupFormat(L"IDS_MSG_FOLDER_DELETE_FAIL", {folder->name}), MB_ICONERROR);
            if (manager->userFolders.empty()) manager->LoadFolders(false);
            // In the list view folderName is empty, so this shows the folder list again, not a
            // folder.
            OpenFolder(kind, folderName, L"");
            break;
        }
        case kShowInFiles:
            ShowInExplorer(JoinName(manager->userRoot, folder->name).c_str(), FALSE);
            break;
        case kImport:
            ImportInto(folder, true);
            break;
        case kExport:
            ExportFolder(folder);
            break;
        default:
            break;
    }
}

// Renames the file first and the listed entry second, so a failed rename leaves the list as it
// was.
void CPresetPanel::RenamePreset(GlobalPreset* preset) {
    GlobalPresetFolder* folder = OpenedFolder();
    const std::wstring dir = folder->Path();
    std::wstring name;
    const auto taken = [&](const std::wstring& n) {
        // The disk is asked as well as the list, because a file can lie in the folder without
        // being listed.
        return PathExists(PresetFilePath(dir, n)) || folder->CaseTwin(n) || folder->FindPreset(n);
    };
    if (!AskPresetName(L"IDS_PRESET_NAME_TITLE", preset->name, preset->name, L"IDS_MSG_PRESET_EXIST", taken, name)) return;
    const std::wstring old_name = preset->name;
    if (!RenameFSObjects(dir.c_str(), (old_name + kPresetExtension).c_str(), (name + kPresetExtension).c_str())) {
        Tell(dictionary::LookupFormat(L"IDS_MSG_PRESET_RENAME_FAIL", {old_name, name}), MB_ICONERROR);
        return;
    }
    GlobalPreset moved = *preset;  // shares the thumbnail record
    moved.name = name;
    // Presets are keyed by name, so the entry is removed and added again under the new key. The
    // erase destroys the object that preset points to; old_name and moved had to be copied before
    // it, and preset must not be used after it.
    folder->presets.erase(old_name);
    folder->presets.emplace(name, moved);
    // Without this the recent entry would still carry the old name, and the next menu would drop
    // it as gone.
    for (RECENT_PRESET& r : manager->recentPresets)
        if (r.official == 0 && r.folder == folder->name && r.name == old_name) r.name = name;
    LayoutItems(L"");
    Invalidate(FALSE);
}

void CPresetPanel::RenameFolder(GlobalPresetFolder* folder) {
    std::wstring name;
    const auto taken = [&](const std::wstring& n) {
        if (PathExists(JoinName(manager->userRoot, n))) return true;
        // The folder's own key is skipped, so this loop lets "film" become "Film", yet refuses
        // "PORTRAIT" when another folder is called "Portrait".
        for (auto& [key, f] : manager->userFolders)
            if (key != folder->name && SameIgnoringCase(key, n)) return true;
        return false;
    };
    if (!AskPresetName(L"IDS_GLOBALPRESETPANEL_FOLDER_NAME", folder->name, folder->name, L"IDS_MSG_FOLDER_EXIST", taken, name)) return;
    const std::wstring old_name = folder->name;
    if (!RenameFSObjects(manager->userRoot.c_str(), old_name.c_str(), name.c_str())) {
        Tell(dictionary::LookupFormat(L"IDS_MSG_FOLDER_RENAME_FAIL", {old_name, name}), MB_ICONERROR);
        return;
    }
    // Here everything is read again from disk, so the folder pointer is not used past this point;
    // old_name was copied for the failure message.
    manager->Reload();
    OpenFolder(kind, folderName, L"");
}

void CPresetPanel::UpdatePreset(GlobalPreset* preset) {
    if (!host) return;
    GlobalPresetFolder* folder = OpenedFolder();
    // The dialog gets a copy, so cancelling leaves the listed preset untouched.
    GlobalPreset updated = *preset;
    CGlobalPresetDlg dialog(updated, host->WorkingSettings(), manager, folder->name, GetTopLevelWnd());
    if (dialog.DoModal() != IDOK) return;
    // The new content is written whole before it replaces the old file; a failure keeps both
    // the file and the listed preset as they were.
    if (!updated.Save(folder->Path())) {
        Tell(dictionary::LookupFormat(L"IDS_MSG_PRESET_UPDATE_FAIL", {preset->name}), MB_ICONERROR);
        return;
    }
    *preset = updated;
    // The kept thumbnail shows the old settings. It is dropped before the folder is opened again,
    // so that a new one is made.
    ReleasePresetThumbnail(*preset);
    OpenFolder(kind, folderName, L"");
}

// Asks once for the whole selection, then deletes file by file. A failure does not stop the rest;
// the failed names are gathered, one to a line, into a single message.
void CPresetPanel::DeleteSelected() {
    const std::vector<GlobalPreset*> selected = SelectedPresets();
    if (selected.empty()) return;
    if (ShowMessageBox(Text(L"IDS_MSG_PRESET_DELETE_SELECTED"), MB_YESNO | MB_ICONQUESTION, nullptr) != IDYES) return;
    const std::wstring dir = OpenedFolder()->Path();
    std::wstring failed;
    for (GlobalPreset* p : selected)
        if (unlink(Utf8(PresetFilePath(dir, p->name)).c_str()) != 0) failed += (failed.empty() ? L"" : L"\n") + p->name;
    if (!failed.empty()) Tell(dictionary::LookupFormat(L"IDS_MSG_PRESET_DELETE_FAIL", {failed}), MB_ICONERROR);
    // Runs after failures too, so the list shows what is really left on disk. The selected
    // pointers are not used from here on.
    manager->Reload();
    OpenFolder(kind, folderName, L"");
}

void CPresetPanel::CopyOrMoveSelected(const std::wstring& target_folder) {
    GlobalPresetFolder* folder = OpenedFolder();
    std::vector<std::wstring> names;
    // Names are copied as strings because the message below needs them after the reload, when the
    // preset pointers may no longer hold.
    for (GlobalPreset* p : SelectedPresets()) names.push_back(p->name);
    // The source decides: presets of a user folder are moved, those of an official folder are
    // copied and stay where they are.
    const bool move = kind == 0;
    const int count = CopyPresetFiles(folder->Path(), JoinName(manager->userRoot, target_folder), names, move);
    if (count <= 0) return;
    manager->Reload();
    OpenFolder(kind, folderName, L"");
    // A move shows by itself, as the presets leave the open folder; a copy changes nothing in view
    // and so gets a message.
    if (move) return;
    const std::wstring text = count > 1
                                  ? dictionary::LookupFormat(L"IDS_MSG_COPY_PRESETS", {count, target_folder})
                                  : dictionary::LookupFormat(L"IDS_MSG_COPY_PRESET", {names.front(), target_folder});
    Tell(text, MB_ICONINFORMATION);
}

bool CPresetPanel::ChooseExportFolder(std::wstring& chosen) {
    // The picker starts in the last export folder only if that still exists as a folder.
    CFolderPickerDialog picker(IsFolderPath(lastExportFolder) ? lastExportFolder.c_str() : nullptr, 0x11,
                               GetTopLevelWnd());
    const std::wstring title = Text(L"IDS_PRESET_EXPORT_TITLE");
    picker.m_title = title.c_str();
    if (picker.DoModal() != IDOK || picker.GetPathName().empty()) return false;
    chosen = picker.GetPathName();
    // Remembered only after a confirmed choice; cancelling keeps the earlier folder.
    lastExportFolder = chosen;
    return true;
}

void CPresetPanel::ExportSelected() {
    std::wstring target;
    if (!ChooseExportFolder(target)) return;
    std::vector<std::wstring> names;
    for (GlobalPreset* p : SelectedPresets()) names.push_back(p->name);
    // The last argument asks for a copy, so exported user presets stay in their folder, and the
    // view needs no reload.
    const int count = CopyPresetFiles(OpenedFolder()->Path(), target, names, false);
    if (count <= 0) return;
    Tell(count > 1 ? dictionary::LookupFormat(L"IDS_MSG_EXPORT_PRESETS", {count, target})
                   : dictionary::LookupFormat(L"IDS_MSG_EXPORT_PRESET", {names.front(), target}),
         MB_ICONINFORMATION);
}

void CPresetPanel::ExportFolder(GlobalPresetFolder* folder) {
    std::wstring target;
    if (!ChooseExportFolder(target)) return;
    const int count = ExportFolderPresets(folder, target);
    if (count > 0) Tell(dictionary::LookupFormat(L"IDS_MSG_EXPORT_PRESETS", {count, target}), MB_ICONINFORMATION);
}

// Lets the user pick preset files, imports them into a user folder and then opens that folder at
// the first imported preset. A null or official folder is ignored.
void CPresetPanel::ImportInto(GlobalPresetFolder* folder, bool reopen_list) {
    if (!folder || folder->official) return;
    const std::wstring filter = std::wstring(Text(L"IDS_PRESET")) + L" (*.znlvp)|*.znlvp||";
    LVCTRL::CFileDialogEx dialog(TRUE, nullptr, nullptr, 0, filter.c_str(), GetTopLevelWnd());
    // The dialog structure keeps only the pointer, so this string must live until DoModal returns.
    const std::wstring title = Text(L"IDS_PRESET_IMPORT_TITLE");
    dialog.m_ofn.lpstrTitle = title.c_str();
    if (IsFolderPath(lastImportFolder)) dialog.m_ofn.lpstrInitialDir = lastImportFolder.c_str();
    if (dialog.DoModal() != IDOK || dialog.GetPathNames().empty()) return;
    const std::vector<std::wstring> files = dialog.GetPathNames();
    // Keeps the part before the last slash: "/a/b/x.znlvp" gives "/a/b". Only the first file is
    // looked at.
    lastImportFolder = files.front().substr(0, files.front().rfind(L'/'));
    std::vector<std::wstring> names;
    bool declined = false;
    const int count = ImportPresetsIntoFolder(folder, files, names, [&] {
        // The answer is both returned and remembered: a user who has just declined should not also
        // be warned about skipped files.
        declined = ShowMessageBox(Text(L"IDS_MSG_PRESET_IMPORT_NEW_VERSION"), MB_YESNO | MB_ICONQUESTION, nullptr) != IDYES;
        return !declined;
    });
    // names receives the imported presets, so five chosen files and three names mean that two were
    // skipped. A negative count gives no warning either.
    if (!declined && count >= 0 && names.size() < files.size())
        Tell(Text(L"IDS_MSG_GLOBALPRESET_IMPORT_SKIPPED"), MB_ICONWARNING);
    if (count <= 0) return;
    // From the folder list, kind can still be that of a folder opened earlier, so the user kind 0
    // is passed outright. Despite the parameter's name, this opens the folder that received the
    // presets.
    OpenFolder(reopen_list ? 0 : kind, folder->name, L"");
    // Scrolling comes after the folder is opened, since the preset has no place in the view before
    // its items are laid out.
    ScrollToPreset(names.front());
}
