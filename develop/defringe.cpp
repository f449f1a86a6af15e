// Sobel gradients and the defringe passes.
#include "develop/defringe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "imageprocess/bilinear_sample.h"
#include "imageprocess/copy_blend.h"
#include "imageprocess/cpu_features.h"
#include "imageprocess/row_executor.h"

namespace ImageProcess {
namespace {

// ---------------------------------------------------------------- Sobel gradients

template <typename Out>
void CombineReference(const int32_t* d0, const int32_t* d1, const int32_t* d2, const int32_t* s0,
                      const int32_t* s2, Out* horizontal, Out* vertical, int count) {
    // With [1 2 1] weights a 16-bit sum reaches at most 4 x 65535 = 262140, and dividing by 8
    // brings that to 32767, the int16_t limit; 8-bit input gives 1020 / 8 = 127. The division
    // truncates toward zero, so -7 becomes 0 where an arithmetic shift by 3 would give -1.
    for (int i = 0; i < count; ++i) {
        horizontal[i] = static_cast<Out>((d0[i] + 2 * d1[i] + d2[i]) / 8);
        vertical[i] = static_cast<Out>((s2[i] - s0[i]) / 8);
    }
}

// Maps the gradient type to its combine function so that SobelRows can stay one template. The
// general form has no definition, so an output type other than the two below fails to compile.
template <typename Out>
struct SobelKernel;
template <>
struct SobelKernel<int16_t> {
    // The choice is made at run time, once per band, because SSE4.1 instructions would fault on a
    // processor that lacks them.
    static SobelCombineRows16Function* Pick() {
        return HasCpuFeature(CPU_FEATURE_SSE41) ? SobelCombineRows16Sse41 : SobelCombineRows16Reference;
    }
};
template <>
struct SobelKernel<int8_t> {
    static SobelCombineRows8Function* Pick() {
        return HasCpuFeature(CPU_FEATURE_SSE41) ? SobelCombineRows8Sse41 : SobelCombineRows8Reference;
    }
};

// Horizontal differences and [1 2 1] sums of one source row over the target's
// columns; columns beyond the source repeat its border.
template <typename T>
void DifferencesAndSums(const T* row, int source_width, int channels, int first_column, int width,
                        int32_t* d, int32_t* s) {
    for (int x = 0; x < width; ++x) {
        const int column = first_column + x;
        // Only the neighbours are clamped, so first_column + x must itself lie inside the row. At
        // column 0 the left neighbour is the pixel itself: a row 10, 20, 30 gives d = 20 - 10 = 10
        // and s = 10 + 2 x 10 + 20 = 50.
        const T* left = row + size_t(std::max(column - 1, 0)) * channels;
        const T* centre = row + size_t(column) * channels;
        const T* right = row + size_t(std::min(column + 1, source_width - 1)) * channels;
        for (int c = 0; c < channels; ++c) {
            d[c] = int32_t(right[c]) - int32_t(left[c]);
            s[c] = int32_t(left[c]) + 2 * int32_t(centre[c]) + int32_t(right[c]);
        }
        d += channels;
        s += channels;
    }
}

// Pair band: target the horizontal gradient, source placed at the rectangle's
// top-left, user data the vertical gradient. Each source row is read once; the
// differences and sums of three consecutive rows stay in two rings.
template <typename T, typename Out>
bool SobelRows(int, const IntRect* band, int, int height, int channels, int, int stride,
               unsigned char* pixels, int source_width, int source_height, int, int,
               int source_stride, const unsigned char* source_pixels, int source_x, int source_y,
               void* user_data, const CSelectedRegion*, int, int, ProgressCallback) {
    CImageDataInfo& vertical = *static_cast<CImageDataInfo*>(user_data);
    const int columns = band->right - band->left;
    const size_t n = size_t(columns) * channels;
    // One allocation holds six rows of n values, three of differences and three of sums. d and s
    // point into it, so moving down a row reorders pointers and copies no values.
    std::vector<int32_t> rings(6 * n);
    int32_t* d[3] = {&rings[0], &rings[n], &rings[2 * n]};
    int32_t* s[3] = {&rings[3 * n], &rings[4 * n], &rings[5 * n]};
    auto read = [&](int y, int slot) {
        // The clamp is against the whole source, not the requested rectangle, so gradients at the
        // rectangle's edge use the real rows beyond it and repeat a row just at the image border.
        const int row = std::clamp(y + source_y, 0, source_height - 1);
        const T* p = reinterpret_cast<const T*>(RowAddress(source_pixels, source_stride, source_height, row));
        DifferencesAndSums(p, source_width, channels, source_x + band->left, columns, d[slot], s[slot]);
    };
    auto* combine = SobelKernel<Out>::Pick();
    // Primes the rings with the row above the band and the band's first row, so a band needs no
    // result from another one. The loop then reads a single new row per step.
    read(band->top - 1, 0);
    read(band->top, 1);
    for (int y = band->top; y < band->bottom; ++y) {
        read(y + 1, 2);
        Out* h = reinterpret_cast<Out*>(RowAddress(pixels, stride, height, y)) + size_t(band->left) * channels;
        // The vertical image has the same size and channels as the target, so the band's offsets
        // hold for both.
        Out* v = reinterpret_cast<Out*>(vertical.GetPixels() + int64_t(y) * vertical.stride) +
                 size_t(band->left) * channels;
        combine(d[0], d[1], d[2], s[0], s[2], h, v, int(n));
        // The slots held rows y - 1, y, y + 1; now slots 0 and 1 hold y and y + 1, and slot 2 has
        // the oldest buffer, which the next read overwrites.
        std::rotate(d, d + 1, d + 3);
        std::rotate(s, s + 1, s + 3);
    }
    return true;
}

// ---------------------------------------------------------------- defringe passes

// Everything one pass reads; shared by the bands, read only.
struct DefringeContext {
    const CImageDataInfo* source = nullptr;
    // Starts as a copy of the source rectangle; pass 0 overwrites blue and red from the source,
    // pass 1 refines them in place. Bands can write it without a lock because the pixel ranges of
    // different gradient lines do not overlap.
    CImageDataInfo* destination = nullptr;
    int origin_x = 0;  // the destination's top-left in source coordinates
    int origin_y = 0;
    int threshold = 0;  // in gradient units
    int pass = 0;       // 0 horizontal, 1 vertical
    const DEFRINGE_PIXELRANGE* columns = nullptr;  // per gradient column
    const DEFRINGE_PIXELRANGE* rows = nullptr;     // per gradient row
};

// One line of a pass: gradient samples and base colours along it, positions
// first .. last - 1 (the band), and the full-resolution ranges they stand for.
struct DefringeLine {
    const int16_t* gradient = nullptr;  // position k at gradient + k x step
    const uint16_t* base = nullptr;     // position k at base + k x base_step
    int64_t step = 0;
    int64_t base_step = 0;
    int first = 0;
    int last = 0;
    // Indexed by gradient position but holding source coordinates, already cut to the output
    // rectangle.
    const DEFRINGE_PIXELRANGE* along = nullptr;  // ranges of the positions
    DEFRINGE_PIXELRANGE across;                  // range of the line itself
};

// Inclusive bounds for the difference between a colour channel and green, taken from the two ends
// of a run.
struct AllowedRange {
    int low = 0;
    int high = 0;
};

// Clamps C against G; an unchanged channel keeps its value.
inline int ClampAgainstGreen(int c, int g, const AllowedRange& range) {
    // One bound per branch is enough: here the result is above c, so it cannot be negative, and in
    // the next branch it is below c, so it cannot pass 65535. With a range of 10 .. 30, c = 200
    // and g = 100 differ by 100, so c becomes 130.
    if (c - g < range.low) return std::min(g + range.low, 65535);
    if (c - g > range.high) return std::max(g + range.high, 0);
    return c;
}

// Corrects the pixels strictly between positions a and b, the first weak positions on either side
// of a run. The colour differences B - G and R - G at those two ends span what is allowed inside;
// green is never changed. Needs a + 1 <= b - 1, which holds because the strong position that
// started the search lies between them.
void CorrectRun(const DefringeContext& context, const DefringeLine& line, int a, int b) {
    const uint16_t* ca = line.base + a * line.base_step;
    const uint16_t* cb = line.base + b * line.base_step;
    const AllowedRange blue = {std::min(ca[0] - ca[1], cb[0] - cb[1]), std::max(ca[0] - ca[1], cb[0] - cb[1])};
    const AllowedRange red = {std::min(ca[2] - ca[1], cb[2] - cb[1]), std::max(ca[2] - ca[1], cb[2] - cb[1])};
    // The ends themselves stay untouched. At half scale one position stands for two source pixels,
    // so a = 1 and b = 5 with ranges starting at column 0 correct columns 4 to 9. Ranges outside
    // the rectangle are empty, which keeps the destination index below in bounds.
    const int along_first = line.along[a + 1].first, along_last = line.along[b - 1].last;
    const CImageDataInfo& source = *context.source;
    CImageDataInfo& destination = *context.destination;
    const size_t channels = size_t(source.channels);
    for (int across = line.across.first; across < line.across.last; ++across) {
        for (int along = along_first; along < along_last; ++along) {
            const int x = context.pass == 0 ? along : across;
            const int y = context.pass == 0 ? across : along;
            const uint16_t* s = reinterpret_cast<const uint16_t*>(source.GetPixels() + int64_t(y) * source.stride) +
                                size_t(x) * channels;
            uint16_t* d = reinterpret_cast<uint16_t*>(destination.GetPixels() +
                                                      int64_t(y - context.origin_y) * destination.stride) +
                          size_t(x - context.origin_x) * channels;
            // Pass 0 computes from the source rather than from the destination, so where two runs
            // touch the same pixel the later one replaces the earlier instead of adding to it.
            if (context.pass == 0) {
                d[0] = uint16_t(ClampAgainstGreen(s[0], s[1], blue));
                d[2] = uint16_t(ClampAgainstGreen(s[2], s[1], red));
                continue;
            }
            const int new_blue = ClampAgainstGreen(d[0], d[1], blue);
            const int new_red = ClampAgainstGreen(d[2], d[1], red);
            // Pass 1 clamps the result of pass 0 but keeps a new value just when it lies farther
            // from the source. With source 200 and 150 after pass 0, a new 120 is taken (80 > 50),
            // while 180 is dropped (20 < 50), so this pass cannot undo a correction.
            if (std::abs(new_blue - s[0]) > std::abs(d[0] - s[0])) d[0] = uint16_t(new_blue);
            if (std::abs(new_red - s[2]) > std::abs(d[2] - s[2])) d[2] = uint16_t(new_red);
        }
    }
}

// The run search along one line. Every strong position scans for its run; a
// position inside the run applied last, in the same direction, finds the same
// run, and applying a run twice in a row changes nothing, so it is skipped.
void SearchLine(const DefringeContext& context, const DefringeLine& line) {
    const int threshold = context.threshold;
    int last_a = 0, last_b = -1, last_sign = 0;
    for (int k = line.first; k < line.last; ++k) {
        // Green alone starts a run; blue and red can only widen it through strength below.
        const int v = line.gradient[k * line.step + 1];
        if (std::abs(v) < threshold) continue;
        const int sign = v >= 0 ? 1 : -1;
        if (sign == last_sign && k > last_a && k < last_b) continue;
        // The strongest gradient of the three channels in the run's direction, as a non-negative
        // number; opposite slopes count as 0. For sign 1, gradients 500, -900, 700 give 700.
        // Because this is never negative, the threshold must be above 0 or the scans would not
        // stop before the line's end.
        auto strength = [&](int position) {
            const int16_t* g = line.gradient + position * line.step;
            if (sign > 0) return std::max({0, int(g[0]), int(g[1]), int(g[2])});
            return -std::min({0, int(g[0]), int(g[1]), int(g[2])});
        };
        int a = k - 1;
        while (a >= line.first && strength(a) >= threshold) --a;
        // A run that reaches the start of the line, or its end below, has no outer colour to
        // compare with and is left uncorrected.
        if (a < line.first) continue;
        int b = k + 1;
        while (b < line.last && strength(b) >= threshold) ++b;
        if (b >= line.last) continue;
        // With threshold 655 and gradients 0, 100, 800, 900, 700, 50, 0 in all channels, k = 2
        // finds a = 1 and b = 5; k = 3 and k = 4 then lie inside that run and are skipped.
        CorrectRun(context, line, a, b);
        last_a = a;
        last_b = b;
        last_sign = sign;
    }
}

// Pair band over a gradient image (target) with the gradient base as source:
// row bands search along gradient rows, column bands down gradient columns.
bool DefringePass(int, const IntRect* band, int, int height, int channels, int, int stride,
                  unsigned char* pixels, int, int source_height, int source_channels, int,
                  int source_stride, const unsigned char* source_pixels, int source_x, int source_y,
                  void* user_data, const CSelectedRegion*, int, int, ProgressCallback) {
    const DefringeContext& context = *static_cast<const DefringeContext*>(user_data);
    auto gradient_at = [&](int x, int y) {
        return reinterpret_cast<const int16_t*>(RowAddress(pixels, stride, height, y)) + size_t(x) * channels;
    };
    // Adding source_x and source_y lines the base up with the gradient, so one position k
    // addresses the same spot in both images.
    auto base_at = [&](int x, int y) {
        return reinterpret_cast<const uint16_t*>(
                   RowAddress(source_pixels, source_stride, source_height, y + source_y)) +
               size_t(x + source_x) * source_channels;
    };
    DefringeLine line;
    // A search stops at first and last, so the band must span the full line in the search
    // direction; otherwise runs would be cut at band borders. That is why ApplyDefringe asks for a
    // different split in each pass.
    if (context.pass == 0) {
        line.step = channels;
        line.base_step = source_channels;
        line.first = band->left;
        line.last = band->right;
        line.along = context.columns;
        for (int y = band->top; y < band->bottom; ++y) {
            line.across = context.rows[y];
            // Rows of the margin stand for no output pixel and are skipped here, though pass 1
            // still walks through them along its columns.
            if (line.across.first >= line.across.last) continue;
            line.gradient = gradient_at(0, y);
            line.base = base_at(0, y);
            SearchLine(context, line);
        }
    } else {
        // Steps count elements, not bytes. The cast of sizeof to a signed type keeps the division
        // signed, so a negative stride would not turn into a huge step.
        line.step = stride / int64_t(sizeof(int16_t));
        line.base_step = source_stride / int64_t(sizeof(uint16_t));
        line.first = band->top;
        line.last = band->bottom;
        line.along = context.rows;
        for (int x = band->left; x < band->right; ++x) {
            line.across = context.columns[x];
            if (line.across.first >= line.across.last) continue;
            line.gradient = gradient_at(x, 0);
            line.base = base_at(x, 0);
            SearchLine(context, line);
        }
    }
    return true;
}

// Half-image fill: each pixel the bilinear sample of the source at the
// precomputed position (the mean of a 2 x 2 block).
struct HalfFillContext {
    const double* x = nullptr;
    const double* y = nullptr;
};

// The position tables are indexed by target column and row and already hold source coordinates, so
// the source placement arguments stay unused.
bool HalfFillRows(int, const IntRect* band, int, int height, int channels, int, int stride,
                  unsigned char* pixels, int source_width, int source_height, int, int,
                  int source_stride, const unsigned char* source_pixels, int, int, void* user_data,
                  const CSelectedRegion*, int, int, ProgressCallback) {
    const HalfFillContext& context = *static_cast<const HalfFillContext*>(user_data);
    for (int j = band->top; j < band->bottom; ++j) {
        uint16_t* out = reinterpret_cast<uint16_t*>(RowAddress(pixels, stride, height, j));
        for (int i = band->left; i < band->right; ++i)
            SampleBilinear16(source_width, source_height, channels, source_stride, source_pixels,
                             context.x[i], context.y[j], out + size_t(i) * channels, nullptr);
    }
    return true;
}

// Ranges of the gradient lines that stand for coordinates first_unit + i at
// `scale` (1 or 2), cut to [low, high).
std::vector<DEFRINGE_PIXELRANGE> PixelRanges(int count, int first_unit, int scale, int low, int high) {
    std::vector<DEFRINGE_PIXELRANGE> ranges(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int u = first_unit + i;
        // Neighbouring ranges share their boundary, so together they cover the clipped span
        // without gaps or overlap. At scale 2 with low 23, unit 10 gives 20 .. 22, cut to the
        // empty 23 .. 23, and unit 11 gives 22 .. 24, cut to 23 .. 24.
        ranges[size_t(i)].first = std::clamp(u * scale, low, high);
        ranges[size_t(i)].last = std::clamp((u + 1) * scale, low, high);
    }
    return ranges;
}

// Widens the rectangle on each side and cuts it to an image of width x height.
IntRect Grow(const IntRect& rect, int by, int width, int height) {
    IntRect grown;
    grown.left = std::max(rect.left - by, 0);
    grown.top = std::max(rect.top - by, 0);
    grown.right = std::min(rect.right + by, width);
    grown.bottom = std::min(rect.bottom + by, height);
    return grown;
}

}  // namespace

void SobelCombineRows16Reference(const int32_t* d0, const int32_t* d1, const int32_t* d2, const int32_t* s0,
                                 const int32_t* s2, int16_t* horizontal, int16_t* vertical, int count) {
    CombineReference(d0, d1, d2, s0, s2, horizontal, vertical, count);
}

void SobelCombineRows8Reference(const int32_t* d0, const int32_t* d1, const int32_t* d2, const int32_t* s0,
                                const int32_t* s2, int8_t* horizontal, int8_t* vertical, int count) {
    CombineReference(d0, d1, d2, s0, s2, horizontal, vertical, count);
}

// Fills both images with the gradients of the rectangle, in signed values of the source's depth.
// An empty rectangle or one that leaves the source is refused before the outputs are touched; a
// later failure can leave them created but not filled.
bool ComputeSobelGradients(CImageDataInfo& horizontal, CImageDataInfo& vertical,
                           const CImageDataInfo& source, const IntRect& rect) {
    if (!source.IsValid(true)) return false;
    if (rect.left >= rect.right || rect.top >= rect.bottom || rect.left < 0 || rect.top < 0 ||
        rect.right > source.width || rect.bottom > source.height)
        return false;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (!horizontal.Create(width, height, source.channels, source.bytes_per_channel) ||
        !vertical.Create(width, height, source.channels, source.bytes_per_channel))
        return false;
    RowBandPairCallback callback =
        source.bytes_per_channel == 2 ? SobelRows<uint16_t, int16_t> : SobelRows<uint8_t, int8_t>;
    // Placing the source at the rectangle's corner makes target pixel (0, 0) stand for source
    // pixel (left, top).
    return ParallelRowsPair(callback, true, horizontal, source, rect.left, rect.top, &vertical, nullptr, 0, 0,
                            nullptr);
}

// Builds gradients over an enlarged rectangle, copies the rectangle into the destination, then
// corrects along rows and after that along columns. The destination must not be the source, which
// both passes still read after the destination has been written. False for input other than 16-bit
// with at least 3 channels, for a bad rectangle or when a step fails.
bool ApplyDefringe(CImageDataInfo& destination, const CImageDataInfo& source, const IntRect& rect,
                   double threshold, ProgressCallback progress) {
    if (!source.IsValid(true) || source.bytes_per_channel != 2 || source.channels < 3) return false;
    if (rect.left < 0 || rect.top < 0 || rect.right > source.width || rect.bottom > source.height ||
        rect.left >= rect.right || rect.top >= rect.bottom)
        return false;
    // Above 1 no gradient can reach the threshold; the cap keeps the arithmetic in range.
    const double t = threshold >= 0.01 ? std::min(threshold, 1.0) : 0.01;
    // The margin in gradient pixels, from 1 at t = 1 to 50 at t = 0.01: lower thresholds give
    // longer runs, which need more room to find both ends.
    const int reach = static_cast<int>(std::ceil(0.5 / t));

    // Declared outside the branches because base may point at half until the last pass has
    // finished.
    CImageDataInfo half, horizontal, vertical;
    const CImageDataInfo* base = &source;
    int scale = 1, first_column = 0, first_row = 0, base_x = 0, base_y = 0;
    // Works at half size when the image is large enough for the margin: at t = 0.01 the smaller
    // side must exceed 2 x 50 + 4 = 104 pixels.
    if (2 * reach + 4 < std::min(source.width, source.height)) {
        const IntRect grown = Grow(rect, 2 * reach + 2, source.width, source.height);
        first_column = grown.left / 2;
        first_row = grown.top / 2;
        // Counts the 2 x 2 blocks that the grown rectangle touches, even partly. Left 3 and right
        // 8 give first column 1 and width 7 / 2 + 1 - 1 = 3, covering source columns 2 to 7.
        const int half_width = (grown.right - 1) / 2 + 1 - first_column;
        const int half_height = (grown.bottom - 1) / 2 + 1 - first_row;
        if (!half.Create(half_width, half_height, source.channels, 2)) return false;
        std::vector<double> xs(static_cast<size_t>(half_width)), ys(static_cast<size_t>(half_height));
        // Half a pixel past the even column 2u lies midway between columns 2u and 2u + 1, so both
        // get equal weight.
        for (int i = 0; i < half_width; ++i) xs[size_t(i)] = 2.0 * (first_column + i) + 0.5;
        for (int j = 0; j < half_height; ++j) ys[size_t(j)] = 2.0 * (first_row + j) + 0.5;
        HalfFillContext fill{xs.data(), ys.data()};
        if (!ParallelRowsPair(HalfFillRows, true, half, source, 0, 0, &fill, nullptr, 0, 0, nullptr)) return false;
        if (!ComputeSobelGradients(horizontal, vertical, half, IntRect{0, 0, half_width, half_height}))
            return false;
        // The half image begins at the same place as its gradients, so base_x and base_y stay 0;
        // in the other branch the base is the full source and needs the grown corner as its
        // offset.
        base = &half;
        scale = 2;
    } else {
        const IntRect grown = Grow(rect, reach + 1, source.width, source.height);
        if (!ComputeSobelGradients(horizontal, vertical, source, grown)) return false;
        first_column = base_x = grown.left;
        first_row = base_y = grown.top;
    }
    if (progress) progress(1, 3);

    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // The copy has to come before the passes: they write just blue and red inside runs, so other
    // pixels and channels keep what is copied here.
    if (!destination.Create(width, height, source.channels, 2) ||
        !CopyImageRect(source, destination, 0, 0, rect.left, rect.top, width, height))
        return false;
    // Both gradient images have the same size, so the tables made from the horizontal one serve
    // both passes.
    const std::vector<DEFRINGE_PIXELRANGE> columns =
        PixelRanges(horizontal.width, first_column, scale, rect.left, rect.right);
    const std::vector<DEFRINGE_PIXELRANGE> rows = PixelRanges(horizontal.height, first_row, scale, rect.top, rect.bottom);

    DefringeContext context;
    context.source = &source;
    context.destination = &destination;
    context.origin_x = rect.left;
    context.origin_y = rect.top;
    // Scales to 16-bit units: t = 0.02 gives 1310.7, rounded to 1311. The lower limit on t keeps
    // this at 655 or more, as SearchLine needs a positive threshold.
    context.threshold = static_cast<int>(std::nearbyint(t * 65535.0));
    context.columns = columns.data();
    context.rows = rows.data();
    context.pass = 0;
    if (!ParallelRowsPair(DefringePass, true, horizontal, *base, base_x, base_y, &context, nullptr, 0, 0, nullptr))
        return false;
    if (progress) progress(2, 3);
    // Pass 0 was the last user of the horizontal gradient, so its memory is released before the
    // second pass.
    horizontal.ReleasePixels();
    context.pass = 1;
    // Must run after pass 0 has finished, since it compares its corrections with the values that
    // pass left in the destination.
    return ParallelRowsPair(DefringePass, false, vertical, *base, base_x, base_y, &context, nullptr, 0, 0, nullptr);
}

}  // namespace ImageProcess
