#include <gtest/gtest.h>

#include <cmath>

#include "develop/blemish.h"
#include "develop/tests/image_helpers.h"
#include "imageprocess/copy_blend.h"

namespace {

using develop_test::Get;
using ImageProcess::BLEMISH;

bool SameImage(const CImageDataInfo& a, const CImageDataInfo& b) {
    if (a.width != b.width || a.height != b.height || a.channels != b.channels) return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < a.channels; ++c)
                if (Get(a, x, y, c) != Get(b, x, y, c)) return false;
    return true;
}

// Renders spots into a full-size copy of the picture.
bool Render(const CImageDataInfo& full, CImageDataInfo& out, std::vector<BLEMISH> spots) {
    out.CopyFrom(full);
    return ImageProcess::ApplyBlemishList(out, full, 0, 0, spots.data(), int(spots.size()), nullptr,
                                          nullptr);
}

double Textured(int x, int y, int c) {
    return 30000 * (0.7 + 0.6 * develop_test::Texture(x, y, c));
}

TEST(BlemishRemoval, SpotsThatChangeNothing) {
    CImageDataInfo full, out;
    develop_test::Fill(full, 80, 60, 3, 2, Textured);
    struct Case {
        const char* name;
        BLEMISH spot;
    } cases[] = {
        {"source is the centre", {40, 30, 40, 30, 8, 1}},
        {"radius 0", {40, 30, 60, 30, 0, 1}},
        {"negative radius", {40, 30, 60, 30, -3, 1}},
        {"radius not a number", {40, 30, 60, 30, std::nan(""), 1}},
        {"opacity 0", {40, 30, 60, 30, 8, 0}},
        {"source off the image", {40, 30, 400, 30, 8, 1}},
        {"spot off the image", {-100, 30, 40, 30, 8, 1}},
        // The source square only touches the corner: no ring point to match.
        {"no ring point to match", {40, 30, -9, -9, 10, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Render(full, out, {c.spot}));
        EXPECT_TRUE(SameImage(out, full));
    }
}

TEST(BlemishRemoval, Refusals) {
    CImageDataInfo full, tile, small, eight, empty;
    develop_test::Fill(full, 40, 30, 3, 2, Textured);
    develop_test::Fill(small, 20, 10, 3, 2, Textured);
    develop_test::Fill(eight, 40, 30, 3, 1, [](int, int, int) { return 7; });
    tile.CopyFrom(full);
    BLEMISH spot{10, 10, 25, 10, 5, 1};
    EXPECT_TRUE(ImageProcess::ApplyBlemishList(tile, full, 0, 0, nullptr, 0, nullptr, nullptr));
    EXPECT_FALSE(ImageProcess::ApplyBlemishList(tile, full, 0, 0, nullptr, 1, nullptr, nullptr));
    EXPECT_FALSE(ImageProcess::ApplyBlemishList(empty, full, 0, 0, &spot, 1, nullptr, nullptr));
    EXPECT_FALSE(ImageProcess::ApplyBlemishList(tile, empty, 0, 0, &spot, 1, nullptr, nullptr));
    EXPECT_FALSE(ImageProcess::ApplyBlemishList(tile, small, 0, 0, &spot, 1, nullptr, nullptr));
    EXPECT_FALSE(ImageProcess::ApplyBlemishList(eight, full, 0, 0, &spot, 1, nullptr, nullptr));
    EXPECT_TRUE(SameImage(tile, full));
}

// A spot on a flat area healed from a textured area of twice the brightness:
// inside 0.775 r the source's texture at the spot's brightness, fading to the
// unhealed picture at the rim.
TEST(BlemishRemoval, FlatSpotFromBrighterTexture) {
    CImageDataInfo full, out;
    develop_test::Fill(full, 120, 60, 3, 2, [](int x, int y, int c) {
        return x < 60 ? 20000.0 : 40000.0 + 4000.0 * std::sin(x * 1.3 + y * 0.7 + c);
    });
    const BLEMISH spot{30, 30, 90, 30, 12, 1};
    ASSERT_TRUE(Render(full, out, {spot}));
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            const double t = ((x - 30) * (x - 30) + (y - 30) * (y - 30)) / 144.0;
            for (int c = 0; c < 3; ++c) {
                const int v = Get(out, x, y, c);
                if (t > 1) {
                    ASSERT_EQ(v, 20000);
                } else if (t <= 0.6) {
                    // The texture of the source, scaled by about one half.
                    const double expect = Get(full, x + 60, y, c) * 0.5;
                    ASSERT_NEAR(v, expect, 0.06 * expect) << x << "," << y;
                } else {
                    ASSERT_GE(v, 20000 * 0.75);  // between the texture and the flat area
                    ASSERT_LE(v, 20000 * 1.25);
                }
            }
        }
    develop_test::WritePicture("blemish_flat_from_texture", out);
}

