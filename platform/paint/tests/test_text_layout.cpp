// Text formats and layouts: alignment, wrapping, trimming, underlines and metrics,
// measured against Qt's own font metrics of the same font.
#include "platform/paint/text_layout.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include "platform/paint/font_map.h"
#include "platform/paint/qt_text.h"

namespace {

using platform::paint::DWriteTextFormat;
using platform::paint::DWriteTextLayout;

// Compares shown lines, metrics and drawn pixels of text layouts with widths that Qt measures from
// the same font, so most expected values follow the installed font instead of being fixed numbers.
// The small helpers build a format and a layout, checking that each creation succeeds, and supply
// the reference measurements. A typical test then sets alignment, wrapping or trimming on the
// layout before asking for its lines or metrics. LongestFit works out independently where trimmed
// text should be cut, and DarkColumns does the same service for drawn text.
std::shared_ptr<DWriteTextFormat> Format(float size = 16) {
    std::shared_ptr<DWriteTextFormat> f;
    EXPECT_EQ(DWriteTextFormat::Create(L"Segoe UI", 400, DWRITE_FONT_STYLE_NORMAL, 5, size, &f), S_OK);
    return f;
}

std::unique_ptr<DWriteTextLayout> Layout(const std::wstring& text, float w, float h,
                                         const DWriteTextFormat& format) {
    std::unique_ptr<DWriteTextLayout> l;
    EXPECT_EQ(DWriteTextLayout::Create(text, format, w, h, &l), S_OK);
    return l;
}

DWRITE_TEXT_METRICS Metrics(const DWriteTextLayout& l) {
    DWRITE_TEXT_METRICS m{};
    EXPECT_EQ(l.GetMetrics(&m), S_OK);
    return m;
}

QFontMetricsF Fm(const DWriteTextFormat& f) { return QFontMetricsF(f.Font(), platform::paint::ReferenceDevice()); }

// The advance counts trailing blanks too, so "abc   " measures wider than "abc".
double Width(const DWriteTextFormat& f, const std::wstring& s) {
    return Fm(f).horizontalAdvance(platform::paint::ToDisplayQString(s));
}

TEST(TextLayout, FontNamesMapToInstalledFamilies) {
    EXPECT_EQ(platform::paint::MapFontFamily(L"Segoe UI"), "Liberation Sans");
    // Lower case still finds the family, so the lookup ignores case; a name without a mapping is
    // passed through unchanged.
    EXPECT_EQ(platform::paint::MapFontFamily(L"arial"), "Liberation Sans");
    EXPECT_EQ(platform::paint::MapFontFamily(L"Times New Roman"), "Liberation Serif");
    EXPECT_EQ(platform::paint::MapFontFamily(L"Courier New"), "Liberation Mono");
    EXPECT_EQ(platform::paint::MapFontFamily(L"No Such Face"), "No Such Face");
    // Fractional sizes survive: 13.33 px is 10 pt at 96 DPI.
    EXPECT_NEAR(Format(13.333333f)->Font().pointSizeF(), 10.0, 1e-4);
}

TEST(TextLayout, RefusesBadSizes) {
    std::shared_ptr<DWriteTextFormat> f;
    EXPECT_EQ(DWriteTextFormat::Create(L"Arial", 400, DWRITE_FONT_STYLE_NORMAL, 5, 0, &f), E_INVALIDARG);
    // NaN compares false with everything, so a plain "size <= 0" test would let it through.
    EXPECT_EQ(DWriteTextFormat::Create(L"Arial", 400, DWRITE_FONT_STYLE_NORMAL, 5, NAN, &f), E_INVALIDARG);
    std::unique_ptr<DWriteTextLayout> l;
    // The shared_ptr returned by Format() lives until the end of the full expression, so the
    // reference stays valid throughout Create.
    EXPECT_EQ(DWriteTextLayout::Create(L"x", *Format(), -1, 10, &l), E_INVALIDARG);
    EXPECT_EQ(DWriteTextLayout::Create(L"x", *Format(), 10, INFINITY, &l), E_INVALIDARG);
}

TEST(TextLayout, AlignmentPlacesTheLineInTheBox) {
    auto f = Format();
    const double w = Width(*f, L"Hello"), h = Fm(*f).lineSpacing();
    // `left` and `top` are where the text block should start. If the text were 40 wide and 20 high
    // in the 200 by 50 box, trailing and far would give 160 and 30, centred 80 and 15.
    struct Case {
        DWRITE_TEXT_ALIGNMENT text;
        DWRITE_PARAGRAPH_ALIGNMENT para;
        double left, top;
    } cases[] = {
        {DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_PARAGRAPH_ALIGNMENT_NEAR, 0, 0},
        {DWRITE_TEXT_ALIGNMENT_TRAILING, DWRITE_PARAGRAPH_ALIGNMENT_FAR, 200 - w, 50 - h},
        {DWRITE_TEXT_ALIGNMENT_CENTER, DWRITE_PARAGRAPH_ALIGNMENT_CENTER, (200 - w) / 2, (50 - h) / 2},
    };
    for (const Case& c : cases) {
        auto l = Layout(L"Hello", 200, 50, *f);
        l->SetTextAlignment(c.text);
        l->SetParagraphAlignment(c.para);
        const auto m = Metrics(*l);
        EXPECT_NEAR(m.left, c.left, 0.5) << c.text;
        EXPECT_NEAR(m.top, c.top, 0.5) << c.para;
        EXPECT_NEAR(m.width, w, 0.5);
        EXPECT_NEAR(m.height, h, 0.5);
        EXPECT_EQ(m.lineCount, 1u);
        // The layout width reports the box, not the narrower text.
        EXPECT_EQ(m.layoutWidth, 200);
    }
}

TEST(TextLayout, WidthLeavesTrailingBlanksOut) {
    auto f = Format();
    const auto m = Metrics(*Layout(L"abc   ", 1000, 100, *f));
    EXPECT_NEAR(m.width, Width(*f, L"abc"), 0.5);
    EXPECT_NEAR(m.widthIncludingTrailingWhitespace, Width(*f, L"abc   "), 0.5);
}

TEST(TextLayout, WrappingModes) {
    auto f = Format();
    // Two pixels more than "one two" needs, so "three" has to go to the next line.
    const float box = static_cast<float>(Width(*f, L"one two") + 2);
    // A line wrapped at a blank keeps that blank, while line break characters are left out.
    // NO_WRAP still breaks at "\n", "\r\n" and a lone "\r", with "\r\n" counting as one break.
    // WHOLE_WORD lets a long word overflow the 20-pixel box instead of splitting it.
    struct Case {
        std::wstring text;
        DWRITE_WORD_WRAPPING wrap;
        float width;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"one two three", DWRITE_WORD_WRAPPING_WRAP, box, {L"one two ", L"three"}},
        {L"one two three", DWRITE_WORD_WRAPPING_NO_WRAP, box, {L"one two three"}},
        {L"a\nb", DWRITE_WORD_WRAPPING_NO_WRAP, 500, {L"a", L"b"}},
        {L"a\r\nb\rc", DWRITE_WORD_WRAPPING_NO_WRAP, 500, {L"a", L"b", L"c"}},
        {L"abcdefghijkl", DWRITE_WORD_WRAPPING_WHOLE_WORD, 20, {L"abcdefghijkl"}},
    };
    for (const Case& c : cases) {
        auto l = Layout(c.text, c.width, 1000, *f);
        l->SetWordWrapping(c.wrap);
        EXPECT_EQ(l->ShownLines(), c.lines) << c.wrap;
        EXPECT_EQ(Metrics(*l).lineCount, c.lines.size());
    }
    // Wrapping breaks an over-long word rather than letting it overflow.
    auto broken = Layout(L"abcdefghijkl", 20, 1000, *f);
    // No mode is set on this layout, so the default has to split inside the word; half a pixel is
    // allowed for rounding in the width.
    EXPECT_GT(Metrics(*broken).lineCount, 1u);
    EXPECT_LE(Metrics(*broken).width, 20.5);
}

