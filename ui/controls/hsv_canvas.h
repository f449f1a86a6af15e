// The two pictures of the HSV field, window-free: the hue/saturation disc at one value
// and the value strip at one hue and saturation, as 32bppPBGRA pixels, and the mapping
// of a disc or strip position to hue, saturation and value that the pointer uses.
#pragma once

#include <cstdint>

namespace LVCTRL {

// Hue (degrees, 0 at the top, growing clockwise) and saturation (distance from the
// centre over the radius, at most 1) of a point relative to the disc's centre, for a disc
// of N pixels. The centre itself gives hue 90 and saturation 0.
void DiscPointToHueSaturation(double dx, double dy, int n, double& hue, double& saturation);
// The value of row a of a strip N rows high: 1 at or above the top, 0 at the bottom row
// and below, linear between.
double StripRowToValue(int a, int n);
// The strip row that shows a value (the marker's position), 0 .. N - 1.
int ValueToStripRow(double value, int n);

// N x N disc at the value, rows computed in parallel; pixels outside the disc are
// transparent. stride in bytes.
void BuildHsvDisc(uint8_t* pixels, int stride, int n, double value);
// 1 x N strip from full value (top) to black (bottom) at the hue and saturation.
void BuildValueStrip(uint8_t* pixels, int stride, int n, double hue, double saturation);

}  // namespace LVCTRL
