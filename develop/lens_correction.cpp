/*
 * Corrects distortion, perspective, rotation and scale by working backwards: for each target pixel
 * it computes the source position that belongs there and samples the source at that point. The
 * parameters are checked first and turned once into a transform, which the row function then reads
 * through user_data. The same mapping serves the optional search for a scale at which the borders
 * of the target fall inside the source.
 */
#include "develop/lens_correction.h"

#include <algorithm>
#include <cmath>

#include "imageprocess/bilinear_sample.h"
#include "imageprocess/row_executor.h"

namespace ImageProcess {
namespace {

// The constrain-scale search gives up beyond this many steps of 0.01.
constexpr int kMaxScaleSteps = 10000;

bool MapsInside(const LENS_TRANSFORM& t, double dx, double dy, int width, int height) {
    double x, y;
    if (!MapLensPoint(x, y, dx, dy, t)) return false;
    return x >= 0 && y >= 0 && x <= width - 1 && y <= height - 1;
}

// One perspective step along an axis: the point shrinks towards the centre by
// its distance from the edge that keeps its size (the near edge for a positive
// amount). False beyond the horizon, where nothing maps.
bool Perspective(double amount, double along, double centre, double span, double magnitude,
                 double& x, double& y) {
    // With amount 1, height 101 and centre 50, the span is 202: the edge at -50 has f = 0 and
    // keeps its size, while the one at 50 has g = 100 / 202 + 1, about 1.5. As along is a copy,
    // changing x or y does not disturb it.
    const double f = amount > 0 ? along + centre : centre - along;
    const double g = f / span * magnitude + 1.0;
    if (!(g > 0.0)) return false;
    x /= g;
    y /= g;
    return true;
}

}  // namespace

bool IsUsableLensCorrection(const LENS_CORRECTION_PARAMS& p) {
    for (double v : {p.distortion, p.vertical, p.horizontal, p.rotation, p.scale, p.fill[0],
                     p.fill[1], p.fill[2]})
        if (!std::isfinite(v)) return false;
    // Both values are divisors in MapLensPoint; a distortion of -5 would make the second one zero.
    return p.scale != 0.0 && p.distortion * 0.2 + 1.0 != 0.0;
}

bool MapLensPoint(double& source_x, double& source_y, double dx, double dy,
                  const LENS_TRANSFORM& t) {
    // Dividing by the scale enlarges the picture: at scale 2 an offset of 100 reads the source at
    // 50. The order of the steps matters, since each works on the result of the one before.
    double x = (t.cos_t * dx - t.sin_t * dy) / t.scale;
    double y = (t.cos_t * dy + t.sin_t * dx) / t.scale;
    if (t.v != 0.0 && !Perspective(t.v, y, t.cy, t.v_span, t.v_abs, x, y)) return false;
    if (t.h != 0.0 && !Perspective(t.h, x, t.cx, t.h_span, t.h_abs, x, y)) return false;
    if (t.k != 0.0 && t.radius2 > 0.0) {
        const double r2 = x * x + y * y;
        if (r2 <= t.radius2) {
            // At the corner radius the factor is (k + 1) / k1 = 1, so the corners stay put and the
            // change to the untouched area beyond is smooth. With k = 0.2 the factor near the
            // centre is about 0.83.
            const double g = (t.k * r2 / t.radius2 + 1.0) / t.k1;
            x *= g;
            y *= g;
        }
    }
    source_x = x + t.cx;
    source_y = y + t.cy;
    return true;
}

void SetupLensTransform(LENS_TRANSFORM& t, const LENS_CORRECTION_PARAMS& p, int width, int height) {
    t.cx = (width - 1) / 2.0;
    t.cy = (height - 1) / 2.0;
    const double theta = -p.rotation * M_PI / 180.0;
    t.sin_t = std::sin(theta);
    t.cos_t = std::cos(theta);
    t.scale = p.scale;
    t.v = p.vertical;
    t.v_abs = std::fabs(p.vertical);
    t.v_span = (t.v_abs + 1.0) * height;
    t.h = p.horizontal;
    t.h_abs = std::fabs(p.horizontal);
    t.h_span = (t.h_abs + 1.0) * width;
    t.k = p.distortion * 0.2;
    t.radius2 = t.cx * t.cx + t.cy * t.cy;
    t.k1 = t.k + 1.0;
    for (int c = 0; c < 3; ++c) t.fill[c] = p.fill[c];
    if (!p.constrain_scale) return;
    int steps = 0;
    // The step count is shared by all calls, so the scale grows by 100 at most. MapsInside reads
    // the transform as it stands, so its other fields must be set before the search.
    auto grow_until = [&](double dx0, double dy0, double dx1, double dy1) {
        while (steps < kMaxScaleSteps && (!MapsInside(t, dx0, dy0, width, height) ||
                                          !MapsInside(t, dx1, dy1, width, height))) {
            t.scale += 0.01;
            ++steps;
        }
    };
    for (int i = 0; i < width; ++i) grow_until(i - t.cx, -t.cy, i - t.cx, t.cy);
    for (int j = 0; j < height; ++j) grow_until(-t.cx, j - t.cy, t.cx, j - t.cy);
}

bool LensRemapRows(int, const IntRect* rect, int, int height, int channels, int, int stride,
                   unsigned char* pixels, int source_width, int source_height, int source_channels,
                   int, int source_stride, const unsigned char* source_pixels, int source_x,
                   int source_y, void* user_data, const CSelectedRegion*, int, int,
                   ProgressCallback progress) {
    const LENS_TRANSFORM& t = *static_cast<const LENS_TRANSFORM*>(user_data);
    if (source_channels != channels) return false;
    // The fourth entry stays 0, so a fourth channel is filled with 0.
    uint16_t fill[4] = {0, 0, 0, 0};
    for (int c = 0; c < 3; ++c)  // blue, green, red from red, green, blue
        fill[c] = uint16_t(std::nearbyint(std::clamp(t.fill[2 - c], 0.0, 1.0) * 65535.0));
    for (int y = rect->top; y < rect->bottom; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(RowAddress(pixels, stride, height, y));
        for (int x = rect->left; x < rect->right; ++x) {
            uint16_t* out = row + size_t(x) * channels;
            double sx, sy;
            // The mapping fails only past the perspective horizon, where the pixel takes the fill
            // colour directly.
            if (MapLensPoint(sx, sy, x - t.cx, y - t.cy, t))
                SampleBilinear16(source_width, source_height, channels, source_stride,
                                 source_pixels, sx + source_x, sy + source_y, out, fill);
            else
                std::copy(fill, fill + channels, out);
        }
        if (progress) progress(y - rect->top + 1, rect->bottom - rect->top);
    }
    return true;
}

bool ApplyLensCorrection(CImageDataInfo& target, const CImageDataInfo& source,
                         const LENS_CORRECTION_PARAMS& params, ProgressCallback progress) {
    // Equal sizes are needed because the transform uses one centre both for target offsets and for
    // source positions.
    if (!source.IsValid(true) || source.bytes_per_channel != 2 || !target.IsValid(true) ||
        target.width != source.width || target.height != source.height ||
        target.channels != source.channels || target.bytes_per_channel != 2 ||
        !IsUsableLensCorrection(params))
        return false;
    LENS_TRANSFORM transform;
    SetupLensTransform(transform, params, target.width, target.height);
    return ParallelRowsPair16From16(LensRemapRows, true, target.width, target.height,
                                    target.channels, target.stride, target.GetPixels(),
                                    source.width, source.height, source.channels, source.stride,
                                    source.GetPixels(), 0, 0, &transform, nullptr, 0, 0, progress);
}

}  // namespace ImageProcess
