/*
 * Computes a picture from formulas alone, with no file and no stored state. MakePresetSampleImage
 * gets the colour of each pixel from PixelAt and stores it as three bytes in BGR order. PixelAt
 * works from back to front: a height band gives the base colour, then the path and the house
 * replace it.
 */
#include "editor/presets/preset_sample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

struct Rgb {
    double r, g, b;
};

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
    // PixelAt passes values outside 0..1 and relies on this clamp to get a plain end colour.
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A fixed, smooth pseudo-random value in 0..1 (the meadow's texture).
double Grain(int x, int y) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

Rgb PixelAt(int x, int y) {
    const double u = x / double(kPresetSampleWidth), v = y / double(kPresetSampleHeight);
    const double far_ridge = 0.48 - 0.06 * std::sin(u * 7.0 + 0.6) - 0.03 * std::sin(u * 17.0);
    const double near_ridge = 0.62 - 0.05 * std::sin(u * 4.0 + 2.0);
    Rgb c;
    if (v < far_ridge) {
        c = Mix({0.22, 0.42, 0.78}, {0.93, 0.84, 0.70}, v / far_ridge);  // sky to warm haze
        const double sun = std::hypot(u - 0.78, (v - 0.22) * 0.66);
        // At distance 0.045 this is half sun, half sky; beyond 0.09 the weight is negative and Mix
        // leaves the sky as it is.
        c = Mix(c, {1.0, 0.93, 0.74}, 1.0 - sun / 0.09);
    } else if (v < near_ridge) {
        c = Mix({0.42, 0.50, 0.62}, {0.30, 0.38, 0.42}, (v - far_ridge) / 0.15);  // distant hills
    } else {
        const double depth = (v - near_ridge) / (1.0 - near_ridge);
        c = Mix({0.45, 0.58, 0.22}, {0.16, 0.32, 0.08}, depth);  // meadow, darker in front
        // Each 2 x 2 block of pixels shares one grain, which scales its brightness by 0.85 to
        // 1.15.
        const double t = 0.85 + 0.3 * Grain(x / 2, y / 2);
        c = {c.r * t, c.g * t, c.b * t};
        const double path = std::fabs(u - (0.35 + 0.25 * depth * depth));
        if (path < 0.015 + 0.09 * depth) c = Mix({0.78, 0.64, 0.45}, {0.55, 0.42, 0.30}, depth);
    }
    // A red house with a dark roof on the hill.
    if (u > 0.16 && u < 0.28 && v > 0.56 && v < 0.70) c = {0.70, 0.12, 0.10};
    // The roof widens downwards: its half width is 0.02 near v = 0.50 and would reach 0.104 at
    // 0.56, but the u limits cut it to 0.08.
    if (u > 0.14 && u < 0.30 && v > 0.50 && v <= 0.56 && std::fabs(u - 0.22) < (v - 0.50) * 1.4 + 0.02)
        c = {0.22, 0.18, 0.18};
    // Must come after the walls, which cover the same area.
    if (u > 0.205 && u < 0.235 && v > 0.63 && v < 0.70) c = {0.95, 0.85, 0.55};  // lit door
    return c;
}

}  // namespace

void MakePresetSampleImage(CImageDataInfo& image) {
    if (!image.Create(kPresetSampleWidth, kPresetSampleHeight, 3, 1)) return;
    for (int y = 0; y < kPresetSampleHeight; ++y) {
        uint8_t* row = image.GetPixels() + int64_t(y) * image.stride;
        for (int x = 0; x < kPresetSampleWidth; ++x) {
            const Rgb c = PixelAt(x, y);
            const double bgr[3] = {c.b, c.g, c.r};
            for (int k = 0; k < 3; ++k)
                row[3 * x + k] = static_cast<uint8_t>(std::nearbyint(std::clamp(bgr[k], 0.0, 1.0) * 255.0));
        }
    }
}
