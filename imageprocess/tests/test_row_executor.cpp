/*
 * Checks the executor that cuts a target image into bands of rows or columns and runs a callback
 * on each, mostly on threads of its own. Most tests set a processor count, run a callback that
 * logs its arguments and thread into a Recorder, and look at the log after the call has returned.
 * They cover the cutting, the number of bands, progress, failures, thread priority, balanced
 * pieces and regions. The last test writes real pixels and expects the same bytes whatever the
 * number of bands. The processor count has to be set before the call, because the number of bands
 * follows from it.
 */
#include "imageprocess/row_executor.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <set>
#include <thread>
#include <vector>

#include "platform/thread/system_info.h"

namespace {

using ImageProcess::ProgressCallback;

// One callback call as the executor made it.
struct Call {
    int band = 0;
    IntRect rect;
    std::thread::id thread;
    ProgressCallback progress = nullptr;
    int bytes_per_pixel = 0;
    int source_bytes_per_pixel = 0;
    int region_x = 0, region_y = 0;
    int priority = 0;
    // The system's own nice value is logged beside the platform's level, so a level that was only
    // noted down but not applied to the thread would show.
    int nice = 0;
    void* user_data = nullptr;
};

// Shared by the band threads of one call. The mutex guards the list while bands run; the tests
// read the list without it, which is sound only after the executor has returned and its bands have
// ended.
struct Recorder {
    std::mutex mutex;
    std::vector<Call> calls;
    // Band numbers start at 1, so the default 0 in this field and the next matches no band.
    int fail_band = 0;   // this band returns false
    int throw_band = 0;  // this band throws
    int sleep_ms = 0;
    std::atomic<int> finished{0};

