// The watermark canvas: the working photo's size from the largest monitor, preview renders
// while the design changes and one sharp render after the last change, a failed render
// that keeps the last picture, and Clear while the thread renders.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <memory>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "platform/window/monitors.h"
#include "watermark/ui/wf_canvas.h"

namespace WatermarkFrame {
namespace {

namespace cp = ImageProcess::ColorProfile;

// Lays the monitors side by side: widths of 1280 and 1920 start at x = 0 and 1280. The last field
// is true for the first monitor only, as the list is still empty then.
void UseMonitors(std::initializer_list<SIZE> sizes) {
    std::vector<platform::window::SimulatedMonitor> monitors;
    LONG x = 0;
    for (const SIZE& s : sizes) {
        const RECT r{x, 0, x + s.cx, s.cy};
        monitors.push_back({r, r, 96, L"screen", {}, monitors.empty()});
        x += s.cx;
    }
    platform::window::SetSimulatedMonitors(monitors);
}

// A photo's copy as the editor's develop would give it (no adjustments).
bool Copy(CImageDataInfo& target, const CImageDataInfo& source, double) {
    // The target must already have the source's size and format. Copying by rows lets the two
    // differ in padding.
    for (int y = 0; y < source.height; ++y)
        std::copy_n(source.GetPixelPtr(0, y), size_t(source.width) * source.channels * source.bytes_per_channel,
                    target.GetPixelPtr(0, y));
    return true;
}

void Photo(CImageDataInfo& photo, int width, int height) {
    ASSERT_TRUE(photo.Create(width, height, 3, 1));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = photo.GetPixelPtr(x, y);
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 128;
        }
}

// Each test gets a 640 x 480 canvas in a host window, on one simulated monitor. The canvas is
// given the address of the model, so a test edits the model and then reports it with an
// On...Changed call. The model is declared before the canvas and so outlives it.
class Canvas : public ::testing::Test {
protected:
    void SetUp() override {
        UseMonitors({{1920, 1080}});
        MakeWindows();
        model.frame.top = model.frame.bottom = model.frame.left = model.frame.right = 50;
    }
    void TearDown() override {
        // The windows go while their simulated monitors still exist; the list is not part of the
        // fixture, so it must be emptied for later tests.
        DestroyWindows();
        platform::window::SetSimulatedMonitors({});
    }
    void MakeWindows() {
        ASSERT_TRUE(top.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, 640, 480}, L"host", nullptr, 0));
        canvas = std::make_unique<CWFCanvas>(&model);
        ASSERT_TRUE(canvas->Create({0, 0, 640, 480}, &top, 1));
    }
    void DestroyWindows() {
        // The check allows a call when no window exists: the profile test calls this midway, and
        // TearDown calls it again even if making the new windows failed.
        if (top.m_hWnd) top.DestroyWindow();
        canvas.reset();
    }
    bool Show(int width, int height) {
        CImageDataInfo photo;
        Photo(photo, width, height);
        // False means the canvas refused the photo. On success the renders run on after the
        // return, so callers wait for them.
        if (!canvas->SetPhoto(photo, cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_SRGB), Copy)) return false;
        canvas->OnModelChanged();
        return true;
    }
    bool AwaitSharp(uint64_t sharp_renders) {
        // The counter is a running total, so a test passes the total it expects. The wait keeps
        // events running and gives up after 10 s.
        return QTest::qWaitFor([&] { return canvas->Status().sharp_renders >= sharp_renders; }, 10000);
    }

    LVCTRL::CD2DBaseWnd top;
    WF_SETTINGS model;
    std::unique_ptr<CWFCanvas> canvas;
};

TEST_F(Canvas, TheWorkingPhotoHoldsAboutTheLargestMonitor) {
    // The factor is at most 1: 2073600 / 12000000 has the root 0.4157, which makes 4000 x 3000
    // into 1663 x 1247. For 10000000 x 1 it is 0.4554, and the height is held at 1. The larger of
    // two monitors stands second, so merely taking the first would fail.
    struct Case {
        std::initializer_list<SIZE> monitors;
        SIZE photo, working;
    } cases[] = {
        {{{1920, 1080}}, {100, 50}, {100, 50}},               // never enlarged
        {{{1920, 1080}}, {4000, 3000}, {1663, 1247}},         // sqrt(1920 x 1080 / 12 MP)
        {{{1280, 1024}, {1920, 1080}}, {4000, 3000}, {1663, 1247}},  // the largest of two
        {{{1920, 1080}}, {10000000, 1}, {4553680, 1}},        // a side never below 1
    };
    for (const Case& c : cases) {
        UseMonitors(c.monitors);
        ASSERT_TRUE(Show(c.photo.cx, c.photo.cy));
        EXPECT_EQ(canvas->WorkingPhoto().width, c.working.cx) << c.photo.cx;
        EXPECT_EQ(canvas->WorkingPhoto().height, c.working.cy) << c.photo.cx;
    }
    CImageDataInfo empty;
    EXPECT_FALSE(canvas->SetPhoto(empty, cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_SRGB), Copy));
}

