// The lane kernels of the composite stage give exactly the per-pixel path's
// output: whole composite runs compared byte for byte between the per-pixel
// path (no vector features) and each instruction set the processor has.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "develop/composite_lanes.h"
#include "develop/composite_stage.h"
#include "develop/develop_normalize.h"
#include "develop/hsv16.h"
#include "develop/tests/develop_test_env.h"

namespace {

using namespace ImageProcess;

struct Path {
    const char* name;
    unsigned features;
    const COMPOSITE_LANE_KERNELS* kernels;
};
const Path kPaths[] = {
    {"per-pixel", 0u, nullptr},
    {"avx2", CPU_FEATURE_SSE41 | CPU_FEATURE_AVX | CPU_FEATURE_AVX2, &kCompositeLanesAvx2},
    {"avx-512", CPU_FEATURE_SSE41 | CPU_FEATURE_AVX | CPU_FEATURE_AVX2 | CPU_FEATURE_AVX512,
     &kCompositeLanesAvx512},
};

bool Available(const Path& path) { return test_support::HasInstructionSet(path.features, path.name); }

TEST(CompositeLanes, PickFollowsTheProcessorFeatures) {
    for (const Path& path : kPaths) {
        if (!Available(path)) continue;
        SetCpuFeatureOverride(path.features);
        EXPECT_EQ(PickCompositeLanes(), path.kernels) << path.name;
        ClearCpuFeatureOverride();
    }
}

// Sample values that stress the colour steps: edges of the range, greys, two
// channels tied at the maximum or minimum, hues at the borders of the vibrance
// grid blend, and plain random colours.
class PixelSource {
public:
    explicit PixelSource(uint32_t seed) : random_(seed) {}
    int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    void Colour(int full, int rgb[3]) {
        switch (Int(0, 7)) {
            case 0:  // edges
                for (int i = 0; i < 3; ++i) rgb[i] = Int(0, 1) ? full : Int(0, 1) ? 0 : Int(0, 2);
                break;
            case 1:  // grey
                rgb[0] = rgb[1] = rgb[2] = Int(0, 1) ? Int(0, full) : Int(0, 1) * full;
                break;
            case 2: {  // two channels tied
                const int tied = Int(0, full), other = Int(0, full), odd = Int(0, 2);
                for (int i = 0; i < 3; ++i) rgb[i] = i == odd ? other : tied;
                break;
            }
            case 3: {  // hues around the borders of the grid blend
                static const int kHues[] = {0, 1, 5460, 5461, 5462, 5463, 9101, 9102, 9103, 9104,
                                            54612, 54613, 54614, 54615, 65534, 65535, 10923, 21845, 43691};
                const int hue = kHues[Int(0, int(std::size(kHues)) - 1)] + Int(-3, 3);
                HsvToRgb16(hue & 0xFFFF, Int(0, 65535), Int(0, 65535), rgb[0], rgb[1], rgb[2]);
                if (full == 255)
                    for (int i = 0; i < 3; ++i) rgb[i] >>= 8;
                break;
            }
            case 4:  // near black and near white
                for (int i = 0; i < 3; ++i) rgb[i] = Int(0, 1) ? Int(0, 3) : full - Int(0, 3);
                break;
            default:
                for (int i = 0; i < 3; ++i) rgb[i] = Int(0, full);
                break;
        }
    }

    // An image of random colours (and alpha).
    void Fill(CImageDataInfo& image) {
        const int full = image.bytes_per_channel == 2 ? 65535 : 255;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                int rgb[3];
                Colour(full, rgb);
                const int values[4] = {rgb[2], rgb[1], rgb[0], Int(0, full)};
                for (int c = 0; c < image.channels; ++c) Set(image, x, y, c, values[c]);
            }
    }

    // The sharpening blur: the input moved by a difference that is small, up
    // to the luminance limit or far beyond it.
    void Blur(const CImageDataInfo& input, CImageDataInfo& blurred, int offset_x, int offset_y) {
        const int full = input.bytes_per_channel == 2 ? 65535 : 255;
        for (int y = 0; y < blurred.height; ++y)
            for (int x = 0; x < blurred.width; ++x) {
                const int spread = std::array<int, 4>{0, full / 2000 + 1, full / 8, full}[Int(0, 3)];
                const int ix = std::clamp(x + offset_x, 0, input.width - 1),
                          iy = std::clamp(y + offset_y, 0, input.height - 1);
                for (int c = 0; c < blurred.channels; ++c)
                    Set(blurred, x, y, c, std::clamp(Get(input, ix, iy, c) + Int(-spread, spread), 0, full));
            }
    }

