// The histograms of a gesture's live frames, on a clock the test moves: at most ten a
// second however fast the frames come, the first at once, and each made from the frame.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "app/render/live_histogram.h"

namespace {

// A 40 x 30 frame of one grey.
std::unique_ptr<CImageDataInfo> Frame(uint16_t grey) {
    auto frame = std::make_unique<CImageDataInfo>(40, 30, 3, 2, IMAGE_STORAGE_BUFFER);
    for (int y = 0; y < frame->height; ++y) {
        auto* px = reinterpret_cast<uint16_t*>(frame->GetPixelPtr(0, y));
        for (int i = 0; i < frame->width * 3; ++i) px[i] = grey;
    }
    return frame;
}

// The bin that holds every pixel of a grey frame.
int FullBin(const ImageProcess::HISTOGRAM& h) {
    for (unsigned bin = 0; bin < h.bin_count; ++bin)
        if (h.tables[0][bin] == unsigned(h.pixel_count)) return int(bin);
    return -1;
}

TEST(LiveHistogram, ABurstOfFramesIsCountedAtMostTenTimesASecond) {
    uint64_t now = 5000;
    CLiveHistogram live([&] { return now; });
    const auto frame = Frame(30000);
    struct Case {
        const char* what;
        int frames, spacing_ms;
        int least, most;  // histograms made
    } cases[] = {
        {"100 frames in 1 s", 100, 10, 10, 11},
        {"25 frames in 1 s", 25, 40, 8, 11},
        {"a frame every 150 ms", 8, 150, 8, 8},
        {"all at once", 50, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        live.Restart();
        const int before = live.MadeCount();
        int made = 0;
        for (int i = 0; i < c.frames; ++i) {
            made += live.OfferFrame(*frame) ? 1 : 0;
            now += c.spacing_ms;
        }
        EXPECT_EQ(live.MadeCount() - before, made);
        EXPECT_LE(made, c.most);
        EXPECT_GE(made, c.least) << "it does follow the frames";
        now += 1000;
    }
}

TEST(LiveHistogram, TheUiThreadTakesTheNewestFrameOnce) {
    uint64_t now = 0;
    CLiveHistogram live([&] { return now; });
    ImageProcess::HISTOGRAM shown;
    EXPECT_FALSE(live.Take(shown)) << "nothing before the first frame";
    ASSERT_TRUE(live.OfferFrame(*Frame(0x1000)));
    now += 100;
    ASSERT_TRUE(live.OfferFrame(*Frame(0x8000)));
    now += 10;
    EXPECT_FALSE(live.OfferFrame(*Frame(0xF000))) << "within 100 ms of the one before";
    ASSERT_TRUE(live.Take(shown));
    EXPECT_EQ(shown.pixel_count, 40 * 30);
    EXPECT_EQ(FullBin(shown), 0x80) << "the newest counted frame";
    EXPECT_FALSE(live.Take(shown)) << "taken once";

    // A new gesture counts its first frame at once and drops what the last one left.
    EXPECT_FALSE(live.OfferFrame(*Frame(0x2000)));
    now += 200;
    ASSERT_TRUE(live.OfferFrame(*Frame(0x2000)));
    live.Restart();
    EXPECT_FALSE(live.Take(shown));
    EXPECT_TRUE(live.OfferFrame(*Frame(0x4000)));
    ASSERT_TRUE(live.Take(shown));
    EXPECT_EQ(FullBin(shown), 0x40);
}

// Two render threads offering at once never count the same 100 ms twice.
TEST(LiveHistogram, FramesFromTwoThreadsShareOneAllowance) {
    std::atomic<uint64_t> now{0};
    CLiveHistogram live([&] { return now.load(); });
    const auto frame = Frame(100);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) live.OfferFrame(*frame);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(live.MadeCount(), 1);
}

}  // namespace
