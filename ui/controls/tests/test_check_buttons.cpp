// Check and radio buttons: the press that changes the state notifies, radio groups by
// window order and WS_GROUP, and the check box's layout.
#include <functional>

#include "ui/controls/check_buttons.h"
#include "ui/controls/label.h"
#include "ui/controls/tests/control_host.h"

namespace {

using namespace ctest;
using LVCTRL::CCheckButton;
using LVCTRL::CTextCheckButton;
using LVCTRL::CTextRadioButton;

void Click(CWnd& w) {
    wtest::Press(w.GetWidget(), {3, 3});
    wtest::Release(w.GetWidget(), {3, 3});
}

// Radio buttons A (WS_GROUP), B, a label, C, then D (WS_GROUP), E; a check box F.
class Radios : public Host {
public:
    CTextRadioButton radio[5];
    LVCTRL::CLabel label;
    CTextCheckButton box;
    void SetUp() override {
        Open();
        const wchar_t* names[5] = {L"A", L"B", L"C", L"D", L"E"};
        // Groups follow the window order, which is the order of creation. The label is therefore
        // created inside the loop, between B and C, to stand in the middle of the first group.
        for (int i = 0; i < 5; ++i) {
            if (i == 2) {
                ASSERT_TRUE(label.Create(L"between", 0, {0, 60, 50, 80}, &panel, 0xFFFF));
            }
            ASSERT_TRUE(radio[i].Create(names[i], {0, 30 * i, 50, 30 * i + 20}, &panel, 2000 + i));
            // WS_GROUP starts a group that runs up to the next button with that style: A, B, C (0
            // to 2) and D, E (3 and 4).
            if (i == 0 || i == 3) radio[i].ModifyStyle(0, WS_GROUP);
        }
        ASSERT_TRUE(box.Create(L"Show clipping", {100, 0, 250, 20}, &panel, 2010));
        Log().clear();
    }
    // One digit for each radio button in window order: "10010" means that A and D are on.
    std::string States() {
        std::string s;
        for (auto& r : radio) s += r.GetCheck() ? '1' : '0';
        return s;
    }
};

// Each step starts from the states the step before it left, so their order matters.
TEST_F(Radios, PressesAndGroups) {
    struct Step {
        const char* name;
        std::function<void(Radios&)> input;
        std::string states;
        Seq messages;
    } steps[] = {
        {"C turns A off and leaves D alone", [](Radios& t) { Click(t.radio[2]); }, "00110", {"COMMAND 2002 0"}},
        {"A turns C off: the label does not split the group", [](Radios& t) { Click(t.radio[0]); }, "10010",
         {"COMMAND 2000 0"}},
        {"pressing a radio button that is on says nothing", [](Radios& t) { Click(t.radio[0]); }, "10010", {}},
        {"SetCheck turns the group's others off without a message", [](Radios& t) { t.radio[1].SetCheck(1); }, "01010", {}},
        {"E turns D off", [](Radios& t) { Click(t.radio[4]); }, "01001", {"COMMAND 2004 0"}},
    };
    radio[0].SetCheck(1);
    // A stays on, since D belongs to the other group.
    radio[3].SetCheck(1);
    ASSERT_EQ(States(), "10010");
    for (const Step& c : steps) {
        Log().clear();
        c.input(*this);
        EXPECT_EQ(States(), c.states) << c.name;
        EXPECT_EQ(Entries(), c.messages) << c.name;
    }
}

TEST_F(Radios, ACheckBoxTogglesAtEachPressADoubleClickIsTwo) {
    Click(box);
    Click(box);
    // Off, on, off: two clicks end where they began, and each of them sends its own command.
    EXPECT_EQ(box.GetCheck(), 0);
    EXPECT_EQ(Entries(), (Seq{"COMMAND 2010 0", "COMMAND 2010 0"}));
    Log().clear();
    QWidget* w = box.GetWidget();
    wtest::Press(w, {3, 3});
    wtest::Release(w, {3, 3});
    wtest::Press(w, {3, 3}, Qt::LeftButton, 100);
    // The press before it and this event belong to the same second click and must toggle the box
    // only once. Twice would leave it on, with three commands.
    wtest::DoubleClickEvent(w, {3, 3});
    wtest::Release(w, {3, 3});
    EXPECT_EQ(box.GetCheck(), 0);
    EXPECT_EQ(Entries(), (Seq{"COMMAND 2010 0", "COMMAND 2010 0"}));
    EXPECT_EQ(box.SetCheck(1), 0);
    // Still the two commands from the clicks: SetCheck changes the state without telling the
    // parent.
    EXPECT_TRUE(Entries().size() == 2);
}

TEST_F(Radios, TheCheckBoxPlacesItsCaptionBesideTheBox) {
    ThemeFontSet* fs = GetThemeFontSet(96, 96);
    int margins[2];
    box.GetHorzTextMargins(margins, fs);
    // The caption starts after the box, 12 wide at 96 DPI, and a gap of 4. With box_left off, the
    // same 16 moves to the right margin and the text is aligned right.
    EXPECT_EQ(margins[0], 12 + 4);
    EXPECT_EQ(margins[1], 0);
    EXPECT_FALSE(box.GetDrawTextFlags() & DT_RIGHT);
    box.box_left = 0;
    box.GetHorzTextMargins(margins, fs);
    EXPECT_EQ(margins[0], 0);
    EXPECT_EQ(margins[1], 12 + 4);
    EXPECT_TRUE(box.GetDrawTextFlags() & DT_RIGHT);
    box.SetToolTipText(L"Shows clipped highlights");
    EXPECT_EQ(box.tooltip.GetToolCount(), 1);
    box.GetToolTipText(2010);
    EXPECT_EQ(box.tooltip_text, L"Shows clipped highlights");
    // Turned on before the window goes, so that the 0 after the second Create shows a reset and
    // not a state that was never set.
    box.SetCheck(1);
    box.DestroyWindow();
    ASSERT_TRUE(box.Create(L"again", {100, 0, 250, 20}, &panel, 2010));
    EXPECT_EQ(box.GetCheck(), 0);  // a new window starts off
}

}  // namespace
