// The mask brush panel over the pair brush: paint and erase sets, the temporary auto
// mask, typed values reaching the brush without a step, and one step per stroke.
#include "editor/tests/regional_panel_fixture.h"
#include "imageview/image_wnd_tool.h"
#include "ui/controls/control_messages.h"
#include "ui/controls/tests/modal_script.h"

namespace {

using LVCTRL::IMGWND_TOOL::CPairBrushTool;

// The fixture gives the fake host a pair brush tool with known paint and eraser values, and shows
// the brush panel over it. The tests click the panel or send it the tool's notices, then read
// three places that have to agree: the sliders, the tool's settings and the host's history and
// log. The tool has to be set up before the base SetUp runs, and the log is cleared last so that a
// test sees only what it caused.
class MaskBrushPanelTest : public RegionalPanelTest {
public:
    CMaskBrushPanel& brush_panel = panel.brush_panel;
    CPairBrushTool* tool = nullptr;

    void SetUp() override {
        host.brush_tool = std::make_unique<CPairBrushTool>();
        // Borrowed pointer: the host owns the tool, so this one dangles if a test replaces
        // host.brush_tool.
        tool = host.brush_tool.get();
        // The two sets differ in size, and each changes one other field (opacity 70, feather 30),
        // so a panel reading the wrong set shows wrong numbers.
        tool->paint_brush.size = 40;
        tool->paint_brush.opacity = 70;
        tool->eraser.size = 15;
        tool->eraser.feather = 30;
        RegionalPanelTest::SetUp();
        // Shown below the tool strip as when the brush is switched on.
        panel.tools.ShowToolPanel(&brush_panel, 1);
        wtest::Pump();
        host.log.clear();
    }
    // Slider positions in row order: size, feather, flow, opacity. The paint set reads 40, 100,
    // 100, 70.
    std::vector<int> Shown() const {
        std::vector<int> values;
        for (const SliderRow& r : brush_panel.rows) values.push_back(r.slider.position);
        return values;
    }
    // A stroke as the brush leaves it: the canvas holds the painted block, then notice 104.
    LRESULT EndStroke(int left, int top, int width, int height, uint16_t value) {
        // The canvas is created anew for each stroke. The block has to lie inside 16 by 12, as the
        // loops below write without a bounds check.
        CSelectedRegion& canvas = tool->GetCanvasData()->canvas;
        EXPECT_TRUE(canvas.Create(0, 0, 16, 12));
        for (int y = top; y < top + height; ++y) {
            // The stride counts bytes, so the row offset is added before the cast to 16-bit
            // samples.
            auto* row = reinterpret_cast<uint16_t*>(canvas.mask.GetPixels() + int64_t{y} * canvas.mask.stride);
            for (int x = left; x < left + width; ++x) row[x] = value;
        }
        return brush_panel.SendMessage(LVCTRL::WM_LV_TOOL_NOTICE, LVCTRL::IMGWND_TOOL::BRUSH_NOTICE_STROKE_END,
                                       reinterpret_cast<LPARAM>(tool));
    }
};

// Switching the radio buttons swaps which set the same four rows show. The opacity row is disabled
// for the eraser and reads 100, not the paint brush's 70.
TEST_F(MaskBrushPanelTest, TheEraserHasItsOwnValuesAndNoOpacity) {
    ASSERT_EQ(tool->ownerWnd, &brush_panel);
    EXPECT_EQ(Shown(), (std::vector<int>{40, 100, 100, 70}));
    EXPECT_TRUE(brush_panel.rows[CMaskBrushPanel::kOpacity].slider.IsWindowEnabled());
    ctest::Click(brush_panel.eraser_radio);
    EXPECT_EQ(tool->current, &tool->eraser);
    EXPECT_EQ(Shown(), (std::vector<int>{15, 30, 100, 100}));
    EXPECT_FALSE(brush_panel.rows[CMaskBrushPanel::kOpacity].slider.IsWindowEnabled());
    EXPECT_FALSE(brush_panel.rows[CMaskBrushPanel::kOpacity].edit.IsWindowEnabled());
    EXPECT_EQ(brush_panel.eraser_radio.GetCheck(), 1);
    ctest::Click(brush_panel.brush_radio);
    EXPECT_EQ(tool->current, &tool->paint_brush);
    // Back on the paint brush the first values return, so showing the eraser wrote nothing over
    // them.
    EXPECT_EQ(Shown(), (std::vector<int>{40, 100, 100, 70}));
    EXPECT_EQ(brush_panel.brush_radio.GetCheck(), 1);
}

// While shift_held is set the check box reads on, but the stored auto_mask stays 0. A click on the
// box does store it, and only in the current set.
TEST_F(MaskBrushPanelTest, ShiftShowsTheAutoMaskWithoutStoringIt) {
    tool->shift_held = 1;
    brush_panel.SendMessage(LVCTRL::WM_LV_TOOL_NOTICE, LVCTRL::IMGWND_TOOL::BRUSH_NOTICE_SETTINGS,
                            reinterpret_cast<LPARAM>(tool));
    EXPECT_EQ(brush_panel.auto_mask_check.GetCheck(), 1);
    EXPECT_EQ(tool->paint_brush.auto_mask, 0);
    tool->shift_held = 0;
    brush_panel.UpdateControls();
    EXPECT_EQ(brush_panel.auto_mask_check.GetCheck(), 0);
    ctest::Click(brush_panel.auto_mask_check);
    EXPECT_EQ(tool->paint_brush.auto_mask, 1);
    EXPECT_EQ(tool->eraser.auto_mask, 0);
}

TEST_F(MaskBrushPanelTest, ATypedValueReachesTheBrushWithoutAStep) {
    // Counts history records, not slider rows.
    const int64_t rows = host.history.GetCount();
    LVCTRL::CValueEdit& size = brush_panel.rows[CMaskBrushPanel::kSize].edit;
    size.value = 65;
    // Assigning the value directly bypasses the edit's own typing path, so the notification is
    // built by hand. SendMessage returns only after it is handled, which lets the header live on
    // the stack.
    NMHDR hdr{size.m_hWnd, static_cast<UINT_PTR>(size.GetDlgCtrlID()), NM_LV_VALUE_CHANGED};
    brush_panel.SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
    EXPECT_EQ(tool->paint_brush.size, 65);
    EXPECT_EQ(tool->paint_brush.opacity, 70);
    EXPECT_EQ(host.history.GetCount(), rows);
    Drag(brush_panel.rows[CMaskBrushPanel::kFlow].slider, {55});
    EXPECT_EQ(tool->paint_brush.flow, 55);
    EXPECT_EQ(host.history.GetCount(), rows);
}

TEST_F(MaskBrushPanelTest, EachStrokeIsOneStepThatReplacesTheMasksRegion) {
    EXPECT_EQ(EndStroke(3, 2, 5, 4, 65535), 0) << "the panel answers every notice itself";
    EXPECT_EQ(MaskOps(), std::vector<std::string>{"mask 79 Mask Brush"});
    EXPECT_EQ(LastRow(), (std::pair<std::string, std::string>{"Edit Mask", "Mask Brush"}));
    const CSelectedRegion* region = host.history.current_state.masks[0].region.get();
    ASSERT_NE(region, nullptr);
    // The region is cut to the painted block, 5 by 4 at (3, 2), and does not take the size of the
    // 16 by 12 canvas.
    EXPECT_EQ(region->x, 3);
    EXPECT_EQ(region->y, 2);
    EXPECT_EQ(region->mask.width, 5);
    EXPECT_EQ(region->mask.height, 4);
    // The eraser's strokes too.
    ctest::Click(brush_panel.eraser_radio);
    // Without this the paint stroke's entry would still be listed beside the eraser's.
    host.log.clear();
    EndStroke(3, 2, 2, 1, 65535);
    EXPECT_EQ(MaskOps(), std::vector<std::string>{"mask 79 Mask Brush"});
    // A canvas without pixels records nothing.
    host.log.clear();
    // An empty canvas stands for a stroke that painted nothing: the notice still arrives, but no
    // mask operation may follow.
    tool->GetCanvasData()->canvas.Create(0, 0, 0, 0);
    brush_panel.SendMessage(LVCTRL::WM_LV_TOOL_NOTICE, LVCTRL::IMGWND_TOOL::BRUSH_NOTICE_STROKE_END, 0);
    EXPECT_TRUE(MaskOps().empty());
}

}  // namespace
