/*
 * Computes rectangle intersections, vector angles, directed lines and tile layouts, and sets a
 * selection's position and mask. The parts are mostly independent: Rotate takes its starting
 * direction from GetAngle, and ComputeTileGridForMemory only chooses a side and leaves the cutting
 * to ComputeTileGrid. No state is shared between calls; results go into the object itself or the
 * caller's output argument. Failure is a return value, except that the line builder simply leaves
 * its line as it was.
 */
#include "imageprocess/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/thread/system_info.h"

namespace {

bool IsEmpty(const IntRect& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

bool IntRect::Intersect(const IntRect& a, const IntRect& b) {
    if (IsEmpty(a) || IsEmpty(b)) {
        *this = IntRect{};
        return false;
    }
    // Built in a local because a or b may be this rectangle. Columns 0-10 and 10-20 only touch:
    // left and right both become 10, which is empty and gives false.
    const IntRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom)};
    *this = r;
    return !IsEmpty(r);
}

double CVector::GetAngle() const {
    constexpr double pi = std::numbers::pi;
    // The axis cases give exact angles and keep a zero x out of the division below. The zero
    // vector ends here with 0.
    if (y == 0.0) return x < 0.0 ? pi : 0.0;
    if (x == 0.0) return y > 0.0 ? pi / 2 : 3 * pi / 2;
    const double t = std::atan(y / x);
    if (x > 0.0 && y > 0.0) return t;
    // atan only covers -pi/2 to pi/2, so the left half-plane is half a turn off: (-1, 1) has t =
    // -pi/4 and gets 3pi/4.
    if (x < 0.0) return t + pi;
    // A tiny negative t would round up to 2 pi itself, outside the range.
    const double angle = t + 2 * pi;
    return angle < 2 * pi ? angle : 0.0;
}

CVector& CVector::Rotate(double angle) {
    const double length = std::sqrt(x * x + y * y);
    if (length == 0.0) {
        x = y = 0.0;
    } else {
        const double direction = GetAngle() + angle;
        x = length * std::cos(direction);
        y = length * std::sin(direction);
    }
    // With x at 0 the ratio is infinite and snaps to the y axis. The zero vector gives NaN, which
    // fails both comparisons, so it stays zero.
    const double ratio = std::fabs(y / x);
    if (ratio >= 1000000.0) {
        x = 0.0;
        y = std::copysign(length, y);
    } else if (ratio <= 0.000001) {
        y = 0.0;
        x = std::copysign(length, x);
    }
    return *this;
}

void BuildLineFromPointAndDirection(LINE_EQUATION& line, double x0, double y0,
                                    const CVector& direction) {
    // The slope selects the case: NaN for a zero direction, infinite for a vertical line, zero for
    // a horizontal one.
    const double s = direction.y / direction.x;
    if (std::isnan(s)) return;
    if (std::isinf(s)) {
        const double sign = s > 0.0 ? 1.0 : -1.0;
        line = {sign, 0.0, -sign * x0};
    } else if (s == 0.0) {
        // The sign of the zero tells which way the line runs: direction (-1, 0) gives -0.0 and so
        // b = 1, while (1, 0) gives b = -1.
        const double sign = std::signbit(s) ? 1.0 : -1.0;
        line = {0.0, sign, -sign * y0};
    } else if (direction.x > 0.0) {
        // Direction (2, 4) through (1, 3) gives {2, -1, 1}. The opposite direction has the same
        // slope but takes the other branch and gives {-2, 1, -1}, so the sides swap with the
        // direction.
        line = {s, -1.0, y0 - s * x0};
    } else {
        line = {-s, 1.0, s * x0 - y0};
    }
}

int ComputeTileGrid(fast_array<IntRect, 1>& grid, int side, int width, int height) {
    if (width <= 0 || height <= 0) {
        grid.Resize(0);
        return 0;
    }
    const int64_t area = static_cast<int64_t>(side) * side;
    int64_t tile_width = width;
    int64_t tile_height = height;
    // An image with no more pixels than one tile, or a side that is not positive, stays a single
    // tile. The products are 64-bit because they could overflow an int.
    if (side > 0 && area < static_cast<int64_t>(width) * height) {
        tile_width = tile_height = side;
        const int shorter = std::min(width, height);
        if (shorter < side) {
            // Keep the tile's area, spanning the shorter side.
            if (width <= height) {
                tile_width = shorter;
                // For side 512 and a 100 x 5000 image, the tile becomes 100 x 2621 (262144 / 100),
                // which gives two rows.
                tile_height = area / shorter;
            } else {
                tile_height = shorter;
                tile_width = area / shorter;
            }
        }
    }
    // Rounded up, so a partial last column or row still gets its tile.
    const int64_t columns = (width + tile_width - 1) / tile_width;
    const int64_t rows = (height + tile_height - 1) / tile_height;
    const int64_t count = columns * rows;
    if (count > INT32_MAX || (count != static_cast<int64_t>(grid.count) && !grid.Resize(count))) {
        grid.Resize(0);
        return 0;
    }
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t k = 0; k < columns; ++k) {
            // Cut to the image (the tile's own edges could pass INT_MAX).
            IntRect& tile = grid[r * columns + k];
            tile.left = static_cast<int>(k * tile_width);
            tile.top = static_cast<int>(r * tile_height);
            tile.right = static_cast<int>(std::min<int64_t>(k * tile_width + tile_width, width));
            tile.bottom = static_cast<int>(std::min<int64_t>(r * tile_height + tile_height, height));
        }
    }
    return static_cast<int>(count);
}

int ComputeTileGridForMemory(fast_array<IntRect, 1>& grid, int width, int height,
                             int bytes_per_pixel) {
    const double half = static_cast<double>(platform::GetAvailableMemory()) * 0.5;
    int side = 512;
    if (half > 0.0) {
        const double per_pixel = std::max(bytes_per_pixel, 1);
        // Half the memory times 1/16 is the 1/32 share. With 8 GiB free and 4 bytes per pixel that
        // is 2^26 pixels, a side of 8192.
        side = std::max(512, static_cast<int>(std::nearbyint(std::sqrt(half * 0.0625 / per_pixel))));
    }
    return ComputeTileGrid(grid, side, width, height);
}

bool CSelectedRegion::IsValid() const { return mask.IsValid(true); }

bool CSelectedRegion::Create(int new_x, int new_y, int width, int height) {
    // The old region is dropped before the new mask is made, and the position is set only once
    // that has succeeded.
    x = y = 0;
    mask.Empty();
    if (!mask.CreateGray16(width, height)) return false;
    x = new_x;
    y = new_y;
    return true;
}

bool CSelectedRegion::TakeMask(int new_x, int new_y, CImageDataInfo& image) {
    // Images of another storage kind cannot exchange pixels with the mask.
    if (!image.IsValid(true) || image.storage != mask.storage) return false;
    // No step from here on returns false, so position and mask change together.
    x = new_x;
    y = new_y;
    mask.Swap(image);
    return true;
}
