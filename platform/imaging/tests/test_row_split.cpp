/*
 * Checks that work on image rows can be divided among threads without changing the outcome. The
 * first two tests call SplitRows directly with small callbacks and look at the bands it hands out,
 * at which failure it returns and at what becomes of an exception. The last one reads a format
 * converter and a scaler with one processor and again with six, and compares the bytes. The tests
 * steer the number of bands through the processor count override, which has to be set before the
 * work starts and is put back to 0 after each test.
 */
#include "platform/imaging/row_split.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <new>
#include <stdexcept>
#include <set>
#include <utility>

#include "platform/imaging/bitmap_scaler.h"
#include "platform/imaging/format_converter.h"
#include "platform/imaging/imaging_errors.h"
#include "platform/imaging/tests/imaging_test_util.h"
#include "platform/thread/system_info.h"

namespace img = platform::imaging;

namespace {

class RowSplitTest : public ::testing::Test {
protected:
    // Runs after a test that an ASSERT ended early as well, so an override does not reach the next
    // test.
    void TearDown() override { platform::SetProcessorCountOverride(0); }
};

TEST_F(RowSplitTest, BandsCoverEveryRowOnceAndReportTheFirstFailure) {
    platform::SetProcessorCountOverride(5);
    // Bands may run at the same time on different threads, and std::set does not allow concurrent
    // inserts.
    std::mutex m;
    std::set<std::pair<uint32_t, uint32_t>> bands;
    ASSERT_EQ(img::SplitRows(1003, 4000, [&](uint32_t first, uint32_t end) {
                  std::lock_guard<std::mutex> lock(m);
                  bands.emplace(first, end);
                  return S_OK;
              }),
              S_OK);
    ASSERT_EQ(bands.size(), 5u);
    // The set is ordered by first row, so walking it shows gaps and overlaps: each band must begin
    // where the last one ended. 1003 rows do not divide evenly by 5, which leaves a remainder to
    // place.
    uint32_t next = 0;
    for (const auto& [first, end] : bands) {
        EXPECT_EQ(first, next);
        next = end;
    }
    EXPECT_EQ(next, 1003u);
    // A small job stays on one band; failures come back, the first band's first.
    std::atomic<int> calls{0};
    EXPECT_EQ(img::SplitRows(10, 100, [&](uint32_t, uint32_t) { return ++calls, S_OK; }), S_OK);
    EXPECT_EQ(calls, 1);
    // The failing bands give different codes, so the result shows that the band starting at row 0
    // wins, whichever thread finishes first.
    EXPECT_EQ(img::SplitRows(1000, 4000,
                             [](uint32_t first, uint32_t) {
                                 return first == 0 ? E_OUTOFMEMORY : E_INVALIDARG;
                             }),
              E_OUTOFMEMORY);
}

// A band that throws (its row buffer found no memory) fails the call; on a band's thread
// the exception would end the process.
TEST_F(RowSplitTest, ABandThatThrowsFailsTheCall) {
    const struct {
        uint32_t rows;  // 10: one band, on the calling thread
        bool bad_alloc;
        HRESULT expected;
    } cases[] = {{1000, true, E_OUTOFMEMORY}, {1000, false, E_FAIL}, {10, true, E_OUTOFMEMORY}};
    platform::SetProcessorCountOverride(4);
    for (const auto& c : cases) {
        const HRESULT hr = img::SplitRows(c.rows, 4000, [&](uint32_t, uint32_t end) -> HRESULT {
            // Only the last band throws, so the failure has to be carried over from a band whose
            // predecessors succeeded. With 10 rows the single band is also the last.
            if (end != c.rows) return S_OK;
            if (c.bad_alloc) throw std::bad_alloc();
            throw std::runtime_error("band");
        });
        EXPECT_EQ(hr, c.expected) << c.rows << " rows";
    }
}

// Bytes that vary in every sample, alpha included.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    // 37 is odd, so the first term runs through all 256 values before it repeats. The second
    // shifts the pattern by 11 every 512 bytes: byte 0 is 0, byte 512 is 11.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 37 + (i >> 9) * 11);
    return v;
}

// What a computed source gives on one processor and on several.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> SerialAndParallel(
    const img::BitmapSource& source) {
    // The source is read in full twice, and the count must be set before each read.
    platform::SetProcessorCountOverride(1);
    std::vector<uint8_t> serial = imaging_test::ReadAll(source);
    platform::SetProcessorCountOverride(6);
    std::vector<uint8_t> parallel = imaging_test::ReadAll(source);
    return {std::move(serial), std::move(parallel)};
}

TEST_F(RowSplitTest, ScalerAndConverterGiveTheSameBytesOnAnyNumberOfThreads) {
    const uint32_t w = 700, h = 500;
    const struct {
        const char* what;
        GUID format;
        uint32_t bytes_per_pixel;
    } formats[] = {{"bgra8", img::GUID_WICPixelFormat32bppBGRA, 4},
                   {"bgr16", img::GUID_WICPixelFormat48bppBGR, 6},
                   {"rgba16", img::GUID_WICPixelFormat64bppRGBA, 8}};
    for (const auto& f : formats) {
        auto bitmap = imaging_test::BitmapFromBytes(w, h, f.format, Pattern(size_t(w) * h * f.bytes_per_pixel));
        ASSERT_TRUE(bitmap) << f.what;
        std::shared_ptr<img::FormatConverter> converter;
        ASSERT_EQ(img::FormatConverter::Create(bitmap, img::GUID_WICPixelFormat32bppPBGRA,
                                               &converter),
                  S_OK);
        const auto [serial, parallel] = SerialAndParallel(*converter);
        EXPECT_EQ(serial, parallel) << f.what;
        // Half size, roughly an eighth, and an enlargement by about 1.4, so that shrinking and
        // growing are both covered.
        for (const auto& [tw, th] : {std::pair{350u, 250u}, std::pair{87u, 62u}, std::pair{1001u, 700u}}) {
            std::shared_ptr<img::BitmapScaler> scaler;
            ASSERT_EQ(img::BitmapScaler::Create(bitmap, tw, th, &scaler), S_OK);
            const auto [s, p] = SerialAndParallel(*scaler);
            EXPECT_EQ(s, p) << f.what << " to " << tw;
        }
    }
}

}  // namespace
