// The GDI+ face: pixel-centre conventions, regions, paths, bitmaps over foreign
// pixels and PNG saving.
#include "platform/paint/gdiplus.h"

#include <gtest/gtest.h>

#include <QImageReader>
#include <cstdio>
#include <filesystem>

#include "platform/paint/gdi.h"

namespace {

using namespace Gdiplus;

TEST(GdiPlus, FillsHonourThePixelOffsetMode) {
    struct Case {
        SmoothingMode smoothing;
        PixelOffsetMode offset;
        bool exact;
    } cases[] = {
        {SmoothingModeNone, PixelOffsetModeDefault, true},
        {SmoothingModeAntiAlias, PixelOffsetModeDefault, false},  // edges between pixel centres
        {SmoothingModeAntiAlias, PixelOffsetModeHalf, true},
    };
    for (const Case& c : cases) {
        Bitmap bmp(6, 4, PixelFormat32bppARGB);
        Graphics g(&bmp);
        g.SetSmoothingMode(c.smoothing);
        g.SetPixelOffsetMode(c.offset);
        SolidBrush red(Color(255, 0, 0));
        ASSERT_EQ(g.FillRectangle(&red, RectF{1, 1, 3, 2}), Ok);
        auto alpha = [&bmp](int x, int y) {
            Color px;
            bmp.GetPixel(x, y, &px);
            return int(px.GetA());
        };
        EXPECT_EQ(alpha(2, 2), 255);
        EXPECT_EQ(alpha(0, 2), 0);
        if (c.exact) {
            EXPECT_EQ(alpha(1, 2), 255) << c.smoothing << c.offset;
            EXPECT_EQ(alpha(3, 1), 255);
            EXPECT_EQ(alpha(4, 2), 0);
            EXPECT_EQ(alpha(2, 3), 0);
        } else {
            // Edges run through the pixel centres of whole coordinates.
            EXPECT_NEAR(alpha(1, 2), 128, 2);
            EXPECT_NEAR(alpha(4, 2), 128, 2);
            EXPECT_NEAR(alpha(2, 3), 128, 2);
        }
    }
}

TEST(GdiPlus, RegionsCombine) {
    Region r(RectF{0, 0, 10, 10});
    r.Union(RectF{20, 0, 10, 10});
    r.Exclude(RectF{5, 0, 20, 5});
    struct Probe {
        float x, y;
        bool in;
    } probes[] = {{2, 2, true}, {7, 2, false}, {7, 7, true}, {15, 7, false}, {27, 2, true}, {22, 2, false}};
    for (const Probe& p : probes) EXPECT_EQ(r.IsVisible(p.x, p.y) != 0, p.in) << p.x << "," << p.y;
    Region inter(RectF{0, 0, 10, 10});
    inter.Intersect(RectF{20, 0, 5, 5});
    EXPECT_TRUE(inter.IsEmpty());
    Region all;
    EXPECT_TRUE(all.IsInfinite());
    EXPECT_TRUE(all.IsVisible(-1e6f, 1e6f));
    GraphicsPath tri;
    const PointF pts[] = {{0, 0}, {10, 0}, {0, 10}};
    tri.AddPolygon(pts, 3);
    all.Intersect(&tri);
    EXPECT_TRUE(all.IsVisible(2, 2));
    EXPECT_FALSE(all.IsVisible(8, 8));
}

TEST(GdiPlus, AddedLinesJoinTheOpenFigure) {
    GraphicsPath path;
    path.AddLine(0, 0, 10, 0);
    path.AddLine(10, 10, 0, 10);  // joined by a line from (10,0) to (10,10)
    EXPECT_EQ(path.Q().elementCount(), 4);
    path.StartFigure();
    path.AddLine(20, 0, 30, 0);  // a new figure starts with a move
    EXPECT_EQ(path.Q().elementAt(4).type, QPainterPath::MoveToElement);
    RectF b;
    path.GetBounds(&b);
    EXPECT_FLOAT_EQ(b.Width, 30);
}

TEST(GdiPlus, ForeignPixelsAreDrawnInPlace) {
    // 24bppRGB rows hold blue, green, red.
    BYTE pixels[2 * 4] = {};  // stride 8 for 2 pixels of 3 bytes
    Bitmap bmp(2, 1, 8, PixelFormat24bppRGB, pixels);
    ASSERT_EQ(bmp.GetLastStatus(), Ok);
    Graphics g(&bmp);
    SolidBrush red(Color(255, 0, 0));
    g.FillRectangle(&red, RectF{1, 0, 1, 1});
    EXPECT_EQ(pixels[3], 0);    // blue
    EXPECT_EQ(pixels[5], 255);  // red
    EXPECT_EQ(pixels[2], 0);
    Bitmap bad(2, 1, 4, PixelFormat24bppRGB, pixels);
    EXPECT_EQ(bad.GetLastStatus(), InvalidParameter);
}

TEST(GdiPlus, PngRoundTripKeepsStraightAlpha) {
    Bitmap bmp(3, 2, PixelFormat32bppARGB);
    bmp.SetPixel(0, 0, Color(128, 200, 100, 50));
    bmp.SetPixel(2, 1, Color(255, 1, 2, 3));
    const auto path = std::filesystem::temp_directory_path() / "lv_gdiplus_test.png";
    ASSERT_EQ(bmp.SavePng(path.wstring().c_str()), Ok);
    QImage back(QString::fromStdString(path.string()));
    std::filesystem::remove(path);
    ASSERT_EQ(back.size(), QSize(3, 2));
    const QColor c = back.pixelColor(0, 0);
    EXPECT_EQ(c.alpha(), 128);
    EXPECT_NEAR(c.red(), 200, 1);
    EXPECT_NEAR(c.green(), 100, 1);
    EXPECT_EQ(back.pixelColor(2, 1), QColor(1, 2, 3, 255));
    EXPECT_EQ(bmp.SavePng(L"/nonexistent-folder/x.png"), AccessDenied);
}

TEST(GdiPlus, StatesClipsAndFlips) {
    Bitmap bmp(4, 2, PixelFormat32bppARGB);
    {
        Graphics g(&bmp);
        const GraphicsState s = g.Save();
        g.SetClip(RectF{0, 0, 2, 2});
        g.TranslateTransform(100, 0);
        ASSERT_EQ(g.Restore(s), Ok);
        EXPECT_EQ(g.Restore(s), InvalidParameter);
        g.SetClip(RectF{0, 0, 2, 2});
        SolidBrush blue(Color(0, 0, 255));
        g.FillRectangle(&blue, RectF{-1, -1, 10, 10});
    }
    Color c;
    bmp.GetPixel(1, 0, &c);
    EXPECT_EQ(c.GetA(), 255);
    bmp.GetPixel(2, 0, &c);
    EXPECT_EQ(c.GetA(), 0);
    bmp.SetPixel(3, 1, Color(255, 9, 9, 9));
    ASSERT_EQ(bmp.RotateFlip(RotateNoneFlipY), Ok);
    bmp.GetPixel(3, 0, &c);
    EXPECT_EQ(c.GetR(), 9);
}

TEST(GdiPlus, GraphicsOnADcShareItsPainter) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap target;
    target.CreateCompatibleBitmap(&dc, 3, 1);
    dc.SelectObject(&target);
    Graphics g(&dc);
    ASSERT_EQ(g.GetLastStatus(), Ok);
    SolidBrush half(Color(0x80, 255, 255, 255));
    g.FillRectangle(&half, RectF{0, 0, 1, 1});
    EXPECT_NEAR(qRed(target.Image().pixel(0, 0)), 128, 2);  // over black
    CDC none;
    Graphics bad(&none);
    EXPECT_EQ(bad.GetLastStatus(), InvalidParameter);
}

}  // namespace
