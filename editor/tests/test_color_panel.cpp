// The Color block: which colour ranges a pressed colour moves and by how much, the stages
// a press develops through (against a develop stand-in), one history step per targeted
// drag (and none when every range ends where it began), the pages and black and white,
// and the targeted button's tools.
#include <cmath>

#include "editor/history_operations.h"
#include "editor/tests/global_panel_fixture.h"

namespace {

constexpr int kRed = 0, kOrange = 1, kYellow = 2, kGreen = 3, kCyan = 4, kMagenta = 7;

TEST(TargetedColor, HueToRange) {
    struct Case {
        double hue;
        int range;
    } cases[] = {
        {0, kRed},       {34.9, kRed},    {35, kOrange},  {54.9, kOrange}, {55, kYellow}, {89.9, kYellow},
        {90, kGreen},    {164.9, kGreen}, {165, kCyan},   {224.9, kCyan},  {225, 5},      {279.9, 5},
        {280, 6},        {319.9, 6},      {320, kMagenta}, {359.9, kMagenta},
        {359.999, kRed},  // rounds to 65536 on the 16-bit circle, which is 0
    };
    for (const Case& c : cases) EXPECT_EQ(ColorRangeOfHue(c.hue), c.range) << c.hue;
}

// A fully saturated colour of the hue (degrees), as red, green and blue.
void HueColor(double hue, double rgb[3]) {
    const double h = std::fmod(hue, 360.0) / 60.0, x = 1.0 - std::fabs(std::fmod(h, 2.0) - 1.0);
    const double table[6][3] = {{1, x, 0}, {x, 1, 0}, {0, 1, x}, {0, x, 1}, {x, 0, 1}, {1, 0, x}};
    for (int c = 0; c < 3; ++c) rgb[c] = table[static_cast<int>(h) % 6][c];
}

TEST(TargetedColor, WeightsOfThePressedHue) {
    struct Case {
        const char* name;
        double hue;
        int nearest;
        std::vector<std::pair<int, double>> weights;  // the others are 0
    } cases[] = {
        {"the start of green", 90, kGreen, {{kGreen, 1}}},
        {"yellow, a sixth of the way to green", 60, kYellow, {{kYellow, 1}, {kGreen, 5.0 / 30}}},
        {"yellow, nearer to green", 80, kGreen, {{kYellow, 10.0 / 25}, {kGreen, 1}}},
        {"halfway through magenta: the tie goes to magenta", 340, kMagenta, {{kMagenta, 1}, {kRed, 1}}},
        {"red a hair below 360", 359.9999, kRed, {{kRed, 1}}},
        {"yellow a hair below its start", 54.999, kYellow, {{kYellow, 1}}},
    };
    for (const Case& c : cases) {
        double rgb[3], hue = 0;
        HueColor(c.hue, rgb);
        TARGETED_COLOR_WEIGHTS w{};
        ASSERT_TRUE(TargetedColorWeights(rgb[0], rgb[1], rgb[2], hue, w)) << c.name;
        EXPECT_EQ(w.nearest, c.nearest) << c.name;
        double expected[kColorRangeCount] = {};
        for (const auto& [range, weight] : c.weights) expected[range] = weight;
        for (int i = 0; i < kColorRangeCount; ++i) EXPECT_NEAR(w.weight[i], expected[i], 1e-3) << c.name << " range " << i;
    }
}

TEST(TargetedColor, GreysAndDullColoursMoveNothing) {
    struct Case {
        double r, g, b;
        bool taken;
    } cases[] = {
        {0.5, 0.5, 0.5, false}, {0, 0, 0, false},
        {1.0, 0.984375, 0.984375, false},  // saturation 1/64
        {1.0, 0.96875, 0.96875, true},     // 1/32
    };
    for (const Case& c : cases) {
        double hue = 0;
        TARGETED_COLOR_WEIGHTS w{};
        EXPECT_EQ(TargetedColorWeights(c.r, c.g, c.b, hue, w), c.taken) << c.r << " " << c.g << " " << c.b;
    }
}

class ColorPanelTest : public GlobalPanelTest {
protected:
    CSubPanel_Color& color = panel.color;
    static constexpr UINT kNotice = LVCTRL::WM_LV_TOOL_NOTICE;

