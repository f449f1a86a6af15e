// The codecs: what each encoder writes, each decoder reads back (exactly for
// the lossless containers), with resolution and profile; the JPEG DCT scaling,
// BMP's own variants, and the decoders' header facts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/imaging/codec.h"
#include "platform/imaging/codec_io.h"
#include "platform/imaging/tests/codec_test_util.h"
#include "platform/imaging/tests/imaging_test_util.h"

namespace {

namespace img = platform::imaging;
using codec_test::Encode;
using codec_test::OpenFrame;
using codec_test::Pattern;
using codec_test::TempDir;
using imaging_test::ReadAll;

// One trip through a file. The written and the reported format differ where the decoder has its
// own channel order.
struct RoundTrip {
    const char* name;
    GUID container;
    GUID written;
    GUID read;  // the format the decoder reports
    // Passed on as the TIFF compression: the rows pair 1 with plain files, 4 with lzw and 6 with
    // zip. The PNG and BMP rows leave it at 0.
    uint8_t compression;
};

// Decoded pixels in the written layout (8-bit RGB written red first comes back
// blue first; RGBA written red first comes back as BGRA).
std::vector<uint8_t> AsWritten(const RoundTrip& c, std::vector<uint8_t> bytes) {
    // Just the two 8-bit red-first formats need a swap. The 16-bit ones, 48bppRGB and 64bppRGBA,
    // are reported in the order they were written.
    const bool swap3 = c.written == img::GUID_WICPixelFormat24bppRGB;
    const bool swap4 = c.written == img::GUID_WICPixelFormat32bppRGBA;
    if (swap3)
        for (size_t i = 0; i + 2 < bytes.size(); i += 3) std::swap(bytes[i], bytes[i + 2]);
    // Red and blue change places in each group of four; alpha at i + 3 stays.
    if (swap4)
        for (size_t i = 0; i + 3 < bytes.size(); i += 4) std::swap(bytes[i], bytes[i + 2]);
    return bytes;
}

TEST(Codecs, LosslessRoundTrips) {
    const RoundTrip cases[] = {
        {"png grey", img::GUID_ContainerFormatPng, img::GUID_WICPixelFormat8bppGray, img::GUID_WICPixelFormat8bppGray, 0},
        {"png grey 16", img::GUID_ContainerFormatPng, img::GUID_WICPixelFormat16bppGray, img::GUID_WICPixelFormat16bppGray, 0},
        {"png bgr", img::GUID_ContainerFormatPng, img::GUID_WICPixelFormat24bppBGR, img::GUID_WICPixelFormat24bppBGR, 0},
        {"png rgb 16", img::GUID_ContainerFormatPng, img::GUID_WICPixelFormat48bppRGB, img::GUID_WICPixelFormat48bppRGB, 0},
        {"png bgra", img::GUID_ContainerFormatPng, img::GUID_WICPixelFormat32bppBGRA, img::GUID_WICPixelFormat32bppBGRA, 0},
        {"png rgba 16", img::GUID_ContainerFormatPng, img::GUID_WICPixelFormat64bppRGBA, img::GUID_WICPixelFormat64bppRGBA, 0},
        {"tiff grey", img::GUID_ContainerFormatTiff, img::GUID_WICPixelFormat8bppGray, img::GUID_WICPixelFormat8bppGray, 1},
        {"tiff grey 16 lzw", img::GUID_ContainerFormatTiff, img::GUID_WICPixelFormat16bppGray, img::GUID_WICPixelFormat16bppGray, 4},
        {"tiff bgr zip", img::GUID_ContainerFormatTiff, img::GUID_WICPixelFormat24bppBGR, img::GUID_WICPixelFormat24bppBGR, 6},
        {"tiff rgb lzw", img::GUID_ContainerFormatTiff, img::GUID_WICPixelFormat24bppRGB, img::GUID_WICPixelFormat24bppBGR, 4},
        {"tiff rgb 16 zip", img::GUID_ContainerFormatTiff, img::GUID_WICPixelFormat48bppRGB, img::GUID_WICPixelFormat48bppRGB, 6},
        {"tiff rgba", img::GUID_ContainerFormatTiff, img::GUID_WICPixelFormat32bppRGBA, img::GUID_WICPixelFormat32bppBGRA, 1},
        {"tiff rgba 16 lzw", img::GUID_ContainerFormatTiff, img::GUID_WICPixelFormat64bppRGBA, img::GUID_WICPixelFormat64bppRGBA, 4},
        {"tiff bgra zip", img::GUID_ContainerFormatTiff, img::GUID_WICPixelFormat32bppBGRA, img::GUID_WICPixelFormat32bppBGRA, 6},
        {"bmp", img::GUID_ContainerFormatBmp, img::GUID_WICPixelFormat24bppBGR, img::GUID_WICPixelFormat24bppBGR, 0},
        {"bmp bgra", img::GUID_ContainerFormatBmp, img::GUID_WICPixelFormat32bppBGRA, img::GUID_WICPixelFormat32bppBGRA, 0},
    };
    TempDir dir;
    for (const RoundTrip& c : cases) {
        // An odd width exercises row padding; 37 rows span several strips.
        auto source = Pattern(13, 37, c.written);
        img::EncoderOptions options;
        options.tiff_compression = c.compression;
        // The same name serves all cases, so each encoder has to replace the file before it. The
        // name has no extension: OpenFrame must find the container from the bytes.
        const std::string path = dir.File("round");
        ASSERT_EQ(Encode(c.container, *source, path, options, 150.0), S_OK) << c.name;
        auto frame = OpenFrame(path);
        ASSERT_TRUE(frame) << c.name;
        // OpenFrame tries several decoders in turn, so this confirms that the right one answered.
        EXPECT_TRUE(frame->ContainerFormat() == c.container) << c.name;
        EXPECT_TRUE(frame->Format() == c.read) << c.name;
        EXPECT_EQ(frame->Width(), 13u) << c.name;
        // PNG and BMP store whole pixels per metre.
        EXPECT_NEAR(frame->DpiX(), 150.0, 0.02) << c.name;
        std::shared_ptr<img::Bitmap> decoded;
        ASSERT_EQ(frame->Decode(&decoded), S_OK) << c.name;
        // The comparison is made in the source's layout, so the decoded bytes are reordered, not
        // the original.
        EXPECT_EQ(AsWritten(c, ReadAll(*decoded)), ReadAll(*source)) << c.name;
    }
}

TEST(Codecs, JpegKeepsThePictureAndItsFacts) {
    TempDir dir;
    auto source = Pattern(40, 24, img::GUID_WICPixelFormat24bppBGR);
    img::ColorContext profile;
    const std::vector<uint8_t> icc = codec_test::SomeProfileBytes();
    ASSERT_EQ(profile.InitializeFromMemory(icc.data(), static_cast<uint32_t>(icc.size())), S_OK);
    img::EncoderOptions options;
    options.image_quality = 1.0f;
    // The pattern changes colour from pixel to pixel. Halved chroma would blur that far beyond the
    // bound checked at the end, so full chroma resolution is asked for.
    options.jpeg_subsampling = img::kJpegSubsampling444;
    const std::string path = dir.File("q.jpg");
    ASSERT_EQ(Encode(img::GUID_ContainerFormatJpeg, *source, path, options, 300.0, &profile), S_OK);
    auto frame = OpenFrame(path);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->Format() == img::GUID_WICPixelFormat24bppBGR);
    // Exact, unlike PNG and BMP: a JPEG header can state its density in whole dots per inch.
    EXPECT_EQ(frame->DpiX(), 300.0);
    ASSERT_EQ(frame->ColorContexts().size(), 1u);
    uint32_t size = 0;
    // With no buffer the call just reports the size, which is what is compared; the profile's
    // bytes are not.
    ASSERT_EQ(frame->ColorContexts()[0]->GetProfileBytes(0, nullptr, &size), S_OK);
    EXPECT_EQ(size, icc.size());
    std::shared_ptr<img::Bitmap> decoded;
    ASSERT_EQ(frame->Decode(&decoded), S_OK);
    const auto a = ReadAll(*decoded), b = ReadAll(*source);
    int worst = 0;
    // The bytes are promoted to int before the subtraction, so a negative difference reaches abs
    // intact.
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    // JPEG is lossy even at quality 1, hence a bound of 6 levels on the worst sample instead of
    // equality.
    EXPECT_LE(worst, 6);
}