    bool Record(Call call) {
        // Thread, priority and nice value are read here because this code runs on the band's own
        // thread.
        call.thread = std::this_thread::get_id();
        call.priority = platform::GetThreadPriorityLevel();
        call.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        // The pause comes before the lock is taken, so bands sleep side by side and not one after
        // another.
        if (sleep_ms) std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
        {
            std::lock_guard<std::mutex> hold(mutex);
            calls.push_back(call);
        }
        // Counted before the throw or the false return, so that failing bands are included in the
        // total.
        ++finished;
        if (call.band == throw_band) throw std::runtime_error("band failed");
        return call.band != fail_band;
    }
    // Bands log themselves in whatever order the scheduler runs them. Sorting by band number makes
    // index i stand for band i + 1 when each band is called once.
    std::vector<Call> Sorted() {
        std::vector<Call> out = calls;
        std::sort(out.begin(), out.end(),
                  [](const Call& a, const Call& b) { return a.band < b.band; });
        return out;
    }
};

bool Record(int band, const IntRect* rect, int bytes_per_pixel, int source_bytes_per_pixel,
            void* user_data, int region_x, int region_y, ProgressCallback progress) {
    if (!user_data) return true;
    Call c;
    c.band = band;
    // The rectangle is copied by value, so the log does not depend on the executor's own storage
    // after the callback ends.
    c.rect = *rect;
    c.progress = progress;
    c.bytes_per_pixel = bytes_per_pixel;
    c.source_bytes_per_pixel = source_bytes_per_pixel;
    c.region_x = region_x;
    c.region_y = region_y;
    c.user_data = user_data;
    return static_cast<Recorder*>(user_data)->Record(c);
}

// Adapts the single-image callback to Record. There is no source image, so its bytes per pixel are
// logged as 0.
bool RecordRows(int band, const IntRect* rect, int, int, int, int bytes_per_pixel, int,
                unsigned char*, void* user_data, const CSelectedRegion*, int region_x, int region_y,
                ProgressCallback progress) {
    return Record(band, rect, bytes_per_pixel, 0, user_data, region_x, region_y, progress);
}

// The same for the callback with a target and a source; the two pixel sizes are kept apart so that
// a test can tell if they were swapped.
bool RecordPair(int band, const IntRect* rect, int, int, int, int bytes_per_pixel, int,
                unsigned char*, int, int, int, int source_bytes_per_pixel, int,
                const unsigned char*, int, int, void* user_data, const CSelectedRegion*,
                int region_x, int region_y, ProgressCallback progress) {
    return Record(band, rect, bytes_per_pixel, source_bytes_per_pixel, user_data, region_x,
                  region_y, progress);
}

// Does nothing by design: the tests only look at whether a band was handed this address or null.
void NoProgress(int, int) {}

// Argument-dependent lookup from inside gtest would not find an operator in this unnamed
// namespace, so rectangles are compared in the test itself, as EXPECT_TRUE((a == b)).
bool operator==(const IntRect& a, const IntRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class ExecutorTest : public ::testing::Test {
protected:
    void TearDown() override { platform::SetProcessorCountOverride(0); }

    // A 16-bit, 3-channel raw buffer large enough for 16 bands of rows or columns.
    static constexpr int kW = 300, kH = 300, kStride = kW * 6 + 32;
    // A row is 300 * 6 = 1800 bytes of samples and 32 bytes of padding. 300 lines make 19 groups
    // of 16, enough to give each of 16 bands at least one group.
    std::vector<unsigned char> pixels = std::vector<unsigned char>(size_t(kStride) * kH);

    // Runs the logging callback over the whole buffer. The height can be lowered to get a target
    // too small for several bands.
    bool RunRows(Recorder& rec, bool rows = true, const CSelectedRegion* region = nullptr,
                 int height = kH) {
        return ImageProcess::ParallelRows16(RecordRows, rows, kW, height, 3, kStride, pixels.data(),
                                            &rec, region, NoProgress);
    }
};

// ---------------------------------------------------------------- band splitting

struct SplitCase {
    IntRect rect;
    int n;
    bool rows;
    std::vector<IntRect> bands;
};

TEST(SplitIntoBands, CutsWhole16LineGroups) {
    const SplitCase cases[] = {
        {IntRect{0, 0, 7, 100},
         4,
         true,
         {IntRect{0, 0, 7, 16}, IntRect{0, 16, 7, 48}, IntRect{0, 48, 7, 80},
          IntRect{0, 80, 7, 100}}},
        {IntRect{0, 0, 100, 50},
         4,
         false,
         {IntRect{0, 0, 16, 50}, IntRect{16, 0, 48, 50}, IntRect{48, 0, 80, 50},
          IntRect{80, 0, 100, 50}}},
        {IntRect{3, 5, 9, 105},
         4,
         true,
         {IntRect{3, 5, 9, 21}, IntRect{3, 21, 9, 53}, IntRect{3, 53, 9, 85},
          IntRect{3, 85, 9, 105}}},
        {IntRect{0, 0, 5, 10}, 8, true, {IntRect{0, 0, 5, 10}}},
        {IntRect{0, 0, 5, 40},
         8,
         true,
         {IntRect{0, 0, 5, 16}, IntRect{0, 16, 5, 32}, IntRect{0, 32, 5, 40}}},
        {IntRect{0, 0, 5, 64}, 1, true, {IntRect{0, 0, 5, 64}}},
        {IntRect{0, 0, 5, 0}, 4, true, {}},
    };
    for (const SplitCase& c : cases) {
        fast_array<IntRect, 1> bands;
        const int n = c.rect.SplitIntoBands(c.n, bands, c.rows);
        ASSERT_EQ(n, int(c.bands.size())) << "bottom " << c.rect.bottom;
        ASSERT_EQ(bands.count, c.bands.size());
        for (int i = 0; i < n; ++i) EXPECT_TRUE(bands[i] == c.bands[i]) << "band " << i;
    }
}

// Checks the rules over many sizes instead of exact cuts: bands follow each other without gap or
// overlap, none is empty, and each but the last is a whole number of groups.
TEST(SplitIntoBands, BandsTileTheRectangleAndDifferByAtMostOneGroup) {
    for (int height : {16, 17, 100, 255, 256, 257, 1000, 4000, 4001}) {
        for (int n : {2, 3, 7, 8, 15, 16}) {
            // The top is 10, so a cut aligned to absolute multiples of 16 instead of to the
            // rectangle would fail the check below.
            const IntRect r = IntRect{0, 10, 4, 10 + height};
            fast_array<IntRect, 1> bands;
            const int count = r.SplitIntoBands(n, bands, true);
            ASSERT_GE(count, 1);
            ASSERT_LE(count, n);
            int at = r.top, smallest = INT32_MAX, largest = 0;
            for (int i = 0; i < count; ++i) {
                EXPECT_EQ(bands[i].top, at);
                EXPECT_GT(bands[i].bottom, bands[i].top);
                // The last band is left out because it takes the short group at the end: 4001 rows
                // end in a group of a single row.
                if (i < count - 1) {
                    EXPECT_EQ((bands[i].bottom - bands[i].top) % 16, 0);
                    smallest = std::min(smallest, bands[i].bottom - bands[i].top);
                    largest = std::max(largest, bands[i].bottom - bands[i].top);
                }
                at = bands[i].bottom;
            }
            EXPECT_EQ(at, r.bottom);
            // Below three bands at most one whole-group band was measured, so there is nothing to
            // compare. 4000 rows into 16 bands are 250 groups, 15.625 each, so bands of 15 or 16
            // groups.
            if (count > 2) {
                EXPECT_LE(largest - smallest, 16) << height << " into " << n;
            }
        }
    }
}

// ---------------------------------------------------------------- band count rule

struct CountCase {
    unsigned processors;
    bool from_ui_thread;
    int bands;
};

// The expected counts follow one rule: the number of processors, less one if the call does not
// come from the main thread, then held between 1 and 16. So 8 processors give 8 or 7 bands, 2 give
// 1 from a worker, and 32 give 16 either way.
TEST_F(ExecutorTest, BandCountFollowsProcessorsAndCallingThread) {
    const CountCase cases[] = {
        {1, true, 1},  {1, false, 1},  {2, false, 1},  {3, true, 3},    {8, true, 8},
        {8, false, 7}, {16, true, 16}, {32, true, 16}, {32, false, 16},
    };
    for (const CountCase& c : cases) {
        platform::SetProcessorCountOverride(c.processors);
        Recorder rec;
        bool ok = false;
        std::thread::id caller;
        if (c.from_ui_thread) {
            caller = std::this_thread::get_id();
            ok = RunRows(rec);
        } else {
            // The join comes before ok, caller and the log are read, so these need no lock.
            std::thread worker([&] {
                caller = std::this_thread::get_id();
                ok = RunRows(rec);
            });
            worker.join();
        }
        EXPECT_TRUE(ok);
        const std::vector<Call> calls = rec.Sorted();
        ASSERT_EQ(int(calls.size()), c.bands) << c.processors << " processors";
        for (int i = 0; i < c.bands; ++i) EXPECT_EQ(calls[i].band, i + 1);
        if (c.bands == 1) {
            EXPECT_EQ(calls[0].thread, caller) << "a single band runs inline";
            EXPECT_TRUE((calls[0].rect == IntRect{0, 0, kW, kH}));
        } else {
            // With several bands the calling thread takes none of them itself; it only waits.
            for (const Call& call : calls) EXPECT_NE(call.thread, caller);
        }
    }
}

// 10 rows are a single group, so the eight possible bands shrink to one. It still runs on a band
// thread: running inline depends on the number of bands allowed, here 8, and not on how many the
// target yields.
TEST_F(ExecutorTest, SmallTargetGetsOneBandOnItsOwnThread) {
    platform::SetProcessorCountOverride(8);
    Recorder rec;
    ASSERT_TRUE(RunRows(rec, true, nullptr, 10));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_NE(rec.calls[0].thread, std::this_thread::get_id());
    EXPECT_TRUE((rec.calls[0].rect == IntRect{0, 0, kW, 10}));
}

// The cuts at 4.75, 9.5 and 14.25 groups are rounded down to 4, 9 and 14, which gives columns 64,
// 144 and 224; the last band takes the remaining 76.
TEST_F(ExecutorTest, ColumnBandsSplitAcrossX) {
    platform::SetProcessorCountOverride(4);
    Recorder rec;
    ASSERT_TRUE(RunRows(rec, false));
    const std::vector<Call> calls = rec.Sorted();
    ASSERT_EQ(calls.size(), 4u);
    // 300 columns: 19 groups, 4.75 per band.
    EXPECT_TRUE((calls[0].rect == IntRect{0, 0, 64, kH}));
    EXPECT_TRUE((calls[1].rect == IntRect{64, 0, 144, kH}));
    EXPECT_TRUE((calls[2].rect == IntRect{144, 0, 224, kH}));
    EXPECT_TRUE((calls[3].rect == IntRect{224, 0, kW, kH}));
}

// ---------------------------------------------------------------- progress, joining, results

TEST_F(ExecutorTest, OnlyTheLastBandGetsProgress) {
    // One processor is included because the only band is then also the last one and must get the
    // callback.
    for (unsigned processors : {1u, 3u, 16u}) {
        platform::SetProcessorCountOverride(processors);
        Recorder rec;
        ASSERT_TRUE(RunRows(rec));
        const std::vector<Call> calls = rec.Sorted();
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].progress, i + 1 == calls.size() ? NoProgress : nullptr)
                << processors << " processors, band " << calls[i].band;
        }
    }
}

