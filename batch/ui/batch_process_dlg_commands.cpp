// The batch dialog's behaviour: the controls shown from the parameters, the enabling
// rules of each mode, the commands and selections, the template history and example,
// the presets row, the list's commands and notifications, and Start.
#include <tinyxml.h>

#include <algorithm>
#include <ctime>

#include "batch/batch_start.h"
#include "batch/file_name_template.h"
#include "batch/ui/batch_file_format_dlg.h"
#include "batch/ui/batch_process_dlg.h"
#include "batch/ui/file_done_poster.h"
#include "batch/ui/overwrite_option_dlg.h"
#include "batch/ui/progress_dialog_sink.h"
#include "browser/dialogs/metadata_edit_dialog.h"
#include "ui/controls/presets_manage_dialog.h"
#include "ui/controls/resize_dialog.h"
#include "ui/framework/file_dialogs.h"
#include "ui/framework/message_box.h"
#include "ui/controls/dialog_controls.h"
#include "utils/dictionary.h"
#include "utils/shell_functions.h"
#include "utils/text_format.h"
#include "utils/text_functions.h"

namespace LVCTRL {
namespace {

// The characters a template may not hold ('*' is its own placeholder).
constexpr wchar_t kIllegal[] = L"\\/:?\"<>|";

// The answers Start needs from the user, through the dialog's windows.
class CDialogStartHost : public IBatchStartHost {
public:
    // Holds only a reference to the dialog, so the dialog must outlive the host. StartCommand
    // keeps the host on its stack for the length of one StartBatch call.
    explicit CDialogStartHost(CBatchProcessDlg& dialog) : dialog_(dialog) {}
    // Only a clear Yes counts as consent. Any other result of the box gives false.
    bool AskCreateFolder(const std::wstring& folder) override {
        const std::wstring text = DictText(L"IDS_MSG_OUTPUT_FOLDER_NOT_EXIST") + L"\n" + DisplayText(folder);
        return ShowMessageBox(text.c_str(), MB_YESNO | MB_ICONQUESTION, nullptr) == IDYES;
    }
    void ShowFolderError(const std::wstring& text) override {
        ShowMessageBox(text.c_str(), MB_OK | MB_ICONWARNING, nullptr);
        // The focus moves once the box has closed, so the user lands in the output folder field
        // that has to be corrected.
        dialog_.folder_edit.SetFocus();
    }
    int AskOverwrite(const std::vector<std::wstring>& existing) override {
        return AskBatchOverwriteOption(&dialog_, existing);
    }
    bool AskReplaceOriginals(const std::vector<std::wstring>& originals) override {
        std::wstring text = DictText(L"IDS_MSG_REPLACE_ORIGINALS");
        // At most 20 names go into the box, so that it stays readable. With 20 originals all are
        // listed and no ellipsis follows; with 21 the first 20 are listed and the ellipsis stands
        // for the last.
        for (size_t i = 0; i < originals.size() && i < 20; ++i) text += L"\n" + DisplayText(originals[i]);
        if (originals.size() > 20) text += L"\n\u2026";
        return ShowMessageBox(text.c_str(), MB_YESNO | MB_ICONWARNING, nullptr) == IDYES;
    }
    int RunPass(BATCH_RUN& run) override {
        // The poster lives on this stack frame, so it stays valid until the pass returns. It is
        // handed over only when processed files are to leave the list; otherwise the pass gets
        // null. The finished files come back to the dialog as WM_LV_BATCH_FILEDONE, which
        // WindowProc handles.
        CBatchFileDonePoster poster(dialog_.m_hWnd);
        const int result = RunBatchPassWithProgress(run, dialog_.params->remove_processed ? &poster : nullptr, &dialog_);
        // The progress dialog has its own retry code, which is turned into IDRETRY here. Any other
        // result passes through unchanged.
        return result == CMultiTaskProgressDlg::kRetry ? IDRETRY : result;
    }
    void OpenFolders(const std::vector<std::wstring>& open, const std::vector<std::wstring>& named) override {
        // Each folder in the first list opens its own Explorer window. The folders in the second
        // list are only named in one message, and no message appears when that list is empty.
        for (const std::wstring& folder : open) ShowInExplorer(folder.c_str(), TRUE);
        if (named.empty()) return;
        std::wstring text = DictText(L"IDS_MSG_MORE_OUTPUT_FOLDERS");
        for (const std::wstring& folder : named) text += L"\n" + DisplayText(folder);
        ShowMessageBox(text.c_str(), MB_OK | MB_ICONINFORMATION, nullptr);
    }

private:
    CBatchProcessDlg& dialog_;
};

}  // namespace

// ---- presets ----

int CBatchDlgPresetsManager::CreatePresetFromCurrent(const wchar_t* name, UniqueID* new_id) {
    // Returns 0 without an owner, -1 when the preset could not be added and 1 on success. The
    // caller's new_id is written only on success.
    if (!owner) return 0;
    auto preset = std::make_unique<CBatchPreset>();
    // A null or empty name is replaced by the text of the preset's own id, so the combo row is
    // never blank for want of a name.
    if (name && *name) preset->name = name;
    else Utf8ToWide(preset->id.ToString(), preset->name);
    owner->SaveParamsToPreset(*preset);
    // The id is copied first because the release on the next line empties the pointer; reading it
    // through preset afterwards would dereference null.
    const UniqueID id = preset->id;
    std::unique_ptr<CAdjustmentPreset> base(preset.release());
    if (!AddPreset(base)) return -1;
    if (new_id) *new_id = id;
    return 1;
}

BOOL CBatchDlgPresetsManager::UpdatePresetFromCurrent(CAdjustmentPreset* preset) {
    // The cast gives null both for a null preset and for one of another kind, so either ends in
    // FALSE with nothing written.
    auto* batch = dynamic_cast<CBatchPreset*>(preset);
    if (!owner || !batch) return FALSE;
    owner->SaveParamsToPreset(*batch);
    return TRUE;
}

void CBatchDlgPresetsManager::OnPresetSaved(const UniqueID& id, BOOL) {
    // A preset may be saved while the combo has no window, and then there is nothing to refill.
    // Otherwise the rows are rebuilt with the saved preset selected, whether it is new or was
    // overwritten.
    if (owner && owner->preset_combo.m_hWnd) owner->RefillPresetCombo(&id);
}

void CBatchProcessDlg::SaveParamsToPreset(CBatchPreset& preset) { params->CopyTo(*preset.params); }

// Brings a preset into the parameters, then into the controls, and last selects its row. Returns 0
// for null, leaving everything as it was, and 1 otherwise.
int CBatchProcessDlg::ApplyPreset(const CBatchPreset* preset) {
    if (!preset) return 0;
    params->AssignFromPreset(*preset->params);
    // UpdateControls runs the rule methods, and these call PresetChanged, which would put the
    // combo back to row 0. The flag holds that off while the controls follow the preset.
    applying_preset_ = true;
    UpdateControls();
    applying_preset_ = false;
    AddTemplateToHistory();
    std::wstring shown;
    if (preset_combo.GetCurSel() >= 0) preset_combo.GetLBText(preset_combo.GetCurSel(), shown);
    // The search runs only when the selected row shows another name. If rows 2 and 3 share a name
    // and row 3 was picked, searching regardless would jump to row 2.
    if (shown != preset->name) {
        // Row 0 stands for no preset, so the search starts at 1. If no row has the name, the
        // selection stays where it is.
        for (int i = 1; i < preset_combo.GetCount(); ++i) {
            std::wstring text;
            preset_combo.GetLBText(i, text);
            if (text == preset->name) {
                preset_combo.SetCurSel(i);
                break;
            }
        }
    }
    return 1;
}

// Rebuilds the rows below row 0, which is kept. Row n must hold entry n - 1 of GetSortedPresets,
// because OnCommandId turns a selected row back into a preset that way.
void CBatchProcessDlg::RefillPresetCombo(const UniqueID* select) {
    while (preset_combo.GetCount() > 1) preset_combo.DeleteString(1);
    std::vector<CAdjustmentPreset*> sorted;
    presets_manager.presets->GetSortedPresets(sorted);
    // Row 0 remains selected when no id is given or when the id is no longer among the presets,
    // for instance after it was deleted in the manage dialog.
    int selected = 0;
    for (CAdjustmentPreset* preset : sorted) {
        const int index = preset_combo.AddString(preset->name.c_str());
        if (select && preset->id == *select) selected = index;
    }
    preset_combo.SetCurSel(selected);
}

void CBatchProcessDlg::PresetChanged() {
    // Called after a change to a setting that presets store: the values no longer match the
    // selected preset, so row 0 is selected. SetCurSel sends no CBN_SELCHANGE, so this does not
    // come back as a command.
    if (!applying_preset_ && preset_combo.m_hWnd) preset_combo.SetCurSel(0);
}

// ---- showing the parameters ----

void CBatchProcessDlg::UpdateControls() {
    // Leaves the dialog without a default button, so that Enter in a field does not press Start.
    SendMessage(DM_SETDEFID, 0, 0);
    // The row must be selected before FormatRule runs, because FormatRule reads the file type back
    // from the combo into the parameters. An unknown type leaves the selection alone.
    for (int i = 0; i < format_combo.GetCount(); ++i)
        if (int(format_combo.GetItemData(i)) == params->output.format.file_type) format_combo.SetCurSel(i);
    FormatRule();
    template_combo.SetWindowText(params->output.filename);
    SetFileNameTemplate(params->output.filename);
    number_edit.SetWindowText(std::to_wstring(static_cast<unsigned>(params->output.num_start)));
    const BATCH_BASIC_EDIT_PARAMS& edit = params->basic_edit;
    // Each check box is set before its rule method is called. The rule copies the check state into
    // the parameters, so calling it first would overwrite the stored value with the old state of
    // the box.
    rotate_check.SetCheck(edit.rotate_flip_enable);
    rotate_combo.SetCurSel(edit.rotate);
    flip_combo.SetCurSel(edit.flip);
    RotateRule();
    resize_check.SetCheck(edit.resize_enable);
    std::wstring summary;
    FormatResizeSummary(edit.resize, summary);
    resize_button.SetWindowText(summary);
    ResizeRule();
    metadata_check.SetCheck(params->metadata_enable);
    MetadataRule();
    folder_edit.SetWindowText(params->output.folder);
    SetOutputToSource(params->output.to_source_folder);
    // The combo has six rows: 0 to 2 are the separators with date_ymd set, 3 to 5 the same
    // separators without it. With date_ymd off and separator 1 the row is 3 + 1 = 4. The clamp
    // keeps a stored separator outside 0 to 2 from selecting a row of the other half.
    date_combo.SetCurSel((params->output.date_ymd ? 0 : 3) + std::clamp(params->output.date_sep, 0, 2));
    date_check.SetCheck(params->output.create_date_subfolder);
    DateRule();
    overwrite_combo.SetCurSel(params->overwrite_option);
    show_folder.SetCheck(params->show_folder_after_batch);
    remove_processed.SetCheck(params->remove_processed);
    for (int i = 0; i < type_combo.GetCount(); ++i)
        if (int(type_combo.GetItemData(i)) == params->input_file_type) type_combo.SetCurSel(i);
    UpdateInputTypeMask();
    // Sorts the list at once by the stored key and direction, so params->ascending must already be
    // right; the two direction buttons only show it.
    SetSortType(params->sort);
    ascending.SetCheck(params->ascending);
    descending.SetCheck(!params->ascending);
    thumb_combo.SetCurSel(params->thumb_type);
    ApplyThumbSize();
    list.SetHighQualityPreview(params->thumb_quality);
    high_quality.SetCheck(params->thumb_quality);
    UpdateInputStatus();
    (params->mode == 1 ? mode_rename : params->mode == 2 ? mode_edit : mode_convert).SetCheck(1);
    // Comes last because its enabling for the mode has to win. FormatRule above enables the format
    // options even in mode 1, and SetMode switches them off again.
    SetMode(params->mode);
}

void CBatchProcessDlg::FormatRule() {
    const int selection = format_combo.GetCurSel();
    // With no row selected the combo returns a negative index, and the stored file type is kept.
    if (selection >= 0) params->output.format.file_type = int(format_combo.GetItemData(selection));
    format_options.EnableWindow(TRUE);
    // Only file types 1 and 2 allow metadata changes here. Mode 1 is skipped because SetMode
    // enables the metadata controls there whatever the format.
    if (params->mode != 1) {
        const bool metadata = params->output.format.file_type == 1 || params->output.format.file_type == 2;
        metadata_check.EnableWindow(metadata);
        metadata_button.EnableWindow(metadata);
    }
    // The example ends in the extension of the output format, so a change of format changes it
    // too.
    UpdateExample();
    PresetChanged();
}

void CBatchProcessDlg::SetMode(int mode) {
    // Stored before anything else, since FormatRule, RotateRule and ResizeRule all read the mode
    // from the parameters.
    params->mode = mode;
    if (mode == 1) {
        format_combo.EnableWindow(FALSE);
        format_options.EnableWindow(FALSE);
        metadata_check.EnableWindow(TRUE);
        metadata_button.EnableWindow(TRUE);
    } else {
        format_combo.EnableWindow(TRUE);
        FormatRule();
    }
    const BOOL editing = mode == 2;
    // All five editing controls first follow the mode. In mode 2 the two rules then narrow this,
    // so that the rotate and flip combos and the resize button stay disabled while their check box
    // is off.
    for (CWnd* w : std::initializer_list<CWnd*>{&rotate_check, &rotate_combo, &flip_combo, &resize_check, &resize_button})
        w->EnableWindow(editing);
    if (editing) {
        RotateRule();
        ResizeRule();
    }
}

// Takes the check box as the source and writes it to the parameters. The combos need both the
// check and mode 2, so a check left on in another mode keeps its value while they stay disabled.
void CBatchProcessDlg::RotateRule() {
    params->basic_edit.rotate_flip_enable = rotate_check.GetCheck() == BST_CHECKED;
    const BOOL on = params->basic_edit.rotate_flip_enable && params->mode == 2;
    rotate_combo.EnableWindow(on);
    flip_combo.EnableWindow(on);
    PresetChanged();
}

void CBatchProcessDlg::ResizeRule() {
    params->basic_edit.resize_enable = resize_check.GetCheck() == BST_CHECKED;
    resize_button.EnableWindow(params->basic_edit.resize_enable && params->mode == 2);
    PresetChanged();
}

void CBatchProcessDlg::MetadataRule() {
    params->metadata_enable = metadata_check.GetCheck() == BST_CHECKED;
    metadata_button.EnableWindow(params->metadata_enable);
    PresetChanged();
}

void CBatchProcessDlg::DateRule() {
    params->output.create_date_subfolder = date_check.GetCheck() == BST_CHECKED;
    date_combo.EnableWindow(params->output.create_date_subfolder);
    PresetChanged();
}

// Changes the controls only. Callers must have set params->output.to_source_folder already,
// because UpdateStartButton decides from the parameters. The folder text is kept, so it is there
// again when the box is cleared.
void CBatchProcessDlg::SetOutputToSource(bool on) {
    to_source.SetCheck(on);
    folder_edit.EnableWindow(!on);
    browse.EnableWindow(!on);
    UpdateStartButton();
}

void CBatchProcessDlg::SetFileNameTemplate(const std::wstring& text) {
    // UpdateControls passes this very string as text. Assigning a std::wstring to itself leaves it
    // unchanged, so that is harmless.
    params->output.filename = text;
    // The start number has an effect only through the '#' placeholder, so its field is disabled
    // for a template without one.
    number_edit.EnableWindow(text.find(L'#') != std::wstring::npos);
    UpdateExample();
    UpdateStartButton();
}

// Expands the template for a file called OLDNAME at the present local time, with the current start
// number and output extension. It shows either the resulting name or the list of forbidden
// characters.
void CBatchProcessDlg::UpdateExample() {
    if (!example.m_hWnd) return;
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    const std::wstring ext = GetOutputExtension(params->output.format.file_type);
    bool illegal = false;
    // A template with a forbidden character is not expanded, so illegal stays false and the test
    // below searches the template again. The expansion can also set illegal itself. A name that
    // comes out empty shows nothing rather than a bare extension.
    const std::wstring name = params->output.filename.find_first_of(kIllegal) != std::wstring::npos
                                  ? std::wstring()
                                  : ExpandFileNameTemplate(params->output.filename, L"OLDNAME", params->output.num_start,
                                                           t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                                                           t.tm_min, t.tm_sec, ext, illegal);
    if (illegal || params->output.filename.find_first_of(kIllegal) != std::wstring::npos)
        example.SetWindowText(localization::FormatText(L"Illegal characters: %s", {L"\\ / : ? \" < > |"}));
    else
        example.SetWindowText(name.empty() ? std::wstring() : name + ext);
}

// Start needs a non-empty template without forbidden characters, a place to write to and at least
// one file in the list. An empty output folder is accepted only when the output goes to the source
// folder. "a:b" fails because of the colon, while "*_#" passes.
bool CBatchProcessDlg::CanStart() {
    const std::wstring& name = params->output.filename;
    return !name.empty() && name.find_first_of(kIllegal) == std::wstring::npos &&
           (params->output.to_source_folder || !params->output.folder.empty()) && list.ItemCount() > 0;
}

void CBatchProcessDlg::UpdateStartButton() {
    if (start.m_hWnd) start.EnableWindow(CanStart());
}

// Keeps the template history with the latest first and without duplicates. A name already at the
// top changes nothing, one further down moves up, and a new one is inserted at the top.
void CBatchProcessDlg::AddTemplateToHistory() {
    const std::wstring& name = params->output.filename;
    for (int i = 0; i < template_combo.GetCount(); ++i) {
        std::wstring text;
        template_combo.GetLBText(i, text);
        if (text != name) continue;
        if (i > 0) {
            template_combo.DeleteString(UINT(i));
            template_combo.InsertString(0, name.c_str());
            template_combo.SetCurSel(0);
        }
        return;
    }
    // Counted before the insertion. If the history was full with kMaxFileNameTemplates rows, the
    // insertion leaves one too many, and the row with that index is the last and oldest one, which
    // is deleted.
    const int before = template_combo.GetCount();
    template_combo.InsertString(0, name.c_str());
    if (before >= int(kMaxFileNameTemplates)) template_combo.DeleteString(UINT(kMaxFileNameTemplates));
    template_combo.SetWindowText(name);
}

void CBatchProcessDlg::UpdateInputStatus() {
    const int count = list.ItemCount(), selected = list.SelectedCount();
    status.SetWindowText(localization::FormatText(DictText(L"IDS_BATCHDLG_INPUT_FILE_STATUS"), {count, selected}));
    remove.EnableWindow(selected > 0);
    remove_all.EnableWindow(count > 0);
}

void CBatchProcessDlg::UpdateInputTypeMask() {
    const int type = params->input_file_type;
    // Types 1 to 6 each map to one bit: type 1 gives 0x01, type 3 gives 0x04 and type 6 gives
    // 0x20. Any other value gives 0xFF, which sets every bit. The mask applies to later additions;
    // items already in the list are untouched here.
    input_type_mask = type >= 1 && type <= 6 ? static_cast<unsigned char>(1u << (type - 1)) : 0xFF;
}

void CBatchProcessDlg::SetSortType(int key) {
    params->sort = key;
    // The key doubles as the row index, so the rows of the combo must stay in key order. Key 0 has
    // no direction, hence the two direction buttons are disabled for it.
    sort_combo.SetCurSel(key);
    ascending.EnableWindow(key != 0);
    descending.EnableWindow(key != 0);
    list.Sort(key, params->ascending);
}

void CBatchProcessDlg::ApplyThumbSize() {
    // Skips the new layout when the size is unchanged, which UpdateControls would otherwise cause
    // each time it runs.
    if (list.thumb_size_index == params->thumb_type) return;
    list.thumb_size_index = params->thumb_type;
    list.UpdateLayout();
}

// ---- commands ----

void CBatchProcessDlg::OnOK() {}

BOOL CBatchProcessDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDCANCEL) return CBaseDialog::OnCommand(wParam, lParam);
    // The range relies on kPresetCombo being the lowest and kHighQuality the highest control id. A
    // control with an id outside it would never reach OnCommandId unless it is added here, as
    // kHelp is.
    if ((id >= kPresetCombo && id <= kHighQuality) || id == kHelp) {
        OnCommandId(id, code);
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

void CBatchProcessDlg::OnCommandId(UINT id, UINT code) {
    // Notification codes are numbered separately for each control class, so each case below must
    // test the code that fits its own control.
    const bool clicked = code == BN_CLICKED, selected = code == CBN_SELCHANGE;
    switch (id) {
        case kPresetCombo:
            // Row 0 is no preset and does nothing. Row 3 is sorted[2], and the size test guards
            // against a row without a matching entry.
            if (selected && preset_combo.GetCurSel() > 0) {
                std::vector<CAdjustmentPreset*> sorted;
                presets_manager.presets->GetSortedPresets(sorted);
                const size_t i = size_t(preset_combo.GetCurSel() - 1);
                if (i < sorted.size()) presets_manager.ApplyPreset(sorted[i]->id);
            }
            return;
        case kPresetNew:
            if (clicked) presets_manager.NewPresetFromPrompt();
            return;
        case kPresetManage:
            if (clicked) {
                std::vector<CAdjustmentPreset*> sorted;
                presets_manager.presets->GetSortedPresets(sorted);
                const int selection = preset_combo.GetCurSel();
                UniqueID remembered{};
                // The id is copied before the manage dialog opens, because the pointers in sorted
                // may no longer be valid once presets have been deleted there.
                if (selection > 0 && size_t(selection - 1) < sorted.size()) remembered = sorted[size_t(selection - 1)]->id;
                CPresetsManageDlg manage(&presets_manager, this);
                manage.show_apply = 0;
                manage.DoModal();
                RefillPresetCombo(&remembered);
            }
            return;
        case kModeConvert:
        case kModeRename:
        case kModeEdit:
            if (clicked) {
                // Relies on the three mode ids being consecutive: kModeEdit - kModeConvert is 1005
                // - 1003 = 2, the editing mode.
                SetMode(int(id - kModeConvert));
                PresetChanged();
            }
            return;
        case kFormatCombo:
            if (selected) FormatRule();
            return;
        case kFormatOptions:
            if (clicked && RunBatchFileFormatDlg(params->output.format, this)) {
                UpdateExample();
                PresetChanged();
            }
            return;
        case kTemplateCombo:
            if (selected || code == CBN_EDITCHANGE) {
                std::wstring text;
                const int selection = template_combo.GetCurSel();
                // During CBN_SELCHANGE the edit part still holds the previous text, so a picked
                // template is read from its row. While typing, the window text is the current one.
                if (code == CBN_EDITCHANGE || selection < 0) {
                    text = template_combo.GetWindowText();
                } else {
                    template_combo.GetLBText(selection, text);
                    // A picked older template moves to the top of the history. Deleting the
                    // selected row clears the selection, so the row is selected again at its new
                    // place.
                    if (selection > 0) {
                        template_combo.DeleteString(UINT(selection));
                        template_combo.InsertString(0, text.c_str());
                        template_combo.SetCurSel(0);
                    }
                }
                SetFileNameTemplate(text);
                PresetChanged();
            }
            return;
        case kNumberEdit:
            if (code == EN_CHANGE || code == EN_KILLFOCUS) {
                const std::wstring text = number_edit.GetWindowText();
                // An empty field is tolerated while the user is typing and counts as 1. Only when
                // the field loses the focus is the 1 written into it.
                if (text.empty() && code == EN_KILLFOCUS) number_edit.SetWindowText(L"1");
                // Text that does not start with a number gives 0, and the value is held within 0
                // to 999999, so 1000000 becomes 999999. The field itself keeps what was typed.
                params->output.num_start = text.empty() ? 1 : std::clamp(std::wcstol(text.c_str(), nullptr, 10), 0L, 999999L);
                if (code == EN_CHANGE) {
                    UpdateExample();
                    PresetChanged();
                }
            }
            return;
        case kTemplateHelp:
            if (clicked) {
                // The letters are case-sensitive: $M is the month and $m the minute, $D the day,
                // and $h and $s the hour and second.
                const std::wstring text = localization::FormatText(
                    L"*\t= %s\n#\t= %s\n$Y\t= %s\n$M\t= %s\n$D\t= %s\n$h\t= %s\n$m\t= %s\n$s\t= %s",
                    {DictText(L"IDS_BATCHDLG_FILENAME_TIP1"), DictText(L"IDS_BATCHDLG_FILENAME_TIP2"),
                     DictText(L"IDS_BATCHDLG_FILENAME_YEAR"), DictText(L"IDS_BATCHDLG_FILENAME_MONTH"),
                     DictText(L"IDS_BATCHDLG_FILENAME_DAY"), DictText(L"IDS_BATCHDLG_FILENAME_HOUR"),
                     DictText(L"IDS_BATCHDLG_FILENAME_MINUTE"), DictText(L"IDS_BATCHDLG_FILENAME_SECOND")});
                ShowMessageBox(text.c_str(), MB_OK | MB_ICONINFORMATION, nullptr);
            }
            return;
        case kRotateCheck:
            if (clicked) RotateRule();
            return;
        case kRotateCombo:
        case kFlipCombo:
            // GetCurSel returns a negative value when nothing is selected; it is raised to 0 so
            // that the parameters always hold a valid first row.
            if (selected) {
                (id == kRotateCombo ? params->basic_edit.rotate : params->basic_edit.flip) =
                    std::max(0, (id == kRotateCombo ? rotate_combo : flip_combo).GetCurSel());
                PresetChanged();
            }
            return;
        case kResizeCheck:
            if (clicked) ResizeRule();
            return;
        case kResizeButton:
            if (clicked) {
                CResizeDlg resize(TRUE, &params->basic_edit.resize, this);
                if (resize.DoModal() == IDOK) {
                    params->basic_edit.resize = resize.params;
                    std::wstring summary;
                    FormatResizeSummary(resize.params, summary);
                    resize_button.SetWindowText(summary);
                    PresetChanged();
                }
            }
            return;
        case kMetadataCheck:
            if (clicked) MetadataRule();
            return;
        case kMetadataButton:
            if (clicked) {
                CMetadataEditDlg edit(this);
                // The dialog works on its own copy of the items, destination first in this call.
                // They are copied back only after OK, so cancelling discards the edits.
                ImageFile::AssignMetadataModifyItems(edit.result, params->metadata_items);
                if (edit.DoModal() == IDOK) {
                    ImageFile::AssignMetadataModifyItems(params->metadata_items, edit.result);
                    PresetChanged();
                }
            }
            return;
        case kFolderEdit:
            if (code == EN_CHANGE) {
                params->output.folder = folder_edit.GetWindowText();
                UpdateStartButton();
                PresetChanged();
            }
            return;
        case kBrowse:
            if (clicked) {
                // A local copy serves as the starting folder and takes the answer, so a cancelled
                // choice leaves the parameters alone.
                std::wstring chosen = params->output.folder;
                if (ChooseFolder(L"IDS_BATCHDLG_SELECT_OUTPUT_FOLDER", chosen)) {
                    params->output.folder = chosen;
                    folder_edit.SetWindowText(params->output.folder);
                    UpdateStartButton();
                    PresetChanged();
                }
            }
            return;
        case kToSource:
            if (clicked) {
                // The parameter is set first because SetOutputToSource re-evaluates Start from it.
                params->output.to_source_folder = to_source.GetCheck() == BST_CHECKED;
                SetOutputToSource(params->output.to_source_folder);
                PresetChanged();
            }
            return;
        case kDateCheck:
            if (clicked) DateRule();
            return;
        case kDateCombo:
            if (selected) {
                const int index = std::max(0, date_combo.GetCurSel());
                // Reverses the row number built in UpdateControls: row 4 gives date_ymd false and
                // separator 4 % 3 = 1.
                params->output.date_ymd = index < 3;
                params->output.date_sep = index % 3;
                PresetChanged();
            }
            return;
        case kOverwriteCombo:
            if (selected) {
                params->overwrite_option = std::max(0, overwrite_combo.GetCurSel());
                PresetChanged();
            }
            return;
        case kShowFolder:
        case kRemoveProcessed:
            if (clicked) {
                // Both boxes share this case, so both are read each time; the one that was not
                // clicked just stores its value again.
                params->show_folder_after_batch = show_folder.GetCheck() == BST_CHECKED;
                params->remove_processed = remove_processed.GetCheck() == BST_CHECKED;
                PresetChanged();
            }
            return;
        case kStart:
            if (clicked) StartCommand();
            return;
        case kHelp:
            if (clicked && help_command) help_command();
            return;
        case kTypeCombo:
            // This and the other controls of the input list, for sorting and thumbnails, do not
            // call PresetChanged, so using them leaves the selected preset in place.
            if (selected) {
                params->input_file_type = int(type_combo.GetItemData(std::max(0, type_combo.GetCurSel())));
                UpdateInputTypeMask();
            }
            return;
        case kSortCombo:
            if (selected) SetSortType(std::max(0, sort_combo.GetCurSel()));
            return;
        case kAscending:
        case kDescending:
            if (clicked) {
                params->ascending = id == kAscending;
                list.Sort(params->sort, params->ascending);
            }
            return;
        case kThumbCombo:
            if (selected) {
                params->thumb_type = std::max(0, thumb_combo.GetCurSel());
                ApplyThumbSize();
            }
            return;
        case kAddFolder:
            if (clicked) {
                std::wstring chosen = params->last_input_folder;
                if (ChooseFolder(L"IDS_BATCHDLG_ADD_FOLDER", chosen)) {
                    params->last_input_folder = chosen;
                    list.AddFolder(params->last_input_folder, input_type_mask);
                    list.SetFocus();
                }
            }
            return;
        case kAddFiles:
            if (clicked) {
                std::vector<std::wstring> chosen;
                const wchar_t* start_folder =
                    params->last_input_folder.empty() ? nullptr : params->last_input_folder.c_str();
                // A positive result is needed before chosen.front() may be read, since front() on
                // an empty vector is undefined.
                if (ShowOpenFilesDialog(chosen, input_type_mask, start_folder) > 0) {
                    const size_t slash = chosen.front().rfind(L'/');
                    // The folder is kept with its trailing slash: "photos/a.jpg" has the slash at
                    // 6 and gives "photos/". A path without a slash leaves the remembered folder
                    // as it was.
                    if (slash != std::wstring::npos) params->last_input_folder = chosen.front().substr(0, slash + 1);
                    list.AddFiles(chosen);
                    list.SetFocus();
                }
            }
            return;
        case kRemove:
            if (clicked) {
                list.RemoveSelected();
                list.SetFocus();
            }
            return;
        case kRemoveAll:
            if (clicked) {
                list.RemoveAll();
                list.SetFocus();
            }
            return;
        case kHighQuality:
            if (clicked) {
                params->thumb_quality = high_quality.GetCheck() == BST_CHECKED;
                list.SetHighQualityPreview(params->thumb_quality);
            }
            return;
        default: return;
    }
}

BOOL CBatchProcessDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == kList) {
        if (header->code == FTLN_CONTENTCHANGED) {
            UpdateInputStatus();
            UpdateStartButton();
            // Files the add left out are named once.
            if (!list.left_out.empty()) {
                std::wstring text = DictText(L"IDS_MSG_FILES_LEFT_OUT");
                for (size_t i = 0; i < list.left_out.size() && i < 20; ++i) text += L"\n" + DisplayText(list.left_out[i]);
                if (list.left_out.size() > 20) text += L"\n\u2026";
                // The names are cleared before the box opens. The box handles messages while it is
                // shown, and another content notification would otherwise list the same files
                // again.
                list.left_out.clear();
                ShowMessageBox(text.c_str(), MB_OK | MB_ICONINFORMATION, nullptr);
            }
            return TRUE;
        }
        if (header->code == FTLN_SELCHANGED) {
            // A new selection affects the counts and the Remove button but not Start, which
            // depends on the number of items and not on the selected ones.
            UpdateInputStatus();
            return TRUE;
        }
    }
    return CBaseDialog::OnNotify(wParam, lParam, result);
}

