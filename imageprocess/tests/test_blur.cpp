/*
 * Tests the Gaussian blur in three ways: against a double-precision reference within a tolerance,
 * bit for bit between kernel paths and between entry points, and against fixed expectations such
 * as flat pictures, untouched bytes and refused arguments. A typical test paints a source, blurs
 * it and compares through the blur_test helpers. Tests that loop over kPaths force one path at a
 * time through the CPU feature override and skip those PathAvailable rejects. The override and the
 * processor count are shared state, which the BlurTest fixture resets after each test.
 */
#include "imageprocess/blur.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "imageprocess/blur_pack.h"
#include "imageprocess/cpu_features.h"
#include "imageprocess/tests/blur_test_util.h"
#include "platform/thread/system_info.h"
#include "tests/support/instruction_sets.h"

namespace {

using namespace ImageProcess;
using namespace blur_test;

// The kernel paths a test can force, each with the feature word that picks it.
struct Path {
    const char* name;
    unsigned features;
};
// Each entry adds to the features of the one before. The order is tied to the rows of the table in
// TheOverrideChoosesTheKernelPath, and scalar comes first so that it serves as the baseline in the
// comparisons.
const Path kPaths[] = {
    {"scalar", 0},
    {"sse4.1", CPU_FEATURE_SSE2 | CPU_FEATURE_SSE41},
    {"avx", CPU_FEATURE_SSE2 | CPU_FEATURE_SSE41 | CPU_FEATURE_AVX},
    {"avx512", CPU_FEATURE_SSE2 | CPU_FEATURE_SSE41 | CPU_FEATURE_AVX | CPU_FEATURE_AVX512},
};

// Forcing a path on a processor without its instructions would crash the test run, so each loop
// over kPaths asks this before setting the override.
bool PathAvailable(const Path& p) { return test_support::HasInstructionSet(p.features, p.name); }

class BlurTest : public ::testing::Test {
protected:
    // A fixed count makes work that is divided by processor count split the same way on any
    // machine.
    void SetUp() override { platform::SetProcessorCountOverride(3); }
    // GoogleTest runs this even when an ASSERT ends a test early, so a forced path does not carry
    // over into the next test.
    void TearDown() override {
        ClearCpuFeatureOverride();
        platform::SetProcessorCountOverride(0);
    }
};

// The caller owns the result. NewExtremes has the same signature, so one loop can run over both
// picture makers.
CImageDataInfo* NewPainted(int w, int h, int channels, int bytes) {
    auto* image = new CImageDataInfo(w, h, channels, bytes, IMAGE_STORAGE_BUFFER);
    Paint(*image);
    return image;
}

TEST_F(BlurTest, TheOverrideChoosesTheKernelPath) {
    // Which line filter serves each forced feature set (so the comparisons
    // below really run different paths); AVX-512 serves 16-bit samples only.
    const RowBandCallback expected[][3] = {
        {GaussianLines8Reference, GaussianLines16Reference, GaussianLinesFloatReference},
        {GaussianLines8, GaussianLines16, GaussianLinesFloat},
        {GaussianLines8Avx, GaussianLines16Avx, GaussianLinesFloatAvx},
        {GaussianLines8Avx, GaussianLines16Avx512, GaussianLinesFloatAvx},
    };
    // This catches a path added without its row of expectations, but not rows in a different
    // order.
    static_assert(std::size(expected) == std::size(kPaths));
    for (size_t p = 0; p < std::size(kPaths); ++p) {
        if (!PathAvailable(kPaths[p])) continue;
        SetCpuFeatureOverride(kPaths[p].features);
        // Sample sizes 1, 2 and 4 pick columns 0, 1 and 2 of the table.
        for (int bytes : {1, 2, 4})
            EXPECT_EQ(PickGaussianLineFilter(bytes), expected[p][bytes == 4 ? 2 : bytes - 1])
                << kPaths[p].name << " " << bytes;
    }
}

// Hard edges between black and full scale, where the filter's ringing meets
// the clamps at both ends of the range.
CImageDataInfo* NewExtremes(int w, int h, int channels, int bytes) {
    auto* image = new CImageDataInfo(w, h, channels, bytes, IMAGE_STORAGE_BUFFER);
    const double full = FullScale(bytes);
    // Integer division makes blocks three pixels wide and two high, one in three of them at full
    // scale. Adding c moves the pattern between channels: along row 0, channel 0 is full at x = 0
    // and channel 1 at x = 6, where 2 + 0 + 1 = 3.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                SetSample(*image, x, y, c, ((x / 3 + y / 2 + c) % 3 == 0) ? full : 0.0);
    return image;
}

TEST_F(BlurTest, EveryKernelPathGivesTheSameBits) {
    // Sizes: groups of lines and chunks of positions left partial, lines
    // shorter than one chunk, single rows and columns.
    const struct {
        int w, h;
    } sizes[] = {{83, 61}, {7, 5}, {1, 37}, {45, 2}};
    // With sigma = radius / 4 these reach all the coefficient ranges: 1.5 gives 0.375, below 0.5;
    // 4 gives 1; 10 gives 2.5, where the upper formula applies; 150 gives 37.5, wide against even
    // the largest picture here.
    const double radii[] = {0.0, 1.5, 4.0, 10.0, 37.0, 150.0};
    for (auto picture : {NewPainted, NewExtremes})
        for (const auto& size : sizes)
            for (int bytes : {1, 2, 4})
                for (int channels : {1, 3, 4})
                    for (double radius : radii) {
                        std::unique_ptr<CImageDataInfo> source(
                            picture(size.w, size.h, channels, bytes));
                        // Declared inside the innermost case, so each combination of picture,
                        // size, depth, channels and radius gets its own baseline.
                        std::unique_ptr<CImageDataInfo> first;
                        for (const Path& path : kPaths) {
                            if (!PathAvailable(path)) continue;
                            SetCpuFeatureOverride(path.features);
                            auto out = std::make_unique<CImageDataInfo>(
                                size.w, size.h, channels, bytes, IMAGE_STORAGE_BUFFER);
                            ASSERT_TRUE(GaussianBlur(*source, *out, 0, 0, radius, nullptr));
                            // The first available path becomes the baseline and the later ones
                            // must match it bit for bit. Its image is moved away, which is why
                            // each path allocates a new one.
                            if (!first)
                                first = std::move(out);
                            else
                                EXPECT_TRUE(SamePixels(*first, *out))
                                    << path.name << " " << size.w << "x" << size.h << " bytes "
                                    << bytes << " channels " << channels << " radius " << radius;
                        }
                    }
}

TEST_F(BlurTest, MatchesADoublePrecisionGaussian) {
    // sigma = radius / 4 on this path. Tolerances in full-scale units: the
    // recursive filter approximates the Gaussian's shape, most loosely at small sigma.
    const struct {
        // A tolerance of 0.013 is about 3.3 levels in 8 bits and 852 in 16 bits.
        double sigma, tolerance;
    } cases[] = {{0.5, 0.015}, {2, 0.013}, {10, 0.013}, {50, 0.006}};
    for (const auto& c : cases)
        for (int bytes : {1, 2, 4})
            for (int channels : {1, 3, 4}) {
                // Sigma 50 gets a larger picture so that less of the result is made of repeated
                // edge samples; the reference kernel, with r = 301, still reaches past both sides.
                const int w = c.sigma >= 50 ? 260 : 97, h = c.sigma >= 50 ? 230 : 71;
                std::unique_ptr<CImageDataInfo> source(NewPainted(w, h, channels, bytes));
                CImageDataInfo out(w, h, channels, bytes, IMAGE_STORAGE_BUFFER);
                // Four times sigma undoes the division by 4, so sigma 10 is passed as radius 40.
                ASSERT_TRUE(GaussianBlur(*source, out, 0, 0, 4 * c.sigma, nullptr));
                const double error = MaxError(out, ReferenceGaussian(*source, c.sigma));
                EXPECT_LE(error, c.tolerance) << "sigma " << c.sigma << " bytes " << bytes
                                              << " channels " << channels;
            }
}

TEST_F(BlurTest, CoefficientsFollowTheThreeRangesOfSigma) {
    const GaussianCoefficients tiny = GaussianCoefficientsFromSigma(0.025);  // radius 0
    EXPECT_NEAR(tiny.B, 0.840293, 1e-6);
    EXPECT_NEAR(tiny.b1, 0.170402, 1e-6);
    EXPECT_NEAR(tiny.b2, -0.011035, 1e-6);
    EXPECT_NEAR(tiny.b3, 0.000340, 1e-6);
    // Every sigma below 0.5 shares the weights of sigma 0.5's middle formula.
    const GaussianCoefficients half = GaussianCoefficientsFromSigma(0.5);
    // 0.025 and 0.5 must agree because the smaller sigma is raised to the lower limit of the
    // middle formula; without that limit the formula would be used far outside its range.
    EXPECT_NEAR(half.B, tiny.B, 1e-9);
    // sigma 2.5 takes the upper formula: q = 0.98711 x 2.5 - 0.96330 = 1.504475.
    const double q = 1.504475;
    const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q * q + 0.422205 * q * q * q;
    const GaussianCoefficients upper = GaussianCoefficientsFromSigma(2.5);
    EXPECT_NEAR(upper.b0, b0, 1e-9);
    // A sum of 1 is what lets a flat picture keep its level, which
    // ConstantImagesStayConstantUpToTheirEdges relies on.
    for (const GaussianCoefficients& c : {tiny, half, upper})
        EXPECT_NEAR(c.B + c.b1 + c.b2 + c.b3, 1.0, 1e-15);
}

TEST_F(BlurTest, ConstantImagesStayConstantUpToTheirEdges) {
    // Float is left out because exact equality is asked: integer samples round small arithmetic
    // errors away, float samples would show them.
    for (int bytes : {1, 2})
        for (double radius : {0.0, 3.0, 40.0}) {
            CImageDataInfo source(45, 33, 3, bytes, IMAGE_STORAGE_BUFFER);
            // Both values lie inside the range, so a drift up or down would show instead of being
            // hidden by a clamp.
            const double value = bytes == 1 ? 201 : 51234;
            for (int y = 0; y < 33; ++y)
                for (int x = 0; x < 45; ++x)
                    for (int c = 0; c < 3; ++c) SetSample(source, x, y, c, value);
            CImageDataInfo out(45, 33, 3, bytes, IMAGE_STORAGE_BUFFER);
            ASSERT_TRUE(GaussianBlur(source, out, 0, 0, radius, nullptr));
            EXPECT_TRUE(SamePixels(source, out)) << bytes << " " << radius;
        }
}

TEST_F(BlurTest, TinyAndThinImages) {
    // A single pixel comes back as it was.
    for (int bytes : {1, 2}) {
        CImageDataInfo one(1, 1, 4, bytes, IMAGE_STORAGE_BUFFER);
        // The channels hold 17, 67, 117 and 167, so a mix-up between them would show; all four fit
        // in 8 bits.
        for (int c = 0; c < 4; ++c) SetSample(one, 0, 0, c, 17 + 50 * c);
        CImageDataInfo out(1, 1, 4, bytes, IMAGE_STORAGE_BUFFER);
        ASSERT_TRUE(GaussianBlur(one, out, 0, 0, 25.0, nullptr));
        EXPECT_TRUE(SamePixels(one, out));
    }
    // Smaller than the kernel, one pixel high, one pixel wide: still the Gaussian
    // with repeated edges.
    const struct {
        int w, h;
    } sizes[] = {{7, 5}, {300, 1}, {1, 200}};
    for (const auto& size : sizes) {
        std::unique_ptr<CImageDataInfo> source(NewPainted(size.w, size.h, 1, 2));
        CImageDataInfo out(size.w, size.h, 1, 2, IMAGE_STORAGE_BUFFER);
        ASSERT_TRUE(GaussianBlur(*source, out, 0, 0, 40.0, nullptr));
        // Radius 40 is sigma 10, whose reference kernel reaches 61 samples each way, far past the
        // 7 x 5 picture. In the 300 x 1 case the vertical pass sees one row repeated and must
        // leave it as it is.
        EXPECT_LE(MaxError(out, ReferenceGaussian(*source, 10.0)), 0.013)
            << size.w << " x " << size.h;
    }
}

TEST_F(BlurTest, PlacementInPlaceAndPartialOverlap) {
    std::unique_ptr<CImageDataInfo> source(NewPainted(64, 48, 3, 2));
    CImageDataInfo whole(64, 48, 3, 2, IMAGE_STORAGE_BUFFER);
    ASSERT_TRUE(GaussianBlur(*source, whole, 0, 0, 6.0, nullptr));

    // In place: the same result as into another image.
    CImageDataInfo in_place;
    in_place.CopyFrom(*source);
    // Source and destination share one buffer here, so a pass that read samples it had already
    // replaced would give a different picture from the separate one.
    ASSERT_TRUE(GaussianBlur(in_place, in_place, 0, 0, 6.0, nullptr));
    EXPECT_TRUE(SamePixels(whole, in_place));

    // Wholly outside: refused, untouched.
    CImageDataInfo outside(10, 10, 3, 2, IMAGE_STORAGE_BUFFER);
    // A known byte pattern shows whether a refused call wrote anything.
    std::memset(outside.GetPixels(), 0x5A, size_t(outside.stride) * outside.height);
    // The offset is where the destination's corner lies on the source. Column 64 is one past the
    // last, and a 10 x 10 picture at (-10, -10) ends just before the source begins.
    EXPECT_FALSE(GaussianBlur(*source, outside, 64, 0, 6.0, nullptr));
    EXPECT_FALSE(GaussianBlur(*source, outside, -10, -10, 6.0, nullptr));
    // INT_MAX - 3 plus the width of 10 goes past the int range, so an overlap test done in plain
    // int arithmetic could go wrong here.
    EXPECT_FALSE(GaussianBlur(*source, outside, INT_MAX - 3, 0, 6.0, nullptr));
    EXPECT_FALSE(GaussianBlur(*source, outside, 0, INT_MIN + 2, 6.0, nullptr));
    for (int i = 0; i < outside.stride * outside.height; ++i)
        ASSERT_EQ(outside.GetPixels()[i], 0x5A);

    // Partly outside: only the pixels over the source are written, each at its
    // own place; those near the cut differ a little from the whole blur.
    CImageDataInfo part(20, 20, 3, 2, IMAGE_STORAGE_BUFFER);
    std::memset(part.GetPixels(), 0x5A, size_t(part.stride) * part.height);
    // The destination covers source columns -5 to 14 and rows 40 to 59. Of these the source has
    // columns 0 to 14 and rows 40 to 47, so destination columns 5 to 19 of rows 0 to 7 are
    // written.
    ASSERT_TRUE(GaussianBlur(*source, part, -5, 40, 6.0, nullptr));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            for (int c = 0; c < 3; ++c) {
                const int sx = x - 5, sy = y + 40;
                // Two bounds are enough: sx ends at 14 and sy starts at 40, so the right and top
                // edges of the source are never crossed.
                if (sx < 0 || sy >= 48)
                    EXPECT_EQ(GetSample(part, x, y, c), 0x5A5A) << x << "," << y;
                else
                    EXPECT_NEAR(GetSample(part, x, y, c), GetSample(whole, sx, sy, c), 700.0);
            }
}

// Over whole source columns the blur works in the destination itself; through
// the transposed intermediate it must give the same bits on every kernel path:
// depths, channel counts, widths and heights that leave partial groups, a
// rectangle further right, and the source itself as the destination.
TEST_F(BlurTest, BlurInTheDestinationEqualsTheTransposingPasses) {
    struct Case {
        int w, h, channels, bytes, x, out_w;
        double radius;
    };
    // The case at x = -4 covers source columns -4 to 25, so its first four columns lie off the
    // source. The one at x = 9 with width 61 ends exactly at the source's right edge.
    const Case kCases[] = {
        {67, 45, 1, 2, 0, 67, 37.0}, {67, 45, 1, 2, 5, 50, 1.0},  {70, 33, 3, 2, 0, 70, 1.0},
        {70, 33, 3, 2, 9, 61, 6.0},  {41, 29, 4, 1, 0, 41, 3.0},  {41, 29, 3, 1, -4, 30, 0.5},
        {53, 19, 1, 4, 0, 53, 12.0}, {38, 51, 3, 4, 2, 36, 2.5},  {17, 100, 1, 1, 0, 17, 150.0},
    };
    for (const Path& path : kPaths) {
        if (!PathAvailable(path)) continue;
        SetCpuFeatureOverride(path.features);
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(path.name) + " " + std::to_string(c.w) + "x" + std::to_string(c.h) + "x" +
                         std::to_string(c.channels) + " depth " + std::to_string(c.bytes) + " at " +
                         std::to_string(c.x) + " r" + std::to_string(c.radius));
            std::unique_ptr<CImageDataInfo> source(NewPainted(c.w, c.h, c.channels, c.bytes));
            CImageDataInfo direct(c.out_w, c.h, c.channels, c.bytes, IMAGE_STORAGE_BUFFER);
            CImageDataInfo transposed(c.out_w, c.h, c.channels, c.bytes, IMAGE_STORAGE_BUFFER);
            // Both start from the same bytes, so columns that lie off the source also compare
            // equal, provided neither route writes there.
            for (CImageDataInfo* out : {&direct, &transposed})
                std::memset(out->GetPixels(), 0x5A, size_t(out->stride) * out->height);
            // The offset is 0 and the height is the source's own, so whole columns are covered, as
            // the blur in the destination needs.
            ASSERT_TRUE(GaussianBlur(*source, direct, c.x, 0, c.radius, nullptr));
            // The radii in the table are exact in float, so the cast cannot cause a difference.
            // The final true asks for the transposed intermediate.
            ASSERT_TRUE(RecursiveGaussianBlur(transposed, *source, c.x, 0, float(c.radius), nullptr, true));
            EXPECT_TRUE(SamePixels(direct, transposed));
            // Blurring onto the source needs matching size and position. It comes last because it
            // overwrites the source that both earlier blurs read.
            if (c.x == 0 && c.out_w == c.w) {
                ASSERT_TRUE(GaussianBlur(*source, *source, 0, 0, c.radius, nullptr));
                EXPECT_TRUE(SamePixels(*source, transposed));
            }
        }
    }
}

