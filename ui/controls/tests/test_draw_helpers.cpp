// The shared drawing helpers, probed pixel by pixel on bitmap targets, and the per-DPI
// image lookups.
#include <QImage>
#include <functional>
#include <memory>

#include "ui/controls/draw_helpers.h"
#include "ui/controls/tests/control_host.h"

namespace {

using namespace ctest;
using platform::paint::D2DRenderTarget;

// A cleared bitmap target of the size, drawn by the function; its pixels.
QImage Draw(int w, int h, const std::function<void(D2DRenderTarget*)>& draw) {
    std::unique_ptr<D2DRenderTarget> target;
    // EXPECT rather than ASSERT, because a fatal gtest assertion may only stand in a function that
    // returns void.
    EXPECT_EQ(D2DRenderTarget::CreateBitmapTarget({uint32_t(w), uint32_t(h)}, &target), S_OK);
    target->BeginDraw();
    draw(target.get());
    EXPECT_EQ(target->EndDraw(), S_OK);
    // copy() detaches the pixels, so the returned image stays valid after the target is destroyed
    // at the end of this function.
    return target->GetBitmap()->Image().copy();
}

// An alpha above 200 of 255 counts as filled, so an edge pixel that antialiasing covers only
// partly does not pass for the shape.
bool Filled(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)) > 200; }

// Each direction is told apart by probing near the tip and near the base. With the tip at (0, 10)
// and the base at x 20, the triangle at column 2 is about one pixel high on either side of row 10.
// So (2, 10) is filled while (2, 1) and (2, 18) are empty, and at column 18 it already reaches up
// to row 1.
TEST(DrawHelpers, ArrowTrianglesPointTheirWay) {
    const D2D1_COLOR_F red{1, 0, 0, 1};
    struct Case {
        int direction;
        QPoint filled[2];
        QPoint empty[2];
    } cases[] = {
        {0, {{2, 10}, {18, 1}}, {{2, 1}, {2, 18}}},    // left: tip at the left middle
        {1, {{17, 10}, {1, 1}}, {{17, 1}, {17, 18}}},  // right
        {2, {{10, 2}, {1, 18}}, {{1, 2}, {18, 2}}},    // up
        {3, {{10, 17}, {1, 1}}, {{1, 17}, {18, 17}}},  // down
    };
    for (const Case& c : cases) {
        const QImage image = Draw(20, 20, [&](D2DRenderTarget* t) { FillArrowTriangleColor(t, red, {0, 0, 20, 20}, c.direction); });
        for (QPoint p : c.filled) EXPECT_TRUE(Filled(image, p.x(), p.y())) << c.direction << " at " << p.x() << "," << p.y();
        for (QPoint p : c.empty) EXPECT_FALSE(Filled(image, p.x(), p.y())) << c.direction << " at " << p.x() << "," << p.y();
    }
    // Nothing visible for an unknown direction or an empty rectangle; the antialias mode
    // of the target is kept.
    for (auto draw : std::vector<std::function<void(D2DRenderTarget*)>>{
             [&](D2DRenderTarget* t) { FillArrowTriangleColor(t, red, {0, 0, 20, 20}, 4); },
             [&](D2DRenderTarget* t) { FillArrowTriangleColor(t, red, {5, 5, 5, 15}, 1); },
             [&](D2DRenderTarget* t) {
                 // The mode is set to the one that is not Direct2D's default, so a helper that
                 // left the default behind would be noticed. The rectangle below has its right
                 // edge left of its left edge, which counts as empty.
                 t->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
                 FillArrowTriangleColor(t, red, {10, 10, 4, 15}, 2);
                 EXPECT_EQ(t->GetAntialiasMode(), D2D1_ANTIALIAS_MODE_ALIASED);
             }}) {
        const QImage image = Draw(20, 20, draw);
        // Counts every pixel with any alpha at all, which is stricter than Filled: even a faint
        // antialiased trace fails the case.
        int painted = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) painted += qAlpha(image.pixel(x, y)) != 0;
        EXPECT_EQ(painted, 0);
    }
}

TEST(DrawHelpers, TheTransformGuardAppliesTheMatrixAfterTheSavedOneAndRestoresIt) {
    Draw(4, 4, [](D2DRenderTarget* t) {
        t->SetTransform(D2D1::Matrix3x2F::Scale(2, 2));
        {
            D2DTransformGuard guard(t, D2D1::Matrix3x2F::Translation(5, 0));
            // The order shows in the numbers: (1, 1) scaled by 2 is (2, 2), and moved by 5 it is
            // (7, 2). With the matrices the other way round it would be moved to (6, 1) first and
            // end at (12, 2).
            const D2D1_POINT_2F p = D2D1::Matrix3x2F(t->GetTransform()).TransformPoint({1, 1});
            EXPECT_FLOAT_EQ(p.x, 7);  // scaled first, then moved
            EXPECT_FLOAT_EQ(p.y, 2);
        }
        // The guard has left its scope here. Half the scale undoes the saved doubling, so the
        // product is the identity only if nothing of the translation remains.
        EXPECT_TRUE((D2D1::Matrix3x2F(t->GetTransform()) * D2D1::Matrix3x2F::Scale(0.5f, 0.5f)).IsIdentity());
    });
}

using Frames = Host;