// The longest prefix of `text` (cut where `cut_ok` allows) whose width plus `extra` fits.
std::wstring LongestFit(const DWriteTextFormat& f, const std::wstring& text, double room,
                        bool (*cut_ok)(const std::wstring&, size_t)) {
    // Stays 0, giving an empty string, when not even the shortest allowed prefix fits.
    size_t best = 0;
    // Runs through all prefixes instead of stopping at the first failure, because a cut that is
    // not allowed says nothing about longer ones. Starting at 1 also lets WordEnd read the
    // character before the cut.
    for (size_t k = 1; k <= text.size(); ++k)
        if (cut_ok(text, k) && Width(f, text.substr(0, k)) <= room + 0.01) best = k;
    std::wstring s = text.substr(0, best);
    return s;
}

bool AnyCut(const std::wstring&, size_t) { return true; }
// Testing for the end first keeps t[k] inside the text; k must be at least 1 for t[k - 1]. In "The
// quick", k = 3 is a word end, as a blank follows the e, but k = 4 is not.
bool WordEnd(const std::wstring& t, size_t k) { return k == t.size() || (t[k] == L' ' && t[k - 1] != L' '); }

std::wstring TrimBlanks(std::wstring s) {
    while (!s.empty() && s.back() == L' ') s.pop_back();
    return s;
}