TEST(Codecs, JpegQualityAndSubsamplingChangeTheFile) {
    TempDir dir;
    auto source = Pattern(64, 64, img::GUID_WICPixelFormat24bppBGR);
    // Encodes the one source with the given settings and returns the file's length: the stream is
    // opened at its end, so tellg gives the size. A failed Encode is checked with EXPECT, because
    // ASSERT cannot be used in a function that returns a value.
    const auto size_of = [&](float quality, uint8_t subsampling) {
        img::EncoderOptions o;
        o.image_quality = quality;
        o.jpeg_subsampling = subsampling;
        const std::string path = dir.File("s.jpg");
        EXPECT_EQ(Encode(img::GUID_ContainerFormatJpeg, *source, path, o, 96.0), S_OK);
        std::ifstream f(path, std::ios::binary | std::ios::ate);
        return static_cast<long>(f.tellg());
    };
    // Each comparison changes one setting and holds the other, so the difference in size has a
    // single cause.
    EXPECT_LT(size_of(0.3f, img::kJpegSubsampling420), size_of(0.95f, img::kJpegSubsampling420));
    EXPECT_LT(size_of(0.9f, img::kJpegSubsampling420), size_of(0.9f, img::kJpegSubsampling444));
}

// DecodeAtLeast picks the smallest reduction that still covers both minimums. An eighth of 400 x
// 300 is 50 x 38 (37.5 rounded up) and serves a minimum width of 50; for 51 it takes a quarter,
// 100 x 75. For 100 x 80 the quarter is too low, so it takes half. Three eighths, 150 x 113, would
// do as well but is not chosen: the steps are powers of two. A minimum above the full size gives
// the full picture.
TEST(Codecs, JpegScaledDecodeCoversTheMinimum) {
    TempDir dir;
    auto source = Pattern(400, 300, img::GUID_WICPixelFormat24bppBGR);
    const std::string path = dir.File("big.jpg");
    ASSERT_EQ(Encode(img::GUID_ContainerFormatJpeg, *source, path, {}, 96.0), S_OK);
    auto frame = OpenFrame(path);
    ASSERT_TRUE(frame);
    struct Case {
        uint32_t min_w, min_h, w, h;
    } cases[] = {{50, 10, 50, 38}, {51, 10, 100, 75}, {100, 80, 200, 150}, {401, 1, 400, 300}};
    for (const Case& c : cases) {
        std::shared_ptr<img::Bitmap> b;
        ASSERT_EQ(frame->DecodeAtLeast(c.min_w, c.min_h, &b), S_OK);
        EXPECT_EQ(b->Width(), c.w) << c.min_w;
        EXPECT_EQ(b->Height(), c.h) << c.min_w;
    }
}

