// The crop tool and its panel: ratio fitting and labels as tables, the user list's
// rules, frames drawn, moved and resized by real pointer input on a fitted photo, the
// context menu's choices, the panel's combo box in step with the tool both ways, and the
// ratio dialog's reading of what was typed (under a German locale too).
#include <clocale>
#include <cmath>

#include "imageview/tests/imgwnd_host.h"
#include "imageview/tools/crop_panel.h"
#include "platform/window/menu.h"
#include "ui/controls/panel_messages.h"

namespace {

using namespace ivtest;
using LVCTRL::IMGWND_TOOL::CCroper;
using LVCTRL::IMGWND_TOOL::FitSizeToRatio;
using LVCTRL::IMGWND_TOOL::FormatRatioLabel;
namespace crop = LVCTRL::IMGWND_TOOL;
using Seq = std::vector<std::string>;

// A parent that counts the panels' "done".
class PanelParent : public CWnd {
public:
    int done = 0;

protected:
    LRESULT WindowProc(UINT m, WPARAM wp, LPARAM lp) override {
        if (m == WM_LV_SUBPANEL_DONE) ++done;
        return CWnd::WindowProc(m, wp, lp);
    }
};

TEST(CropRatios, FitTakesTheLargestCandidateInEitherOrientation) {
    struct Case {
        float W, H, x;
        int limit_w, limit_h;
        SIZE expected;
    } cases[] = {
        {6000, 4000, 16.0f / 9, 6000, 4000, {6000, 3375}},  // landscape 16:9
        {4000, 6000, 9.0f / 16, 4000, 6000, {3375, 6000}},  // portrait: 9:16 wins
        {1000, 1000, 9.0f / 16, 1000, 1000, {1000, 562}},   // square: the landscape candidate wins the tie
        {300, 200, 1.0f, 300, 200, {200, 200}},
        {300.9f, 200.9f, 1.0f, 300, 200, {200, 200}},       // the given sides are truncated
        {5, 5, 1000.0f, 5, 5, {5, 1}},                      // sides at least 1
        {600, 400, 1.0f, 100, 50, {100, 50}},               // limited to the image, each side apart
        {600, 400, NAN, 600, 400, {600, 400}},              // no ratio: the size stays
        {600, 400, INFINITY, 600, 400, {600, 400}},
    };
    for (const Case& c : cases) {
        const SIZE s = FitSizeToRatio(c.W, c.H, c.x, c.limit_w, c.limit_h);
        EXPECT_EQ(s.cx, c.expected.cx) << c.W << "x" << c.H << " at " << c.x;
        EXPECT_EQ(s.cy, c.expected.cy) << c.W << "x" << c.H << " at " << c.x;
    }
}

TEST(CropRatios, LabelsPutTheLargerSideFirstWithHundredthsWhenThereAreAny) {
    const struct {
        Gdiplus::PointF ratio;
        const wchar_t* label;
    } cases[] = {{{1, 1}, L"1 : 1"},      {{3, 2}, L"3 : 2"},      {{2, 3}, L"3 : 2"},
                 {{11, 8.5f}, L"11 : 8.50"}, {{5, 3.5f}, L"5 : 3.50"}, {{1.05f, 7}, L"7 : 1.05"},
                 {{21, 9}, L"21 : 9"}};
    for (const auto& c : cases) EXPECT_EQ(FormatRatioLabel(c.ratio), c.label);
    CCroper tool;
    ASSERT_EQ(tool.builtin_ratios.size(), 12u);
    EXPECT_EQ(FormatRatioLabel(tool.builtin_ratios[10]), L"16 : 9");
}

TEST(CropRatios, CustomRatiosReuseBuiltInsKeepTenAndRefuseWhatIsNoNumber) {
    CCroper tool;
    EXPECT_EQ(tool.AddCustomRatio(2, 3), 2);  // the built-in 3:2
    EXPECT_TRUE(tool.user_ratios.empty());
    EXPECT_EQ(tool.ratio_mode, crop::CROP_RATIO_LIST);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(tool.AddCustomRatio(float(20 + i), 7), 12);
    ASSERT_EQ(tool.user_ratios.size(), 10u);
    EXPECT_EQ(tool.user_ratios.front().Y, 30.0f);  // newest first, short side first
    EXPECT_EQ(tool.user_ratios.front().X, 7.0f);
    EXPECT_EQ(tool.user_ratios.back().Y, 21.0f);  // 20:7, the oldest, is gone
    // An existing user entry is selected where it is.
    EXPECT_EQ(tool.AddCustomRatio(7, 25), 12 + 5);
    EXPECT_EQ(tool.user_ratios.front().Y, 30.0f);
    for (float bad : {0.0f, -1.0f, NAN, INFINITY}) {
        tool.SetRatioMode(crop::CROP_RATIO_ORIGINAL, 0);
        EXPECT_EQ(tool.AddCustomRatio(bad, 2), -1) << bad;
        EXPECT_EQ(tool.AddCustomRatio(2, bad), -1) << bad;
        EXPECT_EQ(tool.ratio_mode, crop::CROP_RATIO_FREE) << bad;
        EXPECT_EQ(tool.user_ratios.size(), 10u);
    }
}

TEST(CropRatios, SelectTakesTheExactOrNearestEntry) {
    CCroper tool;
    tool.AddCustomRatio(7, 3);
    const struct {
        Gdiplus::PointF ratio;
        int64_t index;
    } cases[] = {{{16, 9}, 10}, {{16.0004f, 9}, 10}, {{3, 7}, 12}, {{4.2f, 3.1f}, 3}, {{11, 8.4f}, 8}};
    for (const auto& c : cases) {
        tool.SetRatioMode(crop::CROP_RATIO_FREE, 0);
        tool.SelectRatio(c.ratio);
        EXPECT_EQ(tool.ratio_mode, crop::CROP_RATIO_LIST);
        EXPECT_EQ(tool.list_index, c.index) << c.ratio.X << ":" << c.ratio.Y;
    }
    tool.SetRatioMode(crop::CROP_RATIO_FREE, 0);
    tool.SelectRatio({0, 9});
    EXPECT_EQ(tool.ratio_mode, crop::CROP_RATIO_FREE);
}

// The tool on a fitted 6000 x 4000 photo, with its notices logged.
class CropTool : public Host {
protected:
    CCroper tool;
    void SetUp() override {
        Open(640, 480);
        top.on_notice = [](WPARAM, LPARAM) { return LRESULT(0); };
        tool.ownerWnd = &top;
        // A flat grey photo, filled row by row (a per-pixel fill of 24 MP is slow).
        images.push_back(std::make_unique<CImageDataInfo>(6000, 4000, 3, 1, IMAGE_STORAGE_BUFFER));
        for (int y = 0; y < 4000; ++y) std::memset(images.back()->GetPixelPtr(0, y), 90, 6000 * 3);
        ASSERT_EQ(wnd.SetImage(images.back().get(), nullptr, nullptr, nullptr), 1);
        wnd.AddTool(&tool);
        tool.OnImageSet();
        Log().clear();
    }
    void TearDown() override {
        wnd.RemoveAllTools();
        Host::TearDown();
    }
    QPoint Corner(int i) const {
        const RECT& r = tool.corner_hit[i];
        return {int((r.left + r.right) / 2), int((r.top + r.bottom) / 2)};
    }
    void Drag(QPoint from, QPoint to) {
        wtest::Press(Widget(), from);
        // The first step stays in the window: the drag (and the capture) begins there.
        wtest::Move(Widget(), from + QPoint(to.x() > from.x() ? 1 : -1, 0), Qt::LeftButton);
        wtest::Move(Widget(), {(from.x() + to.x()) / 2, (from.y() + to.y()) / 2}, Qt::LeftButton);
        wtest::Move(Widget(), to, Qt::LeftButton);
        wtest::Release(Widget(), to);
    }
    static std::string Str(const RECT& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }
};


TEST_F(CropTool, AttachingFitsANewImageTakesItWholeAndRatiosAnchorTopLeft) {
    EXPECT_EQ(wnd.zoom_mode, LVCTRL::ImgView::ZOOM_FIT);
    EXPECT_LE(wnd.scale, 1.0);
    EXPECT_EQ(Str(tool.crop_rect), "0,0,6000,4000");
    EXPECT_EQ(tool.frame_rect.left, wnd.origin_x);
    EXPECT_EQ(tool.frame_rect.top, wnd.origin_y);
    tool.SetRatioMode(crop::CROP_RATIO_LIST, 10);  // 16:9
    EXPECT_EQ(Str(tool.crop_rect), "0,0,6000,3375");
    EXPECT_EQ(Log(), (Seq{"NOTICE 104"}));
    tool.SetRatioMode(crop::CROP_RATIO_LIST, 0);  // 1:1
    EXPECT_EQ(Str(tool.crop_rect), "0,0,4000,4000");
    tool.Reset();
    EXPECT_EQ(tool.ratio_mode, crop::CROP_RATIO_ORIGINAL);
    EXPECT_EQ(Str(tool.crop_rect), "0,0,6000,4000");
}

TEST_F(CropTool, APressInsideAWholeFrameDrawsANewOneAndAFrameInsideMoves) {
    const QPoint a{wnd.origin_x + 100, wnd.origin_y + 80}, b{wnd.origin_x + 300, wnd.origin_y + 200};
    tool.SetRatioMode(crop::CROP_RATIO_FREE, 0);
    Log().clear();
    Drag(a, b);
    EXPECT_EQ(tool.drag_state, 0);
    const RECT drawn = tool.crop_rect;
    EXPECT_EQ(drawn.left, tool.WindowToImageX(a.x()));
    EXPECT_EQ(drawn.top, tool.WindowToImageY(a.y()));
    EXPECT_EQ(drawn.right, tool.WindowToImageX(b.x() + 1));
    EXPECT_EQ(drawn.bottom, tool.WindowToImageY(b.y() + 1));
    EXPECT_EQ(Log(), (Seq{"NOTICE 102"}));  // a new frame sends no 103
    // Moving keeps the size exactly and stops at the photo's edge.
    Log().clear();
    Drag({wnd.origin_x + 200, wnd.origin_y + 150}, {wnd.origin_x + 3000, wnd.origin_y + 150});
    EXPECT_EQ(tool.crop_rect.right, 6000);
    EXPECT_EQ(tool.crop_rect.right - tool.crop_rect.left, drawn.right - drawn.left);
    EXPECT_EQ(tool.crop_rect.top, drawn.top);
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().back(), "NOTICE 102");
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "NOTICE 103"), 3);
}

