// The capture-time correction dialog: the change's summary, the zone list, what the
// pickers show for a change, the boxes that exclude each other, the live preview and
// what OK and Cancel leave in the committed change.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <cstdlib>

#include "browser/dialogs/capture_time_dialog.h"
#include "ui/controls/tests/modal_script.h"
#include "utils/dictionary.h"

namespace {

using namespace ctest;
using ImageFile::CapTimeModify;
using LVCTRL::CDateTimeModifyDlg;

std::wstring Text(const wchar_t* key) { return localization::dictionary::LookupText(key); }

// The flag bits are 1 for the date, 2 for the time and 4 for the zone. With bit 2, set_time
// chooses between the clock in t and the shift. Shift and zone are signed minutes.
CapTimeModify Change(int flags, bool set_time, SYSTEMTIME t, int shift, int zone) {
    CapTimeModify c;
    c.flags = flags;
    c.setTime = set_time;
    c.dateTime = t;
    c.shift = shift;
    c.zone = zone;
    return c;
}

// A text that does not parse fails the test without ending it, since a fatal assertion cannot be
// used in a function that returns a value.
ImageFile::METADATA_CAPTIME Reference(const char* text) {
    ImageFile::METADATA_CAPTIME t{};
    EXPECT_TRUE(ImageFile::ParseCaptureTime(t, text)) << text;
    return t;
}

TEST(CaptureTimeSummary, NamesEachPartOfTheChange) {
    const std::wstring date = Text(L"IDS_DATE"), time = Text(L"IDS_TIME"),
                       shift = Text(L"IDS_DATETIMEMODIFYDLG_TIME_SHIFT"), zone = Text(L"IDS_TIMEZONE");
    // SYSTEMTIME takes the day of the week third, so the 0 fills that place and 26 is the day of
    // the month.
    const SYSTEMTIME t{2023, 3, 0, 26, 1, 15, 9, 0};
    // Signed minutes become sign, hours and minutes: -605 is 10 hours and 5 minutes back, so
    // -10:05. A zone of 900 is held to 840, hence +14:00. Where the time is set, the shift of 90
    // must not appear.
    struct Case {
        CapTimeModify change;
        std::wstring text;
    } cases[] = {
        {Change(0, false, t, 90, 60), L""},
        {Change(2, false, t, -30, 0), shift + L"=-00:30"},
        {Change(2, false, t, 90, 0), shift + L"=01:30"},
        {Change(2, true, t, 90, 0), time + L"=01:15:09"},
        {Change(1 | 2 | 4, false, t, -605, 330), date + L"=2023-03-26, " + shift + L"=-10:05, " + zone + L"=+05:30"},
        {Change(4, false, t, 0, 900), zone + L"=+14:00"},  // clamped
        {Change(4, false, t, 0, -45), zone + L"=-00:45"},
    };
    for (const Case& c : cases) {
        // The old text shows that an empty change also clears the output, besides returning false.
        std::wstring text = L"old";
        EXPECT_EQ(LVCTRL::FormatCapTimeModifySummary(c.change, text), !c.text.empty());
        EXPECT_EQ(text, c.text);
    }
}

TEST(CaptureTimeSummary, ZoneListPicksTheNearestEntry) {
    // 353 lies 7 minutes from +06:00 and 8 from +05:45, while 352 is nearer to +05:45. A tie goes
    // to the lower offset: 555 is 15 from both 540 and 570 and gives +09:00, and -195 gives
    // -03:30. Values beyond the ends take the end entry.
    struct Case {
        int minutes;
        const wchar_t* text;
    } cases[] = {{555, L"+09:00"}, {560, L"+09:30"}, {900, L"+14:00"}, {-9999, L"-12:00"},
                 {0, L"+00:00"},   {353, L"+06:00"}, {352, L"+05:45"}, {-195, L"-03:30"}, {-194, L"-03:00"}};
    for (const Case& c : cases)
        EXPECT_STREQ(LVCTRL::kZoneChoices[LVCTRL::NearestZoneChoice(c.minutes)].text, c.text) << c.minutes;
}

// The cast is unchecked, so pass only a control whose widget is a QLabel.
QString Shown(CWnd& label) { return static_cast<QLabel*>(label.GetWidget())->text(); }

TEST(CaptureTimeDialog, AnEmptyChangeShowsTheReferenceEverywhere) {
    CDateTimeModifyDlg dialog;
    dialog.title_arg = L"Capture Time";
    dialog.reference = Reference("2021-07-14 09:30:05+02:00");
    // The script has to exist before DoModal, which returns only after one of its clicks has ended
    // the dialog.
    ModalScript script({On<CDateTimeModifyDlg>([](CDateTimeModifyDlg& d) {
        EXPECT_EQ(d.GetWindowText(), localization::dictionary::LookupFormat(L"IDS_DATETIMEMODIFYDLG_TITLE", {L"Capture Time"}));
        for (LVCTRL::CButtonDef* box : {&d.date_check, &d.time_check, &d.shift_check, &d.zone_check})
            EXPECT_EQ(box->GetCheck(), BST_UNCHECKED);
        for (CWnd* w : std::initializer_list<CWnd*>{&d.date_picker, &d.time_picker, &d.shift_picker, &d.sign_list, &d.zone_list})
            EXPECT_FALSE(w->IsWindowEnabled());
        EXPECT_EQ(Shown(d.original_value), "2021-07-14 09:30:05+02:00");
        EXPECT_EQ(Shown(d.corrected_value), Shown(d.original_value));
        // Zeroed first, so a picker that fills in nothing fails the comparisons.
        SYSTEMTIME st{};
        d.date_picker.GetTime(&st);
        EXPECT_EQ(std::make_tuple(st.wYear, st.wMonth, st.wDay), std::make_tuple(2021, 7, 14));
        d.time_picker.GetTime(&st);
        EXPECT_EQ(std::make_tuple(st.wHour, st.wMinute, st.wSecond), std::make_tuple(9, 30, 5));
        // The reference's +02:00 is 120 minutes.
        EXPECT_EQ(d.zone_list.GetCurSel(), LVCTRL::NearestZoneChoice(120));
        Click(d.cancel_button);
    })});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.committed.flags, 0);
}