LRESULT CBatchProcessDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LV_BATCH_QUERYFLAG:
            // The sender passes the address of one byte in lParam and gets the current type mask
            // there; a null address is ignored.
            if (lParam) *reinterpret_cast<unsigned char*>(lParam) = input_type_mask;
            return 0;
        case WM_LV_BATCH_PARAMSCHANGED:
            // Only mode 2 applies the editing parameters, so in the other modes a change needs no
            // new previews.
            if (params->mode == 2) list.RefreshPreviews();
            return 0;
        case WM_LV_BATCH_FILEDONE: {
            const std::wstring path = TakeFileDonePath(lParam);
            if (!path.empty()) list.OnFileProcessed(path);
            return 0;
        }
        default: return CBaseDialog::WindowProc(message, wParam, lParam);
    }
}

bool CBatchProcessDlg::ChooseFolder(const wchar_t* title_key, std::wstring& folder) {
    const std::wstring title = DictText(title_key);
    // The scripted answer comes first, and the picker appears only when there is none or it
    // returns false. Cancelling the picker returns false without writing its path to folder.
    if (answer_folder && answer_folder(folder)) return true;
    CFolderPickerDialog picker(folder.c_str(), 0, this);
    picker.m_title = title.c_str();
    if (picker.DoModal() != IDOK) return false;
    folder = picker.GetPathName();
    return true;
}

