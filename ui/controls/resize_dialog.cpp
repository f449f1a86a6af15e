/*
 * Edits a private copy of a resize record and leaves the result in params when the dialog ends
 * with IDOK. OnInitDialog creates the controls, fills the lists so that their indices equal the
 * record's mode and unit numbers, and shows the mode's row. From then on OnCommand keeps
 * params.mode and params.unit in step with the lists, and the layout, the don't-enlarge state and
 * NormalizeField read them from there. The typed numbers stay in the edits as text until OnOK
 * normalises them once more, insists on the needed ones and copies them into params.
 */
#include "ui/controls/resize_dialog.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "platform/paint/gdi.h"
#include "ui/controls/dialog_controls.h"
#include "ui/controls/number_fields.h"
#include "ui/framework/layout_helpers.h"
#include "ui/framework/message_box.h"
#include "utils/dictionary.h"

namespace LVCTRL {

namespace {

// The six number edits run without a gap from kWidthId to kResolutionId, because NormalizeAll
// loops over that range and OnCommand tests it for EN_KILLFOCUS. A control of another kind must
// not get an identifier between them.
enum : UINT {
    kModeId = 1000,
    kUnitId = 1001,
    kResolutionUnitId = 1002,
    kWidthId = 1003,
    kHeightId = 1004,
    kLongEdgeId = 1005,
    kShortEdgeId = 1006,
    kMegaPixelsId = 1007,
    kResolutionId = 1008,
    kSetResolutionId = 1009,
    kKeepAspectId = 1010,
    kDontEnlargeId = 1011,
};
// Characters, not values: seven hold the longest normalised size, 999.999 in inches or
// centimetres, and five hold the highest resolution, 10000.
constexpr int kSizeLimit = 7, kResolutionLimit = 5;

// A value not above 0 shows as an empty field; otherwise with exactly `decimals` decimals.
void SetNumberText(CEditDef& edit, double value, int decimals) {
    edit.SetWindowText(value > 0 ? FormatFixed(value, decimals) : std::wstring());
}

}  // namespace

// The record is copied, so the caller's one stays as it was whatever the user does; a null one
// means the defaults.
CResizeDlg::CResizeDlg(BOOL offer, const RESIZE_PARAMS* given, CWnd* parent)
    : CBaseDialog(1000, parent), offer_dont_enlarge(offer), params(given ? *given : RESIZE_PARAMS()) {}

CEditDef* CResizeDlg::EditOf(UINT id) {
    switch (id) {
    case kWidthId: return &width_edit;
    case kHeightId: return &height_edit;
    case kLongEdgeId: return &long_edge_edit;
    case kShortEdgeId: return &short_edge_edit;
    case kMegaPixelsId: return &mega_pixels_edit;
    case kResolutionId: return &resolution_edit;
    default: return nullptr;
    }
}

BOOL CResizeDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    SetWindowText(DictText(L"IDS_BATCHDLG_RESIZE_OPTIONS"));
    const DWORD child = kChildStyle, label = kLabelStyle | SS_LEFT, list = kListStyle, edit = kEditStyle,
                check = kCheckStyle;
    const RECT none{0, 0, 0, 0};
    mode_label.Create(DictText(L"IDS_BATCHDLG_RESIZE_TO_FIT").c_str(), label, none, this);
    mode_list.Create(list, none, this, kModeId);
    width_label.Create(DictText(L"IDS_WIDTH_SHORT").c_str(), label, none, this);
    height_label.Create(DictText(L"IDS_HEIGHT_SHORT").c_str(), label | SS_CENTER, none, this);
    width_edit.Create(edit, none, this, kWidthId);
    height_edit.Create(edit, none, this, kHeightId);
    unit_list.Create(list, none, this, kUnitId);
    set_resolution_check.Create(DictText(L"IDS_SAVEOPTIONSDLG_RESOLUTION").c_str(), check, none, this,
                                kSetResolutionId);
    resolution_edit.Create(edit | ES_NUMBER, none, this, kResolutionId);
    resolution_unit_list.Create(list, none, this, kResolutionUnitId);
    long_edge_label.Create(DictText(L"IDS_BATCHDLG_LONG_EDGE").c_str(), label, none, this);
    short_edge_label.Create(DictText(L"IDS_BATCHDLG_SHORT_EDGE").c_str(), label, none, this);
    mega_pixels_label.Create(DictText(L"IDS_BATCHDLG_MEGA_PIXELS").c_str(), label, none, this);
    long_edge_edit.Create(edit, none, this, kLongEdgeId);
    short_edge_edit.Create(edit, none, this, kShortEdgeId);
    mega_pixels_edit.Create(edit, none, this, kMegaPixelsId);
    keep_aspect_check.Create(DictText(L"IDS_SAVEOPTIONSDLG_KEEP_ASPECT_RATIO").c_str(), check, none, this,
                             kKeepAspectId);
    // Without the offer this control has no window, so each later use of it tests
    // offer_dont_enlarge first.
    if (offer_dont_enlarge)
        dont_enlarge_check.Create(DictText(L"IDS_BATCHDLG_DONT_ENLARGE").c_str(), check, none, this, kDontEnlargeId);
    ok_button.Create(DictText(L"IDS_OK").c_str(), child | WS_TABSTOP | BS_DEFPUSHBUTTON, none, this, IDOK);
    cancel_button.Create(DictText(L"IDS_CANCEL").c_str(), child | WS_TABSTOP, none, this, IDCANCEL);
    SendMessage(DM_SETDEFID, IDOK);
    SetWndTreeFont(this, TRUE);

