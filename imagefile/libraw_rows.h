// LibRaw's per-pixel steps over runs of its processed image (four 16-bit samples a
// pixel) on AVX2, with the bits of the scalar loops in imagefile/libraw_bridge.cpp.
// Each takes whole groups of four pixels and returns how many pixels it did; the
// caller does the rest. The processor must have AVX2.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ImageFile {

// The white balance and black level step in place: each sample s of channel c becomes
// v = float(s - black[c]) x scale[c], then 65535 when v >= 65535, v cut to a whole
// number when v >= 1, else 0. Every black[c] must be 65535 or less.
size_t ScaleColorsAvx2(uint16_t* pixels, size_t count, const uint32_t black[4], const float scale[4]);

// The first three samples of each pixel times factor[c], limited to 65535 and rounded
// to nearest (ties to even), into `out` (three samples a pixel). The 16-byte stores
// reach two samples past a group: at least one pixel is left after the last group.
size_t CopyThreeWithFactorsAvx2(const uint16_t* pixels, size_t count, const float factor[3], uint16_t* out);

}  // namespace ImageFile