// A frame moved straight down keeps its left edge and its size to the pixel, also when
// it stops at the photo's edge.
TEST_F(CropTool, AFrameMovedDownKeepsItsColumnsAndItsSize) {
    tool.SetRatioMode(crop::CROP_RATIO_LIST, 10);  // 16:9: 6000 x 3375 at the top
    const QPoint middle{(tool.frame_rect.left + tool.frame_rect.right) / 2,
                        (tool.frame_rect.top + tool.frame_rect.bottom) / 2};
    Drag(middle, middle + QPoint(0, 20));
    EXPECT_EQ(tool.crop_rect.left, 0);
    EXPECT_EQ(tool.crop_rect.right, 6000);
    EXPECT_EQ(tool.crop_rect.bottom - tool.crop_rect.top, 3375);
    EXPECT_GT(tool.crop_rect.top, 0);
    Drag(middle, middle + QPoint(0, 400));
    EXPECT_EQ(Str(tool.crop_rect), "0,625,6000,4000");
}

TEST_F(CropTool, CornerDragsKeepTheRatioAndTheFrameOnThePhoto) {
    tool.SetRatioMode(crop::CROP_RATIO_LIST, 2);  // 3:2, the photo's own: the whole photo
    ASSERT_EQ(Str(tool.crop_rect), "0,0,6000,4000");
    // Bottom-right corner towards the middle, then far beyond the photo.
    Drag(Corner(2), Corner(2) - QPoint(150, 20));
    const RECT r = tool.crop_rect;
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_NEAR(double(r.right - r.left) / (r.bottom - r.top), 1.5, 0.01);
    EXPECT_LT(r.right, 6000);
    Drag(Corner(2), Corner(2) + QPoint(900, 900));
    EXPECT_LE(tool.crop_rect.right, 6000);
    EXPECT_LE(tool.crop_rect.bottom, 4000);
    EXPECT_NEAR(double(tool.crop_rect.right) / tool.crop_rect.bottom, 1.5, 0.01);
    // The top-left corner moves towards the bottom-right, and every frame covers a pixel.
    Drag(Corner(0), Corner(2) + QPoint(50, 50));
    EXPECT_GT(tool.crop_rect.right - tool.crop_rect.left, 0);
    EXPECT_GT(tool.crop_rect.bottom - tool.crop_rect.top, 0);
    EXPECT_GE(tool.crop_rect.left, 0);
}

