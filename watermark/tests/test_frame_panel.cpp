// The frame panels on the live design: linked widths follow a dragged side, the link
// switches move widths only when they must, the shape decides the roundness row, a type
// switch whose picture choice is cancelled stays simple, and each finished change is one
// history step (none for a value back where it began).
#include <gtest/gtest.h>

#include <QTest>

#include "utils/dictionary.h"
#include "watermark/history/wf_history.h"
#include "watermark/ui/wf_frame_panel.h"

namespace WatermarkFrame {
namespace {

// Runs the real panel in a host window. The panel edits history.current directly, so tests set the
// design through Frame(), call RefreshState to load it into the controls, act, and then read the
// design and the history.
class FramePanel : public ::testing::Test {
protected:
    // The dictionary is loaded before the operation labels, and the tests compare its English
    // texts, such as "Photo Shape|Ellipse".
    static void SetUpTestSuite() {
        ASSERT_TRUE(localization::dictionary::LoadDictionaryFile(LUMIVUE_DICT_DIR L"/en.lc"));
        WFLoadOperationLabels();
    }
    void SetUp() override {
        history.SetMaxCount(30);
        // The start record takes index 0, so a test's first change lands at index 1. The limit of
        // 30 stays above what one test records; reaching it could upset the count checks.
        history.AddRecord(WF_OP_START, L"");
        WFSetApplicationHistory(&history);
        WF_PANEL_SETTINGS settings;
        // Stands in for the picture dialog and answers as if the user cancelled it.
        settings.choose_picture = [](std::wstring&, const std::wstring&) { return false; };
        WFBindPanelSettings(settings);
        ASSERT_TRUE(top.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, 320, 900}, L"host", nullptr, 0));
        ASSERT_TRUE(panel.Create(0, 0, 320, 0, &top));
        // IsWindowVisible needs the panel and its host to be shown too, or the row checks would
        // fail.
        panel.ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        // The windows go first, while the history they work on is still set; the global pointer is
        // then cleared before the history member is destroyed.
        if (top.m_hWnd) top.DestroyWindow();
        WFSetApplicationHistory(nullptr);
        WFBindPanelSettings({});
    }
    FRAME_SETTINGS& Frame() { return history.current.frame; }
    // Top, bottom, left, right: the same order as the bits of the link mask.
    std::vector<int> Sides() { return {Frame().top, Frame().bottom, Frame().left, Frame().right}; }
    // A slider row of the simple part moved to `value` and released.
    void Drag(int row, int value) {
        WF_SLIDER_ROW& r = panel.simple.rows[row];
        // The old position is read before the move, because OnEndAdjust has to be told whether the
        // value changed since the drag began.
        const int start = r.slider.position;
        r.slider.SetPos(value);
        panel.simple.OnValueChanged(&r.edit);
        panel.simple.OnEndAdjust(&r.edit, value != start);
    }
    // Sends the click notification alone. It does not toggle the button, so callers set the check
    // state first where the handler depends on it.
    void Command(CWnd& target, UINT id) { target.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Joins the current record's label and value, for example "Frame Outline|Show".
    std::wstring LastRow() {
        std::wstring text, value;
        history.GetRecord(history.GetCurrentIndex())->GetText(text);
        history.GetRecord(history.GetCurrentIndex())->GetValueText(value);
        return text + L"|" + value;
    }

    // Declared before the panel, which is built with a pointer to history.current and has to be
    // destroyed before it.
    CHistory history;
    LVCTRL::CD2DBaseWnd top;
    CFramePanel panel{&history.current};
};

TEST_F(FramePanel, LinkedSidesFollowTheDraggedOneWithOneStep) {
    struct Case {
        // One bit per side: 15 links all four and 5 links top and left. With 5, dragging left to
        // 70 moves the top too, while dragging the bottom moves nothing else.
        uint8_t link;
        int row, value;
        std::vector<int> sides;
        int operation;
    } cases[] = {
        {15, CSimpleFramePanel::ROW_TOP, 125, {125, 125, 125, 125}, WF_OP_FRAME_TOP},
        {5, CSimpleFramePanel::ROW_BOTTOM, 40, {0, 40, 0, 0}, WF_OP_FRAME_BOTTOM},
        {5, CSimpleFramePanel::ROW_LEFT, 70, {70, 0, 70, 0}, WF_OP_FRAME_LEFT},
        {0, CSimpleFramePanel::ROW_RIGHT, 30, {0, 0, 0, 30}, WF_OP_FRAME_RIGHT},
    };
    for (const Case& c : cases) {
        Frame().top = Frame().bottom = Frame().left = Frame().right = 0;
        Frame().link = c.link;
        // Loads the zeroed widths into the sliders; Drag takes its start from them, and a stale
        // position would give a wrong changed flag.
        panel.RefreshState();
        const int64_t rows = history.GetCount();
        Drag(c.row, c.value);
        EXPECT_EQ(Sides(), c.sides) << int(c.link);
        ASSERT_EQ(history.GetCount(), rows + 1);
        // The old count is the index of the new record. It carries the operation of the dragged
        // side, even when all four widths moved.
        EXPECT_EQ(history.GetRecord(rows)->operation, c.operation);
        Drag(c.row, c.value);  // released where it began: nothing
        EXPECT_EQ(history.GetCount(), rows + 1);
    }
    // The first case's 125 is shown as 12.5, as widths are kept in tenths.
    EXPECT_EQ(history.GetRecord(1)->description, L"12.5");
}

TEST_F(FramePanel, LinkSwitchesMoveWidthsOnlyWhenTheyDiffer) {
    Frame().top = 100, Frame().bottom = Frame().left = Frame().right = 50;
    Frame().link = 0;
    panel.RefreshState();
    panel.simple.link_all.SetCheck(1);
    Command(panel.simple, CSimpleFramePanel::kLinkAllId);
    // Linking unequal sides brings all of them to 100, the top's width, and records one general
    // width step instead of a step for a side.
    EXPECT_EQ(Sides(), std::vector<int>({100, 100, 100, 100}));
    EXPECT_EQ(history.GetRecord(history.GetCurrentIndex())->operation, WF_OP_FRAME_WIDTH);

    Frame().top = 100, Frame().bottom = 50, Frame().left = Frame().right = 0;
    Frame().link = 15;
    panel.RefreshState();
    const int64_t rows = history.GetCount();
    panel.simple.link_all.SetCheck(0);
    Command(panel.simple, CSimpleFramePanel::kLinkAllId);
    panel.simple.links[1].SetCheck(1);
    Command(panel.simple, CSimpleFramePanel::kFirstLinkId + 1);
    // Switching all links off and then the second on leaves bit 1 alone, the bottom. A single
    // linked side has no partner to match, so the unequal widths stay.
    EXPECT_EQ(Frame().link, 2);
    EXPECT_EQ(Sides(), std::vector<int>({100, 50, 0, 0}));
    EXPECT_EQ(history.GetCount(), rows) << "no width moved: nothing recorded";
}

TEST_F(FramePanel, ShapesOutlineAndTypeSwitches) {
    Frame().roundness = 40;
    panel.RefreshState();
    Command(panel.simple, CSimpleFramePanel::kFirstShapeId + 2);  // ellipse
    EXPECT_EQ(Frame().photo_shape, 2);
    EXPECT_EQ(LastRow(), L"Photo Shape|Ellipse");
    // The ellipse disables the roundness row but keeps its value: back on the rectangle, the
    // slider is enabled and still at 40.
    EXPECT_FALSE(panel.simple.rows[CSimpleFramePanel::ROW_ROUNDNESS].slider.IsWindowEnabled());
    EXPECT_TRUE(panel.simple.shapes[2].GetCheck());
    EXPECT_FALSE(panel.simple.shapes[0].GetCheck());
    Command(panel.simple, CSimpleFramePanel::kFirstShapeId);  // rectangle
    EXPECT_TRUE(panel.simple.rows[CSimpleFramePanel::ROW_ROUNDNESS].slider.IsWindowEnabled());
    EXPECT_EQ(panel.simple.rows[CSimpleFramePanel::ROW_ROUNDNESS].slider.position, 40);

    // Read before the outline is switched on, since its rows must make the panel taller.
    const int height = panel.GetHeight();
    panel.simple.outline_check.SetCheck(1);
    Command(panel.simple, CSimpleFramePanel::kOutlineId);
    EXPECT_EQ(LastRow(), L"Frame Outline|Show");
    EXPECT_TRUE(panel.simple.rows[CSimpleFramePanel::ROW_OUTLINE_WIDTH].slider.IsWindowVisible());
    EXPECT_GT(panel.GetHeight(), height);

    // The image type with no picture asks for one; cancelled, the frame stays simple.
    const int64_t rows = history.GetCount();
    // The button is checked as a click would leave it, so the handler has to put the check back on
    // the simple type when no picture is chosen.
    panel.image_button.SetCheck(1);
    Command(panel, CFramePanel::kImageId);
    EXPECT_EQ(Frame().type, 0);
    EXPECT_TRUE(panel.simple_button.GetCheck());
    EXPECT_EQ(history.GetCount(), rows);

    // The shadow: the switch shows the rows; the angle is one step when released.
    panel.shadow.check.SetCheck(1);
    Command(panel, WFShadowControls::kCheckId);
    EXPECT_EQ(LastRow(), L"Photo Cast Shadow|Show");
    WF_SLIDER_ROW& angle = panel.shadow.rows[3];
    EXPECT_TRUE(angle.slider.IsWindowVisible());
    // Angles are in tenths of a degree: 900 is recorded as "+90.0".
    angle.slider.SetPos(900);
    // The value change writes the angle into the design, and the end of the adjustment turns it
    // into a history step. Both go to the outer panel, not to the shadow controls.
    panel.OnValueChanged(&angle.edit);
    panel.OnEndAdjust(&angle.edit, 1);
    EXPECT_EQ(Frame().shadow.angle, 900);
    EXPECT_EQ(LastRow(), L"Photo Shadow Angle|+90.0");
    panel.shadow.ShowRows(false);
    panel.shadow.ShowRows(false);  // already hidden: nothing
    EXPECT_FALSE(angle.slider.IsWindowVisible());
}

// A layer panel's row: one step of its operation when released on another value, none
// when released where it began.
TEST_F(FramePanel, ALayerPanelRecordsItsControlsOperation) {
    // A minimal layer panel with a single opacity row, which shows how a derived panel gets its
    // recording: it names the operation for a control and CBaseWMPanel does the rest.
    class OpacityPanel : public CBaseWMPanel {
    public:
        using CBaseWMPanel::CBaseWMPanel;
        WF_SLIDER_ROW row;
        BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
            static constexpr WF_ROW_RANGE kOpacity = {L"IDS_OPACITY", 1, 100, 5, 0};
            UINT id = 1000;
            // The base class creates its children first; if that fails, the row is not created and
            // the failure is returned.
            return CBaseWMPanel::CreateChildren(fs, colors) && WFCreateSliderRows(&row, &kOpacity, 1, this, &id);
        }
        // The row is identified by its edit control. Any other control, its slider included, gives
        // -1, which means nothing is recorded.
        int WFGetControlOperation(CWnd* control) override { return control == &row.edit ? WF_OP_WM_OPACITY : -1; }
    } layer_panel(&history.current.layers);
    ASSERT_TRUE(layer_panel.Create(0, 0, 320, 0, &top));
    const int64_t rows = history.GetCount();
    layer_panel.row.slider.SetPos(35);
    // The changed flag decides, not the slider: the position has already moved to 35, but 0
    // records nothing.
    layer_panel.OnEndAdjust(&layer_panel.row.edit, 0);
    EXPECT_EQ(history.GetCount(), rows);
    layer_panel.OnEndAdjust(&layer_panel.row.edit, 1);
    // OnValueChanged was not called, yet the record must show the 35 set on the slider.
    EXPECT_EQ(LastRow(), L"Watermark Opacity|35");
    layer_panel.OnEndAdjust(&layer_panel.row.slider, 1);  // a control without an operation
    EXPECT_EQ(history.GetCount(), rows + 1);
}

}  // namespace
}  // namespace WatermarkFrame
