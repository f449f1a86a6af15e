/*
 * Edits a correction of a capture time: a new date, a new time or a shift, and a time zone.
 * OnInitDialog copies committed into working, the control handlers change working, and OnOK copies
 * it back. Each change ends in UpdatePreview, which applies working to the reference time and
 * shows the outcome. OnInitDialog reads reference, committed and title_arg, so they have to be set
 * before the dialog opens. A separate function turns a change into a one-line summary.
 */
#include "browser/dialogs/capture_time_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/paint/gdi.h"
#include "platform/paint/qt_text.h"
#include "browser/dialogs/dialog_start.h"
#include "ui/controls/dialog_controls.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"
#include "utils/text_format.h"
#include "utils/text_functions.h"

namespace LVCTRL {

using ImageFile::CAPTIME_CHANGE_TIME;
using ImageFile::CAPTIME_SET_DATE;
using ImageFile::CAPTIME_SET_ZONE;

// Offsets are in minutes and ascend. The row order is also the list index: OnInitDialog fills the
// zone list from this table and OnCommand looks the selection up in it, so each text must match
// its minutes.
const ZONE_CHOICE kZoneChoices[kZoneChoiceCount] = {
    {L"-12:00", -720}, {L"-11:00", -660}, {L"-10:00", -600}, {L"-09:30", -570}, {L"-09:00", -540},
    {L"-08:00", -480}, {L"-07:00", -420}, {L"-06:00", -360}, {L"-05:00", -300}, {L"-04:00", -240},
    {L"-03:30", -210}, {L"-03:00", -180}, {L"-02:00", -120}, {L"-01:00", -60},  {L"+00:00", 0},
    {L"+01:00", 60},   {L"+02:00", 120},  {L"+03:00", 180},  {L"+03:30", 210},  {L"+04:00", 240},
    {L"+04:30", 270},  {L"+05:00", 300},  {L"+05:30", 330},  {L"+05:45", 345},  {L"+06:00", 360},
    {L"+06:30", 390},  {L"+07:00", 420},  {L"+08:00", 480},  {L"+08:45", 525},  {L"+09:00", 540},
    {L"+09:30", 570},  {L"+10:00", 600},  {L"+10:30", 630},  {L"+11:00", 660},  {L"+12:00", 720},
    {L"+12:45", 765},  {L"+13:00", 780},  {L"+14:00", 840}};

namespace {

// Turns each char into one wchar_t without decoding, which is right for ASCII only.
std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::wstring FormatZone(int minutes) {
    std::string text;
    ImageFile::FormatTimeZone(text, minutes);
    return Widen(text);
}

std::wstring FormatCapture(const ImageFile::METADATA_CAPTIME& time) {
    std::string text;
    ImageFile::FormatCaptureTime(text, time);
    return Widen(text);
}

}  // namespace

// Always returns a valid table index. The comparison is strict, so a tie goes to the earlier row:
// 315 lies 15 minutes from both +05:00 and +05:30 and gives index 21, +05:00.
int NearestZoneChoice(int minutes) {
    minutes = std::clamp(minutes, ImageFile::kMinZoneMinutes, ImageFile::kMaxZoneMinutes);
    int best = 0;
    for (int i = 1; i < kZoneChoiceCount; ++i)
        if (std::abs(kZoneChoices[i].minutes - minutes) < std::abs(kZoneChoices[best].minutes - minutes)) best = i;
    return best;
}

// Appends one part for each flag that is set, in the order date, time or shift, zone, joined by
// commas. Earlier content of text is discarded; with no flag set it stays empty and the result is
// false.
bool FormatCapTimeModifySummary(const ImageFile::CapTimeModify& change, std::wstring& text) {
    using localization::FormatText;
    text.clear();
    const auto append = [&text](const std::wstring& part) {
        if (!text.empty()) text += L", ";
        text += part;
    };
    if (change.flags & CAPTIME_SET_DATE)
        append(FormatText(L"%s=%.4d-%.2d-%.2d", {DictText(L"IDS_DATE"), change.dateTime.wYear, change.dateTime.wMonth,
                                                 change.dateTime.wDay}));
    if (change.flags & CAPTIME_CHANGE_TIME) {
        if (change.setTime) {
            append(FormatText(L"%s=%.2d:%.2d:%.2d", {DictText(L"IDS_TIME"), change.dateTime.wHour,
                                                     change.dateTime.wMinute, change.dateTime.wSecond}));
        } else {
            // The sign is written apart from the digits because -30 / 60 is 0 and would lose it. A
            // shift of -90 becomes "-", 1 and 30, shown as -01:30; a positive shift carries no
            // sign.
            const int shift = std::abs(change.shift);
            const std::wstring sign = change.shift < 0 ? L"-" : L"";
            append(FormatText(L"%s=%s%.2d:%.2d",
                              {DictText(L"IDS_DATETIMEMODIFYDLG_TIME_SHIFT"), sign, shift / 60, shift % 60}));
        }
    }
    if (change.flags & CAPTIME_SET_ZONE)
        append(FormatText(L"%s=%s", {DictText(L"IDS_TIMEZONE"), FormatZone(change.zone)}));
    return !text.empty();
}

CDateTimeModifyDlg::CDateTimeModifyDlg() : CBaseDialog(1000, nullptr) {}

// The order matters: the controls must exist before they are filled, working must be complete
// before the pickers and boxes are set from it, and EnableFromChecks reads the boxes. The controls
// start with an empty rectangle and get their places in LayoutControls.
BOOL CDateTimeModifyDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    SetWindowText(localization::dictionary::LookupFormat(L"IDS_DATETIMEMODIFYDLG_TITLE", {title_arg}));

