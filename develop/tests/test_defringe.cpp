// Sobel gradients and defringe: gradient values at edges and borders, the two
// kernel paths, refusals, and the fringe a synthetic edge loses on both the
// direct and the half-resolution path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "develop/defringe.h"
#include "develop/tests/develop_test_util.h"
#include "imageprocess/cpu_features.h"
#include "platform/thread/system_info.h"
#include "tests/support/instruction_sets.h"

using namespace ImageProcess;
using developtest::Fill;
using developtest::Sample;
using developtest::SamePixels;

namespace {

using DefringeTest = developtest::BandedTest;

// Checks signed Sobel gradients and the removal of colour fringes against values worked out by
// hand. Gradient samples are read back as signed integers of the width the gradient image reports,
// so a falling edge comes out negative. The defringe tests paint an edge whose blue and red are
// displaced from green, run the correction on a rectangle, and measure the colour left over with
// green as the reference. The remaining tests pin the threshold floor, runs cut off by the border,
// the progress calls and the refusals. CPU feature and processor count overrides are set just
// before the calls they steer.
int Gradient(const CImageDataInfo& g, int x, int y, int c) {
    const unsigned char* p = g.GetPixelPtr(x, y);
    if (g.bytes_per_channel == 2) return reinterpret_cast<const int16_t*>(p)[c];
    return reinterpret_cast<const int8_t*>(p)[c];
}

TEST_F(DefringeTest, SobelOfAStepIsHalfItsHeightBesideIt) {
    struct Case {
        int bytes;
        int low, high;
        int expected;  // gradient on the two columns beside the step
    } cases[] = {
        {2, 1000, 41001, 20000},   // 40001 / 2 truncated
        {2, 41001, 1000, -20000},  // falling edge truncates toward zero
        {2, 0, 65535, 32767},
        {1, 20, 221, 100},
        {1, 255, 0, -127},
    };
    for (const Case& c : cases) {
        CImageDataInfo source, h, v;
        // The step lies between columns 5 and 6. The Sobel weights 1-2-1 sum to 4 and the result
        // is divided by 8, so both columns see 4 x 40001 / 8 = 20000.5, stored as 20000. Columns 4
        // and 7 have equal neighbours on both sides and stay 0.
        Fill(source, 12, 9, 3, c.bytes, [&](int x, int, int) { return x < 6 ? c.low : c.high; });
        ASSERT_TRUE(ComputeSobelGradients(h, v, source, IntRect{0, 0, 12, 9}));
        ASSERT_EQ(h.bytes_per_channel, c.bytes);
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 12; ++x) {
                const int expected = (x == 5 || x == 6) ? c.expected : 0;
                ASSERT_EQ(Gradient(h, x, y, 1), expected) << c.low << " " << x << "," << y;
                // Every row is the same, so the vertical gradient must vanish, also on the first
                // and last rows.
                ASSERT_EQ(Gradient(v, x, y, 1), 0);
            }
        }
    }
}

TEST_F(DefringeTest, SobelReadsBeyondTheRectangleAndRepeatsTheBorder) {
    // A vertical ramp: every row adds 100. Inside, S(y+1) - S(y-1) = 4 x 200 = 800
    // -> 100; on the first and last rows the border row repeats (half the step).
    CImageDataInfo source, h, v;
    // The slope along x is the channel index, so a mix-up between interleaved channels shows up as
    // a wrong horizontal gradient.
    Fill(source, 7, 10, 4, 2, [](int x, int y, int c) { return 1000 + 100 * y + x * c; });
    // Output coordinates start at the rectangle's corner: column 1 of the result is column 3 of
    // the source. Its neighbours are columns 2 and 4.
    ASSERT_TRUE(ComputeSobelGradients(h, v, source, IntRect{2, 0, 5, 10}));
    ASSERT_EQ(h.width, 3);
    ASSERT_EQ(h.channels, 4);
    for (int y = 0; y < 10; ++y) {
        const int expected = (y == 0 || y == 9) ? 50 : 100;
        EXPECT_EQ(Gradient(v, 1, y, 0), expected) << y;
        // Horizontally channel c rises by c per column: (4 x 2c) / 8 = c.
        for (int c = 0; c < 4; ++c) EXPECT_EQ(Gradient(h, 1, y, c), c) << y;
    }
    // Column 0 of the image: the missing left neighbour repeats column 0.
    ASSERT_TRUE(ComputeSobelGradients(h, v, source, IntRect{0, 3, 2, 5}));
    // Column 0 sees 3 - 0 and column 1 sees 6 - 0, giving 12 / 8 = 1 and 24 / 8 = 3 after
    // truncation.
    EXPECT_EQ(Gradient(h, 0, 0, 3), (4 * 3) / 8);
    EXPECT_EQ(Gradient(h, 1, 0, 3), (4 * 6) / 8);
}

