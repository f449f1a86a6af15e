/*
 * Turns brush settings and pointer positions into pixel weights, and those weights into changes of
 * a 16-bit mask. A built stamp is centred on the origin; the caller moves it through x and y
 * before BlendStamp, which picks an instance of Blend by the image's sample size. With a colour
 * range, Blend sends each pixel the stamp touches through PixelYCbCr and RangeWeight before
 * MoveTowards changes the canvas. Nothing is kept between calls.
 */
#include "imageview/tools/brush_stamp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace LVCTRL::IMGWND_TOOL {

namespace {

// n / 32768 rounded half away from zero.
int32_t RoundShift15(int64_t n) { return n >= 0 ? int32_t((n + 16384) >> 15) : -int32_t((16384 - n) >> 15); }

// How far v lies outside [lo, hi] (0 inside).
int64_t Outside(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0); }

uint16_t* MaskRow(const CSelectedRegion& r, int y) { return reinterpret_cast<uint16_t*>(r.mask.GetPixelPtr(0, y)); }

// The weight a range lets through of stamp weight s at a colour, 0 when the colour
// lies too far from the range.
uint32_t RangeWeight(uint32_t s, const int32_t ycc[3], const int32_t* lo, const int32_t* hi) {
    // Luma may differ by 3276 at full weight and then fades to nothing at 10922; 7646 is the width
    // of that fade. With dy = 7099 a weight of 40000 becomes 3823 * 40000 / 7646 = 20000.
    const int64_t dy = Outside(ycc[0], lo[0], hi[0]);
    const int64_t dc = std::max(Outside(ycc[1], lo[1], hi[1]), Outside(ycc[2], lo[2], hi[2]));
    if (dy > 10922 || dc > 1820) return 0;
    uint64_t w = dy <= 3276 ? s : uint64_t(10922 - dy) * s / 7646;
    // The larger chroma distance fades on top of the luma fade, from full at 327 to 0 at 1820; the
    // two factors multiply.
    if (dc > 327) w = w * uint64_t(1820 - dc) / 1493;
    return uint32_t(w);
}

// Weighted mean rounded to the nearest: weight 0 gives c back, 65535 gives the target exactly, and
// c = 1000, target = 3000, w = 32768 gives 2000. A weight above 65535 would wrap the unsigned
// 65535 - w.
uint16_t MoveTowards(uint32_t c, uint32_t target, uint32_t w) {
    return uint16_t((uint64_t(65535 - w) * c + uint64_t(target) * w + 32767) / 65535);
}

template <typename Sample>
void Blend(CSelectedRegion& canvas, const CSelectedRegion& stamp, int erase, int opacity, const CImageDataInfo& colour,
           const uint16_t* tone_table, const int32_t* lo, const int32_t* hi) {
    if (!canvas.IsValid() || !stamp.IsValid()) return;
    const bool ranged = lo && hi;
    if (ranged && (!colour.IsValid(true) || colour.channels < 3)) return;
    const int x0 = std::max({canvas.x, stamp.x, 0});
    const int y0 = std::max({canvas.y, stamp.y, 0});
    const int x1 = std::min({canvas.x + canvas.mask.width, stamp.x + stamp.mask.width, colour.width});
    const int y1 = std::min({canvas.y + canvas.mask.height, stamp.y + stamp.mask.height, colour.height});
    if (x0 >= x1 || y0 >= y1) return;
    const uint32_t e = uint32_t(std::clamp(opacity, 0, 100)) * 65535 / 100;
    const uint32_t target = erase ? 65535 - e : e;
    for (int y = y0; y < y1; ++y) {
        uint16_t* c = MaskRow(canvas, y - canvas.y) + (x0 - canvas.x);
        const uint16_t* s = MaskRow(stamp, y - stamp.y) + (x0 - stamp.x);
        if (!ranged) {
            const uint32_t paint = erase ? 0 : e;
            for (int x = x0; x < x1; ++x, ++c, ++s) *c = MoveTowards(*c, paint, *s);
            continue;
        }
        const auto* px = reinterpret_cast<const Sample*>(colour.GetPixelPtr(x0, y));
        for (int x = x0; x < x1; ++x, ++c, ++s, px += colour.channels) {
            if (*s == 0) continue;
            // 257 stretches 8 bits to the full 16, as 255 * 257 = 65535, so the distances in
            // RangeWeight hold for both sample sizes.
            const unsigned widen = sizeof(Sample) == 1 ? 257 : 1;
            int32_t ycc[3];
            PixelYCbCr(px[0] * widen, px[1] * widen, px[2] * widen, tone_table, ycc);
            const uint32_t w = RangeWeight(*s, ycc, lo, hi);
            if (w) *c = MoveTowards(*c, target, w);
        }
    }
}

}  // namespace