    // The entries must stay in the order of the mode numbers 0 .. 3, and the units below likewise
    // with % as 3, because the selected index goes into params as it is.
    mode_list.AddString((DictText(L"IDS_WIDTH") + L" & " + DictText(L"IDS_HEIGHT")).c_str());
    for (const wchar_t* key : {L"IDS_BATCHDLG_LONG_EDGE", L"IDS_BATCHDLG_SHORT_EDGE", L"IDS_BATCHDLG_MEGA_PIXELS"})
        mode_list.AddString(DictText(key).c_str());
    for (const wchar_t* key : {L"IDS_UNIT_PIXELS", L"IDS_UNIT_INCH", L"IDS_UNIT_CM_SHORT"})
        unit_list.AddString(DictText(key).c_str());
    unit_list.AddString(L"%");
    for (const wchar_t* key : {L"IDS_UNIT_INCH", L"IDS_UNIT_CM"})
        resolution_unit_list.AddString((DictText(L"IDS_UNIT_PIXELS") + L" / " + DictText(key)).c_str());
    for (CEditDef* e : {&width_edit, &height_edit, &long_edge_edit, &short_edge_edit, &mega_pixels_edit})
        e->SetLimitText(kSizeLimit);
    resolution_edit.SetLimitText(kResolutionLimit);

    // The constructor takes the record unchecked. The clamp keeps the list selections and the
    // switches in range, so that a mode of 7 opens as 3, mega pixels.
    params.mode = std::clamp(params.mode, 0, 3);
    params.unit = std::clamp(params.unit, 0, 3);
    mode_list.SetCurSel(params.mode);
    unit_list.SetCurSel(params.unit);
    ShowModeRows(params.mode);
    set_resolution_check.SetCheck(params.set_resolution ? BST_CHECKED : BST_UNCHECKED);
    EnableResolution();
    resolution_unit_list.SetCurSel(params.resolution_unit == 8 ? 0 : 1);

    // The same decimals as in NormalizeField, so that leaving an untouched field whose value is in
    // range does not rewrite it. Mega pixels have no unit and take one decimal below.
    const int decimals = params.unit == 1 || params.unit == 2 ? 3 : (params.unit == 3 ? 1 : 0);
    switch (params.mode) {
    case 0:
        SetNumberText(width_edit, params.value, decimals);
        SetNumberText(height_edit, params.height, decimals);
        break;
    case 1: SetNumberText(long_edge_edit, params.value, decimals); break;
    case 2: SetNumberText(short_edge_edit, params.value, decimals); break;
    default: SetNumberText(mega_pixels_edit, params.value, 1); break;
    }
    SetNumberText(resolution_edit, params.resolution, 0);
    keep_aspect_check.SetCheck(params.keep_aspect ? BST_CHECKED : BST_UNCHECKED);
    if (offer_dont_enlarge) dont_enlarge_check.SetCheck(params.dont_enlarge ? BST_CHECKED : BST_UNCHECKED);
    Relayout();
    CenterWindow();
    return FALSE;  // the mode's edit has the focus
}