// Several whole-image blurs in one go give each one's GaussianBlur bits: depths,
// channel counts, sizes that leave partial groups, radii from the smallest up, one
// source read by several blurs and blurs in place; and refuse what one would refuse.
TEST_F(BlurTest, BlursOfEachImageTogetherAsAlone) {
    struct Case {
        int w, h, channels, bytes;
    };
    const Case kCases[] = {{67, 45, 1, 2}, {70, 33, 3, 2}, {41, 29, 4, 1}, {53, 19, 1, 4}};
    const double radii[3] = {37.0, 0.5, 6.0};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "x" + std::to_string(c.channels) +
                     " depth " + std::to_string(c.bytes));
        // Both pictures are painted alike; keeping them apart lets the first two jobs share a
        // source while the third works on a copy of the other.
        std::unique_ptr<CImageDataInfo> shared(NewPainted(c.w, c.h, c.channels, c.bytes));
        std::unique_ptr<CImageDataInfo> own(NewPainted(c.w, c.h, c.channels, c.bytes));
        CImageDataInfo expected[3], out[2], in_place;
        for (int k = 0; k < 3; ++k) {
            // The copy gives the result image its size and format; the blur then replaces the
            // samples.
            expected[k].CopyFrom(*shared);
            ASSERT_TRUE(GaussianBlur(k < 2 ? *shared : *own, expected[k], 0, 0, radii[k], nullptr));
        }
        for (CImageDataInfo& o : out) o.CopyFrom(*shared);
        in_place.CopyFrom(*own);
        // A job is source, destination and radius. The first two read one source at the same time,
        // so neither may change it, and the third has the same image on both sides.
        const GaussianJob jobs[3] = {{shared.get(), &out[0], radii[0]},
                                     {shared.get(), &out[1], radii[1]},
                                     {&in_place, &in_place, radii[2]}};
        ASSERT_TRUE(GaussianBlurEach(jobs, 3));
        EXPECT_TRUE(SamePixels(out[0], expected[0]));
        EXPECT_TRUE(SamePixels(out[1], expected[1]));
        EXPECT_TRUE(SamePixels(in_place, expected[2]));
    }
    std::unique_ptr<CImageDataInfo> a(NewPainted(20, 10, 1, 2)), wider(NewPainted(21, 10, 1, 2)),
        deeper(NewPainted(20, 10, 1, 1));
    CImageDataInfo empty;
    // Each pair holds at least one job that would pass alone. The faults are a destination of
    // another width, two depths in one call, a negative radius and an empty source. In the second
    // pair both jobs are valid by themselves: a has 16-bit samples and deeper has 8-bit ones, and
    // only the mixture is refused.
    const GaussianJob refused[][2] = {{{a.get(), a.get(), 2.0}, {a.get(), wider.get(), 2.0}},
                                      {{a.get(), a.get(), 2.0}, {deeper.get(), deeper.get(), 2.0}},
                                      {{a.get(), a.get(), -1.0}, {a.get(), a.get(), 2.0}},
                                      {{a.get(), a.get(), 2.0}, {&empty, a.get(), 2.0}}};
    for (const auto& pair : refused) EXPECT_FALSE(GaussianBlurEach(pair, 2));
    EXPECT_FALSE(GaussianBlurEach(nullptr, 1));
}