TEST_F(CropTool, EdgeDragWithARatioStaysCentredAndInsideThePhoto) {
    tool.SetRatioMode(crop::CROP_RATIO_LIST, 0);  // 1:1 at the top-left: 4000 x 4000
    const RECT& e = tool.edge_hit[2];
    const QPoint right{int((e.left + e.right) / 2), int((e.top + e.bottom) / 2)};
    Drag(right, right + QPoint(-200, 0));
    const RECT r = tool.crop_rect;
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right - r.left, r.bottom - r.top);
    EXPECT_NEAR((r.top + r.bottom) / 2.0, 2000, 1);
    // The left edge pulled past the photo's edge: the frame stays on the photo.
    const RECT& l = tool.edge_hit[0];
    Drag({int((l.left + l.right) / 2), int((l.top + l.bottom) / 2)}, {0, int((l.top + l.bottom) / 2)});
    EXPECT_GE(tool.crop_rect.left, 0);
    EXPECT_LE(tool.crop_rect.right, 6000);
    EXPECT_GE(tool.crop_rect.top, 0);
    EXPECT_LE(tool.crop_rect.bottom, 4000);
}

// Each edge of a smaller free frame dragged 50 window pixels beyond the photo reaches
// the photo's own edge exactly (right and bottom exclusive), and the others stay; all
// four give the whole photo.
TEST_F(CropTool, EachEdgeDraggedBeyondThePhotoReachesItsEdge) {
    tool.SetRatioMode(crop::CROP_RATIO_FREE, 0);
    const RECT inner{1000, 800, 5000, 3200};
    tool.crop_rect = inner;
    tool.UpdateFrameGeometry();
    const int beyond = 50;
    const int photo_left = wnd.origin_x, photo_top = wnd.origin_y;
    const int photo_right = wnd.origin_x + wnd.visible_width, photo_bottom = wnd.origin_y + wnd.visible_height;
    struct Case {
        const char* name;
        int edge;  // left, top, right, bottom
        const char* after;
    };
    const Case cases[] = {
        {"left", 0, "0,800,5000,3200"},
        {"top", 1, "0,0,5000,3200"},
        {"right", 2, "0,0,6000,3200"},
        {"bottom", 3, "0,0,6000,4000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RECT& e = tool.edge_hit[c.edge];
        const QPoint from{int((e.left + e.right) / 2), int((e.top + e.bottom) / 2)};
        QPoint to = from;
        switch (c.edge) {
            case 0: to.setX(photo_left - beyond); break;
            case 1: to.setY(photo_top - beyond); break;
            case 2: to.setX(photo_right + beyond); break;
            default: to.setY(photo_bottom + beyond); break;
        }
        Drag(from, to);
        EXPECT_EQ(Str(tool.crop_rect), c.after);
    }
}

TEST_F(CropTool, DoubleClickAppliesAndEscapeWithoutAPanelIsStillHandled) {
    wtest::Press(Widget(), {50, 50});
    wtest::Release(Widget(), {50, 50});
    wtest::DoubleClickEvent(Widget(), {50, 50});
    wtest::Release(Widget(), {50, 50});
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "NOTICE 105"), 1);
    EXPECT_EQ(tool.OnKeyDown(VK_ESCAPE, 1, 0), 1);
    EXPECT_EQ(tool.OnKeyDown('A', 1, 0), 0);
}

