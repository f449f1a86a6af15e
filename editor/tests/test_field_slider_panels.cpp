// The Effects, Split Toning and Color Correction blocks: every row writes its own field
// and records its own operation once per gesture, double-clicks restore the reset
// values, the vignette's mode and highlight row, the split-tone swatches, the blocks'
// heights and their places in the accordion.
#include <algorithm>

#include "editor/tests/global_panel_fixture.h"
#include "platform/window/tests/window_test_util.h"

namespace {

// Every block opens expanded.
class FieldPanelTest : public GlobalPanelTest {
protected:
    // The body runs after the base fixture's constructor and before SetUp, so the saved states
    // already say expanded when SetUp runs. A state is 1 for an open block and 0 for a collapsed
    // one.
    FieldPanelTest() { std::fill(std::begin(host.panel_states), std::end(host.panel_states), 1); }
    // The accordion entry of a title; the test fails without one.
    LVCTRL::CAccordionTitlePanel* Section(const std::string& title) {
        // Titles are compared exactly and the first match wins. The accordion keeps ownership, so
        // the returned pointer is only good while the panel keeps its sections.
        for (const auto& section : panel.middle_part.accordion.sections)
            if (Narrow(section->GetWindowText()) == title) return section.get();
        // ADD_FAILURE records a failure without returning, so it can be used in a function with a
        // return value, where ASSERT macros do not compile.
        ADD_FAILURE() << "no block " << title;
        return nullptr;
    }
};

// Each case drags one slider through its moves and compares what the host logged, the history rows
// added and the field written. A gesture that ends where it began must leave no step and no row.
TEST_F(FieldPanelTest, EveryGestureIsOneStepOfItsRow) {
    struct Case {
        const char* name;
        CFieldSliderPanel* block;
        // Color correction rows go in pairs of hue and saturation for red, green and blue, so row
        // 3 is green saturation and row 4 is blue hue.
        int row;
        // Slider positions visited between press and release. Only the last one counts for the
        // step: {-10, -30} records -30 once, {20, 0} returns to the start and records nothing, and
        // an empty list is a press and release without a move.
        std::vector<int> moves;
        // A log line holds the operation number and the value text. The numbers do not always
        // follow the row order: in split toning the balance is row 2 but logs 43, after the
        // shadow's 41 and 42. Color correction values carry a plus sign when positive (+15), while
        // hue and grain values of the other blocks do not (120, 70).
        std::vector<std::string> steps;
        std::pair<std::string, std::string> row_texts;  // of the added history row
        // A pointer to member lets one table cover fields of all three blocks; it is read through
        // host.settings.
        int GlobalAdjustments::*field;
        int value;  // of the field after the gesture
    } cases[] = {
        {"vignette darker", &panel.effects, 0, {-10, -30}, {"step 55 -30"}, {"Amount", "-30"},
         &GlobalAdjustments::vignetting, -30},
        {"vignette roundness back to its start", &panel.effects, 2, {20, 0}, {}, {},
         &GlobalAdjustments::vignetting_round, 0},
        {"grain roughness", &panel.effects, 7, {70}, {"step 62 70"}, {"Roughness", "70"},
         &GlobalAdjustments::grain_roughness, 70},
        {"split tone highlight hue", &panel.split_tone, 0, {80, 120}, {"step 39 120"}, {"Hue", "120"},
         &GlobalAdjustments::splittone_hightlight_hue, 120},
        {"split tone shadow saturation", &panel.split_tone, 4, {40}, {"step 42 40"}, {"Saturation", "40"},
         &GlobalAdjustments::splittone_shadow_sat, 40},
        {"split tone balance pressed and released", &panel.split_tone, 2, {}, {}, {},
         &GlobalAdjustments::splittone_balance, 0},
        {"green saturation corrected", &panel.color_correct, 3, {-35}, {"step 66 -35"}, {"Saturation", "-35"},
         &GlobalAdjustments::green_sat, -35},
        {"blue hue corrected", &panel.color_correct, 4, {15}, {"step 67 +15"}, {"Hue", "+15"},
         &GlobalAdjustments::blue_hue, 15},
    };
    for (const Case& c : cases) {
        // The cases share one host and its history keeps growing, so the row count is taken anew
        // before each gesture, and the log is cleared so that it holds this gesture's lines only.
        const int64_t rows = host.history.GetCount();
        host.log.clear();
        Drag(c.block->rows[c.row].slider, c.moves);
        ExpectGesture(rows, c.steps, c.row_texts, c.name);
        // Checked for the cases without a step too: there the field must be back at 0, even though
        // the drag passed through 20.
        EXPECT_EQ(host.settings.*c.field, c.value) << c.name;
    }
}

// The reset value belongs to the row and need not be 0: the highlight hue goes back to 50 and the
// shadow hue to 220.
TEST_F(FieldPanelTest, DoubleClickRestoresTheResetValueAsOneStep) {
    struct Case {
        const char* name;
        CFieldSliderPanel* block;
        int row;
        int GlobalAdjustments::*field;
        int reset;
        std::string step;
    } cases[] = {
        {"vignette radius", &panel.effects, 1, &GlobalAdjustments::vignetting_radius, 50, "step 56 50"},
        {"grain size", &panel.effects, 6, &GlobalAdjustments::grain_size, 25, "step 61 25"},
        {"highlight hue", &panel.split_tone, 0, &GlobalAdjustments::splittone_hightlight_hue, 50, "step 39 50"},
        {"shadow hue", &panel.split_tone, 3, &GlobalAdjustments::splittone_shadow_hue, 220, "step 41 220"},
        {"red hue", &panel.color_correct, 0, &GlobalAdjustments::red_hue, 0, "step 63 0"},
    };
    for (const Case& c : cases) {
        // Only the block open, so that its slider is on the screen.
        for (const auto& section : panel.middle_part.accordion.sections) {
            // The section is recognised by the block it holds, not by its title, so the case table
            // needs no title of its own.
            if (section->part.CurrentChild() == c.block)
                section->part.Expand();
            else
                section->part.Collapse();
        }
        // The value is written straight into the record, so RefreshPanels has to carry it to the
        // slider before the thumb's place is read. 90 differs from each reset value in the table;
        // otherwise a double-click that did nothing could pass.
        host.settings.*c.field = 90;
        panel.RefreshPanels();
        host.log.clear();
        LVCTRL::CSlider& slider = c.block->rows[c.row].slider;
        // On the thumb: a press, a release, and a second press that the window takes as
        // a double-click.
        QWidget* w = slider.GetWidget();
        // The centre of the thumb, computed after the refresh because the thumb stands where the
        // value puts it.
        const QPoint thumb(slider.thumb.x + slider.thumb.width / 2, slider.thumb.y + slider.thumb.height / 2);
        wtest::Press(w, thumb);
        wtest::Release(w, thumb);
        wtest::Press(w, thumb, Qt::LeftButton, 100);
        wtest::DoubleClickEvent(w, thumb);
        wtest::Release(w, thumb);
        EXPECT_EQ(host.settings.*c.field, c.reset) << c.name;
        // The whole list is compared, so the two presses and releases around the double-click must
        // not add steps of their own.
        EXPECT_EQ(Steps(), std::vector<std::string>{c.step}) << c.name;
    }
}

// The highlight row can be used only while the amount is negative: -5 and -40 enable it, 0
// disables it. Both ways of changing the amount are tried, a drag in progress and a reload of the
// record.
TEST_F(FieldPanelTest, TheHighlightRowFollowsTheVignettesSign) {
    CSubPanel_Effects& effects = panel.effects;
    // Each call also checks that the edit box agrees with its slider, so a row that is only half
    // enabled fails wherever the lambda is used.
    const auto highlight_enabled = [&] {
        const bool slider = effects.rows[CSubPanel_Effects::kHighlightRow].slider.IsWindowEnabled();
        EXPECT_EQ(effects.rows[CSubPanel_Effects::kHighlightRow].edit.IsWindowEnabled(), slider);
        return slider;
    };
    EXPECT_FALSE(highlight_enabled());
    // During the drag, at each move.
    LVCTRL::CSlider& amount = effects.rows[CSubPanel_Effects::kAmountRow].slider;
    // The scroll messages are sent one by one instead of through Drag, because the row's state has
    // to be read between the moves. The first message carries the unchanged position.
    NotifyParentScroll(&amount, WM_HSCROLL, TB_THUMBTRACK, amount.position);
    amount.SetPos(-5);
    NotifyParentScroll(&amount, WM_HSCROLL, TB_THUMBTRACK, amount.position);
    EXPECT_TRUE(highlight_enabled());
    amount.SetPos(0);
    NotifyParentScroll(&amount, WM_HSCROLL, TB_THUMBTRACK, amount.position);
    EXPECT_FALSE(highlight_enabled());
    // Ends the gesture before the record is written directly below, so that the reload does not
    // fall into an open drag.
    NotifyParentScroll(&amount, WM_HSCROLL, TB_ENDTRACK, amount.position);
    // From the record.
    host.settings.vignetting = -40;
    // Writing the record does not touch the controls; the refresh is what brings the row in line
    // with -40.
    panel.RefreshPanels();
    EXPECT_TRUE(highlight_enabled());
}

TEST_F(FieldPanelTest, TheVignetteModeIsAStepAndAReloadIsNot) {
    CSubPanel_Effects& effects = panel.effects;
    // Menu number 2 stands for mode 1, so the number passed here and the value stored differ by
    // one. The rest of the test needs the choice to succeed, hence ASSERT.
    ASSERT_TRUE(effects.mode_combo.ChooseFromMenu(2));  // group 0, item 1: paint
    EXPECT_EQ(host.settings.vignetting_mode, 1);
    // The step has no value text, so the line ends with the space after the number, and the
    // history row's second text is empty as well.
    EXPECT_EQ(Steps(), std::vector<std::string>{"step 54 "});
    // The redraw is the last entry of the log, after the step has been recorded.
    EXPECT_EQ(host.log.back(), "redraw views");
    EXPECT_EQ(LastRow(), (std::pair<std::string, std::string>{"Mode", ""}));
    // An undo sets the combo back without a step of its own.
    host.on_history_changed = [this] { panel.RefreshPanels(); };
    // Cleared before the undo, so that the check for no steps sees only what the undo and the
    // refresh it triggers have logged.
    host.log.clear();
    host.StepHistory(-1);
    EXPECT_EQ(effects.mode_combo.selected_index, 0);
    EXPECT_EQ(host.settings.vignetting_mode, 0);
    // Setting the combo from the record must not pass for a user's choice. A step added right
    // after an undo would discard the redo tail, and the undone change could not be brought back.
    EXPECT_TRUE(Steps().empty());
}

// The expected colours are HSV conversions with the row's hue and saturation, at value 0.75 for
// the highlight and 0.5 for the shadow. At saturation 0 the hue does not show, so the shadow
// starts as the grey 0x80 (0.5 * 255 = 127.5, rounded up).
TEST_F(FieldPanelTest, SwatchesShowTheTints) {
    CSubPanel_SplitTone& split = panel.split_tone;
    struct Case {
        const char* name;
        int row;  // moved to the value
        int value;
        // Highlight hue 50 at full saturation: red is 0.75 * 255 = 191 (BF), green is 50/60 of
        // that, 159 (9F), and blue is 0. Shadow hue 220: blue is 128 (80), green is a third of
        // 127.5, 42.5 rounded up to 43 (2B), and red is 0.
        DWORD highlight, shadow;  // 0xAARRGGBB
    } cases[] = {
        {"highlight saturation full at hue 50", 1, 100, 0xFFBF9F00, 0xFF808080},
        {"highlight hue 120: green at value 0.75", 0, 120, 0xFF00BF00, 0xFF808080},
        {"highlight hue 0: red", 0, 0, 0xFFBF0000, 0xFF808080},
        {"highlight hue 360 shows as 0", 0, 360, 0xFFBF0000, 0xFF808080},
        {"shadow saturation full at hue 220", 4, 100, 0xFFBF0000, 0xFF002B80},
        {"the balance leaves both", 2, -50, 0xFFBF0000, 0xFF002B80},
    };
    // The cases build on each other and must keep their order: the highlight saturation set by the
    // first one is what makes the later hues visible, and the last two still show the red left by
    // hue 360.
    for (const Case& c : cases) {
        Drag(split.rows[c.row].slider, {c.value});
        EXPECT_EQ(split.highlight_swatch.color, c.highlight) << c.name;
        EXPECT_EQ(split.shadow_swatch.color, c.shadow) << c.name;
    }
    // Only the swatch treats 360 as 0; the record keeps the 360 that the slider gave.
    EXPECT_EQ(host.settings.splittone_hightlight_hue, 360);
    EXPECT_EQ(Steps().back(), "step 43 -50");
    // The swatches follow the record on a reload.
    host.settings.splittone_shadow_hue = 0;
    panel.RefreshPanels();
    // The shadow saturation is still 100 from the cases above, so hue 0 gives pure red at half
    // value, 0x80.
    EXPECT_EQ(split.shadow_swatch.color, 0xFF800000u);
}

// Each height is a sum of line heights R and fixed gaps. The sum is checked against CalcHeight and
// then against a real layout, so the two cannot drift apart.
TEST_F(FieldPanelTest, TheBlocksAreAsHighAsTheirContent) {
    ThemeFontSet* fs = GetThemeFontSet(96, 96);
    const int R = fs->metrics[3];
    struct Case {
        const char* name;
        LVCTRL::CSubPanel* block;
        // With the fixed parts added up, the heights are 9R + 58 for color, 7R + 56 for split
        // toning, 11R + 62 for effects and 9R + 64 for color correction.
        int height;
        CWnd* last;  // the lowest control
    } cases[] = {
        {"color", &panel.color, 9 * R + 8 * 4 + 4 * 6 + 2, &panel.color.rows[7].edit},
        {"split toning", &panel.split_tone, 7 * R + 4 * 4 + 6 * 6 + 2 * 2, &panel.split_tone.rows[4].edit},
        {"effects", &panel.effects, 11 * R + 9 * 4 + 4 * 6 + 2, &panel.effects.rows[7].edit},
        {"color correction", &panel.color_correct, 9 * R + 6 * 4 + 6 * 6 + 2 * 2, &panel.color_correct.rows[5].edit},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.block->CalcHeight(fs), c.height) << c.name;
        // The lowest row ends a margin (and, for the colour block, a gap) above the bottom.
        c.block->MoveWindow(0, 0, 300, c.height, TRUE);
        // The block is laid out at exactly the height it asked for; only then does the distance
        // from the lowest control to the bottom say whether that height was right.
        c.block->LayoutChildren(300, c.height, fs);
        RECT r{};
        c.last->GetWindowRect(&r);
        // GetWindowRect answers in screen coordinates; after the conversion r.bottom counts from
        // the top of the block and can be compared with its height.
        c.block->ScreenToClient(&r);
        EXPECT_EQ(r.bottom + 6 + (c.block == &panel.color ? 4 : 0), c.height) << c.name;
    }
}