TEST_F(BlurTest, ThreeChannelsLeaveTheRowPaddingAlone) {
    std::unique_ptr<CImageDataInfo> source(NewPainted(33, 20, 3, 1));
    CImageDataInfo out(33, 20, 3, 1, IMAGE_STORAGE_BUFFER);
    std::memset(out.GetPixels(), 0xEE, size_t(out.stride) * out.height);
    ASSERT_TRUE(GaussianBlur(*source, out, 0, 0, 5.0, nullptr));
    // The samples of a row end at byte 98. Code that stored three-channel pixels four bytes at a
    // time would spill into byte 99, which this loop would catch.
    for (int y = 0; y < 20; ++y)
        for (int i = 33 * 3; i < out.stride; ++i)
            ASSERT_EQ(out.GetPixels()[y * out.stride + i], 0xEE);
}

// Record receives nothing but the two counts, so it has to keep them in a global; a test that
// passes it clears the list first.
std::vector<std::pair<int, int>> g_reports;
void Record(int done, int total) { g_reports.emplace_back(done, total); }

TEST_F(BlurTest, RefusedArgumentsAndProgress) {
    std::unique_ptr<CImageDataInfo> source(NewPainted(40, 30, 1, 2));
    CImageDataInfo out(40, 30, 1, 2, IMAGE_STORAGE_BUFFER);
    CImageDataInfo wrong_depth(40, 30, 1, 1, IMAGE_STORAGE_BUFFER);
    CImageDataInfo empty;
    EXPECT_FALSE(GaussianBlur(*source, wrong_depth, 0, 0, 2.0, nullptr));
    EXPECT_FALSE(GaussianBlur(empty, out, 0, 0, 2.0, nullptr));
    EXPECT_FALSE(GaussianBlur(*source, out, 0, 0, -1.0, nullptr));
    // NaN compares false with everything, so a check for a negative radius alone would let it
    // through.
    EXPECT_FALSE(GaussianBlur(*source, out, 0, 0, std::nan(""), nullptr));
    EXPECT_FALSE(GaussianBlur(*source, out, 0, 0, 1e300, nullptr));
    g_reports.clear();
    ASSERT_TRUE(GaussianBlur(*source, out, 0, 0, 2.0, Record));
    // One report is expected, halfway at 1 of 2. The end is not reported; the caller learns of it
    // from the return value.
    EXPECT_EQ(g_reports, (std::vector<std::pair<int, int>>{{1, 2}}));
}