void BRUSH_COLOR_RANGE::Empty() {
    // For 16-bit samples luma lies in 0..65535 and chroma in -65535..65535, so the first colour
    // added replaces these limits in the three lanes Add uses.
    std::fill(minimum, minimum + 4, 65535);
    std::fill(maximum, maximum + 4, -65535);
}

void BRUSH_COLOR_RANGE::Add(const int32_t ycc[3]) {
    for (int i = 0; i < 3; ++i) {
        minimum[i] = std::min(minimum[i], ycc[i]);
        maximum[i] = std::max(maximum[i], ycc[i]);
    }
}

void PixelYCbCr(unsigned blue, unsigned green, unsigned red, const uint16_t* tone_table, int32_t out[3]) {
    if (tone_table) blue = tone_table[blue & 0xFFFF], green = tone_table[green & 0xFFFF], red = tone_table[red & 0xFFFF];
    const int64_t b = blue, g = green, r = red;
    // The weights add up to 32768, so white gives 65535 and a grey keeps its own value; the added
    // 16384 rounds to the nearest.
    out[0] = int32_t((b * 3735 + r * 9798 + g * 19235 + 16384) >> 15);
    // In both differences the negative weights also add up to 32768: a grey gives 0.
    out[1] = RoundShift15(b * 32768 - r * 11058 - g * 21710);
    out[2] = RoundShift15(r * 32768 - b * 5329 - g * 27439);
}

bool ImagePixelYCbCr(const CImageDataInfo& image, int x, int y, const uint16_t* tone_table, int32_t out[3]) {
    if (!image.IsValid(true) || image.channels < 3 || image.bytes_per_channel > 2) return false;
    x = std::clamp(x, 0, image.width - 1);
    y = std::clamp(y, 0, image.height - 1);
    const uint8_t* p = image.GetPixelPtr(x, y);
    if (image.bytes_per_channel == 2) {
        const auto* q = reinterpret_cast<const uint16_t*>(p);
        PixelYCbCr(q[0], q[1], q[2], tone_table, out);
    } else {
        PixelYCbCr(p[0] * 257u, p[1] * 257u, p[2] * 257u, tone_table, out);
    }
    return true;
}

int CBrushStampOps::BuildBrushStamp(CSelectedRegion& stamp, double radius, double outer_radius, int flow) {
    const double a = std::isfinite(radius) ? std::max(0.0, radius) : 0.0;
    const double b = std::isfinite(outer_radius) ? std::max(0.0, outer_radius) : 0.0;
    const int h = int(std::ceil(b));
    CImageDataInfo mask;
    if (!mask.CreateGray16(2 * h + 1, 2 * h + 1)) return h;
    const double f = std::clamp(flow, 0, 100) * 0.01;
    // The cube keeps low flows weak: flow 50 yields 0.125 * 65535, rounded to 8192.
    const double p = f * f * f * 65535;
    const auto peak = uint16_t(std::nearbyint(p));
    // Outside a <= b <= 2a the core would get a negative radius: it is then empty.
    const double core = std::max(0.0, 2 * a - b);
    // The length of the fade from the core's edge to b. For a = 10 and b = 15 the core is 5 and
    // the length 10, so at distance 10 the weight is 5 * 5 / 100, a quarter of the peak. With b <=
    // a the core covers the whole disc, so a zero length is not divided by.
    const double fall = 2 * (b - a);
    const int side = 2 * h + 1;
    // Only one quadrant is computed, centre lines included; each weight is written to its four
    // mirror places, which coincide on the centre lines.
    for (int dy = -h; dy <= 0; ++dy) {
        uint16_t* row = reinterpret_cast<uint16_t*>(mask.GetPixelPtr(0, dy + h));
        uint16_t* mirror = reinterpret_cast<uint16_t*>(mask.GetPixelPtr(0, h - dy));
        for (int dx = -h; dx <= 0; ++dx) {
            const double d2 = double(dx) * dx + double(dy) * dy;
            uint16_t v = 0;
            if (d2 <= b * b) {
                if (d2 <= core * core) v = peak;
                else {
                    const double t = b - std::sqrt(d2);
                    v = uint16_t(std::nearbyint(p * t * t / (fall * fall)));
                }
            }
            row[dx + h] = row[side - 1 - (dx + h)] = v;
            mirror[dx + h] = mirror[side - 1 - (dx + h)] = v;
        }
    }
    stamp.TakeMask(-h, -h, mask);
    return h;
}