    LVCTRL::CSlider& Slider(int row) { return color.rows[row].slider; }
    void SelectPage(int page) {
        color.radios[page].SetCheck(1);
        color.SendMessage(WM_COMMAND, CSubPanel_Color::kFirstRadioId + page);
    }
    // A press on the photo, the drags (pixels upwards) and the release, as the tool sends them.
    void TargetedDrag(const std::vector<int>& deltas) {
        color.SendMessage(kNotice, 102, 1);
        for (int delta : deltas) {
            int32_t record = delta;
            color.SendMessage(kNotice, 103, reinterpret_cast<LPARAM>(&record));
        }
        color.SendMessage(kNotice, 104, 0);
    }
    void PressOnHue(double hue) { HueColor(hue, host.targeted_rgb); }
};

// The press develops one pixel of the pressed colour through the stages below the
// colour stage, at the pressed point, and the developed colour (not the pressed one)
// picks the ranges.
TEST_F(ColorPanelTest, APressSamplesTheColourEnteringTheColourStage) {
    struct Case {
        const char* name;
        int page;
        double gain;  // of the stand-in develop
        uint32_t stages;
        std::vector<std::pair<int, int>> moved;  // range and its value after 20 px up
    } cases[] = {
        // Pressed on green (hue 105): the develop leaves it, green moves, cyan a quarter.
        {"hue page, as pressed", 0, 1.0, 0x7F, {{kGreen, 20}, {kCyan, 5}}},
        // The develop brightens it to (1, 1, 0.8), a yellow of hue 60.
        {"hue page, developed to yellow", 0, 4.0, 0x7F, {{kYellow, 20}, {kGreen, 3}}},
        {"saturation page", 1, 4.0, 0x7F, {{kYellow, 20}, {kGreen, 3}}},
        {"luminance page", 2, 4.0, 0x7F, {{kYellow, 20}, {kGreen, 3}}},
        {"black and white: without saturation and vibrance", 3, 4.0, 0x3F, {{kYellow, 20}, {kGreen, 3}}},
        {"developed to white: no colour, no drag", 0, 10.0, 0x7F, {}},
    };
    for (const Case& c : cases) {
        SelectPage(c.page);
        int* values = c.page == 0 ? host.settings.color_hue : c.page == 1 ? host.settings.color_sat
                    : c.page == 2 ? host.settings.color_lum : host.settings.color_bw;
        std::fill(values, values + kColorRangeCount, 0);
        panel.RefreshPanels();
        host.targeted_rgb[0] = 0.25;
        host.targeted_rgb[1] = 0.4;
        host.targeted_rgb[2] = 0.2;
        host.targeted_point = {12, 34};
        host.develop_gain = c.gain;
        host.develop_mask = 0;
        TargetedDrag({20});
        EXPECT_EQ(host.develop_mask, c.stages) << c.name;
        EXPECT_EQ(host.develop_at.x, 12) << c.name;
        EXPECT_EQ(host.develop_at.y, 34) << c.name;
        int expected[kColorRangeCount] = {};
        for (const auto& [range, value] : c.moved) expected[range] = value;
        for (int i = 0; i < kColorRangeCount; ++i) EXPECT_EQ(values[i], expected[i]) << c.name << " range " << i;
    }
}

TEST_F(ColorPanelTest, ATargetedDragIsOneStepNamedAfterTheNearestRange) {
    struct Case {
        const char* name;
        double hue;
        std::vector<int> deltas;
        std::vector<std::string> steps;
        std::pair<std::string, std::string> row;  // the added history row
        std::vector<std::pair<int, int>> values;  // range and its hue value after the drag
    } cases[] = {
        {"yellow up 30", 60, {10, 20, 30}, {"step 37 Yellow Hue,+30"}, {"Color: Yellow Hue", "+30"},
         {{kYellow, 30}, {kGreen, 5}}},
        {"150 px up stops at the limit", 60, {150}, {"step 37 Yellow Hue,+100"}, {"Color: Yellow Hue", "+100"},
         {{kYellow, 100}, {kGreen, 25}}},
        {"down and back to where it began", 90, {-20, 0}, {}, {}, {{kGreen, 0}}},
        {"pressed and released", 90, {}, {}, {}, {{kGreen, 0}}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < kColorRangeCount; ++i) host.settings.color_hue[i] = 0;
        panel.RefreshPanels();
        const int64_t rows = host.history.GetCount();
        host.log.clear();
        PressOnHue(c.hue);
        TargetedDrag(c.deltas);
        EXPECT_EQ(Steps(), c.steps) << c.name;
        EXPECT_EQ(host.history.GetCount(), rows + static_cast<int64_t>(c.steps.size())) << c.name;
        if (!c.steps.empty()) {
            EXPECT_EQ(LastRow(), c.row) << c.name;
        }
        for (const auto& [range, value] : c.values) {
            EXPECT_EQ(host.settings.color_hue[range], value) << c.name << " range " << range;
            EXPECT_EQ(Slider(range).position, value) << c.name << " range " << range;
        }
        EXPECT_EQ(host.Entries("begin").size(), 1u) << c.name;
        EXPECT_EQ(host.Entries("end").size(), 1u) << c.name;
    }
}

// Whether a targeted drag is a step depends on all eight ranges, not only on the one
// that names it: an edit always is (a step, the document marked modified), a press
// without a change never.
TEST_F(ColorPanelTest, ATargetedDragIsAStepWhenAnyRangeMoved) {
    struct Case {
        const char* name;
        int yellow;  // before the drag
        std::vector<int> deltas;
        std::vector<std::string> steps;
        int yellow_after, green_after;
    } cases[] = {
        {"yellow ends at 0, green moved", -30, {30}, {"step 37 Yellow Hue,0"}, 0, 5},
        {"yellow at its limit, only green moves", 100, {30}, {"step 37 Yellow Hue,+100"}, 100, 5},
        {"pressed and released on a changed yellow", 50, {}, {}, 50, 0},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < kColorRangeCount; ++i) host.settings.color_hue[i] = 0;
        host.settings.color_hue[kYellow] = c.yellow;
        panel.RefreshPanels();
        host.log.clear();
        host.modified = false;
        PressOnHue(60);
        TargetedDrag(c.deltas);
        EXPECT_EQ(Steps(), c.steps) << c.name;
        EXPECT_EQ(host.modified, !c.steps.empty()) << c.name;
        EXPECT_EQ(host.settings.color_hue[kYellow], c.yellow_after) << c.name;
        EXPECT_EQ(host.settings.color_hue[kGreen], c.green_after) << c.name;
    }
}

