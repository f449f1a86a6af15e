// Quarter turns and mirrors copy whole pixels from the source position of each
// target pixel; the free rotation samples the source at the back-rotated position
// with four weights in hundredths, corners outside the image taking the fill.
#include "imageprocess/rotate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace ImageProcess {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The quarter turns swap width and height, so their target must be created as source height x
// source width; the half turn and both mirrors keep the size.
enum class Map { Clockwise, CounterClockwise, HalfTurn, MirrorColumns, MirrorRows };

// Travels to MapRows through the executor's untyped user_data pointer, so the type written in
// RunMap and the cast in MapRows must change together.
struct MapJob {
    Map map;
};

// Every target pixel (j, i) of the band takes the source pixel the map names.
template <class Sample>
bool MapRows(int, const IntRect* rect, int width, int height, int channels, int, int stride,
             unsigned char* pixels, int source_width, int source_height, int, int,
             int source_stride, const unsigned char* source_pixels, int, int, void* user_data,
             const CSelectedRegion*, int, int, ProgressCallback progress) {
    // Target and source must be separate buffers: source pixels are read while target rows are
    // being written, so an overlap would feed already moved pixels back in. That is why FlipT goes
    // through a copy.
    const Map map = static_cast<const MapJob*>(user_data)->map;
    const size_t pixel = size_t(channels) * sizeof(Sample);
    for (int i = rect->top; i < rect->bottom; ++i) {
        unsigned char* out = RowAddress(pixels, stride, height, i) + rect->left * pixel;
        // Columns stay in place in this map, so the band's whole run of a row moves in one memcpy.
        // The other maps reorder pixels within a row and have to copy them one at a time.
        if (map == Map::MirrorRows) {
            std::memcpy(out, RowAddress(source_pixels, source_stride, source_height,
                                        source_height - 1 - i) + rect->left * pixel,
                        (rect->right - rect->left) * pixel);
        } else if (map == Map::HalfTurn || map == Map::MirrorColumns) {
            // A half turn is both mirrors at once: the row index and the column index are each
            // reversed. In a 4 x 3 image, target (0, 0) takes source (3, 2) for the half turn but
            // (3, 0) for the column mirror.
            const int sy = map == Map::HalfTurn ? source_height - 1 - i : i;
            const unsigned char* in = RowAddress(source_pixels, source_stride, source_height, sy);
            for (int j = rect->left; j < rect->right; ++j, out += pixel)
                std::memcpy(out, in + (source_width - 1 - j) * pixel, pixel);
        } else {
            // Clockwise: target (j, i) = source (i, W_t - 1 - j); counter-clockwise:
            // source (H_t - 1 - i, j). Target size (W_t, H_t) = (source height, width).
            const int sx = map == Map::Clockwise ? i : height - 1 - i;
            // One target row reads one source column, so sx stays fixed and the source row address
            // is worked out again for each pixel. With a 3 x 2 source the target is 2 x 3:
            // clockwise, target (0, 0) takes source (0, 1), the bottom left pixel;
            // counter-clockwise it takes (2, 0), the top right one.
            for (int j = rect->left; j < rect->right; ++j, out += pixel) {
                const int sy = map == Map::Clockwise ? width - 1 - j : j;
                std::memcpy(out,
                            RowAddress(source_pixels, source_stride, source_height, sy) +
                                sx * pixel,
                            pixel);
            }
        }
        // Counts rows of this band, from 1 up to the band's own height, not rows of the whole
        // image.
        if (progress) progress(i - rect->top + 1, rect->bottom - rect->top);
    }
    return true;
}

// The stride may be negative, so its magnitude is compared with the row size. Both sides are
// computed in 64 bits, because width x channels x sample size can exceed an int. Two-channel
// images are refused here.
bool ValidSource(int width, int height, int channels, int stride, const void* pixels,
                 size_t sample) {
    return width > 0 && height > 0 && (channels == 1 || channels == 3 || channels == 4) &&
           pixels && stride != 0 &&
           std::llabs(int64_t(stride)) >= int64_t(width) * channels * int64_t(sample);
}

