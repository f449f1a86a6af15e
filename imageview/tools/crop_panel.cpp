/*
 * Lets the user choose the crop ratio from a grouped combo box and keeps that box and the crop
 * tool in agreement. A choice in the box becomes a mode and a list index for the tool; a ratio
 * notice from the tool travels the other way and only moves the selection. The updating and
 * restoring flags mark selection changes made by the code itself, so that they are not taken for a
 * user's choice and sent back to the tool. A new ratio is asked for in a small modal dialog, which
 * corrects its two fields before it hands over their values.
 */
#include "imageview/tools/crop_panel.h"

#include <algorithm>
#include <cmath>

#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"
#include "utils/number_text.h"

namespace LVCTRL {

namespace {

// The combo box and the width edit can share the id 1000 because they are children of different
// windows, the panel and the dialog.
constexpr UINT kComboId = 1000, kWidthEditId = 1000, kHeightEditId = 1001;

std::wstring Text(const wchar_t* key) { return localization::dictionary::LookupText(key); }

// Locale-free: the C library would write a ',' under some locales.
std::wstring FormatSide(float v) {
    // Rounding to hundredths comes before the split, so the carry reaches the whole part: 1.999
    // becomes 200 and prints "2", while 1.5 becomes 150 and prints "1.50".
    const long hundredths = std::lrint(double(v) * 100.0);
    wchar_t text[32];
    if (hundredths % 100 != 0) std::swprintf(text, 32, L"%ld.%02ld", hundredths / 100, hundredths % 100);
    else std::swprintf(text, 32, L"%ld", hundredths / 100);
    return text;
}

}  // namespace

float ValidateRatioText(const std::wstring& text, std::wstring* shown) {
    std::string narrow;
    // A character outside ASCII becomes '?', which is part of no number. Cutting it to a byte
    // could forge a digit: U+0131 would turn into '1'.
    for (wchar_t c : text) narrow += c > 0 && c < 128 ? char(c) : '?';
    double read = 0;
    const bool number = ReadDouble(narrow, read);
    const float v = float(read);
    // The test is made on the float, since a double such as 1e39 is finite but overflows to
    // infinity here; !(v > 0) also catches not-a-number. So "1e39" and "-3" give 1, "250" gives
    // 100 and "0.001" gives 0.01.
    const float result = !number || !(v > 0) || !std::isfinite(v) ? 1.0f : std::clamp(v, 0.01f, 100.0f);
    if ((!number || result != v) && shown) *shown = FormatSide(result);
    return result;
}

// ---- the ratio dialog ----

CRatioInputDlg::CRatioInputDlg() : CBaseDialog(1000, nullptr) {}

float CRatioInputDlg::ValidateRatioEdit(CEditEx& edit) {
    std::wstring shown;
    const float v = ValidateRatioText(edit.GetWindowText(), &shown);
    // An empty string means that the typed text was acceptable, and the edit then keeps it exactly
    // as typed.
    if (!shown.empty()) edit.SetWindowText(shown.c_str());
    return v;
}

BOOL CRatioInputDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    SetWindowClientSize(this, 200, 70);
    CenterWindow();
    const DWORD common = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    const RECT none{0, 0, 0, 0};
    for (auto [edit, id] : {std::pair{&width_edit, kWidthEditId}, std::pair{&height_edit, kHeightEditId}}) {
        edit->Create(common | WS_BORDER | WS_TABSTOP | ES_CENTER | ES_AUTOHSCROLL, none, this, id);
        edit->SetLimitText(6);
        edit->SetWindowText(L"1");
    }
    sign.Create(L"\u00D7", common | SS_CENTER | SS_CENTERIMAGE, none, this);
    ok_button.Create(Text(L"IDS_OK").c_str(), common | WS_TABSTOP | BS_DEFPUSHBUTTON, none, this, IDOK);
    SendMessage(DM_SETDEFID, IDOK);
    SetWndTreeFont(this, TRUE);
    Relayout();
    // Relayout can change the window's size through LayoutControls, so the earlier centring may no
    // longer hold.
    CenterWindow();
    return TRUE;
}

