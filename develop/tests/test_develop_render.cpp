// Whole develops of the test chart and the landscape: a neutral develop gives
// the picture back, every adjustment moves the chart the way a photographer
// expects, regional records blend by their masks, and tiles meet without seams
// at every render scale.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "develop/tests/develop_test_env.h"
#include "develop/tile_renderer.h"
#include "imageprocess/resize.h"
#include "tools/develop_scenes.h"
#include "utils/xml_file.h"

namespace {

using namespace ImageProcess;
using develop_test::Pixel16;
using develop_test::Pixel8;

double Sample(const CImageDataInfo& image, int x, int y, int c) {
    return image.bytes_per_channel == 2 ? Pixel16(image, x, y)[c] / 65535.0 : Pixel8(image, x, y)[c] / 255.0;
}

// Worst difference (in 16-bit units) between two pictures of the same size.
int WorstDifference(const CImageDataInfo& a, const CImageDataInfo& b) {
    int worst = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst,
                                 int(std::lrint(std::fabs(Sample(a, x, y, c) - Sample(b, x, y, c)) * 65535)));
    return worst;
}

TEST(DevelopRender, NeutralDevelopReturnsThePicture) {
    for (int depth : {1, 2}) {
        for (bool landscape : {false, true}) {
            CImageDataInfo picture;
            landscape ? scenes::MakeLandscape(picture, 240, 160, depth)
                      : scenes::MakeChart(picture, 240, 160, depth);
            scenes::DevelopSession session;
            ASSERT_TRUE(session.Open(picture));
            for (int tile : {0, 80}) {
                DEVELOP_PARAMS params;
                REGION_PARAMS global;
                session.Defaults(params, global);
                CImageDataInfo developed, back;
                ASSERT_TRUE(session.Render(params, &global, 1, developed, tile));
                ASSERT_TRUE(scenes::ToSrgb(developed, back, 2));
                EXPECT_LE(WorstDifference(back, picture), 257)
                    << "depth " << depth << " landscape " << landscape << " tile " << tile;
            }
        }
    }
}

// Mean of channel c (R = 0, G = 1, B = 2) of a picture over a rectangle
// shrunk by a fifth on every side.
double Mean(const CImageDataInfo& image, const IntRect& r, int c) {
    const int dx = (r.right - r.left) / 5, dy = (r.bottom - r.top) / 5;
    double sum = 0;
    int n = 0;
    for (int y = r.top + dy; y < r.bottom - dy; ++y)
        for (int x = r.left + dx; x < r.right - dx; ++x, ++n) {
            sum += Sample(image, x, y, 2 - c);
        }
    return sum / n;
}
double Luma(const CImageDataInfo& image, const IntRect& r) {
    return 0.299 * Mean(image, r, 0) + 0.587 * Mean(image, r, 1) + 0.114 * Mean(image, r, 2);
}
// Mean absolute difference of the green channel between horizontal neighbours.
double LocalContrast(const CImageDataInfo& image, const IntRect& r) {
    double sum = 0;
    int n = 0;
    for (int y = r.top + 2; y < r.bottom - 2; ++y)
        for (int x = r.left + 2; x < r.right - 3; ++x, ++n)
            sum += std::fabs(Sample(image, x + 1, y, 1) - Sample(image, x, y, 1));
    return sum / n;
}
// Saturation (max - min) / max of the mean colour.
double Saturation(const CImageDataInfo& image, const IntRect& r) {
    const double c[3] = {Mean(image, r, 0), Mean(image, r, 1), Mean(image, r, 2)};
    const double max = std::max({c[0], c[1], c[2]}), min = std::min({c[0], c[1], c[2]});
    return max > 0 ? (max - min) / max : 0;
}
// Spread of the grey ramp's values (its standard deviation).
double Spread(const CImageDataInfo& image, const IntRect& r) {
    double sum = 0, square = 0;
    int n = 0;
    for (int y = r.top + 2; y < r.bottom - 2; ++y)
        for (int x = r.left; x < r.right; ++x, ++n) {
            const double v = Sample(image, x, y, 1);
            sum += v;
            square += v * v;
        }
    const double mean = sum / n;
    return std::sqrt(square / n - mean * mean);
}

