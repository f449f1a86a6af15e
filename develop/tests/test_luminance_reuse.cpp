// The kept luminance image: taken again only for the same source pixels, size,
// format and rectangle; what it gives is what a fresh computation gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "develop/luminance_reuse.h"
#include "develop/luminance_stage.h"
#include "develop/tests/develop_test_env.h"

namespace {

using develop_test::Pixel16;

// A picture with structure at every scale, 16-bit (or 8-bit) B, G, R(, A).
void FillTexture(CImageDataInfo& image, int seed) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < image.channels; ++c) {
                const int v = ((x * 37 + y * 11 + c * 5000 + seed) % 700) * 90 + (x / 20 + y / 15) % 3 * 2000;
                if (image.bytes_per_channel == 2) Pixel16(image, x, y)[c] = uint16_t(v);
                else image.GetPixelPtr(x, y)[c] = uint8_t(v >> 8);
            }
}

bool Same(const CImageDataInfo& a, const CImageDataInfo& b) {
    if (a.width != b.width || a.height != b.height || a.channels != b.channels) return false;
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.GetPixelPtr(0, y), b.GetPixelPtr(0, y), size_t(a.width) * a.channels * 2) != 0)
            return false;
    return true;
}

void Fresh(CImageDataInfo& out, const CImageDataInfo& source, const IntRect& rect) {
    EXPECT_TRUE(ComputeMultiScaleLuminance(out, source, &rect, nullptr));
}

std::vector<int> g_steps;
void RecordStep(int done, int total) {
    g_steps.push_back(done);
    EXPECT_EQ(total, 11);
}

TEST(LuminanceReuse, TakesTheKeptImageOnlyForWhatItWasMadeFrom) {
    CImageDataInfo picture(160, 120, 3, 2, IMAGE_STORAGE_BUFFER);
    FillTexture(picture, 0);
    const IntRect rect{50, 40, 110, 80};
    CImageDataInfo expected;
    Fresh(expected, picture, rect);
    for (int pass = 0; pass < 2; ++pass) {
        CImageDataInfo out;
        g_steps.clear();
        ASSERT_TRUE(ComputeMultiScaleLuminanceReusing(out, picture, &rect, RecordStep));
        EXPECT_TRUE(Same(out, expected)) << "pass " << pass;
        EXPECT_EQ(g_steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9})) << "pass " << pass;
    }

    // Each change after the picture has been kept: the result is the changed
    // input's own, which differs from the kept one.
    // A fourth channel leaves the luminance as it is, but its rows are longer
    // than the kept ones: they must not be compared.
    struct Change {
        const char* what;
        int width, height, channels, bytes;
        IntRect rect;
        int x, y;      // a pixel changed, or -1
        bool matters;  // the result differs from the kept one
    } changes[] = {
        {"a pixel inside the rectangle", 160, 120, 3, 2, rect, 70, 60, true},
        {"a pixel in the margin only", 160, 120, 3, 2, rect, 45, 38, true},
        {"another rectangle", 160, 120, 3, 2, IntRect{51, 40, 111, 80}, -1, -1, true},
        {"a fourth channel", 160, 120, 4, 2, rect, -1, -1, false},
        {"8-bit samples", 160, 120, 3, 1, rect, -1, -1, true},
        {"a larger picture (a larger radius)", 200, 150, 3, 2, rect, -1, -1, true},
    };
    for (const Change& change : changes) {
        CImageDataInfo changed(change.width, change.height, change.channels, change.bytes, IMAGE_STORAGE_BUFFER);
        FillTexture(changed, 0);
        if (change.x >= 0) Pixel16(changed, change.x, change.y)[1] ^= 0x7000;
        // Kept from the unchanged picture first.
        CImageDataInfo out;
        ASSERT_TRUE(ComputeMultiScaleLuminanceReusing(out, picture, &rect, nullptr));
        CImageDataInfo own;
        Fresh(own, changed, change.rect);
        ASSERT_TRUE(ComputeMultiScaleLuminanceReusing(out, changed, &change.rect, nullptr));
        EXPECT_TRUE(Same(out, own)) << change.what;
        if (change.matters) {
            EXPECT_FALSE(Same(own, expected)) << change.what << " makes no difference";
        }
    }
}

// Threads rendering two pictures at once each get their own picture's image.
TEST(LuminanceReuse, ThreadsWithTwoPicturesGetTheirOwn) {
    CImageDataInfo pictures[2] = {CImageDataInfo(120, 90, 3, 2, IMAGE_STORAGE_BUFFER),
                                  CImageDataInfo(120, 90, 3, 2, IMAGE_STORAGE_BUFFER)};
    FillTexture(pictures[0], 0);
    FillTexture(pictures[1], 333);
    const IntRect rect{30, 20, 90, 70};
    CImageDataInfo expected[2];
    Fresh(expected[0], pictures[0], rect);
    Fresh(expected[1], pictures[1], rect);
    ASSERT_FALSE(Same(expected[0], expected[1]));
    int wrong[2] = {0, 0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 12; ++i) {
                CImageDataInfo out;
                if (!ComputeMultiScaleLuminanceReusing(out, pictures[t], &rect, nullptr) || !Same(out, expected[t]))
                    ++wrong[t];
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
}

}  // namespace