    static int Get(const CImageDataInfo& image, int x, int y, int c) {
        return image.bytes_per_channel == 2 ? develop_test::Pixel16(image, x, y)[c]
                                            : develop_test::Pixel8(image, x, y)[c];
    }
    static void Set(CImageDataInfo& image, int x, int y, int c, int v) {
        if (image.bytes_per_channel == 2)
            develop_test::Pixel16(image, x, y)[c] = uint16_t(v);
        else
            develop_test::Pixel8(image, x, y)[c] = uint8_t(v);
    }

private:
    std::mt19937 random_;
};

// What an input holds.
enum class Content {
    kRandom,      // the colours above; the blur a few levels to far off
    kLumaSweep,   // every luminance difference from the blur up to past the limit, on greys and colours
    kColourCube,  // a lattice through the whole colour cube
    kNearEnds,    // red at and just below full, green at and just above 0, blue random
};

// The dehaze maps a scene gives the block.
enum class Haze {
    kNone,
    kReduced,    // both maps reduced and of one shape (the usual case)
    kFullWidth,  // of the full image's width, read without interpolation
    kExtreme,    // reduced, with huge, infinite and NaN values among the plain ones
    kEveryLevel,  // of the full width, giving pixel i the dehaze level i / 3 (mod 65536): every
                  // transmission from 0 and 1 up, quotients past any light and exact ones
};

// One composite run: the block's switches, the records and where the output
// lies on the input.
struct Scene {
    std::string name;
    std::vector<REGION_PARAMS> records;
    Content content = Content::kRandom;
    int width = 300, height = 5;            // output (several lane chunks wide)
    int input_width = 0, input_height = 0;  // 0: the output's
    int offset_x = 0, offset_y = 0;         // input position of output pixel (0, 0)
    int origin_x = 0, origin_y = 0;         // source position of input pixel (0, 0)
    float threshold = 0.5f;                 // sharpening threshold (0..1)
    bool blurred = true;
    bool curves = false;  // a step the lanes do not take, on every pixel
    bool masked = false;  // every record gets a mask of random weights
    Haze haze = Haze::kNone;
    double light[3] = {0.93, 0.88, 0.8};  // atmospheric light R, G, B
};

REGION_PARAMS Record(float sharpen, int vibrance, bool global = true, int dehaze = 0) {
    REGION_PARAMS r;
    r.invert = global;  // without a mask, inverted: weight 65535 everywhere
    r.sharpen = sharpen;
    r.vibrance = vibrance;
    r.dehaze = dehaze;
    return r;
}

int AnyWeight(PixelSource& source) {
    switch (source.Int(0, 4)) {
        case 0:
            return 0;
        case 1:
            return 65535;
        case 2:
            return source.Int(1, 3);
        default:
            return source.Int(0, 65535);
    }
}

