// A lambda over row bands on the row executor, for loops that need no callback of
// their own.
#pragma once

#include <type_traits>

#include "imageprocess/row_executor.h"

namespace ImageProcess {

// Runs body(top, bottom) on the row executor over row bands of a 16-bit image of
// `channels` samples a pixel, rows `stride` bytes apart (positive); false as
// ParallelRows16.
template <class Body>
bool ParallelRowBands16(int width, int height, int channels, int stride, void* pixels, Body&& body) {
    auto band = [](int, const IntRect* rect, int, int, int, int, int, unsigned char*, void* user,
                   const CSelectedRegion*, int, int, ProgressCallback) {
        (*static_cast<const std::remove_cvref_t<Body>*>(user))(rect->top, rect->bottom);
        return true;
    };
    return ParallelRows16(band, true, width, height, channels, stride, pixels,
                          const_cast<void*>(static_cast<const void*>(&body)), nullptr, nullptr);
}

}  // namespace ImageProcess