// A two-channel image, which only the pack path serves; Create refuses it, so
// it is laid out by hand.
struct TwoChannelImage : CImageDataInfo {
    TwoChannelImage(int w, int h, int bytes) {
        width = w;
        height = h;
        channels = 2;
        bytes_per_channel = bytes;
        // Rows are rounded up to a multiple of 32 bytes: 70 pixels of 16 bits take 280 bytes and
        // get a stride of 288. The buffer size depends on this, so the stride is set first.
        stride = ((w * 2 * bytes + 31) / 32) * 32;
        buffer.Resize(size_t(stride) * h);
    }
};

TEST_F(BlurTest, ChannelPackPathBlursEveryChannelAlike) {
    for (int bytes : {1, 2, 4}) {
        TwoChannelImage source(70, 50, bytes);
        Paint(source);
        std::unique_ptr<TwoChannelImage> first;
        for (const Path& path : kPaths) {
            if (!PathAvailable(path)) continue;
            SetCpuFeatureOverride(path.features);
            auto out = std::make_unique<TwoChannelImage>(70, 50, bytes);
            ASSERT_TRUE(GaussianBlur(source, *out, 0, 0, 20.0, nullptr));
            // Only the first available path is measured against the reference; the others must
            // equal it bit for bit, so they share its error.
            if (!first) {
                // The radius is where the Gaussian falls to 1/2560: sigma = 20 / 3.96175783.
                EXPECT_LE(MaxError(*out, ReferenceGaussian(source, 20.0 / 3.96175783)), 0.016);
                first = std::move(out);
            } else {
                EXPECT_TRUE(SamePixels(*first, *out)) << path.name << " bytes " << bytes;
            }
        }
    }
    // An empty source reaches this path and fails.
    CImageDataInfo empty, out(4, 4, 1, 2, IMAGE_STORAGE_BUFFER);
    EXPECT_FALSE(GaussianBlur(empty, out, 0, 0, 3.0, nullptr));
}