std::vector<Scene> Scenes() {
    std::vector<Scene> scenes;
    // A single global record: sharpening from nothing to full, vibrance at
    // both ends, and amounts past the range (clamped by the blend).
    for (float sharpen : {0.0f, 0.001f, 0.4f, 1.0f, 2.5f})
        for (int vibrance : {0, 1, -1, 13107, -20000, 65535, -65535, 90000})
            for (float threshold : {0.0f, 0.5f, 1.0f}) {
                Scene s;
                s.name = "sharpen " + std::to_string(sharpen) + " vibrance " + std::to_string(vibrance) +
                         " threshold " + std::to_string(threshold);
                s.threshold = threshold;
                s.records = {Record(sharpen, vibrance)};
                scenes.push_back(s);
            }
    for (float sharpen : {0.001f, 0.37f, 1.0f})
        for (float threshold : {0.0f, 0.3f, 1.0f}) {
            Scene s;
            s.name = "luminance sweep, sharpen " + std::to_string(sharpen) + " threshold " +
                     std::to_string(threshold);
            s.content = Content::kLumaSweep;
            s.threshold = threshold;
            s.records = {Record(sharpen, 0)};
            scenes.push_back(s);
        }
    for (int vibrance : {65535, -65535, 13107, -1}) {
        Scene s;
        s.name = "colour cube, vibrance " + std::to_string(vibrance);
        s.content = Content::kColourCube;
        s.records = {Record(0.0f, vibrance)};
        scenes.push_back(s);
    }

    auto add = [&](std::string name, std::vector<REGION_PARAMS> records) -> Scene& {
        scenes.emplace_back();
        scenes.back().name = std::move(name);
        scenes.back().records = std::move(records);
        return scenes.back();
    };
    add("no sharpening blur", {Record(0.6f, 30000)}).blurred = false;
    Scene& outside = add("output partly outside the input", {Record(0.3f, -40000)});
    outside.width = 37;
    outside.height = 9;
    outside.input_width = 30;
    outside.input_height = 6;
    outside.offset_x = -5;
    outside.offset_y = -2;
    add("curves keep every pixel on the per-pixel path", {Record(0.3f, 40000)}).curves = true;
    add("negative sharpening (disc blur)", {Record(-0.05f, 20000)}).width = 40;

    // Masks: partial and saturating weights, vibrance and sharpening of both
    // signs mixed per pixel, pixels without weight, an overlay, an inverted
    // mask, and records whose tint or disc blur keeps some pixels on the
    // per-pixel path.
    Scene& two = add("two masks, partial weights", {Record(0.8f, 65535, false), Record(0.2f, -65535, false)});
    two.masked = true;
    Scene& overlay = add("masks with an overlay and an inverted mask",
                         {Record(0.5f, 30000, false), Record(0.0f, 0, false), Record(0.7f, 45000, true)});
    overlay.masked = true;
    overlay.records[1].overlay = 1;
    Scene& tint = add("masks with a tint and a disc blur",
                      {Record(0.4f, -30000, false), Record(-0.3f, 10000, false), Record(0.1f, 50000, false)});
    tint.masked = true;
    tint.records[2].color_hue = 200;
    tint.records[2].color_opacity = 60;
    // A tile away from the image's origin: the output starts inside its input,
    // which starts inside the image, and the masks lie where the tile is.
    Scene& away = add("masks on a tile away from the origin",
                      {Record(0.6f, 40000, false), Record(0.0f, -30000, false)});
    away.masked = true;
    away.width = 290;
    away.input_width = 310;
    away.input_height = 9;
    away.offset_x = 13;
    away.offset_y = 3;
    away.origin_x = 517;
    away.origin_y = 211;

    // Dehaze of both signs, on either side of the weaker pull below -500, with
    // and without vibrance; maps of every shape; the light at its limits and
    // past them (which keeps the pixels on the per-pixel path).
    for (int dehaze : {-1000, -501, -500, -1, 1, 300, 1000})
        for (int vibrance : {0, 30000}) {
            Scene& s = add("dehaze " + std::to_string(dehaze) + " vibrance " + std::to_string(vibrance),
                           {Record(0.4f, vibrance, true, dehaze)});
            s.haze = Haze::kReduced;
        }
    add("dehaze from maps of the full width", {Record(0.2f, -20000, true, 700)}).haze = Haze::kFullWidth;
    for (int dehaze : {-800, 800}) {
        Scene& extreme = add("dehaze " + std::to_string(dehaze) + " over extreme map values",
                             {Record(0.0f, 0, true, dehaze)});
        extreme.haze = Haze::kExtreme;
        Scene& white = add("dehaze " + std::to_string(dehaze) + " under a white and a black light",
                           {Record(0.0f, 10000, true, dehaze)});
        white.haze = Haze::kReduced;
        white.light[0] = white.light[1] = 1.0, white.light[2] = 0.0;
        Scene& beyond = add("dehaze " + std::to_string(dehaze) + " under a light past white",
                            {Record(0.0f, 10000, true, dehaze)});
        beyond.haze = Haze::kReduced;
        beyond.light[1] = 1.2;
    }
    Scene& hazy = add("masks with dehaze of both signs",
                      {Record(0.3f, 20000, false, 900), Record(0.0f, -15000, false, -700), Record(0.5f, 0, false)});
    hazy.masked = true;
    hazy.haze = Haze::kReduced;
    hazy.width = 290;
    hazy.input_width = 310;
    hazy.input_height = 9;
    hazy.offset_x = 13;
    hazy.offset_y = 3;
    hazy.origin_x = 101;
    hazy.origin_y = 37;
    for (int dehaze : {1000, 999, 1, -1, -501, -1000}) {
        Scene& s = add("dehaze " + std::to_string(dehaze) + " over every level", {Record(0.0f, 0, true, dehaze)});
        s.haze = Haze::kEveryLevel;
        s.content = Content::kNearEnds;
        s.blurred = false;
        s.width = 4096;
        s.height = 49;
        s.light[0] = 1.0, s.light[1] = 0.61, s.light[2] = 0.0;
    }
    Scene& unsampled = add("masks with dehaze but no maps", {Record(0.3f, 20000, false, 900)});
    unsampled.masked = true;
    return scenes;
}

