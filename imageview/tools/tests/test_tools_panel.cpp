// The tools strip: rows and button placement, option panels shown and hidden with the
// strip's height following, and the commands sent for toggles, one-shot buttons and a
// panel that reports done, as the application's command target receives them.
#include "imageview/tools/tools_panel.h"
#include "imageview/tests/imgwnd_host.h"
#include "ui/controls/panel_messages.h"

namespace {

using namespace ivtest;
using Seq = std::vector<std::string>;

class CommandLog : public CWnd {
public:
    Seq commands;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM) override {
        commands.push_back(std::to_string(LOWORD(wParam)));
        return TRUE;
    }
};

class FixedPanel : public LVCTRL::CSubPanel {
public:
    int refreshed = 0;
    int CalcHeight(ThemeFontSet*) override { return 60; }
    void UpdateControls() override { ++refreshed; }
};

class ToolsStrip : public ::testing::Test {
protected:
    CommandLog target;
    LVCTRL::CDpiAwareImage normal, hot;
    FixedPanel crop_panel, straighten_panel;
    LVCTRL::CToolsPanel strip;
    enum { kRotateLeft, kCrop, kStraighten };

    void SetUp() override {
        ASSERT_TRUE(target.CreateEx(0, nullptr, nullptr, WS_POPUP | WS_VISIBLE, {0, 0, 400, 400}, nullptr, 0));
        strip.command_target = &target;
        ASSERT_TRUE(strip.Create(0, 0, 300, &target, 1));
        ASSERT_EQ(strip.AddToolButton(&normal, &hot, 211, nullptr, L"Rotate left", 0), kRotateLeft);
        ASSERT_EQ(strip.AddToolButton(&normal, &hot, 215, &crop_panel, L"Crop", 1), kCrop);
        ASSERT_EQ(strip.AddToolButton(&normal, &hot, 216, &straighten_panel, L"Straighten", 1), kStraighten);
    }
    void TearDown() override {
        strip.DestroyWindow();
        target.DestroyWindow();
    }
    int Height() const { return strip.client_size[1]; }
    void Click(int index) {
        const RECT& r = strip.tools[size_t(index)].rect;
        const QPoint p{int(r.left + 3), int(r.top + 3)};
        wtest::Press(strip.GetWidget(), p);
        wtest::Release(strip.GetWidget(), p);
    }
};

TEST_F(ToolsStrip, RowsGrowTheStripAndButtonsShareTheirRowEvenly) {
    EXPECT_EQ(strip.row_count, 2);
    EXPECT_EQ(Height(), 2 * (1 + 32) + 4);
    EXPECT_EQ(strip.AddToolButton(nullptr, &hot, 217, nullptr, L"", 1), -1);
    // Row 1 holds two buttons in 296 pixels: gaps of (296 - 64) / 4 = 58 on each side.
    EXPECT_EQ(strip.tools[kCrop].rect.left, 2 + 58);
    EXPECT_EQ(strip.tools[kStraighten].rect.left, 2 + 32 + 3 * 58);
    EXPECT_EQ(strip.tools[kStraighten].rect.top, 2 + 33);
    EXPECT_EQ(strip.tools[kRotateLeft].rect.left, 2 + (296 - 32) / 2);
    strip.AddToolButton(&normal, &hot, 222, nullptr, L"", 7);  // beyond the rows: one more
    EXPECT_EQ(strip.row_count, 3);
    EXPECT_EQ(strip.tools.back().row, 2);
    EXPECT_EQ(Height(), 3 * 33 + 4);
}

TEST_F(ToolsStrip, TogglesShowPanelsAndSendTheirCommands) {
    const int rows_only = Height();
    Click(kCrop);
    EXPECT_EQ(target.commands, (Seq{"215"}));
    EXPECT_EQ(strip.GetActiveToolCommand(), 215u);
    EXPECT_TRUE(crop_panel.IsWindowVisible());
    EXPECT_EQ(crop_panel.refreshed, 1);
    EXPECT_EQ(Height(), rows_only + 60 + 4);
    // The pressed crop button again: released, hidden, shrunk, 215 once more.
    Click(kCrop);
    EXPECT_EQ(target.commands, (Seq{"215", "215"}));
    EXPECT_FALSE(crop_panel.IsWindowVisible());
    EXPECT_EQ(Height(), rows_only);
    EXPECT_EQ(strip.GetActiveToolCommand(), 0u);
    // Another toggle while crop is on: crop's panel goes without its command being sent.
    Click(kCrop);
    Click(kStraighten);
    EXPECT_EQ(target.commands, (Seq{"215", "215", "215", "216"}));
    EXPECT_FALSE(crop_panel.IsWindowVisible());
    EXPECT_TRUE(straighten_panel.IsWindowVisible());
    EXPECT_EQ(strip.pressed_index, kStraighten);
}

TEST_F(ToolsStrip, AOneShotButtonSwitchesTheToolOffFirst) {
    Click(kCrop);
    Click(kRotateLeft);
    EXPECT_EQ(target.commands, (Seq{"215", "215", "211"}));
    EXPECT_FALSE(crop_panel.IsWindowVisible());
    EXPECT_EQ(strip.pressed_index, -1);
    EXPECT_EQ(strip.active, 0);
}

TEST_F(ToolsStrip, APanelThatIsDoneReleasesItsButtonOnce) {
    const int rows_only = Height();
    Click(kCrop);
    crop_panel.NotifyParentClose();
    crop_panel.NotifyParentClose();
    EXPECT_EQ(target.commands, (Seq{"215", "215"}));
    EXPECT_EQ(strip.GetActiveToolCommand(), 0u);
    EXPECT_EQ(Height(), rows_only);
    // The application presses a button without a command going out.
    strip.SetToolPressed(kStraighten, 1, 0);
    EXPECT_EQ(target.commands.size(), 2u);
    EXPECT_TRUE(straighten_panel.IsWindowVisible());
}

}  // namespace

TEST_F(ToolsStrip, AStripMadeWithItsRowsUnderA144DpiWindowHasRoomForThem) {
    LVCTRL::CBaseWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, nullptr, nullptr, WS_POPUP, {0, 0, 600, 600}, nullptr, 0));
    RECT r{0, 0, 600, 600};
    frame.SendMessage(WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&r));
    LVCTRL::CToolsPanel late;
    late.AddToolButton(&normal, &hot, 211, nullptr, L"", 0);
    late.AddToolButton(&normal, &hot, 215, nullptr, L"", 1);
    ASSERT_TRUE(late.Create(0, 0, 300, &frame, 2));
    // Two rows of 48-pixel buttons with their 2-pixel gaps and 3-pixel margins.
    EXPECT_EQ(late.client_size[1], 2 * (2 + 48) + 2 * 3);
    late.DestroyWindow();
    frame.DestroyWindow();
}
