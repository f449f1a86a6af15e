// The regional right panel: the navigator's saved state, the four mask tools with their
// shortcuts, only Apply at the bottom, and the mask panel following the sub-panel.
#include "editor/tests/regional_panel_fixture.h"
#include "ui/controls/panel_support.h"
#include "ui/controls/tests/modal_script.h"

namespace {

using RegionalRightPanelTest = RegionalPanelTest;

TEST_F(RegionalRightPanelTest, TheToolStripHoldsTheFourMaskTools) {
    // Fatal on a wrong count, because the loop indexes the strip by number.
    ASSERT_EQ(panel.tools.tools.size(), 4u);
    const char* tips[] = {"[G]Gradient Mask", "[B]Mask Brush", "[L]Lasso Mask", "[Q]Quick Selection"};
    for (size_t i = 0; i < 4; ++i) {
        // The strip must keep the order of kMaskToolButtons, as commands are compared index by
        // index.
        EXPECT_EQ(panel.tools.tools[i].command, kMaskToolButtons[i].command);
        EXPECT_EQ(Narrow(panel.tools.tools[i].tooltip), tips[i]);
        EXPECT_EQ(panel.tools.tools[i].row, 0);
    }
}

TEST_F(RegionalRightPanelTest, TheBottomBarShowsOnlyApply) {
    // The bar still owns its first button; it is only hidden.
    EXPECT_FALSE(panel.apply_bar.first_button.IsWindowVisible());
    EXPECT_TRUE(panel.apply_bar.second_button.IsWindowVisible());
    ctest::Click(panel.apply_bar.second_button);
    EXPECT_EQ(host.Entries("apply").size(), 1u);
}

TEST_F(RegionalRightPanelTest, TheMaskPanelIsThreePixelsHigherThanItsSubPanel) {
    // Measures both windows afresh at each call, since the heights change when masks are added.
    const auto heights = [&] {
        const RECT outer = RectInParent(&panel.mask_panel), inner = RectInParent(&mask);
        return std::pair<int, int>(outer.bottom - outer.top, inner.bottom - inner.top);
    };
    auto [outer, inner] = heights();
    EXPECT_EQ(outer, inner + CMaskPanel::kExtraHeight);
    // Two more masks make both taller.
    host.SendCommand(242);
    host.SendCommand(242);
    // The heights are read again only after pending window work has run.
    wtest::Pump();
    auto [outer2, inner2] = heights();
    EXPECT_GT(inner2, inner);
    EXPECT_EQ(outer2, inner2 + CMaskPanel::kExtraHeight);
    EXPECT_EQ(inner2, mask.CalcHeight(mask.ContextInUse()->font_set));
}

TEST(RegionalRightPanelStateTest, TheNavigatorOpensAsSaved) {
    // Each saved value is tried and then flipped: a saved 0 opens collapsed, is expanded, and must
    // be saved as 1.
    for (int expanded : {0, 1}) {
        FakeEditorHost host;
        host.step = 1;
        // Set before the panel is created, which is when the state is read.
        host.panel_states[CRightPanel_Regional::kNavigatorState] = expanded;
        LVCTRL::CD2DBaseWnd top;
        ASSERT_TRUE(top.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, 340, 1200}, L"host", nullptr, 0));
        CRightPanel_Regional panel(&host);
        ASSERT_TRUE(panel.Create(&top, 1));
        EXPECT_EQ(panel.navigator.part.collapsed, expanded ? 0 : 1) << expanded;
        panel.navigator.part.collapsed ? panel.navigator.part.Expand() : panel.navigator.part.Collapse();
        panel.SavePanelStates();
        EXPECT_EQ(host.panel_states[CRightPanel_Regional::kNavigatorState], expanded ? 0 : 1);
        top.DestroyWindow();
    }
}

}  // namespace