// The input and its sharpening blur for a scene.
void MakeContent(const Scene& scene, PixelSource& source, CImageDataInfo& input, CImageDataInfo& blurred) {
    const int full = input.bytes_per_channel == 2 ? 65535 : 255;
    auto set_pixel = [](CImageDataInfo& image, int x, int y, const int rgb[3], int alpha) {
        const int values[4] = {rgb[2], rgb[1], rgb[0], alpha};
        for (int c = 0; c < image.channels; ++c) PixelSource::Set(image, x, y, c, values[c]);
    };
    switch (scene.content) {
        case Content::kRandom:
            source.Fill(input);
            source.Blur(input, blurred, scene.offset_x, scene.offset_y);
            break;
        case Content::kLumaSweep: {
            // Column x: the blur's luminance differs by d = x - w / 2; row 0
            // grey (whose luminance is its value), row 1 coloured.
            const int mid = full / 2;
            for (int x = 0; x < input.width; ++x) {
                const int d = x - input.width / 2;
                int grey[3] = {mid, mid, mid}, grey_blur[3] = {mid - d, mid - d, mid - d};
                set_pixel(input, x, 0, grey, full);
                set_pixel(blurred, x, 0, grey_blur, full);
                int colour[3], colour_blur[3];
                source.Colour(full, colour);
                for (int i = 0; i < 3; ++i) colour_blur[i] = std::clamp(colour[i] - d, 0, full);
                set_pixel(input, x, 1, colour, full);
                set_pixel(blurred, x, 1, colour_blur, full);
            }
            break;
        }
        case Content::kNearEnds:
            for (int y = 0; y < input.height; ++y)
                for (int x = 0; x < input.width; ++x) {
                    const int i = y * input.width + x;
                    const int rgb[3] = {full - i % 3, i % 3, source.Int(0, full)};
                    set_pixel(input, x, y, rgb, full);
                }
            break;
        case Content::kColourCube: {
            // Every fifth 8-bit level per channel; 16-bit levels a little off
            // the widened 8-bit ones.
            int i = 0;
            for (int r = 0; r <= 255; r += 5)
                for (int g = 0; g <= 255; g += 5)
                    for (int b = 0; b <= 255; b += 5, ++i) {
                        int rgb[3] = {r, g, b};
                        if (full == 65535)
                            for (int& v : rgb) v = std::clamp(v * 257 + source.Int(-128, 128), 0, 65535);
                        set_pixel(input, i % input.width, i / input.width, rgb, source.Int(0, full));
                    }
            source.Blur(input, blurred, 0, 0);
            break;
        }
    }
}

struct Format {
    int channels, bytes;
};

// Maps over a full image of width x height: factors around 1 and offsets around
// 0, wide enough for the transmission to pass both of its limits.
void MakeHazeMaps(const Scene& scene, PixelSource& source, int width, int height, CImageDataInfo& factor,
                  CImageDataInfo& offset) {
    const bool full = scene.haze == Haze::kFullWidth || scene.haze == Haze::kEveryLevel;
    const int w = full ? width : 23, h = full ? height : 11;
    ASSERT_TRUE(factor.Create(w, h, 1, 4));
    ASSERT_TRUE(offset.Create(w, h, 1, 4));
    const float extremes[] = {1e30f, -1e30f, INFINITY, -INFINITY, NAN};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* e = reinterpret_cast<float*>(factor.GetPixels() + int64_t(y) * factor.stride) + x;
            float* f = reinterpret_cast<float*>(offset.GetPixels() + int64_t(y) * offset.stride) + x;
            *e = source.Int(-1000, 3000) / 1000.0f;
            *f = source.Int(-1000, 1000) / 1000.0f;
            if (scene.haze == Haze::kEveryLevel) {
                const int level = (y * (w - 7) + x) / 3;  // w - 7: the output's width here
                *e = 0.0f;
                *f = (level & 0xFFFF) / 65535.0f;
            }
            if (scene.haze == Haze::kExtreme && source.Int(0, 3) == 0)
                *(source.Int(0, 1) ? e : f) = extremes[source.Int(0, int(std::size(extremes)) - 1)];
        }
}

