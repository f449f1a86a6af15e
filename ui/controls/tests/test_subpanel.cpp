// Sub-panel bases: the adjustment protocol from slider rows and value edits (a slider
// without a value edit included), the command buttons and what they tell the parent,
// the help corner, and heights applied by the outermost sub-panel.
#include <thread>

#include "ui/controls/control_messages.h"
#include "ui/controls/panel_messages.h"
#include "ui/controls/slider_row.h"
#include "ui/controls/subpanel.h"
#include "ui/controls/tests/control_host.h"

namespace {

using namespace ctest;
using LVCTRL::CAdjustSubPanel;
using LVCTRL::CSubPanel;

// Writes the adjustment hooks down as strings in the order they are called, so a test can compare
// a whole gesture with one list.
class AdjustPanel : public CAdjustSubPanel {
public:
    std::vector<std::string> calls;
    LVCTRL::CLabel label;
    LVCTRL::CSlider slider, lone_slider;
    LVCTRL::CValueEdit edit;

    // The base creates its own children first and a failure there ends creation. The row then
    // pairs a slider with a value edit, while lone_slider gets no edit, which gives the tests both
    // kinds of control.
    BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
        if (!CAdjustSubPanel::CreateChildren(fs, colors)) return FALSE;
        UINT id = 3000;
        if (!CreateSliderRow(&label, &slider, &edit, L"Exposure", this, &id)) return FALSE;
        SetSliderRowRange(&slider, &edit, -100, 100, 1, 0);
        return lone_slider.Create(0, 60, 100, this, 3010);
    }
    // A fixed height, so the panel comes out 80 high although Create is passed 0.
    int CalcHeight(ThemeFontSet*) override { return 80; }
    void UpdateRowVisibility() override { calls.push_back("rows"); }
    void OnValueChanged(CWnd* c) override { calls.push_back("change " + Name(c)); }
    void OnAdjusted() override { calls.push_back("adjusted"); }
    // start_value is recorded here because it is what the end is compared with: a begin at 5 and
    // an end at 5 count as unchanged.
    void OnBeginAdjust(CWnd* c) override { calls.push_back("begin " + Name(c) + " " + std::to_string(start_value)); }
    void OnEndAdjust(CWnd* c, int changed) override { calls.push_back("end " + Name(c) + " " + std::to_string(changed)); }

private:
    // Controls are told apart by address. A "?" in the list means a hook was handed something
    // other than the three controls, for example the label.
    std::string Name(CWnd* c) const {
        return c == &edit ? "edit" : c == &lone_slider ? "lone" : c == &slider ? "slider" : "?";
    }
};

class SubPanels : public Host {
public:
    AdjustPanel adjust;
    void SetUp() override {
        Open();
        // The host's panel logs the messages on its watch list; without this line the command test
        // would find no "panel USER+5" entries.
        panel.watch.push_back(WM_LV_SUBPANEL_DONE);
        ASSERT_TRUE(adjust.Create(0, 0, 300, 0, &panel));
        // Drops what the hooks recorded while the panel was being created.
        adjust.calls.clear();
    }
    // Stands in for the slider's own message: the position is set first, then WM_HSCROLL goes to
    // the panel with the code in the low word, the position in the high word and the slider's
    // handle as LPARAM.
    void Scroll(LVCTRL::CSlider& s, UINT code, int position) {
        s.position = position;
        adjust.SendMessage(WM_HSCROLL, MAKEWPARAM(code, position), reinterpret_cast<LPARAM>(s.m_hWnd));
    }
    // Sends WM_NOTIFY as if from the value edit. The header may live on the stack because
    // SendMessage returns after the message has been handled.
    void Notify(UINT code) {
        NMHDR hdr{adjust.edit.m_hWnd, 3001, code};
        adjust.SendMessage(WM_NOTIFY, 3001, reinterpret_cast<LPARAM>(&hdr));
    }
};