TEST_F(DefringeTest, SobelRefusesEmptyOrOutsideRectangles) {
    CImageDataInfo source, h, v, empty;
    Fill(source, 8, 8, 3, 2, [](int, int, int) { return 0; });
    // Two rectangles have no width, one starts left of the image, and two end one past the right
    // or bottom edge. A rectangle that sticks out is refused, not clipped to the image.
    const IntRect bad[] = {{0, 0, 0, 8}, {3, 3, 3, 4}, {-1, 0, 4, 4}, {0, 0, 9, 8}, {0, 5, 8, 9}};
    for (const IntRect& r : bad) EXPECT_FALSE(ComputeSobelGradients(h, v, source, r));
    EXPECT_FALSE(ComputeSobelGradients(h, v, empty, IntRect{0, 0, 1, 1}));
}

TEST_F(DefringeTest, EveryKernelPathGivesTheReferenceBits) {
    // On a processor without these instructions the test ends here and passes without comparing
    // anything.
    if (!test_support::HasInstructionSet(CPU_FEATURE_SSE2 | CPU_FEATURE_SSE41, "sse4.1")) return;
    std::mt19937 random(7);
    for (int bytes : {1, 2}) {
        const int full = bytes == 2 ? 65535 : 255;
        CImageDataInfo source;
        Fill(source, 37, 21, 3, bytes, [&](int, int, int) { return int(random() % (full + 1)); });
        // The rectangle is 35 pixels wide, so a row holds 105 interleaved samples, which leaves a
        // remainder after groups of 4. It also keeps clear of the image border on the left, top,
        // right and bottom.
        const IntRect rect{1, 2, 36, 20};
        // An override of 0 withholds the SSE features, so this result is the one the SSE4.1 run
        // below has to match bit for bit.
        SetCpuFeatureOverride(0);
        CImageDataInfo h0, v0;
        ASSERT_TRUE(ComputeSobelGradients(h0, v0, source, rect));
        SetCpuFeatureOverride(CPU_FEATURE_SSE2 | CPU_FEATURE_SSE41);
        CImageDataInfo h1, v1;
        ASSERT_TRUE(ComputeSobelGradients(h1, v1, source, rect));
        EXPECT_TRUE(SamePixels(h0, h1)) << bytes;
        EXPECT_TRUE(SamePixels(v0, v1)) << bytes;
    }
    // The kernels alone, on extreme sums, with a tail that is not a multiple of 4.
    const int n = 11;
    std::vector<int32_t> d0(n), d1(n), d2(n), s0(n), s2(n);
    for (int i = 0; i < n; ++i) {
        // Alternating signs put large positive and negative differences side by side, so a sign or
        // lane error in the vector code cannot cancel out.
        d0[i] = (i % 2 ? 65535 : -65535) - i;
        d1[i] = -d0[i] / 3;
        d2[i] = 65535 - 7 * i;
        // 262140 is 4 x 65535, the largest weighted sum a row of 16-bit samples can reach. Against
        // s2 = 0 at i = 0 the difference divided by 8 is 32767.5 in size, so it fits int16_t only
        // after truncation toward zero.
        s0[i] = 262140 - i * 1001;
        s2[i] = i * 977;
    }
    std::vector<int16_t> h16a(n), v16a(n), h16b(n), v16b(n);
    std::vector<int8_t> h8a(n), v8a(n), h8b(n), v8b(n);
    SobelCombineRows16Reference(d0.data(), d1.data(), d2.data(), s0.data(), s2.data(), h16a.data(), v16a.data(), n);
    SobelCombineRows16Sse41(d0.data(), d1.data(), d2.data(), s0.data(), s2.data(), h16b.data(), v16b.data(), n);
    EXPECT_EQ(h16a, h16b);
    EXPECT_EQ(v16a, v16b);
    for (int i = 0; i < n; ++i) {  // 8-bit sums stay within 8 x 255
        // 257 maps the 16-bit range onto the 8-bit one: 65535 / 257 = 255 and 262140 / 257 = 1020
        // = 4 x 255.
        d0[i] /= 257, d1[i] /= 257, d2[i] /= 257, s0[i] /= 257, s2[i] /= 257;
    }
    SobelCombineRows8Reference(d0.data(), d1.data(), d2.data(), s0.data(), s2.data(), h8a.data(), v8a.data(), n);
    SobelCombineRows8Sse41(d0.data(), d1.data(), d2.data(), s0.data(), s2.data(), h8b.data(), v8b.data(), n);
    EXPECT_EQ(h8a, h8b);
    EXPECT_EQ(v8a, v8b);
}

