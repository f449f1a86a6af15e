// The panels around the sliders: the reset/apply bar with its amount, the history list,
// the histogram block's pixel readout, the top bar's buttons in each application state,
// and the global right panel's tools and saved block states; every image they ask for
// exists in the skin.
#include <gtest/gtest.h>

#include <QTest>

#include "editor/panels/histogram_info_panel.h"
#include "editor/panels/history_panel.h"
#include "editor/panels/right_panel_global.h"
#include "editor/panels/top_panel.h"
#include "editor/panels/top_panel_buttons.h"
#include "editor/tests/fake_editor_host.h"
#include "platform/window/tests/window_test_util.h"
#include "platform/window/timer_clock.h"
#include "ui/controls/control_support.h"
#include "ui/framework/dpi_images.h"
#include "utils/text_functions.h"

namespace {

// Gives UTF-8, so that expected texts can be written as plain string literals, the degree sign and
// the ellipsis included, and a mismatch prints readably.
std::string Narrow(const std::wstring& text) {
    std::string out;
    WideToUtf8(text, out);
    return out;
}

// Gives each test a recording application and a visible 900 x 700 window to put its panel in.
// Timers run on a manual clock, so they move on only when a test calls AdvanceTimerClock. Panels
// are locals of the test body and are therefore gone before TearDown destroys the window.
class BarTest : public ::testing::Test {
protected:
    FakeEditorHost host;
    LVCTRL::CD2DBaseWnd top;

    void SetUp() override {
        platform::window::UseManualTimerClock(true);
        ASSERT_TRUE(top.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, 900, 700}, L"host", nullptr, 0));
        // Several tests compare the whole log, so it must start empty.
        host.log.clear();
    }
    void TearDown() override {
        // gtest runs TearDown even after a fatal failure in SetUp, so the window may not exist
        // here.
        if (top.m_hWnd) top.DestroyWindow();
        // The clock switch is not a member of the fixture and would outlive it, so it is turned
        // back for the tests that follow.
        platform::window::UseManualTimerClock(false);
    }
};

TEST_F(BarTest, AmountDragIsOneStepAndTheButtonsResetAndApply) {
    // The second argument decides whether the bar has an amount row; the expected heights below
    // differ by exactly that row.
    CButtonPanel_ResetApply bar(&host, 1), regional_bar(&host, 0);
    ASSERT_TRUE(bar.Create(0, 0, 300, &top, 10));
    ASSERT_TRUE(regional_bar.Create(0, 200, 300, &top, 11));
    ThemeFontSet* fs = GetThemeFontSet(96, 96);
    // At 96 DPI the buttons alone take 2 * 6 + 30 = 42 pixels; the amount row adds metrics[3] and
    // another 6.
    EXPECT_EQ(bar.GetFixedHeight(fs), 2 * 6 + 30 + fs->metrics[3] + 6);
    EXPECT_EQ(regional_bar.GetFixedHeight(fs), 2 * 6 + 30);
    EXPECT_EQ(bar.amount_slider.position, 100);
    EXPECT_EQ(bar.amount_slider.default_value, 100);

    // A drag is played as the notifications a parent gets from its slider: one THUMBTRACK at the
    // starting value, one after each SetPos, then ENDTRACK. The slider is moved before each
    // notification so that its position and the reported value agree.
    NotifyParentScroll(&bar.amount_slider, WM_HSCROLL, TB_THUMBTRACK, 100);
    for (int p : {80, 65, 50}) {
        bar.amount_slider.SetPos(p);
        NotifyParentScroll(&bar.amount_slider, WM_HSCROLL, TB_THUMBTRACK, p);
    }
    NotifyParentScroll(&bar.amount_slider, WM_HSCROLL, TB_ENDTRACK, 50);
    EXPECT_EQ(host.settings.amount, 50);
    // The values 80 and 65 on the way leave no step; only the value at release, 50, is recorded,
    // under code 18.
    EXPECT_EQ(host.Entries("step"), std::vector<std::string>{"step 18 50"});
    EXPECT_EQ(host.Entries("render watermark").size(), 1u);

    bar.SendMessage(WM_COMMAND, 1000);
    bar.SendMessage(WM_COMMAND, 1001);
    regional_bar.SendMessage(WM_COMMAND, 1001);
    // The filter "re" catches refresh, render and reset entries together, so their order is
    // checked too. The log was not cleared after the drag: the first two entries were there before
    // these commands, and only "reset" comes from command 1000.
    EXPECT_EQ(host.Entries("re"), (std::vector<std::string>{"refresh 1", "render watermark", "reset"}));
    // Command 1001 means apply in both kinds of bar, hence two entries.
    EXPECT_EQ(host.Entries("apply").size(), 2u);

    // A wheel notch on the focused amount is a step of its own.
    host.log.clear();
    bar.amount_slider.SetFocus();
    // A delta of 120 is one notch and moves the amount by 5. The host only logged the reset above,
    // so the amount is still 50 and becomes 55.
    wtest::Wheel(bar.amount_slider.GetWidget(), {20, 5}, 120);
    EXPECT_EQ(host.settings.amount, 55);
    EXPECT_EQ(host.Entries("step"), std::vector<std::string>{"step 18 55"});

    // An undo that restores another amount moves the slider at the next refresh.
    host.settings.amount = 75;
    bar.RefreshState();
    EXPECT_EQ(bar.amount_slider.position, 75);
}

