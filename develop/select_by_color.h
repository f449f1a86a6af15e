// Select by colour: measures the range of CIE L*a*b* (D50) colours under a
// sample selection of the 16-bit linear working image (ROMM RGB primaries) or
// of an 8-bit image, then selects every pixel whose colour lies within that
// range widened by a tolerance: everywhere, or only the area connected to a
// seed pixel. Lightness and colour have their own tolerances.
#pragma once

#include <cstdint>

#include "imageprocess/geometry.h"

namespace ImageProcess {

// Scaled Lab bounds: L 0..65535 (L* x 655.35), a and b -32767..32767
// (x 163.835). Empty: every minimum 65535, every maximum -65535.
struct COLOR_RANGE {
    int l_min = 65535, l_max = -65535;
    int a_min = 65535, a_max = -65535;
    int b_min = 65535, b_max = -65535;
};

// RGB to XYZ and back as rows of four floats (row k: the XYZ of input channel
// k, then 0), the D50 white and its reciprocal, and the data pack's companding
// table.
struct LAB_CONVERTER {
    float to_xyz[3][4];
    float from_xyz[3][4];
    float white[4];
    float white_reciprocal[4];
    const float* companding;
};

// Fills the three rows of colour matrix `index`: 8 is ROMM RGB to XYZ D50, 9
// its inverse; any other index leaves the destination untouched.
void GetColorMatrix(float destination[3][4], int index);

// The process-wide converter, built on the first call after library start-up;
// null while the data pack's companding table is not loaded (the operations
// below then return false).
const LAB_CONVERTER* GetLabConverter();

// What the selection modes compare.
enum : int {
    SELECT_COLOR_LIGHTNESS_AND_COLOR = 0,
    SELECT_COLOR_LIGHTNESS = 1,
    SELECT_COLOR_COLOR = 2,
};

// The range of the pixels whose sample mask weight is not 0 (all pixels
// without a sample), measured in row bands. Pixels: 3 or 4 channels, blue
// first, rows `stride` bytes apart (negative: bottom-up). False when the
// executor fails.
bool GetSelectionColorRange16(int width, int height, int channels, int stride, const void* pixels,
                              COLOR_RANGE& range, const CSelectedRegion* sample,
                              ProgressCallback progress);
bool GetSelectionColorRange8(int width, int height, int channels, int stride, const void* pixels,
                             COLOR_RANGE& range, const CSelectedRegion* sample,
                             ProgressCallback progress);

// Makes `region` the pixels within the range widened by the tolerance (0..100,
// clamped), with weight `mask_value` (0 becomes 1): connected to the seed when
// it lies inside the image, else everywhere; then cut to their bounding box.
// False, region empty, when nothing is selected or the mode is unknown; false
// with the region untouched for fewer than 3 channels or no pixels.
bool SelectByColor16(CSelectedRegion& region, int width, int height, int channels, int stride,
                     const void* pixels, const COLOR_RANGE& range, int tolerance, int mode,
                     unsigned short mask_value, int seed_x, int seed_y, ProgressCallback progress);
bool SelectByColor8(CSelectedRegion& region, int width, int height, int channels, int stride,
                    const void* pixels, const COLOR_RANGE& range, int tolerance, int mode,
                    unsigned short mask_value, int seed_x, int seed_y, ProgressCallback progress);

// The colour test of one pixel (blue first), tolerances in scaled units.
bool IsColorInRange16(const uint16_t* pixel, const COLOR_RANGE& range, int lightness_tolerance,
                      int color_tolerance, int mode, const LAB_CONVERTER* converter);
bool IsColorInRange8(const uint8_t* pixel, const COLOR_RANGE& range, int lightness_tolerance,
                     int color_tolerance, int mode, const LAB_CONVERTER* converter);

// Scaled L, a, b of one colour given as 0..1 per channel.
void PixelToScaledLab(float blue, float green, float red, const LAB_CONVERTER& converter,
                      int lab[3]);

}  // namespace ImageProcess
