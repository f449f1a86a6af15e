// The GDI+ face: pixel-centre conventions, regions, paths, bitmaps over foreign
// pixels and PNG saving.
#include "platform/paint/gdiplus.h"

#include <gtest/gtest.h>

#include <QImageReader>
#include <cstdio>
#include <filesystem>

#include <thread>

#include "platform/imaging/pixel_format.h"
#include "platform/paint/gdi.h"

namespace {

using namespace Gdiplus;

// Holds the Gdiplus classes to GDI+ conventions by drawing into tiny bitmaps, caller-owned pixel
// buffers and a DC's bitmap, then reading back single pixels. Regions and paths are checked
// without drawing, through hit tests, path elements and bounds. Failures travel as status values:
// drawing calls return them, while constructors leave them for GetLastStatus. Text outlines are
// mostly compared with each other across sizes and directions, so the expected values do not
// depend on the exact shapes of the installed font.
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
        // Covers x from 1 to 4 and y from 1 to 3. If whole coordinates are pixel centres, pixel 1
        // spans 0.5 to 1.5 and is half covered, giving alpha near 128; pixel 4 and row 3 are
        // halved the same way. With the half offset, pixels 1 to 3 of rows 1 and 2 are filled
        // completely.
        ASSERT_EQ(g.FillRectangle(&red, RectF{1, 1, 3, 2}), Ok);
        auto alpha = [&bmp](int x, int y) {
            Color px;
            bmp.GetPixel(x, y, &px);
            return int(px.GetA());
        };
        // Pixel (2, 2) is fully inside and column 0 fully outside under either convention, so
        // these two hold for each case.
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
    // Cuts x from 5 to 25 out of the top five rows of both squares. So (7, 2) and (22, 2) drop
    // out, (7, 7) survives below the cut, and (15, 7) was never inside, as it lies in the gap
    // between the squares.
    r.Exclude(RectF{5, 0, 20, 5});
    struct Probe {
        float x, y;
        bool in;
    } probes[] = {{2, 2, true}, {7, 2, false}, {7, 7, true}, {15, 7, false}, {27, 2, true}, {22, 2, false}};
    for (const Probe& p : probes) EXPECT_EQ(r.IsVisible(p.x, p.y) != 0, p.in) << p.x << "," << p.y;
    Region inter(RectF{0, 0, 10, 10});
    inter.Intersect(RectF{20, 0, 5, 5});
    EXPECT_TRUE(inter.IsEmpty());
    // A default region covers the whole plane, so intersecting it with a path leaves just that
    // path's area.
    Region all;
    EXPECT_TRUE(all.IsInfinite());
    EXPECT_TRUE(all.IsVisible(-1e6f, 1e6f));
    GraphicsPath tri;
    // The slanted edge is x + y = 10, so (2, 2) is inside and (8, 8) outside.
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
    // One move to (0,0) and three lines, to (10,0), (10,10) and (0,10); the middle line is the
    // joining one.
    EXPECT_EQ(path.Q().elementCount(), 4);
    path.StartFigure();
    path.AddLine(20, 0, 30, 0);  // a new figure starts with a move
    EXPECT_EQ(path.Q().elementAt(4).type, QPainterPath::MoveToElement);
    RectF b;
    path.GetBounds(&b);
    // Bounds span both figures, from x 0 to 30.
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
    // The second pixel starts at byte 3, so its red is byte 5. Byte 2 is the first pixel's red and
    // must stay untouched.
    EXPECT_EQ(pixels[3], 0);    // blue
    EXPECT_EQ(pixels[5], 255);  // red
    EXPECT_EQ(pixels[2], 0);
    // Two pixels of 3 bytes need 6 bytes a row, so a stride of 4 is refused.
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
    // QImage has loaded the file by now. Removing it before the checks leaves nothing behind if
    // one of them stops the test.
    std::filesystem::remove(path);
    ASSERT_EQ(back.size(), QSize(3, 2));
    const QColor c = back.pixelColor(0, 0);
    EXPECT_EQ(c.alpha(), 128);
    // The half-transparent colour may lose one step to rounding, while the opaque pixel below must
    // match exactly.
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
        // Has to undo the translation as well as the clip: a shift of 100 left in place would move
        // the later fill off the 4-pixel bitmap.
        ASSERT_EQ(g.Restore(s), Ok);
        // A saved state can be restored once; its handle is invalid afterwards.
        EXPECT_EQ(g.Restore(s), InvalidParameter);
        g.SetClip(RectF{0, 0, 2, 2});
        SolidBrush blue(Color(0, 0, 255));
        // Larger than the bitmap on purpose, so the clip alone decides that column 1 is filled and
        // column 2 stays empty.
        g.FillRectangle(&blue, RectF{-1, -1, 10, 10});
    }
    Color c;
    bmp.GetPixel(1, 0, &c);
    EXPECT_EQ(c.GetA(), 255);
    bmp.GetPixel(2, 0, &c);
    EXPECT_EQ(c.GetA(), 0);
    bmp.SetPixel(3, 1, Color(255, 9, 9, 9));
    // With two rows, a vertical flip moves the pixel from (3, 1) to (3, 0).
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
    // White at alpha 0x80 over black gives 255 * 128 / 255 = 128, read from the DC's own bitmap.
    EXPECT_NEAR(qRed(target.Image().pixel(0, 0)), 128, 2);  // over black
    // With no bitmap selected there is nothing to draw on, and the constructor reports that
    // through its status.
    CDC none;
    Graphics bad(&none);
    EXPECT_EQ(bad.GetLastStatus(), InvalidParameter);
}

}  // namespace