// ---- Start ----

void CBatchProcessDlg::StartCommand() {
    AddTemplateToHistory();
    std::vector<BATCH_LIST_FILE> files;
    {
        // The lock covers only the copying of the items. It is released before StartBatch, which
        // may wait for the user's answers and runs the passes, so the list stays usable meanwhile.
        std::lock_guard<std::recursive_mutex> hold(list.items_lock);
        for (const auto& item : list.items.order) {
            BATCH_LIST_FILE file;
            file.path = item->path;
            const SYSTEMTIME& t = item->capture.local;
            file.year = t.wYear, file.month = t.wMonth, file.day = t.wDay;
            file.hour = t.wHour, file.minute = t.wMinute, file.second = t.wSecond;
            file.width = item->width, file.height = item->height;
            files.push_back(std::move(file));
        }
    }
    // Cleared so that nothing from an earlier Start carries over. As a member it remains readable
    // after the run.
    run = BATCH_RUN();
    CDialogStartHost host(*this);
    // Items are removed only after a batch that really ran, and only when the option is on; a
    // start that was refused or cancelled leaves the list whole.
    if (StartBatch(*params, files, EditProcessor(), host, run) == BatchStartResult::kRan && params->remove_processed)
        list.RemoveMarked();
    // StartBatch works on the dialog's own parameters, so the field is filled again to match the
    // folder they hold afterwards.
    folder_edit.SetWindowText(params->output.folder);
}

}  // namespace LVCTRL