void CRatioInputDlg::LayoutControls(int cx, int cy, ThemeFontSet* fs) {
    // The layout can be asked for before the controls exist. The OK button is created last, so its
    // handle shows that the others have been created before it.
    if (!ok_button.m_hWnd) return;
    if (dpi_change) SetWndTreeFont(this, TRUE);
    const int w = fs->ScaleX(60), x = fs->ScaleX(10);
    const int m = fs->metrics[11], row = fs->metrics[12], button = fs->metrics[13], gap = fs->metrics[5];
    // The width is the sum of the row placed below: with w 60, m 10, gap 5 and x 10 the second
    // edit ends at 150, and the right margin makes 160. A change to the positions has to be made
    // here too.
    const int width = 2 * (w + m + gap) + x, height = 3 * m + 2 * row;
    // With a client area of another size this call only asks for the right size and places
    // nothing; the controls are placed in a call that gets exactly width by height.
    if (cx != width || cy != height) {
        SetWindowClientSize(this, width, height);
        return;
    }
    width_edit.MoveWindow(m, m, w, row, TRUE);
    sign.MoveWindow(m + w + gap, m, x, row, TRUE);
    height_edit.MoveWindow(m + w + gap + x + gap, m, w, row, TRUE);
    ok_button.MoveWindow(m + w + gap + x + gap + w - button, 2 * m + row, button, row, TRUE);
}

BOOL CRatioInputDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // A field is corrected as soon as the focus leaves it, so the user sees the value that will be
    // used.
    if (HIWORD(wParam) == EN_KILLFOCUS && (id == kWidthEditId || id == kHeightEditId)) {
        ValidateRatioEdit(id == kWidthEditId ? width_edit : height_edit);
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

void CRatioInputDlg::OnOK() {
    // Enter triggers the default button without taking the focus from the edit, so the fields must
    // be validated here as well.
    width = ValidateRatioEdit(width_edit);
    height = ValidateRatioEdit(height_edit);
    EndDialog(IDOK);
}

// ---- the panel ----

CCropPanel::CCropPanel() { button_list = {ID_LV_SUBPANEL_APPLY, ID_LV_SUBPANEL_RESET, ID_LV_SUBPANEL_CANCEL}; }

BOOL CCropPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CSubPanel::CreateChildren(fs, colors)) return FALSE;
    // The children are created left of the visible area and stay there until LayoutChildren places
    // them.
    const RECT away{-100, 0, -10, 10};
    if (!label.Create((Text(L"IDS_ASPECT_RATIO") + L":").c_str(), SS_LEFT | SS_CENTERIMAGE, away, this, 0xFFFF))
        return FALSE;
    combo.auto_size = 1;
    if (!combo.Create(away, this, kComboId) || !separator.Create(0, this)) return FALSE;
    UpdateControls();
    return TRUE;
}

int CCropPanel::CalcHeight(ThemeFontSet* fs) { return 2 * fs->metrics[3] + 4 * fs->metrics[5] + fs->metrics[14]; }

void CCropPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CSubPanel::LayoutChildren(cx, cy, fs);
    if (!combo.m_hWnd) return;
    const int row = fs->metrics[3], m = fs->metrics[5];
    label.MoveWindow(m, m, std::max(1, cx - 2 * m), row, TRUE);
    FitCtrlToText(&label, 0, TRUE);
    combo.MoveWindow(m, m, std::max(1, cx - 2 * m), row, TRUE);
    combo.AutoSizeToText(fs, FALSE, std::max(1, cx - 2 * m));
    const int below = separator.LayoutAt(2 * m + row);
    LayoutCommandButtons(below + m, cx - m, TRUE);
}

void CCropPanel::UpdateControls() {
    combo.groups.clear();
    // SyncSelection does nothing when the selection already matches the tool. Resetting it makes
    // sure that ApplySelection runs on the rebuilt list.
    combo.selected_group = combo.selected_index = -1;
    if (!tool) return;
    updating = 1;
    // Group 0 holds the two fixed modes, group 1 the built-in ratios and group 2 the user ratios
    // followed by the entry that adds one. SyncSelection and OnSelectionChanged rely on this
    // order.
    combo.AddString(Text(L"IDS_IWT_CROP_ASPECT_RATIO_CUSTOM"), 0, false);
    combo.AddString(Text(L"IDS_ORIGINAL"), 0, false);
    for (const Gdiplus::PointF& r : tool->builtin_ratios) combo.AddString(IMGWND_TOOL::FormatRatioLabel(r), 1, false);
    for (const Gdiplus::PointF& r : tool->user_ratios) combo.AddString(IMGWND_TOOL::FormatRatioLabel(r), 2, false);
    combo.AddString(Text(L"IDS_IWT_CROP_ASPECT_RATIO_ADD_CUSTOM") + L"\u2026", 2, false);
    updating = 0;
    SyncSelection();
}

