// Rendering a list of blemish spots. Each spot works on a temporary square
// that starts from the tile's current pixels, so a later spot changes only the
// pixels of its own circle and leaves what earlier spots healed around it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "develop/blemish.h"
#include "develop/healing_apply.h"
#include "imageprocess/copy_blend.h"
#include "utils/locks.h"

namespace ImageProcess {

// Both tables share one index: the ratio measured at ring point k is the one HealBlemishFan
// applies at fan corner k, so their orders must change together.
const double kBlemishRing[8][2] = {
    {0.38268343236508978, -0.92387953251128674},  {0.92387953251128674, -0.38268343236508978},
    {0.92387953251128674, 0.38268343236508978},   {0.38268343236508978, 0.92387953251128674},
    {-0.38268343236508978, 0.92387953251128674},  {-0.92387953251128674, 0.38268343236508978},
    {-0.92387953251128674, -0.38268343236508978}, {-0.38268343236508978, -0.92387953251128674},
};
// Corner k lies in the direction of ring point k but 1.082 radii out. That puts the middle of the
// octagon's edges on the circle, so the eight triangles cover the whole disc; corners on the
// circle itself would leave slivers unhealed.
const double kBlemishFan[8][2] = {
    {0.41421356237309503, -1.0},  {1.0, -0.41421356237309503},  {1.0, 0.41421356237309503},
    {0.41421356237309503, 1.0},   {-0.41421356237309503, 1.0},  {-1.0, 0.41421356237309503},
    {-1.0, -0.41421356237309503}, {-0.41421356237309503, -1.0},
};

namespace {

// Whole calls at a time: the previews and the worker render spots at once.
win32_lock& BlemishLock() {
    // One lock serves both the 8-bit and the 16-bit instantiation, since this function is not a
    // template.
    static win32_lock lock;
    return lock;
}

struct Rect64 {
    int64_t left, top, right, bottom;  // inclusive
    bool Empty() const { return left > right || top > bottom; }
    // May leave left > right or top > bottom, so Empty() has to be asked before a width or height
    // is taken from the result.
    void Cut(int64_t l, int64_t t, int64_t r, int64_t b) {
        left = std::max(left, l), top = std::max(top, t);
        right = std::min(right, r), bottom = std::min(bottom, b);
    }
};

// Heals the fan of one spot into `square` (the pixels of `source` at its
// place, in the full image's frame).
template <typename T>
void HealBlemishFan(CImageDataInfo& square, const Rect64& source, const CImageDataInfo& full,
                    const HEALING_VALUE ratios[8], const p2t::Point fan[8],
                    const p2t::Point& centre, double radius, double opacity) {
    const int w = int(source.right - source.left + 1), h = int(source.bottom - source.top + 1);
    // A pixel on an edge shared by two triangles would pass the test in both and be blended twice,
    // at too high an opacity. The flag lets the first triangle settle it.
    std::vector<uint8_t> done(size_t(w) * h, 0);
    HEALING_VALUE middle;
    for (int k = 0; k < 8; ++k)
        for (int c = 0; c < 3; ++c) middle.c[c] += ratios[k].c[c];
    for (float& c : middle.c) c *= 0.125f;
    const double r2 = radius * radius;
    const int channels = full.channels;
    for (int n = 0; n < 8; ++n) {
        const p2t::Point& a = fan[n];
        // The triangle runs from corner n back to the one before; for n = 0 that is corner 7,
        // which closes the fan.
        const p2t::Point& b = fan[(n + 7) % 8];
        const int64_t x0 =
            std::max<int64_t>(source.left, int64_t(std::floor(std::min({centre.x, a.x, b.x}))));
        const int64_t x1 =
            std::min<int64_t>(source.right, int64_t(std::ceil(std::max({centre.x, a.x, b.x}))));
        const int64_t y0 =
            std::max<int64_t>(source.top, int64_t(std::floor(std::min({centre.y, a.y, b.y}))));
        const int64_t y1 =
            std::min<int64_t>(source.bottom, int64_t(std::ceil(std::max({centre.y, a.y, b.y}))));
        for (int64_t Y = y0; Y <= y1; ++Y)
            for (int64_t X = x0; X <= x1; ++X) {
                uint8_t& flag = done[size_t(Y - source.top) * w + size_t(X - source.left)];
                if (flag) continue;
                const double d2 = (X - centre.x) * (X - centre.x) + (Y - centre.y) * (Y - centre.y);
                if (d2 > r2) {
                    flag = 1;
                    continue;
                }
                // Three 10-bit weights in one word: b in the low bits, a in the middle, the centre
                // on top. Zero stands for a point outside the triangle, and the pixel stays
                // unflagged for a later one.
                const uint32_t packed =
                    PackBarycentric(centre, a, b, p2t::Point(double(X), double(Y)));
                if (!packed) continue;  // another triangle's pixel
                flag = 1;
                const float wb = float(packed & 1023), wa = float((packed >> 10) & 1023),
                            wc = float(packed >> 20);
                // Dividing by the sum of the unpacked weights makes them add up to 1 whatever was
                // lost in packing; it is above zero because `packed` is.
                const float total = wa + wb + wc;
                float ratio[3];
                for (int c = 0; c < 3; ++c)
                    ratio[c] =
                        (wa * ratios[n].c[c] + wc * middle.c[c] + wb * ratios[(n + 7) % 8].c[c]) /
                        total;
                // t is a share of the squared radius, so no square root is needed: the fade starts
                // at sqrt(0.6) = 0.775 of the radius. At t = 0.7 it is 0.75, which with opacity 1
                // gives weight 49151 of 65535.
                const double t = d2 / r2;
                const double fade = t <= 0.6 ? 1.0 : 1.0 - (t - 0.6) / 0.4;
                const auto weight = static_cast<unsigned>(std::nearbyint(fade * opacity * 65535.0));
                const T* from = reinterpret_cast<const T*>(full.GetPixelPtr(int(X), int(Y)));
                T* to = reinterpret_cast<T*>(
                    square.GetPixelPtr(int(X - source.left), int(Y - source.top)));
                T scaled[4] = {0, 0, 0, channels == 4 ? to[3] : T(0)};
                if constexpr (sizeof(T) == 1) {
                    ScalePixel8(scaled, from, channels, ratio);
                    BlendPixel8(to, scaled, channels, weight);
                } else {
                    ScalePixel16(scaled, from, channels, ratio);
                    BlendPixel16(to, scaled, channels, weight);
                }
            }
    }
}

// T is the sample type, matched to bytes_per_channel by ApplyBlemishList. A spot that cannot be
// drawn is skipped, and the call still returns true.
template <typename T>
bool ApplyBlemishListOf(CImageDataInfo& tile, const CImageDataInfo& full, int tile_x, int tile_y,
                        const BLEMISH* spots, int count, CImageDataInfo* extra,
                        ProgressCallback progress) {
    life_lock hold(&BlemishLock());
    if (!spots && count >= 1) return false;
    for (int i = 0; i < count; ++i) {
        if (progress) progress(i + 1, count);
        const BLEMISH& spot = spots[i];
        const double r = std::max(spot.radius, 0.0);
        // Written as negated comparisons so that a NaN radius, which std::max lets through, or a
        // NaN opacity also skips the spot.
        if (!(r > 0.0) || !std::isfinite(r) || !(spot.opacity > 0.0)) continue;
        if (spot.source_x == spot.x && spot.source_y == spot.y) continue;
        const double opacity = std::min(spot.opacity, 1.0);
        const double sx = spot.source_x, sy = spot.source_y;
        // The source square cut to the full image, moved onto the spot and cut
        // to the tile; then the source square that is left.
        const double limit = 4.0 * std::max(full.width, full.height);
        // The limit keeps a huge finite radius within what int64_t can hold, and lies far enough
        // outside the image not to alter the cut below. The right and bottom edges are inclusive,
        // hence the - 1: centre 100 with radius 10 gives columns 90 to 109. Column 110 lies on the
        // rim, where the fade is 0.
        Rect64 s{int64_t(std::max(std::floor(sx - r), -limit)),
                 int64_t(std::max(std::floor(sy - r), -limit)),
                 int64_t(std::min(std::ceil(sx + r), limit)) - 1,
                 int64_t(std::min(std::ceil(sy + r), limit)) - 1};
        s.Cut(0, 0, full.width - 1, full.height - 1);
        if (s.Empty()) continue;
        const int64_t mx = int64_t(spot.x) - spot.source_x, my = int64_t(spot.y) - spot.source_y;
        Rect64 d{s.left + mx, s.top + my, s.right + mx, s.bottom + my};
        d.Cut(tile_x, tile_y, int64_t(tile_x) + tile.width - 1, int64_t(tile_y) + tile.height - 1);
        if (d.Empty()) continue;
        // Cutting the moved square must cut the source alike, so that both stay the same size.
        // With spot x 20, source x 50 and radius 10, s is 40..59 and d is 10..29; a tile starting
        // at 15 leaves d 15..29 and s 45..59.
        s = {d.left - mx, d.top - my, d.right - mx, d.bottom - my};
        const int w = int(d.right - d.left + 1), h = int(d.bottom - d.top + 1);

        // Colour ratios on the ring, spot over source.
        HEALING_VALUE ratios[8];
        uint8_t valid[8] = {};
        bool any = false;
        for (int k = 0; k < 8; ++k) {
            unsigned short a[3], b[3];
            // Both rings are read from `full`, not from the tile, so earlier spots do not
            // influence the ratios. A point counts only if both of its samples exist.
            if (!SampleCross5(full, spot.x + r * kBlemishRing[k][0],
                              spot.y + r * kBlemishRing[k][1], a) ||
                !SampleCross5(full, sx + r * kBlemishRing[k][0], sy + r * kBlemishRing[k][1], b))
                continue;
            // A source sample of 0 or 1 divides as 1, which avoids a division by zero.
            for (int c = 0; c < 3; ++c) ratios[k].c[c] = float(a[c]) / float(b[c] >= 2 ? b[c] : 1);
            valid[k] = 1;
            any = true;
        }
        if (!any) continue;  // nothing to match the colours to
        // HealBlemishFan reads all eight ratios, so the points skipped above need values too.
        FillInvalidBoundaryValues(ratios, valid, 8);

        CImageDataInfo square(w, h, full.channels, full.bytes_per_channel, IMAGE_STORAGE_BUFFER);
        if (!square.IsValid(true)) continue;
        CopyImageRect(tile, square, 0, 0, int(d.left - tile_x), int(d.top - tile_y), w, h);
        p2t::Point fan[8];
        // The fan is laid around the source, because HealBlemishFan walks the source's coordinates
        // and subtracts the square's corner to write.
        for (int k = 0; k < 8; ++k)
            fan[k] = p2t::Point(sx + r * kBlemishFan[k][0], sy + r * kBlemishFan[k][1]);
        HealBlemishFan<T>(square, s, full, ratios, fan, p2t::Point(sx, sy), r, opacity);

        if (extra) {
            if (extra->width != full.width || extra->height != full.height ||
                extra->channels != full.channels ||
                extra->bytes_per_channel != full.bytes_per_channel || !extra->IsValid(true))
                extra->Create(full.width, full.height, full.channels, full.bytes_per_channel);
            // `extra` is in the full image's frame, so d is used as it is; the tile copy below
            // subtracts the tile's origin.
            CopyImageRect(square, *extra, int(d.left), int(d.top), 0, 0, w, h);
        }
        CopyImageRect(square, tile, int(d.left - tile_x), int(d.top - tile_y), 0, 0, w, h);
    }
    return true;
}

}  // namespace

bool SampleCross5(const CImageDataInfo& image, double x, double y, unsigned short out[3]) {
    const double cx = std::nearbyint(x), cy = std::nearbyint(y);
    const double offsets[5][2] = {{0, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    uint32_t sum[3] = {0, 0, 0}, n = 0;
    for (const auto& o : offsets) {
        const double px = cx + o[0], py = cy + o[1];
        // Tested as doubles before the casts to int; NaN fails the comparisons too. At the image's
        // corner pixel three of the five remain.
        if (!(px >= 0 && py >= 0 && px < image.width && py < image.height)) continue;
        uint16_t v[3];
        ReadPixel16(image.GetPixelPtr(int(px), int(py)), image.channels, image.bytes_per_channel,
                    v);
        for (int c = 0; c < 3; ++c) sum[c] += v[c];
        ++n;
    }
    if (n == 0) return false;
    // Adding n / 2 rounds to nearest: a sum of 14 over 5 pixels gives 16 / 5 = 3, where plain
    // division gives 2.
    for (int c = 0; c < 3; ++c) out[c] = static_cast<unsigned short>((sum[c] + n / 2) / n);
    return true;
}

bool ApplyBlemishList(CImageDataInfo& tile, const CImageDataInfo& full, int tile_x, int tile_y,
                      const BLEMISH* spots, int count, CImageDataInfo* extra,
                      ProgressCallback progress) {
    // Depths above 2 bytes are refused here, since the choice below treats whatever is not 2 as
    // 8-bit samples.
    if (!tile.IsValid(true) || !full.IsValid(true) || full.width < tile.width ||
        full.height < tile.height || tile.channels != full.channels ||
        tile.bytes_per_channel != full.bytes_per_channel || full.bytes_per_channel > 2)
        return false;
    return full.bytes_per_channel == 2 ? ApplyBlemishListOf<uint16_t>(tile, full, tile_x, tile_y,
                                                                      spots, count, extra, progress)
                                       : ApplyBlemishListOf<uint8_t>(tile, full, tile_x, tile_y,
                                                                     spots, count, extra, progress);
}

}  // namespace ImageProcess