// The target stride from its buffer: rows must divide it and hold `row_bytes`.
int TargetStride(size_t buffer_size, int rows, int64_t row_bytes) {
    // Zero means failure to the callers, which is unambiguous because an accepted stride is at
    // least one row long. For example, 100 rows in 30400 bytes give a stride of 304, enough for a
    // row of 300 bytes; 30450 bytes are refused because 100 does not divide them.
    if (rows <= 0 || buffer_size == 0 || buffer_size % size_t(rows) != 0) return 0;
    const size_t stride = buffer_size / size_t(rows);
    if (stride < size_t(row_bytes) || stride > size_t(INT_MAX)) return 0;
    return static_cast<int>(stride);
}

// Binds the sample type to the matching executor and row callback, so the two cannot disagree
// about the depth. The target size is passed separately from the source size because the quarter
// turns exchange them; the callers are expected to have checked both buffers.
template <class Sample>
bool RunMap(Map map, int width, int height, int channels, int stride, const void* pixels,
            void* target, int target_width, int target_height, int target_stride,
            ProgressCallback progress) {
    // The job lives in this stack frame and the bands hold a pointer to it, so the executor has to
    // finish all bands before it returns.
    MapJob job{map};
    PairExecutor* const run =
        sizeof(Sample) == 2 ? ParallelRowsPair16From16 : ParallelRowsPair8From8;
    return run(MapRows<Sample>, true, target_width, target_height, channels, target_stride,
               target, width, height, channels, stride, pixels, 0, 0, &job, nullptr, 0, 0,
               progress);
}

// The target has `width` rows of `height` pixels, so the buffer is divided by the source width. A
// 6 x 4 source with three 8-bit channels needs rows of 12 bytes and 6 of them: 72 bytes give
// stride 12, 96 bytes give stride 16 with 4 bytes of padding.
template <class Sample>
bool Rotate90T(int width, int height, int channels, int stride, const void* pixels,
               void* target, size_t buffer_size, bool clockwise, ProgressCallback progress) {
    if (!target || !ValidSource(width, height, channels, stride, pixels, sizeof(Sample)))
        return false;
    const int target_stride =
        TargetStride(buffer_size, width, int64_t(height) * channels * int64_t(sizeof(Sample)));
    if (!target_stride) return false;
    return RunMap<Sample>(clockwise ? Map::Clockwise : Map::CounterClockwise, width, height,
                          channels, stride, pixels, target, height, width, target_stride,
                          progress);
}

// As Rotate90T, but the size is unchanged, so the buffer is divided by the source height.
template <class Sample>
bool Rotate180T(int width, int height, int channels, int stride, const void* pixels,
                void* target, size_t buffer_size, ProgressCallback progress) {
    if (!target || !ValidSource(width, height, channels, stride, pixels, sizeof(Sample)))
        return false;
    const int target_stride =
        TargetStride(buffer_size, height, int64_t(width) * channels * int64_t(sizeof(Sample)));
    if (!target_stride) return false;
    return RunMap<Sample>(Map::HalfTurn, width, height, channels, stride, pixels, target, width,
                          height, target_stride, progress);
}

// Mirroring reverses rows or the pixels within each row as they lie in memory,
// so the direction of the rows (the stride's sign) does not matter.
template <class Sample>
bool FlipT(int width, int height, int channels, int stride, void* pixels, size_t buffer_size,
           int direction, ProgressCallback progress) {
    if (!ValidSource(width, height, channels, stride, pixels, sizeof(Sample))) return false;
    if (direction != FLIP_LEFT_RIGHT && direction != FLIP_TOP_BOTTOM) return false;
    // From here on the rows are addressed upwards from `pixels`, which therefore has to be the
    // lowest address of the block even when the stride is negative.
    const int step = std::abs(stride);
    const size_t image_bytes = size_t(step) * size_t(height);
    if (buffer_size < image_bytes) return false;
    // The extra memory is one whole image. If it cannot be had, or a band fails, the function
    // returns before the memcpy and the caller's pixels are unchanged.
    sse_array<unsigned char> copy;
    if (!copy.Resize(image_bytes)) return false;
    // The bands write the copy, reading the untouched image; only a complete
    // result goes back.
    if (!RunMap<Sample>(direction == FLIP_TOP_BOTTOM ? Map::MirrorRows : Map::MirrorColumns,
                        width, height, channels, step, pixels, copy.data, width, height, step,
                        progress))
        return false;
    // The copy was written with the same stride as the image, so a single block copy puts each row
    // back in its place. Bytes of the buffer beyond image_bytes are not touched.
    std::memcpy(pixels, copy.data, image_bytes);
    return true;
}