void CCropPanel::SyncSelection() {
    if (!tool) return;
    // The tool counts built-in and user ratios in one index. With 12 built-ins, index 3 is item 3
    // of group 1 and index 14 is item 2 of group 2.
    const int64_t builtins = int64_t(tool->builtin_ratios.size());
    int64_t group = 0, item = 0;
    if (tool->ratio_mode == IMGWND_TOOL::CROP_RATIO_FREE) group = 0, item = 0;
    else if (tool->ratio_mode == IMGWND_TOOL::CROP_RATIO_ORIGINAL) group = 0, item = 1;
    else if (tool->list_index < builtins) group = 1, item = tool->list_index;
    else group = 2, item = tool->list_index - builtins;
    if (group >= int64_t(combo.groups.size()) || item < 0 || item >= int64_t(combo.groups[size_t(group)].size()))
        return;
    if (combo.selected_group == group && combo.selected_index == item) return;
    combo.selected_group = group;
    combo.selected_index = item;
    combo.ApplySelection();
}

INT_PTR CCropPanel::AskRatio(float* width, float* height) {
    CRatioInputDlg dialog;
    const INT_PTR answer = dialog.DoModal();
    *width = dialog.width;
    *height = dialog.height;
    return answer;
}

void CCropPanel::OnSelectionChanged() {
    // Without a tool, or while the code itself moves the selection, there is no user's choice to
    // pass on.
    if (!tool || updating || restoring) return;
    const int g = int(combo.selected_group), c = int(combo.selected_index);
    const int64_t builtins = int64_t(tool->builtin_ratios.size());
    const auto choose = [&](int mode, int64_t index) {
        if (tool->ratio_mode != mode || tool->list_index != index) tool->SetRatioMode(mode, index);
    };
    if (g == 0) {
        choose(c == 0 ? IMGWND_TOOL::CROP_RATIO_FREE : IMGWND_TOOL::CROP_RATIO_ORIGINAL, 0);
    } else if (g == 1) {
        // The add entry is the last item of group 2; with three user ratios it is item 3, and
        // items 0 to 2 are the ratios.
        choose(IMGWND_TOOL::CROP_RATIO_LIST, c);
    } else if (g == 2 && c == int(combo.groups[2].size()) - 1) {
        float w = 1, h = 1;
        if (AskRatio(&w, &h) != IDOK) {
            // After a cancel the box still shows the add entry, so the previous choice is put
            // back. The list may have been rebuilt since that choice was recorded, hence the
            // bounds check.
            const bool exists = last_group >= 0 && last_group < int(combo.groups.size()) && last_item >= 0 &&
                                last_item < int(combo.groups[size_t(last_group)].size());
            if (exists && (last_group != g || last_item != c)) {
                restoring = 1;
                combo.selected_group = last_group;
                combo.selected_index = last_item;
                combo.ApplySelection();
                restoring = 0;
            }
            return;
        }
        if (tool->AddCustomRatio(w, h) >= builtins) {
            UpdateControls();
            if (combo.selected_group != 2 || combo.selected_index != 0) {
                combo.selected_group = 2;
                combo.selected_index = 0;
                combo.ApplySelection();
            }
        }
    } else if (g == 2) {
        choose(IMGWND_TOOL::CROP_RATIO_LIST, builtins + c);
    }
    // Recorded for the next cancelled dialog; the cancel path returns before this, so the add
    // entry itself is not remembered there.
    last_group = int(combo.selected_group);
    last_item = int(combo.selected_index);
}

BOOL CCropPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kComboId && HIWORD(wParam) == CBN_SELCHANGE) {
        OnSelectionChanged();
        return TRUE;
    }
    if (LOWORD(wParam) == ID_LV_SUBPANEL_RESET) {
        if (tool) tool->Reset();
        return TRUE;
    }
    return CSubPanel::OnCommand(wParam, lParam);
}

LRESULT CCropPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_LV_TOOL_NOTICE) return CSubPanel::WindowProc(message, wParam, lParam);
    if (wParam == IMGWND_TOOL::CROP_NOTICE_RATIO_CHANGED) {
        // The tool already has the new ratio here; the flag keeps the selection change from being
        // sent back to it.
        updating = 1;
        SyncSelection();
        updating = 0;
    } else if (wParam == IMGWND_TOOL::CROP_NOTICE_APPLY) {
        NotifyParentClose();
    }
    return 0;
}

}  // namespace LVCTRL
