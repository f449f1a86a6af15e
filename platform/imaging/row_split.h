// Row-parallel evaluation for the imaging layer's computed sources (converter,
// scaler): a large rectangle is cut into bands of whole rows, each computed on a
// thread of its own; small ones (a few rows asked by another stage, thumbnails)
// run on the calling thread. Sources are read-only, so bands never share writes.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/base/win_types.h"

namespace platform::imaging {

// Runs work(first, end) over the rows [0, rows), cut into at most one band per
// processor (platform::GetProcessorCount) when rows x row_pixels is large enough
// to pay for the threads. Returns S_OK, or the failure of the first failing band (a band
// that throws fails with E_OUTOFMEMORY for std::bad_alloc, E_FAIL otherwise).
HRESULT SplitRows(uint32_t rows, uint64_t row_pixels,
                  const std::function<HRESULT(uint32_t first, uint32_t end)>& work);

}  // namespace platform::imaging
