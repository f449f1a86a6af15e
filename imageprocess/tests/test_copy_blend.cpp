/*
 * Checks weighted blending of single pixels, clipped and masked copies between raw pixel buffers,
 * and the front-ends that do the same for CImageDataInfo. Blending is held against fixed values
 * and the exact weighted mean. Rectangle copies fill the source with a position-dependent pattern,
 * call the function for the sample type, then compare each destination pixel with a simple
 * per-pixel calculation, so clipping, row order and untouched pixels are tested together. The
 * front-end tests compare bytes and check that mismatched formats are refused.
 */
#include "imageprocess/copy_blend.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// ---------------------------------------------------------------- blending

TEST(BlendPixel, SpecifiedValues) {
    // Weights run from 0, which keeps the destination, to 65535, which takes the source; larger
    // ones such as 70000 act like 65535. The last two cases sit on either side of the rounding
    // point: from 1 to 2, weight 32767 gives about 1.49999 and stays 1, while 32768 gives about
    // 1.50001 and becomes 2.
    struct Case {
        unsigned short destination, source;
        unsigned weight;
        unsigned short expect;
    } cases[] = {
        {0, 65535, 32768, 32768},     {0, 65535, 1, 1},     {0, 65535, 0, 0},
        {65535, 65535, 65534, 65535}, {65535, 0, 65534, 1}, {12345, 54321, 65535, 54321},
        {12345, 54321, 70000, 54321}, {1, 2, 32767, 1},     {1, 2, 32768, 2},
    };
    for (const Case& c : cases) {
        unsigned short d = c.destination;
        ImageProcess::BlendPixel16(&d, &c.source, 1, c.weight);
        EXPECT_EQ(d, c.expect) << c.destination << " " << c.source << " w " << c.weight;
    }
    unsigned char d8 = 100;
    const unsigned char s8 = 200;
    // The weight keeps its 16-bit scale for 8-bit samples: 100 + 100 * 32767 / 65535 is about
    // 149.999, which rounds to 150 where truncation would give 149.
    ImageProcess::BlendPixel8(&d8, &s8, 1, 32767);
    EXPECT_EQ(d8, 150);
}

// The result is the weighted mean rounded to the nearest integer (65535 is odd,
// so there are no ties): |65535 r - (w s + (65535 - w) d)| <= 32767.
TEST(BlendPixel, IsTheNearestIntegerToTheWeightedMean) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<unsigned> any(0, 65535);
    const unsigned edges[] = {0, 1, 2, 255, 256, 32767, 32768, 65533, 65534, 65535};
    // The same 50 values serve as weight, source and destination, so the edge values meet each
    // other in all three roles.
    std::vector<unsigned> values(edges, edges + 10);
    for (int i = 0; i < 40; ++i) values.push_back(any(rng));
    for (unsigned w : values) {
        if (w == 65535) continue;
        for (unsigned s : values) {
            for (unsigned d : values) {
                unsigned short out = static_cast<unsigned short>(d);
                const unsigned short in = static_cast<unsigned short>(s);
                ImageProcess::BlendPixel16(&out, &in, 1, w);
                // The sum can reach 65535 * 65535 = 4294836225, too large for a signed 32-bit
                // integer, and the difference below needs a sign.
                const int64_t mean_times = int64_t(w) * s + int64_t(65535 - w) * d;
                ASSERT_LE(std::llabs(int64_t(out) * 65535 - mean_times), 32767)
                    << "w " << w << " s " << s << " d " << d;
                // The samples shrink to 0..255 but the weight does not, so the divisor 65535 and
                // the error bound 32767 hold for 8 bits too.
                unsigned char out8 = static_cast<unsigned char>(d >> 8);
                const unsigned char in8 = static_cast<unsigned char>(s >> 8);
                ImageProcess::BlendPixel8(&out8, &in8, 1, w);
                const int64_t mean8 = int64_t(w) * (s >> 8) + int64_t(65535 - w) * (d >> 8);
                ASSERT_LE(std::llabs(int64_t(out8) * 65535 - mean8), 32767);
            }
        }
    }
}

