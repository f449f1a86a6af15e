// Rectangle copy (one loop over the sample type) and weight blending.
#include "imageprocess/copy_blend.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "imageprocess/row_executor.h"

namespace ImageProcess {
namespace {

template <typename T>
void BlendPixel(T* destination, const T* source, int channels, unsigned int weight) {
    const int samples = channels == 3 ? 3 : channels == 4 ? 4 : 1;
    // Larger weights count as full. This keeps 65535 - w below from wrapping round, and full
    // weight gives the source sample exactly.
    if (weight >= 65535) {
        for (int i = 0; i < samples; ++i) destination[i] = source[i];
        return;
    }
    const uint64_t w = weight;
    const uint64_t rest = 65535 - w;
    for (int i = 0; i < samples; ++i) {
        // Adding 32767, half the divisor, rounds to the nearest value: weight 32768 with source
        // 101 and destination 100 gives (3309568 + 3276700 + 32767) / 65535 = 101, where plain
        // division would give 100. The weights sum to 65535, so the result lies between the two
        // samples and the cast loses nothing.
        destination[i] = static_cast<T>((w * source[i] + rest * destination[i] + 32767) / 65535);
    }
}

// Narrows [first, end) to [start, start + length); false when nothing is left. In 64
// bits: coordinates near the int limits must not wrap.
bool Narrow(int64_t& first, int64_t& end, int64_t start, int64_t length) {
    // The interval is narrowed in place, so that calls can be chained, each one cutting what the
    // last one left.
    first = std::max(first, start);
    end = std::min(end, start + length);
    return first < end;
}

// The destination rectangle whose every pixel and its source partner exist, and the
// offset from destination to source. A rectangle that is left lies inside both images,
// so its corners and the offsets fit an int.
bool ClipCopyRect(IntRect& r, int& dx, int& dy, int source_width, int source_height,
                  int destination_width, int destination_height, int destination_x,
                  int destination_y, int source_x, int source_y, int width, int height) {
    // What to add to a destination coordinate to get its source partner. Widened before the
    // subtraction, so that opposite signs near the int limits do not overflow.
    const int64_t offset_x = int64_t{source_x} - destination_x;
    const int64_t offset_y = int64_t{source_y} - destination_y;
    int64_t left = destination_x, right = left + width;
    int64_t top = destination_y, bottom = top + height;
    // The source bounds are tested in destination coordinates: source column 0 lies at -offset_x.
    // Copying 30 columns from source x 90 of a 100-wide image to destination x 10 has offset 80;
    // [10, 40) meets [-80, 20) and leaves [10, 20), that is source columns 90 to 99.
    if (!Narrow(left, right, 0, destination_width) || !Narrow(left, right, -offset_x, source_width) ||
        !Narrow(top, bottom, 0, destination_height) || !Narrow(top, bottom, -offset_y, source_height))
        return false;
    r = IntRect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                static_cast<int>(bottom)};
    dx = static_cast<int>(offset_x);
    dy = static_cast<int>(offset_y);
    return true;
}

template <typename T>
bool CopyPixelRectOf(int source_width, int source_height, int channels, int source_stride,
                     const void* source_pixels, int destination_width, int destination_height,
                     int destination_stride, void* destination_pixels, int destination_x,
                     int destination_y, int source_x, int source_y, int width, int height,
                     const CSelectedRegion* region) {
    // Only a zero stride is refused; a negative one passes on to RowAddress. The arguments are
    // checked before any clipping, so an invalid region fails the call even when the rectangle
    // would miss the images.
    if (source_width <= 0 || source_height <= 0 || channels < 1 || channels > 4 ||
        source_stride == 0 || !source_pixels || destination_width <= 0 || destination_height <= 0 ||
        destination_stride == 0 || !destination_pixels || width <= 0 || height <= 0 ||
        (region && !region->IsValid()))
        return false;
    IntRect r;
    int dx = 0, dy = 0;
    // Rectangles that miss either image leave nothing to do, which counts as success, unlike the
    // bad arguments above.
    if (!ClipCopyRect(r, dx, dy, source_width, source_height, destination_width, destination_height,
                      destination_x, destination_y, source_x, source_y, width, height))
        return true;
    // y and r are in destination coordinates, so the source row adds dy and dx. After clipping
    // both sums are at least 0, which the cast to size_t relies on.
    auto source_row = [&](int y) {
        return reinterpret_cast<const T*>(
                   RowAddress(source_pixels, source_stride, source_height, y + dy)) +
               size_t(r.left + dx) * channels;
    };
    auto destination_row = [&](int y) {
        return reinterpret_cast<T*>(
                   RowAddress(destination_pixels, destination_stride, destination_height, y)) +
               size_t(r.left) * channels;
    };
    if (!region) {
        // Only the bytes of the rectangle are moved in each row, so padding and pixels beside it
        // stay untouched; memmove allows a row to overlap its source.
        const size_t bytes = size_t(r.right - r.left) * channels * sizeof(T);
        for (int y = r.top; y < r.bottom; ++y)
            std::memmove(destination_row(y), source_row(y), bytes);
        return true;
    }
    // Only the part under the mask has weights.
    const CImageDataInfo& mask = region->mask;
    // The mask lies in destination coordinates at (region->x, region->y), and pixels outside it
    // stay as they are: columns 0 to 99 under a mask 30 wide at x 40 shrink to [40, 70).
    int64_t left = r.left, right = r.right, top = r.top, bottom = r.bottom;
    if (!Narrow(left, right, region->x, mask.width) || !Narrow(top, bottom, region->y, mask.height))
        return true;
    r = IntRect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                static_cast<int>(bottom)};
    // Bytes per mask pixel. The weight is read from the first two bytes of each.
    const int mask_step = mask.channels * mask.bytes_per_channel;
    for (int y = r.top; y < r.bottom; ++y) {
        const T* in = source_row(y);
        T* out = destination_row(y);
        const unsigned char* weights = mask.GetPixelPtr(r.left - region->x, y - region->y);
        for (int x = r.left; x < r.right;
             ++x, in += channels, out += channels, weights += mask_step) {
            uint16_t m;
            // weights is a byte pointer, so the 16-bit value is copied out instead of read through
            // a cast pointer, which would need alignment.
            std::memcpy(&m, weights, sizeof m);
            // Weight 65535 copies the pixel without arithmetic, and 0 leaves the destination
            // alone; only the weights between need BlendPixel.
            if (m == 65535) {
                std::memcpy(out, in, channels * sizeof(T));
            } else if (m != 0) {
                BlendPixel(out, in, channels, m);
            }
        }
    }
    return true;
}

}  // namespace

