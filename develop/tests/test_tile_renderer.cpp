// The tile renderer's margins, validation, steps and bookkeeping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "develop/tests/develop_test_env.h"
#include "develop/tile_renderer.h"
#include "imageprocess/cpu_features.h"
#include "imageprocess/startup.h"

namespace {

using namespace ImageProcess;
using develop_test::Pixel16;

TEST(StageMargin, EachStage) {
    DEVELOP_PARAMS p;
    p.scale = 0.5;
    p.nr_luma_threshold = 10;
    p.nr_luma_radius = 9;
    p.nr_chroma_threshold = 0;
    p.nr_chroma_radius = 40;
    p.defringe_threshold = 0.02;
    p.sharpen_radius = 3.3f;
    p.grain_amount = 50;
    p.grain_size = 40;
    p.full_width = 6000;
    p.full_height = 4000;
    REGION_PARAMS r[3];
    r[0].denoise = 100;
    r[1].defringe = 5;
    r[1].sharpen = 0.4f;
    r[2].sharpen = -0.2f;
    struct Case {
        int stages, margin;
    } cases[] = {
        {DEVELOP_STAGE_LUMINANCE, 800},        // 0.2 x 4000
        {DEVELOP_STAGE_DENOISE, 5},            // ceil(9 x 0.5); chroma off (threshold 0)
        {DEVELOP_STAGE_DEFRINGE, 2 * 25 + 4},  // 0.5 / 0.02
        // The blur of 3.3 x 0.5 reaches 2 pixels; the disc of -0.2 at scale 0.5 is
        // kernel -round(-199 x 0.5) = 100 (radius 1.01), which reaches 2 as well.
        {DEVELOP_STAGE_SHARPEN, 2},
        // The grain blur of 6000 x 0.001 x 50 x 0.0001 x 40 = 1.2 pixels reaches 2.
        {DEVELOP_STAGE_GRAIN, 2},
        {255, 800 + 5 + 54 + 2 + 2},
        {0x100 | DEVELOP_STAGE_GRAIN, 2},  // higher bits ignored
    };
    ASSERT_EQ(GetDiscKernel(100)->half_width, 2);
    for (const Case& c : cases)
        EXPECT_EQ(ComputeStageMargin(6000, 4000, c.stages, &p, r, 3), c.margin) << c.stages;
    // A wide grain blur needs its radius.
    p.grain_size = 90;
    p.grain_amount = 100;
    EXPECT_EQ(ComputeStageMargin(6000, 4000, DEVELOP_STAGE_GRAIN, &p, r, 3), 6);
    // Stages nobody asks for need nothing; thresholds of 0 switch noise
    // reduction off even when a record asks for it.
    EXPECT_EQ(ComputeStageMargin(6000, 4000, DEVELOP_STAGE_DEFRINGE, &p, r, 1), 0);
    p.nr_luma_threshold = 0;
    EXPECT_EQ(ComputeStageMargin(6000, 4000, DEVELOP_STAGE_DENOISE, &p, r, 3), 0);
    EXPECT_EQ(ComputeStageMargin(10, 10, DEVELOP_STAGE_LUMINANCE, &p, nullptr, 0), 2);
    EXPECT_EQ(ComputeStageMargin(10, 10, 255, nullptr, nullptr, 0), 0);
    // A tiny negative sharpening rounds to no disc (index -1): no margin.
    REGION_PARAMS tiny;
    tiny.sharpen = -0.0004f;
    p.scale = 1.0;
    EXPECT_EQ(ComputeStageMargin(100, 100, DEVELOP_STAGE_SHARPEN, &p, &tiny, 1), 0);
    tiny.sharpen = -0.05f;
    EXPECT_EQ(ComputeStageMargin(100, 100, DEVELOP_STAGE_SHARPEN, &p, &tiny, 1),
              GetDiscKernel(49)->half_width);
}

int g_steps = 0;
void CountStep() { ++g_steps; }

void FillSource(CImageDataInfo& image) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            uint16_t* p = Pixel16(image, x, y);
            p[0] = uint16_t(200 * x + 50 * y);
            p[1] = uint16_t(300 * y + 100);
            p[2] = uint16_t((x * y * 37) % 60000);
        }
}

