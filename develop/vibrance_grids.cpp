// The vibrance grids: the listed cells (value rows 4, 8 and 16, saturation
// columns 0, 4, 8, 12 and 16) are interpolated along saturation with a
// shape-preserving cubic, along value linearly; below row 4 the saturation
// mapping of row 4 holds with the value scaled down, and row 0 is black.
#include "develop/vibrance_grids.h"

#include <algorithm>
#include <cmath>

namespace ImageProcess {
namespace {

using Grid = VIBRANCE_CELL[17][17];

// Known cells: [grid][row 4, 8, 16][column 0, 4, 8, 12, 16].
constexpr VIBRANCE_CELL kKnown[3][3][5] = {
    {{{0, 16388}, {22634, 17280}, {42057, 17362}, {56873, 17008}, {65535, 16388}},
     {{0, 32768}, {23964, 34531}, {45164, 34481}, {59091, 33763}, {65535, 32769}},
     {{0, 65535}, {26653, 65533}, {48806, 65531}, {60421, 65531}, {65535, 65531}}},
    {{{0, 16388}, {32768, 17280}, {48672, 17364}, {58955, 17010}, {65519, 16388}},
     {{0, 32768}, {37382, 34531}, {53596, 34483}, {61137, 33763}, {65499, 32768}},
     {{0, 65535}, {31930, 65535}, {51511, 65535}, {60893, 65535}, {65455, 65535}}},
    {{{0, 16388}, {2135, 12402}, {9160, 11976}, {20996, 13696}, {35207, 16388}},
     {{0, 32768}, {3001, 24636}, {12001, 24880}, {24603, 28480}, {39708, 32769}},
     {{0, 65535}, {3330, 65533}, {7806, 65533}, {12454, 65533}, {16465, 65533}}},
};
// Value indices of the three listed rows. They must keep ascending, because BuildGrid divides by
// the gap between neighbours.
constexpr int kKnownRows[3] = {4, 8, 16};

// Monotone piecewise cubic (Fritsch-Carlson) through five points at x = 0, 4,
// 8, 12, 16, evaluated at the 17 integer positions.
void Pchip(const double y[5], double out[17]) {
    // Slopes and tangents are per unit of x, not per segment of four.
    double slope[4], tangent[5];
    for (int i = 0; i < 4; ++i) slope[i] = (y[i + 1] - y[i]) / 4.0;
    tangent[0] = slope[0];
    tangent[4] = slope[3];
    // An inner tangent is the harmonic mean of the slopes on either side, so 5658.5 and 4855.75
    // give about 5226. Where the slopes differ in sign or one is zero it is 0, which prevents
    // overshoot and keeps a zero slope out of the division.
    for (int i = 1; i < 4; ++i)
        tangent[i] = slope[i - 1] * slope[i] <= 0 ? 0.0 : 2.0 / (1.0 / slope[i - 1] + 1.0 / slope[i]);
    for (int x = 0; x <= 16; ++x) {
        // x = 16 would select a fifth segment, so it stays in segment 3 with t = 1 and reproduces
        // y[4].
        const int i = std::min(x / 4, 3);
        const double t = (x - 4.0 * i) / 4.0, t2 = t * t, t3 = t2 * t;
        // Cubic Hermite form; the factor 4 is the segment width, needed because t runs from 0 to 1
        // over four units of x.
        out[x] = (2 * t3 - 3 * t2 + 1) * y[i] + (t3 - 2 * t2 + t) * 4.0 * tangent[i] +
                 (-2 * t3 + 3 * t2) * y[i + 1] + (t3 - t2) * 4.0 * tangent[i + 1];
    }
}

void BuildGrid(int which, Grid& grid) {
    double s[3][17], v[3][17];
    for (int r = 0; r < 3; ++r) {
        double ks[5], kv[5];
        for (int c = 0; c < 5; ++c) {
            ks[c] = kKnown[which][r][c].saturation;
            kv[c] = kKnown[which][r][c].value;
        }
        // Saturation and value are separate curves over the column index, evaluated for each
        // listed row before any blending between rows.
        Pchip(ks, s[r]);
        Pchip(kv, v[r]);
    }
    auto store = [&](int row, int column, double sat, double val) {
        // Rounding can follow a slight overshoot, so the clamp keeps both numbers within the 16
        // bits each gets in the packed form.
        grid[row][column].saturation = int32_t(std::clamp(std::nearbyint(sat), 0.0, 65535.0));
        grid[row][column].value = int32_t(std::clamp(std::nearbyint(val), 0.0, 65535.0));
    };
    for (int column = 0; column <= 16; ++column) {
        grid[0][column] = {0, 0};
        for (int row = 1; row <= 16; ++row) {
            double sat, val;
            if (row < 4) {
                sat = s[0][column];
                // Row 2, column 0 of grid A gets 16388 * 2 / 4 = 8194.
                val = v[0][column] * row / 4.0;
            } else {
                // Row 8 ends the lower span with t = 1; row 12 lies in the upper one with t = (12
                // - 8) / 8 = 0.5.
                const int upper = row <= 8 ? 1 : 2;
                const double t =
                    double(row - kKnownRows[upper - 1]) / (kKnownRows[upper] - kKnownRows[upper - 1]);
                sat = s[upper - 1][column] + t * (s[upper][column] - s[upper - 1][column]);
                val = v[upper - 1][column] + t * (v[upper][column] - v[upper - 1][column]);
            }
            store(row, column, column == 0 ? 0.0 : sat, val);
        }
    }
}

struct Grids {
    Grid grid[3];
    uint32_t packed[3][kPackedVibranceCells];
    Grids() {
        for (int k = 0; k < 3; ++k) {
            BuildGrid(k, grid[k]);
            for (int row = 0; row < kPackedVibranceSide; ++row)
                for (int column = 0; column < kPackedVibranceSide; ++column) {
                    const VIBRANCE_CELL& cell = grid[k][std::min(row, 16)][std::min(column, 16)];
                    // The value is made unsigned before the shift, since 65535 << 16 does not fit
                    // a signed 32-bit integer.
                    packed[k][row * kPackedVibranceSide + column] =
                        uint32_t(cell.value) << 16 | uint32_t(cell.saturation);
                }
        }
    }
};

// The local static is built once, even with concurrent first calls, and references into it stay
// valid until program exit.
const Grids& AllGrids() {
    static const Grids grids;
    return grids;
}

}  // namespace

// An index outside 0 to 2 is clamped: -1 gives grid A, 7 gives grid C.
const VIBRANCE_CELL (&GetVibranceGrid(int which))[17][17] { return AllGrids().grid[std::clamp(which, 0, 2)]; }

const uint32_t* GetPackedVibranceGrids() { return AllGrids().packed[0]; }

}  // namespace ImageProcess
