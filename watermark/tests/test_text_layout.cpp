// Text layout: line splitting, the block rectangle and its margins holding every glyph's
// ink, vertical columns right to left, spacing, outlines and the family fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "watermark/render/drawing.h"
#include "watermark/render/text_layout.h"
#include "watermark/tests/render_fixture.h"

using namespace WatermarkFrame;
using namespace Gdiplus;

namespace {

// A layer with a fixed family and otherwise default settings, so each test changes only the fields
// it is about.
WATERMARK_LAYER Text(const wchar_t* text) {
    WATERMARK_LAYER l;
    l.text = text;
    l.font_name = L"Arial";
    return l;
}

// The limits start inside out, so the first inked pixel replaces all four through min and max.
// Without ink they keep those values, so `any` has to be checked first. Right and bottom lie one
// past the last inked pixel, which makes right - left the width.
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -(1 << 30), bottom = -(1 << 30);
    bool any = false;
};

// Fills the laid-out paths into a mask whose origin is at (ox, oy); the box of the ink.
Ink Draw(const WATERMARK_GEOMETRY& g, int w, int h, int ox, int oy) {
    CImageDataInfo mask;
    wmtest::Flat(mask, w, h, 3, 1, {0, 0, 0, 0});
    {
        // The bitmap draws straight into the mask's pixels. The inner scope ends the Graphics and
        // then the bitmap before the mask is read below.
        auto bitmap = WFBitmapOver(mask);
        Graphics gr(bitmap.get());
        WFSetRenderQuality(gr, 2);
        // Set after WFSetRenderQuality so that this value is the one in force. It makes pixel x
        // cover the span from x to x + 1, which the box of the ink relies on.
        gr.SetPixelOffsetMode(PixelOffsetModeHalf);
        gr.TranslateTransform(float(ox), float(oy));
        SolidBrush white(Color(255, 255, 255, 255));
        // A pen is centred on the path, so only half of it lies outside the glyph. For an outline
        // of 2 the pen is 4 wide and reaches 2 beyond the path.
        Pen pen(Color(255, 255, 255, 255), 2 * g.outline_width);
        pen.SetLineJoin(LineJoinRound);
        for (const GraphicsPath& p : g.line_paths) {
            if (g.outline_width > 0) gr.DrawPath(&pen, &p);
            gr.FillPath(&white, &p);
        }
    }
    Ink ink;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (mask.GetPixelPtr(x, y)[0] > 0) {
                ink.any = true;
                // Back to layout coordinates: with the origin at 600, a pixel in column 590 counts
                // as -10.
                ink.left = std::min(ink.left, x - ox);
                ink.right = std::max(ink.right, x - ox + 1);
                ink.top = std::min(ink.top, y - oy);
                ink.bottom = std::max(ink.bottom, y - oy + 1);
            }
    return ink;
}

}  // namespace

TEST(TextLines, SplitsAndCountsBlanks) {
    std::vector<TEXT_LINE> lines;
    WFSplitTextLines(L"  A\tB\t \r\nline\n   \n", lines);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, L"A\tB");
    EXPECT_EQ(lines[0].leading, 2);
    // Only a tab, a blank and a carriage return follow the B, yet the count is 5, so this is not a
    // plain number of characters. The tab between A and B stays in the text.
    EXPECT_EQ(lines[0].trailing, 5);
    EXPECT_EQ(lines[1].text, L"line");
    EXPECT_EQ(lines[2].text, L"");
    // A line of blanks only counts them once, as leading, and leaves trailing at 0.
    EXPECT_EQ(lines[2].leading, 3);
    EXPECT_EQ(lines[2].trailing, 0);
    // The last line break opens one more, empty line, which makes four lines in all.
    EXPECT_EQ(lines[3].text, L"");
    // The vector still holds four lines here, so this also checks that old results are cleared.
    WFSplitTextLines(L"", lines);
    EXPECT_TRUE(lines.empty());
}

TEST(TextLayout, InkStaysInsideTheRectangleAndItsMargins) {
    struct Case {
        const char* name;
        const wchar_t* text;
        bool vertical, outline;
        double spacing;
        int align;
    } cases[] = {
        {"horizontal", L"Agile jumpy\nQuiz", false, false, 0, 0},
        {"vertical", L"Agile\nQuiz jumpy", true, false, 0, 1},
        {"outlined", L"Wg\u00C5gy", false, true, 0, 2},
        {"tight", L"Ag\nqy\nAg", false, false, -0.5, 1},
        {"vertical tight outlined", L"Ag\nqy", true, true, -0.5, 2},
    };
    const float x = 80;
    for (const Case& c : cases) {
        WATERMARK_LAYER l = Text(c.text);
        l.vertical = c.vertical;
        l.text_outline_enable = c.outline;
        l.text_outline_width = 0.5;
        l.line_spacing = c.spacing;
        l.align = c.align;
        WATERMARK_GEOMETRY g;
        const WF_RECT r = WFLayoutTextPaths(l, x, g);
        ASSERT_GT(r.w, 0) << c.name;
        // The origin is put in the middle of the mask because the block extends to negative
        // coordinates as well.
        const Ink ink = Draw(g, 1200, 1200, 600, 600);
        ASSERT_TRUE(ink.any) << c.name;
        // The margins in the geometry widen the rectangle to take in glyph parts that overhang it;
        // the extra pixel allows for smoothed edges.
        EXPECT_GE(ink.left, r.x - g.mx - 1) << c.name;
        EXPECT_LE(ink.right, r.x + r.w + g.mx + 1) << c.name;
        EXPECT_GE(ink.top, r.y - g.my - 1) << c.name;
        EXPECT_LE(ink.bottom, r.y + r.h + g.my + 1) << c.name;
        // The longest line fills the block's length (within a pixel at each end).
        const int along = c.vertical ? ink.bottom - ink.top : ink.right - ink.left;
        EXPECT_NEAR(along, c.vertical ? r.h : r.w, 3) << c.name;
    }
}

