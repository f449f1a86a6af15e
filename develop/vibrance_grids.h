// The three 17 x 17 grids of vibrance: for a (saturation, value) pair on the
// 0..65535 scale, index i standing for i x 4095.9375, the pair that full
// vibrance turns it into. A lifts muted colours gently (skin-tone hues), B more
// strongly (other hues), C (negative vibrance) mutes colours. Row 0 is (0, 0);
// column 0 holds (0, value).
#pragma once

#include <cstdint>

namespace ImageProcess {

enum : int { VIBRANCE_GRID_A = 0, VIBRANCE_GRID_B = 1, VIBRANCE_GRID_C = 2 };

struct VIBRANCE_CELL {
    int32_t saturation;
    int32_t value;
};

// Grid `which`, cells [value index][saturation index]; built on first use.
const VIBRANCE_CELL (&GetVibranceGrid(int which))[17][17];

}  // namespace ImageProcess
