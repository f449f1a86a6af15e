// The quick-select tool on a photo in an image window: the stroke's path collected from
// the pointer, the hard canvas handed to the owner at the stroke's end and emptied
// after it, the wheel's size range and the modifier keys' modes.
#include <chrono>
#include <thread>

#include "imageview/tools/quick_select_tool.h"
#include "imageview/tools/tests/retouch_host.h"

namespace {

using namespace ivtest;
using LVCTRL::IMGWND_TOOL::CQuickSelectTool;

class QuickSelect : public RetouchHost {
protected:
    CQuickSelectTool tool;
    std::vector<int> notices;
    long long painted_at_end = -1;

    void SetUp() override {
        OpenPhoto();
        tool.ownerWnd = &top;
        top.on_notice = [this](WPARAM code, LPARAM) {
            notices.push_back(int(code));
            if (code == LVCTRL::IMGWND_TOOL::BRUSH_NOTICE_STROKE_END) {
                // What the owner reads to build the selection.
                const CSelectedRegion& c = tool.GetCanvasData()->canvas;
                painted_at_end = 0;
                for (int y = 0; y < c.mask.height; ++y)
                    for (int x = 0; x < c.mask.width; ++x)
                        painted_at_end += reinterpret_cast<const uint16_t*>(c.mask.GetPixelPtr(x, y))[0] == 65535;
            }
            return 1;
        };
        wnd.AddTool(&tool);
        while (!tool.StampsReady()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        notices.clear();
    }
    void TearDown() override {
        wnd.RemoveAllTools();
        Host::TearDown();
    }
};

TEST_F(QuickSelect, AStrokeHandsOverAHardCanvasAndLeavesNothingBehind) {
    ASSERT_TRUE(tool.GetCanvasData()->canvas.IsValid());  // attaching made the canvas
    wtest::Move(Widget(), {100, 100});
    wtest::Press(Widget(), {100, 100});
    for (int x = 101; x <= 200; x += 5) {
        wtest::Move(Widget(), {x, 120}, Qt::LeftButton);
        const QPoint s = Widget()->mapToGlobal(QPoint(x, 120));
        tool.FeedTrackerPoint({s.x(), s.y()});
    }
    wtest::Move(Widget(), {196, 120}, Qt::LeftButton);  // a repeat of the last point adds none
    EXPECT_EQ(tool.stroke_points.size(), 21u);  // the press and 20 moves
    EXPECT_EQ(tool.stroke_points.front().x, 100);
    wtest::Release(Widget(), {196, 120});
    EXPECT_EQ(notices, (std::vector<int>{103, 104}));
    EXPECT_GT(painted_at_end, 100);  // feather 0, flow and opacity 100: full weights
    EXPECT_TRUE(tool.stroke_points.empty());
    EXPECT_EQ(tool.GetCanvasData()->painted, 0);
    const CSelectedRegion& c = tool.GetCanvasData()->canvas;
    ASSERT_TRUE(c.IsValid());
    for (int y = 0; y < c.mask.height; y += 3)
        for (int x = 0; x < c.mask.width; x += 3)
            ASSERT_EQ(reinterpret_cast<const uint16_t*>(c.mask.GetPixelPtr(x, y))[0], 0);
}

TEST_F(QuickSelect, WheelStepsTheSizeWithinOneToTwenty) {
    const struct {
        UINT flags;
        short delta;
        int start, handled, size;
    } cases[] = {{0, 120, 20, 1, 20}, {0, -120, 20, 1, 19}, {0, -120, 1, 1, 1}, {0, 120, 5, 1, 6},
                 {MK_SHIFT, 120, 5, 0, 5}, {MK_CONTROL, -120, 5, 0, 5}};
    for (const auto& c : cases) {
        tool.settings.size = c.start;
        EXPECT_EQ(tool.OnMouseWheel(c.flags, c.delta, CPoint(0, 0)), c.handled);
        EXPECT_EQ(tool.settings.size, c.size);
    }
}

TEST(QuickSelectModes, ModifierKeysChooseTheMode) {
    CQuickSelectTool tool;
    tool.mode = LVCTRL::IMGWND_TOOL::QUICKSELECT_SUBTRACT;
    const struct {
        bool ctrl, shift, alt;
        int mode;
    } cases[] = {{false, false, false, 1}, {true, false, false, 2}, {true, true, true, 2},
                 {false, true, true, 0},   {false, false, true, 1}};
    for (const auto& c : cases) EXPECT_EQ(tool.ModeForKeys(c.ctrl, c.shift, c.alt), c.mode);
}

}  // namespace
