/*
 * Lets the user choose which of the current metadata edits go on into a preset. Each slot of the
 * edit set gets a row with its title, a read-only summary and a check box, and the row is disabled
 * when the slot has no value. The check boxes work directly on the enabled flags of the caller's
 * set, and each change of them re-evaluates whether OK is available.
 */
#include "browser/dialogs/preset_create_dialog.h"

#include <algorithm>

#include "browser/dialogs/capture_time_dialog.h"
#include "browser/dialogs/metadata_edit_ui.h"
#include "browser/dialogs/dialog_start.h"
#include "ui/controls/dialog_controls.h"
#include "ui/framework/layout_helpers.h"
#include "utils/text_functions.h"

namespace LVCTRL {

CMetaPresetCreateDlg::CMetaPresetCreateDlg(ImageFile::MetadataModifyItems& items)
    : CBaseDialog(1000, nullptr), items_(items) {}

BOOL CMetaPresetCreateDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    FillMetadataFieldTitles();
    SetWindowText(DictText(L"IDS_CREATE_PRESET"));
    const RECT none{0, 0, 0, 0};
    bool any_value = false;
    for (int i = 0; i < kRows; ++i) {
        const ImageFile::MetadataModifyItem* item = items_[i];
        std::wstring text;
        const bool has_value = item->HasValue();
        if (has_value) {
            any_value = true;
            // The capture time slot is the one that holds a change description instead of a
            // string, so it has its own cast and summary; all the other slots are read as strings.
            if (i == ImageFile::MODIFY_CAPTIME) {
                FormatCapTimeModifySummary(static_cast<const ImageFile::MetadataModifyCapTime*>(item)->change, text);
            } else {
                const auto* string_item = static_cast<const ImageFile::MetadataModifyString*>(item);
                // A deletion counts as a value although it has no text, so the hint stands in for
                // it.
                text = string_item->deleteField ? DictText(L"IDS_FIELD_HINT_DELETE")
                                                : std::wstring(string_item->GetValueText());
            }
        } else {
            text = DictText(L"IDS_FIELD_HINT_ORIGINAL");
        }
        const DWORD enabled = has_value ? 0 : WS_DISABLED;
        labels[i].Create(MetadataFieldTitles()[i].c_str(), kLabelStyle | SS_RIGHT | enabled, none, this, 0xFFFF);
        edits[i].Create(kChildStyle | WS_BORDER | ES_AUTOHSCROLL | ES_READONLY | enabled, none, this, 1000);
        edits[i].SetWindowText(DisplayText(text));
        checks[i].Create(L"", kCheckStyle | enabled, none, this, kFirstCheck + i);
        // A slot without a value shows unticked even if its enabled flag is set; the flag itself
        // is left as it is.
        checks[i].SetCheck(has_value && item->enabled ? BST_CHECKED : BST_UNCHECKED);
        // The edits are single-line, so text with line breaks is also offered in full as a
        // tooltip.
        if (text.find_first_of(L"\r\n") != std::wstring::npos) tooltip.AddTool(&edits[i], DisplayText(text).c_str());
    }
    const DWORD button = kChildStyle | WS_TABSTOP | BS_NOTIFY;
    check_all.Create(DictText(L"IDS_CHECK_ALL").c_str(), button, none, this, kCheckAll);
    check_none.Create(DictText(L"IDS_CHECK_NONE").c_str(), button, none, this, kCheckNone);
    ok_button.Create(DictText(L"IDS_OK").c_str(), button | BS_DEFPUSHBUTTON, none, this, IDOK);
    cancel_button.Create(DictText(L"IDS_CANCEL").c_str(), button, none, this, IDCANCEL);
    check_all.EnableWindow(any_value);
    check_none.EnableWindow(any_value);
    // Needs the OK button's window, so it comes after the buttons are created.
    UpdateOk();
    SendMessage(DM_SETDEFID, IDOK);
    LayOutAndCentre(*this, &ok_button);
    // FALSE tells the dialog manager not to move the focus to the first control itself.
    return FALSE;
}

