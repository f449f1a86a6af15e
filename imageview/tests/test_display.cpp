// What reaches the screen, read back from a virtual X server (no monitor profile:
// sRGB): an 8-bit sRGB chart at 1:1 pixel for pixel, a 16-bit ramp within one level
// and without bands, and the clipping overlay on exactly the patches beyond 1/255 and
// 254/255; a part of the window painted again shows what a whole paint shows. Run by
// run_xvfb.sh under xvfb-run.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "imageview/tests/imgwnd_host.h"
#include "ui/framework/framework_messages.h"

namespace {

using namespace ivtest;
using LVCTRL::CImageWnd;
using namespace LVCTRL::ImgView;

class Display : public ::testing::Test {
protected:
    std::vector<std::unique_ptr<CImageDataInfo>> images;
    CImageWnd wnd;

    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
    }
    void TearDown() override {
        if (wnd.m_hWnd) wnd.DestroyWindow();
    }
    // The image at 1:1 in a top-level image window a little larger than it; the
    // screen's pixels under the image.
    QImage Show(CImageDataInfo* image, int clipping = 0) {
        const int w = image->width + 40, h = image->height + 40;
        EXPECT_TRUE(wnd.CreateWndEx(WS_POPUP | WS_VISIBLE, 0, {100, 100, 100 + w, 100 + h}, L"ImgWnd", nullptr, 0));
        EXPECT_EQ(wnd.SetImage(image, nullptr, nullptr, nullptr), 1);
        wnd.SetZoom(ZOOM_ONE_TO_ONE, nullptr, nullptr);
        wnd.SetClippingDisplay(clipping);
        Settle();
        QWidget* widget = wnd.GetWidget();
        const QPoint at = widget->mapToGlobal(QPoint(wnd.origin_x, wnd.origin_y));
        return widget->screen()->grabWindow(0, at.x(), at.y(), image->width, image->height).toImage().convertToFormat(
            QImage::Format_RGB32);
    }
    static void Settle() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
        while (std::chrono::steady_clock::now() < end) {
            platform::window::PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    CImageDataInfo* Keep(std::unique_ptr<CImageDataInfo> image) {
        images.push_back(std::move(image));
        return images.back().get();
    }
};

TEST_F(Display, EightBitChartIsShownPixelForPixel) {
    // Grey steps, primaries and seeded noise: every value of every channel appears.
    std::mt19937 noise(11);
    auto* chart = Keep(MakeImage(512, 300, 3, 1, [&](int x, int y, int c) -> int {
        if (y < 100) return x / 2;                                  // 256 grey steps of 2 pixels
        if (y < 150) return ((x / 64) >> c & 1) ? 255 : (x / 64) * 16;  // primaries and mixtures
        return int(noise() & 0xFF);
    }));
    const QImage shot = Show(chart);
    int wrong = 0;
    for (int y = 0; y < chart->height; ++y)
        for (int x = 0; x < chart->width; ++x) {
            const uint8_t* p = chart->GetPixelPtr(x, y);
            const QRgb s = shot.pixel(x, y);
            if (qBlue(s) != p[0] || qGreen(s) != p[1] || qRed(s) != p[2]) {
                ++wrong;
            }
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Display, AWorkingProfileGivenAfterTheWindowIsMadeIsConvertedForTheScreen) {
    // The editor shows its photos in the wide working space; the profile arrives once
    // the window and its chain exist. Shown without conversion, a blue sky turns grey.
    using namespace ImageProcess::ColorProfile;
    if (!GetCameraRgbProfile()) InitBuiltinProfiles();
    std::mt19937 noise(5);
    auto* chart = Keep(MakeImage(256, 120, 3, 1, [&](int, int y, int c) -> int {
        if (y < 40) return c == 0 ? 186 : c == 1 ? 90 : 48;  // a sky blue, B G R
        return int(noise() & 0xFF);
    }));
    auto* working = Keep(std::make_unique<CImageDataInfo>(chart->width, chart->height, 3, 2, IMAGE_STORAGE_BUFFER));
    ASSERT_TRUE(ConvertImage(*working, *chart, 0, 0, GetSrgbToCameraRgbTransformSet(), nullptr));
    CWICColorContext context;
    ASSERT_TRUE(SUCCEEDED(GetCameraRgbProfile()->InitColorContext(context)));
    Show(working);
    wnd.SetColorTransform(&context);
    Settle();
    QWidget* widget = wnd.GetWidget();
    const QPoint at = widget->mapToGlobal(QPoint(wnd.origin_x, wnd.origin_y));
    const QImage shot = widget->screen()->grabWindow(0, at.x(), at.y(), chart->width, chart->height).toImage();
    int worst = 0;
    for (int y = 0; y < chart->height; ++y)
        for (int x = 0; x < chart->width; ++x) {
            const uint8_t* p = chart->GetPixelPtr(x, y);
            const QRgb v = shot.pixel(x, y);
            worst = std::max({worst, std::abs(qBlue(v) - p[0]), std::abs(qGreen(v) - p[1]), std::abs(qRed(v) - p[2])});
        }
    EXPECT_LE(worst, 1);
}

TEST_F(Display, SixteenBitRampHasNoBands) {
    constexpr int kWidth = 1024, kHeight = 400;
    const auto level = [](int x) { return std::lrint(65535.0 * x / (kWidth - 1)); };
    auto* ramp = Keep(MakeImage(kWidth, kHeight, 3, 2, [&](int x, int, int) { return int(level(x)); }));
    const QImage shot = Show(ramp);
    double low = 1e9, high = -1e9, worst = 0;
    for (int x = 1; x < kWidth - 1; ++x) {  // the ends are exact black and white
        const double ideal = level(x) / 257.0;
        double sum = 0;
        for (int y = 0; y < kHeight; ++y) {
            const int v = qGreen(shot.pixel(x, y));
            sum += v;
            worst = std::max(worst, std::abs(v - ideal));
        }
        low = std::min(low, sum / kHeight - ideal);
        high = std::max(high, sum / kHeight - ideal);
    }
    // Rounding every pixel alike leaves column means from half a level below to half
    // a level above the ramp, in steps four columns wide: bands. The dither spreads
    // each column over neighbouring levels so that its mean follows the ramp, neither
    // darker nor lighter.
    EXPECT_GT(low, -0.25);
    EXPECT_LT(high, 0.25);
    // The triangular noise reaches at most a level and a half from the ramp.
    EXPECT_LE(worst, 1.5);
    std::fprintf(stderr, "column means from %.3f to %.3f levels off the ramp, worst pixel %.3f\n", low, high, worst);
}

TEST_F(Display, ClippingMarksExactlyThePatchesBeyondTheThresholds) {
    // Patches of 40 pixels: grey 0, 1, 2, 128, 253, 254, 255, then red 255 and red 1.
    const int patches[][3] = {{0, 0, 0},       {1, 1, 1},       {2, 2, 2}, {128, 128, 128}, {253, 253, 253},
                              {254, 254, 254}, {255, 255, 255}, {0, 0, 255}, {1, 0, 0}};
    constexpr int kPatch = 40, kCount = 9;
    auto* chart = Keep(MakeImage(kPatch * kCount, kPatch, 3, 1,
                                 [&](int x, int, int c) { return patches[x / kPatch][c]; }));  // B, G, R
    const QImage shot = Show(chart, 3);
    for (int i = 0; i < kCount; ++i) {
        const QRgb s = shot.pixel(i * kPatch + kPatch / 2, kPatch / 2);
        const int* p = patches[i];
        const bool low = p[0] < 1 && p[1] < 1 && p[2] < 1;
        const bool high = p[0] > 254 || p[1] > 254 || p[2] > 254;
        const QRgb want = low ? qRgb(0, 0, 255) : high ? qRgb(255, 0, 0) : qRgb(p[2], p[1], p[0]);
        EXPECT_EQ(s & 0xFFFFFF, want & 0xFFFFFF) << "patch " << i;
    }
}

// A repaint that names a rectangle (as a brush stroke's frame posts it) draws only that
// part of the picture, and what it draws is what a paint of the whole window draws there:
// at 1:1, 16-bit through the dither, zoomed out from the reduced copy, and a mask over the
// checkerboard. The shown pixels change inside the rectangle, so a paint that drew the
// wrong part, or none, would differ.
TEST_F(Display, ARepaintOfARectangleShowsWhatAWholePaintShows) {
    const struct {
        const char* name;
        int width, height, bpc;
        bool mask;
        int zoom;
    } cases[] = {{"8-bit 1:1", 400, 300, 1, false, ZOOM_ONE_TO_ONE},
                 {"16-bit 1:1", 400, 300, 2, false, ZOOM_ONE_TO_ONE},
                 {"zoomed out", 1700, 1300, 1, false, ZOOM_FIT},
                 {"mask", 400, 300, 1, true, ZOOM_ONE_TO_ONE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 noise(3);
        const int top = c.bpc == 1 ? 0xFF : 0xFFFF;
        auto* image = Keep(MakeImage(c.width, c.height, 3, c.bpc, [&](int x, int y, int ch) {
            return int((x * 5 + y * 3 + ch * 70 + int(noise() % 9)) * (c.bpc == 1 ? 1 : 257) & top);
        }));
        auto* mask = c.mask ? Keep(MakeImage(c.width, c.height, 1, 1, [](int x, int y, int) { return (x + y) % 256; }))
                            : nullptr;
        CImageWnd window;
        ASSERT_TRUE(window.CreateWndEx(WS_POPUP | WS_VISIBLE, 0, {100, 100, 540, 440}, L"ImgWnd", nullptr, 0));
        ASSERT_EQ(window.SetImage(image, nullptr, nullptr, mask), 1);
        window.SetZoom(c.zoom, nullptr, nullptr);
        Settle();
        ASSERT_TRUE(!window.reduced || window.IsReducedReady());
        QWidget* widget = window.GetWidget();
        const QPoint at = widget->mapToGlobal(QPoint(0, 0));
        const auto shot = [&] {
            return widget->screen()->grabWindow(0, at.x(), at.y(), 440, 340).toImage().convertToFormat(QImage::Format_RGB32);
        };
        const QImage before = shot();
        // The client rectangle, and the pixels under it of the picture that is shown.
        const RECT changed{window.origin_x + 37, window.origin_y + 21, window.origin_x + 151, window.origin_y + 96};
        {
            life_lock shown(&window.display_lock);
            CImageDataInfo& picture = window.reduced ? window.reduced_display : *image;
            const int x0 = window.reduced ? window.reduced_origin_x : 0, y0 = window.reduced ? window.reduced_origin_y : 0;
            for (int y = changed.top; y < changed.bottom; ++y) {
                uint8_t* p = picture.GetPixelPtr(x0 + changed.left - window.origin_x, y0 + y - window.origin_y);
                for (size_t i = 0; i < size_t(changed.right - changed.left) * 3 * c.bpc; ++i) p[i] = uint8_t(255 - p[i]);
            }
        }
        window.PostMessage(WM_LV_DEFERRED_REPAINT, WPARAM(MAKELPARAM(WORD(changed.left), WORD(changed.top))),
                           MAKELPARAM(WORD(changed.right), WORD(changed.bottom)));
        Settle();
        const QImage partial = shot();
        window.Invalidate(FALSE);
        Settle();
        const QImage whole = shot();
        int differ = 0, changed_inside = 0;
        for (int y = 0; y < 340; ++y)
            for (int x = 0; x < 440; ++x) {
                differ += partial.pixel(x, y) != whole.pixel(x, y);
                const bool inside = x >= changed.left && x < changed.right && y >= changed.top && y < changed.bottom;
                if (inside) changed_inside += partial.pixel(x, y) != before.pixel(x, y);
                else differ += partial.pixel(x, y) != before.pixel(x, y);
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(changed_inside, (changed.right - changed.left) * (changed.bottom - changed.top) / 2);
        window.DestroyWindow();
    }
}

}  // namespace