TEST(RenderDevelopTile, RefusesBadInputWithoutTouchingTheTarget) {
    CImageDataInfo source(40, 30, 3, 2, IMAGE_STORAGE_BUFFER), target(20, 20, 3, 2, IMAGE_STORAGE_BUFFER);
    FillSource(source);
    std::memset(target.GetPixels(), 0x5A, size_t(target.stride) * target.height);
    DEVELOP_PARAMS params;
    params.origin_x = 3;
    REGION_PARAMS records[3];
    CImageDataInfo empty, one_channel(40, 30, 1, 2, IMAGE_STORAGE_BUFFER);
    CImageDataInfo eight_bit(20, 20, 3, 1, IMAGE_STORAGE_BUFFER),
        four_channels(20, 20, 4, 2, IMAGE_STORAGE_BUFFER);
    // A target of another depth or channel count than the source's.
    EXPECT_FALSE(RenderDevelopTile(source, eight_bit, 0, 0, &params, records, 1, nullptr, nullptr));
    EXPECT_FALSE(RenderDevelopTile(source, four_channels, 0, 0, &params, records, 1, nullptr, nullptr));
    EXPECT_FALSE(RenderDevelopTile(source, target, 0, 0, nullptr, records, 1, nullptr, nullptr));
    EXPECT_FALSE(RenderDevelopTile(source, target, 0, 0, &params, records, 0, nullptr, nullptr));
    EXPECT_FALSE(RenderDevelopTile(source, target, 0, 0, &params, nullptr, 3, nullptr, nullptr));
    EXPECT_FALSE(RenderDevelopTile(empty, target, 0, 0, &params, records, 1, nullptr, nullptr));
    EXPECT_FALSE(RenderDevelopTile(one_channel, target, 0, 0, &params, records, 1, nullptr, nullptr));
    for (int y = 0; y < target.height; ++y)
        for (int i = 0; i < target.width * 3; ++i)
            ASSERT_EQ(reinterpret_cast<uint16_t*>(target.GetPixels() + y * target.stride)[i], 0x5A5A);
    EXPECT_EQ(params.origin_x, 3);
    EXPECT_EQ(params.scale, 1.0) << "nothing normalised either";

    // Null records with a count of 0: accepted, and without grain the target
    // keeps its content.
    EXPECT_TRUE(RenderDevelopTile(source, target, 10, 5, &params, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(Pixel16(target, 7, 7)[1], 0x5A5A);
    EXPECT_EQ(params.origin_x, 3);

    // A failure in the last step (grain at a render scale of 0) still restores
    // the caller's origin and leaves no blur address behind.
    records[0].invert = 1;
    records[0].sharpen = 0.5f;
    params.scale = 0.0;
    params.grain_amount = 30;
    g_steps = 0;
    EXPECT_FALSE(RenderDevelopTile(source, target, 10, 5, &params, records, 1, CountStep, nullptr));
    EXPECT_EQ(g_steps, 3) << "luminance, tone and blur ran";
    EXPECT_EQ(params.origin_x, 3);
    EXPECT_EQ(params.origin_y, 0);
    EXPECT_EQ(params.blurred_pixels, nullptr);
}

TEST(RenderDevelopTile, StepNotifications) {
    CImageDataInfo source(64, 48, 3, 2, IMAGE_STORAGE_BUFFER), target(32, 24, 3, 2, IMAGE_STORAGE_BUFFER);
    FillSource(source);
    struct Case {
        const char* name;
        float sharpen;
        int defringe, denoise, grain;
        int steps;
    } cases[] = {
        {"luminance, tone", 0.0f, 0, 0, 0, 2},     {"two sharpening records, one blur", 0.5f, 0, 0, 0, 3},
        {"defringe", 0.0f, 30000, 0, 0, 5},        {"grain", 0.0f, 0, 0, 40, 3},
        {"noise reduction", 0.0f, 0, 30000, 0, 6},
    };
    for (const Case& c : cases) {
        DEVELOP_PARAMS params;
        params.full_width = 64, params.full_height = 48;
        params.grain_amount = c.grain, params.grain_size = 20;
        params.nr_luma_threshold = 20, params.nr_luma_radius = 2;
        REGION_PARAMS records[2];
        records[0].invert = 1;
        for (REGION_PARAMS& r : records) {
            r.sharpen = c.sharpen;
            r.defringe = c.defringe;
            r.denoise = c.denoise;
        }
        g_steps = 0;
        ASSERT_TRUE(RenderDevelopTile(source, target, 16, 12, &params, records, 2, CountStep, nullptr))
            << c.name;
        EXPECT_EQ(g_steps, c.steps) << c.name;
    }
}

// With grain, pixels that no record weighs are grained from their developed
// value, whatever the target or the scratch memory held before.
TEST(RenderDevelopTile, GrainOverPixelsWithoutWeight) {
    CImageDataInfo source(64, 48, 3, 2, IMAGE_STORAGE_BUFFER);
    FillSource(source);
    CSelectedRegion left;
    ASSERT_TRUE(left.Create(0, 0, 32, 48));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 32; ++x) Pixel16(left.mask, x, y)[0] = 65535;
    auto render = [&](REGION_PARAMS* records, int count, uint8_t fill, CImageDataInfo& target) {
        target.Create(64, 48, 3, 2);
        std::memset(target.GetPixels(), fill, size_t(target.stride) * 48);
        DEVELOP_PARAMS params;
        params.full_width = 64, params.full_height = 48;
        params.grain_amount = 40, params.grain_size = 20;
        return RenderDevelopTile(source, target, 0, 0, &params, records, count, nullptr, nullptr);
    };
    REGION_PARAMS masked;
    masked.mask = &left;
    masked.exposure = 1.0f;
    REGION_PARAMS neutral;
    neutral.invert = 1;
    CImageDataInfo a, b, reference;
    ASSERT_TRUE(render(&masked, 1, 0x00, a));
    ASSERT_TRUE(render(&masked, 1, 0xFF, b));
    ASSERT_TRUE(render(&neutral, 1, 0x00, reference));
    for (int y = 0; y < 48; ++y)
        for (int x = 40; x < 64; ++x)  // clear of the grain blur's reach over the edge
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(Pixel16(a, x, y)[c], Pixel16(b, x, y)[c]) << x << " " << y;
                ASSERT_EQ(Pixel16(a, x, y)[c], Pixel16(reference, x, y)[c]) << x << " " << y;
            }
}