// A lateral colour fringe: the blue edge leads green by `shift` pixels and red
// lags it, across a dark-to-bright step at `edge` along x (or y when
// `horizontal_edge`). The dark side's blue sits `dark_blue` from green, the
// bright side's `bright_blue`; red sits `red` from green on both.
struct EdgeColours {
    // Offsets are in 16-bit sample units and are added to levels between 8000 and 52000, so they
    // must keep the sums within 0 to 65535. With the defaults both sides are grey and any colour
    // in the image is fringe.
    int dark_blue = 0;
    int bright_blue = 0;
    int red = 0;
};

void MakeFringedEdge(CImageDataInfo& image, int width, int height, int edge, int shift, bool horizontal_edge,
                     EdgeColours colours = {}) {
    // The ramp is five pixels long and centred on its edge: two pixels before it the step is 0, on
    // it 2, two pixels after it 4.
    auto ramp = [](int t, int at) { return std::clamp(t - at + 2, 0, 4); };  // 0 dark .. 4 bright
    Fill(image, width, height, 3, 2, [&](int x, int y, int c) {
        const int t = horizontal_edge ? y : x;
        // Channels are stored blue, green, red. With edge 30 and shift 2, blue is centred on 28
        // and red on 32.
        const int at = c == 0 ? edge - shift : c == 2 ? edge + shift : edge;
        const int step = ramp(t, at);
        // The blue offset follows blue's own ramp, so it changes where blue changes. From -3000 to
        // 4000 the middle step gives -3000 + 2 x 7000 / 4 = 500.
        const int offset = c == 0 ? colours.dark_blue + step * (colours.bright_blue - colours.dark_blue) / 4
                           : c == 2 ? colours.red
                                    : 0;
        // Each step adds 11000. With edge 30 and shift 2, at t = 30 blue is already 52000, green
        // is 30000 and red is still 8000, a fringe of 22000 on either side of green.
        return 8000 + step * (52000 - 8000) / 4 + offset;
    });
}

// Largest distance of B - G and R - G outside the ranges the two sides allow.
int WorstFringe(const CImageDataInfo& image, const EdgeColours& colours = {}) {
    // Blue may have a different offset on each side, so every value between the two counts as
    // legitimate. The offsets can come in either order, hence the min and max.
    const int blue_low = std::min(colours.dark_blue, colours.bright_blue);
    const int blue_high = std::max(colours.dark_blue, colours.bright_blue);
    int worst = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const int g = Sample(image, x, y, 1);
            const int blue = Sample(image, x, y, 0) - g, red = Sample(image, x, y, 2) - g;
            // Starting from 0, the maximum ignores negative distances, so a pixel inside the
            // allowed range adds nothing. Red has a single allowed offset, so its plain distance
            // counts.
            worst = std::max({worst, blue_low - blue, blue - blue_high, std::abs(red - colours.red)});
        }
    return worst;
}