TEST_F(CropTool, ContextMenuChecksTheChoiceAndItsCommandsAct) {
    tool.AddCustomRatio(7, 3);
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    tool.BuildContextMenu(menu);
    EXPECT_EQ(menu.CheckMenuItem(200, MF_UNCHECKED), UINT(MF_CHECKED));
    EXPECT_EQ(menu.CheckMenuItem(111, MF_UNCHECKED), UINT(MF_UNCHECKED));
    const struct {
        UINT id;
        int mode;
        int64_t index;
    } cases[] = {{3, crop::CROP_RATIO_FREE, 0}, {4, crop::CROP_RATIO_ORIGINAL, 0}, {110, crop::CROP_RATIO_LIST, 10},
                 {200, crop::CROP_RATIO_LIST, 12}, {299, crop::CROP_RATIO_LIST, 12}};
    for (const auto& c : cases) {
        tool.RunMenuCommand(c.id);
        EXPECT_EQ(tool.ratio_mode, c.mode) << c.id;
        EXPECT_EQ(tool.list_index, c.index) << c.id;
    }
    Log().clear();
    tool.RunMenuCommand(1);
    EXPECT_EQ(Log(), (Seq{"NOTICE 105"}));
}

// ---- the ratio dialog's reading ----

TEST(RatioInput, TypedSidesBecomeNumbersFromAHundredthToAHundred) {
    const struct {
        const wchar_t* typed;
        float value;
        const wchar_t* shown;  // null: the edit keeps what was typed
    } cases[] = {{L"0", 1, L"1"},       {L"-3", 1, L"1"},       {L"250", 100, L"100"}, {L"0.004", 0.01f, L"0.01"},
                 {L"2.5", 2.5f, nullptr}, {L"3", 3, nullptr},   {L"nan", 1, L"1"},     {L"inf", 1, L"1"},
                 {L"-inf", 1, L"1"},    {L"1e309", 1, L"1"},    {L"", 1, L"1"},        {L"2,5", 1, L"1"},
                 {L"12abc", 1, L"1"},   {L"100.001", 100, L"100"}};
    const char* saved = std::setlocale(LC_ALL, nullptr);
    const std::string restore = saved ? saved : "C";
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        if (!std::setlocale(LC_ALL, locale)) continue;  // not installed here
        for (const auto& c : cases) {
            std::wstring shown;
            EXPECT_EQ(LVCTRL::ValidateRatioText(c.typed, &shown), c.value) << locale;
            EXPECT_EQ(shown, c.shown ? c.shown : L"") << locale;
        }
    }
    std::setlocale(LC_ALL, restore.c_str());
}

