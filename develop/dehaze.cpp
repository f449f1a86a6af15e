// Atmospheric light, dark-channel transmission, luma and their combination
// into the dehaze coefficient images.
#include "develop/dehaze.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "develop/guided_filter.h"
#include "imageprocess/blur.h"
#include "imageprocess/copy_blend.h"
#include "imageprocess/resize.h"
#include "imageprocess/row_executor.h"

namespace ImageProcess {
namespace {

// Other depths must stop here: the passes pick uint16_t for two bytes per channel and uint8_t for
// the rest, so a float image would be read as bytes.
bool IsDehazeSource(const CImageDataInfo& image) {
    return image.IsValid(true) && (image.bytes_per_channel == 1 || image.bytes_per_channel == 2);
}

// No window reaches further than the longer side, so larger radii change nothing.
int EffectiveRadius(int radius, const CImageDataInfo& image) {
    // Zero and negative radii become 1. In a 6000 x 4000 image a radius of 9000 becomes 6000,
    // which also bounds the window buffers sized from it.
    return std::min(std::max(radius, 1), std::max(image.width, image.height));
}

// ---------------------------------------------------------------- atmospheric light

struct Colour {
    double c[3] = {};  // R, G, B
};

// The spread of the channels relative to the largest: (0.8, 0.6, 0.4) gives 0.5. Equal channels
// return 0 before the division, which covers black, where `high` is 0.
double Saturation(const Colour& colour) {
    const double high = std::max({colour.c[0], colour.c[1], colour.c[2]});
    const double low = std::min({colour.c[0], colour.c[1], colour.c[2]});
    return high == low ? 0.0 : (high - low) / high;
}

Colour PixelColour(const CImageDataInfo& image, int x, int y) {
    Colour colour;
    image.GetPixelRGB(x, y, colour.c[0], colour.c[1], colour.c[2]);
    return colour;
}

// Mean over the channels of (value - sum of squared differences of the w x w
// children from it / w^2).
double QuadTreeScore(const Colour& candidate, const CImageDataInfo& children, int x0, int y0, int w) {
    double squares[3] = {};
    for (int y = y0; y < y0 + w; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const Colour child = PixelColour(children, x, y);
            for (int c = 0; c < 3; ++c) squares[c] += (child.c[c] - candidate.c[c]) * (child.c[c] - candidate.c[c]);
        }
    double score = 0;
    // Dividing by the number of children makes the penalty a mean squared deviation, so blocks of
    // 2 x 2 and 32 x 32 score on one scale. A grey candidate of 0.8 with children 0.7, 0.9, 0.7
    // and 0.9 loses 0.04 / 4 and scores 0.79; bright, flat regions win.
    for (int c = 0; c < 3; ++c) score += candidate.c[c] - squares[c] / (w * w);
    return score / 3;
}

// ---------------------------------------------------------------- dark channel

struct DarkChannelContext {
    uint32_t light[3] = {};  // per channel B, G, R, on the source's scale, at least 1
    IntRect rect;            // the output's rectangle in the source
    IntRect temp;            // the horizontal pass's rectangle in the source
    int radius = 1;
    // Not owned. It is set once the horizontal pass has filled the image, and the image must
    // outlive the vertical pass that reads it.
    const CImageDataInfo* temp_image = nullptr;
};

// out[i] = min(values[i .. i + window - 1]) for i < count; `values` holds
// count + window - 1 samples, `queue` room for as many positions. Positions enter
// once, larger predecessors leave from the back, the front when it drops out.
void WindowMinimum(const uint32_t* values, int count, int window, uint32_t* out, int32_t* queue) {
    // Between `head` and `tail` the queued positions rise and their values rise strictly, so the
    // front is the minimum. For values 3, 5, 4, 6 and a window of 3, the 4 removes the 5 and
    // out[0] is 3; then position 0 drops out and out[1] is 4. Equal values are removed too, since
    // the later one stays in the window longer.
    int head = 0, tail = 0;
    for (int k = 0; k < count + window - 1; ++k) {
        while (tail > head && values[queue[tail - 1]] >= values[k]) --tail;
        queue[tail++] = k;
        const int i = k - window + 1;
        // The first window - 1 positions only fill the queue; no complete window ends there yet.
        if (i < 0) continue;
        while (queue[head] < i) ++head;
        // The queue cannot run empty while the front is dropped, because position k was just added
        // and k is never below i.
        out[i] = values[queue[head]];
    }
}

// Row bands of the horizontal pass: the window minimum of the dark channel along
// each source row, columns beyond the source repeating its border.
template <typename T>
bool DarkChannelRows(int, const IntRect* band, int width, int height, int, int, int stride, unsigned char* pixels,
                     int source_width, int source_height, int source_channels, int, int source_stride,
                     const unsigned char* source_pixels, int, int, void* user_data, const CSelectedRegion*, int, int,
                     ProgressCallback) {
    const DarkChannelContext& c = *static_cast<const DarkChannelContext*>(user_data);
    constexpr uint32_t F = sizeof(T) == 2 ? 65535 : 255;
    const int window = 2 * c.radius + 1;
    // Scratch buffers belong to one band call, so bands running at the same time share nothing
    // writable.
    std::vector<uint32_t> values(size_t(width) + window - 1), minimum(static_cast<size_t>(width));
    std::vector<int32_t> queue(values.size());
    for (int j = band->top; j < band->bottom; ++j) {
        // Band rows count from the top of the intermediate image, whose row 0 is source row
        // `temp.top`.
        const T* row = reinterpret_cast<const T*>(RowAddress(source_pixels, source_stride, source_height, c.temp.top + j));
        for (size_t k = 0; k < values.size(); ++k) {
            // Sample k lies `radius` columns left of output column k, so the window starting at
            // sample i is centred on output column i. Clamping repeats the border column.
            const int x = std::clamp(c.rect.left - c.radius + int(k), 0, source_width - 1);
            const T* p = row + size_t(x) * source_channels;
            // A one-channel source is its own dark channel; the atmospheric light is not applied
            // to it.
            if (source_channels == 1) {
                values[k] = p[0];
                continue;
            }
            uint32_t dark = F;
            // Dividing by the light puts haze of the light's colour at F: an 8-bit sample of 100
            // under a light of 200 becomes 127. The product fits 32 unsigned bits even for 65535 x
            // 65535, and the cap at F handles samples brighter than the light, so the result
            // always fits T.
            for (int ch = 0; ch < 3; ++ch) dark = std::min(dark, std::min(uint32_t(p[ch]) * F / c.light[ch], F));
            values[k] = dark;
        }
        WindowMinimum(values.data(), width, window, minimum.data(), queue.data());
        T* out = reinterpret_cast<T*>(RowAddress(pixels, stride, height, j));
        for (int i = 0; i < width; ++i) out[i] = T(minimum[size_t(i)]);
    }
    return true;
}

// Column bands of the vertical pass: the window minimum down the horizontal
// minima, rows beyond them repeating their first or last row, stored as
// F - floor(0.95 x minimum).
template <typename T>
bool DarkChannelColumns(int, const IntRect* band, int, int height, int, int, int stride, unsigned char* pixels,
                        void* user_data, const CSelectedRegion*, int, int, ProgressCallback) {
    const DarkChannelContext& c = *static_cast<const DarkChannelContext*>(user_data);
    constexpr uint32_t F = sizeof(T) == 2 ? 65535 : 255;
    const CImageDataInfo& temp = *c.temp_image;
    const int window = 2 * c.radius + 1;
    std::vector<uint32_t> values(size_t(height) + window - 1), minimum(static_cast<size_t>(height));
    std::vector<int32_t> queue(values.size());
    for (int x = band->left; x < band->right; ++x) {
        for (size_t k = 0; k < values.size(); ++k) {
            // Sample k is first a source row and then a row of the intermediate image. With
            // rect.top 2, radius 5 and temp.top 0, k = 0 gives -3 and is clamped to row 0. The
            // clamp takes effect only where the intermediate image was cut at the source's edge,
            // so it repeats the true border.
            const int row = std::clamp(c.rect.top - c.radius + int(k) - c.temp.top, 0, temp.height - 1);
            values[k] = reinterpret_cast<const T*>(temp.GetPixels() + int64_t(row) * temp.stride)[x];
        }
        WindowMinimum(values.data(), height, window, minimum.data(), queue.data());
        // The integer division does the flooring: an 8-bit minimum of 100 gives 255 - 95 = 160. As
        // only 95 percent is subtracted, the result never falls below 13 in 8 bits or 3277 in 16.
        for (int y = 0; y < height; ++y)
            reinterpret_cast<T*>(RowAddress(pixels, stride, height, y))[x] = T(F - minimum[size_t(y)] * 19 / 20);
    }
    return true;
}

template <typename T>
bool LumaRows(int, const IntRect* band, int width, int height, int, int, int stride, unsigned char* pixels, int,
              int source_height, int source_channels, int, int source_stride, const unsigned char* source_pixels,
              int source_x, int source_y, void*, const CSelectedRegion*, int, int, ProgressCallback) {
    for (int y = band->top; y < band->bottom; ++y) {
        const T* p = reinterpret_cast<const T*>(RowAddress(source_pixels, source_stride, source_height, y + source_y)) +
                     size_t(source_x) * source_channels;
        T* out = reinterpret_cast<T*>(RowAddress(pixels, stride, height, y));
        // The weights add up to 32768, so white stays exactly F, and 16384 rounds to nearest. The
        // largest 16-bit sum still fits in 32 bits.
        for (int x = 0; x < width; ++x, p += source_channels)
            out[x] = T((9798u * p[2] + 19235u * p[1] + 3735u * p[0] + 16384u) >> 15);
    }
    return true;
}

}  // namespace

// Walks down a quad tree, each level choosing the best of four blocks and searching that block's
// four children next. The final block then competes with the brightest pixel of the 16 x 16 copy.
bool EstimateAtmosphericLight(double light[3], const CImageDataInfo& image) {
    light[0] = light[1] = light[2] = 1.0;
    if (!image.IsValid(true)) return false;
    if (image.channels < 3) return true;
    // Levels 0-3 of the pyramid (2, 4, 8, 16 pixels square), then the 512 copy.
    const int sides[5] = {2, 4, 8, 16, 512};
    // Each copy is resized from the full image, not from the previous copy, and is square whatever
    // the image's proportions.
    CImageDataInfo copies[5];
    for (int k = 0; k < 5; ++k)
        if (!ResizeImage(image, copies[k], sides[k], sides[k], RESIZE_AUTO, nullptr)) return false;

    Colour region;  // black until a level chooses
    int block_x = 0, block_y = 0;
    for (int level = 0; level < 4; ++level) {
        // Candidates of the first three levels have 2 x 2 children in the next copy. Those of the
        // 16 x 16 copy are judged on the 512 copy, where each covers 512 / 16 = 32 pixels a side.
        const CImageDataInfo& children = copies[level < 3 ? level + 1 : 4];
        const int w = level < 3 ? 2 : 32;
        double best = 0;
        int chosen_x = -1, chosen_y = -1;
        for (int y = block_y; y < block_y + 2; ++y)
            for (int x = block_x; x < block_x + 2; ++x) {
                const Colour candidate = PixelColour(copies[level], x, y);
                const double score = QuadTreeScore(candidate, children, x * w, y * w, w);
                // The strict comparison keeps the first of equal candidates in row order, and a
                // score of 0 or less never wins.
                if (score > best) {
                    best = score;
                    chosen_x = x;
                    chosen_y = y;
                    region = candidate;
                }
            }
        // The chosen pixel's children start at twice its coordinates: (1, 0) leads to columns 2
        // and 3, rows 0 and 1. If nothing scored above 0, as in a black image, the block and the
        // region stay as they were.
        if (chosen_x >= 0) {
            block_x = 2 * chosen_x;
            block_y = 2 * chosen_y;
        }
    }

    Colour brightest;
    double brightest_luma = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const Colour colour = PixelColour(copies[3], x, y);
            const double luma = std::clamp(0.299 * colour.c[0] + 0.587 * colour.c[1] + 0.114 * colour.c[2], 0.0, 1.0);
            if (luma > brightest_luma) {
                brightest_luma = luma;
                brightest = colour;
            }
        }
    // The less saturated colour wins, so a vividly coloured highlight does not set the light; a
    // tie goes to the brightest pixel. Between (1, 0.9, 0.5) at 0.5 and (0.8, 0.8, 0.7) at 0.125
    // the second wins, and its largest channel makes the light 0.8.
    const Colour& chosen = Saturation(brightest) > Saturation(region) ? region : brightest;
    light[0] = light[1] = light[2] = std::max({chosen.c[0], chosen.c[1], chosen.c[2]});
    return true;
}

