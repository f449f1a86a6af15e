#include "ui/controls/histogram_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace LVCTRL {

const uint32_t kHistogramRegionColors[7] = {0xFFE64646, 0xFF69C869, 0xFF5582D2, 0xFFF0E664,
                                            0xFF4BE6E6, 0xFFFA3CDC, 0xFFBEBEBE};

namespace {

constexpr int W = kHistogramPictureWidth, H = kHistogramPictureHeight;

// The colour of one clipping end from the three counts of its bin.
HistogramClipping ClippingOf(unsigned r, unsigned g, unsigned b, bool luminance) {
    HistogramClipping c;
    if (luminance) {
        if (r || g || b) c = {true, 0, 0, 0.5};
        return c;
    }
    if (r && g) c.hue = 60, c.saturation = b ? 0 : 1;
    else if (g && b) c.hue = 180, c.saturation = 1;
    else if (!r && g) c.hue = 120, c.saturation = 1;
    else if (!r && b) c.hue = 240, c.saturation = 1;
    else if (!r) return c;  // none of them clips
    else c.hue = b ? 300 : 0, c.saturation = 1;
    c.clipped = true;
    c.value = 0.85;
    return c;
}

// The first row of each column that a table's shape covers (H for an empty bin).
// The polygon's top point of bin i is y = (scale - count) x 128 / scale in single
// precision, capped at `cap` for non-empty bins; row r is inside when its centre
// r + 0.5 lies at or below it.
void ShapeTops(const unsigned* table, unsigned scale, float cap, int tops[W]) {
    for (int i = 0; i < W; ++i) {
        const unsigned count = table[i];
        float y;
        if (count == 0) y = float(H);
        else if (count > scale) y = 0.0f;
        else y = std::min(float(scale - count) * float(H) / float(scale), cap);
        tops[i] = std::clamp(static_cast<int>(std::ceil(y - 0.5f)), 0, H);
    }
}

// dst = src over dst, both premultiplied BGRA.
inline void Over(uint8_t* dst, const uint8_t src[4]) {
    const unsigned keep = 255u - src[3];
    for (int k = 0; k < 4; ++k) dst[k] = static_cast<uint8_t>(src[k] + (dst[k] * keep + 127) / 255);
}

void Premultiply(uint32_t argb, uint8_t out[4]) {
    const unsigned a = argb >> 24;
    const unsigned rgb[3] = {argb & 0xFF, (argb >> 8) & 0xFF, (argb >> 16) & 0xFF};  // b, g, r
    for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>((rgb[k] * a + 127) / 255);
    out[3] = static_cast<uint8_t>(a);
}

}  // namespace

void BuildHistogramPicture(HistogramPicture& picture, const ImageProcess::HISTOGRAM& histogram, int mask, bool halo,
                           uint32_t halo_argb, const uint32_t region_colors[7]) {
    picture.empty = true;
    picture.peak_count = picture.scale_count = 0;
    picture.shadow = picture.highlight = HistogramClipping{};
    std::memset(picture.pixels, 0, sizeof picture.pixels);
    const auto* const* t = histogram.tables;
    if (histogram.pixel_count <= 0 || histogram.bin_count != 256 || !t[0] || !t[1] || !t[2] || !t[3]) return;
    picture.empty = false;

    const bool luminance = (mask & HIST_MASK_LUMINANCE) != 0;
    picture.shadow = ClippingOf(t[0][0], t[1][0], t[2][0], luminance);
    picture.highlight = ClippingOf(t[0][255], t[1][255], t[2][255], luminance);

    int peak = 0;
    for (int c = 0; c < 3; ++c) peak = std::max(peak, histogram.peaks[c]);
    picture.peak_count = static_cast<unsigned>(peak);
    // Fewer than 64 pixels make the divided count 0: every such bin holds more than a
    // 64th of the pixels, so it is drawn at full height, as a larger image's would be.
    picture.scale_count = std::max(1u, std::min(picture.peak_count, static_cast<unsigned>(histogram.pixel_count) / 64));

    // Region index of every pixel (-1 none); the regions are disjoint.
    static thread_local int8_t region[W * H];
    std::memset(region, -1, sizeof region);
    int tops[3][W];
    if (luminance) {
        ShapeTops(t[3], picture.scale_count, 126.0f, tops[0]);
        for (int x = 0; x < W; ++x)
            for (int y = tops[0][x]; y < H; ++y) region[y * W + x] = 6;
    } else if (mask == (HIST_MASK_RED | HIST_MASK_GREEN | HIST_MASK_BLUE)) {
        for (int c = 0; c < 3; ++c) ShapeTops(t[c], picture.scale_count, c == 1 ? 127.0f : 126.0f, tops[c]);
        // Index by the channels present: r 1, g 2, b 4 -> region.
        static constexpr int8_t kRegionOf[8] = {-1, 0, 1, 3, 2, 5, 4, 6};
        for (int x = 0; x < W; ++x)
            for (int y = std::min({tops[0][x], tops[1][x], tops[2][x]}); y < H; ++y)
                region[y * W + x] = kRegionOf[(y >= tops[0][x]) | (y >= tops[1][x]) << 1 | (y >= tops[2][x]) << 2];
    } else {
        // One channel in brush 6: red when asked for, else green, else blue.
        const int c = (mask & HIST_MASK_RED) ? 0 : (mask & HIST_MASK_GREEN) ? 1 : 2;
        ShapeTops(t[c], picture.scale_count, c == 1 ? 127.0f : 126.0f, tops[0]);
        for (int x = 0; x < W; ++x)
            for (int y = tops[0][x]; y < H; ++y) region[y * W + x] = 6;
    }

    uint8_t halo_px[4];
    Premultiply((halo_argb & 0x00FFFFFF) | (16u << 24), halo_px);
    for (int8_t k = 0; k < 7; ++k) {
        uint8_t fill[4];
        Premultiply(region_colors[k], fill);
        // The halo: the region filled faintly 3, 2 and 1 rows higher before its own fill.
        for (int shift = halo ? 3 : 0; shift >= 1; --shift)
            for (int y = 0; y + shift < H; ++y)
                for (int x = 0; x < W; ++x)
                    if (region[(y + shift) * W + x] == k) Over(picture.pixels + (y * W + x) * 4, halo_px);
        for (int i = 0; i < W * H; ++i)
            if (region[i] == k) Over(picture.pixels + i * 4, fill);
    }
}

}  // namespace LVCTRL
