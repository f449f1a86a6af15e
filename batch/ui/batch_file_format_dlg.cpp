/*
 * Runs a modal dialog for the output format of a batch: quality or compression, colour space, bit
 * depth and which metadata to remove. The dialog works on its own copy of the format block:
 * OnInitDialog fills the controls from it, OnOK writes them back, and RunBatchFileFormatDlg passes
 * the copy to the caller only after OK. The file type decides which controls can be used and is
 * never changed here. While the dialog is open the slider holds the valid quality, and the edit
 * field follows it or feeds it.
 */
#include "batch/ui/batch_file_format_dlg.h"

#include <algorithm>
#include <cwchar>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/profile_lists.h"
#include "ui/framework/layout_helpers.h"
#include "ui/controls/dialog_controls.h"
#include "utils/dictionary.h"
#include "utils/text_format.h"

namespace LVCTRL {
namespace {

namespace cp = ImageProcess::ColorProfile;

constexpr DWORD kChild = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VISIBLE;
// Controls are created without a size; LayoutControls places them once their texts can be
// measured.
constexpr RECT kEmpty{0, 0, 0, 0};

// The profile a name stands for in the two lists (built on first use).
cp::Profile* ListedProfile(const std::wstring& name) { return cp::FindListedProfile(name.c_str()); }

}  // namespace

CBatchFileFormatDlg::CBatchFileFormatDlg(const BATCH_FORMAT_PARAMS& block, CWnd* parent)
    : CBaseDialog(1000, parent), format(block) {}

BOOL CBatchFileFormatDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    SetWindowText(DictText(L"IDS_BATCHDLG_OUTPUT_FORMATG"));
    quality_label.Create(DictText(L"IDS_QUALITY").c_str(), kChild | SS_RIGHT | SS_CENTERIMAGE, kEmpty, this);
    quality_slider.Create(kChild | WS_DISABLED | TBS_NOTICKS, kEmpty, this, kSlider);
    quality_slider.SetRange(1, 100);
    quality_edit.Create(kChild | WS_DISABLED | WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, kEmpty, this,
                        kQualityEdit);
    // Three digits are enough for the highest quality, 100.
    quality_edit.SetLimitText(3);
    compression_label.Create(DictText(L"IDS_COMPRESSION").c_str(), kChild | SS_RIGHT | SS_CENTERIMAGE, kEmpty, this);
    compression_list.Create(kChild | WS_DISABLED | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, kEmpty, this,
                            kCompression);
    // The position in this list is the value stored in format.compression: 0 for none, 1 for LZW,
    // 2 for ZIP.
    for (const std::wstring& item : {DictText(L"IDS_NONE"), std::wstring(L"LZW"), std::wstring(L"ZIP")})
        compression_list.AddString(item.c_str());
    color_space_label.Create(DictText(L"IDS_COLORSPACE").c_str(), kChild | SS_RIGHT | SS_CENTERIMAGE, kEmpty, this);
    color_space_list.Create(kChild | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, kEmpty, this, kColorSpace);
    bit_depth_label.Create(DictText(L"IDS_BITDEPTH").c_str(), kChild | SS_RIGHT | SS_CENTERIMAGE, kEmpty, this);
    bit_depth_list.Create(kChild | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, kEmpty, this, kBitDepth);
    // Index 0 is 8 bit and index 1 is 16 bit; OnOK relies on this order.
    for (const wchar_t* bits : {L"8 ", L"16 "}) bit_depth_list.AddString((bits + DictText(L"IDS_BIT_CHANNEL")).c_str());
    output_group.Create(DictText(L"IDS_BATCHDLG_OUTPUT_FORMATG").c_str(), kChild | BS_GROUPBOX, kEmpty, this, 0xFFFF);
    const std::wstring remove = DictText(L"IDS_SAVEOPTIONSDLG_REMOVE_INFORMATION");
    const struct {
        CButtonDef& box;
        std::wstring text;
        UINT id;
    } boxes[] = {
        {remove_camera, localization::FormatText(remove, {DictText(L"IDS_SAVEOPTIONSDLG_INFO_CAMERA")}), kRemoveCamera},
        {remove_copyright, localization::FormatText(remove, {DictText(L"IDS_SAVEOPTIONSDLG_INFO_COPYRIGHT")}),
         kRemoveCopyright},
        {remove_location, localization::FormatText(remove, {DictText(L"IDS_SAVEOPTIONSDLG_INFO_LOCATION")}),
         kRemoveLocation},
        {remove_all, DictText(L"IDS_SAVEOPTIONSDLG_REMOVE_ALL"), kRemoveAll},
    };
    for (const auto& b : boxes) b.box.Create(b.text.c_str(), kChild | WS_TABSTOP | BS_AUTOCHECKBOX, kEmpty, this, b.id);
    metadata_group.Create(DictText(L"IDS_SAVEOPTIONSDLG_GROUP_METADATA").c_str(), kChild | BS_GROUPBOX, kEmpty, this,
                          0xFFFF);
    ok_button.Create(DictText(L"IDS_OK").c_str(), kChild | WS_TABSTOP | BS_NOTIFY, kEmpty, this, IDOK);
    cancel_button.Create(DictText(L"IDS_CANCEL").c_str(), kChild | WS_TABSTOP | BS_NOTIFY, kEmpty, this, IDCANCEL);
    // Makes the Enter key act as the OK button.
    SendMessage(DM_SETDEFID, IDOK, 0);
    SetWndTreeFont(this, TRUE);