void BlendPixel16(unsigned short* destination, const unsigned short* source, int channels,
                  unsigned int weight) {
    BlendPixel(destination, source, channels, weight);
}

// The weight runs to 65535 for 8-bit samples too, not to 255, so one 16-bit mask serves both
// depths.
void BlendPixel8(unsigned char* destination, const unsigned char* source, int channels,
                 unsigned int weight) {
    BlendPixel(destination, source, channels, weight);
}

// Both functions get one signature, so that CopyImageRect and CopyImageRectMasked can choose
// between them at run time through a function pointer.
#define LV_COPY_PIXEL_RECT(NAME, SAMPLE)                                                          \
    bool NAME(int source_width, int source_height, int channels, int source_stride,               \
              const void* source_pixels, int destination_width, int destination_height,           \
              int destination_stride, void* destination_pixels, int destination_x,                \
              int destination_y, int source_x, int source_y, int width, int height,               \
              const CSelectedRegion* region) {                                                    \
        return CopyPixelRectOf<SAMPLE>(source_width, source_height, channels, source_stride,      \
                                       source_pixels, destination_width, destination_height,      \
                                       destination_stride, destination_pixels, destination_x,     \
                                       destination_y, source_x, source_y, width, height, region); \
    }
LV_COPY_PIXEL_RECT(CopyPixelRect16, uint16_t)
LV_COPY_PIXEL_RECT(CopyPixelRect8, uint8_t)
#undef LV_COPY_PIXEL_RECT

bool CopyPixelRectFloat(int source_width, int source_height, int channels, int source_stride,
                        const void* source_pixels, int destination_width, int destination_height,
                        int destination_stride, void* destination_pixels, int destination_x,
                        int destination_y, int source_x, int source_y, int width, int height) {
    // No region is passed, so float pixels are moved whole and never reach BlendPixel, whose +
    // 32767 rounding only suits integers.
    return CopyPixelRectOf<float>(source_width, source_height, channels, source_stride,
                                  source_pixels, destination_width, destination_height,
                                  destination_stride, destination_pixels, destination_x,
                                  destination_y, source_x, source_y, width, height, nullptr);
}

namespace {

// Sizes and strides may differ: clipping and the separate strides take care of them.
bool SameFormat(const CImageDataInfo& a, const CImageDataInfo& b) {
    return a.channels == b.channels && a.bytes_per_channel == b.bytes_per_channel;
}

}  // namespace

bool CopyImageRect(const CImageDataInfo& source, CImageDataInfo& destination, int destination_x,
                   int destination_y, int source_x, int source_y, int width, int height) {
    // Rows of another format are shorter or longer: copying would run past them.
    if (!SameFormat(source, destination)) return false;
    switch (source.bytes_per_channel) {
        case 1:
        case 2:
            // Both depths share one call, and the null region makes it a plain copy. Float has its
            // own case because its function takes no region.
            return (source.bytes_per_channel == 1 ? CopyPixelRect8 : CopyPixelRect16)(
                source.width, source.height, source.channels, source.stride, source.GetPixels(),
                destination.width, destination.height, destination.stride, destination.GetPixels(),
                destination_x, destination_y, source_x, source_y, width, height, nullptr);
        case 4:
            return CopyPixelRectFloat(source.width, source.height, source.channels, source.stride,
                                      source.GetPixels(), destination.width, destination.height,
                                      destination.stride, destination.GetPixels(), destination_x,
                                      destination_y, source_x, source_y, width, height);
        default:
            return false;
    }
}

// A null region copies the whole clipped rectangle, as CopyImageRect does, but float images are
// still refused here.
bool CopyImageRectMasked(const CImageDataInfo& source, CImageDataInfo& destination,
                         int destination_x, int destination_y, int source_x, int source_y,
                         int width, int height, const CSelectedRegion* region) {
    if (!SameFormat(source, destination)) return false;
    // Float samples have no weighted copy.
    if (source.bytes_per_channel != 1 && source.bytes_per_channel != 2) return false;
    CopyPixelRectFunction* const copy =
        source.bytes_per_channel == 2 ? CopyPixelRect16 : CopyPixelRect8;
    return copy(source.width, source.height, source.channels, source.stride, source.GetPixels(),
                destination.width, destination.height, destination.stride, destination.GetPixels(),
                destination_x, destination_y, source_x, source_y, width, height, region);
}

}  // namespace ImageProcess
