#include "platform/imaging/row_split.h"

#include <algorithm>
#include <new>
#include <thread>
#include <vector>

#include "platform/thread/system_info.h"

namespace platform::imaging {
namespace {
// Below this many pixels per band a thread costs more than it saves.
constexpr uint64_t kBandPixels = 1 << 16;
constexpr uint32_t kMaxBands = 16;

// A band's failure as the caller's result: an exception must not leave a band's thread
// (that ends the process), and a band's buffer is what runs out when memory does.
HRESULT RunBand(const std::function<HRESULT(uint32_t, uint32_t)>& work, uint32_t first, uint32_t end) {
    try {
        return work(first, end);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}
}  // namespace

HRESULT SplitRows(uint32_t rows, uint64_t row_pixels,
                  const std::function<HRESULT(uint32_t, uint32_t)>& work) {
    const uint64_t by_size = row_pixels ? uint64_t(rows) * row_pixels / kBandPixels : 0;
    const uint32_t bands = static_cast<uint32_t>(std::min<uint64_t>(
        {uint64_t(GetProcessorCount()), uint64_t(kMaxBands), uint64_t(rows), by_size}));
    if (bands <= 1) return RunBand(work, 0, rows);
    std::vector<HRESULT> results(bands, S_OK);
    std::vector<std::thread> threads;
    threads.reserve(bands);
    for (uint32_t b = 0; b < bands; ++b) {
        const uint32_t first = uint32_t(uint64_t(rows) * b / bands);
        const uint32_t end = uint32_t(uint64_t(rows) * (b + 1) / bands);
        try {
            threads.emplace_back([&results, &work, b, first, end] { results[b] = RunBand(work, first, end); });
        } catch (...) {
            // No thread: this band runs here, after the started ones.
            results[b] = RunBand(work, first, end);
        }
    }
    for (std::thread& t : threads) t.join();
    for (const HRESULT hr : results)
        if (FAILED(hr)) return hr;
    return S_OK;
}

}  // namespace platform::imaging
