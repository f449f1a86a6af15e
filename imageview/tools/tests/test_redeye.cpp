// The red-eye tool on a photo in an image window, driven by real pointer input: eyes
// made by drags (never by a click, nor by the thumb buttons), moved off the photo and
// deleted, selection after deletes, the panel's sliders, and the context menu that the
// marks tools share.
#include "imageview/tools/redeye_panel.h"
#include "imageview/tools/tests/retouch_host.h"
#include "imageview/tools/tool_support.h"
#include "platform/window/menu.h"

namespace {

using namespace ivtest;
using LVCTRL::IMGWND_TOOL::CRedeyeTool;
namespace tool_support = LVCTRL::IMGWND_TOOL;

class Redeye : public ToolOnPhoto<CRedeyeTool, LVCTRL::CRedeyePanel> {};

TEST_F(Redeye, DragsMakeEyesAndAClickMakesNone) {
    Click({100, 100});
    EXPECT_TRUE(tool.eyes.empty());
    Drag({100, 100}, {101, 100});  // short: at least 2m + 1 = 11 across at 1:1 (m = 5)
    ASSERT_EQ(tool.eyes.size(), 1u);
    EXPECT_EQ(tool.eyes[0].width, 11);
    EXPECT_EQ(tool.eyes[0].height, 11);
    EXPECT_EQ(tool.eyes[0].x, 95);
    Drag({200, 150}, {220, 140});  // grows about the press point
    ASSERT_EQ(tool.eyes.size(), 2u);
    EXPECT_EQ(tool.eyes[1].x, 180);
    EXPECT_EQ(tool.eyes[1].width, 41);
    EXPECT_EQ(tool.eyes[1].y, 140);
    EXPECT_EQ(tool.eyes[1].height, 21);
    EXPECT_EQ(tool.selected_index, 1);
    EXPECT_EQ(tool.eyes[1].pupil, 50);
    EXPECT_EQ(tool.eyes[1].darken, 100);
}

TEST_F(Redeye, AnEyeDraggedOffThePhotoIsDeletedAndDeletingTheLastSelectsTheNewLast) {
    Drag({100, 100}, {110, 110});
    Drag({300, 200}, {310, 210});
    Drag({300, 200}, {300 + 500, 200});  // moved by its middle, beyond the right edge
    ASSERT_EQ(tool.eyes.size(), 1u);
    EXPECT_EQ(tool.selected_index, 0);
    Drag({200, 50}, {205, 55});
    ASSERT_EQ(tool.eyes.size(), 2u);
    EXPECT_EQ(tool.OnKeyDown(VK_DELETE, 1, 0), 1);
    EXPECT_EQ(tool.eyes.size(), 1u);
    EXPECT_EQ(tool.selected_index, 0);
}

TEST_F(Redeye, SlidersActOnTheSelectedEyeOrOnlyOnTheCurrentValues) {
    panel.pupil_slider.SetPos(20);
    panel.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 20), reinterpret_cast<LPARAM>(panel.pupil_slider.m_hWnd));
    panel.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 20), reinterpret_cast<LPARAM>(panel.pupil_slider.m_hWnd));
    EXPECT_EQ(tool.current_pupil, 20);
    Drag({100, 100}, {110, 110});  // a new eye starts at 50 and moves the slider there
    EXPECT_EQ(tool.eyes[0].pupil, 50);
    EXPECT_EQ(panel.pupil_slider.position, 50);
    panel.darken_slider.SetPos(35);
    panel.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 35), reinterpret_cast<LPARAM>(panel.darken_slider.m_hWnd));
    EXPECT_EQ(tool.eyes[0].darken, 35);
    EXPECT_EQ(tool.infos[0].darken, 35);
    EXPECT_TRUE(wnd.in_preview);  // the correction follows the slider
    panel.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 35), reinterpret_cast<LPARAM>(panel.darken_slider.m_hWnd));
    EXPECT_FALSE(wnd.in_preview);
}

// Escape or a closed photo switches the tool off mid-drag: the drag's preview ends.
TEST_F(Redeye, SwitchedOffMidDragTheLivePreviewEnds) {
    wtest::Move(Widget(), {100, 100});
    wtest::Press(Widget(), {100, 100});
    wtest::Move(Widget(), {120, 120}, Qt::LeftButton);
    ASSERT_TRUE(wnd.in_preview);
    wnd.RemoveTool(&tool, 1);
    EXPECT_FALSE(wnd.in_preview);
    wtest::Release(Widget(), {120, 120});
    EXPECT_FALSE(wnd.in_preview);
}

TEST_F(Redeye, MouseButtonsEightAndNineMakeNoEye) {
    for (Qt::MouseButton b : {Qt::BackButton, Qt::ForwardButton}) {
        wtest::Press(Widget(), {100, 100}, b);
        wtest::Move(Widget(), {140, 140}, b);
        wtest::Release(Widget(), {140, 140}, b);
    }
    EXPECT_TRUE(tool.eyes.empty());
}

// The menu of the red-eye and blemish tools: Delete only over a mark, Apply where offered.
TEST(MarkMenu, ItemsFollowTheMarkUnderThePointerAndTheOfferOfApply) {
    using tool_support::MARK_MENU_APPLY, tool_support::MARK_MENU_RESET, tool_support::MARK_MENU_DELETE;
    const struct {
        bool with_apply, over_mark;
        std::vector<UINT> ids;  // 0: a separator
    } cases[] = {{true, true, {MARK_MENU_APPLY, MARK_MENU_RESET, 0, MARK_MENU_DELETE}},
                 {true, false, {MARK_MENU_APPLY, MARK_MENU_RESET}},
                 {false, true, {MARK_MENU_RESET, 0, MARK_MENU_DELETE}},
                 {false, false, {MARK_MENU_RESET}}};
    for (const auto& c : cases) {
        CMenu menu;
        ASSERT_TRUE(menu.CreatePopupMenu());
        tool_support::BuildMarkMenu(menu, c.with_apply, c.over_mark);
        std::vector<UINT> ids;
        for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
            ids.push_back(menu.GetMenuItemID(i));
            std::wstring text;
            menu.GetMenuString(UINT(i), text, MF_BYPOSITION);
            EXPECT_EQ(text.empty(), ids.back() == 0) << i;
            EXPECT_NE(text.rfind(L"IDS_", 0), 0u) << i;
        }
        EXPECT_EQ(ids, c.ids) << c.with_apply << c.over_mark;
    }
}

TEST_F(Redeye, MenuCommandsDeleteTheEyeResetAndApply) {
    Drag({100, 100}, {110, 110});
    Drag({300, 200}, {310, 210});
    tool.RunMenuCommand(tool_support::MARK_MENU_DELETE, 0);
    ASSERT_EQ(tool.eyes.size(), 1u);
    EXPECT_EQ(tool.eyes[0].x, 290);
    tool.ownerWnd = &top;  // the host logs the notices it is sent
    Log().clear();
    tool.RunMenuCommand(tool_support::MARK_MENU_APPLY, -1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"NOTICE " + std::to_string(LVCTRL::IMGWND_TOOL::REDEYE_NOTICE_APPLY)}));
    tool.RunMenuCommand(tool_support::MARK_MENU_RESET, -1);
    EXPECT_TRUE(tool.eyes.empty());
}

}  // namespace