TEST_F(Canvas, QuickChangesRenderInPreviewAndOnceSharpAfterTheLast) {
    ASSERT_TRUE(Show(300, 200));
    ASSERT_TRUE(AwaitSharp(1));
    const WF_CANVAS_STATUS first = canvas->Status();
    EXPECT_EQ(first.width, canvas->Layout().width);
    EXPECT_EQ(first.height, canvas->Layout().height);
    // Ten margins from 60 to 150, 30 ms apart. A sharp render between two of them would push the
    // total past the 2 expected below.
    for (int i = 0; i < 10; ++i) {
        model.frame.top = model.frame.bottom = model.frame.left = model.frame.right = 60 + 10 * i;
        canvas->OnFrameChanged();
        QTest::qWait(30);
    }
    ASSERT_TRUE(AwaitSharp(2));
    QTest::qWait(800);  // no further sharp render follows
    const WF_CANVAS_STATUS last = canvas->Status();
    EXPECT_EQ(last.sharp_renders, 2u);
    EXPECT_EQ(last.frame_version, first.frame_version + 10) << "the sharp render shows the last change";
    EXPECT_GT(last.renders, last.sharp_renders) << "the changes rendered in preview first";
    EXPECT_EQ(last.failed_renders, 0u);
}

TEST_F(Canvas, AFailedRenderKeepsTheLastPicture) {
    ASSERT_TRUE(Show(300, 200));
    ASSERT_TRUE(AwaitSharp(1));
    const WF_CANVAS_STATUS shown = canvas->Status();
    model.frame.photo_shape = 9;  // a shape the frame pass refuses
    canvas->OnFrameChanged();
    // The failure is reported later by the render, so it must be awaited before the status is
    // compared. Only the picture's size is checked, not its pixels.
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->Status().failed_renders > 0; }, 10000));
    const WF_CANVAS_STATUS after = canvas->Status();
    EXPECT_EQ(after.width, shown.width);
    EXPECT_EQ(after.height, shown.height);
}

// The picture is drawn for the monitor's profile, as the image windows draw theirs: on a
// Display P3 monitor an sRGB red shows with the numbers that monitor needs for it, not
// with its sRGB numbers.
TEST_F(Canvas, ThePictureIsDrawnForTheMonitorsProfile) {
    // SetUp made the windows on a monitor without this profile, so they are made anew on the P3
    // one.
    DestroyWindows();
    const std::vector<uint8_t>& p3 = cp::GetBuiltinProfileBytes(cp::BUILTIN_PROFILE_DISPLAYP3);
    platform::window::SetSimulatedMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 96, L"p3", p3, true}});
    // An ASSERT inside the helper leaves only the helper; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(MakeWindows());
    // With no frame, the photo covers the middle of the canvas, where the colour is sampled below.
    model.frame.top = model.frame.bottom = model.frame.left = model.frame.right = 0;

    CImageDataInfo photo, monitor;
    ASSERT_TRUE(photo.Create(300, 200, 3, 1));
    for (int y = 0; y < photo.height; ++y)
        for (int x = 0; x < photo.width; ++x) {
            unsigned char* p = photo.GetPixelPtr(x, y);
            p[0] = 30, p[1] = 40, p[2] = 200;  // B, G, R
        }
    ASSERT_TRUE(monitor.Create(1, 1, 3, 1));
    ASSERT_TRUE(cp::ConvertImage(monitor, photo, 0, 0,
                                 cp::GetTransformSet(cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_SRGB),
                                                     cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_DISPLAYP3)),
                                 nullptr));
    const unsigned char* want = monitor.GetPixelPtr(0, 0);
    // Unconverted red would miss by at least 9, well outside the tolerance of 2 below, so it
    // cannot pass by chance.
    ASSERT_GT(std::abs(int(want[2]) - 200), 8) << "the two profiles must tell the colours apart";

    ASSERT_TRUE(canvas->SetPhoto(photo, cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_SRGB), Copy));
    canvas->OnModelChanged();
    ASSERT_TRUE(AwaitSharp(1));
    const QColor shown = canvas->GetWidget()->grab().toImage().pixelColor(320, 240);
    EXPECT_NEAR(shown.red(), want[2], 2);
    EXPECT_NEAR(shown.green(), want[1], 2);
    EXPECT_NEAR(shown.blue(), want[0], 2);
}

TEST_F(Canvas, ClearWhileRenderingStopsTheThreadAndDropsThePhoto) {
    ASSERT_TRUE(Show(1600, 1200));
    canvas->OnFrameChanged();
    // Nothing is awaited before this call, so it can meet a render still under way.
    canvas->Clear();
    EXPECT_FALSE(canvas->WorkingPhoto().IsValid(true));
    EXPECT_EQ(canvas->Status().width, 0);
    // Without a photo nothing renders.
    const uint64_t renders = canvas->Status().renders;
    // The total was read after Clear, so a render from before it is not mistaken for a new one.
    canvas->OnModelChanged();
    QTest::qWait(100);
    EXPECT_EQ(canvas->Status().renders, renders);
}

}  // namespace
}  // namespace WatermarkFrame