TEST_F(ColorPanelTest, PressesThatStartNoDrag) {
    struct Case {
        const char* name;
        double rgb[3];
        bool sample;
    } cases[] = {
        {"a grey", {0.4, 0.4, 0.4}, true},
        {"no sample under the pointer", {1, 0, 0}, false},
    };
    for (const Case& c : cases) {
        host.log.clear();
        std::copy(c.rgb, c.rgb + 3, host.targeted_rgb);
        host.targeted_has_sample = c.sample;
        TargetedDrag({40});
        EXPECT_TRUE(host.Entries("begin").empty()) << c.name;
        EXPECT_TRUE(Steps().empty()) << c.name;
        for (int i = 0; i < kColorRangeCount; ++i) EXPECT_EQ(host.settings.color_hue[i], 0) << c.name;
    }
}

// The targeted drag moves the page shown: here the luminance values.
TEST_F(ColorPanelTest, ATargetedDragEditsTheShownPage) {
    SelectPage(2);
    PressOnHue(0);
    TargetedDrag({-25});
    EXPECT_EQ(host.settings.color_lum[kRed], -25);
    EXPECT_EQ(host.settings.color_hue[kRed], 0);
    EXPECT_EQ(Steps(), std::vector<std::string>{"step 37 Red Luminance,-25"});
}

