/*
 * Shows the current adjustment groups as check boxes and turns the user's choice into the caller's
 * preset. The constructor picks the mode, and OnInitDialog then builds the controls, fills the
 * folder list in create mode and lets checks preselect from the settings. From there checks holds
 * the state and the boxes only mirror it: OnCommand passes a click to checks, and ShowChecks
 * writes the result back to the boxes. The caller's preset stays untouched until OnOK has passed
 * its last test, so cancelling leaves it as it was. LayoutControls derives the window size from
 * the measured texts, not the other way round.
 */
#include "editor/presets/global_preset_dialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>

#include "ui/controls/dialog_controls.h"
#include "ui/controls/text_input_dialog.h"
#include "ui/framework/layout_helpers.h"
#include "ui/framework/message_box.h"
#include "utils/text_functions.h"

namespace {

using LVCTRL::DictText;
using localization::dictionary;

// Indexed by box id minus kFirstId, so the order must follow the ids: 1006 reads entry 2,
// IDS_WHITEBALANCE. The two empty entries keep the later ones in place.
const wchar_t* const kBoxKeys[] = {
    L"",  // 1004: auto white balance, made below
    L"IDS_BASICPANEL_TITLE", L"IDS_WHITEBALANCE", L"IDS_EXPOSURE", L"IDS_CONTRAST", L"IDS_OPERATION_CLARITY",
    L"IDS_TEXTURE", L"IDS_OPERATION_DEHAZE", L"IDS_SATURATION", L"IDS_VIBRANCE",
    L"IDS_LEVELSPANEL_TITLE", L"IDS_HIGHLIGHT", L"IDS_SHADOW", L"IDS_LEVELSPANEL_MIDTONE", L"IDS_LEVELSPANEL_WHITE",
    L"IDS_LEVELSPANEL_BLACK", L"IDS_CURVESPANEL_TITLE", L"IDS_COLOR",
    L"",  // 1022: the colour mode, made below
    L"IDS_GLOBALPRESETDLG_COLORADJ", L"IDS_SPLITTONEPANEL_TITLE", L"IDS_DETAILSPANEL_TITLE", L"IDS_SHARPENING",
    L"IDS_DETAILSPANEL_NOISE_REDUCTION", L"IDS_DEFRINGE", L"IDS_EFFECTSPANEL_TITLE", L"IDS_VIGNETTING", L"IDS_GRAIN",
    L"IDS_COLORCORRECTPANEL_TITLE", L"IDS_AMOUNT"};

// The boxes of each column, top to bottom.
const int kLeftColumn[] = {1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013,
                           1014, 1015, 1016, 1017, 1018, 1019, 1020};
// Together the two columns name each id from 1004 to 1033 once. A box missing from both would keep
// the empty rectangle it is created with.
const int kRightColumn[] = {1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032, 1033};

// True for the boxes that belong under a header. LayoutControls indents them and counts the indent
// in the column width.
bool IsItem(int id) {
    return (id >= 1006 && id <= 1013) || (id >= 1015 && id <= 1019) || id == 1022 || id == 1023 ||
           (id >= 1026 && id <= 1028) || id == 1030 || id == 1031;
}

// A single ampersand in a button text marks the next letter as a shortcut, so "A & B" has to
// become "A && B" to show as written. The step of 2 jumps over the inserted character and the
// original one; a smaller step would find the same ampersand again and never end.
std::wstring DoubledAmpersands(std::wstring text) {
    for (size_t at = 0; (at = text.find(L'&', at)) != std::wstring::npos; at += 2) text.insert(at, 1, L'&');
    return text;
}

}  // namespace

// The preset and the settings are held by reference, so both must outlive the dialog. A target
// that already has a name selects update mode, in which the manager is not used.
CGlobalPresetDlg::CGlobalPresetDlg(GlobalPreset& target, const GlobalAdjustments& current,
                                   GlobalPresetManager* presets, const std::wstring& preferred_folder, CWnd* parent)
    : CBaseDialog(1000, parent),
      preset(target),
      updateMode(!target.name.empty()),
      preferredFolder(preferred_folder),
      settings(current),
      manager(presets) {
    if (updateMode) name = target.name;
}