    const RECT none{0, 0, 0, 0};
    const DWORD label = kLabelStyle | SS_LEFT;
    original_label.Create((DictText(L"IDS_DATETIMEMODIFYDLG_ORIGINAL_TIME") + L":").c_str(), label, none, this, 0xFFFF);
    original_value.Create(FormatCapture(reference).c_str(), label, none, this, 0xFFFF);
    corrected_label.Create((DictText(L"IDS_DATETIMEMODIFYDLG_CORRECTED_TIME") + L":").c_str(), label, none, this,
                           0xFFFF);
    corrected_value.Create(L"", label, none, this, 0xFFFF);
    date_check.Create(DictText(L"IDS_DATE").c_str(), kCheckStyle, none, this, kDateCheck);
    time_check.Create(DictText(L"IDS_TIME").c_str(), kCheckStyle, none, this, kTimeCheck);
    shift_check.Create(DictText(L"IDS_DATETIMEMODIFYDLG_TIME_SHIFT").c_str(), kCheckStyle, none, this, kShiftCheck);
    zone_check.Create(DictText(L"IDS_TIMEZONE").c_str(), kCheckStyle, none, this, kZoneCheck);
    date_picker.Create(kChildStyle | WS_TABSTOP, none, this, kDatePicker);
    time_picker.Create(kChildStyle | WS_TABSTOP | DTS_TIMEFORMAT, none, this, kTimePicker);
    shift_picker.Create(kChildStyle | WS_TABSTOP | DTS_UPDOWN | DTS_TIMEFORMAT, none, this, kShiftPicker);
    sign_list.Create(kListStyle, none, this, kSignList);
    zone_list.Create(kListStyle, none, this, kZoneList);
    ok_button.Create(DictText(L"IDS_OK").c_str(), kChildStyle | WS_TABSTOP | BS_NOTIFY, none, this, IDOK);
    cancel_button.Create(DictText(L"IDS_CANCEL").c_str(), kChildStyle | WS_TABSTOP | BS_NOTIFY, none, this, IDCANCEL);