TEST_F(ColorPanelTest, ASliderDragNamesItsRangeAndPage) {
    Drag(Slider(kRed), {10, 20});
    SelectPage(1);
    Drag(Slider(6), {-35});
    EXPECT_EQ(Steps(), (std::vector<std::string>{"step 37 Red Hue,+20", "step 37 Purple Saturation,-35"}));
    EXPECT_EQ(LastRow(), (std::pair<std::string, std::string>{"Color: Purple Saturation", "-35"}));
    EXPECT_EQ(host.settings.color_hue[kRed], 20);
    // Row 6 is labelled purple and kept in the record's range 6.
    EXPECT_EQ(host.settings.color_sat[6], -35);
}

TEST_F(ColorPanelTest, PagesAndBlackAndWhite) {
    host.settings.color_lum[kCyan] = 40;
    host.settings.color_bw[kCyan] = -60;
    host.on_history_changed = [this] { panel.RefreshPanels(); };
    // Another colour page: shown, not recorded.
    SelectPage(2);
    EXPECT_EQ(host.settings.color_type, 2);
    EXPECT_EQ(Slider(kCyan).position, 40);
    EXPECT_TRUE(Steps().empty());
    // Black and white on and off: a step each.
    SelectPage(3);
    EXPECT_EQ(host.settings.color_type, 3);
    EXPECT_EQ(Slider(kCyan).position, -60);
    SelectPage(0);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"step 38 Yes", "step 38 No"}));
    EXPECT_EQ(LastRow(), (std::pair<std::string, std::string>{"Black & White", "No"}));
    // Undo while the colour page shows: black and white returns with its page.
    host.StepHistory(-1);
    EXPECT_EQ(host.settings.color_type, 3);
    EXPECT_TRUE(color.radios[3].GetCheck());
    EXPECT_EQ(Slider(kCyan).position, -60);
    // Undo again: the page the opened record holds is shown.
    host.StepHistory(-1);
    EXPECT_EQ(host.settings.color_type, 0);
    EXPECT_TRUE(color.radios[0].GetCheck());
    EXPECT_FALSE(color.radios[3].GetCheck());
    EXPECT_EQ(Slider(kCyan).position, 0);
}

TEST_F(ColorPanelTest, TheTargetedButtonSwitchesTheToolsAndLetsGo) {
    color.SendMessage(WM_COMMAND, CSubPanel_Color::kTargetedId);
    EXPECT_EQ(color.targeted_light.on, 1);
    EXPECT_EQ(host.log, (std::vector<std::string>{"tools off 0", "detach pickers", "attach targeted"}));
    color.SendMessage(WM_COMMAND, CSubPanel_Color::kTargetedId);
    EXPECT_EQ(color.targeted_light.on, 0);
    EXPECT_EQ(host.log.back(), "remove targeted");
    // Another tool took over: the button lets go without removing anything.
    color.SendMessage(WM_COMMAND, CSubPanel_Color::kTargetedId);
    host.log.clear();
    color.SendMessage(kNotice, 101, 0);
    EXPECT_EQ(color.targeted_light.on, 0);
    EXPECT_EQ(color.targeted_button.forced_hot, 0);
    EXPECT_TRUE(host.log.empty());
}

TEST_F(ColorPanelTest, TheTooltipNamesThePage) {
    struct Case {
        int page;
        const char* tip;
    } cases[] = {
        {0, "Hue: drag up or down on the photo to adjust the tone under the pointer"},
        {1, "Saturation: drag up or down on the photo to adjust the tone under the pointer"},
        {3, "Luminance: drag up or down on the photo to adjust the tone under the pointer"},  // the grey level
    };
    for (const Case& c : cases) {
        SelectPage(c.page);
        EXPECT_EQ(Narrow(color.targeted_button.tooltip_text), c.tip);
    }
}

}  // namespace