    // Quality and compression were created disabled, so a type has to enable what it uses; colour
    // space and bit depth were created enabled and are switched off where they do not apply.
    switch (format.file_type) {
        case 1:
            quality_slider.EnableWindow(TRUE);
            quality_edit.EnableWindow(TRUE);
            bit_depth_list.EnableWindow(FALSE);
            break;
        case 2:
            // Hidden rather than disabled, because LayoutControls puts the compression controls in
            // the same row.
            for (CWnd* w : std::initializer_list<CWnd*>{&quality_label, &quality_slider, &quality_edit})
                w->ShowWindow(SW_HIDE);
            compression_list.EnableWindow(TRUE);
            break;
        case 5:
            color_space_list.EnableWindow(FALSE);
            bit_depth_list.EnableWindow(FALSE);
            break;
        default: break;
    }
    // These two types get no metadata choice. RemoveAllRule returns early for the same types,
    // otherwise it would enable three of the boxes again.
    if (format.file_type == 4 || format.file_type == 5)
        for (CButtonDef* box : {&remove_camera, &remove_copyright, &remove_location, &remove_all})
            box->EnableWindow(FALSE);
    quality_slider.SetPos(format.quality);
    quality_edit.SetWindowText(std::to_wstring(static_cast<unsigned>(format.quality)));
    compression_list.SetCurSel(format.compression);

    // Colour spaces: built-in, then installed monitor profiles; the one shown resolved now.
    cp::Profile* shown = format.profile ? format.profile : ListedProfile(format.color_space);
    // With neither a profile nor a listed name, 16 bit output falls back to ProPhoto and 8 bit
    // output to sRGB.
    if (!shown) shown = &cp::GetBuiltinProfile(format.bit16 ? cp::BUILTIN_PROFILE_PROPHOTO : cp::BUILTIN_PROFILE_SRGB);
    format.profile = shown;
    format.color_space = cp::ProfileName(*shown);
    for (cp::ProfileList* list : {&cp::GetBuiltinProfileList(), &cp::GetSystemProfileList()})
        for (const auto& profile : *list) color_space_list.AddString(cp::ProfileName(*profile).c_str());
    // Selects the first entry whose text equals the profile's name. If the profile is in neither
    // list, nothing is selected, and the copy still holds the profile resolved above.
    for (int i = 0; i < color_space_list.GetCount(); ++i) {
        std::wstring text;
        color_space_list.GetLBText(i, text);
        if (text == format.color_space) {
            color_space_list.SetCurSel(i);
            break;
        }
    }
    FitComboDropWidth(&color_space_list);
    FitComboDropWidth(&compression_list);
    bit_depth_list.SetCurSel(format.bit16 ? 1 : 0);
    remove_camera.SetCheck((format.remove_metadata & 2) != 0);
    remove_copyright.SetCheck((format.remove_metadata & 4) != 0);
    remove_location.SetCheck((format.remove_metadata & 8) != 0);
    remove_all.SetCheck(format.remove_all_metadata);
    // Reads the state of the last box, so it has to follow the SetCheck calls.
    RemoveAllRule();
    // Layout may change the dialog's size, so centring comes after it.
    Relayout();
    CenterWindow();
    return TRUE;
}