struct Point {
    double x, y;
};

// Turns a point about the origin, so callers first subtract the image centre and add it back
// afterwards.
Point Rotated(double x, double y, double radians) {
    CVector v(x, y);
    v.Rotate(radians);
    return {v.x, v.y};
}

// Where the line through the origin along `d` meets the line through p and q;
// the origin when they are parallel.
Point Meet(Point d, Point p, Point q) {
    const double ex = q.x - p.x, ey = q.y - p.y;
    // With e = q - p, the point t x d lies on the line through p and q when the cross product of
    // (t x d - p) and e is zero, which gives t = (p cross e) / (d cross e). For d = (1, 1), p =
    // (2, 0), q = (2, 5): the denominator is 5, t = 10 / 5 = 2 and the result is (2, 2). A
    // negative t is valid and lies on the opposite side of the origin. Equal p and q also make the
    // denominator zero.
    const double denominator = d.x * ey - d.y * ex;
    if (denominator == 0.0) return {0.0, 0.0};
    const double t = (p.x * ey - p.y * ex) / denominator;
    return {t * d.x, t * d.y};
}

double Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Read-only input shared by the bands of one free rotation. The fill is already scaled to the
// depth of the image, so the row callback only narrows it to its sample type.
struct AngleJob {
    double radians;
    int source_width, source_height;
    unsigned short fill[4];
};

// Works backwards from target to source, so each target pixel is written exactly once and the
// result has no holes. The centre of the target, half its width and height, maps to the centre of
// the source, whatever the two sizes are.
template <class Sample>
bool RotateByAngleRows(int, const IntRect* rect, int width, int height, int channels, int,
                       int stride, unsigned char* pixels, int source_width, int source_height,
                       int, int, int source_stride, const unsigned char* source_pixels, int, int,
                       void* user_data, const CSelectedRegion*, int, int,
                       ProgressCallback progress) {
    const auto& job = *static_cast<const AngleJob*>(user_data);
    Sample fill[4];
    for (int c = 0; c < 4; ++c) fill[c] = static_cast<Sample>(job.fill[c]);
    for (int i = rect->top; i < rect->bottom; ++i) {
        Sample* out = reinterpret_cast<Sample*>(RowAddress(pixels, stride, height, i)) +
                      int64_t(rect->left) * channels;
        for (int j = rect->left; j < rect->right; ++j, out += channels) {
            // The angle is negated because this step undoes the rotation: it asks where the target
            // pixel came from.
            const Point v = Rotated(j - width / 2.0, i - height / 2.0, -job.radians);
            const double sx = v.x + source_width / 2.0, sy = v.y + source_height / 2.0;
            // Floor, not truncation, keeps the weights right left of and above the image. At sx =
            // -0.25 it gives fx0 = -1 and ax = -25 + 100 = 75, so the fill counts 25 hundredths
            // and source column 0 counts 75.
            const int64_t fx0 = static_cast<int64_t>(std::floor(sx));
            const int64_t fy0 = static_cast<int64_t>(std::floor(sy));
            // The fraction lies between 0 and 100 inclusive. At sx = 2.997 the rounding gives 300
            // - 200 = 100, which puts the full weight on column 3.
            const int64_t ax = std::llrint(100.0 * sx) - 100 * fx0;
            const int64_t ay = std::llrint(100.0 * sy) - 100 * fy0;
            // At sx = 10.25, sy = 4.5 the fractions are ax = 25 and ay = 50, and the weights are
            // 3750, 1250, 3750 and 1250. The four products add up to 10000 for whatever ax and ay.
            const int64_t weight[4] = {(100 - ax) * (100 - ay), ax * (100 - ay), (100 - ax) * ay,
                                       ax * ay};
            const Sample* corner[4];
            int64_t total = 0;
            for (int k = 0; k < 4; ++k) {
                // Bit 0 of k selects the right column and bit 1 the lower row, in the order of the
                // weights above. The range test runs on the 64-bit values before an address is
                // formed or cy is narrowed to int.
                const int64_t cx = fx0 + (k & 1), cy = fy0 + (k >> 1);
                corner[k] = cx < 0 || cy < 0 || cx >= source_width || cy >= source_height
                                ? fill
                                : reinterpret_cast<const Sample*>(RowAddress(
                                      source_pixels, source_stride, source_height, int(cy))) +
                                      cx * channels;
                total += weight[k];
            }
            for (int c = 0; c < channels && c < 4; ++c) {
                int64_t sum = 0;
                for (int k = 0; k < 4; ++k) sum += weight[k] * corner[k][c];
                // The division truncates, so results round down. A weighted mean cannot exceed its
                // largest corner, so the cast back to the sample type does not wrap.
                out[c] = static_cast<Sample>(total > 0 ? sum / total : 0);
            }
        }
        if (progress) progress(i - rect->top + 1, rect->bottom - rect->top);
    }
    return true;
}

}  // namespace