TEST_F(DefringeTest, AFringedEdgeLosesItsColourOnBothPathsAndGreenStays) {
    struct Case {
        const char* name;
        int width, height, edge;
        bool horizontal_edge;
        EdgeColours colours;
    } cases[] = {
        {"direct_vertical_edge", 60, 40, 30, false, {}},  // shorter side <= 104: direct path
        {"direct_horizontal_edge", 40, 60, 30, true, {}},
        {"half_vertical_edge", 240, 160, 121, false, {}},  // half-resolution path
        {"half_horizontal_edge", 160, 240, 120, true, {}},
        {"direct_coloured_sides", 60, 40, 30, false, {-3000, 4000, 2000}},
        {"half_coloured_sides", 160, 240, 120, true, {5000, -2000, -1500}},
    };
    for (const Case& c : cases) {
        CImageDataInfo source, out;
        MakeFringedEdge(source, c.width, c.height, c.edge, 2, c.horizontal_edge, c.colours);
        const int before = WorstFringe(source, c.colours);
        // Guards the test itself: without a strong fringe in the input, the reduction demanded
        // below would prove little.
        ASSERT_GT(before, 20000) << c.name;
        ASSERT_TRUE(ApplyDefringe(out, source, IntRect{0, 0, c.width, c.height}, 0.0, nullptr)) << c.name;
        developtest::Snapshot(std::string("defringe_") + c.name + "_before", source, 4);
        developtest::Snapshot(std::string("defringe_") + c.name + "_after", out, 4);
        EXPECT_LT(WorstFringe(out, c.colours), before / 10) << c.name;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Green is the reference the other two channels are aligned to, so it must come
                // through bit for bit everywhere, including on the edge.
                ASSERT_EQ(Sample(out, x, y, 1), Sample(source, x, y, 1)) << c.name;
                const int t = c.horizontal_edge ? y : x;
                // With a shift of 2 the ramps together span 4 pixels on either side of the edge.
                // The limit of 8 leaves another 4 for the correction to reach into.
                if (std::abs(t - c.edge) > 8) {  // flat sides keep every channel
                    ASSERT_EQ(Sample(out, x, y, 0), Sample(source, x, y, 0)) << c.name << " " << x << "," << y;
                    ASSERT_EQ(Sample(out, x, y, 2), Sample(source, x, y, 2)) << c.name;
                }
            }
    }
}

TEST_F(DefringeTest, ASubRectangleMatchesTheWholeWhereTheRunsLieInside) {
    CImageDataInfo source, whole, part;
    MakeFringedEdge(source, 60, 40, 30, 2, false);
    ASSERT_TRUE(ApplyDefringe(whole, source, IntRect{0, 0, 60, 40}, 0.02, nullptr));
    // The ramps run from column 26 to 34, well inside columns 20 to 44, so cropping hides nothing
    // the correction needs.
    ASSERT_TRUE(ApplyDefringe(part, source, IntRect{20, 5, 45, 30}, 0.02, nullptr));
    ASSERT_EQ(part.width, 25);
    ASSERT_EQ(part.height, 25);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x)
            for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(Sample(part, x, y, ch), Sample(whole, x + 20, y + 5, ch));
}

TEST_F(DefringeTest, FlatAndGreyImagesComeBackUnchanged) {
    struct Case {
        int channels;
        bool grey_edge;
    } cases[] = {{3, false}, {4, false}, {3, true}, {4, true}};
    for (const Case& c : cases) {
        CImageDataInfo source, out;
        Fill(source, 150, 120, c.channels, 2, [&](int x, int y, int ch) {
            // The fourth channel carries its own slope, which must neither trigger a correction
            // nor be altered.
            if (ch == 3) return 40000 + x;
            if (!c.grey_edge) return 9000 + 1000 * ch;
            // Two crossing edges, both strong but equal in all three colours: a large gradient
            // alone is no reason to change a pixel.
            return (x > 70 ? 60000 : 2000) - (y > 50 ? 1500 : 0);  // B = G = R
        });
        ASSERT_TRUE(ApplyDefringe(out, source, IntRect{10, 10, 140, 110}, 0.01, nullptr));
        CImageDataInfo expected;
        Fill(expected, 130, 100, c.channels, 2, [&](int x, int y, int ch) { return Sample(source, x + 10, y + 10, ch); });
        EXPECT_TRUE(SamePixels(out, expected)) << c.channels << c.grey_edge;
    }
}

