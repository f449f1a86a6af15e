// The slider sub-panels against a recording application: one history step per gesture
// (none when the value ends where it began), the histogram refreshed at most every
// 100 ms of the timers' clock during a drag, the Basic block's fields, units and
// history texts, its white-balance picker, and the title switch of its group.
#include <QTest>
#include <functional>

#include "editor/tests/global_panel_fixture.h"
#include "ui/controls/control_messages.h"
#include "ui/controls/slider_row.h"
#include "platform/window/tests/window_test_util.h"

namespace {

// The Basic block of the panel.
class PanelTest : public GlobalPanelTest {
protected:
    // Refers into the panel owned by the base fixture, which is constructed before this member.
    CSubPanel_Basic& basic = panel.basic;
    // Rows used by number in these tests: 0 temperature, 1 tint, 2 exposure, 3 contrast, 7
    // saturation, 8 vibrance.
    LVCTRL::CSlider& Slider(int row) { return basic.rows[row].slider; }
};

TEST_F(PanelTest, EveryGestureIsOneStepOrNone) {
    // Moves are slider positions, which for exposure are hundredths: 100 is recorded as "+1.00". A
    // drag is judged by where it ends against where it began, so 5, 10, 0 on a temperature of 0
    // leaves no step.
    struct Case {
        const char* name;
        int row;
        std::vector<int> moves;
        std::vector<std::string> steps;  // what the application hears
        std::pair<std::string, std::string> row_texts;  // of the added row
    } cases[] = {
        {"exposure dragged to +1.00 in ten moves", 2, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100},
         {"step 24 +1.00"}, {"Exposure", "+1.00"}},
        {"contrast to +35", 3, {5, 20, 35}, {"step 25 +35"}, {"Contrast", "+35"}},
        {"vibrance below zero", 8, {-5, -20}, {"step 30 -20"}, {"Vibrance", "-20"}},
        {"temperature back where it began", 0, {5, 10, 0}, {}, {}},
        {"pressed and released", 6, {}, {}, {}},
    };
    for (const Case& c : cases) {
        // Counted anew for each case, as the history keeps the rows of the earlier ones.
        const int64_t rows = host.history.GetCount();
        host.log.clear();
        Drag(Slider(c.row), c.moves);
        ExpectGesture(rows, c.steps, c.row_texts, c.name);
    }
    EXPECT_EQ(host.settings.temp, 0);
    EXPECT_EQ(host.settings.vibrance, -20);
}

// The wheel and the arrow keys move a slider with neither press nor release: each step
// is written, previewed and recorded on its own.
TEST_F(PanelTest, WheelAndKeyStepsAreStepsOfTheirOwn) {
    // The cases build on one another: contrast goes from 0 to 5 with the first notch, then a delta
    // of -240, two notches of 120, brings it to 0 and -5 in two steps. Changing their order
    // changes the expected texts.
    struct Case {
        const char* name;
        int row;
        std::function<void(QWidget*)> input;
        std::vector<std::string> steps;
    } cases[] = {
        {"a notch up", 3, [](QWidget* w) { wtest::Wheel(w, {20, 5}, 120); }, {"step 25 +5"}},
        {"two notches down", 3, [](QWidget* w) { wtest::Wheel(w, {20, 5}, -240); }, {"step 25 0", "step 25 -5"}},
        {"the right arrow", 2, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Right); }, {"step 24 +0.01"}},
        {"a notch past the maximum", 0, [](QWidget* w) {
             for (int i = 0; i < 21; ++i) wtest::Wheel(w, {20, 5}, 120);
         }, {}},
    };
    // Puts the temperature at its maximum in both the slider and the settings, so that the 21
    // notches of the last case have nowhere to go.
    Slider(0).SetPos(100);
    host.settings.temp = 100;
    for (const Case& c : cases) {
        Slider(c.row).SetFocus();  // the wheel over a focused slider is the slider's
        host.log.clear();
        c.input(Slider(c.row).GetWidget());
        if (c.row == 0) {
            EXPECT_TRUE(Steps().empty()) << c.name;
            continue;
        }
        EXPECT_EQ(Steps(), c.steps) << c.name;
        // Each step opens and closes its own gesture, so two notches give two "begin" and two
        // "end" entries.
        EXPECT_EQ(host.Entries("begin").size(), c.steps.size()) << c.name;
        EXPECT_EQ(host.Entries("end").size(), c.steps.size()) << c.name;
    }
    EXPECT_EQ(host.settings.contrast, -5);
    EXPECT_FLOAT_EQ(host.settings.exposure, 0.01f);
    // A drag after them is one gesture again.
    host.log.clear();
    // The single steps must not leave a gesture half open, or this drag would not be recorded as
    // one step.
    Drag(Slider(3), {10, 20});
    EXPECT_EQ(Steps(), std::vector<std::string>{"step 25 +20"});
}