// buffer_size must be a multiple of the source width, which is the number of target rows, and not
// of the source height.
bool RotatePixels90_16(int width, int height, int channels, int stride, const void* pixels,
                       void* target, size_t buffer_size, bool clockwise,
                       ProgressCallback progress) {
    return Rotate90T<uint16_t>(width, height, channels, stride, pixels, target, buffer_size,
                               clockwise, progress);
}
bool RotatePixels90_8(int width, int height, int channels, int stride, const void* pixels,
                      void* target, size_t buffer_size, bool clockwise, ProgressCallback progress) {
    return Rotate90T<uint8_t>(width, height, channels, stride, pixels, target, buffer_size,
                              clockwise, progress);
}
bool RotatePixels180_16(int width, int height, int channels, int stride, const void* pixels,
                        void* target, size_t buffer_size, ProgressCallback progress) {
    return Rotate180T<uint16_t>(width, height, channels, stride, pixels, target, buffer_size,
                                progress);
}
bool RotatePixels180_8(int width, int height, int channels, int stride, const void* pixels,
                       void* target, size_t buffer_size, ProgressCallback progress) {
    return Rotate180T<uint8_t>(width, height, channels, stride, pixels, target, buffer_size,
                               progress);
}
// Works in place: `pixels` is both input and output, and changes only when true is returned.
// Unlike the rotations, a buffer larger than stride x height is accepted without having to be a
// multiple of the height.
bool FlipPixels16(int width, int height, int channels, int stride, void* pixels,
                  size_t buffer_size, int direction, ProgressCallback progress) {
    return FlipT<uint16_t>(width, height, channels, stride, pixels, buffer_size, direction,
                           progress);
}
bool FlipPixels8(int width, int height, int channels, int stride, void* pixels,
                 size_t buffer_size, int direction, ProgressCallback progress) {
    return FlipT<uint8_t>(width, height, channels, stride, pixels, buffer_size, direction,
                          progress);
}

namespace {

// Integer images only; the target must be another image (it is recreated).
bool Usable(const CImageDataInfo& source, const CImageDataInfo& target) {
    return &source != &target && source.IsValid(true) &&
           (source.bytes_per_channel == 1 || source.bytes_per_channel == 2);
}

// Takes the stride as positive and widens both factors before multiplying. For a created target
// this is an exact multiple of the height, so TargetStride returns the image's own stride.
size_t BufferSize(const CImageDataInfo& image) {
    return size_t(image.stride) * size_t(image.height);
}

}  // namespace