    // The third field of SYSTEMTIME is the day of the week, so the lower bound reads Wednesday, 1
    // January 1800.
    const SYSTEMTIME lowest{1800, 1, 3, 1, 0, 0, 0, 0}, highest{9999, 12, 5, 31, 23, 59, 59, 0};
    date_picker.SetRange(&lowest, &highest);
    date_picker.SetFormat(L"yyyy-MM-dd");
    time_picker.SetFormat(L"HH:mm:ss");
    shift_picker.SetFormat(L"HH:mm' (HH:mm)'");
    // Index 0 is plus and index 1 is minus; the handlers test for 1.
    sign_list.AddString(L"+");
    sign_list.AddString(L"-");
    for (const ZONE_CHOICE& z : kZoneChoices) zone_list.AddString(z.text);

    // The working change, completed from the reference so that every picker shows
    // something sensible.
    working = committed;
    const SYSTEMTIME& ref = reference.local;
    if (!(working.flags & CAPTIME_SET_DATE)) {
        working.dateTime.wYear = ref.wYear;
        working.dateTime.wMonth = ref.wMonth;
        working.dateTime.wDay = ref.wDay;
        working.dateTime.wDayOfWeek = ref.wDayOfWeek;
    }
    // The time fields of a change count only when it sets the time; for a shift, or no time change
    // at all, they come from the reference.
    if (!((working.flags & CAPTIME_CHANGE_TIME) && working.setTime)) {
        working.dateTime.wHour = ref.wHour;
        working.dateTime.wMinute = ref.wMinute;
        working.dateTime.wSecond = ref.wSecond;
        working.dateTime.wMilliseconds = 0;
    }
    if (!((working.flags & CAPTIME_CHANGE_TIME) && !working.setTime)) working.shift = 0;
    // The offset in force at the reference time (summer time included), not today's.
    if (!(working.flags & CAPTIME_SET_ZONE)) working.zone = ImageFile::GetDefaultTimeZone(reference);

    // Only this copy is replaced when the year lies below the date picker's range, for example 0;
    // working.dateTime keeps its value. The substitute is Saturday, 1 January 2000, at midnight.
    SYSTEMTIME shown = working.dateTime;
    if (shown.wYear < 1800) shown = SYSTEMTIME{2000, 1, 6, 1, 0, 0, 0, 0};
    date_picker.SetTime(&shown);
    time_picker.SetTime(&shown);
    const int shift = std::abs(working.shift);
    // The picker shows a time of day, so hours stop at 23: -90 shows as 01:30 with the minus in
    // the list, and 1530 minutes shows as 23:30 while working.shift stays 1530.
    const SYSTEMTIME shift_time{2000, 1, 6, 1, static_cast<WORD>(std::min(shift / 60, 23)),
                                static_cast<WORD>(shift % 60), 0, 0};
    shift_picker.SetTime(&shift_time);
    sign_list.SetCurSel(working.shift < 0 ? 1 : 0);
    // An offset missing from the table shows as its nearest row; working.zone keeps the exact
    // value until another row is chosen.
    zone_list.SetCurSel(NearestZoneChoice(working.zone));

    date_check.SetCheck(working.flags & CAPTIME_SET_DATE ? BST_CHECKED : BST_UNCHECKED);
    // One flag serves both time boxes and setTime tells them apart, so at most one of them starts
    // checked.
    time_check.SetCheck((working.flags & CAPTIME_CHANGE_TIME) && working.setTime ? BST_CHECKED : BST_UNCHECKED);
    shift_check.SetCheck((working.flags & CAPTIME_CHANGE_TIME) && !working.setTime ? BST_CHECKED : BST_UNCHECKED);
    zone_check.SetCheck(working.flags & CAPTIME_SET_ZONE ? BST_CHECKED : BST_UNCHECKED);
    EnableFromChecks();
    UpdatePreview();

    SendMessage(DM_SETDEFID, IDOK);
    LayOutAndCentre(*this, &ok_button);
    return FALSE;
}

void CDateTimeModifyDlg::EnableFromChecks() {
    date_picker.EnableWindow(date_check.GetCheck() == BST_CHECKED);
    time_picker.EnableWindow(time_check.GetCheck() == BST_CHECKED);
    const BOOL shifting = shift_check.GetCheck() == BST_CHECKED;
    sign_list.EnableWindow(shifting);
    shift_picker.EnableWindow(shifting);
    zone_list.EnableWindow(zone_check.GetCheck() == BST_CHECKED);
}

