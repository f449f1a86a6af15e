#include "editor/panels/targeted_color.h"

#include <algorithm>
#include <cmath>

int ColorRangeOfHue(double hue) {
    // The upper ends of ranges 0-6 on the 16-bit circle.
    static constexpr int kEnds[kColorRangeCount - 1] = {6372, 10012, 16384, 30037, 40960, 50972, 58254};
    const int v = static_cast<int>(std::nearbyint(hue * 65536.0 / 360.0)) & 0xFFFF;
    int k = 0;
    while (k < kColorRangeCount - 1 && v >= kEnds[k]) ++k;
    return k;
}

bool TargetedColorWeights(double r, double g, double b, double& hue, TARGETED_COLOR_WEIGHTS& weights) {
    const double maximum = std::max({r, g, b}), minimum = std::min({r, g, b});
    if (maximum == minimum || (maximum - minimum) / maximum <= 0.02) return false;
    const double chroma = maximum - minimum;
    double h = maximum == r ? (g - b) / chroma : maximum == g ? (b - r) / chroma + 2.0 : (r - g) / chroma + 4.0;
    h *= 60.0;
    if (h < 0.0) h += 360.0;
    if (h >= 360.0) h -= 360.0;
    hue = h;

    const int k = ColorRangeOfHue(h);
    const int n = (k + 1) % kColorRangeCount;
    // The 16-bit rounding puts a hue a hair below a range's start (or just below 360,
    // for red) into that range: it counts as lying at the start, so that both shares
    // stay between 0 and 1.
    if (k == 0 && h >= kColorRangeStart[kColorRangeCount - 1]) h -= 360.0;
    const double next_start = n == 0 ? 360.0 : kColorRangeStart[n];
    const double d_this = std::max(0.0, h - kColorRangeStart[k]);
    const double d_next = std::max(0.0, next_start - h);

    std::fill(std::begin(weights.weight), std::end(weights.weight), 0.0);
    if (d_next >= d_this) {
        weights.weight[k] = 1.0;
        weights.weight[n] = d_next > 0.0 ? d_this / d_next : 0.0;
        weights.nearest = k;
    } else {
        weights.weight[k] = d_next / d_this;
        weights.weight[n] = 1.0;
        weights.nearest = n;
    }
    return true;
}
