// Fixed-point HSV of the composite stage: hue 0..65535 for 0..360 degrees (a
// 60-degree sector is 10923, 120 degrees 21845), saturation and value 0..65535.
// Products of two 16-bit values are formed in 64 bits.
#pragma once

#include <cstdint>

namespace ImageProcess {

// The hue of (R, G, B) with max = the largest channel and d = max - min > 0.
// A hue that reaches 65536 (a red just short of 360 degrees) wraps to 0.
inline int RgbToHue16(int r, int g, int b, int max, int d) {
    const int64_t n = 6 * int64_t(d), half = n / 2;
    int64_t hue;
    if (max == r) {
        hue = g >= b ? (half + int64_t(g - b) * 65535) / n : 65536 - (half + int64_t(b - g) * 65535) / n;
    } else if (max == g) {
        hue = b >= r ? 21845 + (half + int64_t(b - r) * 65535) / n
                     : 21845 - (half + int64_t(r - b) * 65535) / n;
    } else {
        hue = r >= g ? 43691 + (half + int64_t(r - g) * 65535) / n
                     : 43691 - (half + int64_t(g - r) * 65535) / n;
    }
    return int(hue & 0xFFFF);
}

// (R, G, B) of a hue, saturation and value.
inline void HsvToRgb16(int h, int s, int v, int& r, int& g, int& b) {
    const int c = int((int64_t(s) * v + 32767) / 65535);
    const int three_h = 3 * h;
    const int sector = (three_h * 2) >> 16;
    const int t = (sector & 1) ? 32768 * (sector + 1) - three_h : three_h - 32768 * sector;
    const int x = int((int64_t(c) * t + 16384) >> 15);
    switch (sector) {
        case 0: r = c, g = x, b = 0; break;
        case 1: r = x, g = c, b = 0; break;
        case 2: r = 0, g = c, b = x; break;
        case 3: r = 0, g = x, b = c; break;
        case 4: r = x, g = 0, b = c; break;
        default: r = c, g = 0, b = x; break;
    }
    const int m = v - c;
    r += m;
    g += m;
    b += m;
}

}  // namespace ImageProcess
