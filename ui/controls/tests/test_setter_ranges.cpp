// Values handed to the controls from outside their range (by an owner, a linked control
// or a range that shrinks): every setter keeps the value inside, at both ends, on a
// range with and without zero, and at the ends of int.
#include <climits>
#include <functional>

#include "ui/controls/slider.h"
#include "ui/controls/stepper.h"
#include "ui/controls/tests/control_host.h"
#include "ui/controls/value_edit.h"

namespace {

using namespace ctest;

class SetterRanges : public Host {
public:
    LVCTRL::CSlider slider;
    LVCTRL::CValueEdit edit;
    LVCTRL::CWinPlayerCtrl stepper;
    void SetUp() override {
        Open();
        ASSERT_TRUE(slider.Create(10, 10, 215, &panel, 2000));
        ASSERT_TRUE(edit.Create(240, 10, 60, &panel, 2001));
        ASSERT_TRUE(stepper.Create({10, 60, 113, 82}, &panel, 2002));
    }
};

TEST_F(SetterRanges, ValuesFromOutsideAreClampedToTheRange) {
    struct Setter {
        const char* name;
        // Sets `value` on a control of range minimum .. maximum; returns what it holds.
        std::function<int(SetterRanges&, int minimum, int maximum, int value)> set;
    };
    const Setter setters[] = {
        {"slider SetPos",
         [](SetterRanges& t, int minimum, int maximum, int value) {
             t.slider.SetRangeUnits(minimum, maximum, 1, 0);
             t.slider.SetPos(value);
             return t.slider.position;
         }},
        {"slider range narrowed under its position",
         [](SetterRanges& t, int minimum, int maximum, int value) {
             t.slider.SetRangeUnits(INT_MIN, INT_MAX, 1, 0);
             t.slider.SetPos(value);
             t.slider.SetRangeUnits(minimum, maximum, 1, 0);
             return t.slider.position;
         }},
        {"value edit told by a linked control",
         [](SetterRanges& t, int minimum, int maximum, int value) {
             t.edit.SetRangeUnits(minimum, maximum, 1, 0);
             t.edit.OnConnectedNotify(nullptr, CC_VALUE_CHANGED, &value);
             EXPECT_EQ(t.edit.inner_edit.GetWindowText(), t.edit.ValueText(t.edit.value));
             return t.edit.value;
         }},
        {"value edit range narrowed under its value",
         [](SetterRanges& t, int minimum, int maximum, int value) {
             t.edit.SetRangeUnits(INT_MIN, INT_MAX, 1, 0);
             t.edit.OnConnectedNotify(nullptr, CC_VALUE_CHANGED, &value);
             t.edit.SetRangeUnits(minimum, maximum, 1, 0);
             return t.edit.value;
         }},
        {"stepper pushed two steps past its end",
         [](SetterRanges& t, int minimum, int maximum, int value) {
             t.stepper.minimum = minimum, t.stepper.maximum = maximum, t.stepper.step = 5;
             // From the end nearest the value, ">>" or "<<" (the button 2 steps away).
             const bool up = value > (minimum + maximum) / 2;
             t.stepper.value = value < minimum ? minimum : value > maximum ? maximum : value;
             t.stepper.UpdateButtonStates();
             t.stepper.SendMessage(WM_COMMAND, MAKEWPARAM(LVCTRL::CWinPlayerCtrl::kFirstButton + (up ? 4 : 0), BN_CLICKED), 0);
             return t.stepper.value;
         }},
    };
    struct Range {
        int minimum, maximum;
    };
    const Range ranges[] = {{-100, 100}, {10, 200}, {-500, -20}};
    for (const Setter& s : setters) {
        for (const Range& r : ranges) {
            for (int value : {INT_MIN, r.minimum - 1000, r.minimum - 1, r.minimum, r.minimum + 1, r.maximum - 1, r.maximum,
                              r.maximum + 1, r.maximum + 1000, INT_MAX}) {
                SCOPED_TRACE(std::string(s.name) + " in " + std::to_string(r.minimum) + ".." +
                             std::to_string(r.maximum) + ", value " + std::to_string(value));
                const int held = s.set(*this, r.minimum, r.maximum, value);
                EXPECT_GE(held, r.minimum);
                EXPECT_LE(held, r.maximum);
            }
        }
    }
}

// Inside the range the setters take the value as it is, so the clamp above is no
// coincidence of a control stuck at one end.
TEST_F(SetterRanges, ValuesInsideAreTakenAsTheyAre) {
    for (int value : {-100, -37, 0, 1, 99, 100}) {
        slider.SetRangeUnits(-100, 100, 1, 0);
        slider.SetPos(value);
        EXPECT_EQ(slider.position, value);
        edit.SetRangeUnits(-100, 100, 1, 0);
        edit.OnConnectedNotify(nullptr, CC_VALUE_CHANGED, &value);
        EXPECT_EQ(edit.value, value);
    }
    const struct {
        int start, button, end;
    } steps[] = {{98, 4, 100}, {99, 3, 100}, {-98, 0, -100}, {-99, 1, -100}, {50, 4, 60}, {50, 0, 40}};
    for (const auto& s : steps) {
        stepper.minimum = -100, stepper.maximum = 100, stepper.step = 5;
        stepper.value = s.start;
        stepper.UpdateButtonStates();
        stepper.SendMessage(WM_COMMAND, MAKEWPARAM(LVCTRL::CWinPlayerCtrl::kFirstButton + s.button, BN_CLICKED), 0);
        EXPECT_EQ(stepper.value, s.end) << s.start << " button " << s.button;
    }
}

}  // namespace