class ChartAdjustments : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        chart_ = new CImageDataInfo;
        scenes::MakeChart(*chart_, kWidth, kHeight, 2);
        session_ = new scenes::DevelopSession;
        ASSERT_TRUE(session_->Open(*chart_));
        neutral_ = new CImageDataInfo;
        Develop(nullptr, 0, *neutral_);
    }
    static void TearDownTestSuite() {
        delete chart_;
        delete session_;
        delete neutral_;
    }
    // The chart developed with one adjustment (by name) at a value, in sRGB.
    static void Develop(const char* name, double value, CImageDataInfo& out) {
        DevelopWith(
            [&](DEVELOP_PARAMS& params, REGION_PARAMS& global) {
                for (const scenes::Adjustment& a : scenes::Adjustments()) {
                    if (!name || std::string(a.name) != name) continue;
                    a.apply(value, params, global);
                    if (a.needs_dehaze_maps) {
                        ASSERT_TRUE(session_->PrepareDehaze(params));
                    }
                }
            },
            out);
    }
    // The chart developed with the block and global record as `set` leaves them, in sRGB.
    static void DevelopWith(const std::function<void(DEVELOP_PARAMS&, REGION_PARAMS&)>& set, CImageDataInfo& out) {
        DEVELOP_PARAMS params;
        REGION_PARAMS global;
        session_->Defaults(params, global);
        set(params, global);
        CImageDataInfo developed;
        ASSERT_TRUE(session_->Render(params, &global, 1, developed));
        ASSERT_TRUE(scenes::ToSrgb(developed, out, 2));
    }

    static constexpr int kWidth = 360, kHeight = 240;
    static CImageDataInfo* chart_;
    static scenes::DevelopSession* session_;
    static CImageDataInfo* neutral_;
};
CImageDataInfo* ChartAdjustments::chart_ = nullptr;
scenes::DevelopSession* ChartAdjustments::session_ = nullptr;
CImageDataInfo* ChartAdjustments::neutral_ = nullptr;