TEST_F(PanelTest, SlidersWriteTheirOwnFieldsInTheirUnits) {
    Drag(Slider(2), {125});
    // The exposure slider counts hundredths, so 125 is stored as 1.25; the other sliders dragged
    // here store their position unchanged.
    EXPECT_FLOAT_EQ(host.settings.exposure, 1.25f);
    Drag(Slider(0), {-40});
    Drag(Slider(1), {15});
    Drag(Slider(7), {60});
    EXPECT_EQ(host.settings.temp, -40);
    EXPECT_EQ(host.settings.tint, 15);
    EXPECT_EQ(host.settings.saturation, 60);
    // Row 3 was not touched: a row wired to a neighbour's field would show here.
    EXPECT_EQ(host.settings.contrast, 0);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"step 24 +1.25", "step 22 -40", "step 23 +15", "step 29 +60"}));
}

TEST_F(PanelTest, ReloadShowsTheRecordAndDisablesColourRowsForBlackAndWhite) {
    host.settings.exposure = 1.25f;
    // Colour type 3 is black and white: it disables saturation and vibrance, rows 7 and 8, while
    // row 6 stays usable.
    host.settings.color_type = 3;
    panel.RefreshPanels();
    EXPECT_EQ(Slider(2).position, 125);
    EXPECT_EQ(Narrow(basic.rows[2].edit.ValueText(basic.rows[2].edit.value)), "+1.25");
    for (int row : {7, 8}) {
        EXPECT_FALSE(basic.rows[row].slider.IsWindowEnabled());
        EXPECT_FALSE(basic.rows[row].edit.IsWindowEnabled());
    }
    EXPECT_TRUE(Slider(6).IsWindowEnabled());
    host.settings.color_type = 0;
    panel.RefreshPanels();
    EXPECT_TRUE(Slider(7).IsWindowEnabled());
    // One slider step is a tenth of a stop.
    EXPECT_EQ(Slider(2).step, 10u);
}

TEST_F(PanelTest, HistogramRefreshesAtMostTenTimesASecondDuringADrag) {
    // A refresh needs more than 100 ms since the press or the last refresh. Ten moves of 10 ms
    // reach exactly 100 and give none; moves every 20 ms refresh at 120, 240, 360, 480 and 600 ms,
    // five in all; moves 101 ms apart refresh each time.
    struct Case {
        const char* name;
        UINT ms_between_moves;
        int moves;
        int refreshes_during;  // before the step's own refresh
    } cases[] = {
        {"ten moves within 100 ms", 10, 10, 0},
        {"a move every 20 ms for 600 ms", 20, 30, 5},
        {"a move every 101 ms", 101, 4, 4},
    };
    for (const Case& c : cases) {
        host.refreshes = 0;
        host.log.clear();
        LVCTRL::CSlider& s = Slider(3);
        NotifyParentScroll(&s, WM_HSCROLL, TB_THUMBTRACK, s.position);
        for (int i = 1; i <= c.moves; ++i) {
            // The clock advances before the move, so each move is handled at its new time.
            platform::window::AdvanceTimerClock(c.ms_between_moves);
            // Alternates between 50 and -50 so that every move really changes the value.
            s.SetPos(i % 2 ? 50 : -50);
            NotifyParentScroll(&s, WM_HSCROLL, TB_THUMBTRACK, s.position);
        }
        // Checked while the drag is still open, because the step made at release refreshes the
        // histogram as well.
        EXPECT_EQ(host.refreshes, c.refreshes_during) << c.name;
        EXPECT_EQ(host.live_updates > 0, true) << c.name;
        NotifyParentScroll(&s, WM_HSCROLL, TB_ENDTRACK, s.position);
    }
}