// Percent turns the choice off, because ComputeResizeTarget ignores dont_enlarge for it. Mode 3
// has no unit, so a percent left over from another mode does not count there.
void CResizeDlg::EnableDontEnlarge() {
    if (offer_dont_enlarge) dont_enlarge_check.EnableWindow(params.mode == 3 || params.unit != 3);
}

void CResizeDlg::EnableResolution() {
    const BOOL on = set_resolution_check.GetCheck() == BST_CHECKED;
    resolution_edit.EnableWindow(on);
    resolution_unit_list.EnableWindow(on);
}

// The mode goes into params first, as EnableDontEnlarge and LayoutControls read it from there.
// Everything is hidden before the mode's row is shown, so the previous mode need not be known.
// Hidden edits keep their text, and going back to a mode brings its numbers back.
void CResizeDlg::ShowModeRows(int mode) {
    params.mode = mode;
    for (CWnd* w : std::initializer_list<CWnd*>{&width_label, &height_label, &width_edit, &height_edit,
                                                &long_edge_label, &short_edge_label, &mega_pixels_label,
                                                &long_edge_edit, &short_edge_edit, &mega_pixels_edit, &unit_list})
        w->ShowWindow(SW_HIDE);
    keep_aspect_check.EnableWindow(mode == 1 || mode == 2);
    CEditDef* first = nullptr;
    switch (mode) {
    case 0:
        for (CWnd* w : std::initializer_list<CWnd*>{&width_label, &height_label, &width_edit, &height_edit})
            w->ShowWindow(SW_SHOW);
        first = &width_edit;
        break;
    case 1:
        long_edge_label.ShowWindow(SW_SHOW);
        first = &long_edge_edit;
        break;
    case 2:
        short_edge_label.ShowWindow(SW_SHOW);
        first = &short_edge_edit;
        break;
    default:
        mega_pixels_label.ShowWindow(SW_SHOW);
        first = &mega_pixels_edit;
        break;
    }
    first->ShowWindow(SW_SHOW);
    if (mode != 3) unit_list.ShowWindow(SW_SHOW);
    EnableDontEnlarge();
    // The unit list follows the row's last edit.
    Relayout();
    first->SetFocus();
}

void CResizeDlg::NormalizeField(UINT id) {
    CEditDef* edit = EditOf(id);
    if (!edit || !edit->m_hWnd) return;
    const std::wstring text = TrimBlanks(edit->GetWindowText());
    double value = 0;
    // Clearing the field lets OnOK recognise a missing number by the empty text alone.
    if (text.empty() || !ReadNumberText(text, value) || value == 0) {
        if (!edit->GetWindowText().empty()) edit->SetWindowText(L"");
        return;
    }
    double min = 1, max = kResizeMaxPixels;
    int decimals = 0;
    // The identifier decides the range for mega pixels and resolution. The other four edits take
    // it from params.unit, which must be current before the call.
    if (id == kMegaPixelsId) {
        min = kResizeMinMegaPixels, max = kResizeMaxMegaPixels, decimals = 1;
    } else if (id == kResolutionId) {
        min = kResizeMinResolution, max = kResizeMaxResolution;
    } else if (params.unit == 1 || params.unit == 2) {
        min = kResizeMinPrint, max = kResizeMaxPrint, decimals = 3;
    } else if (params.unit == 3) {
        min = kResizeMinPercent, max = kResizeMaxPercent, decimals = 1;
    }
    // The sign is dropped before clamping, so -50 becomes 50. In inches 1500 becomes 999.999, and
    // 0.4 percent becomes 1.0.
    const std::wstring normal = FormatFixed(std::clamp(std::fabs(value), min, max), decimals);
    if (edit->GetWindowText() != normal) edit->SetWindowText(normal);
}

// Covers the edits of hidden rows too, so a number typed under another mode also fits the present
// unit when its row is shown again.
void CResizeDlg::NormalizeAll() {
    for (UINT id = kWidthId; id <= kResolutionId; ++id) NormalizeField(id);
}