TEST_F(ChartAdjustments, EachAdjustmentMovesTheChartAsExpected) {
    const scenes::ChartLayout l = scenes::GetChartLayout(kWidth, kHeight);
    const IntRect red = l.colours[0], blue = l.colours[2];
    const IntRect muted_blue = l.muted[2], darkest = l.steps[1], brightest = l.steps[9];
    const IntRect corner{kWidth - 30, kHeight - 20, kWidth, kHeight};  // mid grey with noise
    using Measure = std::function<double(const CImageDataInfo&)>;
    auto mean_of = [](IntRect r, int c) -> Measure {
        return [=](const CImageDataInfo& i) { return Mean(i, r, c); };
    };
    auto luma_of = [](IntRect r) -> Measure { return [=](const CImageDataInfo& i) { return Luma(i, r); }; };
    auto red_over_blue = [](IntRect r) -> Measure {
        return [=](const CImageDataInfo& i) { return Mean(i, r, 0) / Mean(i, r, 2); };
    };
    // Linear light as the picture's own tone state sees it: the working-space
    // value that its neutral develop shows as the measured grey.
    auto linear_light_of = [](IntRect r) -> Measure {
        return [=](const CImageDataInfo& i) {
            return session_->tone.inverse_lut->data[std::lrint(Mean(i, r, 1) * 65535)] / 65535.0;
        };
    };
    // Of a red: above 1 when it turns towards yellow, below towards magenta.
    auto green_against_blue = [](IntRect r) -> Measure {
        return [=](const CImageDataInfo& i) { return 1.0 + Mean(i, r, 1) - Mean(i, r, 2); };
    };
    // Purple in the fringe region: blue above green, summed.
    auto purple_of = [](IntRect r) -> Measure {
        return [=](const CImageDataInfo& i) {
            double sum = 0;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    sum += std::max(0.0, Sample(i, x, y, 0) - Sample(i, x, y, 1));
            return sum;
        };
    };
    auto contrast_of = [](IntRect r) -> Measure {
        return [=](const CImageDataInfo& i) { return LocalContrast(i, r); };
    };
    auto saturation_of = [](IntRect r) -> Measure {
        return [=](const CImageDataInfo& i) { return Saturation(i, r); };
    };
    // Each row: the adjustment, a measure, and the ratio (measure with the
    // value / measure neutral) expected at the low and at the high value, as
    // (at least, at most) pairs.
    struct Case {
        const char* name;
        Measure measure;
        double low_min, low_max, high_min, high_max;
    } cases[] = {
        // Exposure +-1 halves and doubles the linear light of mid grey.
        {"Exposure", linear_light_of(l.mid_grey), 0.47, 0.53, 1.9, 2.1},
        {"Contrast", [&](const CImageDataInfo& i) { return Spread(i, l.ramp); }, 0.5, 0.95, 1.05, 1.6},
        {"Highlights", luma_of(brightest), 0.6, 0.99, 1.0, 1.2},
        {"Shadows", luma_of(darkest), 0.1, 0.95, 1.2, 4.0},
        {"Whites", luma_of(brightest), 0.8, 0.995, 1.005, 1.3},
        {"Blacks", luma_of(darkest), 0.0, 0.8, 1.2, 4.0},
        {"Midtones", luma_of(l.mid_grey), 0.45, 0.97, 1.03, 1.5},
        {"Clarity", contrast_of(l.texture), 0.3, 0.95, 1.05, 3.0},
        {"Texture", contrast_of(l.texture), 0.3, 0.95, 1.05, 3.0},
        {"Temperature", red_over_blue(l.mid_grey), 0.2, 0.9, 1.1, 5.0},
        {"Tint", mean_of(l.mid_grey, 1), 1.01, 1.5, 0.6, 0.99},
        {"Saturation", saturation_of(red), 0.0, 0.02, 1.0, 1.5},
        {"Vibrance", saturation_of(muted_blue), 0.2, 0.9, 1.1, 3.0},
        {"Sharpening", contrast_of(l.texture), 0.2, 0.95, 1.05, 3.0},
        {"Vignetting", luma_of(corner), 0.0, 0.9, 1.05, 2.5},
        {"Paint vignetting", luma_of(corner), 0.0, 0.9, 1.05, 2.5},
        {"HSL saturation red", saturation_of(red), 0.0, 0.7, 1.0, 1.5},
        {"HSL luminance blue", luma_of(blue), 0.3, 0.95, 1.05, 3.0},
        {"Tone curve", [&](const CImageDataInfo& i) { return Spread(i, l.ramp); }, 0.6, 0.98, 1.02, 1.5},
        {"Colour correction red", green_against_blue(red), 0.5, 0.98, 1.02, 2.0},
        {"Dehaze", contrast_of(l.texture), 0.2, 0.95, 1.05, 5.0},
        {"Noise reduction", contrast_of(l.noise), 0.1, 0.97, 0.05, 0.9},
        {"Defringe", purple_of(l.fringe), 0.0, 0.9, 0.0, 0.6},
    };
    for (const Case& c : cases) {
        const scenes::Adjustment* a = nullptr;
        for (const scenes::Adjustment& candidate : scenes::Adjustments())
            if (std::string(candidate.name) == c.name) a = &candidate;
        ASSERT_NE(a, nullptr) << c.name;
        CImageDataInfo low, high;
        Develop(c.name, a->low, low);
        Develop(c.name, a->high, high);
        const double base = c.measure(*neutral_);
        const double at_low = c.measure(low) / base, at_high = c.measure(high) / base;
        EXPECT_GE(at_low, c.low_min) << c.name << " at " << a->low;
        EXPECT_LE(at_low, c.low_max) << c.name << " at " << a->low;
        EXPECT_GE(at_high, c.high_min) << c.name << " at " << a->high;
        EXPECT_LE(at_high, c.high_max) << c.name << " at " << a->high;
    }
}