TEST_F(SubPanels, CreatedHiddenAtItsOwnHeightWithIdThousand) {
    EXPECT_EQ(adjust.GetDlgCtrlID(), 1000);
    EXPECT_EQ(adjust.GetWindowText(), L"SubPanel");
    EXPECT_FALSE(adjust.GetStyle() & WS_VISIBLE);
    EXPECT_EQ(adjust.client_size[1], 80);
}

// Begin once, change per move, end with whether the value came back; the row's value
// edit is the control, and a slider standing alone is its own control.
TEST_F(SubPanels, SliderMessagesBecomeBeginChangeEnd) {
    // The cases run one after another on the same panel, so those that drag the row's slider first
    // put it at their own start position.
    struct Case {
        const char* name;
        std::function<void()> input;
        std::vector<std::string> calls;
    } cases[] = {
        {"a drag", [&] { adjust.slider.SetPos(0); Scroll(adjust.slider, TB_THUMBTRACK, 0); adjust.slider.SetPos(10);
                         // The first track message finds the value still at its start and gives
                         // the begin alone; the second, at 10, gives change, rows and adjusted;
                         // the end reports 1 because 10 differs from 0.
                         Scroll(adjust.slider, TB_THUMBTRACK, 10); Scroll(adjust.slider, TB_ENDTRACK, 10); },
         {"begin edit 0", "change edit", "rows", "adjusted", "end edit 1"}},
        {"a drag back to the start", [&] { adjust.slider.SetPos(5); Scroll(adjust.slider, TB_THUMBTRACK, 5);
                                           adjust.slider.SetPos(9); Scroll(adjust.slider, TB_THUMBTRACK, 9);
                                           adjust.slider.SetPos(5); Scroll(adjust.slider, TB_THUMBTRACK, 5);
                                           // The value went 5, 9, 5: both moves are reported as
                                           // changes, yet the end says 0 because the comparison is
                                           // with the start and not with the last move.
                                           Scroll(adjust.slider, TB_ENDTRACK, 5); },
         {"begin edit 5", "change edit", "rows", "adjusted", "change edit", "rows", "adjusted", "end edit 0"}},
        {"an end without a begin", [&] { Scroll(adjust.slider, TB_ENDTRACK, 5); }, {}},
        {"a slider without a value edit", [&] { Scroll(adjust.lone_slider, TB_THUMBTRACK, 0);
                                                // With no value edit to stand for it, the slider
                                                // itself is passed to the hooks and its own position
                                                // is the value: 0 at the begin, 40 at the end.
                                                Scroll(adjust.lone_slider, TB_THUMBTRACK, 40);
                                                Scroll(adjust.lone_slider, TB_ENDTRACK, 40); },
         {"begin lone 0", "change lone", "rows", "adjusted", "end lone 1"}},
    };
    for (Case& c : cases) {
        adjust.calls.clear();
        c.input();
        EXPECT_EQ(adjust.calls, c.calls) << c.name;
        // The panel must be idle after each gesture, otherwise the next case would carry on with
        // the old one instead of beginning anew.
        EXPECT_EQ(adjust.adjusting, 0) << c.name;
    }
}

TEST_F(SubPanels, ValueEditNotificationsBecomeBeginChangeEnd) {
    // The value is written straight into the field, so the notifications sent below are what
    // drives the panel. The start is 7 and the value at the end 9, hence "end edit 1".
    adjust.edit.value = 7;
    Notify(NM_LV_VALUE_SETFOCUS);
    Notify(NM_LV_VALUE_SETFOCUS);  // does not restart
    adjust.edit.value = 9;
    Notify(NM_LV_VALUE_CHANGED);
    Notify(NM_LV_VALUE_KILLFOCUS);
    Notify(NM_LV_VALUE_KILLFOCUS);  // nothing running: nothing
    EXPECT_EQ(adjust.calls, (Seq{"begin edit 7", "change edit", "rows", "adjusted", "end edit 1"}));
}