BOOL CGlobalPresetDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    SetWindowText(DictText(updateMode ? L"IDS_UPDATE_PRESET" : L"IDS_CREATE_PRESET"));
    // The controls start with an empty rectangle, since LayoutControls positions them once their
    // texts can be measured.
    const RECT none{0, 0, 0, 0};
    const DWORD child = LVCTRL::kChildStyle;
    // In update mode these four windows are never created, so code that touches them has to check
    // the mode first.
    if (!updateMode) {
        nameLabel.Create(DictText(L"IDS_GLOBALPRESETDLG_NAME").c_str(), LVCTRL::kLabelStyle | SS_RIGHT, none, this,
                         0xFFFF);
        folderLabel.Create(DictText(L"IDS_GLOBALPRESETDLG_FOLDER").c_str(), LVCTRL::kLabelStyle | SS_RIGHT, none,
                           this, 0xFFFF);
        nameEdit.Create(LVCTRL::kEditStyle, none, this, kNameId);
        folderList.Create(LVCTRL::kListStyle | CBS_SORT, none, this, kFolderId);
    }
    settingsBox.Create(DictText(L"IDS_GLOBALPRESETDLG_SETTINGS").c_str(), child | BS_GROUPBOX, none, this, 0xFFFF);
    for (int id = PresetGroupChecks::kFirstId; id <= PresetGroupChecks::kLastId; ++id) {
        std::wstring text;
        if (id == PresetGroupChecks::kAutoWB)
            text = DictText(L"IDS_AUTO") + L" " + DictText(L"IDS_WHITEBALANCE");
        else if (id == PresetGroupChecks::kColorMode)
            text = DoubledAmpersands(DictText(L"IDS_GLOBALPRESETDLG_COLORTYPE") + L"(" +
                                     DictText(settings.color_type == 3 ? L"IDS_COLORPANEL_BW" : L"IDS_COLOR") + L")");
        else
            text = DictText(kBoxKeys[id - PresetGroupChecks::kFirstId]);
        // A header needs the third state to show that only some of its items are chosen. WS_GROUP
        // marks where the arrow keys stop moving from one box to the next.
        const bool three_state = PresetGroupChecks::IsHeader(id);
        const bool group_start = three_state || id == 1004 || id == 1020 || id == 1032 || id == 1033;
        Box(id).Create(text.c_str(),
                       child | WS_TABSTOP | (three_state ? BS_AUTO3STATE : BS_AUTOCHECKBOX) | (group_start ? WS_GROUP : 0),
                       none, this, id);
    }
    checkAll.Create(DictText(L"IDS_CHECK_ALL").c_str(), child | WS_TABSTOP | BS_PUSHBUTTON, none, this, kCheckAllId);
    checkNone.Create(DictText(L"IDS_CHECK_NONE").c_str(), child | WS_TABSTOP | BS_PUSHBUTTON, none, this,
                     kCheckNoneId);
    okButton.Create(DictText(updateMode ? L"IDS_UPDATE" : L"IDS_CREATE").c_str(),
                    child | WS_TABSTOP | BS_DEFPUSHBUTTON, none, this, IDOK);
    cancelButton.Create(DictText(L"IDS_CANCEL").c_str(), child | WS_TABSTOP | BS_PUSHBUTTON, none, this, IDCANCEL);
    // Must follow the last Create, because it sets the font of the children that exist by now.
    SetWndTreeFont(this, TRUE);

    if (!updateMode) {
        // Set only now because a change of the text can reach OnCommand, which enables or disables
        // okButton, and that button has to exist. The name is read back directly, so it does not
        // depend on the notification.
        nameEdit.SetWindowText(DictText(L"IDS_NEW_PRESET"));
        name = nameEdit.GetWindowText();
        FillFolderList();
        if (folderName.empty()) {
            // No folder could be made and the user declined to make one: nothing to save into.
            EndDialog(IDCANCEL);
            return TRUE;
        }
    }
    checks.Preselect(settings);
    ShowChecks();
    // The layout can resize the window, so centring has to come after it.
    Relayout();
    CenterWindow();
    if (!updateMode) {
        nameEdit.SetSel(0, -1);
        nameEdit.SetFocus();
    } else {
        okButton.SetFocus();
    }
    // FALSE tells Windows that the focus was set here; TRUE would move it to the first control
    // that takes input.
    return FALSE;
}