TEST(BlendPixel, ChannelCountSaysWhichSamplesBlend) {
    // With two channels just the first sample is blended and the second is kept, while three and
    // four channels blend all their samples. Both weights are tried so that a full-weight copy and
    // a real blend must agree on this.
    struct Case {
        int channels;
        unsigned weight;
        int changed;  // samples that take the source
    } cases[] = {{1, 65535, 1}, {2, 65535, 1}, {3, 65535, 3}, {4, 65535, 4},
                 {1, 40000, 1}, {2, 40000, 1}, {3, 40000, 3}, {4, 40000, 4}};
    for (const Case& c : cases) {
        unsigned short d[4] = {0, 0, 0, 0};
        const unsigned short s[4] = {65535, 65535, 65535, 65535};
        ImageProcess::BlendPixel16(d, s, c.channels, c.weight);
        // Blending 65535 over 0 yields the weight itself: 65535 * 40000 / 65535 = 40000. The
        // arrays have four samples whatever the channel count, so a write beyond the count is
        // noticed.
        const unsigned short expect = c.weight >= 65535 ? 65535 : 40000;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(d[i], i < c.changed ? expect : 0) << c.channels << " channels, sample " << i;
    }
}

// ---------------------------------------------------------------- rectangle copy

// A raw image: width x height pixels of `channels` samples of T, rows `stride`
// bytes apart, stored bottom-up when the stride is negative.
template <typename T>
struct Raw {
    // The stride is the row size rounded up to 32 bytes plus 32 more, so rows always have padding
    // and code that assumes packed rows fails: 20 pixels of three 16-bit samples take 120 bytes,
    // and the stride is 160. Keep stride declared before bytes, because members are initialised in
    // that order and bytes is sized from stride.
    int width, height, channels, stride;
    std::vector<unsigned char> bytes;
    Raw(int w, int h, int c, bool bottom_up, T fill)
        : width(w),
          height(h),
          channels(c),
          stride((bottom_up ? -1 : 1) * int((w * c * sizeof(T) + 31) / 32 * 32 + 32)),
          bytes(size_t(std::abs(stride)) * h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < c; ++k) At(x, y, k) = fill;
    }
    T& At(int x, int y, int k) {
        // y counts from the top of the picture in both layouts. Stored bottom-up with height 16,
        // row 0 is the sixteenth row in memory.
        const int row = stride > 0 ? y : height - 1 - y;
        return reinterpret_cast<T*>(bytes.data() +
                                    size_t(row) * std::abs(stride))[x * channels + k];
    }
    // This is the lowest address even for a bottom-up image; the negative stride alone tells the
    // copy functions about the row order.
    void* Pixels() { return bytes.data(); }
};

template <typename T>
T Pattern(int x, int y, int k) {
    // Values run from 1 to 251, so they fit 8-bit samples and cannot be mistaken for the zero fill
    // of the destination. Pixel (7, 8), sample 0, gives (217 + 136) % 251 + 1 = 103.
    return static_cast<T>((x * 31 + y * 17 + k * 5) % 251 + 1);
}

template <typename T>
bool Copy(Raw<T>& s, Raw<T>& d, int dx, int dy, int sx, int sy, int w, int h,
          const CSelectedRegion* region) {
    // The sample size selects the function under test. The float function takes no mask, so region
    // is ignored in that branch.
    if constexpr (sizeof(T) == 1) {
        return ImageProcess::CopyPixelRect8(s.width, s.height, s.channels, s.stride, s.Pixels(),
                                            d.width, d.height, d.stride, d.Pixels(), dx, dy, sx, sy,
                                            w, h, region);
    } else if constexpr (sizeof(T) == 2) {
        return ImageProcess::CopyPixelRect16(s.width, s.height, s.channels, s.stride, s.Pixels(),
                                             d.width, d.height, d.stride, d.Pixels(), dx, dy, sx,
                                             sy, w, h, region);
    } else {
        return ImageProcess::CopyPixelRectFloat(s.width, s.height, s.channels, s.stride, s.Pixels(),
                                                d.width, d.height, d.stride, d.Pixels(), dx, dy, sx,
                                                sy, w, h);
    }
}