TEST_F(ChartAdjustments, ColourAdjustmentsKeepTheirPromises) {
    const scenes::ChartLayout l = scenes::GetChartLayout(kWidth, kHeight);
    CImageDataInfo out;
    // Vibrance lifts muted colours more than saturated ones.
    Develop("Vibrance", 100, out);
    const double muted_gain = Saturation(out, l.muted[2]) / Saturation(*neutral_, l.muted[2]);
    const double vivid_gain = Saturation(out, l.colours[2]) / Saturation(*neutral_, l.colours[2]);
    EXPECT_GT(muted_gain, vivid_gain);
    // Highlights -100 recovers detail in the bright gradient.
    Develop("Highlights", -100, out);
    EXPECT_GT(LocalContrast(out, l.bright), 1.2 * LocalContrast(*neutral_, l.bright));
    // Black and white is grey everywhere; a positive red mix brightens red.
    CImageDataInfo bw_plus, bw_minus;
    Develop("Black and white red mix", 100, bw_plus);
    Develop("Black and white red mix", -100, bw_minus);
    EXPECT_LT(Saturation(bw_plus, l.colours[0]), 0.01);
    EXPECT_GT(Luma(bw_plus, l.colours[0]), Luma(bw_minus, l.colours[0]) + 0.1);
    // Red hue +100 turns red towards orange; -100 towards magenta.
    CImageDataInfo towards_orange, towards_magenta;
    Develop("HSL hue red", 100, towards_orange);
    Develop("HSL hue red", -100, towards_magenta);
    EXPECT_GT(Mean(towards_orange, l.colours[0], 1), Mean(*neutral_, l.colours[0], 1) + 0.05);
    EXPECT_GT(Mean(towards_magenta, l.colours[0], 2), Mean(*neutral_, l.colours[0], 2) + 0.05);
    // Split toning: warm highlights, cool shadows.
    Develop("Split toning", 80, out);
    EXPECT_GT(Mean(out, l.steps[9], 0) - Mean(out, l.steps[9], 2), 0.02);
    EXPECT_GT(Mean(out, l.steps[2], 2) - Mean(out, l.steps[2], 0), 0.02);
    // The mask colour tint pulls mid grey towards its hue (orange), least at the ends.
    Develop("Mask colour tint", 80, out);
    EXPECT_GT(Mean(out, l.mid_grey, 0) - Mean(out, l.mid_grey, 2), 0.05);
    EXPECT_LT(std::fabs(Mean(out, l.steps[0], 0) - Mean(out, l.steps[0], 2)), 0.02);
    // Grain adds texture to a flat patch, a little more with more grain.
    CImageDataInfo fine, coarse;
    Develop("Grain", 30, fine);
    Develop("Grain", 80, coarse);
    EXPECT_GT(LocalContrast(fine, l.mid_grey), 0.005);
    EXPECT_GT(LocalContrast(coarse, l.mid_grey), 2 * LocalContrast(fine, l.mid_grey));
}