// An unusable source is refused before `target` is touched. If the rotation itself fails, the
// newly created target remains, so its pixels count only when true is returned. Exceptions end
// here as false.
bool RotateImage90(const CImageDataInfo& source, CImageDataInfo& target, bool clockwise,
                   ProgressCallback progress) {
    try {
        if (!Usable(source, target) ||
            !target.Create(source.height, source.width, source.channels, source.bytes_per_channel))
            return false;
        RotatePixels90Function* const rotate =
            source.bytes_per_channel == 2 ? RotatePixels90_16 : RotatePixels90_8;
        return rotate(source.width, source.height, source.channels, source.stride,
                      source.GetPixels(), target.GetPixels(), BufferSize(target), clockwise,
                      progress);
    } catch (...) {
        return false;
    }
}

bool RotateImage180(const CImageDataInfo& source, CImageDataInfo& target,
                    ProgressCallback progress) {
    try {
        if (!Usable(source, target) ||
            !target.Create(source.width, source.height, source.channels, source.bytes_per_channel))
            return false;
        RotatePixels180Function* const rotate =
            source.bytes_per_channel == 2 ? RotatePixels180_16 : RotatePixels180_8;
        return rotate(source.width, source.height, source.channels, source.stride,
                      source.GetPixels(), target.GetPixels(), BufferSize(target), progress);
    } catch (...) {
        return false;
    }
}

// Checks the image itself instead of calling Usable, which demands two distinct images, while this
// call has only one.
bool FlipImage(CImageDataInfo& image, int direction, ProgressCallback progress) {
    try {
        if (!image.IsValid(true) || (image.bytes_per_channel != 1 && image.bytes_per_channel != 2))
            return false;
        FlipPixelsFunction* const flip = image.bytes_per_channel == 2 ? FlipPixels16 : FlipPixels8;
        return flip(image.width, image.height, image.channels, image.stride, image.GetPixels(),
                    BufferSize(image), direction, progress);
    } catch (...) {
        return false;
    }
}

// Returns half the length of the diagonal left for an upright crop that keeps the source's
// diagonal directions. The image corners are turned about the centre, then each unrotated diagonal
// is cut by one pair of opposite turned edges; the sign of `angle` decides which pair goes with
// which diagonal.
double GetRotatedCropHalfDiagonal(int width, int height, double angle) {
    const double radians = angle * kPi / 180.0;
    const double cx = width / 2.0, cy = height / 2.0;
    // Corners are pixel indices relative to width / 2 and height / 2, so the last one is width -
    // 1: a width of 100 runs from -50 to 49.
    const Point tl0{-cx, -cy}, tr0{width - 1 - cx, -cy};
    const Point tl = Rotated(-cx, -cy, radians), tr = Rotated(width - 1 - cx, -cy, radians);
    const Point bl = Rotated(-cx, height - 1 - cy, radians);
    const Point br = Rotated(width - 1 - cx, height - 1 - cy, radians);
    // The unrotated diagonals through the centre, cut by the rotated edges.
    const Point across = angle > 0 ? tl0 : tr0;  // meets the left and right edges
    const Point along = angle > 0 ? tr0 : tl0;   // meets the top and bottom edges
    const double sides = Distance(Meet(across, tl, bl), Meet(across, tr, br));
    const double ends = Distance(Meet(along, tl, tr), Meet(along, bl, br));
    // The shorter of the two cuts limits both diagonals, since a rectangle's diagonals are equally
    // long.
    return std::min(sides, ends) / 2.0;
}

