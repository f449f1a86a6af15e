// The straighten tool and its panel: the auto-crop rectangle against the closed form of
// the largest centred rectangle of the photo's proportions, line corrections as a table,
// the angle's range, and the panel turning wheel, line and slider input into angles.
#include <cmath>

#include "imageprocess/rotate.h"
#include "imageview/tests/imgwnd_host.h"
#include "imageview/tools/straighten_panel.h"

namespace {

using namespace ivtest;
using LVCTRL::IMGWND_TOOL::AutoCropRect;
using LVCTRL::IMGWND_TOOL::CStraightenTool;
using LVCTRL::IMGWND_TOOL::LineCorrection;

// Scale of the largest rectangle of w x h's proportions, centred, inside w x h turned by
// the angle: each of its corners must stay inside the turned rectangle.
double InnerScale(double w, double h, double degrees) {
    const double t = std::fabs(degrees) * M_PI / 180, c = std::cos(t), s = std::sin(t);
    return std::min(w / (w * c + h * s), h / (w * s + h * c));
}

TEST(StraightenCrop, AutoCropSizeFollowsTheLargestInnerRectangle) {
    const struct {
        int w, h;
    } sizes[] = {{600, 400}, {400, 600}, {500, 500}, {1599, 1066}, {37, 23}};
    for (const auto& size : sizes)
        for (double angle : {-45.0, -20.0, -5.0, -0.5, 0.25, 1.0, 5.0, 12.5, 33.0, 45.0}) {
            const RECT r = AutoCropRect(10, 20, size.w, size.h, angle);
            // Pixel centres span w - 1 by h - 1; whole pixels inside lose up to two more.
            const double k = InnerScale(size.w - 1, size.h - 1, angle);
            EXPECT_NEAR(r.right, k * (size.w - 1), 3.0) << size.w << "x" << size.h << " at " << angle;
            EXPECT_NEAR(r.bottom, k * (size.h - 1), 3.0) << size.w << "x" << size.h << " at " << angle;
            // Centred on the displayed rectangle.
            EXPECT_NEAR(r.left + r.right / 2.0, 10 + size.w / 2.0, 1.5);
            EXPECT_NEAR(r.top + r.bottom / 2.0, 20 + size.h / 2.0, 1.5);
            // The same rule as the rotation that the application runs on the photo.
            int ow = 0, oh = 0;
            ImageProcess::GetRotatedImageSize(size.w, size.h, ow, oh, angle, true);
            EXPECT_EQ(r.right, ow) << size.w << "x" << size.h << " at " << angle;
            EXPECT_EQ(r.bottom, oh) << size.w << "x" << size.h << " at " << angle;
        }
    const RECT level = AutoCropRect(10, 20, 600, 400, 0);
    EXPECT_EQ(level.left, 10);
    EXPECT_EQ(level.top, 20);
    EXPECT_EQ(level.right, 600);
    EXPECT_EQ(level.bottom, 400);
}

TEST(StraightenCrop, FiveDegreesOnASixThousandByFourThousandPhoto) {
    int w = 0, h = 0;
    ImageProcess::GetRotatedImageSize(6000, 4000, w, h, 5.0, true);
    const double k = InnerScale(5999, 3999, 5.0);
    EXPECT_NEAR(w, k * 5999, 3.0);
    EXPECT_NEAR(h, k * 3999, 3.0);
}

TEST(StraightenLine, CorrectionMakesALineLevelOrUpright) {
    const auto line = [](double degrees, double length = 200) {
        const double t = degrees * M_PI / 180;
        return LineCorrection(100.5f, 100.5f, float(100.5 + length * std::cos(t)), float(100.5 + length * std::sin(t)));
    };
    EXPECT_EQ(LineCorrection(10, 50, 300, 50), 0);  // level
    EXPECT_EQ(LineCorrection(50, 10, 50, 300), 0);  // upright
    const struct {
        double line_degrees, correction;
    } cases[] = {{30, -30}, {-30, 30}, {50, 40}, {-50, -40}, {44, -44}, {46, 44}, {89, 1}, {-89, -1}, {2.5, -2.5}};
    for (const auto& c : cases) EXPECT_NEAR(line(c.line_degrees), c.correction, 0.01) << c.line_degrees;
    // Drawn the other way round, the same correction.
    EXPECT_NEAR(LineCorrection(300, 200, 100, 100), line(std::atan2(100, 200) * 180 / M_PI), 0.01);
}

class StraightenTool : public Host {
protected:
    CStraightenTool tool;
    LVCTRL::CStraightenPanel panel;
    void SetUp() override {
        Open(640, 480);
        ASSERT_EQ(wnd.SetImage(Image(1200, 800, 3, 1), nullptr, nullptr, nullptr), 1);
        ASSERT_TRUE(panel.Create(0, 0, 300, 0, &top));
        panel.tool = &tool;
        tool.ownerWnd = &panel;
        wnd.AddTool(&tool);
        tool.OnImageSet();
    }
    void TearDown() override {
        wnd.RemoveAllTools();
        Host::TearDown();
    }
    void Notice(int code) { panel.SendMessage(LVCTRL::WM_LV_TOOL_NOTICE, WPARAM(code), 0); }
};

TEST_F(StraightenTool, AngleStaysInRangeAndTheCropFollowsTheView) {
    EXPECT_EQ(tool.crop_x, wnd.origin_x);
    EXPECT_EQ(tool.crop_width, wnd.visible_width);
    EXPECT_TRUE(tool.HasOutsideGeometry());
    for (const auto& [given, kept] : std::vector<std::pair<double, double>>{
             {50, 45}, {-90, -45}, {12.5, 12.5}, {NAN, 0}, {INFINITY, 0}}) {
        tool.SetAngle(given, 1);
        EXPECT_EQ(tool.angle, kept) << given;
    }
    tool.SetAngle(10, 1);
    const RECT expected = AutoCropRect(wnd.origin_x, wnd.origin_y, wnd.visible_width, wnd.visible_height, 10);
    EXPECT_EQ(tool.crop_width, expected.right);
    EXPECT_EQ(tool.crop_height, expected.bottom);
    tool.SetAngle(10, 0);  // auto crop off: nothing darkened, no outline
    EXPECT_EQ(tool.crop_width, 0);
    EXPECT_FALSE(tool.HasOutsideGeometry());
    tool.Reset();
    EXPECT_EQ(tool.angle, 0);
}

TEST_F(StraightenTool, PanelTurnsWheelAndLineNoticesIntoClampedAngles) {
    Notice(LVCTRL::IMGWND_TOOL::STRAIGHTEN_NOTICE_WHEEL_UP);
    Notice(LVCTRL::IMGWND_TOOL::STRAIGHTEN_NOTICE_WHEEL_UP);
    EXPECT_DOUBLE_EQ(tool.angle, 2.0);
    EXPECT_EQ(panel.angle_slider.position, 200);
    Notice(LVCTRL::IMGWND_TOOL::STRAIGHTEN_NOTICE_WHEEL_DOWN);
    EXPECT_DOUBLE_EQ(tool.angle, 1.0);
    // A line 30 degrees below level, drawn over the turned preview, adds -30.
    tool.line_start = {100.5f, 100.5f};
    tool.line_end = {float(100.5 + 200 * std::cos(M_PI / 6)), float(100.5 + 200 * std::sin(M_PI / 6))};
    Notice(LVCTRL::IMGWND_TOOL::STRAIGHTEN_NOTICE_LINE_DONE);
    EXPECT_NEAR(tool.angle, -29.0, 0.01);
    for (int i = 0; i < 20; ++i) Notice(LVCTRL::IMGWND_TOOL::STRAIGHTEN_NOTICE_WHEEL_DOWN);
    EXPECT_DOUBLE_EQ(tool.angle, -45.0);  // the slider's range
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED), 0);  // unchanged check: nothing
    panel.auto_crop_button.SetCheck(0);
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED), 0);
    EXPECT_EQ(tool.auto_crop, 0);
    EXPECT_DOUBLE_EQ(tool.angle, -45.0);
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(LVCTRL::ID_LV_SUBPANEL_RESET, BN_CLICKED), 0);
    EXPECT_EQ(tool.angle, 0);
    EXPECT_EQ(panel.angle_slider.position, 0);
}

TEST_F(StraightenTool, ADraggedLineLevelsThePhotoAndWheelAndEscapeReachThePanel) {
    wtest::Press(Widget(), {100, 200});
    wtest::Move(Widget(), {200, 250}, Qt::LeftButton);
    wtest::Move(Widget(), {300, 300}, Qt::LeftButton);
    wtest::Release(Widget(), {300, 300});
    EXPECT_NEAR(tool.angle, -std::atan(100.0 / 200.0) * 180 / M_PI, 0.01);
    wtest::Wheel(Widget(), {300, 300}, 120);
    EXPECT_NEAR(tool.angle, 1 - std::atan(100.0 / 200.0) * 180 / M_PI, 0.01);
    EXPECT_EQ(tool.OnKeyDown(VK_ESCAPE, 1, 0), 1);
    EXPECT_EQ(tool.cancelled, 1);
}

}  // namespace