TEST_F(ExecutorTest, EveryBandHasEndedWhenTheCallReturns) {
    platform::SetProcessorCountOverride(6);
    Recorder rec;
    // The pause keeps bands busy long enough that a call returning without waiting would find
    // fewer than 6 finished.
    rec.sleep_ms = 50;
    ASSERT_TRUE(RunRows(rec));
    EXPECT_EQ(rec.finished.load(), 6);
}

// Band 2 of 4 fails once by returning false and once by throwing. Both must turn into a false
// result, and all 4 bands must still finish, so a failure does not stop the others.
TEST_F(ExecutorTest, FailingOrThrowingBandFailsTheCallWhileTheOthersRunToTheEnd) {
    platform::SetProcessorCountOverride(4);
    for (bool throws : {false, true}) {
        Recorder rec;
        (throws ? rec.throw_band : rec.fail_band) = 2;
        rec.sleep_ms = 20;
        EXPECT_FALSE(RunRows(rec));
        EXPECT_EQ(rec.finished.load(), 4);
    }
    // With one band the callback runs on the calling thread, directly beneath the call. The
    // exception must become false here as well and not reach the caller.
    platform::SetProcessorCountOverride(1);
    Recorder inline_rec;
    inline_rec.throw_band = 1;
    EXPECT_FALSE(RunRows(inline_rec));
}