TEST_F(DefringeTest, ThresholdsBelowTheFloorActAsTheFloor) {
    CImageDataInfo source;
    MakeFringedEdge(source, 120, 110, 60, 3, false);
    CImageDataInfo floor_result;
    // The floor is 0.01. The loop shows that zero, a negative value and values just below it give
    // exactly this result.
    ASSERT_TRUE(ApplyDefringe(floor_result, source, IntRect{0, 0, 120, 110}, 0.01, nullptr));
    for (double t : {0.0, -1.0, 0.004, 0.0099}) {
        CImageDataInfo out;
        ASSERT_TRUE(ApplyDefringe(out, source, IntRect{0, 0, 120, 110}, t, nullptr));
        EXPECT_TRUE(SamePixels(out, floor_result)) << t;
    }
    // A threshold above any gradient leaves the image as it is.
    CImageDataInfo out;
    // Finding nothing to correct still counts as success and still fills the output with a full
    // copy.
    ASSERT_TRUE(ApplyDefringe(out, source, IntRect{0, 0, 120, 110}, 5.0, nullptr));
    EXPECT_TRUE(SamePixels(out, source));
}

TEST_F(DefringeTest, ARunThatReachesTheBorderStaysUncorrected) {
    // The edge sits on the image's first columns: the backward scan leaves the
    // line, so nothing there changes.
    CImageDataInfo source, out;
    // With the edge at column 1, green is already at 19000 in column 0 and blue at 41000, so the
    // dark side before the edge is not in the image.
    MakeFringedEdge(source, 40, 30, 1, 2, false);
    ASSERT_TRUE(ApplyDefringe(out, source, IntRect{0, 0, 40, 30}, 0.01, nullptr));
    EXPECT_TRUE(SamePixels(out, source));
}

// RecordProgress takes no context argument, so its calls are collected in a global. It has to be
// cleared before each run, or the second processor count would see the first one's entries.
std::vector<std::pair<int, int>> g_progress;
void RecordProgress(int done, int total) { g_progress.emplace_back(done, total); }

TEST_F(DefringeTest, ProgressIsReportedTwice) {
    CImageDataInfo source, out;
    MakeFringedEdge(source, 130, 120, 60, 2, false);
    for (int processors : {1, 4}) {
        platform::SetProcessorCountOverride(processors);
        g_progress.clear();
        ASSERT_TRUE(ApplyDefringe(out, source, IntRect{0, 0, 130, 120}, 0.01, RecordProgress));
        // The counts must not depend on the number of processors. No call with 3 of 3 is made; the
        // return of ApplyDefringe marks the end.
        EXPECT_EQ(g_progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}}));
    }
}

TEST_F(DefringeTest, RefusalsLeaveTheDestinationUntouched) {
    CImageDataInfo source16, source8, grey16;
    Fill(source16, 20, 20, 3, 2, [](int x, int, int) { return x * 1000; });
    Fill(source8, 20, 20, 3, 1, [](int x, int, int) { return x * 10; });
    Fill(grey16, 20, 20, 1, 2, [](int x, int, int) { return x * 1000; });
    struct Case {
        // The refused inputs are an 8-bit source, a single-channel source, and rectangles that
        // start outside, end outside on the right or bottom, or have no width.
        const CImageDataInfo* source;
        IntRect rect;
    } cases[] = {
        {&source8, {0, 0, 20, 20}},  {&grey16, {0, 0, 20, 20}}, {&source16, {-1, 0, 10, 10}},
        {&source16, {0, 0, 21, 20}}, {&source16, {5, 5, 5, 9}}, {&source16, {0, 15, 20, 30}},
    };
    for (const Case& c : cases) {
        CImageDataInfo destination;
        // The destination differs from every source in size, channel count and depth, so early
        // reallocation would show. Sample (2, 1, 3) holds 2 + 1 + 3 = 6.
        Fill(destination, 3, 2, 4, 1, [](int x, int y, int ch) { return x + y + ch; });
        EXPECT_FALSE(ApplyDefringe(destination, *c.source, c.rect, 0.01, nullptr));
        EXPECT_EQ(destination.width, 3);
        EXPECT_EQ(destination.channels, 4);
        EXPECT_EQ(Sample(destination, 2, 1, 3), 6);
    }
}

}  // namespace
