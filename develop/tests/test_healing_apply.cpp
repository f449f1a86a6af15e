#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "develop/healing_apply.h"
#include "develop/tests/image_helpers.h"
#include "platform/thread/system_info.h"

namespace {

// Out of memory on demand: while a test watches a float of the healing data's
// value table, every allocation of the watching thread fails once that float
// is no longer NaN, that is, once the values are written and the band
// executor's turn has come.
std::atomic<const float*> g_fail_once_written{nullptr};
thread_local bool t_watching = false;

}  // namespace

void* operator new(std::size_t size) {
    if (t_watching) {
        const float* watched = g_fail_once_written.load();
        if (watched && !std::isnan(*watched)) throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Not inlined: the compiler would take a delete of a new-expression freeing
// with free() for a mismatch.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using develop_test::Get;

bool InDisc(int x, int y, int cx, int cy, int r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

struct Scene {
    CImageDataInfo image, destination;
    CSelectedRegion region;
    std::unique_ptr<ImageProcess::HEALING_DATA> data;

    // A 64 x 48 image of f, a disc selection of radius 9 at (30, 24).
    void Make(int channels, int bytes, const std::function<double(int, int, int)>& f,
              int weight = 65535) {
        develop_test::Fill(image, 64, 48, channels, bytes, f);
        destination.CopyFrom(image);
        develop_test::MakeRegion(region, 18, 12, 25, 25, [&](int x, int y) {
            return InDisc(x, y, 30, 24, 9) ? weight : 0;
        });
        data = ImageProcess::PrepareHealingData(region, nullptr);
        ASSERT_NE(data, nullptr);
    }
};

// Results that follow from the ratios alone. The destination starts at
// `start` (or as a copy of the reference); the source is its own picture.
TEST(ApplyHealing, KnownResults) {
    using Picture = std::function<double(int, int, int)>;
    struct Case {
        const char* name;
        int channels, bytes;
        Picture reference;
        Picture source;  // null: no source
        int dx, dy;
        int weight;
        int start;  // < 0: a copy of the reference
        // Expected sample at a selected pixel (< 0: as the reference there).
        int expect;
    } cases[] = {
        {"same_place_leaves_all", 3, 2,
         [](int x, int y, int c) { return 20000 + 9000 * develop_test::Texture(x, y, c); },
         [](int x, int y, int c) { return 20000 + 9000 * develop_test::Texture(x, y, c); }, 0, 0,
         65535, -1, -1},
        {"membrane_16", 1, 2, [](int, int, int) { return 30000; }, nullptr, 0, 0, 65535, 0, 30000},
        // An 8-bit membrane keeps the reference's level (not 129).
        {"membrane_8", 3, 1, [](int, int, int) { return 128; }, nullptr, 0, 0, 65535, 0, 128},
        {"membrane_8_grey", 1, 1, [](int, int, int) { return 201; }, nullptr, 0, 0, 65535, 0, 201},
        // Source samples below 2 divide as 1: the ratio is the reference level.
        {"source_of_one", 3, 2, [](int, int, int) { return 30000; },
         [](int, int, int) { return 1; }, 5, 0, 65535, 0, 30000},
        {"source_of_zero", 3, 2, [](int, int, int) { return 30000; },
         [](int, int, int) { return 0; }, 5, 0, 65535, 9, 0},
        // Weight 32768: floor((32768 x 30000 + 32767 x 0 + 32767) / 65535).
        {"half_weight", 3, 2, [](int, int, int) { return 30000; }, nullptr, 0, 0, 32768, 0, 15000},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.Make(c.channels, c.bytes, c.reference, c.weight);
        if (c.start >= 0)
            develop_test::Fill(s.destination, 64, 48, c.channels, c.bytes,
                               [&](int, int, int) { return c.start; });
        CImageDataInfo source;
        if (c.source) develop_test::Fill(source, 64, 48, c.channels, c.bytes, c.source);
        ASSERT_TRUE(ImageProcess::ApplyHealing(s.destination, s.image, c.source ? &source : nullptr,
                                               c.dx, c.dy, s.data.get()));
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                for (int k = 0; k < c.channels; ++k) {
                    const bool in = InDisc(x, y, 30, 24, 9);
                    const int unchanged = c.start >= 0 ? c.start : Get(s.image, x, y, k);
                    const int e = !in ? unchanged : c.expect < 0 ? Get(s.image, x, y, k) : c.expect;
                    ASSERT_EQ(Get(s.destination, x, y, k), e) << x << "," << y << "," << k;
                }
    }
}

TEST(ApplyHealing, RatiosScaleTheSource) {
    // Reference 20000 everywhere; the source, 20 to the right, is 10000 there:
    // ratio 2 everywhere, so a source pixel of 40000 comes out clamped.
    Scene s;
    s.Make(3, 2, [](int, int, int) { return 20000; });
    CImageDataInfo source;
    develop_test::Fill(source, 64, 48, 3, 2, [](int x, int y, int) {
        return x == 50 && y == 24 ? 40000 : x == 51 && y == 24 ? 7000 : 10000;
    });
    ASSERT_TRUE(ImageProcess::ApplyHealing(s.destination, s.image, &source, 20, 0, s.data.get()));
    EXPECT_EQ(Get(s.destination, 30, 24, 0), 65535);
    EXPECT_EQ(Get(s.destination, 31, 24, 1), 14000);
    EXPECT_EQ(Get(s.destination, 28, 20, 2), 20000);
}

TEST(ApplyHealing, OutlineMostlyOffTheSource) {
    // The source is four columns wide and lies 21 to the left: only the outline
    // points over its columns are valid, and the others take their ratio (3).
    Scene s;
    s.Make(3, 2, [](int, int, int) { return 30000; });
    develop_test::Fill(s.destination, 64, 48, 3, 2, [](int, int, int) { return 0; });
    CImageDataInfo source;
    develop_test::Fill(source, 4, 48, 3, 2, [](int, int, int) { return 10000; });
    ASSERT_TRUE(ImageProcess::ApplyHealing(s.destination, s.image, &source, -21, 0, s.data.get()));
    // Pixels whose source exists are healed; the others keep their value.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool healed = InDisc(x, y, 30, 24, 9) && x - 21 >= 0 && x - 21 < 4;
            ASSERT_EQ(Get(s.destination, x, y, 0), healed ? 30000 : 0) << x << "," << y;
        }
}

TEST(ApplyHealing, FourthChannelKept) {
    Scene s;
    s.Make(4, 1, [](int x, int, int c) { return c == 3 ? 77 : x < 44 ? 60 : 120; });
    ASSERT_TRUE(ImageProcess::ApplyHealing(s.destination, s.image, &s.image, 24, 0, s.data.get()));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            EXPECT_EQ(Get(s.destination, x, y, 3), 77);
            // Inside: 120 x ratio 0.5.
            EXPECT_EQ(Get(s.destination, x, y, 0),
                      InDisc(x, y, 30, 24, 9) ? 60 : Get(s.image, x, y, 0));
        }
}

TEST(ApplyHealing, Refusals) {
    Scene s;
    s.Make(3, 2, [](int, int, int) { return 1000; });
    CImageDataInfo eight, empty, floats;
    develop_test::Fill(eight, 64, 48, 3, 1, [](int, int, int) { return 9; });
    ASSERT_TRUE(floats.Create(64, 48, 3, 4));
    ImageProcess::HEALING_DATA no_items;
    struct Case {
        const char* name;
        CImageDataInfo* destination;
        const CImageDataInfo* reference;
        const CImageDataInfo* source;
        ImageProcess::HEALING_DATA* data;
    } cases[] = {
        {"empty destination", &empty, &s.image, nullptr, s.data.get()},
        {"empty reference", &s.destination, &empty, nullptr, s.data.get()},
        {"depths differ", &s.destination, &eight, nullptr, s.data.get()},
        {"source depth differs", &s.destination, &s.image, &eight, s.data.get()},
        {"empty source", &s.destination, &s.image, &empty, s.data.get()},
        {"float", &floats, &floats, nullptr, s.data.get()},
        {"no data", &s.destination, &s.image, nullptr, nullptr},
        {"no items", &s.destination, &s.image, nullptr, &no_items},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(
            ImageProcess::ApplyHealing(*c.destination, *c.reference, c.source, 0, 0, c.data));
    }
    // Data made for a mask of another size is refused, not misread.
    CSelectedRegion other;
    develop_test::MakeRegion(other, 0, 0, 5, 5, [](int, int) { return 1; });
    const CSelectedRegion* kept = s.data->region;
    s.data->region = &other;
    EXPECT_FALSE(ImageProcess::ApplyHealing(s.destination, s.image, nullptr, 0, 0, s.data.get()));
    s.data->region = kept;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(Get(s.destination, x, y, 0), 1000);
}

// The band executor's failure reaches the caller: its band buffers cannot be
// had once the values are written. No band ran, so the destination keeps every
// pixel; the data stays usable for the next call.
TEST(ApplyHealing, AFailedBandRunIsReported) {
    platform::SetProcessorCountOverride(3);  // bands on threads of their own
    Scene s;
    s.Make(3, 2, [](int x, int y, int c) { return 20000 + 9000 * develop_test::Texture(x, y, c); });
    develop_test::Fill(s.destination, 64, 48, 3, 2, [](int, int, int) { return 4321; });
    ASSERT_FALSE(s.data->items.back().inserted.empty()) << "the last value must be an inserted point's";
    float& last = s.data->values.back().c[0];
    last = std::numeric_limits<float>::quiet_NaN();
    g_fail_once_written = &last;
    t_watching = true;
    const bool healed = ImageProcess::ApplyHealing(s.destination, s.image, &s.image, 20, 0, s.data.get());
    t_watching = false;
    g_fail_once_written = nullptr;
    EXPECT_FALSE(healed);
    EXPECT_FALSE(std::isnan(last)) << "the failure came before the band run";
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(Get(s.destination, x, y, 1), 4321) << x << "," << y;
    EXPECT_TRUE(ImageProcess::ApplyHealing(s.destination, s.image, &s.image, 20, 0, s.data.get()));
    EXPECT_NE(Get(s.destination, 30, 24, 1), 4321);
    platform::SetProcessorCountOverride(0);
}

TEST(ApplyHealing, FillInvalidBoundaryValues) {
    using ImageProcess::HEALING_VALUE;
    auto run = [](std::vector<float> v, std::vector<uint8_t> valid) {
        std::vector<HEALING_VALUE> values(v.size());
        for (size_t i = 0; i < v.size(); ++i)
            values[i].c[0] = values[i].c[1] = values[i].c[2] = v[i];
        ImageProcess::FillInvalidBoundaryValues(values.data(), valid.data(), int(v.size()));
        std::vector<float> out;
        for (const auto& h : values) out.push_back(h.c[0]);
        return out;
    };
    // Linear between neighbours, cyclically.
    EXPECT_EQ(run({0, 9, 9, 4, 9}, {1, 0, 0, 1, 0}),
              (std::vector<float>{0, 4.f / 3, 8.f / 3, 4, 2}));
    // One valid entry gives its value to all.
    EXPECT_EQ(run({9, 5, 9}, {0, 1, 0}), (std::vector<float>{5, 5, 5}));
    // None valid: unchanged.
    EXPECT_EQ(run({1, 2, 3}, {0, 0, 0}), (std::vector<float>{1, 2, 3}));
}

TEST(ApplyHealing, PixelHelpers) {
    const uint8_t grey8[1] = {200};
    uint16_t out[3];
    ImageProcess::ReadPixel16(grey8, 1, 1, out);
    EXPECT_EQ(out[0], 200 * 257);
    EXPECT_EQ(out[2], 200 * 257);
    const uint16_t bgr16[3] = {1, 2, 3};
    ImageProcess::ReadPixel16(reinterpret_cast<const unsigned char*>(bgr16), 3, 2, out);
    EXPECT_EQ(out[2], 3);
    // 8-bit scaling rounds to the nearest level, in both directions.
    const uint8_t s[3] = {200, 100, 250};
    const float ratio[3] = {1.0012f, 1.0049f, 1.1f};
    uint8_t o[3];
    ImageProcess::ScalePixel8(o, s, 3, ratio);
    EXPECT_EQ(o[0], 200);  // 200.24, not 201
    EXPECT_EQ(o[1], 100);  // 100.49
    EXPECT_EQ(o[2], 255);  // clamped
}

// The worker's heal: a dark spot on a textured, shaded picture, healed from a
// clean area. Inside the spot the result must match the clean picture within
// a few levels, at 8 and 16 bit, without a bias either way.
TEST(ApplyHealing, SyntheticSpotAtBothDepths) {
    for (int bytes : {1, 2}) {
        SCOPED_TRACE(bytes);
        const double full = bytes == 1 ? 255.0 : 65535.0;
        auto clean = [&](int x, int y, int c) {
            const double shade = 0.35 + 0.4 * x / 200.0 + 0.1 * y / 150.0 + 0.05 * c;
            return full * shade * (0.85 + 0.3 * develop_test::Texture(x % 40, y % 40, c));
        };
        const int cx = 70, cy = 75, r = 22;
        CImageDataInfo picture;
        develop_test::Fill(picture, 200, 150, 3, bytes, [&](int x, int y, int c) {
            const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            const double bump = std::max(0.0, 1.0 - d2 / (16.0 * 16.0));  // 0 beyond 16
            return clean(x, y, c) * (1.0 - 0.6 * bump * bump);
        });
        CImageDataInfo expected;
        develop_test::Fill(expected, 200, 150, 3, bytes, clean);
        CSelectedRegion region;
        develop_test::MakeRegion(region, cx - r - 2, cy - r - 2, 2 * r + 5, 2 * r + 5,
                                 [&](int x, int y) { return InDisc(x, y, cx, cy, r) ? 65535 : 0; });
        auto data = ImageProcess::PrepareHealingData(region, nullptr);
        ASSERT_NE(data, nullptr);
        CImageDataInfo healed;
        healed.CopyFrom(picture);
        // The texture repeats every 40 pixels: the source 80 to the right has
        // the same pattern, in brighter light.
        ASSERT_TRUE(ImageProcess::ApplyHealing(healed, picture, &picture, 80, 0, data.get()));
        double worst = 0, bias = 0;
        int n = 0;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x)
                for (int c = 0; c < 3; ++c) {
                    const double d = (Get(healed, x, y, c) - Get(expected, x, y, c)) * 255.0 / full;
                    if (!InDisc(x, y, cx, cy, r)) {
                        ASSERT_EQ(Get(healed, x, y, c), Get(picture, x, y, c));
                        continue;
                    }
                    worst = std::max(worst, std::fabs(d));
                    bias += d;
                    ++n;
                }
        bias /= n;
        EXPECT_LT(worst, 4.0);
        EXPECT_LT(std::fabs(bias), 0.5);
        const std::string depth = bytes == 1 ? "8" : "16";
        develop_test::WritePicture("heal_spot_" + depth + "_before", picture);
        develop_test::WritePicture("heal_spot_" + depth + "_after", healed);
    }
}

