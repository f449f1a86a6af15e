/*
 * Selects pixels by their Lab colour in two steps. The first measures the Lab extremes of an image
 * or of a sampled part, each band filling its own partial range before the merge. The second tests
 * pixels against such a range, widened by a tolerance, and writes a 16-bit mask cropped to what
 * was selected. Both steps and both sample depths convert through PixelToScaledLab and one shared
 * converter, so their integer Lab values are comparable; without the companding table there is no
 * converter.
 */
#include "develop/select_by_color.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "imageprocess/data_tables.h"
#include "imageprocess/mask_ops.h"
#include "imageprocess/row_executor.h"

namespace ImageProcess {
namespace {

// Size of the partial ranges in GetSelectionColorRangeOf; an executor's band numbers must stay
// within 1 to this.
constexpr int kMaxBands = 16;

// Limited before the cast, so values beyond 0..1 land on the first or last table entry. NaN fails
// both comparisons and gives 0.
int Index65535(float v) {
    const float r = std::nearbyint(v * 65535.0f);
    return r >= 65535.0f ? 65535 : r > 0.0f ? int(r) : 0;
}

template <typename T>
constexpr float Unit() {
    return sizeof(T) == 1 ? 1.0f / 255.0f : 1.0f / 65535.0f;
}

template <typename T>
void ScaledLab(const T* pixel, const LAB_CONVERTER& converter, int lab[3]) {
    PixelToScaledLab(pixel[0] * Unit<T>(), pixel[1] * Unit<T>(), pixel[2] * Unit<T>(), converter,
                     lab);
}

void Widen(COLOR_RANGE& r, const int lab[3]) {
    r.l_min = std::min(r.l_min, lab[0]), r.l_max = std::max(r.l_max, lab[0]);
    r.a_min = std::min(r.a_min, lab[1]), r.a_max = std::max(r.a_max, lab[1]);
    r.b_min = std::min(r.b_min, lab[2]), r.b_max = std::max(r.b_max, lab[2]);
}

template <typename T>
bool ColorRangeRows(int band, const IntRect* rect, int, int height, int channels, int, int stride,
                    unsigned char* pixels, void* user_data, const CSelectedRegion* region, int, int,
                    ProgressCallback progress) {
    // Bands count from 1, and each writes only its own slot, so no lock is needed.
    COLOR_RANGE& range = static_cast<COLOR_RANGE*>(user_data)[band - 1];
    const LAB_CONVERTER* converter = GetLabConverter();
    if (!converter) return false;
    for (int y = rect->top; y < rect->bottom; ++y) {
        const T* row = reinterpret_cast<const T*>(RowAddress(pixels, stride, height, y));
        const uint16_t* mask =
            region ? reinterpret_cast<const uint16_t*>(region->mask.GetPixels() +
                                                       int64_t(y - region->y) * region->mask.stride)
                   : nullptr;
        for (int x = rect->left; x < rect->right; ++x) {
            // The mask has the region's origin: with region->x = 40, pixel 42 reads mask sample 2.
            // Any non-zero sample counts the pixel in full.
            if (mask && !mask[x - region->x]) continue;
            int lab[3];
            ScaledLab(row + size_t(x) * channels, *converter, lab);
            Widen(range, lab);
        }
        if (progress) progress(y - rect->top + 1, rect->bottom - rect->top);
    }
    return true;
}

template <typename T>
bool GetSelectionColorRangeOf(RowsExecutor* executor, int width, int height, int channels,
                              int stride, const void* pixels, COLOR_RANGE& range,
                              const CSelectedRegion* sample, ProgressCallback progress) {
    // Reset before anything can fail, so a false return leaves a default range rather than the
    // caller's old one.
    range = COLOR_RANGE();
    if (channels < 3) return false;
    COLOR_RANGE partial[kMaxBands];
    if (!executor(ColorRangeRows<T>, true, width, height, channels, stride,
                  const_cast<void*>(pixels), partial, sample, progress))
        return false;
    // All 16 slots are merged, including those of bands that did not run, so a default COLOR_RANGE
    // has to be neutral to min and max.
    for (const COLOR_RANGE& p : partial) {
        range.l_min = std::min(range.l_min, p.l_min), range.l_max = std::max(range.l_max, p.l_max);
        range.a_min = std::min(range.a_min, p.a_min), range.a_max = std::max(range.a_max, p.a_max);
        range.b_min = std::min(range.b_min, p.b_min), range.b_max = std::max(range.b_max, p.b_max);
    }
    return true;
}

// Limits are inclusive and tolerances are in scaled Lab units: l_max 32000 with tl 4096 accepts
// lightness up to 36096. An unknown mode matches nothing.
template <typename T>
bool IsColorInRangeOf(const T* pixel, const COLOR_RANGE& r, int tl, int tc, int mode,
                      const LAB_CONVERTER* converter) {
    int lab[3];
    ScaledLab(pixel, *converter, lab);
    const bool lightness = r.l_min - tl <= lab[0] && lab[0] <= r.l_max + tl;
    const bool color = r.a_min - tc <= lab[1] && lab[1] <= r.a_max + tc && r.b_min - tc <= lab[2] &&
                       lab[2] <= r.b_max + tc;
    switch (mode) {
        case SELECT_COLOR_LIGHTNESS_AND_COLOR:
            return lightness && color;
        case SELECT_COLOR_LIGHTNESS:
            return lightness;
        case SELECT_COLOR_COLOR:
            return color;
        default:
            return false;
    }
}

template <typename T>
bool SelectByColorOf(CSelectedRegion& region, int width, int height, int channels, int stride,
                     const void* pixels, const COLOR_RANGE& range, int tolerance, int mode,
                     unsigned short mask_value, int seed_x, int seed_y, ProgressCallback progress) {
    if ((channels != 3 && channels != 4) || width <= 0 || height <= 0 || !pixels || stride == 0 ||
        int64_t(width) * height > int64_t(UINT32_MAX))
        return false;
    const LAB_CONVERTER* converter = GetLabConverter();
    if (!converter) return false;
    // Squaring makes low settings finer. Tolerance 50 gives x = 0.5, so tl = 0.25 x 0.25 x 65535 =
    // 4096 (6.25 units of L) and tc = 0.25 x 0.08 x 32767 = 655 (about 4 units of a or b).
    const double x = std::clamp(tolerance, 0, 100) / 100.0;
    const int tl = int(std::nearbyint(x * x * 0.25 * 65535));
    const int tc = int(std::nearbyint(x * x * 0.08 * 32767));
    // Zero means unselected, and the flood fill knows finished pixels by their non-zero mask; with
    // zero it would select the same pixels without end.
    if (mask_value == 0) mask_value = 1;
    // Shared exit for a failure and for a search that matched nothing: the caller gets false and
    // an emptied region. The returns above leave the region as it was passed.
    auto empty = [&] {
        region.x = region.y = 0;
        region.mask.Empty();
        return false;
    };
    if (!region.Create(0, 0, width, height)) return empty();
    auto pixel = [&](int px, int py) {
        return reinterpret_cast<const T*>(RowAddress(pixels, stride, height, py)) +
               size_t(px) * channels;
    };
    auto mask = [&](int px, int py) {
        return reinterpret_cast<uint16_t*>(region.mask.GetPixels() +
                                           int64_t(py) * region.mask.stride) +
               px;
    };
    // Inverted bounds: the first selected pixel sets all four, and right stays -1 if there is
    // none.
    int left = width, top = height, right = -1, bottom = -1;
    auto select = [&](int px, int py) {
        *mask(px, py) = mask_value;
        left = std::min(left, px), right = std::max(right, px);
        top = std::min(top, py), bottom = std::max(bottom, py);
    };
    // A seed inside the image keeps the selection to matching pixels joined to it by edges, not
    // corners; if the seed itself does not match, nothing is selected. A seed outside, such as -1,
    // -1, searches the whole image.
    if (seed_x >= 0 && seed_y >= 0 && seed_x < width && seed_y < height) {
        // Pending pixels as their index in the image, which fits 32 bits for
        // every image the buffer can hold.
        std::vector<uint32_t> pending{uint32_t(int64_t(seed_y) * width + seed_x)};
        int64_t selected = 0;
        while (!pending.empty()) {
            const uint32_t index = pending.back();
            pending.pop_back();
            const int px = int(index % uint32_t(width)), py = int(index / uint32_t(width));
            // A pixel may be pending several times, as neighbours push it before it is marked; the
            // mask test drops the repeats. Rejected pixels stay unmarked and are tested again if
            // another neighbour pushes them.
            if (*mask(px, py) || !IsColorInRangeOf(pixel(px, py), range, tl, tc, mode, converter))
                continue;
            // Progress counts selected pixels as if they filled whole rows: at width 100, the
            // report after 300 pixels says 3.
            if (progress && selected % width == 0) progress(int(selected / width), height);
            ++selected;
            select(px, py);
            // The edge tests protect the index arithmetic: without px + 1 < width, index + 1 would
            // be the first pixel of the next row.
            if (py > 0 && !*mask(px, py - 1)) pending.push_back(index - uint32_t(width));
            if (px + 1 < width && !*mask(px + 1, py)) pending.push_back(index + 1);
            if (py + 1 < height && !*mask(px, py + 1)) pending.push_back(index + uint32_t(width));
            if (px > 0 && !*mask(px - 1, py)) pending.push_back(index - 1);
        }
    } else {
        for (int py = 0; py < height; ++py) {
            for (int px = 0; px < width; ++px)
                if (IsColorInRangeOf(pixel(px, py), range, tl, tc, mode, converter)) select(px, py);
            if (progress) progress(py, height);
        }
    }
    if (right < 0) return empty();
    // The bounds are inclusive, hence the + 1: columns 10 to 14 make a width of 5.
    if (!region.Crop(left, top, right - left + 1, bottom - top + 1, nullptr)) return empty();
    return true;
}

}  // namespace

// Index 8 gives RGB to XYZ and 9 its inverse; any other index leaves the destination untouched.
void GetColorMatrix(float destination[3][4], int index) {
    // ROMM RGB (D50) to XYZ, rows per input channel.
    static const float kRommToXyz[3][4] = {{0.7976404f, 0.2880278f, 0.0f, 0.0f},
                                           {0.1351941f, 0.7118866f, 0.0f, 0.0f},
                                           {0.0313506f, 0.0000857f, 0.8251374f, 0.0f}};
    if (index == 8) {
        std::copy(&kRommToXyz[0][0], &kRommToXyz[0][0] + 12, &destination[0][0]);
    } else if (index == 9) {
        // The inverse, in the same row form (row k: the RGB of XYZ component k).
        double m[3][3], inv[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] = kRommToXyz[j][i];  // XYZ = m x RGB
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // Cyclic indices give each cofactor its sign without a separate factor: i = 0, j =
                // 1 yields m[2][1] x m[0][2] - m[2][2] x m[0][1], the minor already negated.
                const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
                inv[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;  // RGB = inv x XYZ
            }
        for (int k = 0; k < 3; ++k) {
            for (int c = 0; c < 3; ++c) destination[k][c] = float(inv[c][k]);
            destination[k][3] = 0.0f;
        }
    }
}

// Returns one static converter shared by all callers, or null without the companding table. Bands
// read it without the lock, so its pointer is rewritten only when the table's address has changed.
const LAB_CONVERTER* GetLabConverter() {
    const DataTables* tables = GetDataTables();
    const float* companding = tables ? tables->Get<float>(DATA_SLOT_LAB_COMPANDING) : nullptr;
    if (!companding) return nullptr;
    static LAB_CONVERTER converter;
    static std::mutex lock;
    static bool built = false;
    std::lock_guard<std::mutex> guard(lock);
    if (!built) {
        GetColorMatrix(converter.to_xyz, 8);
        GetColorMatrix(converter.from_xyz, 9);
        // The XYZ of RGB 1, 1, 1 under the matrix of index 8 (X = 0.7976404 + 0.1351941 +
        // 0.0313506), so white lands at the end of the companding table. The fourth entry is 1 to
        // keep its reciprocal finite.
        const float white[4] = {0.9641851f, 1.0f, 0.8251374f, 1.0f};
        for (int i = 0; i < 4; ++i) {
            converter.white[i] = white[i];
            converter.white_reciprocal[i] = 1.0f / white[i];
        }
        built = true;
    }
    // A library started again (tests do) holds its tables elsewhere.
    if (converter.companding != companding) converter.companding = companding;
    return &converter;
}

// Takes channels in 0..1. L of 0..100 is scaled to 0..65535, and a and b of -200..200 to
// -32767..32767: L 20 becomes 13107, a 10 becomes 1638. The tolerances in SelectByColorOf are
// built on these scales.
void PixelToScaledLab(float blue, float green, float red, const LAB_CONVERTER& c, int lab[3]) {
    float f[3];
    for (int k = 0; k < 3; ++k) {
        const float v = red * c.to_xyz[0][k] + green * c.to_xyz[1][k] + blue * c.to_xyz[2][k];
        f[k] = c.companding[Index65535(v * c.white_reciprocal[k])];
    }
    const float l = std::clamp(116.0f * f[1] - 16.0f, 0.0f, 100.0f);
    const float a = std::clamp(500.0f * (f[0] - f[1]), -200.0f, 200.0f);
    const float b = std::clamp(200.0f * (f[1] - f[2]), -200.0f, 200.0f);
    lab[0] = int(std::nearbyint(l * 655.35f));
    lab[1] = int(std::nearbyint(a * 163.835f));
    lab[2] = int(std::nearbyint(b * 163.835f));
}

// The executor and the sample type must agree in depth. A null sample measures every pixel.
bool GetSelectionColorRange16(int width, int height, int channels, int stride, const void* pixels,
                              COLOR_RANGE& range, const CSelectedRegion* sample,
                              ProgressCallback progress) {
    return GetSelectionColorRangeOf<uint16_t>(ParallelRows16, width, height, channels, stride,
                                              pixels, range, sample, progress);
}

bool GetSelectionColorRange8(int width, int height, int channels, int stride, const void* pixels,
                             COLOR_RANGE& range, const CSelectedRegion* sample,
                             ProgressCallback progress) {
    return GetSelectionColorRangeOf<uint8_t>(ParallelRows8, width, height, channels, stride, pixels,
                                             range, sample, progress);
}

bool SelectByColor16(CSelectedRegion& region, int width, int height, int channels, int stride,
                     const void* pixels, const COLOR_RANGE& range, int tolerance, int mode,
                     unsigned short mask_value, int seed_x, int seed_y, ProgressCallback progress) {
    return SelectByColorOf<uint16_t>(region, width, height, channels, stride, pixels, range,
                                     tolerance, mode, mask_value, seed_x, seed_y, progress);
}

bool SelectByColor8(CSelectedRegion& region, int width, int height, int channels, int stride,
                    const void* pixels, const COLOR_RANGE& range, int tolerance, int mode,
                    unsigned short mask_value, int seed_x, int seed_y, ProgressCallback progress) {
    return SelectByColorOf<uint8_t>(region, width, height, channels, stride, pixels, range,
                                    tolerance, mode, mask_value, seed_x, seed_y, progress);
}

// The tolerances are scaled Lab units like tl and tc, not the 0..100 setting of SelectByColor16.
// The converter is dereferenced unchecked, so a null from GetLabConverter must be handled before
// the call.
bool IsColorInRange16(const uint16_t* pixel, const COLOR_RANGE& range, int lightness_tolerance,
                      int color_tolerance, int mode, const LAB_CONVERTER* converter) {
    return IsColorInRangeOf(pixel, range, lightness_tolerance, color_tolerance, mode, converter);
}

bool IsColorInRange8(const uint8_t* pixel, const COLOR_RANGE& range, int lightness_tolerance,
                     int color_tolerance, int mode, const LAB_CONVERTER* converter) {
    return IsColorInRangeOf(pixel, range, lightness_tolerance, color_tolerance, mode, converter);
}

}  // namespace ImageProcess