// ---------------------------------------------------------------- balanced bands

std::mutex g_progress_mutex;
// The progress callback carries no user pointer, so its reports go to a global list, which the
// test empties before each run. The lock covers reports made from different threads.
std::vector<std::pair<int, int>> g_progress;
void RecordProgress(int done, int total) {
    std::lock_guard<std::mutex> hold(g_progress_mutex);
    g_progress.emplace_back(done, total);
}

// Pieces of rows and of columns, of the whole target and of a region's part:
// every line once, more pieces than threads, a band number per thread whose
// calls come one after another, progress to no callback and the executor's
// own reports rising to the whole.
TEST_F(ExecutorTest, BalancedBandsTakeEveryLineOnceInPiecesPerThread) {
    platform::SetProcessorCountOverride(4);
    // The mask is 170 x 260 at (37, 21), so the work area ends at 37 + 170 = 207 and 21 + 260 =
    // 281, as the region cases below expect.
    CSelectedRegion region;
    ASSERT_TRUE(region.mask.Create(170, 260, 1, 1));
    region.x = 37;
    region.y = 21;
    struct Case {
        bool rows;
        const CSelectedRegion* region;
        IntRect work;
    } const cases[] = {
        {true, nullptr, {0, 0, kW, kH}},
        {false, nullptr, {0, 0, kW, kH}},
        {true, &region, {37, 21, 207, 281}},
        {false, &region, {37, 21, 207, 281}},
    };
    for (const Case& c : cases) {
        Recorder rec;
        g_progress.clear();
        {
            // Balanced mode lasts as long as this object lives and holds for the thread that made
            // it; the inner block ends it before the log is examined.
            const ImageProcess::BalancedBands balanced;
            ASSERT_TRUE(ImageProcess::ParallelRows16(RecordRows, c.rows, kW, kH, 3, kStride, pixels.data(), &rec,
                                                     c.region, RecordProgress));
        }
        std::vector<Call> calls = rec.calls;
        EXPECT_GT(calls.size(), 4u) << "rows " << c.rows;
        // Sorted by position and not by band number, because one band number now stands for
        // several pieces.
        std::sort(calls.begin(), calls.end(), [&](const Call& a, const Call& b) {
            return c.rows ? a.rect.top < b.rect.top : a.rect.left < b.rect.left;
        });
        int at = c.rows ? c.work.top : c.work.left;
        // Indexed by band number 1 to 4; entry 0 stays empty.
        std::vector<std::set<std::thread::id>> threads(5);
        for (const Call& call : calls) {
            // Each piece must begin where the one before ended, and the last must end at the edge
            // of the work area, so no line is left out or done twice.
            EXPECT_EQ(c.rows ? call.rect.top : call.rect.left, at) << "rows " << c.rows;
            at = c.rows ? call.rect.bottom : call.rect.right;
            EXPECT_EQ(c.rows ? call.rect.left : call.rect.top, c.rows ? c.work.left : c.work.top);
            EXPECT_EQ(c.rows ? call.rect.right : call.rect.bottom, c.rows ? c.work.right : c.work.bottom);
            EXPECT_EQ(call.progress, nullptr);
            // Has to stop the test, not just record a failure, since the number is used as an
            // index on the next line.
            ASSERT_TRUE(call.band >= 1 && call.band <= 4) << call.band;
            threads[call.band].insert(call.thread);
        }
        EXPECT_EQ(at, c.rows ? c.work.bottom : c.work.right);
        for (const auto& t : threads) EXPECT_LE(t.size(), 1u) << "a band number is one thread's";
        ASSERT_FALSE(g_progress.empty());
        // Progress counts lines of the work area and not of the target: for the region that is 260
        // rows or 170 columns.
        const int lines = c.rows ? c.work.bottom - c.work.top : c.work.right - c.work.left;
        for (size_t i = 1; i < g_progress.size(); ++i) EXPECT_GE(g_progress[i].first, g_progress[i - 1].first);
        EXPECT_EQ(g_progress.back(), std::make_pair(lines, lines));
    }
    // The scope has ended, and never reached other threads: whole bands again.
    Recorder after, elsewhere;
    ASSERT_TRUE(RunRows(after));
    EXPECT_EQ(after.calls.size(), 4u);
    // Balanced mode is now on for this thread alone. The other thread must get whole bands, and
    // three of them: 4 processors less one, as it is not the main thread.
    const ImageProcess::BalancedBands balanced;
    std::thread other([&] { EXPECT_TRUE(RunRows(elsewhere)); });
    other.join();
    EXPECT_EQ(elsewhere.calls.size(), 3u);
}