// Healing 8-bit pixels gives the 16-bit result at 8-bit precision: each level
// is the nearest one, not pushed up (bright levels would show it most).
TEST(ApplyHealing, EightBitMatchesSixteenBit) {
    auto shade = [](int x, int y, int c) { return 170 + x * 1.0 + y * 0.3 + c * 3; };
    CImageDataInfo p8, p16;
    develop_test::Fill(p8, 64, 48, 3, 1, shade);
    develop_test::Fill(p16, 64, 48, 3, 2,
                       [&](int x, int y, int c) { return 257 * std::nearbyint(shade(x, y, c)); });
    CSelectedRegion region;
    develop_test::MakeRegion(region, 0, 0, 64, 48,
                             [](int x, int y) { return InDisc(x, y, 20, 24, 12) ? 65535 : 0; });
    auto data = ImageProcess::PrepareHealingData(region, nullptr);
    ASSERT_NE(data, nullptr);
    CImageDataInfo h8, h16;
    h8.CopyFrom(p8);
    h16.CopyFrom(p16);
    ASSERT_TRUE(ImageProcess::ApplyHealing(h8, p8, &p8, 25, 3, data.get()));
    ASSERT_TRUE(ImageProcess::ApplyHealing(h16, p16, &p16, 25, 3, data.get()));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c) {
                if (!InDisc(x, y, 20, 24, 12)) continue;
                // The 16-bit result is itself rounded, by at most half a 16-bit level.
                ASSERT_LE(std::fabs(Get(h8, x, y, c) - Get(h16, x, y, c) / 257.0), 0.5 + 0.5 / 257)
                    << x << "," << y << "," << c;
            }
}

}  // namespace
