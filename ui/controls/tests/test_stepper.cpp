// The stepper: the five buttons' steps within the range, which of them are enabled, the
// parent told after every press, and the layout of the five.
#include <QTest>

#include "ui/controls/stepper.h"
#include "ui/controls/tests/control_host.h"

namespace {

using namespace ctest;

// Creates a 103 x 22 stepper with id 3000 on the host's panel and empties the log, so entries read
// later come from the presses themselves.
class Stepper : public Host {
public:
    LVCTRL::CWinPlayerCtrl stepper;
    void SetUp() override {
        Open();
        ASSERT_TRUE(stepper.Create({0, 0, 103, 22}, &panel, 3000));
        Log().clear();
    }
    void Press(int button) { QTest::mouseClick(stepper.buttons[button].GetWidget(), Qt::LeftButton); }
    std::string Enabled() {
        std::string s;
        // One character per button from left to right, so "11011" means that only the middle
        // button, index 2, is off.
        for (auto& b : stepper.buttons) s += b.IsWindowEnabled() ? '1' : '0';
        return s;
    }
};

// The value carries through the whole sequence: 0, +10 by button 4, -5 by button 1, then 95 + 10
// held at 100, and back to 0 by button 2.
TEST_F(Stepper, StepsStayInTheRangeAndOnlyUsefulButtonsAreEnabled) {
    EXPECT_EQ(Enabled(), "11011");  // the value is the default
    Press(4);
    EXPECT_EQ(stepper.value, 10);
    Press(1);
    EXPECT_EQ(stepper.value, 5);
    EXPECT_EQ(Enabled(), "11111");
    // Assigning the field runs none of the control's code, so the buttons are refreshed by hand
    // before the next press.
    stepper.value = 95;
    stepper.UpdateButtonStates();
    Press(4);
    EXPECT_EQ(stepper.value, 100);
    EXPECT_EQ(Enabled(), "11100");
    Press(2);
    EXPECT_EQ(stepper.value, 0);
    // Four presses give four entries; the direct assignment of 95 adds none.
    EXPECT_EQ(Entries(), (Seq{"COMMAND 3000 0", "COMMAND 3000 0", "COMMAND 3000 0", "COMMAND 3000 0"}));
    stepper.EnableWindow(FALSE);
    EXPECT_EQ(Enabled(), "00000");
    stepper.EnableWindow(TRUE);
    // Enabling again works the states out from the value, now 0, so the middle button stays off.
    EXPECT_EQ(Enabled(), "11011");
}

// 103 / 5 is 20 with 3 left over, and the middle button takes the rest: 20 + 20 + 23 + 20 + 20 =
// 103, without gaps.
TEST_F(Stepper, FiveButtonsShareTheWidth) {
    int widths[5], lefts[5];
    for (int i = 0; i < 5; ++i) {
        RECT r{};
        stepper.buttons[i].GetWindowRect(&r);
        stepper.ScreenToClient(&r);
        widths[i] = r.right - r.left;
        lefts[i] = r.left;
    }
    EXPECT_EQ(std::vector<int>(widths, widths + 5), (std::vector<int>{20, 20, 23, 20, 20}));
    EXPECT_EQ(std::vector<int>(lefts, lefts + 5), (std::vector<int>{0, 20, 40, 63, 83}));
    EXPECT_EQ(stepper.GetWindowText(), L"WinPlayerCtrl");
    EXPECT_EQ(stepper.buttons[2].GetWindowText(), L"\u25A1");
}

}  // namespace
