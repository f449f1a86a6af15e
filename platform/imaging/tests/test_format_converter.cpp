/*
 * Checks pixel conversion into 8-bit BGR layouts with premultiplied alpha, straight alpha or no
 * alpha. Small in-memory bitmaps go through FormatConverter::Create, which accepts or refuses the
 * pair of formats, and the converted pixels are then read back and compared. Most expected bytes
 * are worked out by hand in tables; the 16-bit alpha sweep computes them with integer arithmetic
 * in NearestOf. An indexed source needs its palette set before Create is called.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/imaging/format_converter.h"
#include "platform/imaging/imaging_errors.h"
#include "platform/imaging/palette.h"
#include "platform/imaging/tests/imaging_test_util.h"

namespace img = platform::imaging;
using imaging_test::AsBytes;
using imaging_test::BitmapFromBytes;
using imaging_test::ReadAll;

namespace {

// Returns an empty vector when no converter was made, so the caller's comparison fails with a
// message instead of a null pointer being dereferenced.
std::vector<uint8_t> Convert(const std::shared_ptr<img::Bitmap>& source) {
    std::shared_ptr<img::FormatConverter> c;
    EXPECT_EQ(img::FormatConverter::Create(source, img::GUID_WICPixelFormat32bppPBGRA, &c), S_OK);
    return c ? ReadAll(*c) : std::vector<uint8_t>{};
}

struct Case {
    const char* what;
    GUID format;
    uint32_t width;
    std::vector<uint8_t> input;
    std::vector<uint8_t> expected;  // B, G, R, A per pixel
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(FormatConverter, ResultsPerSourceFormat) {
    // Narrow grey samples are stretched over the full range: 2-bit values are multiplied by 85 and
    // 4-bit values by 17, so 0x3C gives 3 x 17 = 51 and 12 x 17 = 204. Samples of 16 bits are
    // divided by 257, so 32896 becomes 128. Floats outside 0..1 are clamped and NaN becomes 0: the
    // second 96bppRGBFloat pixel has R -1, G 2 and B NaN, hence 0, 255, 0 in BGR order. Zero alpha
    // must clear the colours, even where the source still carries some.
    const Case cases[] = {
        {"24bppBGR", img::GUID_WICPixelFormat24bppBGR, 1, {10, 20, 30}, {10, 20, 30, 255}},
        {"24bppRGB", img::GUID_WICPixelFormat24bppRGB, 1, {10, 20, 30}, {30, 20, 10, 255}},
        {"32bppBGR padding ignored", img::GUID_WICPixelFormat32bppBGR, 1, {1, 2, 3, 99}, {1, 2, 3, 255}},
        // 255 x 127 / 255 = 127; 1 x 127 / 255 = 0.498; 128 x 127 / 255 = 63.75.
        {"32bppBGRA premultiplied", img::GUID_WICPixelFormat32bppBGRA, 2,
         {255, 1, 128, 127, 200, 100, 50, 0}, {127, 0, 64, 127, 0, 0, 0, 0}},
        {"32bppRGBA", img::GUID_WICPixelFormat32bppRGBA, 1, {255, 1, 128, 127}, {64, 0, 127, 127}},
        {"32bppPBGRA as is", img::GUID_WICPixelFormat32bppPBGRA, 1, {9, 8, 7, 200}, {9, 8, 7, 200}},
        {"32bppPRGBA reordered", img::GUID_WICPixelFormat32bppPRGBA, 1, {9, 8, 7, 200}, {7, 8, 9, 200}},
        {"8bppGray", img::GUID_WICPixelFormat8bppGray, 2, {77, 255}, {77, 77, 77, 255, 255, 255, 255, 255}},
        {"BlackWhite", img::GUID_WICPixelFormatBlackWhite, 3, {0xA0}, {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"2bppGray", img::GUID_WICPixelFormat2bppGray, 4, {0x1B},
         {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
        {"4bppGray", img::GUID_WICPixelFormat4bppGray, 2, {0x3C}, {51, 51, 51, 255, 204, 204, 204, 255}},
        // 128 / 257 = 0.498, 129 / 257 = 0.502, 25700 / 257 = 100.
        {"16bppGray", img::GUID_WICPixelFormat16bppGray, 3, AsBytes<uint16_t>({128, 129, 25700}),
         {0, 0, 0, 255, 1, 1, 1, 255, 100, 100, 100, 255}},
        {"48bppRGB", img::GUID_WICPixelFormat48bppRGB, 1, AsBytes<uint16_t>({65535, 32896, 0}), {0, 128, 255, 255}},
        {"48bppBGR", img::GUID_WICPixelFormat48bppBGR, 1, AsBytes<uint16_t>({65535, 32896, 0}), {255, 128, 0, 255}},
        // Straight 16-bit alpha is applied before the single rounding:
        // 65535 x 32768 / (65535 x 257) = 127.502; 1000 / 257 = 3.89.
        {"64bppBGRA", img::GUID_WICPixelFormat64bppBGRA, 2,
         AsBytes<uint16_t>({65535, 1000, 0, 32768, 1000, 1000, 1000, 65535}),
         {128, 2, 0, 128, 4, 4, 4, 255}},
        {"64bppRGBA", img::GUID_WICPixelFormat64bppRGBA, 1, AsBytes<uint16_t>({65535, 0, 0, 65535}), {0, 0, 255, 255}},
        {"64bppPBGRA", img::GUID_WICPixelFormat64bppPBGRA, 1, AsBytes<uint16_t>({12850, 257, 0, 65535}), {50, 1, 0, 255}},
        {"64bppPRGBA", img::GUID_WICPixelFormat64bppPRGBA, 1, AsBytes<uint16_t>({12850, 257, 0, 32896}), {0, 1, 50, 128}},
        // Linear floats take the sRGB curve: 0.5 -> 0.7354 -> 187.5; 0.002 -> 6.59.
        {"96bppRGBFloat", img::GUID_WICPixelFormat96bppRGBFloat, 2, AsBytes<float>({0.5f, 0.002f, 1.0f, -1.0f, 2.0f, kNaN}),
         {255, 7, 188, 255, 0, 255, 0, 255}},
        {"32bppGrayFloat", img::GUID_WICPixelFormat32bppGrayFloat, 1, AsBytes<float>({0.5f}), {188, 188, 188, 255}},
        {"128bppRGBFloat padding ignored", img::GUID_WICPixelFormat128bppRGBFloat, 1,
         AsBytes<float>({1.0f, 0.0f, 0.0f, 0.25f}), {0, 0, 255, 255}},
        // Encoded, then multiplied by alpha: 255 x 0.5 = 127.5, to even 128.
        {"128bppRGBAFloat", img::GUID_WICPixelFormat128bppRGBAFloat, 1, AsBytes<float>({1.0f, 0.5f, 0.0f, 0.5f}),
         {0, 94, 128, 128}},
        // Premultiplied 0.25 at alpha 0.5 is straight 0.5: 0.7354 x 0.5 x 255 = 93.8.
        {"128bppPRGBAFloat", img::GUID_WICPixelFormat128bppPRGBAFloat, 2,
         AsBytes<float>({0.25f, 0.0f, 0.5f, 0.5f, 0.3f, 0.3f, 0.3f, 0.0f}), {128, 0, 94, 128, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = BitmapFromBytes(c.width, 1, c.format, c.input);
        EXPECT_EQ(Convert(source), c.expected);
    }
}

TEST(FormatConverter, ReadsRectanglesOfTheSource) {
    auto source = BitmapFromBytes(3, 2, img::GUID_WICPixelFormat8bppGray, {1, 2, 3, 4, 5, 6});
    std::shared_ptr<img::FormatConverter> c;
    ASSERT_EQ(img::FormatConverter::Create(source, img::GUID_WICPixelFormat32bppPBGRA, &c), S_OK);
    EXPECT_TRUE(c->Format() == img::GUID_WICPixelFormat32bppPBGRA);
    EXPECT_EQ(c->Width(), 3u);
    // Starts at column 1 of row 1 and takes two pixels, 5 and 6. Neither offset is zero, so a
    // converter that ignored the rectangle's origin would return other values.
    const img::PixelRect rect{1, 1, 2, 1};
    uint8_t out[8];
    ASSERT_EQ(c->CopyPixels(&rect, 8, sizeof out, out), S_OK);
    EXPECT_EQ(out[0], 5);
    // Each target pixel takes four bytes, so index 4 is the blue of the second pixel.
    EXPECT_EQ(out[4], 6);
}

TEST(FormatConverter, Refusals) {
    auto gray = BitmapFromBytes(1, 1, img::GUID_WICPixelFormat8bppGray, {1});
    // Left without a palette on purpose; PaletteColours converts the same format successfully once
    // a palette is set.
    auto indexed = BitmapFromBytes(1, 1, img::GUID_WICPixelFormat8bppIndexed, {1});
    std::shared_ptr<img::FormatConverter> c;
    EXPECT_EQ(img::FormatConverter::Create(nullptr, img::GUID_WICPixelFormat32bppPBGRA, &c), E_INVALIDARG);
    EXPECT_EQ(img::FormatConverter::Create(gray, img::GUID_WICPixelFormat48bppRGB, &c),
              img::WINCODEC_ERR_UNSUPPORTEDOPERATION);
    // CMYK is tried with a target that StraightTargets shows to be supported, so the refusal comes
    // from the source format. In the call before it the grey source is fine and the target is what
    // gets refused.
    auto cmyk = BitmapFromBytes(1, 1, img::GUID_WICPixelFormat32bppCMYK, {1, 2, 3, 4});
    EXPECT_EQ(img::FormatConverter::Create(cmyk, img::GUID_WICPixelFormat24bppBGR, &c),
              img::WINCODEC_ERR_UNSUPPORTEDOPERATION);
    EXPECT_EQ(img::FormatConverter::Create(indexed, img::GUID_WICPixelFormat32bppPBGRA, &c),
              img::WINCODEC_ERR_PALETTEUNAVAILABLE);
    // The pointer is shared by every call above, so a converter stored by one of the failing calls
    // would show here.
    EXPECT_FALSE(c);
}

// Straight targets: colours as the source means them, alpha kept or dropped.
TEST(FormatConverter, StraightTargets) {
    // Hides the Case at namespace scope, since these rows also choose the target format.
    struct Case {
        const char* name;
        GUID from;
        std::vector<uint8_t> bytes;
        GUID to;
        std::vector<uint8_t> expected;
    };
    // Undoing premultiplication divides by alpha: 50 x 255 / 200 = 63.75 gives 64, and 100 x 255 /
    // 200 = 127.5 gives 128. With alpha 0 there is nothing to divide by, and the result must be
    // zero. When alpha is dropped the colours stay as stored; they are not blended with a
    // background. The 16-bit row uses samples whose two bytes are equal, so its result does not
    // depend on byte order.
    const Case cases[] = {
        {"premultiplied to straight", img::GUID_WICPixelFormat32bppPBGRA, {50, 100, 0, 200},
         img::GUID_WICPixelFormat32bppBGRA, {64, 128, 0, 200}},
        {"transparent premultiplied", img::GUID_WICPixelFormat32bppPBGRA, {0, 0, 0, 0},
         img::GUID_WICPixelFormat32bppBGRA, {0, 0, 0, 0}},
        {"straight stays", img::GUID_WICPixelFormat32bppRGBA, {10, 20, 30, 40},
         img::GUID_WICPixelFormat32bppBGRA, {30, 20, 10, 40}},
        {"alpha dropped", img::GUID_WICPixelFormat32bppBGRA, {10, 20, 30, 40},
         img::GUID_WICPixelFormat24bppBGR, {10, 20, 30}},
        {"16-bit narrowed", img::GUID_WICPixelFormat48bppRGB, {0xFF, 0xFF, 0, 0, 0x80, 0x80},
         img::GUID_WICPixelFormat24bppBGR, {128, 0, 255}},
        {"grey spread", img::GUID_WICPixelFormat8bppGray, {77}, img::GUID_WICPixelFormat24bppBGR,
         {77, 77, 77}},
    };
    for (const Case& k : cases) {
        auto src = BitmapFromBytes(1, 1, k.from, k.bytes);
        std::shared_ptr<img::FormatConverter> c;
        ASSERT_EQ(img::FormatConverter::Create(src, k.to, &c), S_OK) << k.name;
        std::vector<uint8_t> out(k.expected.size());
        // The stride of 32 is larger than the whole buffer of three or four bytes. The call must
        // still succeed, because a single row needs room for its pixels and not for a full stride.
        ASSERT_EQ(c->CopyPixels(nullptr, 32, out.size(), out.data()), S_OK) << k.name;
        EXPECT_EQ(out, k.expected) << k.name;
    }
}

// An indexed source converts through its palette; an index beyond it is opaque black.
TEST(FormatConverter, PaletteColours) {
    // Index 7 lies beyond the two palette entries set below and must come out as opaque black,
    // without an error.
    auto src = BitmapFromBytes(3, 1, img::GUID_WICPixelFormat8bppIndexed, {0, 1, 7});
    auto palette = std::make_shared<img::Palette>();
    // Entries read as 0xAARRGGBB from the high byte down, while the output is in B, G, R, A order:
    // 0xFF102030 becomes 30 20 10 FF.
    palette->colors = {0xFF102030u, 0x80FF0000u};
    // Must come before Create, which refuses an indexed source that has no palette.
    src->SetPalette(palette);
    std::shared_ptr<img::FormatConverter> c;
    ASSERT_EQ(img::FormatConverter::Create(src, img::GUID_WICPixelFormat32bppBGRA, &c), S_OK);
    uint8_t out[12];
    ASSERT_EQ(c->CopyPixels(nullptr, 32, sizeof out, out), S_OK);
    const uint8_t expected[12] = {0x30, 0x20, 0x10, 0xFF, 0, 0, 0xFF, 0x80, 0, 0, 0, 0xFF};
    EXPECT_EQ(0, std::memcmp(out, expected, sizeof out));
    ASSERT_EQ(img::FormatConverter::Create(src, img::GUID_WICPixelFormat32bppPBGRA, &c), S_OK);
    ASSERT_EQ(c->CopyPixels(nullptr, 32, sizeof out, out), S_OK);
    // Byte 6 is the red of the second pixel: 4 bytes for the first, then B and G.
    EXPECT_EQ(out[6], 0x80);  // red 255 at alpha 128, premultiplied
}

namespace {

// The nearest integer of x / d, for odd d (no ties), by exact integer division.
uint32_t NearestOf(uint64_t x, uint64_t d) { return static_cast<uint32_t>(x / d + (2 * (x % d) > d ? 1 : 0)); }

}  // namespace

// 16-bit straight alpha against an exact reference: each colour sample becomes
// nearest(c x a / (65535 x 257)) with one rounding, alpha nearest(a / 257). Every alpha
// value meets sixteen colour values per channel, and every colour value meets an alpha
// in each slice (the multipliers are odd, so c runs through all 65536 values).
TEST(FormatConverter, SixteenBitStraightAlphaSweepMatchesTheExactRounding) {
    constexpr uint32_t kWidth = 4096, kHeight = 256;  // 16 x 65536 pixels
    std::vector<uint16_t> samples(static_cast<size_t>(kWidth) * kHeight * 4);
    for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
        // The low 16 bits of the pixel number are the alpha and the rest is the slice, 0 to 15, so
        // each slice runs through every alpha once.
        const uint32_t a = i & 0xFFFF, k = i >> 16;
        uint16_t* p = &samples[static_cast<size_t>(i) * 4];
        // The cast keeps the low 16 bits. Multiplying by an odd number modulo 65536 maps different
        // alphas to different colours, and the slice term shifts that sequence. An even multiplier
        // would skip values.
        p[0] = static_cast<uint16_t>(a * 40503u + k * 7919u);             // B
        p[1] = static_cast<uint16_t>(a * 25173u + k * 13849u + 1);        // G
        // Slice 0 holds full red, where the result must equal the converted alpha, and slice 1
        // sets colour equal to alpha. In the others k | 1 keeps the multiplier odd.
        p[2] = static_cast<uint16_t>(k == 0 ? 65535 : k == 1 ? a : 65535 - a * (k | 1));  // R
        p[3] = static_cast<uint16_t>(a);
    }
    auto source = BitmapFromBytes(kWidth, kHeight, img::GUID_WICPixelFormat64bppBGRA, AsBytes(samples));
    const std::vector<uint8_t> out = Convert(source);
    // There are four samples in and four bytes out per pixel, so the counts match and one index
    // serves both arrays below. Stopping here also keeps the loop from reading an empty result.
    ASSERT_EQ(out.size(), samples.size());
    size_t wrong = 0;
    for (size_t i = 0; i < samples.size(); i += 4) {
        // Widened to 64 bits because two uint16_t operands would be promoted to int, and 65535 x
        // 65535 does not fit in one.
        const uint64_t a = samples[i + 3];
        for (size_t s = 0; s < 3; ++s) {
            const uint32_t expected = NearestOf(samples[i + s] * a, 65535ull * 257);
            // The increment runs on a mismatch only, so all errors are counted but no more than
            // five are printed. The alpha check below shares the counter and the limit.
            if (out[i + s] != expected && wrong++ < 5)
                ADD_FAILURE() << "c " << samples[i + s] << " a " << a << ": " << int(out[i + s]) << " not " << expected;
        }
        if (out[i + 3] != NearestOf(a, 257) && wrong++ < 5) ADD_FAILURE() << "alpha " << a << ": " << int(out[i + 3]);
    }
    EXPECT_EQ(wrong, 0u);
}
