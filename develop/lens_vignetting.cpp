/*
 * Scales each pixel's colours by a gain that sets in with distance from the image centre.
 * ApplyLensVignetting checks the images and settings, turns them into one Vignette and hands it to
 * ParallelRowsPair with the VignetteRows instance for the sample depth. The row callback only
 * reads that Vignette and the source, so bands share no changing state.
 */
#include "develop/lens_vignetting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imageprocess/data_tables.h"
#include "imageprocess/row_executor.h"

namespace ImageProcess {
namespace {

struct Vignette {
    // The squared inner radius lets pixels within it be recognised without a square root.
    float gain, cx, cy, inner, inner2, ramp_length;
    const uint16_t* ramp;
};

template <typename T>
bool VignetteRows(int, const IntRect* rect, int, int height, int channels, int, int stride,
                  unsigned char* pixels, int, int source_height, int, int, int source_stride,
                  const unsigned char* source_pixels, int, int, void* user_data,
                  const CSelectedRegion*, int, int, ProgressCallback) {
    const Vignette& v = *static_cast<const Vignette*>(user_data);
    // 64 bits are needed below: 65535 x 65535 alone overflows a 32-bit int, and the gain can reach
    // 4.
    constexpr int64_t kMax = sizeof(T) == 1 ? 255 : 65535;
    const int colours = channels < 3 ? 1 : 3;
    for (int y = rect->top; y < rect->bottom; ++y) {
        T* row = reinterpret_cast<T*>(RowAddress(pixels, stride, height, y));
        const T* in =
            reinterpret_cast<const T*>(RowAddress(source_pixels, source_stride, source_height, y));
        const float dy = float(y) - v.cy;
        for (int x = rect->left; x < rect->right; ++x) {
            const float dx = float(x) - v.cx;
            const float d2 = dx * dx + dy * dy;
            T* out = row + size_t(x) * channels;
            const T* from = in + size_t(x) * channels;
            // This also catches the one pixel of a 1 x 1 image, whose ramp length of 0 would
            // otherwise be a divisor.
            if (d2 <= v.inner2) {
                std::copy(from, from + colours, out);
                continue;
            }
            // The last pixels may land a rounding error beyond the corner.
            const float position = (std::sqrt(d2) - v.inner) / v.ramp_length * 65535.0f;
            // The index reaches 65535, so the ramp must hold 65536 entries.
            const int64_t weight =
                v.ramp[int(std::clamp(std::nearbyint(position), 0.0f, 65535.0f))];
            for (int c = 0; c < colours; ++c) {
                const int64_t value = from[c];
                const int64_t scaled = int64_t(std::nearbyint(float(value) * v.gain));
                // Rounded blend, capped at the depth's maximum. With 8 bits, value 200, gain 2 and
                // weight 32768, the blend of 200 and 400 gives 300, stored as 255.
                out[c] =
                    T(std::min(kMax, (value * (65535 - weight) + weight * scaled + 32767) / 65535));
            }
        }
    }
    return true;
}

}  // namespace

bool ApplyLensVignetting(CImageDataInfo& target, const CImageDataInfo& source, float amount,
                         float range) {
    if (!target.IsValid(true) || !source.IsValid(true) || target.width != source.width ||
        target.height != source.height || target.channels != source.channels ||
        target.bytes_per_channel != source.bytes_per_channel || source.bytes_per_channel > 2)
        return false;
    // The comparisons are negated because not-a-number fails every comparison and so is rejected
    // here.
    if (!(std::fabs(amount) <= 1.0f) || !(range >= 0.0f && range <= 1.0f)) return false;
    // Tested after the checks, so bad arguments still fail, but before the table is needed.
    if (amount == 0.0f) return true;
    const DataTables* tables = GetDataTables();
    Vignette v;
    v.ramp = tables ? tables->Get<uint16_t>(DATA_SLOT_RAMP) : nullptr;
    if (!v.ramp) return false;
    v.gain = std::exp2(2.0f * amount);
    v.cx = float(source.width - 1) / 2.0f;
    v.cy = float(source.height - 1) / 2.0f;
    const float corner = std::sqrt(v.cx * v.cx + v.cy * v.cy);
    v.inner = (0.75f - 0.75f * range) * corner;
    v.inner2 = v.inner * v.inner;
    v.ramp_length = corner - v.inner;
    return ParallelRowsPair(
        source.bytes_per_channel == 2 ? VignetteRows<uint16_t> : VignetteRows<uint8_t>, true,
        target, source, 0, 0, &v, nullptr, 0, 0, nullptr);
}

}  // namespace ImageProcess