// ---- the panel ----

class CropPanelTest : public CropTool {
protected:
    struct Panel : LVCTRL::CCropPanel {
        INT_PTR answer = IDCANCEL;
        float w = 1, h = 1;
        int asked = 0;
        INT_PTR AskRatio(float* width, float* height) override {
            ++asked;
            *width = w, *height = h;
            return answer;
        }
    } panel;
    PanelParent side;
    void SetUp() override {
        CropTool::SetUp();
        panel.tool = &tool;
        tool.ownerWnd = &panel;
        ASSERT_TRUE(side.CreateEx(0, nullptr, nullptr, WS_POPUP | WS_VISIBLE, {700, 0, 1000, 300}, nullptr, 0));
        ASSERT_TRUE(panel.Create(0, 0, 300, 0, &side));
        tool.SetRatioMode(crop::CROP_RATIO_LIST, 10);
        panel.SyncSelection();
    }
    void Choose(int group, int item) {
        panel.combo.selected_group = group;
        panel.combo.selected_index = item;
        panel.combo.ApplySelection();
    }
    std::pair<int64_t, int64_t> Selection() const { return {panel.combo.selected_group, panel.combo.selected_index}; }
};

TEST_F(CropPanelTest, GroupsHoldTheChoicesAndFollowTheTool) {
    ASSERT_EQ(panel.combo.groups.size(), 3u);
    EXPECT_EQ(panel.combo.groups[0].size(), 2u);
    EXPECT_EQ(panel.combo.groups[1].size(), 12u);
    EXPECT_EQ(panel.combo.groups[1][10], L"16 : 9");
    ASSERT_EQ(panel.combo.groups[2].size(), 1u);
    EXPECT_EQ(panel.combo.groups[2][0].back(), L'\u2026');
    EXPECT_EQ(Selection(), (std::pair<int64_t, int64_t>{1, 10}));
    // A choice from the tool's menu moves the selection without coming back to the tool.
    tool.RunMenuCommand(4);
    EXPECT_EQ(Selection(), (std::pair<int64_t, int64_t>{0, 1}));
    Choose(1, 3);
    EXPECT_EQ(tool.list_index, 3);
    EXPECT_EQ(Str(tool.crop_rect), "0,0,5333,4000");
}