// Defringe searches its edges on a half-resolution grid. A tile at an odd
// origin must use the whole image's grid, or its pixels near the edges differ
// from the whole render. Blocks with lateral colour fringes (blue leads green
// by two pixels, red lags it) in both directions; no tone adjustment, so the
// tone stage does not read the luminance, and defringe is the only stage that
// looks at neighbours.
TEST(RenderDevelopTile, TilesAtOddOriginsMatchTheWholeDefringedImage) {
    const int width = 120, height = 90;
    auto fringed = [](int t, int c) { return ((t + (c == 0 ? 2 : c == 2 ? -2 : 0)) / 11) % 2; };
    for (int bytes : {2, 1}) {
        SCOPED_TRACE(bytes == 2 ? "16-bit" : "8-bit");
        CImageDataInfo source(width, height, 3, bytes, IMAGE_STORAGE_BUFFER);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int level = (fringed(x, c) ^ fringed(y + 5, c)) ? 52000 : 7000;
                    if (bytes == 2)
                        Pixel16(source, x, y)[c] = uint16_t(level);
                    else
                        develop_test::Pixel8(source, x, y)[c] = uint8_t(level / 257);
                }
        auto render = [&](int defringe, int x, int y, int w, int h, CImageDataInfo& out) {
            out.Create(w, h, 3, bytes);
            DEVELOP_PARAMS params;
            params.full_width = width, params.full_height = height;
            params.defringe_threshold = 0.05;
            REGION_PARAMS global;
            global.invert = 1;
            global.defringe = defringe;
            return RenderDevelopTile(source, out, x, y, &params, &global, 1, nullptr, nullptr);
        };
        CImageDataInfo whole, plain;
        ASSERT_TRUE(render(65535, 0, 0, width, height, whole));
        ASSERT_TRUE(render(0, 0, 0, width, height, plain));
        ASSERT_NE(std::memcmp(whole.GetPixels(), plain.GetPixels(), size_t(whole.stride) * height), 0)
            << "defringe changed nothing: the comparison would prove nothing";
        for (int y : {0, 9, 31, 60})
            for (int x : {0, 13, 37, 70, 95}) {
                CImageDataInfo tile;
                const int w = std::min(25, width - x), h = std::min(29, height - y);
                ASSERT_TRUE(render(65535, x, y, w, h, tile));
                for (int ty = 0; ty < h; ++ty)
                    ASSERT_EQ(std::memcmp(tile.GetPixelPtr(0, ty), whole.GetPixelPtr(x, y + ty),
                                          size_t(w) * 3 * bytes),
                              0)
                        << "tile at " << x << "," << y << ", row " << ty;
            }
    }
}

