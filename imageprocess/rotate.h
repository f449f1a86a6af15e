// Rotation by quarter turns, mirroring, and rotation by a free angle (the
// straighten tool) with an optional crop to the largest inner rectangle. Whole
// pixels are copied for the quarter turns and mirrors; the free rotation
// resamples bilinearly with weights in hundredths. All run on the row-band
// executor; raw forms honour negative (bottom-up) strides on both sides.
#pragma once

#include <cstddef>

#include "imageprocess/geometry.h"
#include "imageprocess/image_buffer.h"
#include "imageprocess/row_executor.h"

namespace ImageProcess {

enum : int {
    FLIP_LEFT_RIGHT = 0,  // columns reversed within each row
    FLIP_TOP_BOTTOM = 1,  // rows reversed
};

// Clockwise: source (x, y) goes to (H - 1 - y, x); counter-clockwise to
// (y, W - 1 - x). The target is created height x width in the source's format.
bool RotateImage90(const CImageDataInfo& source, CImageDataInfo& target, bool clockwise,
                   ProgressCallback progress);
bool RotateImage180(const CImageDataInfo& source, CImageDataInfo& target,
                    ProgressCallback progress);
// In place; the image is unchanged when the work fails.
bool FlipImage(CImageDataInfo& image, int direction, ProgressCallback progress);

// Rotates by `angle` degrees (clamped to -45..45; positive turns clockwise on
// screen), filling uncovered pixels with `colour` (COLORREF layout: red in the
// low byte; alpha 0). With `crop` the target is the largest centred rectangle
// with the image's own diagonals inside the rotated image, else the bounding box
// of the rotated image. Angle 0 copies. 8- and 16-bit images.
bool RotateImageByAngle(const CImageDataInfo& source, CImageDataInfo& target, double angle,
                        bool crop, unsigned int colour, ProgressCallback progress);
// Half the shorter of the two chords that the edges of the image rotated by `angle`
// cut from the unrotated image's diagonals through its centre: how far the largest
// centred rectangle of the image's proportions reaches along a diagonal.
double GetRotatedCropHalfDiagonal(int width, int height, double angle);
// The target size of that rotation.
void GetRotatedImageSize(int width, int height, int& out_width, int& out_height, double angle,
                         bool crop);

// Raw forms. 90: the target stride is buffer_size / source width (must divide it
// and hold a target row); 180: buffer_size / source height. Flip works in place
// through a private copy; buffer_size must hold the image.
using RotatePixels90Function = bool(int width, int height, int channels, int stride,
                                    const void* pixels, void* target, size_t buffer_size,
                                    bool clockwise, ProgressCallback progress);
RotatePixels90Function RotatePixels90_16, RotatePixels90_8;
using RotatePixels180Function = bool(int width, int height, int channels, int stride,
                                     const void* pixels, void* target, size_t buffer_size,
                                     ProgressCallback progress);
RotatePixels180Function RotatePixels180_16, RotatePixels180_8;
using FlipPixelsFunction = bool(int width, int height, int channels, int stride, void* pixels,
                                size_t buffer_size, int direction, ProgressCallback progress);
FlipPixelsFunction FlipPixels16, FlipPixels8;

}  // namespace ImageProcess
