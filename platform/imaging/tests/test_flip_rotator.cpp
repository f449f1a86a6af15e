/*
 * Checks flips and quarter turns against pixels worked out by hand. The tests build small bitmaps
 * in memory, wrap them through Transform and compare what ReadAll gets back with the expected
 * bytes. The cases cover whole-byte pixels, pixels of three bytes, pixels packed several to a
 * byte, a picture taller than one reading pass, and arguments that Create must refuse.
 */
#include <gtest/gtest.h>

#include "platform/imaging/flip_rotator.h"
#include "platform/imaging/tests/imaging_test_util.h"

namespace img = platform::imaging;
using imaging_test::BitmapFromBytes;
using imaging_test::ReadAll;

namespace {

// EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function that
// returns a value.
std::shared_ptr<img::FlipRotator> Transform(std::shared_ptr<const img::BitmapSource> source,
                                            uint32_t options) {
    std::shared_ptr<img::FlipRotator> t;
    EXPECT_EQ(img::FlipRotator::Create(std::move(source), options, &t), S_OK);
    return t;
}

}  // namespace

TEST(FlipRotator, EveryTransformOfA3x2Picture) {
    // 1 2 3
    // 4 5 6
    auto source = BitmapFromBytes(3, 2, img::GUID_WICPixelFormat8bppGray, {1, 2, 3, 4, 5, 6});
    // The two resolutions differ so that a quarter turn which swaps the sides but not the DPI is
    // noticed.
    source->SetResolution(300.0, 72.0);
    struct Case {
        uint32_t options;
        uint32_t width;
        std::vector<uint8_t> pixels;
    };
    // The last case fixes the order of a combined transform: rotating first gives 4 1 / 5 2 / 6 3,
    // and mirroring those rows gives 1 4 / 2 5 / 3 6. Mirroring first would give 6 3 / 5 2 / 4 1.
    const Case cases[] = {
        {img::kTransformRotate0, 3, {1, 2, 3, 4, 5, 6}},
        {img::kTransformFlipHorizontal, 3, {3, 2, 1, 6, 5, 4}},
        {img::kTransformFlipVertical, 3, {4, 5, 6, 1, 2, 3}},
        {img::kTransformRotate90, 2, {4, 1, 5, 2, 6, 3}},
        {img::kTransformRotate180, 3, {6, 5, 4, 3, 2, 1}},
        {img::kTransformRotate270, 2, {3, 6, 2, 5, 1, 4}},
        {img::kTransformRotate90 | img::kTransformFlipHorizontal, 2, {1, 4, 2, 5, 3, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        auto t = Transform(source, c.options);
        EXPECT_EQ(t->Options(), c.options);
        EXPECT_EQ(t->Width(), c.width);
        EXPECT_EQ(t->Height(), 6 / c.width);
        // Width 3 means the axes kept their places; width 2 means a quarter turn, so the source's
        // vertical 72 becomes the horizontal value.
        EXPECT_EQ(t->DpiX(), c.width == 3 ? 300.0 : 72.0);
        EXPECT_EQ(ReadAll(*t), c.pixels);
    }
}

TEST(FlipRotator, MultiByteAndPackedPixelsMoveWhole) {
    auto bgr = BitmapFromBytes(2, 1, img::GUID_WICPixelFormat24bppBGR, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(ReadAll(*Transform(bgr, img::kTransformFlipHorizontal)),
              (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
    // 2 bits per pixel: 0 1 2 3 3 -> 3 3 2 1 0.
    auto packed = BitmapFromBytes(5, 1, img::GUID_WICPixelFormat2bppGray, {0x1B, 0xC0});
    // 0x1B holds 0 1 2 3 and the top bits of 0xC0 the last 3. Reversed, 3 3 2 1 packs to 0xF9 and
    // the 0 starts the second byte, whose unused bits are expected to be zero.
    EXPECT_EQ(ReadAll(*Transform(packed, img::kTransformFlipHorizontal)),
              (std::vector<uint8_t>{0xF9, 0x00}));
}

TEST(FlipRotator, TallPicturesAreReadInPasses) {
    // More rows than one pass holds, rotated: every pixel must land once.
    const uint32_t w = 3, h = 150;
    std::vector<uint8_t> bytes(w * h);
    // The values repeat after 251 bytes, which no shift by whole 3-byte rows within 150 rows can
    // match, so a misplaced row shows.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 251);
    auto source = BitmapFromBytes(w, h, img::GUID_WICPixelFormat8bppGray, bytes);
    const std::vector<uint8_t> out = ReadAll(*Transform(source, img::kTransformRotate270));
    ASSERT_EQ(out.size(), bytes.size());
    // Rotating 270 clockwise: target (x, y) shows source (w - 1 - y, x).
    for (uint32_t y = 0; y < w; ++y)
        for (uint32_t x = 0; x < h; ++x) ASSERT_EQ(out[y * h + x], bytes[x * w + (w - 1 - y)]);
}

TEST(FlipRotator, Refusals) {
    auto source = BitmapFromBytes(1, 1, img::GUID_WICPixelFormat8bppGray, {1});
    std::shared_ptr<img::FlipRotator> t;
    EXPECT_EQ(img::FlipRotator::Create(nullptr, img::kTransformFlipHorizontal, &t), E_INVALIDARG);
    EXPECT_EQ(img::FlipRotator::Create(source, 4, &t), E_INVALIDARG);
    EXPECT_EQ(img::FlipRotator::Create(source, 32, &t), E_INVALIDARG);
    // One pointer serves all three calls, so this shows that none of the refusals stored an
    // object.
    EXPECT_FALSE(t);
}