// Sizes the target for RotateImageByAngle. Without cropping it is the bounding box of the turned
// corners; with cropping, the corners are pulled in along the source's diagonals to the half
// diagonal computed above.
void GetRotatedImageSize(int width, int height, int& out_width, int& out_height, double angle,
                         bool crop) {
    const double radians = angle * kPi / 180.0;
    const double cx = width / 2.0, cy = height / 2.0;
    const Point tl0{-cx, -cy}, br0{width - 1 - cx, height - 1 - cy};
    if (!crop) {
        const Point tl = Rotated(-cx, -cy, radians), tr = Rotated(width - 1 - cx, -cy, radians);
        const Point bl = Rotated(-cx, height - 1 - cy, radians);
        const Point br = Rotated(width - 1 - cx, height - 1 - cy, radians);
        // Rounds outwards so that the turned corners fit, and adds 1 because both end pixels
        // count: at angle 0 a width of 100 gives 99 - 0 + 1 = 100. Looking for the right edge only
        // in tr and br, and the left only in tl and bl, holds up to 90 degrees either way;
        // RotateImageByAngle passes at most 45.
        out_width = static_cast<int>(std::ceil(std::max(tr.x, br.x) + cx) -
                                     std::floor(std::min(tl.x, bl.x) + cx)) + 1;
        out_height = static_cast<int>(std::ceil(std::max(bl.y, br.y) + cy) -
                                      std::floor(std::min(tl.y, tr.y) + cy)) + 1;
        return;
    }
    const double half = GetRotatedCropHalfDiagonal(width, height, angle);
    const double tl_length = std::hypot(tl0.x, tl0.y), br_length = std::hypot(br0.x, br0.y);
    // Rounds inwards, the reverse of the uncropped case, to stay within the cut. For a 100 x 100
    // image and half = 40, the right end is floor(28.28 + 50) = 78, the left end ceil(-28.28 + 50)
    // = 22, and the width 78 - 22 + 1 = 57.
    out_width = static_cast<int>(std::floor(br0.x / br_length * half + cx) -
                                 std::ceil(tl0.x / tl_length * half + cx)) + 1;
    out_height = static_cast<int>(std::floor(br0.y / br_length * half + cy) -
                                  std::ceil(tl0.y / tl_length * half + cy)) + 1;
}

bool RotateImageByAngle(const CImageDataInfo& source, CImageDataInfo& target, double angle,
                        bool crop, unsigned int colour, ProgressCallback progress) {
    try {
        // The finite test has to come before the clamp: a NaN passes through std::clamp unchanged
        // and would reach the conversions to int.
        if (!Usable(source, target) || !std::isfinite(angle)) return false;
        // No rotation means a plain copy, without resampling; `crop`, `colour` and `progress` play
        // no part.
        if (angle == 0.0) {
            target.CopyFrom(source);
            return target.IsValid(true);
        }
        // Clamped before the size is computed, so the target size and the sampling use the same
        // angle. A request for 60 degrees is carried out as 45.
        angle = std::clamp(angle, -45.0, 45.0);
        int width = 0, height = 0;
        GetRotatedImageSize(source.width, source.height, width, height, angle, crop);
        if (!target.Create(width, height, source.channels, source.bytes_per_channel))
            return false;
        AngleJob job{angle * kPi / 180.0, source.width, source.height, {}};
        // Multiplying by 257 spreads 8 bits over the full 16-bit range: 255 becomes 65535 and 128
        // becomes 32896.
        const unsigned scale = source.bytes_per_channel == 2 ? 257 : 1;
        // A one-channel image uses only this entry, so its fill comes from bits 16 to 23 of
        // `colour`.
        job.fill[0] = static_cast<unsigned short>(((colour >> 16) & 0xFF) * scale);  // blue
        job.fill[1] = static_cast<unsigned short>(((colour >> 8) & 0xFF) * scale);   // green
        job.fill[2] = static_cast<unsigned short>((colour & 0xFF) * scale);          // red
        // The top byte of `colour` is ignored. In four-channel images the fourth channel is 0
        // outside the source and falls off gradually along the turned edges, where fill and source
        // corners mix.
        job.fill[3] = 0;
        // The executor and the row callback are chosen by the same depth test and have to stay
        // matched, because the callback reinterprets the raw rows as its own sample type.
        PairExecutor* const run =
            source.bytes_per_channel == 2 ? ParallelRowsPair16From16 : ParallelRowsPair8From8;
        RowBandPairCallback const rows = source.bytes_per_channel == 2
                                             ? RotateByAngleRows<uint16_t>
                                             : RotateByAngleRows<uint8_t>;
        return run(rows, true, target.width, target.height, target.channels, target.stride,
                   target.GetPixels(), source.width, source.height, source.channels,
                   source.stride, source.GetPixels(), 0, 0, &job, nullptr, 0, 0, progress);
    } catch (...) {
        return false;
    }
}

}  // namespace ImageProcess
