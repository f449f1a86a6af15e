// Lens correction: barrel and pincushion distortion, vertical and horizontal
// keystone, a small rotation and the scale, applied by remapping every target
// pixel through one geometric transform, optionally with the scale grown until
// no target border pixel maps outside the source. 16-bit images and masks.
#pragma once

#include "imageprocess/geometry.h"
#include "imageprocess/image_buffer.h"

namespace ImageProcess {

struct LENS_CORRECTION_PARAMS {
    bool constrain_scale = false;      // grow the scale until no border pixel maps outside
    double distortion = 0.0;           // > 0 magnifies the middle against the corners
    double vertical = 0.0;             // vertical perspective, signed
    double horizontal = 0.0;           // horizontal perspective, signed
    double rotation = 0.0;             // degrees
    double scale = 1.0;                // 1 = unchanged
    double fill[3] = {0.0, 0.0, 0.0};  // red, green, blue 0..1 where nothing maps
};

// The transform for an image of one size.
struct LENS_TRANSFORM {
    double cx = 0, cy = 0;  // the centre, (size - 1) / 2
    double sin_t = 0, cos_t = 1;
    double scale = 1;
    double v = 0, v_abs = 0, v_span = 0;  // vertical perspective, (|v| + 1) x height
    double h = 0, h_abs = 0, h_span = 0;  // horizontal perspective, (|h| + 1) x width
    double k = 0, radius2 = 0, k1 = 1;    // distortion / 5, half diagonal squared, k + 1
    double fill[3] = {0, 0, 0};           // red, green, blue
};

// Parameters the transform can use: all finite, scale not 0, distortion not -5
// (where the mapping would divide by zero).
bool IsUsableLensCorrection(const LENS_CORRECTION_PARAMS& params);

// Fills the transform for width x height; with constrain scale, grows the
// scale in steps of 0.01 (at most by 100) until the border maps inside.
void SetupLensTransform(LENS_TRANSFORM& transform, const LENS_CORRECTION_PARAMS& params, int width,
                        int height);

// The source position of the target point at offset (dx, dy) from the centre.
// False when the point lies beyond the perspective's horizon, with no source.
bool MapLensPoint(double& source_x, double& source_y, double dx, double dy,
                  const LENS_TRANSFORM& transform);

// Remaps `source` into `target`, which must already have its size and format
// (16-bit, 1, 3 or 4 channels). False, target untouched, for an invalid source,
// a target that does not match, or unusable parameters; else the executor's
// result.
bool ApplyLensCorrection(CImageDataInfo& target, const CImageDataInfo& source,
                         const LENS_CORRECTION_PARAMS& params, ProgressCallback progress);

// The band callback of the 16-bit pair executor; user data: the transform.
// Each target pixel is the bilinear sample of the source at its mapped place
// (plus the source's placement), neighbours outside giving the fill colour.
bool LensRemapRows(int band, const IntRect* rect, int width, int height, int channels,
                   int bytes_per_pixel, int stride, unsigned char* pixels, int source_width,
                   int source_height, int source_channels, int source_bytes_per_pixel,
                   int source_stride, const unsigned char* source_pixels, int source_x,
                   int source_y, void* user_data, const CSelectedRegion* region, int region_x,
                   int region_y, ProgressCallback progress);

}  // namespace ImageProcess