TEST_F(Frames, SunkenFrameAndPanelBackgroundScaleTheirUnits) {
    const ThemeColorTable& colors = GetThemeColorTable();
    // Scales a theme colour by its own alpha and masks the alpha byte off, so the comparisons
    // below look at the three colour channels only.
    const auto rgb = [](const D2D1_COLOR_F& c) {
        return QColor::fromRgbF(c.r * c.a, c.g * c.a, c.b * c.a).rgb() & 0xFFFFFF;
    };
    for (UINT dpi : {96u, 144u}) {
        Open(dpi);
        // One unit is 1.5 pixels at 144 DPI and is expected to round up to 2. The inside of the 40
        // x 30 frame is then 36 x 26 from (2, 2), against 38 x 28 from (1, 1) at 96 DPI.
        const int d = dpi == 96 ? 1 : 2;
        RECT inside{};
        const QImage frame = Draw(40, 30, [&](D2DRenderTarget* t) { inside = DrawSunkenFrame(&top, t, {0, 0, 40, 30}); });
        EXPECT_EQ(CRect(inside), CRect(d, d, 40 - 2 * d, 30 - 2 * d)) << dpi;
        EXPECT_EQ(frame.pixel(0, 15) & 0xFFFFFF, rgb(colors.data[28])) << dpi;          // outline
        EXPECT_EQ(qAlpha(frame.pixel(39, 15)), qAlpha(frame.pixel(20, 29))) << dpi;  // the shadow strips
        EXPECT_GT(qAlpha(frame.pixel(39, 15)), 0) << dpi;
        EXPECT_EQ(qAlpha(frame.pixel(20, 15)), 0) << dpi;  // the inside stays

        const D2D1_COLOR_F fill{0.2f, 0.4f, 0.6f, 1}, inner{0.8f, 0.6f, 0.4f, 1};
        const QImage panel_image = Draw(60, 40, [&](D2DRenderTarget* t) { DrawPanelBackground(&top, t, 60, 40, fill, inner); });
        EXPECT_EQ(panel_image.pixel(30, 0) & 0xFFFFFF, rgb(fill)) << dpi;  // the top rows keep the fill
        EXPECT_EQ(panel_image.pixel(30, 20) & 0xFFFFFF, rgb(inner)) << dpi;
        // d / 2 is column 0 at 96 DPI and column 1 at 144, so the wider outline is probed in its
        // second column.
        EXPECT_EQ(panel_image.pixel(d / 2, 20) & 0xFFFFFF, rgb(colors.data[28])) << dpi;
        // Closes this DPI's windows before the next Open. gtest calls TearDown once more after the
        // test body, so it has to bear being called twice.
        TearDown();
    }
}

TEST(DrawHelpers, ShadowedGdiTextReportsItsHeight) {
    // The bitmap is declared before the DC because locals are destroyed in reverse order: the DC
    // goes first, and the bitmap is no longer selected into it when it is deleted.
    CBitmap bitmap;
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 120, 30));
    dc.SelectObject(&bitmap);
    dc.SelectObject(&GetThemeFontSet(96, 96)->gdi_fonts[3]);
    const ThemeColorTable& colors = GetThemeColorTable();
    const int height = DrawShadowedTextGdi(&dc, L"About", {0, 0, 120, 30}, RGB(255, 255, 255), &colors, 96);
    EXPECT_GT(height, 1);
    // The text over its shadow: the lightest pixel is the text's, the shadow (15) lies beside it.
    int lightest = 0, shadow = 0;
    for (int x = 0; x < 120; ++x)
        for (int y = 0; y < 30; ++y) {
            // One channel is enough for white text on a grey shadow. The shadow is matched by its
            // exact value, while the text only has to exceed 200, since thin antialiased strokes
            // may not reach full white.
            const int v = qGreen(bitmap.Image().pixel(x, y));
            lightest = std::max(lightest, v);
            shadow += v == 15;
        }
    EXPECT_GT(lightest, 200);
    EXPECT_GT(shadow, 0);
}

TEST(DrawHelpers, PerDpiImageLookups) {
    LVCTRL::CDpiAwareImage image;
    EXPECT_EQ(image.GetForDpi(96), nullptr);
    EXPECT_EQ(LVCTRL::GetSizeForDpi(&image, 144).cx, 0);
    for (int dpi : {96, 120, 144}) {
        auto step = std::make_unique<LVCTRL::__DPIAWAREBITMAP>();
        // The sides come out as 16, 20 and 24 pixels for 96, 120 and 144 DPI.
        const uint32_t side = static_cast<uint32_t>(16 * dpi / 96);
        ASSERT_EQ(step->bitmap.Create(side, side, GUID_WICPixelFormat32bppPBGRA), S_OK);
        image.entries[dpi] = std::move(step);
    }
    // The size is the chosen image's side scaled from its own DPI to the requested one, then
    // rounded: 16 * 100 / 96 gives 17, and 24 * 300 / 144 gives 50. Requests below or above the
    // entries take the first or the last of them.
    struct Case {
        int dpi, chosen;
        LONG size;
    } cases[] = {{100, 96, 17}, {72, 96, 12}, {300, 144, 50}, {144, 144, 24}, {96, 96, 16}, {120, 120, 20}};
    for (const Case& c : cases) {
        EXPECT_EQ(image.GetForDpi(c.dpi), image.entries.at(c.chosen).get()) << c.dpi;
        const SIZE size = LVCTRL::GetSizeForDpi(&image, c.dpi);
        EXPECT_EQ(size.cx, c.size) << c.dpi;
        EXPECT_EQ(size.cy, c.size) << c.dpi;
    }
    LVCTRL::DpiImageMap map;
    map[L"a"] = std::make_unique<LVCTRL::CDpiAwareImage>();
    LVCTRL::ClearDpiImageMap(map);
    EXPECT_TRUE(map.empty());
}

}  // namespace
