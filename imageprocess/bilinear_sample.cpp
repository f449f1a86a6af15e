// Bilinear sampling with 16-bit fixed-point weights. The point and the weights are
// taken in single precision, and the weights rounded one by one, so that they can
// sum to a little more than 65536: the sums are kept in 64 bits and saturated.
#include "imageprocess/bilinear_sample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imageprocess/row_executor.h"

namespace ImageProcess {
namespace {

// Reflects an index into 0..size-1 (-1 -> 0, size -> size - 1), with period 2 x size.
int Mirror(int64_t k, int size) {
    const int64_t period = 2 * int64_t(size);
    int64_t m = k % period;
    if (m < 0) m += period;
    return static_cast<int>(m < size ? m : period - m - 1);
}

// Keeps the index arithmetic defined for any point, however far off or not a number.
float SafeCoordinate(double v) { return static_cast<float>(std::fmin(std::fmax(v, -1e9), 1e9)); }

template <typename T>
void SampleBilinear(int width, int height, int channels, int stride, const void* pixels, double x,
                    double y, T* out, const T* fill) {
    if (width <= 0 || height <= 0 || channels <= 0 || !pixels) return;
    const float xf = SafeCoordinate(x), yf = SafeCoordinate(y);
    const float x_floor = std::floor(xf), y_floor = std::floor(yf);
    const float fx = xf - x_floor, fy = yf - y_floor;
    const int64_t x0 = static_cast<int64_t>(x_floor), y0 = static_cast<int64_t>(y_floor);
    const uint64_t w[4] = {
        static_cast<uint64_t>(std::lrint((1.0f - fx) * (1.0f - fy) * 65536.0f)),
        static_cast<uint64_t>(std::lrint(fx * (1.0f - fy) * 65536.0f)),
        static_cast<uint64_t>(std::lrint((1.0f - fx) * fy * 65536.0f)),
        static_cast<uint64_t>(std::lrint(fx * fy * 65536.0f)),
    };
    // Corners in the order of the weights: (x0, y0), (x1, y0), (x0, y1), (x1, y1).
    const T* corner[4];
    for (int k = 0; k < 4; ++k) {
        int64_t cx = x0 + (k & 1), cy = y0 + (k >> 1);
        if (fill) {
            if (cx < 0 || cy < 0 || cx >= width || cy >= height) {
                corner[k] = fill;
                continue;
            }
        } else {
            cx = Mirror(cx, width);
            cy = Mirror(cy, height);
        }
        corner[k] = reinterpret_cast<const T*>(RowAddress(pixels, stride, height, int(cy))) +
                    size_t(cx) * channels;
    }
    constexpr uint64_t kMax = (uint64_t(1) << (8 * sizeof(T))) - 1;
    for (int c = 0; c < channels; ++c) {
        const uint64_t sum = w[0] * corner[0][c] + w[1] * corner[1][c] + w[2] * corner[2][c] +
                             w[3] * corner[3][c] + 32768;
        out[c] = static_cast<T>(std::min(sum >> 16, kMax));
    }
}

}  // namespace

void SampleBilinear16(int width, int height, int channels, int stride, const void* pixels, double x,
                      double y, unsigned short* out, const unsigned short* fill) {
    SampleBilinear(width, height, channels, stride, pixels, x, y, out, fill);
}

void SampleBilinear8(int width, int height, int bytes_per_pixel, int stride, const void* pixels,
                     double x, double y, unsigned char* out) {
    SampleBilinear<unsigned char>(width, height, bytes_per_pixel, stride, pixels, x, y, out,
                                  nullptr);
}

}  // namespace ImageProcess