BOOL CResizeDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kModeId && code == CBN_SELCHANGE) {
        ShowModeRows(std::max(mode_list.GetCurSel(), 0));
        NormalizeAll();
        return TRUE;
    }
    if (id == kUnitId && code == CBN_SELCHANGE) {
        // The new unit has to be in params before NormalizeAll, which clamps to its range. Numbers
        // are not converted: 1500 pixels turn into 999.999 inches, and switching back does not
        // restore the 1500.
        params.unit = std::max(unit_list.GetCurSel(), 0);
        EnableDontEnlarge();
        NormalizeAll();
        return TRUE;
    }
    if (id == kSetResolutionId && code == BN_CLICKED) {
        params.set_resolution = set_resolution_check.GetCheck() == BST_CHECKED;
        EnableResolution();
        return TRUE;
    }
    if (id >= kWidthId && id <= kResolutionId && code == EN_KILLFOCUS) {
        NormalizeField(id);
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

void CResizeDlg::OnOK() {
    // With the Enter key the focus may still be in an edit; taking it away runs that edit's
    // EN_KILLFOCUS before the fields are read.
    ok_button.SetFocus();
    // Afterwards a field is either empty or holds a number within its range, so the checks below
    // need to look only for empty ones.
    NormalizeAll();
    // The mode's empty field, else none; an empty resolution wins when it is used.
    CEditDef* empty = nullptr;
    const wchar_t* name = L"IDS_SIZE";
    switch (params.mode) {
    case 0: empty = width_edit.GetWindowText().empty() ? &width_edit
                    : height_edit.GetWindowText().empty() ? &height_edit : nullptr;
        break;
    case 1: empty = long_edge_edit.GetWindowText().empty() ? &long_edge_edit : nullptr; break;
    case 2: empty = short_edge_edit.GetWindowText().empty() ? &short_edge_edit : nullptr; break;
    default: empty = mega_pixels_edit.GetWindowText().empty() ? &mega_pixels_edit : nullptr; break;
    }
    if (set_resolution_check.GetCheck() == BST_CHECKED && resolution_edit.GetWindowText().empty()) {
        empty = &resolution_edit;
        name = L"IDS_SAVEOPTIONSDLG_RESOLUTION";
    }
    if (empty) {
        std::wstring field = DictText(name);
        std::transform(field.begin(), field.end(), field.begin(), [](wchar_t c) { return std::towlower(c); });
        ShowMessageBox(localization::dictionary::LookupFormat(L"IDS_MSG_PLEASE_INPUT", {field}).c_str(),
                       MB_ICONINFORMATION, nullptr);
        empty->SetFocus();
        return;
    }
    const auto number = [](CEditDef& edit) {
        double value = 0;
        ReadNumberText(TrimBlanks(edit.GetWindowText()), value);
        return value;
    };
    // Modes 1 .. 3 have no height, and the 0 set here stays in their record.
    params.value = 0;
    params.height = 0;
    params.mode = std::max(mode_list.GetCurSel(), 0);
    params.unit = std::max(unit_list.GetCurSel(), 0);
    params.resolution_unit = resolution_unit_list.GetCurSel() == 0 ? 8 : 4;
    switch (params.mode) {
    case 0:
        params.value = number(width_edit);
        params.height = number(height_edit);
        break;
    case 1: params.value = number(long_edge_edit); break;
    case 2: params.value = number(short_edge_edit); break;
    default: params.value = number(mega_pixels_edit); break;
    }
    params.set_resolution = set_resolution_check.GetCheck() == BST_CHECKED;
    // While the box is unchecked the field may be empty, and params.resolution keeps the value it
    // came with.
    if (params.set_resolution) params.resolution = number(resolution_edit);
    // Read in every mode, also where the box is disabled, so the choice survives an edit in mode 0
    // or 3.
    params.keep_aspect = keep_aspect_check.GetCheck() == BST_CHECKED;
    // Becomes false when the choice was not offered, even if the given record had it set.
    params.dont_enlarge = offer_dont_enlarge && dont_enlarge_check.GetCheck() == BST_CHECKED;
    EndDialog(IDOK);
}

// Works in two passes. The needed client size follows from the fonts and the label widths; when cx
// and cy differ from it, the window is resized and the call ends. Only a call that gets the
// matching size places the controls.
void CResizeDlg::LayoutControls(int cx, int cy, ThemeFontSet* fs) {
    // The cancel button is created last, so its window tells that all the others exist.
    if (!cancel_button.m_hWnd) return;
    if (dpi_change) SetWndTreeFont(this, TRUE);
    const int m = fs->metrics[11], g = fs->metrics[4], h = fs->metrics[12], b = fs->metrics[13];
    CDC dc;
    dc.SelectObject(&fs->gdi_fonts[5]);
    const int t = static_cast<int>(dc.GetTextExtent(L"000.000").cx);
    const int number_width = t + m;
    // The check box's text starts after its mark.
    const int check_padding = GetSystemMetrics(SM_CXMENUCHECK) / 2 + 1;
    // Provisional places: only the widths that FitCtrlToText returns matter here, and the larger
    // one becomes the first column.
    mode_label.MoveWindow(m, m, 0, h, TRUE);
    set_resolution_check.MoveWindow(m, 0, 0, h, TRUE);
    const int column = std::max(FitCtrlToText(&mode_label, 0, TRUE), FitCtrlToText(&set_resolution_check, check_padding, TRUE));
    // The sum of the widest row, mode 0: the label column, two number edits, the height label of
    // width h and the unit list. What the sum leaves for the list is exactly 3 * h.
    const int width = 4 * m + column + 4 * g + 4 * h + 2 * t;
    // Five rows, or six with don't enlarge, and four margins: at the top, above keep aspect, above
    // the buttons and at the bottom. A change to the rows below has to be made here too.
    const int height = 4 * m + 2 * g + 5 * h + (offer_dont_enlarge ? h + g : 0);
    if (cx != width || cy != height) {
        SetWindowClientSize(this, width, height);
        return;
    }
    const int x = m + column + g;  // the inputs start here
    const int right = width - m;
    int y = m;
    mode_label.MoveWindow(m, y, column, h, TRUE);
    mode_list.MoveWindow(x, y, right - x, h, TRUE);

    y = m + h + g;
    // The rows of all modes share this place; ShowModeRows leaves one of them visible.
    for (CStaticDef* label : {&width_label, &long_edge_label, &short_edge_label})
        label->MoveWindow(m, y, column, h, TRUE);
    for (CEditDef* edit : {&width_edit, &long_edge_edit, &short_edge_edit, &mega_pixels_edit})
        edit->MoveWindow(x, y, number_width, h, TRUE);
    const int height_label_x = x + number_width + g;
    height_label.MoveWindow(height_label_x, y, h, h, TRUE);
    const int height_x = height_label_x + h + g;
    height_edit.MoveWindow(height_x, y, number_width, h, TRUE);
    const int unit_width = right - (height_x + number_width + g);
    // The list has the width of mode 0 in the other modes too, but there it moves left to follow
    // the single edit.
    const int unit_x = params.mode == 0 ? height_x + number_width + g : x + number_width + g;
    unit_list.MoveWindow(unit_x, y, unit_width, h, TRUE);
    mega_pixels_label.MoveWindow(x + number_width + g, y, right - (x + number_width + g), h, TRUE);

    y = m + 2 * h + 2 * g;
    set_resolution_check.MoveWindow(m, y, column, h, TRUE);
    resolution_edit.MoveWindow(x, y, number_width, h, TRUE);
    resolution_unit_list.MoveWindow(x + number_width + g, y, right - (x + number_width + g), h, TRUE);

    keep_aspect_check.MoveWindow(m, 2 * m + 3 * h + 2 * g, 0, h, TRUE);
    FitCtrlToText(&keep_aspect_check, check_padding, TRUE);
    if (offer_dont_enlarge) {
        dont_enlarge_check.MoveWindow(m, 2 * m + 4 * h + 3 * g, 0, h, TRUE);
        FitCtrlToText(&dont_enlarge_check, check_padding, TRUE);
    }
    const int button_y = height - m - h;
    cancel_button.MoveWindow(right - b, button_y, b, h, TRUE);
    ok_button.MoveWindow(right - 2 * b - g, button_y, b, h, TRUE);
}

}  // namespace LVCTRL