TEST_F(BlurTest, ChannelPackProgressRunsFromZeroToTheTotal) {
    // With a single processor the reports can be expected in one rising sequence, as checked
    // below. The fixture resets the count afterwards.
    platform::SetProcessorCountOverride(1);
    TwoChannelImage source(20, 40, 2), out(20, 40, 2);
    Paint(source);
    g_reports.clear();
    ASSERT_TRUE(GaussianBlur(source, out, 0, 0, 4.0, Record));
    ASSERT_FALSE(g_reports.empty());
    EXPECT_EQ(g_reports.front().first, 0);
    // Strictly rising: a count that is repeated or falls back fails.
    for (size_t i = 1; i < g_reports.size(); ++i)
        EXPECT_GT(g_reports[i].first, g_reports[i - 1].first);
    // The total itself is never reported, yet the last report must reach at least half of it, so
    // progress that stops early is caught.
    EXPECT_LT(g_reports.back().first, g_reports.back().second);
    EXPECT_GE(g_reports.back().first, g_reports.back().second / 2);
}

TEST_F(BlurTest, LineGeometry) {
    // Line of 100, outputs 10..29, margin 5: seeds start at 2, run to 38.
    const GaussianLineGeometry g = ComputeGaussianLineGeometry(100, 10, 20, 5);
    // 2 is 10 - 5 - 3: the margin and three more positions before the first output. At the far
    // side 30 + 5 + 3 = 38. Both lie inside the line of 100, so nothing is cut.
    EXPECT_EQ(g.start, 2);
    EXPECT_EQ(g.e, 0);
    EXPECT_EQ(g.P, 2);
    EXPECT_EQ(g.G, 30);
    EXPECT_EQ(g.E, 38);
    EXPECT_EQ(g.H, 38);
    // At the line's start the seeds reach before it, at most three positions.
    const GaussianLineGeometry s = ComputeGaussianLineGeometry(12, 0, 12, 40);
    // A margin of 40 would begin well before the line, so the start is held at 0.
    EXPECT_EQ(s.start, 0);
    EXPECT_EQ(s.e, 3);
    EXPECT_EQ(s.P, -3);
    EXPECT_EQ(s.H, 12);
    // The part that runs past the 12 samples of the line is counted as extension.
    EXPECT_EQ(s.extension, s.E - 12);
    // The count includes the three positions before the line as well as those after it.
    EXPECT_EQ(s.count, s.E + 3);
}

}  // namespace