// The black-and-white red filter installed with the program, as the application hands
// its mix to the develop (slider value x 10): a sky goes darker than in the plain
// conversion and a red patch lighter.
TEST_F(ChartAdjustments, InstalledRedFilterDarkensTheSky) {
    const char* const ranges[8] = {"red", "orange", "yellow", "green", "cyan", "blue", "magenta", "purple"};
    std::unique_ptr<TiXmlElement> preset(
        LoadXmlFromFile(LUMIVUE_BUILTIN_PRESETS_DIR L"/Global/Black and White/Red Filter.znlvp"));
    ASSERT_TRUE(preset);
    const TiXmlElement* values = preset->FirstChildElement("values");
    ASSERT_TRUE(values);
    int mix[8] = {};
    for (int i = 0; i < 8; ++i) {
        const TiXmlElement* e = values->FirstChildElement((std::string("color_bw_") + ranges[i]).c_str());
        if (e) e->QueryIntAttribute("value", &mix[i]);
    }
    CImageDataInfo plain, filtered;
    DevelopWith([](DEVELOP_PARAMS& p, REGION_PARAMS&) { p.bw_enabled = 1; }, plain);
    DevelopWith(
        [&](DEVELOP_PARAMS& p, REGION_PARAMS&) {
            p.bw_enabled = p.bw_mix_enabled = 1;
            for (int i = 0; i < 8; ++i) p.bw_mix[i] = mix[i] * 10;
        },
        filtered);
    const scenes::ChartLayout l = scenes::GetChartLayout(kWidth, kHeight);
    const IntRect sky = l.colours[7], red = l.colours[0];
    // The mix moves channels along curves that keep black and full scale, weighted by
    // saturation, so even its strongest setting takes a tenth at most off a pale sky.
    EXPECT_LT(Luma(filtered, sky), 0.92 * Luma(plain, sky));
    EXPECT_GT(Luma(filtered, red), 1.25 * Luma(plain, red));
}

// Dehaze through the whole develop of the landscape under a haze that
// thickens towards the top: removing it brings back contrast and colour and
// moves the picture towards the clear one; adding haze does the opposite.
TEST(DevelopRender, DehazeOfAHazyLandscape) {
    constexpr int kWidth = 240, kHeight = 160;
    CImageDataInfo clear, hazy;
    scenes::MakeLandscape(clear, kWidth, kHeight, 2);
    hazy.Create(kWidth, kHeight, 3, 2);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double t = 0.4 + 0.4 * y / (kHeight - 1);  // transmission
            for (int c = 0; c < 3; ++c)
                Pixel16(hazy, x, y)[c] = uint16_t(std::lrint(Pixel16(clear, x, y)[c] * t + 0.85 * 65535 * (1 - t)));
        }
    scenes::DevelopSession session;
    ASSERT_TRUE(session.Open(hazy));
    auto develop = [&](int dehaze, CImageDataInfo& out) {
        DEVELOP_PARAMS params;
        REGION_PARAMS global;
        session.Defaults(params, global);
        global.dehaze = dehaze;
        ASSERT_TRUE(session.PrepareDehaze(params));
        CImageDataInfo developed;
        ASSERT_TRUE(session.Render(params, &global, 1, developed));
        ASSERT_TRUE(scenes::ToSrgb(developed, out, 2));
    };
    const IntRect whole{0, 0, kWidth, kHeight};
    auto contrast = [&](const CImageDataInfo& image) { return Spread(image, whole); };
    auto colour = [&](const CImageDataInfo& image) {
        double sum = 0;
        for (int y = 0; y < kHeight; y += 4)
            for (int x = 0; x < kWidth; x += 4) sum += Saturation(image, IntRect{x, y, x + 4, y + 4});
        return sum;
    };
    auto distance_to_clear = [&](const CImageDataInfo& image) {
        double sum = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c) sum += std::fabs(Sample(image, x, y, c) - Sample(clear, x, y, c));
        return sum / (kWidth * kHeight * 3);
    };
    // Half strength removes about as much haze as the picture holds; full
    // strength trusts the estimated transmission alone and goes further.
    CImageDataInfo neutral, half, removed, added;
    develop(0, neutral);
    develop(500, half);
    develop(1000, removed);
    develop(-1000, added);
    EXPECT_LT(distance_to_clear(half), 0.5 * distance_to_clear(neutral));
    EXPECT_GT(contrast(half), 1.1 * contrast(neutral));
    EXPECT_GT(contrast(removed), contrast(half));
    EXPECT_GT(colour(half), 1.3 * colour(neutral));
    EXPECT_GT(colour(removed), colour(half));
    EXPECT_LT(contrast(added), 0.8 * contrast(neutral));
    EXPECT_LT(colour(added), 0.5 * colour(neutral));
    EXPECT_GT(distance_to_clear(added), 1.5 * distance_to_clear(neutral));
}