TEST_F(ExecutorTest, ABalancedPieceThatFailsOrThrowsFailsTheCall) {
    platform::SetProcessorCountOverride(4);
    const ImageProcess::BalancedBands balanced;
    for (bool throws : {false, true}) {
        Recorder rec;
        (throws ? rec.throw_band : rec.fail_band) = 2;
        // Without a pause the other threads could use up the pieces before band 2 got one. The
        // check after the call makes sure that band 2 really took part, so the false result has
        // its cause.
        rec.sleep_ms = 5;
        EXPECT_FALSE(RunRows(rec)) << throws;
        EXPECT_TRUE(std::any_of(rec.calls.begin(), rec.calls.end(), [](const Call& c) { return c.band == 2; }));
    }
}

TEST_F(ExecutorTest, BandThreadsInheritTheCallersPriority) {
    platform::SetProcessorCountOverride(4);
    Recorder rec;
    int caller_nice = 0;
    bool ok = false;
    // Lowering priority cannot be undone without privilege: do it on a thread
    // of its own.
    std::thread worker([&] {
        platform::SetThreadPriorityLevel(THREAD_PRIORITY_LOWEST);
        caller_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        ok = RunRows(rec);
    });
    worker.join();
    ASSERT_TRUE(ok);
    // Three bands and not four, because the call comes from a worker thread.
    ASSERT_EQ(rec.calls.size(), 3u);
    for (const Call& c : rec.calls) {
        EXPECT_EQ(c.priority, THREAD_PRIORITY_LOWEST);
        EXPECT_EQ(c.nice, caller_nice);
    }
}

// Band threads are kept between calls: a lowered caller between two normal
// ones must neither get the normal threads nor leave its lowered threads to
// the next normal call, and calls of one priority reuse the same threads.
TEST_F(ExecutorTest, KeptBandThreadsServeOnlyCallersOfTheirPriority) {
    platform::SetProcessorCountOverride(4);
    // The normal value is read from the system and not assumed to be 0, as the tests may be
    // started with another one.
    const int normal_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    Recorder first, lowered, last;
    ASSERT_TRUE(RunRows(first));
    int lowered_nice = 0;
    bool ok = false;
    std::thread worker([&] {
        platform::SetThreadPriorityLevel(THREAD_PRIORITY_LOWEST);
        lowered_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        ok = RunRows(lowered);
    });
    worker.join();
    ASSERT_TRUE(ok);
    ASSERT_TRUE(RunRows(last));
    // If both values were equal, the nice comparisons below could not tell normal threads from
    // lowered ones.
    ASSERT_NE(lowered_nice, normal_nice);
    const struct {
        Recorder* rec;
        int priority, nice;
    } cases[] = {{&first, THREAD_PRIORITY_NORMAL, normal_nice},
                 {&lowered, THREAD_PRIORITY_LOWEST, lowered_nice},
                 {&last, THREAD_PRIORITY_NORMAL, normal_nice}};
    for (const auto& c : cases) {
        ASSERT_FALSE(c.rec->calls.empty());
        for (const Call& call : c.rec->calls) {
            EXPECT_EQ(call.priority, c.priority);
            EXPECT_EQ(call.nice, c.nice);
        }
    }
    // Every thread of the first call is idle again when it returns: the last
    // call takes from those and never from the lowered call's.
    std::set<std::thread::id> first_threads, lowered_threads;
    for (const Call& call : first.calls) first_threads.insert(call.thread);
    for (const Call& call : lowered.calls) lowered_threads.insert(call.thread);
    int reused = 0;
    for (const Call& call : last.calls) {
        reused += first_threads.count(call.thread) ? 1 : 0;
        EXPECT_EQ(lowered_threads.count(call.thread), 0u);
    }
    // One reused thread is enough to show that threads are kept; the test does not require all of
    // them to come back.
    EXPECT_GT(reused, 0);
}

// ---------------------------------------------------------------- arguments and regions