TEST(CaptureTimeDialog, AStoredShiftOpensInItsControlsAndCancelKeepsIt) {
    CDateTimeModifyDlg dialog;
    dialog.reference = Reference("2023-03-26 01:15:00");
    // A shift of half an hour back, and a zone of 555 minutes that has no list entry of its own.
    dialog.committed = Change(2 | 4, false, {}, -30, 555);
    ModalScript script({On<CDateTimeModifyDlg>([](CDateTimeModifyDlg& d) {
        EXPECT_EQ(d.shift_check.GetCheck(), BST_CHECKED);
        EXPECT_EQ(d.zone_check.GetCheck(), BST_CHECKED);
        // The sign is held apart from the size, so -30 shows as this entry plus 0:30 in the
        // picker.
        EXPECT_EQ(d.sign_list.GetCurSel(), 1);  // "-"
        SYSTEMTIME st{};
        d.shift_picker.GetTime(&st);
        EXPECT_EQ(st.wHour, 0);
        EXPECT_EQ(st.wMinute, 30);
        EXPECT_EQ(d.zone_list.GetCurSel(), LVCTRL::NearestZoneChoice(540));
        EXPECT_TRUE(d.shift_picker.IsWindowEnabled());
        // Setting the time clears the shift and disables its controls.
        Click(d.time_check);
        EXPECT_EQ(d.shift_check.GetCheck(), BST_UNCHECKED);
        EXPECT_FALSE(d.shift_picker.IsWindowEnabled());
        EXPECT_FALSE(d.sign_list.IsWindowEnabled());
        EXPECT_TRUE(d.time_picker.IsWindowEnabled());
        // Edits go to the working change at once; the committed one is checked after Cancel.
        EXPECT_TRUE(d.working.setTime);
        Click(d.cancel_button);
    })});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.committed.flags, 2 | 4);
    EXPECT_EQ(dialog.committed.shift, -30);
    EXPECT_FALSE(dialog.committed.setTime);
}

TEST(CaptureTimeDialog, AShiftTypedInPreviewsTheWallClockAndOkCommitsIt) {
    CDateTimeModifyDlg dialog;
    // Much of Europe set its clocks back on this night, so 02:30 occurred twice there. Arithmetic
    // through such a local zone could give 03:00 instead of 04:00.
    dialog.reference = Reference("2023-10-29 02:30:00");
    ModalScript script({On<CDateTimeModifyDlg>([](CDateTimeModifyDlg& d) {
        Click(d.shift_check);
        static_cast<QDateTimeEdit*>(d.shift_picker.GetWidget())->setTime(QTime(1, 30));
        EXPECT_EQ(d.working.shift, 90);
        EXPECT_EQ(Shown(d.corrected_value), "2023-10-29 04:00:00");
        // The sign keeps the size of the shift.
        static_cast<QComboBox*>(d.sign_list.GetWidget())->setCurrentIndex(1);  // as the user would
        // 90 minutes back from the reference's 02:30, not from the 04:00 previewed before, gives
        // 01:00.
        EXPECT_EQ(d.working.shift, -90);
        EXPECT_EQ(Shown(d.corrected_value), "2023-10-29 01:00:00");
        Click(d.ok_button);
    })});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Bit 2 alone: the date and zone were never ticked, so OK must not commit them.
    EXPECT_EQ(dialog.committed.flags, 2);
    EXPECT_EQ(dialog.committed.shift, -90);
}

}  // namespace