// Records 2k + 1 and 2k + 2 of mask k blend with the mask's weight and its
// complement; the result equals a plain develop with the blended values.
TEST(DevelopRender, RegionalRecordsBlendByMaskWeights) {
    CImageDataInfo picture;
    scenes::MakeChart(picture, 256, 96, 2);
    scenes::DevelopSession session;
    ASSERT_TRUE(session.Open(picture));
    // Mask 0: a left-to-right ramp over the whole picture; mask 1: a block.
    CSelectedRegion ramp, block;
    ASSERT_TRUE(ramp.Create(0, 0, 256, 96));
    ASSERT_TRUE(block.Create(128, 0, 64, 96));
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 256; ++x) Pixel16(ramp.mask, x, y)[0] = uint16_t(x * 257);
        for (int x = 0; x < 64; ++x) Pixel16(block.mask, x, y)[0] = 40000;
    }
    DEVELOP_PARAMS params;
    REGION_PARAMS records[5];
    session.Defaults(params, records[0]);
    records[0].exposure = 0.2f;
    records[1].mask = &ramp, records[1].exposure = 1.0f, records[1].saturation = -0.5f;
    records[1].vibrance = 30000;
    records[2].mask = &ramp, records[2].invert = 1, records[2].exposure = -0.5f;
    records[2].vibrance = -20000;
    records[3].mask = &block, records[3].temperature = 0.3f;
    records[4].mask = &block, records[4].invert = 1;  // second effect of mask 1: nothing
    CImageDataInfo masked;
    ASSERT_TRUE(session.Render(params, records, 5, masked));
    for (int x : {0, 60, 130, 170, 255}) {
        const float w = x * 257 / 65535.0f, b = x >= 128 && x < 192 ? 40000 / 65535.0f : 0.0f;
        DEVELOP_PARAMS plain;
        REGION_PARAMS global;
        session.Defaults(plain, global);
        global.exposure = 0.2f + w * 1.0f + (1.0f - w) * -0.5f;
        global.saturation = w * -0.5f;
        global.temperature = b * 0.3f;
        const int64_t weight = x * 257;  // the ramp's mask value
        global.vibrance = int((weight * 30000 + (65535 - weight) * -20000) / 65535);
        CImageDataInfo expected;
        ASSERT_TRUE(session.Render(plain, &global, 1, expected));
        for (int y : {10, 50, 90})
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(Pixel16(masked, x, y)[c], Pixel16(expected, x, y)[c], 1) << x << " " << y;
    }
}