TEST_F(ExecutorTest, RefusesBadArgumentsWithoutCallingBack) {
    // One log serves all the refused calls and is checked once at the end: it must still be empty,
    // so a bad argument is noticed before a callback runs. Each call spoils one argument and keeps
    // the others usable.
    Recorder rec;
    unsigned char* p = pixels.data();
    using ImageProcess::ParallelRows8;
    EXPECT_FALSE(ParallelRows8(nullptr, true, kW, kH, 3, kStride, p, &rec, nullptr, nullptr));
    EXPECT_FALSE(ParallelRows8(RecordRows, true, 0, kH, 3, kStride, p, &rec, nullptr, nullptr));
    EXPECT_FALSE(ParallelRows8(RecordRows, true, kW, -1, 3, kStride, p, &rec, nullptr, nullptr));
    EXPECT_FALSE(ParallelRows8(RecordRows, true, kW, kH, 0, kStride, p, &rec, nullptr, nullptr));
    // The stride is long enough for a row, which needs 900 bytes here; it is refused for its sign,
    // because targets must be top-down.
    EXPECT_FALSE(ParallelRows8(RecordRows, true, kW, kH, 3, -4000, p, &rec, nullptr, nullptr));
    EXPECT_FALSE(
        ParallelRows8(RecordRows, true, kW, kH, 3, kStride, nullptr, &rec, nullptr, nullptr));

    const unsigned char* s = pixels.data();
    // Only the target stride, source width, source stride and source pointer vary; the rest stays
    // valid, so each refusal has a single cause.
    auto pair = [&](int tstride, int sw, int sstride, const unsigned char* src) {
        return ImageProcess::ParallelRowsPair16From16(RecordPair, true, kW, kH, 3, tstride, p, sw,
                                                      kH, 3, sstride, src, 0, 0, &rec, nullptr, 0,
                                                      0, nullptr);
    };
    EXPECT_FALSE(pair(-4000, kW, kStride, s));
    EXPECT_FALSE(pair(kStride, 0, kStride, s));
    EXPECT_FALSE(pair(kStride, kW, 0, s));
    EXPECT_FALSE(pair(kStride, kW, kStride, nullptr));
    EXPECT_TRUE(rec.calls.empty());
    // 4000 bytes times 300 rows is more than the buffer holds. That does no harm here, because
    // RecordPair only logs and does not touch pixels.
    EXPECT_TRUE(pair(kStride, kW, -4000, s)) << "a bottom-up source is fine";
}

TEST_F(ExecutorTest, RegionLimitsTheWorkArea) {
    // With one processor there is a single band, so its rectangle is the whole work area.
    platform::SetProcessorCountOverride(1);
    {
        CSelectedRegion region;
        // The region spans x 250 to 350 and y -20 to 40; clipped to the 300 x 300 target that
        // leaves 250 to 300 and 0 to 40.
        ASSERT_TRUE(region.Create(250, -20, 100, 60));
        Recorder rec;
        ASSERT_TRUE(RunRows(rec, true, &region));
        ASSERT_EQ(rec.calls.size(), 1u);
        EXPECT_TRUE((rec.calls[0].rect == IntRect{250, 0, kW, 40}));
        EXPECT_EQ(rec.calls[0].region_x, 0);
    }
    {
        CSelectedRegion outside;
        // The region starts just past the last column. An empty work area counts as success, with
        // no callback made.
        ASSERT_TRUE(outside.Create(kW, 0, 10, 10));
        Recorder rec;
        EXPECT_TRUE(RunRows(rec, true, &outside));
        EXPECT_TRUE(rec.calls.empty());
    }
    {
        // A region without a mask is an error, unlike one that merely lies outside the target.
        CSelectedRegion no_pixels;
        Recorder rec;
        EXPECT_FALSE(RunRows(rec, true, &no_pixels));
        EXPECT_TRUE(rec.calls.empty());
    }
    {
        // Pair form: region point (rx, ry) lies at target (rx + 7 - 2, ry + 3 - 1).
        CSelectedRegion region;
        ASSERT_TRUE(region.Create(10, 20, 30, 40));
        Recorder rec;
        ASSERT_TRUE(ImageProcess::ParallelRowsPair16From16(
            RecordPair, true, kW, kH, 3, kStride, pixels.data(), kW, kH, 3, kStride, pixels.data(),
            2, 1, &rec, &region, 7, 3, nullptr));
        ASSERT_EQ(rec.calls.size(), 1u);
        // From the rule above, the left edge is 10 + 7 - 2 = 15 and the top 20 + 3 - 1 = 22;
        // adding the size of 30 x 40 gives 45 and 62. The offsets 7 and 3 reach the callback
        // unchanged.
        EXPECT_TRUE((rec.calls[0].rect == IntRect{15, 22, 45, 62}));
        EXPECT_EQ(rec.calls[0].region_x, 7);
        EXPECT_EQ(rec.calls[0].region_y, 3);
    }
}

