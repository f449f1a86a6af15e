// The text layout cache: mnemonics become underlines, unchanged inputs reuse the layout,
// DrawText flags become layout settings.
#include <gtest/gtest.h>

#include "ui/framework/text_layout_cache.h"
#include "ui/framework/theme_fonts.h"

namespace {

using LVCTRL::CTextLayoutCache;

// Marks are taken out of the shown text and turned into underlined positions, if the cache's
// prefix is set. The second half covers the two other modes: marks left as plain text, and
// everything underlined.
TEST(TextLayoutCache, MnemonicsBecomeUnderlines) {
    ThemeFontSet* fs = GetThemeFontSet(96, 96);
    const float box[2] = {400, 40};
    struct Case {
        const wchar_t* text;
        std::wstring shown;
        // Positions count in the shown text, after the marks are gone. "Save & Exit" loses its '&'
        // and keeps both spaces, at 4 and 5; the one that followed the mark, 5, is underlined.
        std::vector<uint32_t> underlined;
    } cases[] = {
        {L"&File", L"File", {0}},
        {L"A&&B", L"AB", {1}},  // "&&" becomes "&", which then marks the B
        {L"Save & Exit", L"Save  Exit", {5}},
        {L"plain", L"plain", {}},
    };
    for (const Case& c : cases) {
        // A new cache for each case, so no layout is carried over from the one before.
        CTextLayoutCache cache;
        cache.prefix = 1;
        ASSERT_EQ(cache.UpdateLayout(c.text, -1, 3, DT_SINGLELINE, box, fs, FALSE), S_OK);
        EXPECT_EQ(cache.layout->Text(), c.shown);
        EXPECT_EQ(cache.layout->UnderlinedPositions(), c.underlined);
        EXPECT_EQ(cache.text, c.text);  // the text as given is what is cached
    }
    // Without prefix set, '&' is an ordinary character and stays in the text.
    CTextLayoutCache plain;
    plain.UpdateLayout(L"&File", -1, 3, DT_SINGLELINE, box, fs, FALSE);
    EXPECT_EQ(plain.layout->Text(), L"&File");
    EXPECT_TRUE(plain.layout->UnderlinedPositions().empty());
    CTextLayoutCache all;
    // The last argument underlines every character, with no marks needed.
    all.UpdateLayout(L"abc", -1, 3, DT_SINGLELINE, box, fs, TRUE);
    EXPECT_EQ(all.layout->UnderlinedPositions(), (std::vector<uint32_t>{0, 1, 2}));
}

// The created counter tells a reused layout from a new one. From the second pair of calls on, each
// step changes a single input, so an input left out of the comparison shows up as a count that is
// too low.
TEST(TextLayoutCache, RebuildsOnlyWhenAnInputChanges) {
    ThemeFontSet* fs = GetThemeFontSet(96, 96);
    const float box[2] = {200, 30};
    const float taller[2] = {200, 31};
    CTextLayoutCache cache;
    cache.UpdateLayout(L"Exposure", -1, 3, DT_SINGLELINE, box, fs, FALSE);
    cache.UpdateLayout(L"Exposure", -1, 3, DT_SINGLELINE, box, fs, FALSE);
    // Two calls with equal inputs, one layout.
    EXPECT_EQ(cache.created, 1);
    cache.UpdateLayout(L"Exposure", -1, 3, DT_SINGLELINE, taller, fs, FALSE);  // box height
    cache.UpdateLayout(L"Exposure", -1, 4, DT_SINGLELINE, taller, fs, FALSE);  // format
    cache.UpdateLayout(L"Exposure", -1, 4, DT_SINGLELINE | DT_CENTER, taller, fs, FALSE);
    // The same format number from another font set is another font, so the set counts as an input
    // too.
    cache.UpdateLayout(L"Exposure", -1, 4, DT_SINGLELINE | DT_CENTER, taller, GetThemeFontSet(144, 144), FALSE);
    // Differs in the last letter and not in length, so the contents must be compared to the end.
    cache.UpdateLayout(L"Exposurf", -1, 4, DT_SINGLELINE | DT_CENTER, taller, GetThemeFontSet(144, 144), FALSE);
    // One layout from the first pair of calls plus five changes: height, format, flags, font set
    // and text.
    EXPECT_EQ(cache.created, 6);
    // Forces a new layout although the inputs are those of the last call.
    cache.rebuild = 1;
    cache.UpdateLayout(L"Exposurf", -1, 4, DT_SINGLELINE | DT_CENTER, taller, GetThemeFontSet(144, 144), FALSE);
    EXPECT_EQ(cache.created, 7);
}

// Each row gives a flag combination and the settings the finished layout must report, so the
// translation is tested without drawing.
TEST(TextLayoutCache, DrawTextFlagsBecomeLayoutSettings) {
    ThemeFontSet* fs = GetThemeFontSet(96, 96);
    const float box[2] = {60, 200};
    struct Case {
        UINT flags;
        DWRITE_TEXT_ALIGNMENT align;
        DWRITE_PARAGRAPH_ALIGNMENT para;
        // Not decided by DT_SINGLELINE alone: DT_NOCLIP | DT_END_ELLIPSIS is unwrapped too, while
        // DT_WORD_ELLIPSIS by itself wraps. DT_WORDBREAK asks for whole words.
        DWRITE_WORD_WRAPPING wrap;
        // Without an ellipsis flag text is still trimmed by character, but with no sign. DT_NOCLIP
        // wins over DT_END_ELLIPSIS and turns trimming off altogether.
        DWRITE_TRIMMING_GRANULARITY trim;
        bool sign;
        // Set for DT_PATH_ELLIPSIS alone: trimming then goes by the '/' between folders, which can
        // keep the file name in view.
        uint32_t delimiter;
    } cases[] = {
        {DT_CENTER | DT_VCENTER | DT_SINGLELINE, DWRITE_TEXT_ALIGNMENT_CENTER, DWRITE_PARAGRAPH_ALIGNMENT_CENTER,
         DWRITE_WORD_WRAPPING_NO_WRAP, DWRITE_TRIMMING_GRANULARITY_CHARACTER, false, 0},
        {DT_RIGHT | DT_BOTTOM | DT_WORDBREAK | DT_END_ELLIPSIS, DWRITE_TEXT_ALIGNMENT_TRAILING,
         DWRITE_PARAGRAPH_ALIGNMENT_FAR, DWRITE_WORD_WRAPPING_WHOLE_WORD, DWRITE_TRIMMING_GRANULARITY_CHARACTER, true, 0},
        {DT_WORD_ELLIPSIS, DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_PARAGRAPH_ALIGNMENT_NEAR, DWRITE_WORD_WRAPPING_WRAP,
         DWRITE_TRIMMING_GRANULARITY_WORD, true, 0},
        {DT_PATH_ELLIPSIS | DT_SINGLELINE, DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_PARAGRAPH_ALIGNMENT_NEAR,
         DWRITE_WORD_WRAPPING_NO_WRAP, DWRITE_TRIMMING_GRANULARITY_CHARACTER, true, '/'},
        {DT_NOCLIP | DT_END_ELLIPSIS, DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_PARAGRAPH_ALIGNMENT_NEAR,
         DWRITE_WORD_WRAPPING_NO_WRAP, DWRITE_TRIMMING_GRANULARITY_NONE, false, 0},
    };
    for (const Case& c : cases) {
        CTextLayoutCache cache;
        cache.UpdateLayout(L"some/long/path/name.jpg", -1, 3, c.flags, box, fs, FALSE);
        EXPECT_EQ(cache.layout->GetTextAlignment(), c.align) << c.flags;
        EXPECT_EQ(cache.layout->GetParagraphAlignment(), c.para) << c.flags;
        EXPECT_EQ(cache.layout->GetWordWrapping(), c.wrap) << c.flags;
        bool sign = false;
        // The trimming comes back as the result, and whether an ellipsis sign is attached comes
        // through the pointer.
        const DWRITE_TRIMMING t = cache.layout->GetTrimming(&sign);
        EXPECT_EQ(t.granularity, c.trim) << c.flags;
        EXPECT_EQ(sign, c.sign) << c.flags;
        EXPECT_EQ(t.delimiter, c.delimiter) << c.flags;
    }
}

// Draws into a bitmap and counts pixels by brightness, which shows that both the white text and
// its dark shadow arrived without depending on exact glyph shapes.
TEST(TextLayoutCache, DrawingTakesTheColourAndAShadow) {
    ThemeFontSet* fs = GetThemeFontSet(96, 96);
    std::unique_ptr<platform::paint::D2DRenderTarget> target;
    ASSERT_EQ(platform::paint::D2DRenderTarget::CreateBitmapTarget({120, 30}, &target), S_OK);
    CTextLayoutCache cache;
    const D2D1_RECT_F rect{0, 0, 120, 30};
    const D2D1_COLOR_F white{1, 1, 1, 1};
    target->BeginDraw();
    // Mid-grey, about 128 of 255, lies between the two thresholds used below, so the background
    // counts as neither light nor dark.
    target->Clear({0.5f, 0.5f, 0.5f, 1});
    // Missing text is an error while empty text is a success with nothing to draw. Neither makes a
    // layout, which the count of 0 below confirms.
    EXPECT_EQ(DrawTextLayoutColor(&cache, target.get(), nullptr, 3, DT_SINGLELINE, &rect, &white, fs, FALSE), E_INVALIDARG);
    EXPECT_EQ(DrawTextLayoutColor(&cache, target.get(), L"", 3, DT_SINGLELINE, &rect, &white, fs, FALSE), S_OK);
    EXPECT_EQ(cache.created, 0);
    EXPECT_EQ(DrawShadowedTextColor(&cache, target.get(), L"IIII", 6, DT_SINGLELINE, &rect, &white, fs,
                                    &GetThemeColorTable()),
              S_OK);
    // Direct2D reports drawing errors at EndDraw, so the picture is read only after this succeeds.
    ASSERT_EQ(target->EndDraw(), S_OK);
    const QImage img = target->GetBitmap()->Image();
    int light = 0, dark = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x) {
            const int g = qGray(img.pixel(x, y));
            // Each comparison adds 0 or 1, so these are pixel counts.
            light += g > 200;
            dark += g < 40;
        }
    EXPECT_GT(light, 10);
    EXPECT_GT(dark, 10);  // the shadow in colour 44
    EXPECT_EQ(cache.created, 1);  // text and shadow share one layout
}

}  // namespace
