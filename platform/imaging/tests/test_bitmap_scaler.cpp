/*
 * Checks the scaler's area averaging against values worked out by hand: whole blocks, partly
 * covered pixels, single rectangles and a fine pattern that would alias under point sampling.
 * Small sources are built from byte lists, scaled through Scale and read back as packed bytes,
 * which works because the scaler is itself a bitmap source. The larger picture passes through the
 * format converter first and is also written as a PNG. Rounding is part of the contract here, so
 * most results are compared exactly.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/imaging/bitmap_scaler.h"
#include "platform/imaging/format_converter.h"
#include "platform/imaging/imaging_errors.h"
#include "platform/imaging/tests/imaging_test_util.h"

namespace img = platform::imaging;
using imaging_test::AsBytes;
using imaging_test::BitmapFromBytes;
using imaging_test::ReadAll;
using imaging_test::ReadAllAs;

namespace {

// Create's result is expected, not asserted, so a refusal is reported and a null scaler returned.
std::shared_ptr<img::BitmapScaler> Scale(std::shared_ptr<const img::BitmapSource> source,
                                         uint32_t w, uint32_t h) {
    std::shared_ptr<img::BitmapScaler> s;
    EXPECT_EQ(img::BitmapScaler::Create(std::move(source), w, h, &s), S_OK);
    return s;
}

// Writes 32bppPBGRA pixels of opaque pictures as an RGB PNG.
bool WritePng(const std::string& path, const img::BitmapSource& source) {
    const std::vector<uint8_t> bgra = ReadAll(source);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, which then frees its structures and
    // closes the file. The pixel vector is filled before the jump point, and no C++ object is
    // constructed after it, so the jump skips no destructor.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    // Four channels of 8 bits, matching the width x 4 bytes per row below. The source is
    // premultiplied while PNG alpha is not, but for opaque pixels the two are the same.
    png_set_IHDR(png, info, source.Width(), source.Height(), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // PNG stores red first and the rows hold blue first; this makes libpng swap them and must be
    // set before the first row is written.
    png_set_bgr(png);
    png_write_info(png, info);
    for (uint32_t y = 0; y < source.Height(); ++y)
        png_write_row(png, bgra.data() + static_cast<size_t>(y) * source.Width() * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the last buffered bytes, so a full disk may show up only here.
    return std::fclose(f) == 0;
}

}  // namespace

TEST(BitmapScaler, HalvingAveragesEachBlockExactlyWithTiesToEven) {
    // Block means: (1+2+2+2)/4 = 1.75 -> 2; (0+1+0+0)/4 = 0.25 -> 0;
    // (1+2+1+2)/4 = 1.5 -> 2; (3+4+3+4)/4 = 3.5 -> 4; the 16-bit 2.5 -> 2.
    auto gray8 = BitmapFromBytes(4, 4, img::GUID_WICPixelFormat8bppGray,
                                 {1, 2, 0, 1, 2, 2, 0, 0, 1, 2, 3, 4, 1, 2, 3, 4});
    EXPECT_EQ(ReadAll(*Scale(gray8, 2, 2)), (std::vector<uint8_t>{2, 0, 2, 4}));

    auto gray16 = BitmapFromBytes(4, 4, img::GUID_WICPixelFormat16bppGray,
                                  AsBytes<uint16_t>({2, 3, 65535, 65535, 2, 3, 65535, 65533, 0, 0,
                                                     10, 10, 0, 4, 10, 10}));
    // The second block is (3 x 65535 + 65533) / 4 = 65534.5, which goes to the even 65534. Its sum
    // does not fit in 16 bits, so a narrow accumulator would fail here. The third is 4 / 4 = 1.
    EXPECT_EQ(ReadAllAs<uint16_t>(*Scale(gray16, 2, 2)),
              (std::vector<uint16_t>{2, 65534, 1, 10}));

    auto rgbf = BitmapFromBytes(2, 2, img::GUID_WICPixelFormat96bppRGBFloat,
                                AsBytes<float>({0.f, 1.f, 0.5f, 1.f, 1.f, 0.5f,  //
                                                0.f, 0.f, 0.5f, 1.f, 0.f, 0.5f}));
    // Each channel averages to 0.5. The inputs and the mean are exact in binary, so comparing
    // floats for equality is sound.
    EXPECT_EQ(ReadAllAs<float>(*Scale(rgbf, 1, 1)), (std::vector<float>{0.5f, 0.5f, 0.5f}));
}

TEST(BitmapScaler, NonIntegerRatiosWeighPartlyCoveredPixels) {
    // Three pixels into two: each target covers 1.5 source pixels.
    auto row = BitmapFromBytes(3, 1, img::GUID_WICPixelFormat8bppGray, {0, 90, 180});
    // The left target takes pixel 0 whole and half of pixel 1: (0 + 45) / 1.5 = 30. The right one
    // takes the other half: (45 + 180) / 1.5 = 150.
    EXPECT_EQ(ReadAll(*Scale(row, 2, 1)), (std::vector<uint8_t>{30, 150}));
    // Enlarging: pixels repeat, a target straddling two sources blends them.
    auto pair = BitmapFromBytes(2, 1, img::GUID_WICPixelFormat8bppGray, {10, 20});
    EXPECT_EQ(ReadAll(*Scale(pair, 4, 1)), (std::vector<uint8_t>{10, 10, 20, 20}));
    // Each target spans two thirds of a source pixel; the middle one takes one third from both
    // sides, hence 15.
    EXPECT_EQ(ReadAll(*Scale(pair, 3, 1)), (std::vector<uint8_t>{10, 15, 20}));
    // Vertical direction and several channels at once.
    auto column = BitmapFromBytes(1, 3, img::GUID_WICPixelFormat24bppBGR,
                                  {0, 0, 255, 90, 90, 255, 180, 180, 255});
    EXPECT_EQ(ReadAll(*Scale(column, 1, 2)), (std::vector<uint8_t>{30, 30, 255, 150, 150, 255}));
}

// A rectangle must get the same weights as the same pixels of the whole picture. Neither 13 / 7
// nor 11 / 5 is whole, so weights change from pixel to pixel, and a calculation that started
// afresh at the rectangle's corner would differ.
TEST(BitmapScaler, RectanglesAgreeWithTheWholePicture) {
    std::vector<uint8_t> bytes(13 * 11);
    // 143 steps of 37 modulo the prime 251 never repeat a value, so a wrong source position
    // changes the input.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 % 251);
    auto source = BitmapFromBytes(13, 11, img::GUID_WICPixelFormat8bppGray, bytes);
    auto scaled = Scale(source, 7, 5);
    const std::vector<uint8_t> whole = ReadAll(*scaled);
    const img::PixelRect rect{2, 1, 4, 3};
    uint8_t part[12];
    ASSERT_EQ(scaled->CopyPixels(&rect, 4, sizeof part, part), S_OK);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(part[y * 4 + x], whole[(y + 1) * 7 + x + 2]);
}

TEST(BitmapScaler, FineCheckerShrinksToEvenGreyAndIsWrittenAsPng) {
    // A 2-pixel checker with a colour border, shrunk by 0.37: area averaging
    // turns the checker into mid grey where point sampling would alias.
    const uint32_t w = 640, h = 480;
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &bytes[(static_cast<size_t>(y) * w + x) * 3];
            const bool border = x < 40 || y < 40 || x >= w - 40 || y >= h - 40;
            const uint8_t v = ((x / 2 + y / 2) % 2) ? 255 : 0;
            p[0] = border ? static_cast<uint8_t>(x * 255 / w) : v;
            p[1] = border ? static_cast<uint8_t>(y * 255 / h) : v;
            p[2] = border ? 200 : v;
        }
    }
    auto source = BitmapFromBytes(w, h, img::GUID_WICPixelFormat24bppBGR, bytes);
    std::shared_ptr<img::FormatConverter> pbgra;
    ASSERT_EQ(img::FormatConverter::Create(source, img::GUID_WICPixelFormat32bppPBGRA, &pbgra), S_OK);
    auto scaled = Scale(pbgra, static_cast<uint32_t>(std::ceil(w * 0.37)),
                        static_cast<uint32_t>(std::ceil(h * 0.37)));
    // 640 x 0.37 = 236.8 and 480 x 0.37 = 177.6, both rounded up.
    ASSERT_EQ(scaled->Width(), 237u);
    ASSERT_EQ(scaled->Height(), 178u);
    const std::vector<uint8_t> out = ReadAll(*scaled);
    // The 40-pixel border shrinks to about 15, so a margin of 20 keeps the checks inside the
    // checker.
    for (uint32_t y = 20; y < 158; ++y) {
        for (uint32_t x = 20; x < 217; ++x) {
            const uint8_t* p = &out[(static_cast<size_t>(y) * 237 + x) * 4];
            // A target covers about 2.7 source pixels each way, at worst 2 of one shade and 0.7 of
            // the other. That leaves a surplus of 1.3 / 2.7 = 0.48 per direction and a swing of
            // 127.5 x 0.48 x 0.48, about 30, within the 32 allowed. A point sample would be 0 or
            // 255 and fail.
            ASSERT_NEAR(p[0], 127.5, 32.0) << x << "," << y;
            // Averaging opaque pixels must give exactly 255; weights that do not add up to one
            // would show here.
            ASSERT_EQ(p[3], 255);
        }
    }
    const std::string path = ::testing::TempDir() + "fant_checker_0.37.png";
    EXPECT_TRUE(WritePng(path, *scaled)) << path;
}

TEST(BitmapScaler, Refusals) {
    auto gray = BitmapFromBytes(2, 2, img::GUID_WICPixelFormat8bppGray, {1, 2, 3, 4});
    auto packed = BitmapFromBytes(8, 1, img::GUID_WICPixelFormatBlackWhite, {0xAA});
    auto indexed = BitmapFromBytes(1, 1, img::GUID_WICPixelFormat8bppIndexed, {1});
    std::shared_ptr<img::BitmapScaler> s;
    EXPECT_EQ(img::BitmapScaler::Create(nullptr, 1, 1, &s), E_INVALIDARG);
    EXPECT_EQ(img::BitmapScaler::Create(gray, 0, 1, &s), E_INVALIDARG);
    EXPECT_EQ(img::BitmapScaler::Create(packed, 4, 1, &s), img::WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT);
    // An index is a position in a palette, so the mean of two indices is no mean of their colours.
    EXPECT_EQ(img::BitmapScaler::Create(indexed, 4, 1, &s), img::WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT);
    EXPECT_FALSE(s);
}