void CMetaPresetCreateDlg::UpdateOk() {
    // OK needs at least one active item, so an empty preset cannot be confirmed.
    ok_button.EnableWindow(std::any_of(items_.begin(), items_.end(), [](const auto* item) { return item->IsActive(); }));
}

BOOL CMetaPresetCreateDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // With twelve rows the check boxes own the ids 1001 to 1012, right up to kCheckAll at 1013;
    // more rows would run into the button ids.
    if (id >= kFirstCheck && id < kFirstCheck + kRows && code == BN_CLICKED) {
        const int i = static_cast<int>(id - kFirstCheck);
        // Written to the caller's set at once and not on OK, so the flags may have changed after a
        // cancel as well.
        items_[i]->enabled = checks[i].GetCheck() == BST_CHECKED;
        UpdateOk();
        return TRUE;
    }
    if ((id == kCheckAll || id == kCheckNone) && code == BN_CLICKED) {
        for (int i = 0; i < kRows; ++i) {
            // Disabled boxes mark rows without a value; skipping them keeps Check all from
            // enabling an empty item.
            if (!checks[i].IsWindowEnabled()) continue;
            checks[i].SetCheck(id == kCheckAll ? BST_CHECKED : BST_UNCHECKED);
            items_[i]->enabled = id == kCheckAll;
        }
        UpdateOk();
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

HBRUSH CMetaPresetCreateDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color) {
    for (int i = 0; i < kRows; ++i) {
        // A label can be painted before its edit exists, hence the window test.
        if (wnd != &labels[i] || !edits[i].m_hWnd) continue;
        // The row's state is taken from the text on show: an empty value or a deletion gives the
        // label its special colour, and other rows fall through to the base class.
        const std::wstring text = edits[i].GetWindowText();
        if (text.empty() || text == DictText(L"IDS_FIELD_HINT_DELETE")) return FieldTextColor(dc, 3, label_brush_);
    }
    return CBaseDialog::OnCtlColor(dc, wnd, ctl_color);
}

void CMetaPresetCreateDlg::LayoutControls(int cx, int cy, ThemeFontSet* fs) {
    if (!cancel_button.m_hWnd) return;
    if (dpi_change) SetWndTreeFont(this, TRUE);
    const int m = fs->metrics[11], g = fs->metrics[4], h = fs->metrics[12], b = fs->metrics[13];
    const int k = GetSystemMetrics(SM_CXMENUCHECK);
    int l = 0;
    for (auto& label : labels) l = std::max(l, CalcCtrlTextWidth(&label, nullptr, nullptr, 0));
    const int wa = std::max(b, CalcCtrlTextWidth(&check_all, nullptr, nullptr, m));
    const int wn = std::max(b, CalcCtrlTextWidth(&check_none, nullptr, nullptr, m));
    // Only the first edit is measured; longer text in any row scrolls inside its field.
    const int e = CalcCtrlTextWidth(&edits[0], nullptr, nullptr, m);
    // The wider of two rows decides: the four buttons, or label, edit and check box.
    const int width = std::max(3 * m + 2 * g + 2 * b + wa + wn, m + l + g + e + g + k + m);
    const int height = 3 * m + 13 * h + 11 * g;
    if (cx != width || cy != height) {
        SetWindowClientSize(this, width, height);
        return;
    }
    for (int i = 0; i < kRows; ++i) {
        const int y = m + i * (h + g);
        labels[i].MoveWindow(m, y, l, h, TRUE);
        const int check_left = width - m - k;
        // The edit takes all the room between the label column and the check box, so it grows when
        // the button row sets the width.
        edits[i].MoveWindow(m + g + l, y, std::max(0, check_left - g - (m + g + l)), h, TRUE);
        checks[i].MoveWindow(check_left, y, k, h, TRUE);
    }
    const int y = m + (kRows - 1) * (h + g) + h + g + m;
    check_all.MoveWindow(m, y, wa, h, TRUE);
    check_none.MoveWindow(m + wa + g, y, wn, h, TRUE);
    cancel_button.MoveWindow(width - m - b, y, b, h, TRUE);
    ok_button.MoveWindow(width - m - 2 * b - g, y, b, h, TRUE);
}

}  // namespace LVCTRL