TEST(TextLayout, BlockSizesSpacingAndColumns) {
    WATERMARK_GEOMETRY g;
    WATERMARK_LAYER l = Text(L"Ag\nAg\nAg");
    l.line_spacing = -0.5;
    WF_RECT r = WFLayoutTextPaths(l, 100, g);
    // Three lines of 100 with the two gaps each pulled in by half a line: 300 - 100 = 200. The
    // block is centred on the origin, so its top is at -100.
    EXPECT_EQ(r.h, 3 * 100 - 2 * 50);
    EXPECT_EQ(r.y, -100);
    // Vertical text: the first line is the rightmost column.
    l = Text(L"first\nsecond");
    l.vertical = 1;
    r = WFLayoutTextPaths(l, 50, g);
    // Two columns, each one line pitch of 50 wide.
    EXPECT_EQ(r.w, 100);
    ASSERT_EQ(g.line_paths.size(), 2u);
    RectF first, second;
    g.line_paths[0].GetBounds(&first);
    g.line_paths[1].GetBounds(&second);
    EXPECT_GT(first.X, second.X + 30);
    EXPECT_GT(first.Height, first.Width) << "glyphs run down the column";
    // An empty text: one empty path, a block 0.1 x + 2w long.
    l = Text(L"");
    l.text_outline_enable = 1;
    l.text_outline_width = 0.2;
    r = WFLayoutTextPaths(l, 100, g);
    ASSERT_EQ(g.line_paths.size(), 1u);
    // A tenth of the pitch is 10, and an outline width of 0.2 at this pitch gives 2 on each side:
    // 10 + 4 = 14, plus 1 makes 15.
    EXPECT_EQ(r.w, int(std::lrint(10 + 2 * 2.0)) + 1);
    EXPECT_FLOAT_EQ(g.outline_width, 2.0f);
    // No line pitch: nothing to lay out, nothing drawn.
    r = WFLayoutTextPaths(Text(L"Ag"), 0, g);
    EXPECT_EQ(r, WF_RECT{});
    EXPECT_FALSE(Draw(g, 50, 50, 25, 25).any);
}

TEST(TextLayout, OutlineShrinksTheGlyphsAndUnknownFamiliesFallBack) {
    WATERMARK_GEOMETRY plain, outlined;
    WATERMARK_LAYER l = Text(L"Ag");
    WFLayoutTextPaths(l, 100, plain);
    l.text_outline_enable = 1;
    l.text_outline_width = 0.2;
    WFLayoutTextPaths(l, 100, outlined);
    RectF a, b;
    plain.line_paths[0].GetBounds(&a);
    outlined.line_paths[0].GetBounds(&b);
    // The outline takes 2 at the top and 2 at the bottom of a pitch of 100, so the glyph keeps 96
    // of 100. GetBounds gets no pen here and measures the path alone.
    EXPECT_NEAR(b.Height / a.Height, 0.96, 0.01);

    WATERMARK_GEOMETRY unknown;
    l = Text(L"Ag");
    l.font_name = L"No Such Family 1234";
    WFLayoutTextPaths(l, 100, unknown);
    unknown.line_paths[0].GetBounds(&b);
    // The unknown family must give the very same box as the plain Arial layout above, not just
    // some visible text.
    EXPECT_FLOAT_EQ(a.Width, b.Width);
    EXPECT_FLOAT_EQ(a.Height, b.Height);
    // A bold request of a family with a bold face draws wider glyphs.
    WATERMARK_GEOMETRY bold;
    l = Text(L"Ag");
    l.bold = 1;
    WFLayoutTextPaths(l, 100, bold);
    bold.line_paths[0].GetBounds(&b);
    EXPECT_GT(b.Width, a.Width);
}

TEST(TextLayout, MeasuredBlockMatchesTheLayout) {
    WATERMARK_LAYER l = Text(L"Watermark\nline");
    float size[2];
    // The measured pitch is passed on to the layout, so both results describe the block at the
    // same scale: size[0] is its width and size[1] its height.
    const float p = WFMeasureTextBlock(size, l, 100);
    ASSERT_GT(p, 0);
    WATERMARK_GEOMETRY g;
    const WF_RECT r = WFLayoutTextPaths(l, p, g);
    EXPECT_NEAR(size[0], r.w, 3);
    EXPECT_NEAR(size[1], r.h, 2);
}
