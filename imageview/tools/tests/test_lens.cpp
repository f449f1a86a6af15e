// The lens corrector: preview frames remapped only for the geometry, the panel's rows,
// the grid rule, and Reset keeping constrain.
#include <cstring>

#include "imageview/tests/imgwnd_host.h"
#include "imageview/tools/lens_panel.h"

namespace {

using namespace ivtest;
using LVCTRL::IMGWND_TOOL::CLensCorrector;

// Puts the corrector on a 200 x 150 image with a real panel. Tool and panel point at each other
// before the panel is created, so scroll messages sent to the panel end up in the tool's
// parameters.
class Lens : public Host {
protected:
    CLensCorrector tool;
    LVCTRL::CLensCorrectorPanel panel;
    void SetUp() override {
        Open(400, 300);
        ASSERT_EQ(wnd.SetImage(Image(200, 150, 3, 1), Image(200, 150, 3, 1), nullptr, nullptr), 1);
        panel.tool = &tool;
        tool.ownerWnd = &panel;
        ASSERT_TRUE(panel.Create(0, 0, 300, 0, &top));
        wnd.AddTool(&tool);
    }
    void TearDown() override {
        // The window lets go of the tool first, while both still exist; the host is torn down
        // after that.
        wnd.RemoveAllTools();
        Host::TearDown();
    }
    // A 16-bit frame (the working images' depth) after post-processing: whether any
    // pixel changed.
    bool FrameChanges() {
        auto frame = MakeImage(64, 48, 3, 2);
        // Made with the same arguments as the frame and left untouched, as the reference to
        // compare with.
        auto copy = MakeImage(64, 48, 3, 2);
        tool.PostProcessPreview(frame.get(), nullptr, 0, 0);
        for (int y = 0; y < 48; ++y)
            if (std::memcmp(frame->GetPixelPtr(0, y), copy->GetPixelPtr(0, y), 64 * 3 * 2) != 0) return true;
        return false;
    }
    // Plays a slider drag: one tracking message, then the end of the drag. MAKEWPARAM keeps 16
    // bits of the position, so -40 travels as 0xFFD8.
    void Scroll(int row, int position) {
        LVCTRL::CSlider& s = panel.rows[row].slider;
        s.SetPos(position);
        panel.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position), reinterpret_cast<LPARAM>(s.m_hWnd));
        panel.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, position), reinterpret_cast<LPARAM>(s.m_hWnd));
    }
};

TEST_F(Lens, OnlyTheGeometryRemapsPreviewFrames) {
    EXPECT_FALSE(FrameChanges());
    Scroll(5, -40);  // vignetting amount
    EXPECT_FLOAT_EQ(tool.vignetting_amount, -0.4f);
    EXPECT_FALSE(FrameChanges());
    // Vignetting counts as a correction although it leaves the preview frame alone.
    EXPECT_TRUE(tool.HasCorrection());
    const struct {
        int row, position;
        double ImageProcess::LENS_CORRECTION_PARAMS::*field;
        // Most rows count in hundredths, so 30 is 0.3 and 110 is 1.1; rotation counts in tenths,
        // so 25 is 2.5.
        double value;
    } rows[] = {{0, 30, &ImageProcess::LENS_CORRECTION_PARAMS::distortion, 0.3},
                {1, -20, &ImageProcess::LENS_CORRECTION_PARAMS::vertical, -0.2},
                {2, 15, &ImageProcess::LENS_CORRECTION_PARAMS::horizontal, 0.15},
                {3, 25, &ImageProcess::LENS_CORRECTION_PARAMS::rotation, 2.5},
                {4, 110, &ImageProcess::LENS_CORRECTION_PARAMS::scale, 1.1}};
    for (const auto& r : rows) {
        // Clears the previous row's value, so a changed frame can only come from the row under
        // test.
        tool.Reset();
        Scroll(r.row, r.position);
        EXPECT_NEAR(tool.GetParams().*r.field, r.value, 1e-9) << r.row;
        EXPECT_TRUE(FrameChanges()) << r.row;
    }
    // Every drag above was ended, so no preview may still be running.
    EXPECT_FALSE(wnd.in_preview);
}

TEST_F(Lens, ResetKeepsConstrainAndAttachStartsNeutralWithGreyFill) {
    panel.constrain_button.SetCheck(1);
    // Stands for the click on the constrain button, which passes its new state on to the tool.
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED), 0);
    Scroll(0, 50);
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(LVCTRL::ID_LV_SUBPANEL_RESET, BN_CLICKED), 0);
    EXPECT_TRUE(tool.GetParams().constrain_scale);
    EXPECT_EQ(panel.constrain_button.GetCheck(), 1);
    EXPECT_EQ(tool.GetParams().distortion, 0);
    EXPECT_EQ(panel.rows[0].slider.position, 0);
    EXPECT_EQ(panel.rows[6].slider.position, 50);  // range back at 0.5
    EXPECT_EQ(tool.GetParams().fill[1], 0.5);
}

TEST_F(Lens, TheGridShowsOnlyOverTheTransformRows) {
    RECT row{}, panel_rect{}, amount{};
    panel.rows[2].slider.GetWindowRect(&row);
    panel.rows[5].slider.GetWindowRect(&amount);
    panel.GetWindowRect(&panel_rect);
    // The point is in screen coordinates, like the rectangles: just inside the row's left edge, at
    // half its height.
    panel.UpdateGrid({row.left + 2, (row.top + row.bottom) / 2});
    EXPECT_EQ(tool.grid_shown, 1);
    panel.UpdateGrid({row.left + 2, (amount.top + amount.bottom) / 2});
    EXPECT_EQ(tool.grid_shown, 0);
    // At the height of a transform row but five pixels right of the panel, so the height alone
    // must not show the grid.
    panel.UpdateGrid({panel_rect.right + 5, (row.top + row.bottom) / 2});
    EXPECT_EQ(tool.grid_shown, 0);
    // The tool answers only its own timer and returns 0 for another id.
    EXPECT_EQ(tool.OnTimer(LVCTRL::IMGWND_TOOL::kLensTimerId), 1);
    EXPECT_EQ(tool.OnTimer(7), 0);
}

}  // namespace
