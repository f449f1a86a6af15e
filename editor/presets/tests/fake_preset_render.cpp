/*
 * Imitates a preset's effect with plain arithmetic on display values, one pixel at a time. Each
 * channel is scaled to 0..1, then passes through exposure and white balance, contrast, saturation
 * and vignetting in that order. Intermediate values may leave 0..1 and are limited only when
 * written as 8 bits.
 */
#include "editor/presets/tests/fake_preset_render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

bool FakePresetRender(const CImageDataInfo& source, const GlobalAdjustments& s, CImageDataInfo& out) {
    if (!source.IsValid(true) || source.channels < 3 || source.bytes_per_channel > 2) return false;
    if (!out.Create(source.width, source.height, 3, 1)) return false;
    // Dividing by a display gamma of 2.2 turns stops of light into a factor for display values:
    // one stop multiplies by about 1.37, not 2.
    const double gain = std::pow(2.0, std::clamp<double>(s.exposure, -5, 5) / 2.2);
    const double contrast = 1.0 + s.contrast / 100.0;
    // Mode 3 is black and white: a factor of 0 leaves all three channels equal to luma.
    const double saturation = s.color_type == 3 ? 0.0 : 1.0 + (s.saturation + 0.6 * s.vibrance) / 100.0;
    const double warm = s.temp / 400.0, tint = s.tint / 400.0;
    const double vignette = s.vignetting / 100.0;
    for (int y = 0; y < source.height; ++y) {
        const uint8_t* in = source.GetPixels() + int64_t(y) * source.stride;
        uint8_t* to = out.GetPixels() + int64_t(y) * out.stride;
        for (int x = 0; x < source.width; ++x) {
            double bgr[3];
            for (int k = 0; k < 3; ++k) {
                const int i = x * source.channels + k;
                bgr[k] = source.bytes_per_channel == 2 ? reinterpret_cast<const uint16_t*>(in)[i] / 65535.0
                                                       : in[i] / 255.0;
            }
            double b = bgr[0] * gain - warm, g = bgr[1] * gain - tint, r = bgr[2] * gain + warm;
            b = (b - 0.5) * contrast + 0.5;
            g = (g - 0.5) * contrast + 0.5;
            r = (r - 0.5) * contrast + 0.5;
            const double luma = 0.114 * b + 0.587 * g + 0.299 * r;
            b = luma + (b - luma) * saturation;
            g = luma + (g - luma) * saturation;
            r = luma + (r - luma) * saturation;
            const double dx = x / double(source.width) - 0.5, dy = y / double(source.height) - 0.5;
            // The sum of squares is 0 in the centre and 0.5 at the corner, so a vignetting of -100
            // takes the corner to black and leaves the centre alone.
            const double edge = 1.0 + vignette * std::min(1.0, 2.0 * (dx * dx + dy * dy));
            const double v[3] = {b * edge, g * edge, r * edge};
            for (int k = 0; k < 3; ++k)
                to[3 * x + k] = static_cast<uint8_t>(std::nearbyint(std::clamp(v[k], 0.0, 1.0) * 255.0));
        }
    }
    return true;
}