// Lets a test choose the tool the panel finds, null included.
class ToolPanel : public CSubPanel {
public:
    LVCTRL::ISubPanelTool* tool = nullptr;
    LVCTRL::ISubPanelTool* GetTool() override { return tool; }
};

TEST_F(SubPanels, CommandsTellTheParentAndCancelFlagsTheTool) {
    ToolPanel p;
    // The list is filled in before Create, which makes the buttons from it.
    p.button_list = {LVCTRL::ID_LV_SUBPANEL_APPLY, LVCTRL::ID_LV_SUBPANEL_RESET, LVCTRL::ID_LV_SUBPANEL_CANCEL};
    ASSERT_TRUE(p.Create(0, 0, 300, 0, &panel));
    LVCTRL::ISubPanelTool tool;
    struct Case {
        UINT command;
        LVCTRL::ISubPanelTool* tool;
        // How many WM_LV_SUBPANEL_DONE messages the parent must receive. Apply, Cancel and Close
        // send one; Reset sends none, as the panel stays in use. Close does so although it is not
        // in button_list.
        size_t done;
        int cancelled;
    } cases[] = {{LVCTRL::ID_LV_SUBPANEL_CANCEL, nullptr, 1, 0}, {LVCTRL::ID_LV_SUBPANEL_CANCEL, &tool, 1, 1},
                 {LVCTRL::ID_LV_SUBPANEL_APPLY, &tool, 1, 0},   {LVCTRL::ID_LV_SUBPANEL_CLOSE, &tool, 1, 0},
                 {LVCTRL::ID_LV_SUBPANEL_RESET, &tool, 0, 0}};
    for (const Case& c : cases) {
        Log().clear();
        // The tool is shared by the cases, so its flag is put back first. In the case with a null
        // tool it has to stay 0, while the parent is still told.
        tool.cancelled = 0;
        p.tool = c.tool;
        p.SendMessage(WM_COMMAND, MAKEWPARAM(c.command, BN_CLICKED), 0);
        EXPECT_EQ(Entries("panel USER+5").size(), c.done) << c.command;
        EXPECT_EQ(tool.cancelled, c.cancelled) << c.command;
    }
}

TEST_F(SubPanels, CommandButtonsReadApplyResetCancelEndingAtTheRightEdge) {
    CSubPanel p;
    p.button_list = {LVCTRL::ID_LV_SUBPANEL_APPLY, LVCTRL::ID_LV_SUBPANEL_RESET, LVCTRL::ID_LV_SUBPANEL_CANCEL};
    ASSERT_TRUE(p.Create(0, 0, 300, 0, &panel));
    // Three buttons need two separators, so index 1 is the last one used.
    ASSERT_TRUE(p.separators[1].m_hWnd);
    EXPECT_FALSE(p.command_buttons[3].m_hWnd);  // Close is not listed
    // The row starts at y 10 and is laid out leftwards from x 290, so Cancel is placed against the
    // edge and the others follow from it.
    p.LayoutCommandButtons(10, 290, TRUE);
    // GetWindowRect gives screen coordinates; the checks need them relative to the panel.
    const auto rect = [&](CWnd* w) {
        RECT r{};
        w->GetWindowRect(&r);
        p.ScreenToClient(&r);
        return r;
    };
    // The index in command_buttons belongs to the command and not to its place in the row: 0 is
    // Reset, 1 Apply and 2 Cancel, whereas the row reads Apply, Reset, Cancel.
    const RECT apply = rect(&p.command_buttons[1]), reset = rect(&p.command_buttons[0]), cancel = rect(&p.command_buttons[2]);
    const RECT s0 = rect(&p.separators[0]), s1 = rect(&p.separators[1]);
    EXPECT_EQ(cancel.right, 290);
    EXPECT_EQ(p.command_buttons[1].GetWindowText(), L"Apply");
    EXPECT_LT(apply.right, reset.left);
    EXPECT_LT(reset.right, cancel.left);
    ThemeFontSet* fs = GetThemeFontSet(96, 96);
    const int gap = fs->metrics[5], line = fs->metrics[14];
    // Between neighbours: gap, the separator, gap.
    EXPECT_EQ(s0.left, cancel.left - line - gap);
    // Going left from Cancel there is one gap, the separator's width and another gap, which makes
    // line + 2 * gap between two buttons.
    EXPECT_EQ(reset.right, cancel.left - line - 2 * gap);
    EXPECT_EQ(s1.left, reset.left - line - gap);
    EXPECT_EQ(apply.right, reset.left - line - 2 * gap);
    EXPECT_EQ(apply.top, 10);
    EXPECT_EQ(apply.bottom - apply.top, fs->metrics[3]);
}