TEST_F(BarTest, AClickOnAHistoryRowStepsTheHistoryThere) {
    // The setting is changed before the step is added because the record keeps the settings of
    // that moment: records 1, 2 and 3 hold contrast 10, 20 and 30, and record 0 is the state
    // before them.
    for (int i = 1; i <= 3; ++i) {
        host.settings.contrast = 10 * i;
        host.AddGlobalHistoryStep(25, L"+" + std::to_wstring(10 * i));
    }
    CHistoryPanel list(&host, &host.history);
    ASSERT_TRUE(list.Create(0, 0, 300, 0, &top));
    list.ShowWindow(SW_SHOW);
    // From record 3 straight to record 1: the host logs a single entry although record 2 lies
    // between.
    list.OnItemClick(1);
    EXPECT_EQ(host.history.GetCurrentIndex(), 1);
    EXPECT_EQ(host.settings.contrast, 10);
    list.OnItemClick(1);  // the current record: nothing
    EXPECT_EQ(host.Entries("history"), std::vector<std::string>{"history 1"});
}

TEST(PixelReadout, CellsFollowThePixelAndTheImage) {
    struct Case {
        const char* name;
        bool with_pixel;
        // Listed as x, y, then R, G, B as fractions of 1, then H in degrees, then S and L as
        // fractions. The cells use another order, so the x and y of 10 and 20 land in cells 5 and
        // 6, behind the size and R, G, B.
        PIXEL_INFO pixel;
        // A width of 0 alone counts as no image and blanks all ten cells, even with a height of
        // 400 and a pixel given. With a width of 600 the last valid x is 599, so x = 600 blanks
        // the pixel's cells but keeps the size.
        int width, height;
        std::vector<std::string> cells;  // W H R G B / X Y H S L
    } cases[] = {
        {"no image", true, {10, 20, 1, 0, 0, 0, 1, 0.5}, 0, 400, {"-", "-", "-", "-", "-", "-", "-", "-", "-", "-"}},
        {"pure red", true, {10, 20, 1, 0, 0, 0, 1, 0.5}, 600, 400,
         {"600", "400", "100%", "0%", "0%", "10", "20", "0\u00B0", "100%", "50%"}},
        {"no pixel", false, {}, 600, 400, {"600", "400", "-", "-", "-", "-", "-", "-", "-", "-"}},
        {"outside the image", true, {600, 5, 1, 1, 1, 0, 0, 1}, 600, 400,
         {"600", "400", "-", "-", "-", "-", "-", "-", "-", "-"}},
        {"tenths stay", true, {0, 0, 0.125, 0.5, 0.25, 222.5, 0.75, 0.125}, 2, 2,
         {"2", "2", "12.5%", "50%", "25%", "0", "0", "222.5\u00B0", "75%", "12.5%"}},
    };
    for (const Case& c : cases) {
        std::wstring texts[LVCTRL::CHistogramInfoSubPanel::kCells];
        // A null pixel is a valid argument: the size cells are still filled and the other eight
        // show a dash.
        LVCTRL::CHistogramInfoSubPanel::FormatPixelInfo(c.with_pixel ? &c.pixel : nullptr, c.width, c.height, texts);
        std::vector<std::string> got;
        for (const std::wstring& t : texts) got.push_back(Narrow(t));
        EXPECT_EQ(got, c.cells) << c.name;
    }
}

TEST_F(BarTest, TheHistogramBlockSendsTheMetadataCommandAndShowsClipping) {
    LVCTRL::CHistogramInfoPanel panel(&host);
    ASSERT_TRUE(panel.Create(0, 0, 300, &top, 12));
    EXPECT_EQ(Narrow(panel.GetWindowText()), "Histogram");
    PIXEL_INFO red{1, 2, 1, 0, 0, 0, 1, 0.5};
    panel.OnPixelInfo(&red, 4, 4, false);
    // Cell 2 is R, after width and height.
    EXPECT_EQ(Narrow(panel.sub_panel.values[2]), "100%");
    panel.sub_panel.SendMessage(WM_COMMAND, 1001);
    // The whole log is compared, so creating the panel and showing a pixel must not send anything
    // to the application; the sub-panel's command 1001 reaches it as 314.
    EXPECT_EQ(host.log, std::vector<std::string>{"command 314"});
    panel.SetClippingShortcut(L"Z");
    EXPECT_TRUE(panel.sub_panel.histogram.ShowClippingToggles);
    // State 2 stands for highlight clipping alone.
    panel.SetClippingStates(2);
    EXPECT_FALSE(panel.sub_panel.histogram.ShadowClippingOn);
    EXPECT_TRUE(panel.sub_panel.histogram.HighlightClippingOn);
}

