/*
 * Turns reddish pixels grey inside marked eyes, in place. ApplyRedEyeCorrection first writes the
 * derived geometry of every usable area into the caller's array, then hands the list to RedEyeRows
 * through the executor for the image's depth. The rows only read the areas, so all derived fields
 * must be set before the executor starts. A pixel passes through the areas in order, a later area
 * working on what an earlier one left.
 */
#include "develop/red_eye.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imageprocess/row_executor.h"

namespace ImageProcess {
namespace {

// The ring constants are single-precision values widened to double.
constexpr double kInnerBase = double(0.2f);
constexpr double kInnerSpan = double(0.3f);
// The blend in RedEyeRows multiplies by 10.0, the inverse of this width; the two must change
// together.
constexpr double kBand = double(0.1f);

struct Areas {
    const REDEYE_AREA* areas;
    int count;
};

// NaN sizes fail the comparisons just as zero does, which keeps the divisions by width and height
// defined. Both passes apply this test, so an area whose derived fields were not filled is skipped
// by the rows too.
bool Usable(const REDEYE_AREA& a) {
    return a.width > 0 && a.height > 0 && std::isfinite(a.width) && std::isfinite(a.height) &&
           std::isfinite(a.left) && std::isfinite(a.top);
}

template <typename T>
bool RedEyeRows(int, const IntRect* rect, int, int height, int channels, int, int stride,
                unsigned char* pixels, void* user_data, const CSelectedRegion*, int, int,
                ProgressCallback) {
    const Areas& list = *static_cast<const Areas*>(user_data);
    constexpr double kMax = sizeof(T) == 1 ? 255.0 : 65535.0;
    for (int y = rect->top; y < rect->bottom; ++y) {
        T* row = reinterpret_cast<T*>(RowAddress(pixels, stride, height, y));
        for (int x = rect->left; x < rect->right; ++x) {
            T* p = row + size_t(x) * channels;
            if (!(p[2] > p[1] || p[2] > p[0])) continue;
            double b = p[0], g = p[1], r = p[2];
            for (int k = 0; k < list.count; ++k) {
                const REDEYE_AREA& a = list.areas[k];
                if (!Usable(a) || x < a.left || x >= a.left + a.width || y < a.top ||
                    y >= a.top + a.height)
                    continue;
                const double ex = x - a.centre_x, ey = y - a.centre_y;
                // The inscribed ellipse lies at distance 1: a 40 x 20 area has aspect 2, and 10
                // rows from its centre gives 2 x sqrt(4 x 100) / 40 = 1.
                const double distance =
                    2.0 * std::sqrt(a.aspect * a.aspect * ey * ey + ex * ex) / a.width;
                if (distance > a.outer) continue;
                // Blue 50, green 60, red 200 with darken 0.5 give 25 + 51.7 = 76.7, rounded to 77.
                const double grey = std::min(g, b) * a.darken + ((r + g + b) / 3.0) * a.keep;
                if (distance <= a.inner) {
                    r = g = b = std::nearbyint(grey);
                } else {
                    // s runs from 0 at inner to 1 at outer: pupil 0.5 puts them at 0.35 and 0.45,
                    // so distance 0.4 mixes half and half.
                    const double s = (distance - a.inner) * 10.0;
                    r = std::nearbyint(r * s + (1.0 - s) * grey);
                    g = std::nearbyint(g * s + (1.0 - s) * grey);
                    b = std::nearbyint(b * s + (1.0 - s) * grey);
                }
            }
            p[0] = T(std::clamp(b, 0.0, kMax));
            p[1] = T(std::clamp(g, 0.0, kMax));
            p[2] = T(std::clamp(r, 0.0, kMax));
        }
    }
    return true;
}

}  // namespace

bool ApplyRedEyeCorrection(CImageDataInfo& image, REDEYE_AREA* areas, int count) {
    if (!areas || count < 1) return false;
    if (!image.IsValid(true) || image.channels < 3 || image.bytes_per_channel > 2) return false;
    for (int k = 0; k < count; ++k) {
        REDEYE_AREA& a = areas[k];
        if (!Usable(a)) continue;
        a.aspect = a.width / a.height;
        a.centre_x = a.left + a.width / 2;
        a.centre_y = a.top + a.height / 2;
        a.inner = kInnerBase + kInnerSpan * a.pupil;
        a.outer = a.inner + kBand;
        a.keep = 1.0 - a.darken;
    }
    Areas list{areas, count};
    return image.bytes_per_channel == 2
               ? ParallelRows16(RedEyeRows<uint16_t>, true, image.width, image.height,
                                image.channels, image.stride, image.GetPixels(), &list, nullptr,
                                nullptr)
               : ParallelRows8(RedEyeRows<uint8_t>, true, image.width, image.height, image.channels,
                               image.stride, image.GetPixels(), &list, nullptr, nullptr);
}

}  // namespace ImageProcess