// Rebuilds the flags from nothing, so clearing a box drops its part of the change. The values
// themselves stay in working and apply again when the box is checked once more.
void CDateTimeModifyDlg::ModeFromChecks() {
    int flags = 0;
    if (date_check.GetCheck() == BST_CHECKED) flags |= CAPTIME_SET_DATE;
    if (time_check.GetCheck() == BST_CHECKED) {
        flags |= CAPTIME_CHANGE_TIME;
        working.setTime = true;
    } else if (shift_check.GetCheck() == BST_CHECKED) {
        flags |= CAPTIME_CHANGE_TIME;
        working.setTime = false;
    }
    if (zone_check.GetCheck() == BST_CHECKED) flags |= CAPTIME_SET_ZONE;
    working.flags = flags;
}

void CDateTimeModifyDlg::UpdatePreview() {
    // Starts from a fresh copy of the reference each time, so repeated previews do not add up
    // their shifts.
    ImageFile::METADATA_CAPTIME corrected = reference;
    ImageFile::ApplyCapTimeModify(corrected, working);
    corrected_value.SetWindowText(FormatCapture(corrected));
}

BOOL CDateTimeModifyDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // The range test relies on the identifiers of the four boxes being consecutive, from date to
    // zone. The exclusion comes first because the two calls after it read the settled boxes.
    if (id >= kDateCheck && id <= kZoneCheck && code == BN_CLICKED) {
        // Setting the time and shifting it exclude each other.
        if (id == kTimeCheck && time_check.GetCheck() == BST_CHECKED) shift_check.SetCheck(BST_UNCHECKED);
        if (id == kShiftCheck && shift_check.GetCheck() == BST_CHECKED) time_check.SetCheck(BST_UNCHECKED);
        EnableFromChecks();
        ModeFromChecks();
        UpdatePreview();
        return TRUE;
    }
    if (id == kSignList && code == CBN_SELCHANGE) {
        // Taking the magnitude first keeps the outcome independent of the old sign: 90 or -90 with
        // minus selected both give -90.
        const int magnitude = std::abs(working.shift);
        working.shift = sign_list.GetCurSel() == 1 ? -magnitude : magnitude;
        UpdatePreview();
        return TRUE;
    }
    if (id == kZoneList && code == CBN_SELCHANGE) {
        const int index = zone_list.GetCurSel();
        // Without a selection the index is negative and the zone stays as it was.
        if (index >= 0 && index < kZoneChoiceCount) working.zone = kZoneChoices[index].minutes;
        UpdatePreview();
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

BOOL CDateTimeModifyDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Every notification begins with NMHDR; the larger structure may be read only once the code
    // shows a date or time change.
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->code == DTN_DATETIMECHANGE) {
        const SYSTEMTIME& st = reinterpret_cast<const NMDATETIMECHANGE*>(lParam)->st;
        switch (header->idFrom) {
        // The date and time pickers each write only their own half of working.dateTime, so a new
        // date leaves the chosen time alone, and the reverse.
        case kDatePicker:
            working.dateTime.wYear = st.wYear;
            working.dateTime.wMonth = st.wMonth;
            working.dateTime.wDayOfWeek = st.wDayOfWeek;
            working.dateTime.wDay = st.wDay;
            break;
        case kTimePicker:
            working.dateTime.wHour = st.wHour;
            working.dateTime.wMinute = st.wMinute;
            working.dateTime.wSecond = st.wSecond;
            working.dateTime.wMilliseconds = st.wMilliseconds;
            break;
        case kShiftPicker: {
            // The picker's hours and minutes are a duration here: 01:30 gives 90, or -90 with
            // minus selected.
            const int magnitude = st.wHour * 60 + st.wMinute;
            working.shift = sign_list.GetCurSel() == 1 ? -magnitude : magnitude;
            break;
        }
        default: return CBaseDialog::OnNotify(wParam, lParam, result);
        }
        UpdatePreview();
        return TRUE;
    }
    return CBaseDialog::OnNotify(wParam, lParam, result);
}