// The square window's minimum is split into a pass along rows and a pass down columns of the row
// minima, which gives the same minimum for far less work.
bool ComputeDarkChannelTransmission(CImageDataInfo& transmission, const CImageDataInfo& source,
                                    const IntRect& rect, int radius, const double light[3]) {
    if (!IsDehazeSource(source)) return false;
    DarkChannelContext c;
    if (!c.rect.Intersect(rect, IntRect{0, 0, source.width, source.height})) return false;
    c.radius = EffectiveRadius(radius, source);
    const double F = source.bytes_per_channel == 2 ? 65535.0 : 255.0;
    // The lower bound of 1 keeps the row pass from dividing by zero.
    for (int ch = 0; ch < 3; ++ch)  // light is R, G, B; pixels B, G, R
        c.light[ch] = uint32_t(std::clamp(std::nearbyint(light[2 - ch] * F), 1.0, F));
    // The row pass also covers the rows above and below the rectangle that the vertical windows
    // reach. Columns need no such margin, since that pass reads its side neighbours straight from
    // the source.
    c.temp = IntRect{c.rect.left, std::max(c.rect.top - c.radius, 0), c.rect.right,
                     std::min(c.rect.bottom + c.radius + 1, source.height)};
    CImageDataInfo temp;
    const int width = c.rect.right - c.rect.left;
    if (!temp.Create(width, c.temp.bottom - c.temp.top, 1, source.bytes_per_channel) ||
        !transmission.Create(width, c.rect.bottom - c.rect.top, 1, source.bytes_per_channel))
        return false;
    const bool sixteen = source.bytes_per_channel == 2;
    if (!ParallelRowsPair(sixteen ? DarkChannelRows<uint16_t> : DarkChannelRows<uint8_t>, true, temp, source, 0, 0,
                          &c, nullptr, 0, 0, nullptr))
        return false;
    // The column pass needs every row of the intermediate image, so it can start only after the
    // row pass has succeeded.
    c.temp_image = &temp;
    return ParallelRows(sixteen ? DarkChannelColumns<uint16_t> : DarkChannelColumns<uint8_t>, false, transmission,
                        &c, nullptr, nullptr);
}

