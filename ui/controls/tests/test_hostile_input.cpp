// Input from outside: ranges from settings and presets (not-a-number, infinity, the ends
// of int) and texts pasted or typed into a value edit (too long, foreign digits, control
// characters, numbers beyond every range). Nothing overflows, nothing is half-read.
#include <QLineEdit>
#include <climits>
#include <functional>
#include <limits>

#include "ui/controls/slider.h"
#include "ui/controls/tests/control_host.h"
#include "ui/controls/value_edit.h"

namespace {

using namespace ctest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(HostileRanges, AreRepairedIntoUsableOnes) {
    // Not-a-number becomes 0 and an infinity the nearest end of int. Scaling with two decimals
    // turns -3e7 into -3e9, below INT_MIN, so it stops there. A range with both ends at INT_MAX
    // has no width and is widened downwards; its step is then cut to the width, 1.
    struct Case {
        const char* name;
        // The cast down to CSlider in each setter is valid only because the loop passes a CSlider.
        std::function<void(LVCTRL::CUnitRange&)> set;
        int minimum, maximum, step;
    } cases[] = {
        {"not a number and infinity",
         [](LVCTRL::CUnitRange& r) { static_cast<LVCTRL::CSlider&>(r).SetRange(kNaN, kInf, -1, 0); }, 0, INT_MAX, 1},
        {"minus infinity to not a number",
         [](LVCTRL::CUnitRange& r) { static_cast<LVCTRL::CSlider&>(r).SetRange(-kInf, kNaN, kNaN, 2); }, INT_MIN, 0, 1},
        {"beyond int after scaling",
         [](LVCTRL::CUnitRange& r) { static_cast<LVCTRL::CSlider&>(r).SetRange(-3e7, 3e7, 1e9, 2); }, INT_MIN, INT_MAX,
         INT_MAX},
        {"the int range's end",
         [](LVCTRL::CUnitRange& r) { static_cast<LVCTRL::CSlider&>(r).SetRangeUnits(INT_MAX, INT_MAX, UINT_MAX, 9); },
         INT_MAX - 1, INT_MAX, 1},
        {"the whole int range",
         [](LVCTRL::CUnitRange& r) { static_cast<LVCTRL::CSlider&>(r).SetRangeUnits(INT_MIN, INT_MAX, UINT_MAX, 0); },
         INT_MIN, INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        LVCTRL::CSlider slider;
        c.set(slider);
        EXPECT_EQ(slider.minimum, c.minimum) << c.name;
        EXPECT_EQ(slider.maximum, c.maximum) << c.name;
        EXPECT_EQ(slider.step, c.step) << c.name;
        // One case asks for 9 decimals, and no more than 2 may remain.
        EXPECT_LE(slider.decimals, 2) << c.name;
        // Stepping at the ends stays in the range.
        for (int start : {slider.minimum, slider.maximum})
            for (long long amount : {static_cast<long long>(slider.step), -static_cast<long long>(slider.step)}) {
                // The amount is a long long because the step can be INT_MAX: added to a maximum of
                // INT_MAX it gives 4294967294, which an int cannot hold. Both directions are tried
                // from both ends.
                const int moved = slider.StepAcrossZero(start, amount);
                EXPECT_GE(moved, slider.minimum) << c.name;
                EXPECT_LE(moved, slider.maximum) << c.name;
            }
    }
}

class HostileText : public Host {
public:
    LVCTRL::CValueEdit edit;
    void SetUp() override {
        Open();
        ASSERT_TRUE(edit.Create(10, 10, 80, &panel, 2001));
        // Values are kept in hundredths, so the range is -5.00 to 5.00 and the 125 set below reads
        // as 1.25.
        edit.SetRangeUnits(-500, 500, 10, 2);
        edit.value = 125;
        // Setting the member does not touch the text, so it is written out separately.
        edit.FormatValueText();
        edit.inner_edit.SetFocus();
        Log().clear();
    }
};

TEST_F(HostileText, PastedTextsAreReadWholeOrNotAtAll) {
    // No accepted text in the table comes to 125, so finding that value afterwards proves a
    // refusal. Accepted numbers are limited to the range, and halves go to the even neighbour:
    // 0.125 is 12.5 units and becomes 12, 0.375 is 37.5 and becomes 38. A sign or a point without
    // digits counts as 0 and is reported.
    struct Case {
        const wchar_t* pasted;
        int value;  // 125: refused
        bool reported;
    } cases[] = {
        {L"nan", 125, false},          {L"inf", 125, false},          {L"-infinity", 125, false},
        {L"1e400", 125, false},        {L"0x10", 125, false},         {L"\u0664\u0662", 125, false},
        {L"1\u00a02", 125, false},     {L"1\t", 125, false},          {L" 1", 125, false},
        {L"3,5", 350, true},  // a decimal comma
        {L"1,2.5", 125, false},        {L"--1", 125, false},          {L"..", 125, false},
        {L"999999999", 500, true},     {L"-99999999", -500, true},    {L"4.005", 400, true},
        {L"0.125", 12, true},  // ties to even
        {L"0.375", 38, true},         {L"-.", 0, true},              {L"+", 0, true},
        {L"1234567890123", 500, true},  // cut to 9 characters by the field's limit
    };
    for (const Case& c : cases) {
        edit.value = 125;
        edit.FormatValueText();
        Log().clear();
        // Everything is selected first, so the pasted text replaces the old one instead of being
        // inserted into it.
        edit.inner_edit.SetSel(0, -1);
        edit.inner_edit.ReplaceSel(c.pasted);
        EXPECT_EQ(edit.value, c.value) << testing::PrintToString(std::wstring(c.pasted));
        // A refused text must also stay silent, or the parent would react to a value that has not
        // changed.
        EXPECT_EQ(!Entries("NOTIFY").empty(), c.reported) << testing::PrintToString(std::wstring(c.pasted));
        EXPECT_LE(edit.inner_edit.GetWindowTextLength(), 9);
    }
}

}  // namespace