TEST_F(PanelTest, DoubleClickRestoresTheDefaultAsOneStep) {
    host.settings.exposure = 1.5f;
    // Brings the slider to the stored 1.5 first, so that the double click has a value to restore
    // from.
    panel.RefreshPanels();
    QTest::mouseDClick(Slider(2).GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 5));
    EXPECT_FLOAT_EQ(host.settings.exposure, 0.0f);
    EXPECT_EQ(Steps(), std::vector<std::string>{"step 24 0.00"});
}

TEST_F(PanelTest, TypingAValueIsOneStep) {
    LVCTRL::CValueEdit& edit = basic.rows[3].edit;
    // Sends the panel the notification the edit would send, with the edit's own window and id,
    // since the panel has to find the row from them.
    const auto notify = [&](UINT code) {
        NMHDR hdr{edit.m_hWnd, static_cast<UINT_PTR>(edit.GetDlgCtrlID()), code};
        basic.SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
    };
    // Focus, change and loss of focus together make up one typed entry; the three notifications
    // must end in a single step.
    notify(NM_LV_VALUE_SETFOCUS);
    edit.value = 40;
    edit.FormatValueText();
    notify(NM_LV_VALUE_CHANGED);
    notify(NM_LV_VALUE_KILLFOCUS);
    EXPECT_EQ(host.settings.contrast, 40);
    EXPECT_EQ(Steps(), std::vector<std::string>{"step 25 +40"});
    EXPECT_EQ(host.Entries("detach pickers").size(), 1u);
}

TEST_F(PanelTest, UndoReturnsTheSlider) {
    // Commands 200 and 201, undo and redo, change the application's settings; this callback is
    // what brings the restored record into the panel.
    host.on_history_changed = [this] { panel.RefreshPanels(); };
    Drag(Slider(2), {50, 100});
    ASSERT_EQ(Slider(2).position, 100);
    host.SendCommand(200);
    // The drag passed 50 but was one step, so a single undo goes back to 0.
    EXPECT_EQ(Slider(2).position, 0);
    EXPECT_FLOAT_EQ(host.settings.exposure, 0.0f);
    host.SendCommand(201);
    EXPECT_EQ(Slider(2).position, 100);
}

TEST_F(PanelTest, TheTitleSwitchTurnsTheGroupOffAndOnAsTwoSteps) {
    // Section 1 is the Basic block; the navigator is section 0.
    LVCTRL::CAccordionTitlePanel* title = panel.middle_part.accordion.sections.at(1).get();
    host.settings.contrast = 30;
    title->SetSwitch(0, 1);
    // Switching the group off clears its flag only. The values stay, which is why contrast is
    // still 30 at the end.
    EXPECT_EQ(host.settings.flags & ADJUST_GROUP_BASIC, 0u);
    EXPECT_FALSE(basic.IsWindowEnabled());
    title->SetSwitch(1, 1);
    EXPECT_NE(host.settings.flags & ADJUST_GROUP_BASIC, 0u);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"step 17 Basic", "step 16 Basic"}));
    EXPECT_EQ(host.settings.contrast, 30);
    EXPECT_EQ(LastRow().first, "Turn On Basic");
    // A record with the group off shows the switch off without a step.
    host.settings.flags &= ~static_cast<uint32_t>(ADJUST_GROUP_BASIC);
    panel.RefreshPanels();
    EXPECT_EQ(title->switch_on, 0);
    // Still the two steps from the switch itself: showing a record must not add to the history.
    EXPECT_EQ(Steps().size(), 2u);
}