// SetPixelFormat takes the wanted format and overwrites it with the one the encoder will write,
// succeeding either way. A caller has to compare the two before handing over rows, as the Encode
// helper does.
TEST(Codecs, EncodersNegotiateWhatTheyCannotTake) {
    TempDir dir;
    struct Case {
        GUID container;
        GUID asked;
        GUID given;
    } cases[] = {
        {img::GUID_ContainerFormatBmp, img::GUID_WICPixelFormat48bppRGB, img::GUID_WICPixelFormat24bppBGR},
        {img::GUID_ContainerFormatJpeg, img::GUID_WICPixelFormat48bppRGB, img::GUID_WICPixelFormat24bppBGR},
        {img::GUID_ContainerFormatPng, img::GUID_WICPixelFormat48bppRGB, img::GUID_WICPixelFormat48bppRGB},
        {img::GUID_ContainerFormatTiff, img::GUID_WICPixelFormat128bppRGBAFloat, img::GUID_WICPixelFormat24bppBGR},
    };
    for (const Case& c : cases) {
        std::unique_ptr<img::BitmapEncoder> e;
        ASSERT_EQ(img::BitmapEncoder::Create(c.container, &e), S_OK);
        ASSERT_EQ(e->Initialize(dir.File("n"), {}), S_OK);
        // The calls keep the order Initialize, SetSize, SetPixelFormat, the same as in the Encode
        // helper.
        ASSERT_EQ(e->SetSize(2, 2), S_OK);
        GUID f = c.asked;
        ASSERT_EQ(e->SetPixelFormat(&f), S_OK);
        EXPECT_TRUE(f == c.given);
    }
    std::unique_ptr<img::BitmapEncoder> heif;
    // Having no HEIF encoder is reported at creation, before a target file is named.
    EXPECT_EQ(img::BitmapEncoder::Create(img::GUID_ContainerFormatHeif, &heif),
              img::WINCODEC_ERR_COMPONENTNOTFOUND);
}

TEST(Codecs, EncoderCommitsOnlyWholePictures) {
    // Declared before the encoder and so destroyed after it: the encoder is gone before its folder
    // is removed.
    TempDir dir;
    std::unique_ptr<img::BitmapEncoder> e;
    ASSERT_EQ(img::BitmapEncoder::Create(img::GUID_ContainerFormatPng, &e), S_OK);
    ASSERT_EQ(e->Initialize(dir.File("part.png"), {}), S_OK);
    ASSERT_EQ(e->SetSize(4, 3), S_OK);
    GUID f = img::GUID_WICPixelFormat24bppBGR;
    ASSERT_EQ(e->SetPixelFormat(&f), S_OK);
    const uint8_t row[32] = {};
    // Four pixels of 3 bytes are 12 bytes, padded to a stride of 16; the 32-byte buffer holds
    // exactly two rows.
    ASSERT_EQ(e->WritePixels(2, 16, row), S_OK);
    EXPECT_EQ(e->WritePixels(2, 16, row), E_INVALIDARG);  // beyond the last row
    // Two of the three rows are in. The refused call must not count towards the picture, or Commit
    // could take it for complete.
    EXPECT_EQ(e->Commit(), img::WINCODEC_ERR_WRONGSTATE);
}