// Rewrites all boxes, not just the clicked one, because one click can change a header and its
// items together. SetCheck sends no click notification, so this does not call itself through
// OnCommand.
void CGlobalPresetDlg::ShowChecks() {
    for (int id = PresetGroupChecks::kFirstId; id <= PresetGroupChecks::kLastId; ++id) Box(id).SetCheck(checks.State(id));
    Box(PresetGroupChecks::kWhiteBalance).EnableWindow(checks.WhiteBalanceEnabled());
}

// Rebuilds the list from disk and settles folderName: the preferred folder if it still exists,
// else the first one in sorted order. On return an empty folderName means that there is no folder
// to save into, and OnInitDialog then closes the dialog.
void CGlobalPresetDlg::FillFolderList() {
    folderList.ResetContent();
    folderName.clear();
    if (!preferredFolder.empty() && IsFolderPath(JoinName(manager->userRoot, preferredFolder)))
        folderName = preferredFolder;
    // The folders on disk (the manager's lists are the panel's and stay as they are).
    std::error_code ec;
    std::string root;
    WideToUtf8(manager->userRoot, root);
    // If the root cannot be opened, ec takes the error and the loop runs zero times, which is then
    // handled like a root without folders.
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
        std::wstring dir;
        Utf8ToWide(entry.path().filename().string(), dir);
        // Plain files are left out, and so are folders whose name fails the test that OnOK applies
        // to preset names.
        if (entry.is_directory(ec) && IsUsablePresetName(dir)) folderList.AddString(dir.c_str());
    }
    if (folderList.GetCount() == 0) {
        const std::wstring first = DictText(L"IDS_GLOBALPRESET_INITFOLDER");
        if (manager->CreateFolder(first)) {
            folderName = first;
            folderList.AddString(first.c_str());
        } else if (!NewFolder()) {
            return;
        }
    }
    // The new-folder entry stays first whatever the sorting does.
    const std::wstring entry = L"<" + DictText(L"IDS_GLOBALPRESETDLG_NEWFOLDER") + L"...>";
    // InsertString ignores CBS_SORT, unlike AddString. OnCommand relies on index 0 being this
    // entry, and real folders start at index 1.
    folderList.InsertString(0, entry.c_str());
    if (folderName.empty()) folderList.GetLBText(1, folderName);
    for (int i = 1; i < folderList.GetCount(); ++i) {
        std::wstring text;
        folderList.GetLBText(i, text);
        if (text == folderName) folderList.SetCurSel(i);
    }
}

// Asks again after each failed attempt, starting from the text just typed, until a folder is made
// or the prompt is cancelled. On cancel folderName and preferredFolder keep their values.
bool CGlobalPresetDlg::NewFolder() {
    std::wstring initial = DictText(L"IDS_NEW_FOLDER");
    while (true) {
        LVCTRL::CTextInputDlg prompt;
        prompt.title = DictText(L"IDS_GLOBALPRESETPANEL_FOLDER_NAME");
        prompt.input_width = 150;
        prompt.cancel_when_unchanged = 0;
        prompt.forbidden_chars = LVCTRL::kFileNameForbiddenChars;
        prompt.initial_text = initial;
        if (prompt.DoModal() != IDOK) return false;
        if (manager->CreateFolder(prompt.text)) {
            // Needed besides folderName, because FillFolderList clears folderName and takes it
            // again from preferredFolder.
            preferredFolder = prompt.text;
            folderName = prompt.text;
            return true;
        }
        ShowMessageBox(dictionary::LookupFormat(L"IDS_MSG_FOLDER_CREATE_FAIL", {prompt.text}).c_str(), MB_ICONERROR,
                       nullptr);
        initial = prompt.text;
    }
}