TEST_F(CropPanelTest, TheAddEntryAsksAndCancellingPutsThePreviousChoiceBack) {
    Choose(1, 3);
    Choose(2, 0);
    EXPECT_EQ(panel.asked, 1);
    EXPECT_EQ(Selection(), (std::pair<int64_t, int64_t>{1, 3}));
    EXPECT_EQ(tool.list_index, 3);
    // 3:2 is built in: group 1 item 2, group 2 unchanged.
    panel.answer = IDOK, panel.w = 3, panel.h = 2;
    Choose(2, 0);
    EXPECT_EQ(Selection(), (std::pair<int64_t, int64_t>{1, 2}));
    EXPECT_EQ(panel.combo.groups[2].size(), 1u);
    // 7:3 goes to the top of group 2, selected, and the frame takes it.
    panel.w = 7, panel.h = 3;
    Choose(2, 0);
    ASSERT_EQ(panel.combo.groups[2].size(), 2u);
    EXPECT_EQ(panel.combo.groups[2][0], L"7 : 3");
    EXPECT_EQ(Selection(), (std::pair<int64_t, int64_t>{2, 0}));
    EXPECT_EQ(Str(tool.crop_rect), "0,0,6000,2571");
}

TEST_F(CropPanelTest, ApplyNoticeAndResetReachTheirTargets) {
    tool.RunMenuCommand(1);
    EXPECT_EQ(side.done, 1);
    tool.SetRatioMode(crop::CROP_RATIO_FREE, 0);
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(LVCTRL::ID_LV_SUBPANEL_RESET, BN_CLICKED), 0);
    EXPECT_EQ(tool.ratio_mode, crop::CROP_RATIO_ORIGINAL);
    EXPECT_EQ(Selection(), (std::pair<int64_t, int64_t>{0, 1}));
    // Escape in the tool flags it cancelled through the panel.
    EXPECT_EQ(tool.OnKeyDown(VK_ESCAPE, 1, 0), 1);
    EXPECT_EQ(tool.cancelled, 1);
    EXPECT_EQ(side.done, 2);
}

}  // namespace