struct RectCase {
    int dx, dy, sx, sy, w, h;
};
// The cases assume a 20 x 16 source and a 14 x 12 destination; changing either size changes which
// edges they cross.
const RectCase kRects[] = {
    {-5, -5, 2, 3, 10, 10},   // the 5 x 5 part inside the destination, from source (7, 8)
    {4, 2, 0, 0, 6, 5},       // wholly inside both
    {10, 8, 15, 12, 10, 10},  // partly outside the source and the destination
    {0, 0, 18, 0, 5, 5},      // partly outside the source only
    {0, 0, 30, 0, 5, 5},      // wholly outside the source
    {14, 0, 0, 0, 5, 5},      // wholly outside the destination
    {0, 0, 0, 0, 20, 16},     // the whole source
};

template <typename T>
void CheckCopiesAgainstReference() {
    for (bool source_bottom_up : {false, true}) {
        for (bool destination_bottom_up : {false, true}) {
            for (int channels : {1, 3, 4}) {
                for (const RectCase& c : kRects) {
                    Raw<T> s(20, 16, channels, source_bottom_up, T(0));
                    for (int y = 0; y < 16; ++y)
                        for (int x = 0; x < 20; ++x)
                            for (int k = 0; k < channels; ++k) s.At(x, y, k) = Pattern<T>(x, y, k);
                    Raw<T> d(14, 12, channels, destination_bottom_up, T(0));
                    // A rectangle that misses one of the images entirely still counts as success;
                    // it just copies nothing.
                    ASSERT_TRUE(Copy(s, d, c.dx, c.dy, c.sx, c.sy, c.w, c.h, nullptr));
                    for (int y = 0; y < 12; ++y) {
                        for (int x = 0; x < 14; ++x) {
                            // Works backwards from the destination pixel to its source pixel. In
                            // the first case, destination (0, 0) maps to (0 + 5 + 2, 0 + 5 + 3) =
                            // (7, 8).
                            const int px = x - c.dx + c.sx, py = y - c.dy + c.sy;
                            const bool copied = x >= c.dx && x < c.dx + c.w && y >= c.dy &&
                                                y < c.dy + c.h && px >= 0 && px < 20 && py >= 0 &&
                                                py < 16;
                            for (int k = 0; k < channels; ++k) {
                                // Pixels outside the clipped rectangle must keep their zero, so
                                // copying too much fails just as copying too little does.
                                ASSERT_EQ(d.At(x, y, k), copied ? Pattern<T>(px, py, k) : T(0))
                                    << "rect (" << c.dx << "," << c.dy << ") pixel " << x << ","
                                    << y << " channels " << channels;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(CopyPixelRect, ClipsToBothImagesInEveryDepthAndRowOrder) {
    CheckCopiesAgainstReference<uint8_t>();
    CheckCopiesAgainstReference<uint16_t>();
    CheckCopiesAgainstReference<float>();
}

// Coordinates and sizes near the int limits ("to the end" as INT_MAX, far-away
// offsets) clip like any other; nothing may wrap around.
TEST(CopyPixelRect, ExtremeCoordinatesClipWithoutWrapping) {
    constexpr int kMax = INT_MAX, kMin = INT_MIN;
    // In the second-last case the right edge is INT_MIN + INT_MAX = -1, so nothing lands in the
    // destination. In the last one it is 19 and both offsets are equal, so destination columns 0
    // to 13 receive the same source columns in the first three rows.
    const RectCase cases[] = {
        {2, 1, 0, 0, kMax, kMax},          // the rest of the destination from the source's corner
        {0, 0, 4, 2, kMax, kMax},
        {kMax - 2, 0, 0, 0, 10, 4},        // right edge beyond INT_MAX
        {-5, 0, kMax - 3, 0, kMax, 4},     // source offset beyond INT_MAX
        {3, 0, kMin + 1, 0, kMax, 5},      // source offset below INT_MIN
        {kMin, kMin, 0, 0, kMax, kMax},    // ends just left of and above the destination
        {kMin + 20, 0, kMin + 20, 0, kMax, 3},  // far left, but in step with the source
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy << " from " << c.sx << "," << c.sy
                                          << " size " << c.w << "x" << c.h);
        Raw<uint16_t> s(20, 16, 1, false, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x) s.At(x, y, 0) = Pattern<uint16_t>(x, y, 0);
        Raw<uint16_t> d(14, 12, 1, false, 0);
        ASSERT_TRUE(Copy(s, d, c.dx, c.dy, c.sx, c.sy, c.w, c.h, nullptr));
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 14; ++x) {
                // The reference works in 64 bits because sums such as 2 + INT_MAX would overflow
                // here as well, and signed overflow is undefined.
                const int64_t px = int64_t{x} - c.dx + c.sx, py = int64_t{y} - c.dy + c.sy;
                const bool copied = x >= int64_t{c.dx} && x < int64_t{c.dx} + c.w && y >= int64_t{c.dy} &&
                                    y < int64_t{c.dy} + c.h && px >= 0 && px < 20 && py >= 0 && py < 16;
                ASSERT_EQ(d.At(x, y, 0), copied ? Pattern<uint16_t>(int(px), int(py), 0) : 0) << x << "," << y;
            }
        }
    }
    // A mask whose right edge lies beyond INT_MAX covers nothing of the destination.
    CSelectedRegion region;
    ASSERT_TRUE(region.Create(kMax - 2, 0, 6, 5));
    // Source and destination values differ, so a single pixel written through a wrapped mask edge
    // would show.
    Raw<uint16_t> s(20, 16, 1, false, 65535), d(14, 12, 1, false, 7);
    EXPECT_TRUE(Copy(s, d, 0, 0, 0, 0, kMax, kMax, &region));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 14; ++x) ASSERT_EQ(d.At(x, y, 0), 7);
}

TEST(CopyPixelRect, RefusesBadArguments) {
    Raw<uint16_t> s(8, 8, 3, false, 1), d(8, 8, 3, false, 0);
    // Create is not called on this region, so it has no mask to read weights from.
    CSelectedRegion unusable;
    // Each case spoils one argument and keeps the others valid, so a refusal can be traced to that
    // argument. An empty or negative size is refused, unlike a proper rectangle that merely falls
    // outside an image.
    struct Case {
        int sw, sh, channels, sstride;
        bool spix;
        int dw, dh, dstride;
        bool dpix;
        int w, h;
        const CSelectedRegion* region;
    } cases[] = {
        {0, 8, 3, s.stride, true, 8, 8, d.stride, true, 4, 4, nullptr},
        {8, -1, 3, s.stride, true, 8, 8, d.stride, true, 4, 4, nullptr},
        {8, 8, 0, s.stride, true, 8, 8, d.stride, true, 4, 4, nullptr},
        {8, 8, 5, s.stride, true, 8, 8, d.stride, true, 4, 4, nullptr},
        {8, 8, 3, 0, true, 8, 8, d.stride, true, 4, 4, nullptr},
        {8, 8, 3, s.stride, false, 8, 8, d.stride, true, 4, 4, nullptr},
        {8, 8, 3, s.stride, true, 0, 8, d.stride, true, 4, 4, nullptr},
        {8, 8, 3, s.stride, true, 8, 0, d.stride, true, 4, 4, nullptr},
        {8, 8, 3, s.stride, true, 8, 8, 0, true, 4, 4, nullptr},
        {8, 8, 3, s.stride, true, 8, 8, d.stride, false, 4, 4, nullptr},
        {8, 8, 3, s.stride, true, 8, 8, d.stride, true, 0, 4, nullptr},
        {8, 8, 3, s.stride, true, 8, 8, d.stride, true, 4, -2, nullptr},
        {8, 8, 3, s.stride, true, 8, 8, d.stride, true, 4, 4, &unusable},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_FALSE(ImageProcess::CopyPixelRect16(
            c.sw, c.sh, c.channels, c.sstride, c.spix ? s.Pixels() : nullptr, c.dw, c.dh, c.dstride,
            c.dpix ? d.Pixels() : nullptr, 0, 0, 0, 0, c.w, c.h, c.region))
            << "case " << i;
    }
    // The source holds 1 and the destination 0, so this shows that nothing was written before a
    // refusal.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(d.At(x, y, 0), 0);
}

template <typename T>
void CheckMaskedCopy() {
    constexpr T kFull = sizeof(T) == 1 ? 255 : 65535;
    // Region of 6 x 5 at destination (3, 2): weights 0, 65535 and 32768 by column,
    // so columns 0-2 and 9-11 and rows 0-1 and 7-9 lie outside the mask.
    CSelectedRegion region;
    ASSERT_TRUE(region.Create(3, 2, 6, 5));
    // Weight 1 separates the depths: over zero, a full 16-bit sample gives 1, while a full 8-bit
    // sample gives 255 / 65535, which rounds to 0. Weight 32768 gives 32768 and 128.
    const unsigned short column_weight[6] = {0, 65535, 32768, 65535, 1, 0};
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 6; ++i)
            *reinterpret_cast<uint16_t*>(region.mask.GetPixelPtr(i, j)) = column_weight[i];
    for (bool bottom_up : {false, true}) {
        // Source and destination have opposite row orders, so the mask rows must follow the
        // picture and not the memory layout.
        Raw<T> s(12, 10, 3, bottom_up, kFull), d(12, 10, 3, !bottom_up, T(0));
        ASSERT_TRUE(Copy(s, d, 0, 0, 0, 0, 12, 10, &region));
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 12; ++x) {
                const bool under = x >= 3 && x < 9 && y >= 2 && y < 7;
                T expect = 0;
                if (under) {
                    const unsigned w = column_weight[x - 3];
                    // Adding 32767, half the divisor rounded down, before dividing rounds to the
                    // nearest integer, the same rule the blending tests require.
                    expect = static_cast<T>((uint64_t(w) * kFull + 32767) / 65535);
                }
                for (int k = 0; k < 3; ++k) ASSERT_EQ(d.At(x, y, k), expect) << x << "," << y;
            }
        }
    }
}

TEST(CopyPixelRect, MaskedCopyBlendsByWeightAndLeavesPixelsOutsideTheMask) {
    CheckMaskedCopy<uint8_t>();
    CheckMaskedCopy<uint16_t>();
}

TEST(CopyPixelRect, ZeroMaskLeavesTheDestination) {
    CSelectedRegion region;
    // The mask is not written after Create, so the test also relies on a new mask being all zero.
    ASSERT_TRUE(region.Create(0, 0, 8, 8));
    Raw<uint16_t> s(8, 8, 4, false, 65535), d(8, 8, 4, false, 7);
    EXPECT_TRUE(Copy(s, d, 0, 0, 0, 0, 8, 8, &region));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (int k = 0; k < 4; ++k) ASSERT_EQ(d.At(x, y, k), 7);
}

// ---------------------------------------------------------------- image front-ends

void Fill(CImageDataInfo& image, unsigned char seed) {
    for (int y = 0; y < image.height; ++y) {
        unsigned char* row = image.GetPixelPtr(0, y);
        // Fills the pixel bytes of a row and leaves out its padding. The values wrap at 256 and
        // are plain bytes, so for four-byte samples they form arbitrary bit patterns, not
        // meaningful numbers.
        for (int i = 0; i < image.width * image.channels * image.bytes_per_channel; ++i)
            row[i] = static_cast<unsigned char>(seed + i * 3 + y);
    }
}

bool SameRect(const CImageDataInfo& a, int ax, int ay, const CImageDataInfo& b, int bx, int by,
              int w, int h) {
    // The byte count comes from the first image alone, so both must have the same format.
    // Comparing bytes also works for float samples whose bits do not form ordinary numbers.
    const int bytes = w * a.channels * a.bytes_per_channel;
    for (int y = 0; y < h; ++y)
        if (std::memcmp(a.GetPixelPtr(ax, ay + y), b.GetPixelPtr(bx, by + y), bytes) != 0)
            return false;
    return true;
}

TEST(CopyImageRect, CopiesEveryDepthAndRefusesMixedFormats) {
    for (int bytes : {1, 2, 4}) {
        CImageDataInfo source(30, 20, 3, bytes, IMAGE_STORAGE_BUFFER);
        CImageDataInfo destination(25, 25, 3, bytes, IMAGE_STORAGE_BUFFER);
        ASSERT_TRUE(source.IsValid(true));
        // Different seeds keep the rectangles unequal before the copy: with one byte per sample,
        // the first byte is 93 in the source at (10, 2) and 150 in the destination at (5, 6).
        Fill(source, 1);
        Fill(destination, 99);
        ASSERT_TRUE(ImageProcess::CopyImageRect(source, destination, 5, 6, 10, 2, 12, 9));
        EXPECT_TRUE(SameRect(destination, 5, 6, source, 10, 2, 12, 9)) << bytes << " bytes";
    }
    CImageDataInfo s16(10, 10, 3, 2, IMAGE_STORAGE_BUFFER), d8(10, 10, 3, 1, IMAGE_STORAGE_BUFFER),
        d16x4(10, 10, 4, 2, IMAGE_STORAGE_BUFFER);
    // The sample size and the channel count must each match. The masked front-end makes the same
    // check even when no mask is passed.
    EXPECT_FALSE(ImageProcess::CopyImageRect(s16, d8, 0, 0, 0, 0, 10, 10));
    EXPECT_FALSE(ImageProcess::CopyImageRect(s16, d16x4, 0, 0, 0, 0, 10, 10));
    EXPECT_FALSE(ImageProcess::CopyImageRectMasked(s16, d8, 0, 0, 0, 0, 10, 10, nullptr));
}

TEST(CopyImageRect, MaskedFrontEndServesEightAndSixteenBitsOnly) {
    CSelectedRegion region;
    ASSERT_TRUE(region.Create(0, 0, 10, 10));
    // Full weight goes to the right half; the left half keeps the zeros of the new mask.
    for (int j = 0; j < 10; ++j)
        for (int i = 5; i < 10; ++i)
            *reinterpret_cast<uint16_t*>(region.mask.GetPixelPtr(i, j)) = 65535;
    for (int bytes : {1, 2}) {
        CImageDataInfo source(10, 10, 3, bytes, IMAGE_STORAGE_BUFFER);
        CImageDataInfo destination(10, 10, 3, bytes, IMAGE_STORAGE_BUFFER);
        CImageDataInfo before;
        Fill(source, 1);
        Fill(destination, 50);
        // Taken before the call, so the left half can be compared with what it held earlier.
        before.CopyFrom(destination);
        ASSERT_TRUE(
            ImageProcess::CopyImageRectMasked(source, destination, 0, 0, 0, 0, 10, 10, &region));
        EXPECT_TRUE(SameRect(destination, 5, 0, source, 5, 0, 5, 10));
        EXPECT_TRUE(SameRect(destination, 0, 0, before, 0, 0, 5, 10));
    }
    CImageDataInfo f1(10, 10, 3, 4, IMAGE_STORAGE_BUFFER), f2(10, 10, 3, 4, IMAGE_STORAGE_BUFFER);
    // The two formats match here, so it is the float depth itself that the masked front-end
    // refuses.
    EXPECT_FALSE(ImageProcess::CopyImageRectMasked(f1, f2, 0, 0, 0, 0, 10, 10, &region));
}

}  // namespace