bool ComputeLumaImage(CImageDataInfo& luma, const CImageDataInfo& source, const IntRect& rect) {
    if (!IsDehazeSource(source)) return false;
    IntRect clipped;
    if (!clipped.Intersect(rect, IntRect{0, 0, source.width, source.height})) return false;
    const int width = clipped.right - clipped.left, height = clipped.bottom - clipped.top;
    if (!luma.Create(width, height, 1, source.bytes_per_channel)) return false;
    // LumaRows reads three samples per pixel, so a one-channel source is copied instead.
    if (source.channels == 1) return CopyImageRect(source, luma, 0, 0, clipped.left, clipped.top, width, height);
    return ParallelRowsPair(source.bytes_per_channel == 2 ? LumaRows<uint16_t> : LumaRows<uint8_t>, true, luma,
                            source, clipped.left, clipped.top, nullptr, nullptr, 0, 0, nullptr);
}

bool ApplyDehaze(CImageDataInfo& mean_a, CImageDataInfo& mean_b, const CImageDataInfo& source,
                 const IntRect& rect, int radius, const double light[3]) {
    if (!IsDehazeSource(source)) return false;
    IntRect clipped;
    if (!clipped.Intersect(rect, IntRect{0, 0, source.width, source.height})) return false;
    radius = EffectiveRadius(radius, source);
    // Twice the guided filter's radius of 8 x radius, because such a filter averages coefficients
    // that themselves come from window averages. The 64-bit type keeps the sums below from
    // overflowing before they are clipped.
    const int64_t margin = 16 * int64_t(radius);
    IntRect work;
    ClipToSource(work, clipped.left - margin, clipped.top - margin, clipped.right + margin, clipped.bottom + margin,
                 source.width, source.height);
    CImageDataInfo transmission, luma;
    // Both images cover the same work rectangle, so equal coordinates in them mean the same source
    // pixel.
    if (!ComputeDarkChannelTransmission(transmission, source, work, radius, light)) return false;
    if (!ComputeLumaImage(luma, source, work)) return false;
    // The requested rectangle relative to the work area. With radius 2 the margin is 32: a left
    // edge at 100 becomes 32, while one at 10, where the work area is cut at 0, stays 10.
    const IntRect inside{clipped.left - work.left, clipped.top - work.top, clipped.right - work.left,
                         clipped.bottom - work.top};
    const int64_t filter_radius = std::min<int64_t>(8 * int64_t(radius), std::max(source.width, source.height));
    return ComputeGuidedFilterMeans(mean_a, mean_b, transmission, luma, inside, int(filter_radius));
}

}  // namespace ImageProcess