TEST(BlemishRemoval, HalfOpacityAtTheCentre) {
    CImageDataInfo full, out;
    develop_test::Fill(full, 60, 40, 1, 2, [](int x, int, int) { return x < 30 ? 10000 : 30000; });
    ASSERT_TRUE(Render(full, out, {{12, 20, 45, 20, 6, 0.5}}));
    // Ratio 1/3 makes 30000 into 10000; W = round(32767.5) = 32768.
    const int healed = 10000, before = 10000;
    EXPECT_EQ(Get(out, 12, 20, 0), (32768LL * healed + 32767LL * before + 32767) / 65535);
    // A different destination shows the blend.
    CImageDataInfo dark;
    develop_test::Fill(dark, 60, 40, 1, 2, [](int, int, int) { return 0; });
    BLEMISH spot{12, 20, 45, 20, 6, 0.5};
    ASSERT_TRUE(ImageProcess::ApplyBlemishList(dark, full, 0, 0, &spot, 1, nullptr, nullptr));
    EXPECT_EQ(Get(dark, 12, 20, 0), (32768LL * healed + 32767) / 65535);
}

TEST(BlemishRemoval, RingPointsOffTheImage) {
    // A spot at the image's corner: its ring points outside take the ratios of
    // those inside, so the area comes out at the spot's brightness, not black.
    CImageDataInfo full, out;
    develop_test::Fill(full, 80, 60, 3, 1, [](int x, int, int) { return x < 40 ? 100 : 200; });
    ASSERT_TRUE(Render(full, out, {{2, 2, 60, 30, 9, 1}}));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) ASSERT_NEAR(Get(out, x, y, 1), 100, 1);
}

// A later spot whose square covers part of an earlier spot changes only its
// own circle: the earlier healing around it stays.
TEST(BlemishRemoval, LaterSpotKeepsEarlierOne) {
    CImageDataInfo full;
    develop_test::Fill(full, 140, 80, 3, 2, [](int x, int y, int c) {
        const double dark = (x - 40) * (x - 40) + (y - 40) * (y - 40) < 100 ? 0.4 : 1.0;
        return Textured(x, y, c) * dark;
    });
    const BLEMISH first{40, 40, 40, 14, 12, 1};
    const BLEMISH second{58, 40, 100, 40, 10, 1};  // its square reaches x = 48
    CImageDataInfo one, both;
    ASSERT_TRUE(Render(full, one, {first}));
    ASSERT_TRUE(Render(full, both, {first, second}));
    int kept = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 140; ++x) {
            if ((x - 58) * (x - 58) + (y - 40) * (y - 40) <= 100) continue;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(Get(both, x, y, c), Get(one, x, y, c)) << x << "," << y;
            kept += x >= 48 && x <= 52 && Get(one, x, y, 0) != Get(full, x, y, 0);
        }
    EXPECT_GT(kept, 20);  // the overlap really held healed pixels
    develop_test::WritePicture("blemish_two_spots", both);
}

// Rendering into tiles gives the pieces of the whole picture; the extra image
// receives the healed squares.
TEST(BlemishRemoval, TilesAgreeWithTheWhole) {
    CImageDataInfo full, whole;
    develop_test::Fill(full, 100, 80, 4, 1, [](int x, int y, int c) {
        return c == 3 ? 200 : 255 * (0.3 + 0.5 * develop_test::Texture(x, y, c));
    });
    const std::vector<BLEMISH> spots = {
        {30, 30, 60, 30, 10, 1}, {45, 40, 75, 60, 9, 0.8}, {50, 50, 20, 60, 7, 1}};
    ASSERT_TRUE(Render(full, whole, spots));
    CImageDataInfo extra;
    for (int ty = 0; ty < 80; ty += 40)
        for (int tx = 0; tx < 100; tx += 50) {
            CImageDataInfo tile(50, 40, 4, 1, IMAGE_STORAGE_BUFFER);
            ASSERT_TRUE(ImageProcess::CopyImageRect(full, tile, 0, 0, tx, ty, 50, 40));
            ASSERT_TRUE(ImageProcess::ApplyBlemishList(tile, full, tx, ty, spots.data(),
                                                       int(spots.size()), &extra, nullptr));
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 50; ++x)
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(Get(tile, x, y, c), Get(whole, tx + x, ty + y, c));
        }
    ASSERT_EQ(extra.width, 100);
    EXPECT_EQ(Get(extra, 30, 30, 1), Get(whole, 30, 30, 1));
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(Get(whole, x, y, 3), 200);  // alpha kept
}

