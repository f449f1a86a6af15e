/*
 * Gives each fully transparent pixel a colour taken from nearby pixels whose alpha is not 0. The
 * entry point picks the row function for the sample type and hands it to the row executor, which
 * runs it in place. Alpha is left alone and filled pixels never serve as sources, so the result
 * does not depend on the order in which rows are handled.
 */
#include "develop/fill_masked_pixels.h"

#include <cstdint>
#include <type_traits>

#include "imageprocess/row_executor.h"

namespace ImageProcess {
namespace {

// The 48 neighbours of a 7 x 7 square, in rings of equal distance, nearest first.
struct Ring {
    // Bounds the loop over the offsets: rings of four leave the rest of the array at zero, which
    // would otherwise read the pixel itself.
    int count;
    int offsets[8][2];
};
// The order matters, since the search stops at the first ring with a usable pixel; squared
// distances run 1, 2, 4, 5, 8, 9, 10, 13, 18.
constexpr Ring kRings[9] = {
    {4, {{-1, 0}, {0, -1}, {1, 0}, {0, 1}}},
    {4, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}},
    {4, {{-2, 0}, {0, -2}, {2, 0}, {0, 2}}},
    {8, {{-2, -1}, {-1, -2}, {1, -2}, {2, -1}, {2, 1}, {1, 2}, {-1, 2}, {-2, 1}}},
    {4, {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}},
    {4, {{-3, 0}, {0, -3}, {3, 0}, {0, 3}}},
    {8, {{-3, -1}, {-1, -3}, {1, -3}, {3, -1}, {3, 1}, {1, 3}, {-1, 3}, {-3, 1}}},
    {8, {{-3, -2}, {-2, -3}, {2, -3}, {3, -2}, {3, 2}, {2, 3}, {-2, 3}, {-3, 2}}},
    {4, {{-3, -3}, {3, -3}, {3, 3}, {-3, 3}}},
};

// Reads only opaque pixels and writes only transparent ones, so bands may read
// each other's rows.
template <typename T>
bool FillRows(int, const IntRect* rect, int width, int height, int, int, int stride,
              unsigned char* pixels, void*, const CSelectedRegion*, int, int, ProgressCallback) {
    auto at = [&](int x, int y) {
        return reinterpret_cast<T*>(RowAddress(pixels, stride, height, y)) + size_t(x) * 4;
    };
    for (int y = rect->top; y < rect->bottom; ++y)
        for (int x = rect->left; x < rect->right; ++x) {
            T* p = at(x, y);
            // Any alpha above 0, however small, counts as opaque here and for the neighbours.
            if (p[3] != 0) continue;
            for (const Ring& ring : kRings) {
                // Integer samples take the integer mean; float ones the plain mean.
                using Sum = std::conditional_t<std::is_floating_point_v<T>, double, uint64_t>;
                Sum sum[3] = {0, 0, 0};
                uint32_t n = 0;
                for (int k = 0; k < ring.count; ++k) {
                    const int nx = x + ring.offsets[k][0], ny = y + ring.offsets[k][1];
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                    const T* q = at(nx, ny);
                    if (q[3] == 0) continue;
                    for (int c = 0; c < 3; ++c) sum[c] += q[c];
                    ++n;
                }
                // No usable neighbour at this distance, so the next ring is tried; if all nine
                // fail, the pixel keeps its colour.
                if (n == 0) continue;
                // Integer division drops the fraction: 10 and 11 give 10.
                for (int c = 0; c < 3; ++c) p[c] = T(sum[c] / n);
                break;
            }
        }
    return true;
}

}  // namespace

bool FillMaskedPixels(CImageDataInfo& image) {
    if (!image.IsValid(true)) return false;
    // Without a fourth channel there is no alpha to test, so there is nothing to fill.
    if (image.channels <= 3) return true;
    switch (image.bytes_per_channel) {
        case 1:
            return ParallelRows(FillRows<uint8_t>, true, image, nullptr, nullptr, nullptr);
        case 2:
            return ParallelRows(FillRows<uint16_t>, true, image, nullptr, nullptr, nullptr);
        case 4:
            return ParallelRows(FillRows<float>, true, image, nullptr, nullptr, nullptr);
        default:
            return false;
    }
}

}  // namespace ImageProcess
