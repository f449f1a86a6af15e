// Fixtures shared by the blur and feathering suites: smooth test pictures in any
// sample format, a double-precision Gaussian to compare against, and sample access.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imageprocess/image_buffer.h"

namespace blur_test {

// Float samples count 1.0 as full scale; any size other than 1 or 2 is taken as float here and in
// the accessors below.
inline double FullScale(int bytes_per_channel) {
    return bytes_per_channel == 1 ? 255.0 : bytes_per_channel == 2 ? 65535.0 : 1.0;
}

inline double GetSample(const CImageDataInfo& image, int x, int y, int c) {
    // The stride is in bytes, so the row is found on the byte pointer before the cast to the
    // sample type.
    const unsigned char* p = image.GetPixels() + int64_t(y) * image.stride;
    // This index counts samples, not bytes: x = 2, c = 1 with three channels is sample 7, which is
    // byte 14 of a 16-bit row.
    const int64_t i = int64_t(x) * image.channels + c;
    switch (image.bytes_per_channel) {
        case 1: return p[i];
        case 2: return reinterpret_cast<const uint16_t*>(p)[i];
        default: return reinterpret_cast<const float*>(p)[i];
    }
}

// Nothing clamps v, so the caller must keep it between 0 and FullScale for integer samples; a
// float sample is stored unrounded.
inline void SetSample(CImageDataInfo& image, int x, int y, int c, double v) {
    unsigned char* p = image.GetPixels() + int64_t(y) * image.stride;
    const int64_t i = int64_t(x) * image.channels + c;
    switch (image.bytes_per_channel) {
        case 1: p[i] = static_cast<uint8_t>(std::nearbyint(v)); break;
        case 2: reinterpret_cast<uint16_t*>(p)[i] = static_cast<uint16_t>(std::nearbyint(v)); break;
        default: reinterpret_cast<float*>(p)[i] = static_cast<float>(v); break;
    }
}

// A smooth picture with detail at several scales, different in every channel,
// spanning most of the sample range.
inline void Paint(CImageDataInfo& image) {
    const double full = FullScale(image.bytes_per_channel);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < image.channels; ++c) {
                // The amplitudes add up to 0.48 around 0.5, so v stays within 0.02 to 0.98 and no
                // depth can overflow in SetSample.
                const double v = 0.5 + 0.25 * std::sin(x / (5.0 + 3 * c) + y / 17.0) +
                                 0.15 * std::cos(y / (4.0 + c) - x / 29.0) +
                                 0.08 * std::sin((x * 3 + y * 5 + c) / 2.3);
                SetSample(image, x, y, c, v * full);
            }
}

// Separable Gaussian of `sigma` in double with the edge samples repeated.
inline std::vector<double> ReferenceGaussian(const CImageDataInfo& image, double sigma) {
    const int w = image.width, h = image.height, ch = image.channels;
    // At six sigma a weight is down to exp(-18), about 1.5e-8, so the cut does not show. Sigma 10
    // gives r = 61 and 123 weights. Sigma must be above zero, as it divides below.
    const int r = static_cast<int>(std::ceil(6 * sigma)) + 1;
    std::vector<double> k(2 * r + 1);
    double sum = 0;
    for (int i = -r; i <= r; ++i) sum += k[i + r] = std::exp(-0.5 * i * i / (sigma * sigma));
    // Weights that sum to 1 keep a flat picture at its level.
    for (double& v : k) v /= sum;
    std::vector<double> rows(size_t(w) * h * ch), out(rows.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < ch; ++c) {
                double s = 0;
                // Clamping the column repeats the edge: at x = 0 the offsets -r to 0 all read
                // column 0.
                for (int i = -r; i <= r; ++i)
                    s += k[i + r] * GetSample(image, std::clamp(x + i, 0, w - 1), y, c);
                rows[(size_t(y) * w + x) * ch + c] = s;
            }
    // The vertical pass reads the unrounded doubles of the first pass, so the reference carries no
    // rounding to the image's depth.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < ch; ++c) {
                double s = 0;
                for (int i = -r; i <= r; ++i)
                    s += k[i + r] * rows[(size_t(std::clamp(y + i, 0, h - 1)) * w + x) * ch + c];
                out[(size_t(y) * w + x) * ch + c] = s;
            }
    return out;
}

// Largest difference between the image and the reference, in units of full scale.
inline double MaxError(const CImageDataInfo& image, const std::vector<double>& reference) {
    double worst = 0;
    // Dividing by full scale lets one tolerance serve all depths: one 8-bit level counts as about
    // 0.0039. The reference must have the image's size and channels, packed without padding.
    const double full = FullScale(image.bytes_per_channel);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < image.channels; ++c)
                worst = std::max(worst, std::fabs(GetSample(image, x, y, c) -
                                                  reference[(size_t(y) * image.width + x) *
                                                                image.channels + c]) / full);
    return worst;
}

// Same samples (row padding ignored).
inline bool SamePixels(const CImageDataInfo& a, const CImageDataInfo& b) {
    if (a.width != b.width || a.height != b.height || a.channels != b.channels ||
        a.bytes_per_channel != b.bytes_per_channel)
        return false;
    // Rows are compared one at a time because the two strides may differ. The comparison is of
    // bits, so float 0.0 and -0.0 count as different.
    const size_t row = size_t(a.width) * a.channels * a.bytes_per_channel;
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.GetPixels() + int64_t(y) * a.stride, b.GetPixels() + int64_t(y) * b.stride,
                        row) != 0)
            return false;
    return true;
}

}  // namespace blur_test