// ---------------------------------------------------------------- dispatch

TEST_F(ExecutorTest, ImageFrontEndsPickTheExecutorByBytesPerChannel) {
    // One processor means one callback per run, so the log holds exactly the call to examine.
    platform::SetProcessorCountOverride(1);
    for (int bytes : {1, 2, 4}) {
        CImageDataInfo target(20, 20, 3, bytes, IMAGE_STORAGE_BUFFER);
        ASSERT_TRUE(target.IsValid(true));
        Recorder rec;
        ASSERT_TRUE(ImageProcess::ParallelRows(RecordRows, true, target, &rec, nullptr, nullptr));
        ASSERT_EQ(rec.calls.size(), 1u);
        EXPECT_EQ(rec.calls[0].bytes_per_pixel, 3 * bytes);
        EXPECT_EQ(rec.calls[0].user_data, &rec);
        for (int source_bytes : {1, 2, 4}) {
            // The source has four channels and the target three, so in each of the nine pairings
            // the expected pixel sizes come from different factors and a mix-up of channel counts
            // shows.
            CImageDataInfo source(20, 20, 4, source_bytes, IMAGE_STORAGE_BUFFER);
            Recorder pair_rec;
            ASSERT_TRUE(ImageProcess::ParallelRowsPair(RecordPair, true, target, source, 0, 0,
                                                       &pair_rec, nullptr, 0, 0, nullptr));
            ASSERT_EQ(pair_rec.calls.size(), 1u);
            EXPECT_EQ(pair_rec.calls[0].bytes_per_pixel, 3 * bytes);
            EXPECT_EQ(pair_rec.calls[0].source_bytes_per_pixel, 4 * source_bytes);
        }
    }
}

// Refuses to work if it is given user data, a region, progress or a band that does not start at
// column 0. The front end then returns false, which is how the test sees that it passes none of
// these and cuts by rows.
bool BgraRecord(int, const IntRect* rect, int, int, int channels, int bytes_per_pixel, int,
                unsigned char* pixels, int, int, int, int source_bytes_per_pixel, int,
                const unsigned char*, int, int, void* user_data, const CSelectedRegion* region, int,
                int, ProgressCallback progress) {
    // Writes what it saw into the first pixel of its band's first row.
    if (user_data || region || progress || rect->left != 0) return false;
    // 64 is the target stride the test passes. Three ints fit into a row of eight pixels of at
    // least 4 bytes.
    int* seen = reinterpret_cast<int*>(pixels + size_t(rect->top) * 64);
    seen[0] = channels;
    seen[1] = bytes_per_pixel;
    seen[2] = source_bytes_per_pixel;
    return true;
}

TEST_F(ExecutorTest, BgraFrontEndHasFourChannelTargetsAndRowBands) {
    platform::SetProcessorCountOverride(2);
    struct Case {
        int bytes, source_bytes, expect_bpp, expect_source_bpp;
    } cases[] = {{1, 1, 4, 3}, {2, 2, 8, 6}, {3, 4, 4, 12}};
    // In the third case a value of 3 for the target bytes must give the same 4-byte pixels as a
    // value of 1, while the source has 3 channels of 4 bytes.
    for (const Case& c : cases) {
        std::vector<unsigned char> target(64 * 40, 0), source(100 * 40, 0);
        ASSERT_TRUE(ImageProcess::ParallelRowsPairBGRA(BgraRecord, 8, 40, c.bytes, 64,
                                                       target.data(), 8, 40, 3, c.source_bytes, 100,
                                                       source.data(), 0, 0));
        // The first band starts at row 0, so its notes are at the start of the buffer. The second
        // band's notes lie further down and are not read.
        const int* seen = reinterpret_cast<const int*>(target.data());
        EXPECT_EQ(seen[0], 4);
        EXPECT_EQ(seen[1], c.expect_bpp);
        EXPECT_EQ(seen[2], c.expect_source_bpp);
    }
}

// ---------------------------------------------------------------- identical results