// Tiles at two sizes equal the whole-image render at every render scale, with
// the stages that read neighbours on and a mask in play.
TEST(DevelopRender, TilesMatchTheWholeRenderAtEveryScale) {
    CImageDataInfo full;
    scenes::MakeLandscape(full, 360, 240, 2);
    scenes::DevelopSession session;
    ASSERT_TRUE(session.Open(full));
    CSelectedRegion mask;
    ASSERT_TRUE(mask.Create(0, 0, 360, 240));
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 360; ++x) Pixel16(mask.mask, x, y)[0] = uint16_t(std::min(65535, y * 400));
    for (double scale : {1.0, 0.5, 0.3, 0.25}) {
        CImageDataInfo source;
        const int w = int(std::lrint(360 * scale)), h = int(std::lrint(240 * scale));
        ASSERT_TRUE(ResizeImage(session.working, source, w, h, RESIZE_AUTO, nullptr));
        CSelectedRegion scaled;
        ASSERT_TRUE(mask.Scale(scaled, scale, nullptr));
        DEVELOP_PARAMS params;
        REGION_PARAMS records[3];
        session.Defaults(params, records[0]);
        params.scale = scale;
        params.full_width = w, params.full_height = h;
        params.sharpen_radius = 1.5f, params.sharpen_threshold = 0.2f;
        params.nr_luma_threshold = 40, params.nr_luma_radius = 4;
        params.defringe_threshold = 0.05;
        params.vignette_amount = -0.5f;
        params.grain_amount = 25, params.grain_size = 30;
        records[0].clarity = 0.5f, records[0].shadows = 0.4f, records[0].sharpen = 0.6f;
        records[0].defringe = 40000, records[0].denoise = 30000;
        records[1].mask = &scaled, records[1].exposure = 0.7f, records[1].sharpen = -0.03f;
        records[2].mask = &scaled, records[2].invert = 1;
        CImageDataInfo whole;
        ASSERT_TRUE(scenes::RenderTiled(source, params, records, 3, whole, 0));
        for (int tile : {56, 100}) {
            CImageDataInfo tiled;
            ASSERT_TRUE(scenes::RenderTiled(source, params, records, 3, tiled, tile));
            EXPECT_LE(WorstDifference(tiled, whole), 257) << "scale " << scale << " tile " << tile;
        }
    }
}

// The 8-bit variants of the stages (an 8-bit working image and target) develop
// like the 16-bit ones given the same samples widened (x 257), and their tiles
// meet as well. Their buffers round to 8 bits between stages, and a rounding
// that flips by one level there can move the result by up to two.
TEST(DevelopRender, EightBitPipeline) {
    CImageDataInfo picture;
    scenes::MakeLandscape(picture, 240, 160, 2);
    scenes::DevelopSession session;
    ASSERT_TRUE(session.Open(picture));
    CImageDataInfo narrow(240, 160, 3, 1, IMAGE_STORAGE_BUFFER),
        widened(240, 160, 3, 2, IMAGE_STORAGE_BUFFER);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x)
            for (int c = 0; c < 3; ++c) {
                Pixel8(narrow, x, y)[c] =
                    uint8_t((Pixel16(session.working, x, y)[c] * 255u + 32767u) / 65535u);
                Pixel16(widened, x, y)[c] = uint16_t(Pixel8(narrow, x, y)[c] * 257);
            }
    struct Case {
        const char* name;
        void (*apply)(DEVELOP_PARAMS&, REGION_PARAMS&);
    } cases[] = {
        {"tone and colour",
         [](DEVELOP_PARAMS&, REGION_PARAMS& g) {
             g.clarity = 0.3f, g.vibrance = 20000, g.exposure = 0.3f, g.highlights = -0.4f;
         }},
        {"sharpening",
         [](DEVELOP_PARAMS& p, REGION_PARAMS& g) { g.sharpen = 0.3f, p.sharpen_radius = 1.0f; }},
        {"defringe",
         [](DEVELOP_PARAMS& p, REGION_PARAMS& g) { g.defringe = 30000, p.defringe_threshold = 0.05; }},
        {"noise reduction",
         [](DEVELOP_PARAMS& p, REGION_PARAMS& g) {
             g.denoise = 20000, p.nr_luma_threshold = 30, p.nr_luma_radius = 3;
         }},
    };
    for (const Case& c : cases) {
        DEVELOP_PARAMS params;
        REGION_PARAMS global;
        session.Defaults(params, global);
        c.apply(params, global);
        CImageDataInfo wide, eight, eight_tiled;
        ASSERT_TRUE(scenes::RenderTiled(widened, params, &global, 1, wide, 0));
        ASSERT_TRUE(scenes::RenderTiled(narrow, params, &global, 1, eight, 0));
        ASSERT_TRUE(scenes::RenderTiled(narrow, params, &global, 1, eight_tiled, 80));
        EXPECT_LE(WorstDifference(eight, eight_tiled), 2 * 257) << c.name;
        EXPECT_LE(WorstDifference(eight, wide), 3 * 257) << c.name;
    }
}

}  // namespace