TEST(TextLayout, TrimmingCutsWhatDoesNotFit) {
    auto f = Format();
    const std::wstring text = L"The quick brown fox jumps";
    const double ell = Fm(*f).horizontalAdvance(QChar(0x2026));
    // Fits "The quick", the ellipsis and one spare pixel, so the word cut must fall after "quick".
    const float box = static_cast<float>(Width(*f, L"The quick") + ell + 1);
    // With a sign, the text gets only what the ellipsis leaves of the box. Without one it may use
    // the full width and keeps its trailing blanks. Granularity NONE shows everything even though
    // it overflows, so its width is not checked below.
    struct Case {
        DWRITE_TRIMMING_GRANULARITY granularity;
        bool sign;
        std::wstring expected;
    } cases[] = {
        {DWRITE_TRIMMING_GRANULARITY_CHARACTER, true, TrimBlanks(LongestFit(*f, text, box - ell, AnyCut)) + L"\u2026"},
        {DWRITE_TRIMMING_GRANULARITY_WORD, true, TrimBlanks(LongestFit(*f, text, box - ell, WordEnd)) + L"\u2026"},
        {DWRITE_TRIMMING_GRANULARITY_CHARACTER, false, LongestFit(*f, text, box, AnyCut)},
        {DWRITE_TRIMMING_GRANULARITY_NONE, true, text},
    };
    for (const Case& c : cases) {
        auto l = Layout(text, box, 100, *f);
        // Without this the text would wrap at the box edge instead of having to be trimmed on one
        // line.
        l->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
        l->SetTrimming({c.granularity, 0, 0}, c.sign);
        ASSERT_EQ(l->ShownLines().size(), 1u);
        EXPECT_EQ(l->ShownLines()[0], c.expected) << c.granularity << c.sign;
        if (c.granularity != DWRITE_TRIMMING_GRANULARITY_NONE) {
            EXPECT_LE(Metrics(*l).width, box + 0.5);
        }
    }
    // Checks the computed expectation against a literal, so a mistake in the helpers cannot pass
    // unnoticed by matching the layout's own.
    EXPECT_EQ(cases[1].expected, L"The quick\u2026");
}

TEST(TextLayout, PathTrimmingKeepsTheLastComponent) {
    auto f = Format();
    const std::wstring path = L"/home/user/Pictures/holiday/IMG_0001.jpg";
    const std::wstring tail = L"/IMG_0001.jpg";
    const float box = static_cast<float>(Width(*f, L"/home/user/Pic") + Width(*f, tail));
    auto l = Layout(path, box, 100, *f);
    l->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    // With '/' as delimiter and a count of 1, the text from the last '/' onwards is kept and the
    // cut is made before it.
    l->SetTrimming({DWRITE_TRIMMING_GRANULARITY_CHARACTER, L'/', 1}, true);
    const double ell = Fm(*f).horizontalAdvance(QChar(0x2026));
    // The head gets what remains after the ellipsis and the tail, which is the width of
    // "/home/user/Pic" less one ellipsis, so it ends earlier than that prefix.
    const std::wstring head = LongestFit(*f, path, box - ell - Width(*f, tail), AnyCut);
    ASSERT_EQ(l->ShownLines().size(), 1u);
    EXPECT_EQ(l->ShownLines()[0], head + L"\u2026" + tail);
    EXPECT_LE(Metrics(*l).width, box + 0.5);
    // A path that fits is shown whole.
    auto fits = Layout(path, 2000, 100, *f);
    fits->SetTrimming({DWRITE_TRIMMING_GRANULARITY_CHARACTER, L'/', 1}, true);
    EXPECT_EQ(fits->ShownLines()[0], path);
}

TEST(TextLayout, LinesBelowTheBoxAreDroppedAndTheLastShownEndsWithAnEllipsis) {
    auto f = Format();
    const double line = Fm(*f).lineSpacing();
    const float width = static_cast<float>(Width(*f, L"alpha beta") + 2);
    // Room for two lines and one pixel. The words need more than two lines at this width, so the
    // rest is dropped and the second line must show that with its ellipsis.
    auto l = Layout(L"alpha beta gamma delta epsilon", width, static_cast<float>(2 * line + 1), *f);
    l->SetTrimming({DWRITE_TRIMMING_GRANULARITY_CHARACTER, 0, 0}, true);
    const auto lines = l->ShownLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], L"alpha beta ");
    EXPECT_EQ(lines[1].back(), L'\u2026');
    // Searching backwards from position 0 can match only there, so this asks whether the line
    // starts with "gamma".
    EXPECT_EQ(lines[1].rfind(L"gamma", 0), 0u);
    EXPECT_LE(Metrics(*l).width, width + 0.5);
    // The first line shows even when the box is lower than a line.
    auto low = Layout(L"alpha", 500, 2, *f);
    low->SetTrimming({DWRITE_TRIMMING_GRANULARITY_CHARACTER, 0, 0}, true);
    EXPECT_EQ(low->ShownLines(), std::vector<std::wstring>{L"alpha"});
}

