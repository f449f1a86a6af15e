/*
 * Both conversions split a colour into its largest component, its chroma (largest minus smallest)
 * and a hue position counted in 60-degree sectors.
 */
#include "utils/color_math.h"

#include <algorithm>
#include <cmath>

void HSVToRGB(double hue, double saturation, double value, double& red, double& green, double& blue) {
    double sector = std::fmod(hue / 60.0, 6.0);
    if (sector < 0.0) sector += 6.0;
    const double chroma = value * saturation;
    // The middle component rises and falls within each pair of sectors: hue 90 gives sector 1.5
    // and x = chroma / 2.
    const double x = chroma * (1.0 - std::fabs(std::fmod(sector, 2.0) - 1.0));
    double r = 0.0, g = 0.0, b = 0.0;
    // A tiny negative hue plus 6.0 can round to exactly 6.0; the cap puts it in the last sector,
    // where x is 0, giving red.
    switch (std::min(static_cast<int>(sector), 5)) {
        case 0: r = chroma; g = x; break;
        case 1: r = x; g = chroma; break;
        case 2: g = chroma; b = x; break;
        case 3: g = x; b = chroma; break;
        case 4: r = x; b = chroma; break;
        default: r = chroma; b = x; break;
    }
    const double m = value - chroma;
    red = r + m;
    green = g + m;
    blue = b + m;
}

void RGBToHSV(double red, double green, double blue, double& hue, double& saturation, double& value) {
    const double maximum = std::max({red, green, blue});
    const double minimum = std::min({red, green, blue});
    value = maximum;
    if (maximum == minimum) {
        hue = 0.0;
        saturation = 0.0;
        return;
    }
    const double chroma = maximum - minimum;
    saturation = maximum > 0.0 ? chroma / maximum : 0.0;
    if (red == maximum)
        hue = 60.0 * ((green - blue) / chroma);
    else if (green == maximum)
        hue = 60.0 * ((blue - red) / chroma + 2.0);
    else
        hue = 60.0 * ((red - green) / chroma + 4.0);
    if (hue < 0.0) hue += 360.0;
    // Adding 360 to a tiny negative hue can round to 360 itself.
    if (hue >= 360.0) hue -= 360.0;
}
