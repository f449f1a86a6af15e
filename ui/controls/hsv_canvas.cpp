/*
 * Maps between picker positions and HSV colours and fills pixel buffers through the same mappings,
 * so a picked point gets the colour painted there. The disc and strip builders take each pixel's
 * hue and saturation, or its value, from the mapping functions and write it through PutOpaque.
 * Nothing is kept between calls, and the caller owns the buffers.
 */
#include "ui/controls/hsv_canvas.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "imageprocess/geometry.h"
#include "utils/color_math.h"

namespace LVCTRL {

namespace {

void PutOpaque(uint8_t* p, double hue, double saturation, double value) {
    double r, g, b;
    HSVToRGB(hue, saturation, value, r, g, b);
    p[0] = static_cast<uint8_t>(std::nearbyint(std::clamp(b, 0.0, 1.0) * 255));
    p[1] = static_cast<uint8_t>(std::nearbyint(std::clamp(g, 0.0, 1.0) * 255));
    p[2] = static_cast<uint8_t>(std::nearbyint(std::clamp(r, 0.0, 1.0) * 255));
    p[3] = 255;
}

}  // namespace

void DiscPointToHueSaturation(double dx, double dy, int n, double& hue, double& saturation) {
    double degrees = CVector(dx, dy).GetAngle() * 180.0 / std::numbers::pi + 90.0;
    if (degrees >= 360.0) degrees -= 360.0;
    else if (degrees < 0.0) degrees += 360.0;
    hue = degrees;
    const double r = n / 2.0;
    saturation = r > 0 ? std::min(1.0, std::sqrt(dx * dx + dy * dy) / r) : 0.0;
}

double StripRowToValue(int a, int n) {
    if (a <= 0) return 1.0;
    if (a >= n - 1) return 0.0;
    // Rows 1 to n - 2 take the middles of n - 2 equal steps: with n = 258, row 100 gives 156.5 /
    // 256 = 0.611. The tests above let only n >= 3 reach this division.
    return (n - a - 1.5) / (n - 2);
}

int ValueToStripRow(double value, int n) {
    if (value >= 1.0) return 0;
    if (value <= 0.0) return n - 1;
    // Inverts StripRowToValue: for that row 100 the product is 99.5, and rounding up returns 100.
    return static_cast<int>(std::ceil((n - 2) * (1.0 - value)));
}

void BuildHsvDisc(uint8_t* pixels, int stride, int n, double value) {
    // The limit lies one pixel beyond the radius, so the rim has spare pixels under the ring drawn
    // around it; their saturation is capped at 1.
    const double c = (n - 1) / 2.0, r = n / 2.0, limit = (r + 1) * (r + 1);
    const auto row = [=](int y) {
        uint8_t* p = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        const double dy = y - c;
        for (int x = 0; x < n; ++x, p += 4) {
            const double dx = x - c;
            if (dx * dx + dy * dy > limit) {
                p[0] = p[1] = p[2] = p[3] = 0;
                continue;
            }
            double hue, saturation;
            DiscPointToHueSaturation(dx, dy, n, hue, saturation);
            PutOpaque(p, hue, saturation, value);
        }
    };
    if (n <= 1) {
        if (n == 1) row(0);
        return;
    }
    // Each row writes only its own pixels, so the rows need no order or locking.
    tbb::parallel_for(tbb::blocked_range<int>(0, n), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y) row(y);
    });
}

void BuildValueStrip(uint8_t* pixels, int stride, int n, double hue, double saturation) {
    for (int i = 0; i < n; ++i) PutOpaque(pixels + static_cast<std::ptrdiff_t>(i) * stride, hue, saturation, StripRowToValue(i, n));
}

}  // namespace LVCTRL