// The renderer's result does not depend on the instruction set its kernels
// are picked for.
TEST(RenderDevelopTile, EveryInstructionSetRendersTheSameBits) {
    CImageDataInfo source(80, 60, 3, 2, IMAGE_STORAGE_BUFFER);
    FillSource(source);
    DEVELOP_PARAMS params;
    params.full_width = 80, params.full_height = 60;
    params.sharpen_radius = 1.2f;
    params.cc_active = 1, params.cc_hue[1] = 0.4f;
    params.vignette_amount = -0.4f;
    REGION_PARAMS global;
    global.invert = 1;
    global.exposure = 0.4f, global.contrast = 0.3f, global.highlights = -0.5f, global.shadows = 0.4f;
    global.whites = 0.2f, global.blacks = -0.2f, global.clarity = 0.4f, global.texture = 0.3f;
    global.temperature = 0.2f, global.saturation = 0.2f, global.vibrance = 20000, global.sharpen = 0.5f;
    const struct {
        const char* name;
        unsigned features;
    } sets[] = {{"scalar", 0u},
                {"sse4.1", CPU_FEATURE_SSE41},
                {"avx", CPU_FEATURE_SSE41 | CPU_FEATURE_AVX},
                {"avx2", CPU_FEATURE_SSE41 | CPU_FEATURE_AVX | CPU_FEATURE_AVX2},
                {"avx-512", CPU_FEATURE_SSE41 | CPU_FEATURE_AVX | CPU_FEATURE_AVX2 | CPU_FEATURE_AVX512}};
    CImageDataInfo reference;
    for (const auto& [name, set] : sets) {
        if (!test_support::HasInstructionSet(set, name)) continue;
        SetCpuFeatureOverride(set);
        CImageDataInfo target(80, 60, 3, 2, IMAGE_STORAGE_BUFFER);
        const bool ok = RenderDevelopTile(source, target, 0, 0, &params, &global, 1, nullptr, nullptr);
        ClearCpuFeatureOverride();
        ASSERT_TRUE(ok) << name;
        if (!reference.IsValid(true)) {
            reference.CopyFrom(target);
            continue;
        }
        for (int y = 0; y < 60; ++y)
            ASSERT_EQ(std::memcmp(target.GetPixels() + y * target.stride,
                                  reference.GetPixels() + y * reference.stride, 80 * 6),
                      0)
                << name << " row " << y;
    }
}

}  // namespace
