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

// The grids A, B and C for lane lookups, one after another: each 18 x 18
// cells [value index][saturation index] holding (value << 16) | saturation,
// index 17 repeating index 16 (the mirror of a lookup's right or lower
// neighbour at the last cell).
constexpr int kPackedVibranceSide = 18;
constexpr int kPackedVibranceCells = kPackedVibranceSide * kPackedVibranceSide;
const uint32_t* GetPackedVibranceGrids();

}  // namespace ImageProcess