// Columns of an image that hold dark pixels in rows [y0, y1).
std::vector<int> DarkColumns(const QImage& img, int y0, int y1) {
    // Filled from left to right with each column entered once, so front() and back() are the
    // outermost dark columns.
    std::vector<int> cols;
    for (int x = 0; x < img.width(); ++x)
        for (int y = y0; y < y1; ++y)
            if (qGray(img.pixel(x, y)) < 128) {
                cols.push_back(x);
                break;
            }
    return cols;
}

TEST(TextLayout, UnderlineRangesFollowTheSystemsCharacterPositions) {
    auto f = Format(20);
    // An astral character takes two Qt units but one position here.
    const std::wstring text = L"\U0001F600AB";
    auto l = Layout(text, 200, 40, *f);
    // The range is a start and a length. The emoji is position 0, A is 1 and B is 2; counted in
    // Qt's 16-bit units, 2 would be A.
    l->SetUnderline(true, {2, 1});
    EXPECT_EQ(l->UnderlinedPositions(), std::vector<uint32_t>{2});
    l->SetUnderline(true, {1, 100});  // cut at the end of the text
    EXPECT_EQ(l->UnderlinedPositions(), (std::vector<uint32_t>{1, 2}));
    l->SetUnderline(false, {0, 2});

    // Drawn: the underline runs below B only.
    auto plain = Layout(L"AB", 200, 40, *f);
    auto marked = Layout(L"AB", 200, 40, *f);
    marked->SetUnderline(true, {1, 1});
    // Both images share one buffer until the first fill, which gives each its own pixels.
    QImage a(200, 40, QImage::Format_ARGB32_Premultiplied), b = a;
    a.fill(Qt::white);
    b.fill(Qt::white);
    {
        // The enclosing block ends both painters before the images are read.
        QPainter pa(&a), pb(&b);
        plain->Draw(pa, {0, 0}, QBrush(Qt::black));
        marked->Draw(pb, {0, 0}, QBrush(Qt::black));
    }
    // Neither A nor B reaches below the baseline, so extra dark pixels in the rows from here to
    // the line's bottom belong to the underline.
    const int base = static_cast<int>(Fm(*f).ascent());
    const int h = static_cast<int>(Fm(*f).lineSpacing());
    const auto under_a = DarkColumns(a, base + 1, h), under_b = DarkColumns(b, base + 1, h);
    ASSERT_GT(under_b.size(), under_a.size());
    // B starts where A's advance ends, so every column dark in the marked image alone must lie
    // there or further right, with 1.5 pixels allowed for soft edges.
    const double ab = Width(*f, L"A");
    for (int x : under_b)
        if (std::find(under_a.begin(), under_a.end(), x) == under_a.end()) {
            EXPECT_GE(x, ab - 1.5);
        }
}

TEST(TextLayout, UndecodableNameBytesShowAsReplacementCharacters) {
    auto f = Format();
    // 0xDC80 is a lone low surrogate, which is not a valid character by itself.
    auto l = Layout(std::wstring(L"a") + wchar_t(0xDC80) + L"b", 500, 50, *f);
    EXPECT_EQ(l->ShownLines()[0], L"a\uFFFDb");
    // One unit is replaced by one character, so the text keeps its length and positions after it
    // do not shift.
    EXPECT_EQ(l->Text().size(), 3u);
}

TEST(TextLayout, DrawingStaysInTheMeasuredBox) {
    auto f = Format();
    auto l = Layout(L"Measured", 300, 40, *f);
    l->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    // Read after the alignment is set, so m.left already holds the centred position.
    const auto m = Metrics(*l);
    QImage img(300, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        l->Draw(p, {0, 0}, QBrush(Qt::black));
    }
    const auto cols = DarkColumns(img, 0, 40);
    // Stops here if nothing was drawn, since front() and back() must not be called on an empty
    // vector.
    ASSERT_FALSE(cols.empty());
    // One pixel of slack on either side covers rounding and soft glyph edges.
    EXPECT_GE(cols.front(), static_cast<int>(m.left) - 1);
    EXPECT_LE(cols.back(), static_cast<int>(m.left + m.width) + 1);
}

}  // namespace
