// Rounding for the per-pixel loops of the display chain, within the baseline
// instruction set (no SSE4.1 rounding instructions).
#pragma once

#include <emmintrin.h>

namespace platform::display {

// Nearest integer, ties to even (the processor's default rounding mode).
inline int RoundToInt(float v) { return _mm_cvt_ss2si(_mm_set_ss(v)); }

}  // namespace platform::display
