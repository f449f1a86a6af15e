// The Levels block: its five sliders write their own fields with their own history
// operations, a tone-zone drag in the histogram moves the zone's slider one unit a pixel
// as one history step (none when it ends where it began), hovering a zone highlights
// its row, and the right panel keeps its blocks in their order with their states.
#include "editor/tests/right_panel_fixture.h"
#include "ui/controls/control_messages.h"
#include "ui/controls/control_support.h"

namespace {

class LevelsTest : public RightPanelTest {
protected:
    CSubPanel_Levels& levels = panel.levels;
    LVCTRL::CHistogramWnd& histogram = levels.histogram;

    QPoint ZoneCentre(int zone) const {
        const auto& z = histogram.zones[zone];
        return {(z.left + z.right) / 2, (z.top + z.bottom) / 2};
    }
    int Field(int row) const {
        const int fields[5] = {host.settings.levels_highlight, host.settings.levels_shadow,
                               host.settings.levels_midtone, host.settings.levels_white, host.settings.levels_black};
        return fields[row];
    }
};

TEST_F(LevelsTest, ZoneDragsAreSliderDrags) {
    struct Case {
        const char* name;
        int zone;
        std::vector<int> offsets;  // pointer x from the press, in pixels
        int row, value;
        std::vector<std::string> steps;
        std::pair<std::string, std::string> row_texts;
    } cases[] = {
        {"midtones 30 px right", 2, {10, 20, 30}, 2, 30, {"step 33 +30"}, {"Midtones", "+30"}},
        {"blacks 20 px left", 0, {-5, -20}, 4, -20, {"step 35 -20"}, {"Blacks", "-20"}},
        {"highlights far right stops at 100", 3, {100, 300}, 0, 100, {"step 31 +100"}, {"Highlights", "+100"}},
        {"whites pressed and released", 4, {}, 3, 0, {}, {}},
        {"shadows moved and back", 1, {15, 0}, 1, 0, {}, {}},
        {"midtones from 30 down by 45", 2, {-45}, 2, -15, {"step 33 -15"}, {"Midtones", "-15"}},
    };
    for (const Case& c : cases) {
        const int64_t rows = host.history.GetCount();
        host.log.clear();
        const QPoint press = ZoneCentre(c.zone);
        std::vector<QPoint> path{press};
        for (int dx : c.offsets) path.push_back({press.x() + dx, press.y()});
        PointerDrag(histogram, path);
        EXPECT_EQ(Field(c.row), c.value) << c.name;
        EXPECT_EQ(levels.rows[c.row].slider.position, c.value) << c.name;
        ExpectGesture(rows, c.steps, c.row_texts, c.name);
        EXPECT_EQ(host.Entries("detach pickers").size(), 1u) << c.name;
        EXPECT_EQ(histogram.dragged_zone, -1) << c.name;
    }
}

// A focused value edit keeps a gesture of its own open; a zone drag meanwhile must still
// be judged against its own slider's start (here both start at +30).
TEST_F(LevelsTest, AZoneDragBesideAFocusedValueEditIsAStepOfItsOwn) {
    host.settings.levels_midtone = 30;
    levels.RefreshState();
    levels.rows[2].edit.inner_edit.SetFocus();
    wtest::Pump();
    ASSERT_EQ(levels.gesture.dragging, 1);  // the edit's own gesture
    host.log.clear();
    const QPoint press = ZoneCentre(0);
    PointerDrag(histogram, {press, {press.x() + 15, press.y()}, {press.x() + 30, press.y()}});
    EXPECT_EQ(host.settings.levels_black, 30);
    EXPECT_EQ(Steps(), std::vector<std::string>{"step 35 +30"});
    EXPECT_EQ(LastRow(), (std::pair<std::string, std::string>{"Blacks", "+30"}));
    EXPECT_EQ(host.settings.levels_midtone, 30);
}

TEST_F(LevelsTest, SlidersWriteTheirFieldsWithTheirOperations) {
    const char* operations[5] = {"31", "32", "33", "34", "35"};
    for (int row = 0; row < CSubPanel_Levels::kRowCount; ++row) {
        host.log.clear();
        LVCTRL::CSlider& slider = levels.rows[row].slider;
        NotifyParentScroll(&slider, WM_HSCROLL, TB_THUMBTRACK, slider.position);
        slider.SetPos(-10 - 5 * row);
        NotifyParentScroll(&slider, WM_HSCROLL, TB_THUMBTRACK, slider.position);
        NotifyParentScroll(&slider, WM_HSCROLL, TB_ENDTRACK, slider.position);
        EXPECT_EQ(Field(row), -10 - 5 * row) << row;
        EXPECT_EQ(Steps(), std::vector<std::string>{std::string("step ") + operations[row] + " " +
                                                    std::to_string(-10 - 5 * row)});
    }
    // An undo puts the record back and the sliders follow it.
    host.StepHistory(-1);
    panel.RefreshPanels();
    EXPECT_EQ(levels.rows[4].slider.position, 0);
    EXPECT_EQ(levels.rows[3].slider.position, -25);
}

TEST_F(LevelsTest, HoveringAZoneHighlightsItsRowOnly) {
    QWidget* w = histogram.GetWidget();
    const struct {
        int zone, row;
    } cases[] = {{0, 4}, {1, 1}, {2, 2}, {3, 0}, {4, 3}};
    for (const auto& c : cases) {
        wtest::Move(w, ZoneCentre(c.zone));
        for (int row = 0; row < CSubPanel_Levels::kRowCount; ++row) {
            EXPECT_EQ(levels.rows[row].label.hot, row == c.row ? 1 : 0) << c.zone << " " << row;
            EXPECT_EQ(levels.rows[row].edit.hot, row == c.row ? 1 : 0) << c.zone << " " << row;
        }
    }
    histogram.SendMessage(WM_MOUSELEAVE);
    for (const auto& r : levels.rows) EXPECT_EQ(r.label.hot, 0);
    EXPECT_EQ(CSubPanel_Levels::RowOfZone(-1), -1);
    EXPECT_EQ(CSubPanel_Levels::RowOfZone(5), -1);
}

TEST_F(LevelsTest, BlocksStandInTheirOrderAndKeepTheirStates) {
    std::vector<std::wstring> titles;
    for (const auto& section : panel.middle_part.accordion.sections) titles.push_back(section->GetWindowText());
    ASSERT_GE(titles.size(), 4u);
    EXPECT_EQ(titles[0], L"Navigator");
    EXPECT_EQ(titles[1], L"Basic");
    EXPECT_EQ(titles[2], L"Levels");
    EXPECT_EQ(titles[3], L"Curves");
    // States 2 and 3 opened the two blocks; closing Levels is saved as state 2 = 0.
    for (const auto& section : panel.middle_part.accordion.sections)
        if (section->part.CurrentChild() == &levels) section->part.Collapse();
    panel.SavePanelStates();
    EXPECT_EQ(host.panel_states[2], 0);
    EXPECT_EQ(host.panel_states[3], 1);
    EXPECT_EQ(host.panel_states[1], 0);
}

}  // namespace