void CBrushStampOps::TraceLinePoints(int32_t x0, int32_t y0, int32_t x1, int32_t y1, std::vector<POINT>& points) {
    points.clear();
    if (x0 == x1 && y0 == y1) {
        points.push_back({x0, y0});
        return;
    }
    const int sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
    if (x0 == x1) {
        for (int64_t y = y0;; y += sy) {
            points.push_back({x0, int32_t(y)});
            if (y == y1) return;
        }
    }
    if (y0 == y1) {
        for (int64_t x = x0;; x += sx) {
            points.push_back({int32_t(x), y0});
            if (x == x1) return;
        }
    }
    // The line's side is tested exactly in integers: (x s + t - y) sy > 0 with
    // s = dy / dx, multiplied through by |dx|.
    const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
    // True while the point lags behind the line in y's direction of travel. A point exactly on the
    // line gives false.
    const auto above = [&](int64_t x, int64_t y) { return ((x - x0) * dy - (y - y0) * dx) * sx * sy > 0; };
    // Each step moves one axis by one, so this is the exact length. From (0,0) to (3,1) the path
    // is (0,0), (1,0), (1,1), (2,1), (3,1): 3 + 1 + 1 points.
    points.reserve(size_t(std::llabs(dx) + std::llabs(dy) + 1));
    int64_t x = x0, y = y0;
    points.push_back({x0, y0});
    if (std::llabs(dy) <= std::llabs(dx)) {
        while (true) {
            x += sx;
            points.push_back({int32_t(x), int32_t(y)});
            if (x == x1 && y == y1) return;
            if (above(x, y)) {
                y += sy;
                points.push_back({int32_t(x), int32_t(y)});
                if (x == x1 && y == y1) return;
            }
        }
    }
    while (true) {
        y += sy;
        points.push_back({int32_t(x), int32_t(y)});
        if (x == x1 && y == y1) return;
        if (!above(x, y)) {
            x += sx;
            points.push_back({int32_t(x), int32_t(y)});
            if (x == x1 && y == y1) return;
        }
    }
}

void CBrushStampOps::BlendStamp(CSelectedRegion& canvas, const CSelectedRegion& stamp, int erase, int opacity,
                                const CImageDataInfo& colour, const uint16_t* tone_table,
                                const int32_t* range_minimum, const int32_t* range_maximum) {
    // Any size but 2 bytes goes to the 8-bit instance; without a range the samples are not read
    // and the choice has no effect.
    if (colour.bytes_per_channel == 2)
        BlendStamp16(canvas, stamp, erase, opacity, colour, tone_table, range_minimum, range_maximum);
    else
        BlendStamp8(canvas, stamp, erase, opacity, colour, tone_table, range_minimum, range_maximum);
}

void CBrushStampOps::BlendStamp16(CSelectedRegion& canvas, const CSelectedRegion& stamp, int erase, int opacity,
                                  const CImageDataInfo& colour, const uint16_t* tone_table,
                                  const int32_t* range_minimum, const int32_t* range_maximum) {
    Blend<uint16_t>(canvas, stamp, erase, opacity, colour, tone_table, range_minimum, range_maximum);
}

void CBrushStampOps::BlendStamp8(CSelectedRegion& canvas, const CSelectedRegion& stamp, int erase, int opacity,
                                 const CImageDataInfo& colour, const uint16_t* tone_table,
                                 const int32_t* range_minimum, const int32_t* range_maximum) {
    Blend<uint8_t>(canvas, stamp, erase, opacity, colour, tone_table, range_minimum, range_maximum);
}

}  // namespace LVCTRL::IMGWND_TOOL