TEST_F(PanelTest, PickerSamplesBecomeOneWhiteBalanceStep) {
    const UINT notice = LVCTRL::WM_LV_TOOL_NOTICE;
    basic.SendMessage(WM_COMMAND, CSubPanel_Basic::kPickerId);
    EXPECT_EQ(basic.picker_on, 1);
    // The order matters: other tools are switched off and old pickers detached before the new one
    // is attached, so the detaching cannot hit the new picker.
    EXPECT_EQ(host.log, (std::vector<std::string>{"tools off 0", "detach pickers", "attach pickers"}));
    // A release without a sample records nothing.
    basic.SendMessage(notice, 104, 0);
    EXPECT_TRUE(Steps().empty());
    // Notice 103 reports a sample and 104 the release. The samples are 35, -10 and then 40, -10;
    // the step is written at release and carries only the last.
    host.picked_temp = 35;
    host.picked_tint = -10;
    basic.SendMessage(notice, 103, 0);
    host.picked_temp = 40;
    basic.SendMessage(notice, 103, 0);
    basic.SendMessage(notice, 104, 0);
    EXPECT_EQ(Steps(), std::vector<std::string>{"step 21 +40, -10"});
    EXPECT_EQ(Slider(0).position, 40);
    EXPECT_EQ(Slider(1).position, -10);
    // Both samples belong to one gesture, and the release without a sample did not open one.
    EXPECT_EQ(host.Entries("begin").size(), 1u);
    // Another tool took over: the button lets go.
    basic.SendMessage(notice, 101, 0);
    EXPECT_EQ(basic.picker_on, 0);
    EXPECT_EQ(basic.picker_button.forced_hot, 0);
}

TEST_F(PanelTest, AutoAsksTheApplication) {
    basic.SendMessage(WM_COMMAND, CSubPanel_Basic::kAutoId);
    // The panel only passes the request on; nothing else is logged.
    EXPECT_EQ(host.log, std::vector<std::string>{"command 239"});
}

TEST_F(PanelTest, TheBlockIsAsHighAsItsRows) {
    ThemeFontSet* fs = GetThemeFontSet(96, 96);
    // The fixed part comes to 28 + 36 + 4 = 68 pixels at 96 DPI, on top of ten times metrics[3].
    EXPECT_EQ(basic.CalcHeight(fs), 10 * fs->metrics[3] + 7 * 4 + 6 * 6 + 2 * 2);
    // The last row ends one margin above the bottom.
    RECT edit{};
    basic.rows[8].edit.GetWindowRect(&edit);
    basic.ScreenToClient(&edit);
    // metrics[5] is the margin; a row added without raising CalcHeight breaks this equality.
    EXPECT_EQ(edit.bottom + fs->metrics[5], basic.CalcHeight(fs));
    // The separators part white balance, tone and colour.
    const auto top_of = [&](CWnd* w) {
        RECT r{};
        w->GetWindowRect(&r);
        basic.ScreenToClient(&r);
        return r.top;
    };
    // The first separator lies between rows 1 and 2 and the second between rows 6 and 7, compared
    // in the block's own coordinates.
    EXPECT_GT(top_of(&basic.separators[0]), top_of(&Slider(1)));
    EXPECT_LT(top_of(&basic.separators[0]), top_of(&Slider(2)));
    EXPECT_GT(top_of(&basic.separators[1]), top_of(&Slider(6)));
    EXPECT_LT(top_of(&basic.separators[1]), top_of(&Slider(7)));
}

}  // namespace
