// Rounding to the nearest integer, ties to even (the processor's rounding mode,
// which the system never changes), as one instruction rather than a library call
// in the per-pixel loops. Values must lie within the int range.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace ImageProcess {

inline int RoundToInt(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }
inline int RoundToInt(double v) { return _mm_cvtsd_si32(_mm_set_sd(v)); }
inline int64_t RoundToInt64(double v) { return _mm_cvtsd_si64(_mm_set_sd(v)); }

}  // namespace ImageProcess