// target = (source * 3 + x * 7 + y * 11) & 0xFFFF for every sample inside the band,
// under the region: the pattern depends on the coordinates the executor hands over.
bool PatternPair(int, const IntRect* rect, int, int height, int channels, int, int stride,
                 unsigned char* pixels, int, int source_height, int, int, int source_stride,
                 const unsigned char* source_pixels, int source_x, int source_y, void*,
                 const CSelectedRegion* region, int region_x, int region_y,
                 ProgressCallback progress) {
    // Works only from the coordinates it is given, so a band with a wrong rectangle, offset or
    // stride leaves wrong pixels behind.
    for (int y = rect->top; y < rect->bottom; ++y) {
        // RowAddress takes stride and height together, so that the same loop reads top-down and
        // bottom-up pictures.
        auto* out =
            reinterpret_cast<uint16_t*>(ImageProcess::RowAddress(pixels, stride, height, y));
        auto* in = reinterpret_cast<const uint16_t*>(
            ImageProcess::RowAddress(source_pixels, source_stride, source_height, y + source_y));
        for (int x = rect->left; x < rect->right; ++x) {
            if (region) {
                // Goes from target to mask: add the source offset, then take away the region's
                // offset and its origin. With the offsets of the test below, target (41, 34) is
                // mask pixel (0, 0), as 41 + 4 - 5 - 40 = 0 and 34 + 2 - 6 - 30 = 0.
                const unsigned char* m = region->mask.GetPixelPtr(
                    x + source_x - region_x - region->x, y + source_y - region_y - region->y);
                // A null pointer stands for a position outside the mask; it is skipped just like a
                // mask value of 0.
                if (!m || *reinterpret_cast<const uint16_t*>(m) == 0) continue;
            }
            for (int c = 0; c < channels; ++c) {
                // The cast keeps the low 16 bits, so large sums wrap in the same way in each run.
                out[x * channels + c] =
                    uint16_t(in[(x + source_x) * channels + c] * 3 + x * 7 + y * 11);
            }
        }
        if (progress) progress(y - rect->top, rect->bottom - rect->top);
    }
    return true;
}

// Runs the same job with 1, 3 and 16 processors and with the source stored in both row orders. The
// sides are not multiples of 16, so both directions end in a short group.
TEST_F(ExecutorTest, ResultIsTheSameForOneThreeAndSixteenProcessors) {
    constexpr int W = 333, H = 517, C = 3, SW = W + 9, SH = H + 5;
    constexpr int SX = 4, SY = 2;
    // The strides are rounded up to a multiple of 32 bytes: a row of 333 * 6 = 1998 bytes takes
    // 2016, and a source row of 2052 takes 2080.
    const int stride = (W * C * 2 + 31) / 32 * 32;
    const int source_stride = (SW * C * 2 + 31) / 32 * 32;
    std::vector<unsigned char> source(size_t(source_stride) * SH);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
    // The same picture stored bottom-up.
    std::vector<unsigned char> flipped(source.size());
    // Row y goes to row SH - 1 - y. Read with a negative stride, this copy shows the same picture
    // as the original, so both must lead to the same target.
    for (int y = 0; y < SH; ++y)
        std::memcpy(&flipped[size_t(SH - 1 - y) * source_stride],
                    &source[size_t(y) * source_stride], source_stride);

    CSelectedRegion region;
    ASSERT_TRUE(region.Create(40, 30, 200, 400));
    // Leaves holes in the mask: pixel (0, 0) is not set, while (1, 0) gets 1000. The mask values
    // therefore matter, and not just its rectangle.
    for (int j = 0; j < 400; ++j)
        for (int i = 0; i < 200; ++i)
            if ((i * i + j) % 3) *reinterpret_cast<uint16_t*>(region.mask.GetPixelPtr(i, j)) = 1000;

    for (bool rows : {true, false}) {
        for (const CSelectedRegion* r : {static_cast<const CSelectedRegion*>(nullptr),
                                         static_cast<const CSelectedRegion*>(&region)}) {
            std::vector<std::vector<unsigned char>> results;
            for (unsigned processors : {1u, 3u, 16u}) {
                platform::SetProcessorCountOverride(processors);
                for (bool bottom_up : {false, true}) {
                    // Each run starts from zeros, because pixels outside the region and the
                    // padding are not written but are compared too.
                    std::vector<unsigned char> target(size_t(stride) * H, 0);
                    const int sstride = bottom_up ? -source_stride : source_stride;
                    ASSERT_TRUE(ImageProcess::ParallelRowsPair16From16(
                        PatternPair, rows, W, H, C, stride, target.data(), SW, SH, C, sstride,
                        bottom_up ? flipped.data() : source.data(), SX, SY, nullptr, r, 5, 6,
                        NoProgress));
                    results.push_back(std::move(target));
                }
            }
            // Run 0, with one processor and a top-down source, is the reference for the other
            // five. Whole buffers are compared, so a stray write into the padding would show as
            // well.
            for (size_t i = 1; i < results.size(); ++i)
                EXPECT_TRUE(results[i] == results[0])
                    << "run " << i << (rows ? " rows" : " columns");
            // Targets that were never written would also be equal to each other; this makes sure
            // that something was drawn.
            EXPECT_NE(std::count(results[0].begin(), results[0].end(), 0), long(results[0].size()));
        }
    }
}

}  // namespace