void CDateTimeModifyDlg::OnOK() {
    // The edits reach committed only here, so closing the dialog by Cancel leaves the earlier
    // change in place.
    committed = working;
    EndDialog(IDOK);
}

// Measures the texts, derives the one client size that fits them, and places the controls only
// when cx and cy already equal it; otherwise it asks for that size and leaves the placing to a
// later call.
void CDateTimeModifyDlg::LayoutControls(int cx, int cy, ThemeFontSet* fs) {
    // The cancel button is created last, so without its window the set of controls is incomplete.
    if (!cancel_button.m_hWnd) return;
    // The fonts must change before the measuring below, which depends on them.
    if (dpi_change) SetWndTreeFont(this, TRUE);
    const int m = fs->metrics[11], g = fs->metrics[4], h = fs->metrics[12], b = fs->metrics[13];
    const int check_room = GetSystemMetrics(SM_CXMENUCHECK) / 2 + 1;
    int l = std::max(CalcCtrlTextWidth(&original_label, nullptr, nullptr, 0),
                     CalcCtrlTextWidth(&corrected_label, nullptr, nullptr, 0));
    for (CButtonDef* check : {&date_check, &time_check, &shift_check, &zone_check})
        l = std::max(l, CalcCtrlTextWidth(check, nullptr, nullptr, check_room) + GetSystemMetrics(SM_CXMENUCHECK));
    // Sample texts set these widths, so the columns do not move as the shown values change.
    const int u = CalcCtrlTextWidth(&original_value, L"0000-00-00 00:00:00.000+00:00", nullptr, 0);
    const int p = CalcCtrlTextWidth(&shift_picker, L"00:00 (HH:mm)------", nullptr, 0);
    // Seven rows, four gaps and three margins. With h 20, g 5 and m 10 the height is 190; the
    // buttons start at 160 and end at 180, which leaves one margin below.
    const int width = l + 2 * m + g + u, height = 7 * h + 4 * g + 3 * m;
    if (cx != width || cy != height) {
        SetWindowClientSize(this, width, height);
        return;
    }
    const int x = m + l + g;
    original_label.MoveWindow(m, m, l, h, TRUE);
    original_value.MoveWindow(x, m, u, h, TRUE);
    corrected_label.MoveWindow(m, m + h, l, h, TRUE);
    corrected_value.MoveWindow(x, m + h, u, h, TRUE);
    date_check.MoveWindow(m, m + g + 2 * h, l, h, TRUE);
    date_picker.MoveWindow(x, m + g + 2 * h, p, h, TRUE);
    time_check.MoveWindow(m, m + 2 * g + 3 * h, l, h, TRUE);
    time_picker.MoveWindow(x, m + 2 * g + 3 * h, p, h, TRUE);
    const int sign_width = static_cast<int>(std::lround(1.5 * h));
    shift_check.MoveWindow(m, m + 3 * g + 4 * h, l, h, TRUE);
    sign_list.MoveWindow(x, m + 3 * g + 4 * h, sign_width, h, TRUE);
    shift_picker.MoveWindow(x + sign_width, m + 3 * g + 4 * h, p, h, TRUE);
    zone_check.MoveWindow(m, m + 4 * g + 5 * h, l, h, TRUE);
    zone_list.MoveWindow(x, m + 4 * g + 5 * h, p, h, TRUE);
    // Two text rows and four option rows lie above the buttons, which are placed from the right
    // edge of the value column: Cancel outermost, OK one gap to its left.
    const int y = 2 * m + 4 * g + 6 * h;
    cancel_button.MoveWindow(x + u - b, y, b, h, TRUE);
    ok_button.MoveWindow(x + u - 2 * b - g, y, b, h, TRUE);
}

}  // namespace LVCTRL
