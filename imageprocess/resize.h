// Resize: scales 8- and 16-bit images (1, 3 or 4 channels, every channel alike)
// to a new size with one of seven interpolation modes, on the row-band executor;
// and the table of anti-aliased disc kernels of the develop renderer.
// Target pixel centres sit on source pixel centres: target index i is at source
// position i x ratio + (ratio - 1) / 2, ratio = source size / target size.
#pragma once

#include <cstdint>
#include <vector>

#include "imageprocess/geometry.h"
#include "imageprocess/image_buffer.h"
#include "imageprocess/row_executor.h"

namespace ImageProcess {

enum : int {
    RESIZE_NEAREST = 0,             // nearest pixel at the target pixel's centre
    RESIZE_BILINEAR_SAMPLED = 1,    // a bilinear sample per target pixel, mirrored edges
    RESIZE_BILINEAR = 2,            // bilinear, 16.16 weight tables on both axes, one pass
    RESIZE_BILINEAR_SEPARABLE = 3,  // bilinear, a row pass then a column pass
    RESIZE_BOX = 4,                 // box average, a row pass then a column pass
    RESIZE_AUTO = 5,                // per pass: bilinear up to a 2:1 shrink, box beyond
    RESIZE_LANCZOS3 = 6,            // Lanczos-3 where a pass keeps or enlarges the size,
                                    // else as RESIZE_AUTO; see ResizePixels16
};

// The weights of one axis for one pass: for every target index its source taps.
struct RESIZE_AXIS {
    std::vector<int> first;        // first source index (bilinear: the left/top one)
    std::vector<int> second;       // bilinear: the right/bottom index
    std::vector<int> count;        // box and Lanczos: number of source samples
    std::vector<int> weights;      // bilinear: 2 per target (sum 65536); Lanczos: 7
    std::vector<int> weight_sum;   // Lanczos: the integer sum of each target's weights
    std::vector<float> reciprocal; // box: 1 / count
};

// The tables of one resize, owned by the resampler for one call.
struct RESIZE_WEIGHTS {
    double x_ratio = 1.0;       // source width / target width
    double y_ratio = 1.0;
    int mode = RESIZE_NEAREST;  // effective mode of the pass being run
    bool column_pass = false;   // false: the row pass (changes the width)
    std::vector<double> x_positions;  // source position of each target column
    std::vector<double> y_positions;
    std::vector<int> x_nearest, y_nearest;  // nearest mode
    RESIZE_AXIS x_axis, y_axis;
};

// Resizes `source` (a valid 8- or 16-bit image with pixels) into `target`, which
// is created width x height with the source's channels and depth. False for
// invalid arguments (float images included), allocation or executor failure;
// never throws.
bool ResizeImage(const CImageDataInfo& source, CImageDataInfo& target, int width, int height,
                 int mode, ProgressCallback progress);

// Raw-buffer resamplers. The target stride is buffer_size / target height, which
// must divide it and hold a row. Equal sizes copy the rows. Two-pass modes run
// the width first into a buffer of target width x source height, then the
// height; mode 6 runs Lanczos in the column pass only when the row pass did.
using ResizePixelsFunction = bool(int source_width, int source_height, int channels,
                                  int source_stride, const void* source_pixels, int target_width,
                                  int target_height, void* target_pixels, size_t buffer_size,
                                  int mode, ProgressCallback progress);
ResizePixelsFunction ResizePixels16;
ResizePixelsFunction ResizePixels8;

// Fills the tables of `weights.mode` for the pass `weights.column_pass` (mode 2:
// both axes). Positions and ratios must be set.
void BuildResizeWeights(int source_width, int source_height, int target_width,
                        int target_height, RESIZE_WEIGHTS& weights);

// Band callbacks of the pair executor; user data: the RESIZE_WEIGHTS.
bool ResizeRows16(int band, const IntRect* rect, int width, int height, int channels,
                  int bytes_per_pixel, int stride, unsigned char* pixels, int source_width,
                  int source_height, int source_channels, int source_bytes_per_pixel,
                  int source_stride, const unsigned char* source_pixels, int source_x,
                  int source_y, void* user_data, const CSelectedRegion* region, int region_x,
                  int region_y, ProgressCallback progress);
bool ResizeRows8(int band, const IntRect* rect, int width, int height, int channels,
                 int bytes_per_pixel, int stride, unsigned char* pixels, int source_width,
                 int source_height, int source_channels, int source_bytes_per_pixel,
                 int source_stride, const unsigned char* source_pixels, int source_x,
                 int source_y, void* user_data, const CSelectedRegion* region, int region_x,
                 int region_y, ProgressCallback progress);

// One anti-aliased disc of radius r: (2c + 1)^2 weights, 100 inside, 0 outside,
// a linear edge one pixel wide; offsets index each cell from the centre cell of
// a row-major grid of that width. An empty entry has size 0 and half size -1.
struct DISC_KERNEL {
    int* weights = nullptr;
    int* offsets = nullptr;
    int width = 0;
    int height = 0;
    int half_width = -1;
    int half_height = -1;
};
void InitDiscKernel(DISC_KERNEL& kernel);
void FreeDiscKernel(DISC_KERNEL& kernel);
// (Re)builds `kernel` for `radius` (at least 0.01). False when memory runs out
// (the entry is left empty).
bool BuildDiscKernel(DISC_KERNEL& kernel, double radius);

}  // namespace ImageProcess