TEST(CompositeLanes, EveryPathGivesThePerPixelBits) {
    uint32_t seed = 1;
    for (const Format format : {Format{3, 2}, Format{4, 2}, Format{3, 1}, Format{4, 1}}) {
        for (const Scene& scene : Scenes()) {
            SCOPED_TRACE(scene.name + ", " + std::to_string(format.channels) + " channels, " +
                         std::to_string(8 * format.bytes) + "-bit");
            PixelSource source(++seed);
            int width = scene.width, height = scene.height;
            if (scene.content == Content::kLumaSweep) {
                width = 2 * (format.bytes == 2 ? 8191 : 31) + 101;
                height = 2;
            } else if (scene.content == Content::kColourCube) {
                width = 52 * 52;
                height = 52;
            }
            CImageDataInfo input(scene.input_width ? scene.input_width : width,
                                 scene.input_height ? scene.input_height : height, format.channels,
                                 format.bytes, IMAGE_STORAGE_BUFFER);
            CImageDataInfo before(width, height, format.channels, format.bytes, IMAGE_STORAGE_BUFFER);
            CImageDataInfo blurred(width, height, format.channels, format.bytes, IMAGE_STORAGE_BUFFER);
            source.Fill(before);
            MakeContent(scene, source, input, blurred);

            std::vector<CSelectedRegion> masks(scene.records.size());
            std::vector<REGION_PARAMS> records = scene.records;
            if (scene.masked)
                for (size_t k = 0; k < records.size(); ++k) {
                    ASSERT_TRUE(masks[k].Create(scene.origin_x, scene.origin_y, input.width, input.height));
                    for (int y = 0; y < input.height; ++y)
                        for (int x = 0; x < input.width; ++x)
                            develop_test::Pixel16(masks[k].mask, x, y)[0] = uint16_t(AnyWeight(source));
                    records[k].mask = &masks[k];
                }

            DEVELOP_PARAMS params;
            params.sharpen_threshold = scene.threshold;
            CImageDataInfo factor, offset;
            if (scene.haze != Haze::kNone) {
                params.full_width = scene.origin_x + input.width + 7;
                params.full_height = scene.origin_y + input.height + 5;
                MakeHazeMaps(scene, source, params.full_width, params.full_height, factor, offset);
                params.haze_factor = &factor;
                params.haze_offset = &offset;
                std::copy(std::begin(scene.light), std::end(scene.light), params.haze_light);
            }
            format.bytes == 2 ? NormalizeDevelopParams16(&params) : NormalizeDevelopParams8(&params);
            if (scene.blurred) params.blurred_pixels = blurred.GetPixels();
            if (scene.curves) {
                params.curve_enabled[0] = 1;
                for (int i = 0; i <= 256; ++i) params.curve_lut[0][i] = std::min(i * 256 + 100, 65535);
            }

            std::vector<std::vector<uint8_t>> outputs;
            for (const Path& path : kPaths) {
                if (!Available(path)) continue;
                CImageDataInfo output(width, height, format.channels, format.bytes, IMAGE_STORAGE_BUFFER);
                std::memcpy(output.GetPixels(), before.GetPixels(), size_t(output.stride) * output.height);
                std::vector<REGION_PARAMS> run = records;
                SetCpuFeatureOverride(path.features);
                auto* composite = format.bytes == 2 ? CompositeDevelop16 : CompositeDevelop8;
                const bool done = composite(output.width, output.height, output.channels, output.stride,
                                            output.GetPixels(), input.width, input.height, input.stride,
                                            input.GetPixels(), &params, run.data(), int(run.size()),
                                            scene.origin_x, scene.origin_y, scene.offset_x, scene.offset_y,
                                            nullptr);
                ClearCpuFeatureOverride();
                ASSERT_TRUE(done) << path.name;
                const uint8_t* bytes = output.GetPixels();
                outputs.emplace_back(bytes, bytes + size_t(output.stride) * output.height);
                if (outputs.size() == 1) {
                    // The reference must have done something, or the comparison
                    // proves nothing.
                    EXPECT_NE(std::memcmp(outputs[0].data(), before.GetPixels(), outputs[0].size()), 0);
                    continue;
                }
                const auto& reference = outputs[0];
                const auto& result = outputs.back();
                size_t first = 0;
                while (first < reference.size() && reference[first] == result[first]) ++first;
                EXPECT_EQ(first, reference.size())
                    << path.name << ": first difference at row " << first / output.stride << ", byte "
                    << first % output.stride << " (" << int(reference[first]) << " against "
                    << int(result[first]) << ")";
            }
        }
    }
}

}  // namespace