TEST_F(SubPanels, HelpButtonBeforeCreationOnlySetsTheCorner) {
    CSubPanel p;
    // There is no window yet to put a button in, so the corner is remembered and Create makes the
    // button from it.
    p.ShowHelpButton();
    EXPECT_EQ(p.help_corner, LVCTRL::HELP_CORNER_BOTTOM_LEFT);
    EXPECT_FALSE(p.help_button.m_hWnd);
    ASSERT_TRUE(p.Create(0, 0, 300, 0, &panel));
    ASSERT_TRUE(p.help_button.m_hWnd);
    RECT r{};
    p.help_button.GetWindowRect(&r);
    p.ScreenToClient(&r);
    ThemeFontSet* fs = GetThemeFontSet(96, 96);
    EXPECT_EQ(r.left, fs->metrics[5]);
    // The button sits one gap, metrics[5], in from both the left and the bottom edge; the bottom
    // is counted from a panel height of 100.
    EXPECT_EQ(r.bottom, 100 - fs->metrics[5]);
    EXPECT_EQ(r.right - r.left, fs->metrics[3]);
}

// Nested sub-panels: the outermost one takes the height; a panel already at its height
// repaints instead of moving; from another thread the call is posted to the UI thread.
class SizedPanel : public CSubPanel {
public:
    int height = 100;
    // Counts the position changes that carry a new size, which shows whether UpdateHeight resized
    // the window or left it alone.
    int moves = 0;
    int CalcHeight(ThemeFontSet*) override { return height; }

protected:
    void OnWindowPosChanged(WINDOWPOS* pos) override {
        if (!(pos->flags & SWP_NOSIZE)) ++moves;
        // The base still has to see the message after it has been counted.
        CSubPanel::OnWindowPosChanged(pos);
    }
};

TEST_F(SubPanels, HeightsAreAppliedByTheOutermostPanel) {
    SizedPanel outer, inner;
    ASSERT_TRUE(outer.Create(0, 0, 300, 0, &panel));
    ASSERT_TRUE(inner.Create(0, 0, 200, 0, &outer));
    // Creation itself sizes the windows, so the counters start after it.
    outer.moves = inner.moves = 0;
    inner.height = 50;
    outer.height = 140;
    // The call is made on the inner panel but takes effect on the outer one: outer goes to 140,
    // while inner stays at 100 although it now asks for 50.
    inner.UpdateHeight();
    EXPECT_EQ(inner.client_size[1], 100);
    EXPECT_EQ(outer.client_size[1], 140);
    outer.moves = 0;
    outer.UpdateHeight();  // already right
    EXPECT_EQ(outer.moves, 0);

    outer.height = 170;
    // Joining first shows that the worker's call has returned while the height is still 140.
    std::thread([&] { outer.UpdateHeight(); }).join();
    EXPECT_EQ(outer.client_size[1], 140) << "a worker never touches the window";
    // Runs the posted call on this thread, and the height of 170 is applied now.
    wtest::Pump();
    EXPECT_EQ(outer.client_size[1], 170);
}

}  // namespace