TEST_F(FieldPanelTest, TheBlocksFollowBasicInTheAccordionAndKeepTheirState) {
    std::vector<std::string> titles;
    for (const auto& section : panel.middle_part.accordion.sections) titles.push_back(Narrow(section->GetWindowText()));
    // A title that is not found gives titles.size(), one past the last place.
    const auto place = [&](const char* title) { return std::find(titles.begin(), titles.end(), title) - titles.begin(); };
    EXPECT_LT(place("Basic"), place("Color"));
    EXPECT_LT(place("Color"), place("Split Toning"));
    EXPECT_LT(place("Split Toning"), place("Effects"));
    EXPECT_LT(place("Effects"), place("Color Correction"));
    // This proves that the last title is present. As the places before it are strictly smaller,
    // the other four titles must have been found too.
    EXPECT_LT(place("Color Correction"), static_cast<std::ptrdiff_t>(titles.size()));
    // Opened as the saved states say, saved back as the user left them.
    struct Block {
        const char* title;
        // The indices are not consecutive: 6 belongs to none of these four blocks.
        int state;  // its index among the saved states
        bool collapse;
    } blocks[] = {{"Color", 4, true}, {"Split Toning", 5, false}, {"Effects", 7, true}, {"Color Correction", 8, false}};
    // Two blocks are collapsed and two stay open, so both values must come out of the save and one
    // constant for all would fail.
    for (const Block& b : blocks) {
        EXPECT_FALSE(Section(b.title)->part.collapsed) << b.title;
        if (b.collapse) Section(b.title)->part.Collapse();
    }
    panel.SavePanelStates();
    for (const Block& b : blocks) EXPECT_EQ(host.panel_states[b.state], b.collapse ? 0 : 1) << b.title;
}

// Each block's title switch turns its own group off and on.
TEST_F(FieldPanelTest, TitleSwitchesTurnTheirGroups) {
    const std::pair<const char*, uint32_t> groups[] = {{"Color", ADJUST_GROUP_COLOR},
                                                       {"Split Toning", ADJUST_GROUP_SPLITTONE},
                                                       {"Effects", ADJUST_GROUP_EFFECTS},
                                                       {"Color Correction", ADJUST_GROUP_COLOR_CORRECTION}};
    // The comparison value for each switch: turning a group off may clear its own bit only, and
    // turning it on must give back exactly these flags.
    const uint32_t all = host.settings.flags;
    for (const auto& [title, bit] : groups) {
        Section(title)->SetSwitch(0, 1);
        EXPECT_EQ(host.settings.flags, all & ~bit) << title;
        Section(title)->SetSwitch(1, 1);
        EXPECT_EQ(host.settings.flags, all) << title;
    }
    // Four groups, each turned off and on again, make eight steps. The last row's text depends on
    // the order of the list above, which ends with color correction.
    EXPECT_EQ(Steps().size(), 8u);
    EXPECT_EQ(LastRow().first, "Turn On Color Correction");
}

}  // namespace