TEST_F(BarTest, TopBarButtonsFollowTheApplication) {
    struct Case {
        const char* name;
        // Runs before the bar is created, so the bar has to read the state by itself when it
        // opens. With liquify on, undo and redo follow the strokes instead of the history: a
        // recorded step leaves both off, while strokes turn both on without any step. The
        // watermark step also keeps both off despite a recorded step. Save needs a recorded step;
        // Save As needs only an image.
        std::function<void(FakeEditorHost&)> state;
        // open, save, save as, undo, redo, help, about; batch; the three steps enabled; checked step
        std::vector<int> enabled;
        int checked;
    } cases[] = {
        {"no image", [](FakeEditorHost& h) { h.step = -1; h.history.Reset(); }, {1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0}, -1},
        {"opened", [](FakeEditorHost&) {}, {1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1}, 0},
        {"after a step", [](FakeEditorHost& h) { h.AddGlobalHistoryStep(24, L"+1.00"); },
         {1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1}, 0},
        {"after an undo", [](FakeEditorHost& h) { h.AddGlobalHistoryStep(24, L"+1.00"); h.StepHistory(-1); },
         {1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1}, 0},
        {"liquify on without strokes", [](FakeEditorHost& h) { h.AddGlobalHistoryStep(24, L"+1"); h.liquify_on = true; },
         {1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1}, 0},
        {"liquify on with strokes", [](FakeEditorHost& h) { h.liquify_on = h.liquify_changes = true; },
         {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},
        {"watermark step", [](FakeEditorHost& h) { h.AddGlobalHistoryStep(24, L"+1"); h.step = 2; },
         {1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1}, 2},
    };
    for (const Case& c : cases) {
        // A fresh application for each case, so that steps and liquify flags of one case do not
        // leak into the next; the fixture's host is not used here.
        FakeEditorHost app;
        c.state(app);
        CTopPanel bar(&app);
        ASSERT_TRUE(bar.Create(&top, LVCTRL::DOCK_TOP, 0)) << c.name;
        bar.ShowWindow(SW_SHOW);
        std::vector<int> got;
        // The states are collected in the order of Case::enabled: seven image buttons, the batch
        // button, three step buttons, eleven in all.
        for (auto& b : bar.image_buttons) got.push_back(b.IsWindowEnabled() ? 1 : 0);
        got.push_back(bar.batch_button.IsWindowEnabled() ? 1 : 0);
        // Stays -1 when no step button is checked, which is what the case without an image
        // expects.
        int checked = -1;
        for (int i = 0; i < 3; ++i) {
            got.push_back(bar.step_buttons[i].IsWindowEnabled() ? 1 : 0);
            if (bar.step_buttons[i].GetCheck()) checked = i;
        }
        EXPECT_EQ(got, c.enabled) << c.name;
        EXPECT_EQ(checked, c.checked) << c.name;
        bar.DestroyWindow();
    }
}

TEST_F(BarTest, TopBarCommandsStepsAndTheVersionLink) {
    CTopPanel bar(&host);
    ASSERT_TRUE(bar.Create(&top, LVCTRL::DOCK_TOP, 0));
    bar.ShowWindow(SW_SHOW);
    EXPECT_EQ(bar.GetDefaultSize(GetThemeFontSet(96, 96)), GetThemeFontSet(96, 96)->metrics[3] + 40);
    // Image button ids are 1000 plus the button's index, so 1003 is image_buttons[3], undo, and
    // reaches the host as command 200. The batch button follows with 1007.
    for (UINT id : {1000u, 1003u, 1006u, 1007u}) bar.SendMessage(WM_COMMAND, id);
    EXPECT_EQ(host.Entries("command"),
              (std::vector<std::string>{"command 100", "command 200", "command 403", "command 105"}));
    EXPECT_EQ(Narrow(bar.image_buttons[3].tooltip_text), "[Ctrl+Z]Undo");
    EXPECT_EQ(Narrow(bar.image_buttons[2].tooltip_text), "[Ctrl+Shift+S]Save As\u2026");
    EXPECT_EQ(Narrow(bar.batch_button.GetWindowText()), "Batch\u2026");

    host.log.clear();
    bar.SendMessage(WM_COMMAND, 1010);  // the current step: nothing
    // Step buttons have the ids 1010 plus the step, so 1011 switches to step 1.
    bar.SendMessage(WM_COMMAND, 1011);
    EXPECT_EQ(host.log, std::vector<std::string>{"switch step 1"});
    EXPECT_TRUE(bar.step_buttons[1].GetCheck());
    EXPECT_FALSE(bar.step_buttons[0].GetCheck());

    EXPECT_FALSE(bar.version_link.IsWindowVisible());
    // The link depends on a timer that looks for a new version. The first 5000 ms pass without
    // one, and the timer has to keep running so that the next 5000 ms can find it.
    platform::window::AdvanceTimerClock(5000);
    // Lets Qt deliver pending events before the visibility is checked.
    QTest::qWait(0);
    EXPECT_FALSE(bar.version_link.IsWindowVisible());
    host.has_new_version = true;
    platform::window::AdvanceTimerClock(5000);
    QTest::qWait(0);
    EXPECT_TRUE(bar.version_link.IsWindowVisible());
    bar.SendMessage(WM_COMMAND, 1009);
    EXPECT_EQ(host.Entries("download").size(), 1u);
}

TEST_F(BarTest, RightPanelToolsAndBlockStates) {
    // Saved states count 1 as expanded, the opposite of part.collapsed: 0 here gives collapsed ==
    // 1 below.
    host.panel_states[CRightPanel_Global::kBasicState] = 0;
    host.panel_states[CRightPanel_Global::kNavigatorState] = 1;
    {
        // The inner scope destroys this panel before a second one is built, so the second can
        // learn the states only from the host.
        CRightPanel_Global panel(&host);
        ASSERT_TRUE(panel.Create(&top, 1));
        LVCTRL::CAccordionTitlePanel* navigator = panel.middle_part.accordion.sections.at(0).get();
        EXPECT_EQ(navigator, panel.navigator) << "the navigator heads the blocks";
        EXPECT_EQ(Narrow(navigator->GetWindowText()), "Navigator");
        EXPECT_EQ(navigator->part.collapsed, 0);
        LVCTRL::CAccordionTitlePanel* basic = panel.middle_part.accordion.sections.at(1).get();
        EXPECT_EQ(basic->part.collapsed, 1);
        EXPECT_EQ(Narrow(basic->GetWindowText()), "Basic");
        ASSERT_EQ(panel.tools.buttons.size(), 12u);
        EXPECT_EQ(Narrow(panel.tools.buttons[6]->wnd.tooltip_text), "[C]Crop");
        // Tool commands are 1000 plus the index in the strip; index 6, Crop, becomes command 215.
        panel.tools.SendMessage(WM_COMMAND, 1000 + 6);
        panel.tools.SendMessage(WM_COMMAND, 1000 + 5);
        EXPECT_EQ(host.Entries("command"), (std::vector<std::string>{"command 215", "command 221"}));
        // Both blocks are flipped, in opposite directions, so that saving is seen to write a 1 as
        // well as a 0 over the old values.
        basic->part.Expand();
        navigator->part.Collapse();
        panel.SavePanelStates();
    }
    EXPECT_EQ(host.panel_states[CRightPanel_Global::kBasicState], 1);
    EXPECT_EQ(host.panel_states[CRightPanel_Global::kNavigatorState], 0);
    CRightPanel_Global again(&host);
    ASSERT_TRUE(again.Create(&top, 2));
    EXPECT_EQ(again.middle_part.accordion.sections.at(1)->part.collapsed, 0);
    EXPECT_EQ(again.navigator->part.collapsed, 1);
}

TEST(PanelImages, EveryImageThePanelsAskForIsInTheSkin) {
    // These three names are complete as they stand: the first has its hot form listed beside it,
    // and the icon is checked without one.
    std::vector<std::wstring> names = {L"btn_colorpicker_22", L"btn_colorpicker_22_hot", L"toppanel_icon"};
    for (const TOOL_BUTTON& t : kGlobalToolButtons) names.push_back(std::wstring(L"btn_") + t.image);
    for (const TOP_PANEL_BUTTON& b : kTopPanelImageButtons) names.push_back(std::wstring(L"btn_") + b.name);
    // The count is taken before the loop below appends to the same vector; testing names.size()
    // there would never end.
    const size_t plain = names.size();
    // Starts at 3 to pass over the complete names above; each tool and top bar button must also
    // have a "_hot" image.
    for (size_t i = 3; i < plain; ++i) names.push_back(names[i] + L"_hot");
    for (const std::wstring& n : names) {
        const LVCTRL::CDpiAwareImage* image = GetIconImage(n.c_str());
        // Two conditions: the name must be known, and it must yield a picture for 96 DPI.
        EXPECT_TRUE(image && image->GetForDpi(96)) << Narrow(n);
    }
}

}  // namespace