// Greys the three single boxes while "remove all" is checked. Their check marks stay, so they are
// stored by OnOK and are still there when the box is cleared.
void CBatchFileFormatDlg::RemoveAllRule() {
    if (format.file_type == 4 || format.file_type == 5) return;
    const BOOL singles = remove_all.GetCheck() != BST_CHECKED;
    for (CButtonDef* box : {&remove_camera, &remove_copyright, &remove_location}) box->EnableWindow(singles);
}

BOOL CBatchFileFormatDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kQualityEdit && code == EN_CHANGE) {
        // Text without a number parses as 0 and becomes 1, and "150" becomes 100. Only the slider
        // takes the corrected value here; the text is left alone so that typing is not disturbed.
        const int value = std::clamp<int>(int(std::wcstol(quality_edit.GetWindowText().c_str(), nullptr, 10)), 1, 100);
        quality_slider.SetPos(value);
        return TRUE;
    }
    if (id == kQualityEdit && code == EN_KILLFOCUS) {
        // On leaving the field the text is replaced by the slider's value, so a typed "150" now
        // reads 100.
        quality_edit.SetWindowText(std::to_wstring(quality_slider.GetPos()));
        return TRUE;
    }
    if (id == kRemoveAll && code == BN_CLICKED) {
        RemoveAllRule();
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

void CBatchFileFormatDlg::OnHScroll(UINT code, UINT pos, CWnd* bar) {
    CBaseDialog::OnHScroll(code, pos, bar);
    // Setting the text raises EN_CHANGE, which sets the slider to the value it already has.
    // Setting a slider's position from code sends no scroll message, so the exchange ends there.
    quality_edit.SetWindowText(std::to_wstring(quality_slider.GetPos()));
}

// Reads quality from the slider, which follows every edit of the text, so Enter pressed inside the
// field still stores the typed number.
void CBatchFileFormatDlg::OnOK() {
    format.quality = quality_slider.GetPos();
    // No selection is reported as -1 and is stored as 0, no compression.
    format.compression = std::max(0, compression_list.GetCurSel());
    std::wstring name;
    if (color_space_list.GetCurSel() >= 0) color_space_list.GetLBText(color_space_list.GetCurSel(), name);
    // If the name cannot be resolved, the copy keeps the profile that OnInitDialog stored.
    if (cp::Profile* profile = ListedProfile(name)) {
        format.profile = profile;
        format.color_space = cp::ProfileName(*profile);
    }
    // The disabled list may still show 16 bit, so its state is checked too: for types 1 and 5 the
    // result is false whatever was stored before.
    format.bit16 = bit_depth_list.GetCurSel() == 1 && bit_depth_list.IsWindowEnabled();
    // The mask is built afresh from the three boxes, so other bits of the old value are not kept.
    format.remove_metadata = (remove_camera.GetCheck() == BST_CHECKED ? 2 : 0) |
                             (remove_copyright.GetCheck() == BST_CHECKED ? 4 : 0) |
                             (remove_location.GetCheck() == BST_CHECKED ? 8 : 0);
    format.remove_all_metadata = remove_all.GetCheck() == BST_CHECKED;
    EndDialog(IDOK);
}

// Computes the dialog's size from its measured texts and places the controls only when the client
// area already has that size. Texts differ in length between languages, so no fixed size would do.
void CBatchFileFormatDlg::LayoutControls(int cx, int cy, ThemeFontSet* fs) {
    // The cancel button is created last; without it some controls are still missing.
    if (!cancel_button.m_hWnd) return;
    // The new font has to be set before the texts are measured below.
    if (dpi_change) SetWndTreeFont(this, TRUE);
    const int M = fs->metrics[11], H = fs->metrics[12], G = fs->metrics[4], B = fs->metrics[13], X = fs->metrics[15];
    int F = 0, C = 0;
    for (CStaticDef* label : {&quality_label, &compression_label, &color_space_label, &bit_depth_label})
        F = std::max(F, FitCtrlToText(label, 0, TRUE));
    // Extra width for the check mark beside the text.
    const int check_room = GetSystemMetrics(SM_CXMENUCHECK) / 2 + 1;
    for (CButtonDef* box : {&remove_camera, &remove_copyright, &remove_location, &remove_all})
        C = std::max(C, FitCtrlToText(box, check_room, TRUE));
    // R is the right edge of both groups, wide enough for three buttons or the longest check box.
    // V is the bottom of the output group: its caption, three rows and margins. U is the bottom of
    // the metadata group, which holds a caption and four check boxes, hence five times X.
    const int R = 2 * M + std::max(3 * B, C);
    const int V = 2 * M + X + G + 3 * H + 2 * G;
    const int U = V + 5 * X + 5 * G + M;
    // Below U come a margin, the button row and another margin. On a mismatch the window is
    // resized and nothing is placed in this pass.
    if (cx != R + M || cy != U + 2 * M + H) {
        SetWindowClientSize(this, R + M, U + 2 * M + H);
        return;
    }
    output_group.MoveWindow(M, M, R - M, V - M, TRUE);
    const int y1 = M + X + G, y2 = y1 + H + G, y3 = y2 + H + G;
    const int E = 2 * M + F + G;
    quality_label.MoveWindow(2 * M, y1, F, H, TRUE);
    compression_label.MoveWindow(2 * M, y1, F, H, TRUE);
    color_space_label.MoveWindow(2 * M, y2, F, H, TRUE);
    bit_depth_label.MoveWindow(2 * M, y3, F, H, TRUE);
    quality_edit.MoveWindow(R - M - 2 * H, y1, 2 * H, H, TRUE);
    // Fills the space from the control column to one gap before the edit field, which is two row
    // heights wide and ends at the group's inner margin.
    quality_slider.MoveWindow(E, y1, R - M - 2 * H - G - E, H, TRUE);
    compression_list.MoveWindow(E, y1, B, H, TRUE);
    color_space_list.MoveWindow(E, y2, R - M - E, H, TRUE);
    bit_depth_list.MoveWindow(E, y3, R - M - E, H, TRUE);
    metadata_group.MoveWindow(M, V + G, R - M, U - V - G, TRUE);
    int i = 0;
    for (CButtonDef* box : {&remove_camera, &remove_copyright, &remove_location, &remove_all})
        box->MoveWindow(2 * M, V + G + X + G + (i++) * (X + G), C, X, TRUE);
    cancel_button.MoveWindow(R - B, U + M, B, H, TRUE);
    ok_button.MoveWindow(R - 2 * B - G, U + M, B, H, TRUE);
}

// Returns false and leaves the caller's block untouched unless the dialog ends with OK. The
// caller's file type is put back after the copy, so the other fields are all that can change.
bool RunBatchFileFormatDlg(BATCH_FORMAT_PARAMS& block, CWnd* parent) {
    CBatchFileFormatDlg dialog(block, parent);
    if (dialog.DoModal() != IDOK) return false;
    const int type = block.file_type;
    block = dialog.format;
    block.file_type = type;
    return true;
}

}  // namespace LVCTRL