TEST(BlemishSource, Candidates) {
    // Uniform: every cost is 0 and the first candidate (up and right) wins.
    CImageDataInfo flat;
    develop_test::Fill(flat, 200, 200, 3, 2, [](int, int, int) { return 5000; });
    BLEMISH spot{100, 100, 0, 0, 10, 1};
    ASSERT_TRUE(ImageProcess::FindBlemishSource(spot, flat));
    EXPECT_EQ(spot.source_x, int(std::nearbyint(100 + 20 * 0.38268343236508978)));
    EXPECT_EQ(spot.source_y, int(std::nearbyint(100 - 20 * 0.92387953251128674)));

    // Only the square around (120, 100) looks like the spot's surroundings:
    // candidate 9, straight to the right.
    CImageDataInfo boxes;
    develop_test::Fill(boxes, 200, 200, 3, 2, [](int x, int y, int) {
        const bool near_spot = std::abs(x - 100) <= 11 && std::abs(y - 100) <= 11;
        const bool near_nine = std::abs(x - 120) <= 11 && std::abs(y - 100) <= 11;
        return near_spot || near_nine ? 5000 : 60000;
    });
    spot = {100, 100, 0, 0, 10, 1};
    ASSERT_TRUE(ImageProcess::FindBlemishSource(spot, boxes));
    EXPECT_EQ(spot.source_x, 120);
    EXPECT_EQ(spot.source_y, 100);

    // Near the left edge of a uniform area, candidates whose rings leave the
    // image cost more: the first whose ring stays inside wins.
    spot = {14, 100, 0, 0, 5, 1};
    ASSERT_TRUE(ImageProcess::FindBlemishSource(spot, flat));
    EXPECT_GE(spot.source_x - 5, 0);
    EXPECT_EQ(spot.source_x, int(std::nearbyint(14 + 10 * 0.38268343236508978)));  // candidate 0

    // No pixels: false, spot unchanged.
    CImageDataInfo empty;
    spot = {1, 2, 3, 4, 5, 1};
    EXPECT_FALSE(ImageProcess::FindBlemishSource(spot, empty));
    EXPECT_EQ(spot.source_x, 3);
    spot.radius = std::nan("");
    EXPECT_FALSE(ImageProcess::FindBlemishSource(spot, flat));
}

TEST(BlemishSource, LeftEdgeSkipsRingsOutside) {
    // A spot so near the left edge that candidate 0's ring reaches outside:
    // with r = 8 at x = 12, candidates 4..7 and 11 point left.
    CImageDataInfo flat;
    develop_test::Fill(flat, 100, 100, 3, 1, [](int, int, int) { return 90; });
    BLEMISH spot{9, 50, 0, 0, 8, 1};
    ASSERT_TRUE(ImageProcess::FindBlemishSource(spot, flat));
    // Candidate 0's ring: x from 9 + 6.1 - 7.4 = 7.7 > 0, inside: it wins.
    EXPECT_EQ(spot.source_x, 15);
    EXPECT_EQ(spot.source_y, 35);
}

// The tool's use: a speck on a textured picture with two kinds of texture;
// the source found lies on the same kind, and removing the speck restores it.
TEST(BlemishSource, PlausibleSourceOnTexture) {
    auto clean = [](int x, int y, int c) {
        // Stripes on the left, fine checks on the right, boundary at x = 90.
        return x < 90 ? 120 + 60 * std::sin(x * 0.8 + c) : 60 + 50 * (((x / 3) + (y / 3)) % 2);
    };
    CImageDataInfo picture, expected;
    develop_test::Fill(picture, 160, 120, 3, 1, [&](int x, int y, int c) {
        const double d2 = (x - 78) * (x - 78) + (y - 60) * (y - 60);
        return d2 < 16 ? 20 : clean(x, y, c);
    });
    develop_test::Fill(expected, 160, 120, 3, 1, clean);
    BLEMISH spot{78, 60, 0, 0, 6, 1};
    ASSERT_TRUE(ImageProcess::FindBlemishSource(spot, picture));
    EXPECT_LT(spot.source_x + 6, 90);  // stays on the stripes
    CImageDataInfo out;
    ASSERT_TRUE(Render(picture, out, {spot}));
    double worst = 0;
    for (int y = 56; y <= 64; ++y)
        for (int x = 74; x <= 82; ++x)
            if ((x - 78) * (x - 78) + (y - 60) * (y - 60) < 16)
                worst = std::max(worst, std::fabs(Get(out, x, y, 1) - 120.0));
    EXPECT_LT(worst, 75);  // no longer the dark speck (20): stripe values
    develop_test::WritePicture("blemish_source_before", picture);
    develop_test::WritePicture("blemish_source_after", out);
}

}  // namespace
