// The GDI face: mnemonics, DrawText with its flags, extents, memory DCs and blits,
// saved DC states, rectangles and lines.
#include "platform/paint/gdi.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPainter>

#include "platform/paint/font_map.h"

namespace {

// Checks the CDC calls against Windows GDI conventions by drawing into small off-screen bitmaps
// and reading the pixels back. MemoryDc selects its bitmap into its DC and paints it white, so
// dark pixels found later come from the test itself. Its bitmap is declared first because members
// are destroyed in reverse order, which ends the DC before the bitmap it draws on. InkColumns
// reduces such an image to its first and last dark column, and the text cases compare those with
// the expected placement.
struct MemoryDc {
    CBitmap bitmap;  // outlives the DC it is selected into
    CDC dc;
    MemoryDc(int w, int h) {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, w, h);
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
    }
    QImage Image() const { return bitmap.Image(); }
};

// Columns holding pixels darker than the white background.
std::pair<int, int> InkColumns(const QImage& img) {
    // Both stay -1 when no pixel is dark, which the DT_CALCRECT test uses as proof that nothing
    // was drawn.
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (qGray(img.pixel(x, y)) < 160) {
                // Set once, while `last` moves on with every inked column; one dark pixel settles
                // a column, hence the break.
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST(Gdi, MnemonicsAreStripped) {
    // `underline` is an index into the stripped text, or -1 for none. In "&&&x" the first two
    // ampersands become one literal "&" and the third marks x, now at index 1. With two mnemonics
    // the last one wins: "Sa&ve &As" gives 5, the A.
    struct Case {
        std::wstring text, shown;
        int underline;
    } cases[] = {
        {L"&File", L"File", 0},    {L"A&&B", L"A&B", -1},   {L"&&&x", L"&x", 1},
        {L"end&", L"end", -1},     {L"Sa&ve &As", L"Save As", 5}, {L"", L"", -1},
    };
    for (const Case& c : cases) {
        // No case expects 99, so a call that leaves the output unwritten fails.
        int u = 99;
        EXPECT_EQ(StripGdiPrefix(c.text, &u), c.shown);
        EXPECT_EQ(u, c.underline) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(Gdi, FontsTakeGdiHeights) {
    CFont font;
    // A negative height asks for the em size itself, so -12 must come out as 12 pixels.
    ASSERT_TRUE(font.CreateFont(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Segoe UI"));
    EXPECT_EQ(font.QtFont().pixelSize(), 12);
    EXPECT_EQ(font.QtFont().weight(), QFont::Bold);
    LOGFONTW lf{};
    ASSERT_GT(font.GetLogFont(&lf), 0);
    EXPECT_EQ(std::wstring(lf.lfFaceName), L"Segoe UI");
    // A positive (cell) height gives a smaller em.
    CFont cell;
    cell.CreateFont(20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Segoe UI");
    EXPECT_LT(cell.QtFont().pixelSize(), 20);
    CDC dc;
    dc.SelectObject(&cell);
    TEXTMETRICW tm{};
    dc.GetTextMetrics(&tm);
    // The cell height asked for comes back as the font's full line height, give or take a pixel of
    // rounding.
    EXPECT_NEAR(tm.tmHeight, 20, 1);
}

TEST(Gdi, CalcRectMeasuresWithoutDrawing) {
    MemoryDc m(300, 100);
    CFont font;
    font.CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Segoe UI");
    m.dc.SelectObject(&font);
    const SIZE ext = m.dc.GetTextExtent(L"Hello world");
    // Starts at 10 by 10 pixels, too small for the text, so the checks pass only if the call
    // resizes it.
    RECT r{10, 10, 20, 20};
    const int h = m.dc.DrawText(L"Hello world", &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(r.right - r.left, ext.cx);
    EXPECT_EQ(r.bottom - r.top, h);
    EXPECT_EQ(InkColumns(m.Image()).first, -1);
    // Word breaking keeps the width and grows downwards.
    RECT w{0, 0, static_cast<LONG>(ext.cx * 0.7), 0};
    // At 70 percent of the full width the two words cannot share a line, so at least two line
    // heights are expected, less one pixel for rounding.
    const int h2 = m.dc.DrawText(L"Hello world", &w, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(w.right, static_cast<LONG>(ext.cx * 0.7));
    EXPECT_GE(h2, 2 * h - 1);
}

TEST(Gdi, DrawTextAlignsClipsAndFillsItsBackground) {
    struct Case {
        UINT flags;
        bool ink_left_half, ink_right_half;
    } cases[] = {
        {DT_SINGLELINE | DT_LEFT, true, false},
        {DT_SINGLELINE | DT_RIGHT, false, true},
        {DT_SINGLELINE | DT_CENTER, true, true},
    };
    for (const Case& c : cases) {
        // A fresh bitmap for each case, so ink from the previous alignment cannot count.
        MemoryDc m(200, 30);
        m.dc.SetBkMode(TRANSPARENT);
        RECT r{0, 0, 200, 30};
        m.dc.DrawText(L"iii", &r, c.flags);
        const auto [first, last] = InkColumns(m.Image());
        ASSERT_GE(first, 0);
        EXPECT_EQ(first < 100, c.ink_left_half) << c.flags;
        EXPECT_EQ(last >= 100, c.ink_right_half) << c.flags;
    }
    // Clipped to the rectangle unless DT_NOCLIP.
    for (UINT noclip : {0u, DT_NOCLIP}) {
        MemoryDc m(200, 30);
        m.dc.SetBkMode(TRANSPARENT);
        RECT r{0, 0, 10, 30};
        // Six wide letters cannot fit into 10 pixels, so ink beyond column 10 depends on the flag
        // alone.
        m.dc.DrawText(L"WWWWWW", &r, DT_SINGLELINE | noclip);
        EXPECT_EQ(InkColumns(m.Image()).second > 10, noclip != 0);
    }
    // An opaque background fills behind the text.
    MemoryDc m(100, 30);
    m.dc.SetBkColor(RGB(0, 0, 255));
    RECT r{0, 0, 100, 30};
    m.dc.DrawText(L"x", &r, DT_SINGLELINE);
    // Row 2 is inside the text's line but above the low letter x, so blue here is background.
    EXPECT_EQ(m.Image().pixel(0, 2), qRgb(0, 0, 255));
}

TEST(Gdi, VerticalCentringReportsTheTextBottom) {
    MemoryDc m(100, 100);
    RECT r{0, 0, 100, 100};
    const int plain = m.dc.DrawText(L"x", &r, DT_SINGLELINE);
    const int centred = m.dc.DrawText(L"x", &r, DT_SINGLELINE | DT_VCENTER);
    // With DT_VCENTER the return value runs from the rectangle's top to the text's bottom. A text
    // 16 high would give (100 - 16) / 2 + 16 = 58.
    EXPECT_NEAR(centred, (100 - plain) / 2 + plain, 1);
}

TEST(Gdi, TabbedExtentsAdvanceToTabStops) {
    CDC dc;
    const QFontMetricsF fm(CDC::DefaultFont()->QtFont(), platform::paint::ReferenceDevice());
    const double tab = 8 * fm.averageCharWidth();
    const SIZE s = dc.GetTabbedTextExtent(L"a\tb");
    // "a" is narrower than one tab stop of eight average characters, so "b" starts exactly at the
    // stop and only its own width is added.
    EXPECT_NEAR(s.cx, tab + fm.horizontalAdvance("b"), 1.01);
    EXPECT_EQ(dc.GetTabbedTextExtent(L"ab").cx, dc.GetTextExtent(L"ab").cx);
}

TEST(Gdi, MemoryDcsBlitAndRestoreTheirState) {
    MemoryDc src(4, 1), dst(4, 1);
    src.dc.FillSolidRect(1, 0, 2, 1, RGB(255, 0, 0));
    // The source row is white, red, red, white. Reading from its column 1 puts both red pixels
    // into columns 0 and 1 and leaves column 2 white.
    ASSERT_TRUE(dst.dc.BitBlt(0, 0, 2, 1, &src.dc, 1, 0, SRCCOPY));
    EXPECT_EQ(dst.Image().pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(dst.Image().pixel(1, 0), qRgb(255, 0, 0));
    EXPECT_EQ(dst.Image().pixel(2, 0), qRgb(255, 255, 255));
    EXPECT_FALSE(dst.dc.BitBlt(0, 0, 1, 1, &src.dc, 0, 0, 0x00EE0086));  // only SRCCOPY

    CFont font;
    font.CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
    dst.dc.SetTextColor(RGB(1, 2, 3));
    const int saved = dst.dc.SaveDC();
    dst.dc.SelectObject(&font);
    dst.dc.SetTextColor(RGB(9, 9, 9));
    dst.dc.SetBkMode(TRANSPARENT);
    EXPECT_TRUE(dst.dc.RestoreDC(saved));
    EXPECT_EQ(dst.dc.GetTextColor(), RGB(1, 2, 3));
    // No font was selected when the state was saved, so restoring goes back to none.
    EXPECT_EQ(dst.dc.GetCurrentFont(), nullptr);
    EXPECT_EQ(dst.dc.GetBkMode(), OPAQUE);
    // Restoring used up the saved state, so the same number is refused the second time.
    EXPECT_FALSE(dst.dc.RestoreDC(saved));
}

TEST(Gdi, RectanglesAndLinesFollowGdiPixelRules) {
    MemoryDc m(6, 6);
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CBrush brush(RGB(255, 0, 0));
    m.dc.SelectObject(&pen);
    m.dc.SelectObject(&brush);
    m.dc.Rectangle(1, 1, 5, 5);  // outline on 1..4, interior 2..3
    const QImage img = m.Image();
    EXPECT_EQ(img.pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(4, 4), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(5, 5), qRgb(255, 255, 255));

    MemoryDc l(6, 1);
    l.dc.SelectObject(&pen);
    l.dc.MoveTo(0, 0);
    l.dc.LineTo(4, 0);  // pixels 0..3, not 4
    EXPECT_EQ(l.Image().pixel(3, 0), qRgb(0, 0, 0));
    EXPECT_EQ(l.Image().pixel(4, 0), qRgb(255, 255, 255));
}

}  // namespace