// Keeps name, folderName and checks in step with the controls. What is not handled here, including
// the clicks on OK and Cancel, goes on to the base class.
BOOL CGlobalPresetDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == static_cast<int>(kNameId) && code == EN_CHANGE) {
        name = nameEdit.GetWindowText();
        okButton.EnableWindow(!name.empty());
        return TRUE;
    }
    if (id == static_cast<int>(kFolderId) && code == CBN_SELCHANGE) {
        const int index = folderList.GetCurSel();
        if (index == 0) {
            const std::wstring previous = folderName;
            if (NewFolder()) {
                FillFolderList();
            } else {
                // After a cancelled prompt the combo box still shows the new-folder entry, so the
                // selection goes back to the folder that is still in folderName. SetCurSel sends
                // no CBN_SELCHANGE, so this does not prompt again.
                for (int i = 1; i < folderList.GetCount(); ++i) {
                    std::wstring text;
                    folderList.GetLBText(i, text);
                    if (text == previous) folderList.SetCurSel(i);
                }
            }
        } else if (index > 0) {
            folderList.GetLBText(index, folderName);
        }
        return TRUE;
    }
    if (code == BN_CLICKED) {
        if (id >= PresetGroupChecks::kFirstId && id <= PresetGroupChecks::kLastId) {
            // The boxes are of the automatic kinds and have already changed when the click
            // arrives, so GetCheck gives the new state. ShowChecks may then replace it with what
            // checks decided.
            checks.Clicked(id, Box(id).GetCheck());
            ShowChecks();
            return TRUE;
        }
        if (id == static_cast<int>(kCheckAllId) || id == static_cast<int>(kCheckNoneId)) {
            checks.SetAll(id == static_cast<int>(kCheckAllId));
            ShowChecks();
            return TRUE;
        }
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

// The tests run from the name itself to what is on disk, and a failed one returns with the dialog
// still open.
void CGlobalPresetDlg::OnOK() {
    if (!updateMode) name = nameEdit.GetWindowText();
    if (name.find_first_of(LVCTRL::kFileNameForbiddenChars) != std::wstring::npos) {
        ShowMessageBox(dictionary::LookupFormat(L"IDS_MSG_ILLEGAL_CHARS",
                                                {DictText(L"IDS_GLOBALPRESETDLG_NAME"),
                                                 LVCTRL::SpacedCharacters(LVCTRL::kFileNameForbiddenChars)})
                           .c_str(),
                       MB_ICONWARNING, nullptr);
        nameEdit.SetFocus();
        return;
    }
    if (!IsUsablePresetName(name)) {
        ShowMessageBox(DictText(L"IDS_MSG_ILLEGAL_NAME").c_str(), MB_ICONWARNING, nullptr);
        if (!updateMode) nameEdit.SetFocus();
        return;
    }
    PRESET_GROUPS groups;
    int auto_wb = 0;
    checks.Read(groups, auto_wb);
    if (!updateMode) {
        // The manager's lists can lack a folder that was found on disk. A null folder only skips
        // the twin test; the path test below asks the disk itself.
        GlobalPresetFolder* folder = manager->FindFolder(folderName);
        if (const std::wstring* twin = folder ? folder->CaseTwin(name) : nullptr) {
            // Another file that a case-insensitive list would show under this name.
            ShowMessageBox(dictionary::LookupFormat(L"IDS_MSG_PRESET_EXIST", {*twin}).c_str(), MB_ICONWARNING, nullptr);
            nameEdit.SetFocus();
            return;
        }
        if (PathExists(PresetFilePath(JoinName(manager->userRoot, folderName), name))) {
            const std::wstring question = dictionary::LookupFormat(L"IDS_MSG_PRESET_EXIST", {name}) + L"\n" +
                                          DictText(L"IDS_MSG_PRESET_OVERWRITE");
            if (ShowMessageBox(question.c_str(), MB_YESNO | MB_ICONQUESTION, nullptr) != IDYES) {
                nameEdit.SetFocus();
                return;
            }
            // The old file stays until the caller's atomic write replaces it.
        }
    }
    // The whole settings record is passed, and groups says which parts count. With auto_wb set,
    // the preset drops the white balance bit from its stored groups.
    preset.Set(name, settings, groups, auto_wb);
    EndDialog(IDOK);
}

// Measures the texts, places the controls and fits the window around them; cx and cy serve only
// for the comparison at the end.
void CGlobalPresetDlg::LayoutControls(int cx, int cy, ThemeFontSet* fs) {
    // Sizing can happen while OnInitDialog is still creating controls. This button is created
    // last, so its handle shows that the others exist.
    if (!cancelButton.m_hWnd) return;
    // Comes before any measuring, since the text widths depend on the font.
    if (dpi_change) SetWndTreeFont(this, TRUE);
    const int m = fs->metrics[11], g = fs->metrics[4], h = fs->metrics[12], min_button = fs->metrics[13];
    const int check_h = std::max(fs->metrics[16], fs->ScaleY(18));
    const int indent = fs->ScaleX(20), label_w = fs->ScaleX(85);
    const int extra = fs->ScaleX(12);  // room for the check mark on both sides of the text
    int button_w = min_button;
    for (LVCTRL::CButtonDef* b : {&checkAll, &checkNone, &okButton, &cancelButton})
        button_w = std::max(button_w, CalcCtrlTextWidth(b, nullptr, nullptr, 2 * m));
    const auto column_width = [&](const int* ids, size_t n) {
        int w = 0;
        for (size_t i = 0; i < n; ++i)
            w = std::max(w, CalcCtrlTextWidth(&Box(ids[i]), nullptr, nullptr, extra) + (IsItem(ids[i]) ? indent : 0));
        return w;
    };
    const int left_w = column_width(kLeftColumn, std::size(kLeftColumn));
    const int right_w = column_width(kRightColumn, std::size(kRightColumn));
    const int right_x_in = std::max(left_w, 2 * button_w) + m;
    // The wider of the two columns and the button row decides. With m = 12, g = 6, button_w = 80,
    // left_w = 130 and right_w = 150, right_x_in is 160 + 12 = 172, the columns need 24 + 172 +
    // 150 = 346 and the buttons 320 + 18 = 338, so content_w is 346.
    const int content_w = std::max(2 * m + right_x_in + right_w, 4 * button_w + 3 * g);

    int y = m;
    if (!updateMode) {
        nameLabel.MoveWindow(m, y, label_w, h, TRUE);
        nameEdit.MoveWindow(m + label_w + g, y, content_w - label_w - g, h, TRUE);
        y += h + g;
        folderLabel.MoveWindow(m, y, label_w, h, TRUE);
        folderList.MoveWindow(m + label_w + g, y, content_w - label_w - g, h, TRUE);
        y += h + m;
    }
    const int box_top = y;
    // Leaves one row for the caption of the group box.
    const int inner_top = box_top + h;
    // Stacks the boxes of one column and returns the y below the last one. With check_h = 18 and g
    // = 6, box 1031 at y = 200 puts 1032 at 224 and 1033 at 248. The first box gets no extra room,
    // so both columns start level.
    const auto place_column = [&](const int* ids, size_t n, int x) {
        int row_y = inner_top;
        for (size_t i = 0; i < n; ++i) {
            // A little more room before each group.
            if (i > 0 && (PresetGroupChecks::IsHeader(ids[i]) || ids[i] == 1020 || ids[i] == 1024 || ids[i] >= 1032))
                row_y += g;
            const int w = CalcCtrlTextWidth(&Box(ids[i]), nullptr, nullptr, extra);
            Box(ids[i]).MoveWindow(x + (IsItem(ids[i]) ? indent : 0), row_y, w, check_h, TRUE);
            row_y += check_h;
        }
        return row_y;
    };
    const int left_bottom = place_column(kLeftColumn, std::size(kLeftColumn), 2 * m);
    const int right_bottom = place_column(kRightColumn, std::size(kRightColumn), 2 * m + right_x_in);
    // The taller column sets the height of the frame.
    const int box_bottom = std::max(left_bottom, right_bottom) + m;
    settingsBox.MoveWindow(m, box_top, content_w, box_bottom - box_top, TRUE);
    y = box_bottom + m;
    checkAll.MoveWindow(m, y, button_w, h, TRUE);
    checkNone.MoveWindow(m + button_w + g, y, button_w, h, TRUE);
    // These two are placed from the right edge, the other two from the left. As content_w has room
    // for four buttons and three gaps, the pairs cannot overlap.
    cancelButton.MoveWindow(m + content_w - button_w, y, button_w, h, TRUE);
    okButton.MoveWindow(m + content_w - 2 * button_w - g, y, button_w, h, TRUE);
    const int width = content_w + 2 * m, height = y + h + m;
    // Resizing can bring a new layout call; with the size already right, that call stops here
    // instead of resizing again.
    if (cx != width || cy != height) SetWindowClientSize(this, width, height);
}