namespace {

using namespace Gdiplus;

TEST(GdiPlusText, FamiliesByWindowsNameAndStyles) {
    const FontFamily arial(L"Arial");
    EXPECT_EQ(arial.GetLastStatus(), Ok) << "Arial goes through the font-name table";
    EXPECT_TRUE(arial.IsStyleAvailable(FontStyleBold));
    EXPECT_TRUE(arial.IsStyleAvailable(FontStyleUnderline));
    const FontFamily unknown(L"No Such Family 1234");
    EXPECT_EQ(unknown.GetLastStatus(), FontFamilyNotFound);
    EXPECT_FALSE(unknown.IsStyleAvailable(FontStyleRegular));
    // A font inherits the failure of its family, and a size of zero is refused even for a good
    // family.
    EXPECT_EQ(Font(&unknown, 12).GetLastStatus(), InvalidParameter);
    EXPECT_EQ(Font(&arial, 0).GetLastStatus(), InvalidParameter);
    EXPECT_EQ(Font(&arial, 12.5f, FontStyleBoldItalic).GetLastStatus(), Ok);
}

TEST(GdiPlusText, OutlinesScaleAndTurnForVerticalText) {
    const FontFamily family(L"Arial");
    StringFormat horizontal(StringFormatFlagsNoWrap | StringFormatFlagsNoClip);
    StringFormat vertical(StringFormatFlagsNoWrap | StringFormatFlagsDirectionVertical);
    GraphicsPath small, large, down;
    // The length -1 means up to the terminating null, 0 is the regular style and 20 the em size.
    ASSERT_EQ(small.AddString(L"Hello", -1, &family, 0, 20, PointF{10, 5}, &horizontal), Ok);
    ASSERT_EQ(large.AddString(L"Hello", -1, &family, 0, 40, PointF{10, 5}, &horizontal), Ok);
    ASSERT_EQ(down.AddString(L"Hello", -1, &family, 0, 20, PointF{10, 5}, &vertical), Ok);
    RectF s, l, d;
    small.GetBounds(&s);
    large.GetBounds(&l);
    down.GetBounds(&d);
    // Doubling the em size must double the outline almost exactly, which would fail if glyphs were
    // snapped to whole pixels.
    EXPECT_NEAR(l.Width, 2 * s.Width, 0.05);
    EXPECT_NEAR(l.Height, 2 * s.Height, 0.05);
    EXPECT_GE(s.X, 10);
    EXPECT_GE(s.Y, 5);
    // Turned a quarter clockwise: the width becomes the height.
    EXPECT_NEAR(d.Height, s.Width, 0.05);
    EXPECT_NEAR(d.Width, s.Height, 0.05);
    EXPECT_GE(d.Y, 5);
    // Measuring draws nothing, so a single pixel is enough of a target.
    Bitmap bmp(1, 1);
    Graphics g(&bmp);
    const Font font(&family, 20);
    RectF box, vbox;
    ASSERT_EQ(g.MeasureString(L"Hello", 5, &font, PointF{1, 2}, &horizontal, &box), Ok);
    ASSERT_EQ(g.MeasureString(L"Hello", 5, &font, PointF{1, 2}, &vertical, &vbox), Ok);
    EXPECT_GE(box.Width, s.Width);
    // The measured box takes in the whole line height, so it is taller than the ink of the
    // outline.
    EXPECT_GT(box.Height, s.Height);
    EXPECT_FLOAT_EQ(vbox.Width, box.Height);
    EXPECT_FLOAT_EQ(vbox.Height, box.Width);
    EXPECT_EQ(box.X, 1);
}

TEST(GdiPlusText, OutlinesOnAnotherThread) {
    // The renderer lays text out on worker threads.
    RectF bounds;
    std::thread worker([&bounds] {
        const FontFamily family(L"Arial");
        GraphicsPath path;
        path.AddString(L"Ag", -1, &family, 0, 30, PointF{0, 0}, nullptr);
        path.GetBounds(&bounds);
    });
    // Joining orders the worker's write to `bounds` before the read below, and keeps the captured
    // reference valid.
    worker.join();
    EXPECT_GT(bounds.Width, 10);
}

TEST(GdiPlus, BitmapsOverPixelViews) {
    uint8_t pixels[2 * 8] = {};
    platform::imaging::PixelView view{pixels, 2, 2, 8, platform::imaging::GUID_WICPixelFormat32bppBGRA};
    Bitmap bitmap(view);
    ASSERT_EQ(bitmap.GetLastStatus(), Ok);
    {
        Graphics g(&bitmap);
        g.Clear(Color(0x80102030));
    }
    // The colour is 0x80102030 as ARGB, stored blue first, so byte 0 is 0x30 and byte 3 the alpha.
    // Premultiplied storage would have left 0x18 in byte 0.
    EXPECT_EQ(pixels[0], 0x30);
    EXPECT_EQ(pixels[3], 0x80);
    // One byte short of the 8 that two 4-byte pixels need.
    view.stride = 7;
    EXPECT_EQ(Bitmap(view).GetLastStatus(), InvalidParameter);
    view.stride = 8;
    view.format = platform::imaging::GUID_WICPixelFormat24bppBGR;
    // Both names describe rows that hold blue first, so the view's format maps across without
    // swapping channels.
    EXPECT_EQ(Bitmap(view).GetPixelFormat(), PixelFormat24bppRGB);
    EXPECT_EQ(Bitmap(platform::imaging::PixelView{}).GetLastStatus(), InvalidParameter);
}

}  // namespace
