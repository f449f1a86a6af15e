// The resize summary text, and the resize dialog driven by typing and choosing: the rows
// of each mode, how fields are normalised when left, the required fields, and the record
// it gives back.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "platform/window/wnd.h"
#include "ui/controls/resize_dialog.h"
#include "ui/controls/tests/modal_script.h"
#include "utils/dictionary.h"

namespace {

using namespace ctest;
using LVCTRL::CComboBoxDef;
using LVCTRL::CEditDef;
using LVCTRL::CResizeDlg;

// Sets only the four fields a case names; the rest keep the record's own defaults, so a resolution
// of 96 and a cleared set_resolution come from the type. The height is left at 0 for the modes
// that have a single size.
RESIZE_PARAMS Params(int mode, int unit, double value, double height = 0) {
    RESIZE_PARAMS p;
    p.mode = mode;
    p.unit = unit;
    p.value = value;
    p.height = height;
    return p;
}

// The decimals depend on the case: 1.23456 inch is cut to three decimals and gives 1.235, while
// percent and megapixels get one. 6.25 is an exact tie and comes out as 6.2. Mode 3 ignores the
// unit, so unit 2 still reads as Megapixels.
TEST(ResizeSummary, OneLinePerModeAndUnit) {
    RESIZE_PARAMS defaults;
    defaults.value = 1920;
    struct Case {
        RESIZE_PARAMS params;
        const wchar_t* text;
    } cases[] = {
        {defaults, L"Resize: Long edge 1920 pixels"},
        {Params(0, 0, 1600, 1200), L"Resize: 1600\u00D71200 pixels"},
        {Params(2, 1, 2.5), L"Resize: Short edge 2.5 inch"},
        {Params(1, 2, 12.7), L"Resize: Long edge 12.7 cm"},
        {Params(1, 1, 1.23456), L"Resize: Long edge 1.235 inch"},
        {Params(0, 3, 50, 33.35), L"Resize: 50\u00D733.4 %"},
        {Params(3, 2, 6.25), L"Resize: 6.2 Megapixels"},
        {Params(3, 0, 12), L"Resize: 12 Megapixels"},
    };
    // The text starts as "old" to show that the function replaces what is there and does not
    // append to it.
    for (const Case& c : cases) {
        std::wstring out = L"old";
        FormatResizeSummary(c.params, out);
        EXPECT_EQ(out, c.text);
    }
}

// The dialog with the record; `act` drives it and ends it.
INT_PTR RunDialog(CResizeDlg& dialog, const std::function<void(CResizeDlg&)>& act) {
    // The script has to exist before DoModal, because that call returns only once the dialog has
    // ended.
    ModalScript script({On<CResizeDlg>(act)});
    return dialog.DoModal();
}

// Selecting the old text first makes the typed keys replace it. The text must not be empty: no key
// would be sent and the old text would stay. The field keeps the focus, so a caller that wants it
// normalised has to move the focus on.
void Type(CEditDef& edit, const char* text) {
    auto* line = static_cast<QLineEdit*>(edit.GetWidget());
    edit.SetFocus();
    line->selectAll();
    QTest::keyClicks(line, text);
}

// Sets the index on the Qt widget itself. Qt signals a change only when the index differs, so
// picking the current entry does nothing.
void Pick(CComboBoxDef& list, int index) { static_cast<QComboBox*>(list.GetWidget())->setCurrentIndex(index); }

// Each case names the row's edit by a pointer to member, so one body can check all four modes on a
// fresh dialog.
TEST(ResizeDialog, EachModeShowsItsRow) {
    struct Case {
        int mode;
        CEditDef CResizeDlg::*edit;
        bool unit_shown, keep_enabled;
        std::wstring text;
    } cases[] = {
        {0, &CResizeDlg::width_edit, true, false, L"1600"},
        {1, &CResizeDlg::long_edge_edit, true, true, L"1600"},
        {2, &CResizeDlg::short_edge_edit, true, true, L"1600"},
        {3, &CResizeDlg::mega_pixels_edit, false, false, L"1600.0"},
    };
    for (const Case& c : cases) {
        // 1600 lies above the megapixel limit of 100 that applies when the field is left, yet mode
        // 3 shows 1600.0: the number in the record is displayed as it came.
        RESIZE_PARAMS p = Params(c.mode, 0, 1600, 900);
        CResizeDlg dialog(TRUE, &p, nullptr);
        RunDialog(dialog, [&](CResizeDlg& d) {
            CEditDef& edit = d.*c.edit;
            EXPECT_TRUE(edit.IsWindowVisible()) << c.mode;
            // The edit of the current mode has the focus from the start, so the user can type the
            // size at once.
            EXPECT_EQ(CWnd::GetFocus(), &edit) << c.mode;
            EXPECT_EQ(edit.GetWindowText(), c.text) << c.mode;
            EXPECT_EQ(d.unit_list.IsWindowVisible() != 0, c.unit_shown) << c.mode;
            EXPECT_EQ(d.keep_aspect_check.IsWindowEnabled() != 0, c.keep_enabled) << c.mode;
            EXPECT_EQ(d.height_edit.IsWindowVisible() != 0, c.mode == 0) << c.mode;
            // 96 is the record's default resolution. Its edit is disabled because set_resolution
            // is off in these records.
            EXPECT_EQ(d.resolution_edit.GetWindowText(), L"96");
            EXPECT_FALSE(d.resolution_edit.IsWindowEnabled());
            // The unit list stands right of the row's last edit.
            if (c.unit_shown) {
                RECT unit{}, last{};
                // Both rectangles are in screen coordinates, so they compare directly. In mode 0
                // the row ends with the height, in the others with its single edit.
                d.unit_list.GetWindowRect(&unit);
                (c.mode == 0 ? d.height_edit : edit).GetWindowRect(&last);
                EXPECT_GT(unit.left, last.right) << c.mode;
            }
            Click(d.cancel_button);
        });
    }
}

// Leaving the field is what rewrites it. Zero and text that is no number empty it, 70000 drops to
// the pixel limit of 65000, 1200.6 with blanks around it becomes the whole number 1201, and 1e3 is
// read as 1000.
TEST(ResizeDialog, FieldsAreNormalisedWhenLeft) {
    RESIZE_PARAMS p = Params(1, 0, 1500);
    CResizeDlg dialog(TRUE, &p, nullptr);
    RunDialog(dialog, [](CResizeDlg& d) {
        struct Case {
            const char* typed;
            std::wstring shown;
        } cases[] = {{"0", L""}, {"70000", L"65000"}, {"abc", L""}, {" 1200.6 ", L"1201"}, {"1e3", L"1000"}};
        for (const Case& c : cases) {
            Type(d.long_edge_edit, c.typed);
            d.keep_aspect_check.SetFocus();  // leaving the field
            EXPECT_EQ(d.long_edge_edit.GetWindowText(), c.shown) << c.typed;
        }
        // Pixels to inches: 1500 becomes the largest number of inches.
        Type(d.long_edge_edit, "1500");
        // A change of unit does not convert the size. The number stays and is only clamped to the
        // new unit's range.
        Pick(d.unit_list, 1);
        EXPECT_EQ(d.long_edge_edit.GetWindowText(), L"999.999");
        // The 999.999 left from inches is inside the percent range, but percent shows one decimal,
        // so it reads 1000.0.
        Pick(d.unit_list, 3);
        EXPECT_EQ(d.long_edge_edit.GetWindowText(), L"1000.0");
        // Don't enlarge is meaningless for percent.
        EXPECT_FALSE(d.dont_enlarge_check.IsWindowEnabled());
        // The unit list was last set to percent, but megapixels have no unit, so the box is
        // available again.
        Pick(d.mode_list, 3);
        EXPECT_TRUE(d.dont_enlarge_check.IsWindowEnabled());
        Type(d.mega_pixels_edit, "250");
        // Moving the focus is enough to leave the field; 250 is cut to the megapixel limit without
        // pressing OK.
        d.ok_button.SetFocus();
        EXPECT_EQ(d.mega_pixels_edit.GetWindowText(), L"100.0");
        Click(d.cancel_button);
    });
}

// Both refusals happen within one run of the dialog: a message appears, the dialog stays open, and
// the focus moves to the field that is missing. The record is checked only after the final OK.
TEST(ResizeDialog, RequiredFieldsAndTheRecordGivenBack) {
    const std::wstring size_message = localization::dictionary::LookupFormat(L"IDS_MSG_PLEASE_INPUT", {L"size"});
    const std::wstring resolution_message =
        localization::dictionary::LookupFormat(L"IDS_MSG_PLEASE_INPUT", {L"resolution"});
    RESIZE_PARAMS p = Params(1, 0, 1500);
    CResizeDlg dialog(FALSE, &p, nullptr);
    std::vector<std::wstring> messages;
    const INT_PTR result = RunDialog(dialog, [&](CResizeDlg& d) {
        EXPECT_EQ(d.dont_enlarge_check.m_hWnd, nullptr);  // not offered
        Pick(d.mode_list, 0);
        Type(d.width_edit, "4000");
        {
            // The height is required.
            ModalScript box({Answer(box, IDOK)});
            // The click opens a message box and returns after it is answered, so the script for
            // the box must already be in place.
            Click(d.ok_button);
            messages.insert(messages.end(), box.messages.begin(), box.messages.end());
            EXPECT_EQ(CWnd::GetFocus(), &d.height_edit);
        }
        Type(d.height_edit, "3000");
        Click(d.set_resolution_check);
        EXPECT_TRUE(d.resolution_edit.IsWindowEnabled());
        // Cleared directly, since Type sends no key for an empty text.
        d.resolution_edit.SetWindowText(L"");
        {
            ModalScript box({Answer(box, IDOK)});
            Click(d.ok_button);
            messages.insert(messages.end(), box.messages.begin(), box.messages.end());
            EXPECT_EQ(CWnd::GetFocus(), &d.resolution_edit);
        }
        Type(d.resolution_edit, "300");
        Pick(d.resolution_unit_list, 1);
        // The unit is changed last on purpose: 4000 and 3000 were valid pixels and are now both
        // above the 999.999 limit of centimetres.
        Pick(d.unit_list, 2);
        Click(d.ok_button);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(messages, (std::vector<std::wstring>{size_message, resolution_message}));
    const RESIZE_PARAMS& r = dialog.params;
    EXPECT_EQ(r.mode, 0);
    EXPECT_EQ(r.unit, 2);
    // The pixels typed before the unit changed are clamped as centimetres.
    EXPECT_EQ(r.value, 999.999);
    EXPECT_EQ(r.height, 999.999);
    EXPECT_TRUE(r.set_resolution);
    EXPECT_EQ(r.resolution, 300);
    // The record stores 4 for per centimetre, not the list index 1 that was picked; per inch is 8.
    EXPECT_EQ(r.resolution_unit, 4);
    EXPECT_FALSE(r.dont_enlarge);
    // Cancel gives nothing back.
    CResizeDlg cancelled(TRUE, &p, nullptr);
    EXPECT_EQ(RunDialog(cancelled, [](CResizeDlg& d) { Click(d.cancel_button); }), IDCANCEL);
}

}  // namespace