// BMP variants written byte by byte: every header our reader takes.
TEST(Codecs, BmpVariants) {
    using codec_test::Bmp;
    struct Case {
        const char* name;
        // Rows lie bottom first unless the height is negative, and each is padded to 4 bytes: a
        // 2-pixel 24-bit row is 6 bytes and 2 of padding.
        std::vector<uint8_t> file;
        GUID format;
        std::vector<uint8_t> pixels;  // rows top first, packed
    };
    // In the 5-6-5 case the bytes 1F F8 form 0xF81F: red and blue full, green 0, and a full 5-bit
    // 31 must widen to 255, not 248. The palette case expects the indices 1 and 0, not colours. In
    // the plain 32-bit case the fourth byte, 6, comes through unchanged.
    const Case cases[] = {
        {"24-bit bottom-up", Bmp(2, 2, 24, 0, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0}),
         img::GUID_WICPixelFormat24bppBGR, {255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 255, 0}},
        {"24-bit top-down", Bmp(1, -2, 24, 0, {}, {1, 2, 3, 0, 4, 5, 6, 0}), img::GUID_WICPixelFormat24bppBGR,
         {1, 2, 3, 4, 5, 6}},
        {"8-bit palette", Bmp(2, 1, 8, 0, {0xFF0000FFu, 0xFF00FF00u}, {1, 0, 0, 0}),
         img::GUID_WICPixelFormat8bppIndexed, {1, 0}},
        {"16-bit 5-6-5", Bmp(1, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, {0x1F, 0xF8, 0, 0}),
         img::GUID_WICPixelFormat24bppBGR, {255, 0, 255}},
        {"16-bit 5-5-5", Bmp(1, 1, 16, 0, {}, {0x1F, 0, 0, 0}), img::GUID_WICPixelFormat24bppBGR, {255, 0, 0}},
        {"32-bit", Bmp(1, 1, 32, 0, {}, {9, 8, 7, 6}), img::GUID_WICPixelFormat32bppBGR, {9, 8, 7, 6}},
        {"rle8", Bmp(4, 2, 8, 1, {0xFF000000u, 0xFFFFFFFFu}, {3, 1, 0, 0, 0, 3, 1, 0, 1, 0, 0, 1}),
         img::GUID_WICPixelFormat8bppIndexed, {1, 0, 1, 0, 1, 1, 1, 0}},
    };
    // The rle8 data unpacks as follows: 3,1 is three pixels of index 1; 0,0 ends the bottom row,
    // whose fourth pixel stays 0; 0,3 announces three literal pixels 1,0,1 and a padding byte; 0,1
    // ends the bitmap. The literal row is the upper one, so it comes first in the expected pixels.
    for (const Case& c : cases) codec_test::ExpectBmpDecodes(c.file, c.format, c.pixels, c.name);
}

// OpenStream depends on this refusal: it offers one stream to the decoders in turn and goes on to
// the next when Initialize fails. PNG is absent from the list because it would accept the file.
TEST(Codecs, ProbingRefusesOtherContainers) {
    TempDir dir;
    auto source = Pattern(8, 8, img::GUID_WICPixelFormat24bppBGR);
    const std::string path = dir.File("p.png");
    ASSERT_EQ(Encode(img::GUID_ContainerFormatPng, *source, path, {}, 96.0), S_OK);
    std::shared_ptr<img::InputStream> stream;
    ASSERT_EQ(img::InputStream::OpenFile(path, &stream), S_OK);
    for (const GUID& g : {img::GUID_ContainerFormatBmp, img::GUID_ContainerFormatJpeg,
                          img::GUID_ContainerFormatTiff}) {
        std::unique_ptr<img::BitmapDecoder> d;
        ASSERT_EQ(img::BitmapDecoder::Create(g, &d), S_OK);
        // The code for a foreign format is required here, not the one for a damaged file.
        EXPECT_EQ(d->Initialize(stream), img::WINCODEC_ERR_UNKNOWNIMAGEFORMAT);
    }
    std::unique_ptr<img::BitmapDecoder> heif;
    // As with the encoder, the refusal comes from Create, so no stream is needed to learn that the
    // container is not supported.
    EXPECT_EQ(img::BitmapDecoder::Create(img::GUID_ContainerFormatHeif, &heif),
              img::WINCODEC_ERR_COMPONENTNOTFOUND);
}

}  // namespace
