// The Details block: its rows write their fields in their units (the radius in tenths),
// the rows that start from the record restore that value, a drag is one step that puts
// the preview ahead of the main view and back, the preview follows the photo, and the
// select-preview picker centres it on the pointed pixel until a click ends it.
#include "editor/tests/right_panel_fixture.h"
#include "ui/controls/control_messages.h"
#include "ui/controls/control_support.h"

namespace {

class DetailsTest : public RightPanelTest {
protected:
    CSubPanel_Details& details = panel.details;

    void Drag(int row, int position) {
        LVCTRL::CSlider& slider = details.rows[row].slider;
        NotifyParentScroll(&slider, WM_HSCROLL, TB_THUMBTRACK, slider.position);
        slider.SetPos(position);
        NotifyParentScroll(&slider, WM_HSCROLL, TB_THUMBTRACK, slider.position);
        NotifyParentScroll(&slider, WM_HSCROLL, TB_ENDTRACK, slider.position);
    }
};

TEST_F(DetailsTest, RowsWriteTheirFieldsAndRecordTheirOperations) {
    struct Case {
        int row, position;
        std::string step;
        std::function<double(const GlobalAdjustments&)> field;
        double value;
    } cases[] = {
        {0, 40, "step 44 40", [](const GlobalAdjustments& s) { return s.sharpen; }, 40},
        {1, 25, "step 45 2.5", [](const GlobalAdjustments& s) { return s.sharpen_radius; }, 2.5},
        {2, 15, "step 46 15", [](const GlobalAdjustments& s) { return s.sharpen_threshold; }, 15},
        {3, 60, "step 47 60", [](const GlobalAdjustments& s) { return s.denoise; }, 60},
        {4, 50, "step 48 50", [](const GlobalAdjustments& s) { return s.denoise_lum_threshold; }, 50},
        {5, 7, "step 49 7", [](const GlobalAdjustments& s) { return s.denoise_lum_radius; }, 7},
        {6, 10, "step 50 10", [](const GlobalAdjustments& s) { return s.denoise_color_threshold; }, 10},
        {7, 12, "step 51 12", [](const GlobalAdjustments& s) { return s.denoise_color_radius; }, 12},
        {8, 35, "step 52 35", [](const GlobalAdjustments& s) { return s.defringe; }, 35},
        {9, 30, "step 53 30", [](const GlobalAdjustments& s) { return s.defringe_threshold; }, 30},
    };
    for (const Case& c : cases) {
        host.log.clear();
        Drag(c.row, c.position);
        EXPECT_EQ(Steps(), std::vector<std::string>{c.step}) << c.row;
        EXPECT_FLOAT_EQ(static_cast<float>(c.field(host.settings)), static_cast<float>(c.value)) << c.row;
        // The preview renders ahead of the main view only during the drag; the watermark
        // view is not re-rendered for this block.
        EXPECT_EQ(host.Entries("main priority"),
                  (std::vector<std::string>{"main priority 0", "main priority 1"})) << c.row;
        EXPECT_TRUE(host.Entries("render watermark").empty()) << c.row;
        EXPECT_EQ(details.preview.render_priority(), 0);
    }
    EXPECT_FLOAT_EQ(host.settings.sharpen_radius, 2.5f);
}

// A wheel notch moves a slider without a press: the preview still renders ahead of the
// main view for that step, and the priorities come back after it.
TEST_F(DetailsTest, AWheelStepRendersThePreviewFirstToo) {
    LVCTRL::CSlider& slider = details.rows[0].slider;
    slider.SetFocus();
    host.log.clear();
    wtest::Wheel(slider.GetWidget(), {20, 5}, 120);
    EXPECT_EQ(Steps(), std::vector<std::string>{"step 44 5"});
    EXPECT_EQ(host.Entries("main priority"), (std::vector<std::string>{"main priority 0", "main priority 1"}));
    EXPECT_EQ(details.preview.render_priority(), 0);
}

TEST_F(DetailsTest, RecordRowsStartAndRestoreFromTheRecord) {
    // The record's Reset values: radius 3.0, thresholds and radii of the noise reduction,
    // defringe threshold.
    const int defaults[CSubPanel_Details::kRowCount] = {0, 30, 0, 0, 25, 3, 25, 6, 0, 20};
    for (int i = 0; i < CSubPanel_Details::kRowCount; ++i) {
        EXPECT_EQ(details.rows[i].slider.default_value, defaults[i]) << i;
        EXPECT_EQ(details.rows[i].slider.position, defaults[i]) << i;
    }
    EXPECT_EQ(details.rows[1].edit.ValueText(details.rows[1].edit.value), L"3.0");
    // A record radius of 4.25 shows as the nearest tenth.
    host.settings.sharpen_radius = 4.25f;
    details.RefreshState();
    EXPECT_EQ(details.rows[1].slider.position, 42);
}

TEST_F(DetailsTest, PreviewShowsThePhotoAtOneToOne) {
    EXPECT_EQ(details.preview.SourceImage(), host.photo.get());
    EXPECT_EQ(details.preview.DisplayImage(), &details.preview_buffer);
    EXPECT_EQ(details.preview.ZoomMode(), 2);
    // No reload during a drag of the block: the photo changes, the preview waits.
    LVCTRL::CSlider& slider = details.rows[0].slider;
    NotifyParentScroll(&slider, WM_HSCROLL, TB_THUMBTRACK, slider.position);
    host.photo.reset();
    details.RefreshState();
    EXPECT_NE(details.preview.SourceImage(), nullptr);
    NotifyParentScroll(&slider, WM_HSCROLL, TB_ENDTRACK, slider.position);
    details.RefreshState();
    EXPECT_EQ(details.preview.SourceImage(), nullptr);
}

// A collapsed block makes no display copy of a new photo (as large as the photo) and
// keeps none of one that may go; shown again, its preview takes the photo at 1:1.
TEST_F(DetailsTest, ACollapsedBlockHoldsNoPhotoUntilItIsShown) {
    ASSERT_EQ(details.preview.SourceImage(), host.photo.get());
    details.ShowWindow(SW_HIDE);
    details.RefreshState();
    EXPECT_EQ(details.preview.SourceImage(), nullptr);
    auto next = std::make_shared<CImageDataInfo>();
    next->CopyFrom(*host.photo);
    host.photo = next;
    details.RefreshState();
    EXPECT_EQ(details.preview.SourceImage(), nullptr);
    EXPECT_EQ(details.preview.DisplayImage(), nullptr);
    details.ShowWindow(SW_SHOW);
    EXPECT_EQ(details.preview.SourceImage(), host.photo.get());
    EXPECT_EQ(details.preview.DisplayImage(), &details.preview_buffer);
    EXPECT_EQ(details.preview.ZoomMode(), 2);
}

TEST_F(DetailsTest, SelectPreviewPickerCentresUntilAClick) {
    details.SendMessage(WM_COMMAND, CSubPanel_Details::kSelectId);
    EXPECT_EQ(host.log, (std::vector<std::string>{"tools off 0", "detach pickers", "attach pixel pickers"}));
    ASSERT_TRUE(host.pixel_receiver);
    EXPECT_EQ(details.picker.on, 1);
    PIXEL_INFO info;
    info.x = 400;
    info.y = 300;
    host.pixel_receiver(&info, 480, 320, false);
    const POINT scroll = details.preview.Scroll();
    EXPECT_GT(scroll.x, 0);
    EXPECT_GT(scroll.y, 0);
    host.pixel_receiver(nullptr, 480, 320, false);  // off the photo: nothing moves
    EXPECT_EQ(details.preview.Scroll().x, scroll.x);
    host.pixel_receiver(&info, 480, 320, true);
    EXPECT_EQ(details.picker.on, 0);
    EXPECT_EQ(details.select_button.forced_hot, 0);
    EXPECT_EQ(host.Entries("remove pixel pickers").size(), 1u);
    EXPECT_EQ(details.preview.Scroll().x, scroll.x);
}

TEST_F(DetailsTest, ToolNoticesAnswerAsTheToolExpects) {
    // Detached while off: nothing changes, and the tool's callback is not wanted.
    EXPECT_EQ(details.SendMessage(0x2B10, 101, 0), 0);
    EXPECT_EQ(details.picker.on, 0);
    EXPECT_EQ(details.SendMessage(0x2B10, 103, 0), 1);
    details.SendMessage(WM_COMMAND, CSubPanel_Details::kSelectId);
    EXPECT_EQ(details.SendMessage(0x2B10, 101, 0), 0);
    EXPECT_EQ(details.picker.on, 0);
    EXPECT_TRUE(host.Entries("remove pixel pickers").empty());
}

}  // namespace
