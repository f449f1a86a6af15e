// Combining, gradient filling, trimming and cropping of selection masks.
#include "imageprocess/mask_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Half-open and in image coordinates: a 40 x 30 mask at (100, 50) covers {100, 50, 140, 80}.
IntRect RegionRect(const CSelectedRegion& region) {
    return {region.x, region.y, region.x + region.mask.width, region.y + region.mask.height};
}

uint16_t* MaskRow(const CImageDataInfo& mask, int row) {
    return reinterpret_cast<uint16_t*>(mask.GetPixels() + int64_t(row) * mask.stride);
}

// Offset (0, 0), no geometry, no pixels.
void EmptyRegion(CSelectedRegion& region) {
    region.x = 0;
    region.y = 0;
    CSelectedRegionMask empty;
    region.mask.Swap(empty);
}

// The region keeps only `box` (mask coordinates) of its mask, moving its offset
// by the box's corner. Progress (row, rows) after each row when given.
bool CutMask(CSelectedRegion& region, const IntRect& box, ImageProcess::ProgressCallback progress) {
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    CSelectedRegionMask cut;
    cut.CreateGray16(width, height);
    if (!cut.IsValid(true)) return false;
    for (int row = 0; row < height; ++row) {
        // The box has to lie inside the mask, as the copy checks no bounds.
        std::memcpy(MaskRow(cut, row), MaskRow(region.mask, box.top + row) + box.left,
                    size_t(width) * sizeof(uint16_t));
        if (progress) progress(row, height);
    }
    // The offset moves with the cut so that each kept pixel stays at its image position: a region
    // at (100, 50) cut to {10, 5, 30, 25} moves to (110, 55). The region changes only after the
    // last progress call, so a callback that throws leaves it whole.
    region.x += box.left;
    region.y += box.top;
    region.mask.Swap(cut);
    return true;
}

// a + (b - a) x clamp(0.5 - 0.5 cos(pi t)), the product rounded half to even.
// cos(pi / 2) comes out as 6e-17, not 0: a product within rounding error of a
// half is taken as that half, so that it rounds to even as the exact value does.
uint16_t Ramp(uint16_t a, uint16_t b, double t) {
    const double eased = std::min(1.0, std::max(0.0, 0.5 - 0.5 * std::cos(kPi * t)));
    double product = (double(b) - double(a)) * eased;
    // An odd count of halves marks a true half. With a = 0, b = 65535 and t = 0.5 the product
    // falls a hair below 32767.5; it is set to 32767.5 and rounds to 32768 instead of 32767.
    const double halves = std::nearbyint(2.0 * product);
    if (std::fabs(2.0 * product - halves) < 1e-6 && std::fmod(std::fabs(halves), 2.0) == 1.0)
        product = halves / 2.0;
    // Only the product is rounded, not the sum. As eased lies in 0..1, the result stays between a
    // and b, also when b is the smaller.
    return static_cast<uint16_t>(a + std::nearbyint(product));
}

struct LineValue {
    double s;  // signed value a X + b Y + c
    double d;  // distance to the line
};

// Dividing by the length of (a, b) gives a true distance for an equation of any scale; the sign of
// s tells the side of the line.
LineValue Evaluate(const LINE_EQUATION& line, double x, double y) {
    const double s = line.a * x + line.b * y + line.c;
    return {s, std::fabs(s) / std::sqrt(line.a * line.a + line.b * line.b)};
}

}  // namespace

// Collects the usable inputs, finds the bounds of the result, then computes it pixel by pixel in a
// separate mask that is swapped in at the end, so this region may itself be one of the inputs.
bool CSelectedRegion::Combine(const CSelectedRegion* const* inputs, int count, int mode) {
    if (!inputs || count < 1 || !inputs[0] || !inputs[0]->IsValid()) {
        EmptyRegion(*this);
        return false;
    }
    if (mode < REGION_COMBINE_ADD || mode > REGION_COMBINE_MEAN) return false;
    // Later inputs that are null or invalid are passed over and do not count in the mean's
    // divisor.
    std::vector<const CSelectedRegion*> used{inputs[0]};
    for (int i = 1; i < count; ++i)
        if (inputs[i] && inputs[i]->IsValid()) used.push_back(inputs[i]);

    IntRect bounds = RegionRect(*used[0]);
    // Add and mean need the rectangle around all inputs, intersect their common part. Subtract
    // keeps the first rectangle, since nothing outside it can be non-zero.
    for (size_t i = 1; i < used.size(); ++i) {
        const IntRect r = RegionRect(*used[i]);
        if (mode == REGION_COMBINE_ADD || mode == REGION_COMBINE_MEAN) {
            bounds = IntRect{std::min(bounds.left, r.left), std::min(bounds.top, r.top),
                             std::max(bounds.right, r.right), std::max(bounds.bottom, r.bottom)};
        } else if (mode == REGION_COMBINE_INTERSECT && !bounds.Intersect(bounds, r)) {
            EmptyRegion(*this);
            return true;
        }
    }
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    CSelectedRegionMask combined;
    if (!combined.CreateGray16(width, height)) return false;

    const size_t n = used.size();
    std::vector<const uint16_t*> rows(n);
    std::vector<uint32_t> values(n);
    for (int j = 0; j < height; ++j) {
        const int image_y = bounds.top + j;
        for (size_t k = 0; k < n; ++k) {
            const CSelectedRegion& in = *used[k];
            const int row = image_y - in.y;
            // A row outside an input is null and reads as 0 below, as do columns outside it.
            rows[k] = row >= 0 && row < in.mask.height ? MaskRow(in.mask, row) : nullptr;
        }
        uint16_t* out = MaskRow(combined, j);
        for (int i = 0; i < width; ++i) {
            const int image_x = bounds.left + i;
            for (size_t k = 0; k < n; ++k) {
                const int column = image_x - used[k]->x;
                values[k] =
                    rows[k] && column >= 0 && column < used[k]->mask.width ? rows[k][column] : 0;
            }
            uint32_t v = values[0];
            switch (mode) {
                case REGION_COMBINE_ADD:
                    for (size_t k = 1; k < n; ++k) v += values[k];
                    v = std::min<uint32_t>(v, 65535);
                    break;
                case REGION_COMBINE_SUBTRACT:
                    // Stops at 0; the comparison keeps the unsigned difference from wrapping.
                    for (size_t k = 1; k < n && v > 0; ++k) v = v > values[k] ? v - values[k] : 0;
                    break;
                case REGION_COMBINE_INTERSECT:
                    for (size_t k = 1; k < n; ++k) v = std::min(v, values[k]);
                    break;
                default: {
                    // An input that does not cover the pixel still takes part as 0: 60000 in one
                    // of three inputs gives 20000.
                    uint64_t sum = 0;
                    for (size_t k = 0; k < n; ++k) sum += values[k];
                    v = static_cast<uint32_t>(
                        std::min(65535.0, std::nearbyint(double(sum) / double(n))));
                    break;
                }
            }
            out[i] = static_cast<uint16_t>(v);
        }
    }
    if (!combined.IsValid(true)) return false;
    x = bounds.left;
    y = bounds.top;
    mask.Swap(combined);
    // The bounds can have empty margins, after a subtraction for instance. Trimming removes them,
    // and an all-zero result becomes a 1 x 1 region at the same offset.
    return TrimToContent();
}

bool CSelectedRegion::FillLinearGradient(bool radial, double centre_x, double centre_y,
                                         const CVector& direction, double near_distance,
                                         double far_distance, unsigned short value0,
                                         unsigned short value1, unsigned short value2,
                                         ImageProcess::ProgressCallback progress) {
    if (!IsValid() || (direction.x == 0.0 && direction.y == 0.0) || near_distance < 0.0 ||
        far_distance <= 0.0 || near_distance > far_distance)
        return false;
    // Three lines across the direction: through the centre, at near and at far.
    LINE_EQUATION line0, line1, line2;
    CVector across = direction;
    across.Rotate(kPi / 2);
    BuildLineFromPointAndDirection(line0, centre_x, centre_y, across);
    // The pixel distances are later compared with near_distance and far_distance as given, so
    // direction must have length 1 for the lines to lie there.
    BuildLineFromPointAndDirection(line1, centre_x + near_distance * direction.x,
                                   centre_y + near_distance * direction.y, across);
    BuildLineFromPointAndDirection(line2, centre_x + far_distance * direction.x,
                                   centre_y + far_distance * direction.y, across);
    const double band = far_distance - near_distance;

    auto radial_value = [&](double px, double py) -> uint16_t {
        const double dx = px - centre_x, dy = py - centre_y;
        const double d = std::sqrt(dx * dx + dy * dy);
        // Without an inner zone one ramp runs from value0 to value2, and the division by
        // near_distance below is not reached.
        if (near_distance == 0.0)
            return d < far_distance + 0.5 ? Ramp(value0, value2, d / far_distance) : value2;
        if (d < near_distance + 0.5) return Ramp(value0, value1, d / near_distance);
        // With near 100 and far 300 a pixel at distance 200 gets t = 0.5. When near equals far the
        // test above has already taken each d that would pass here, so band is not 0 in the
        // division.
        if (d > near_distance && d < far_distance + 0.5)
            return Ramp(value1, value2, (d - near_distance) / band);
        return value2;
    };
    auto linear_value = [&](double px, double py) -> uint16_t {
        const LineValue l0 = Evaluate(line0, px, py);
        if (near_distance > 0.0) {
            const LineValue l1 = Evaluate(line1, px, py);
            // Equal signs put the pixel on the same side of both parallel lines; with line0 the
            // nearer, it lies behind the centre.
            if (l0.d <= l1.d && l1.s * l0.s >= 0.0) return value0;
            // Between two parallel lines the distances to them add up to their spacing: with near
            // 100, a pixel 40 past the centre gives 40 + 60 = 100, hence t = 0.4. Beyond the
            // second line the sum grows by twice the overshoot, so the 0.5 admits a quarter of a
            // pixel.
            if (std::fabs(l1.d + l0.d - near_distance) < 0.5)
                return Ramp(value0, value1, l0.d / near_distance);
            const LineValue l2 = Evaluate(line2, px, py);
            if (std::fabs(l1.d + l2.d - band) < 0.5) return Ramp(value1, value2, l1.d / band);
            return value2;
        }
        const LineValue l2 = Evaluate(line2, px, py);
        if (l0.d <= l2.d && l2.s * l0.s >= 0.0) return value0;
        if (std::fabs(l2.d + l0.d - far_distance) < 0.5)
            return Ramp(value0, value2, l0.d / far_distance);
        return value2;
    };

    try {
        for (int j = 0; j < mask.height; ++j) {
            uint16_t* row = MaskRow(mask, j);
            // The centre is in image coordinates, so the region's offset is added to the mask
            // position.
            const double py = y + j;
            for (int i = 0; i < mask.width; ++i) {
                const double px = x + i;
                row[i] = radial ? radial_value(px, py) : linear_value(px, py);
            }
            if (progress) progress(j, mask.height);
        }
    } catch (...) {
        // Rows filled before the exception keep their new values.
        return false;
    }
    return true;
}

IntRect RegionContentBounds(const CSelectedRegion& region) {
    if (!region.IsValid()) return {};
    const CImageDataInfo& mask = region.mask;
    // Starts inside out, so the first non-empty row sets each side. right stays 0 only when no row
    // has a non-zero sample.
    IntRect box{mask.width, mask.height, 0, 0};
    for (int j = 0; j < mask.height; ++j) {
        const uint16_t* row = MaskRow(mask, j);
        int first = 0;
        while (first < mask.width && row[first] == 0) ++first;
        if (first == mask.width) continue;
        // The scan from the right needs no bound of its own, as row[first] is known to be
        // non-zero.
        int last = mask.width - 1;
        while (row[last] == 0) --last;
        box.left = std::min(box.left, first);
        box.right = std::max(box.right, last + 1);
        box.top = std::min(box.top, j);
        box.bottom = j + 1;
    }
    return box.right == 0 ? IntRect{} : box;
}

bool CSelectedRegion::TrimToContent() {
    if (!IsValid()) return false;
    try {
        const IntRect box = RegionContentBounds(*this);
        if (box.right == 0) return Create(x, y, 1, 1);
        if (box.left == 0 && box.top == 0 && box.right == mask.width && box.bottom == mask.height)
            return true;
        return CutMask(*this, box, nullptr);
    } catch (...) {
        return false;
    }
}

bool CSelectedRegion::Crop(int crop_x, int crop_y, int width, int height,
                           ImageProcess::ProgressCallback progress) {
    if (!IsValid() || width <= 0 || height <= 0) return false;
    IntRect r{crop_x, crop_y, crop_x + width, crop_y + height};
    if (!r.Intersect(r, RegionRect(*this))) return false;
    // The intersection lies within the region, so an equal size means the same rectangle and
    // nothing to cut.
    if (r.right - r.left == mask.width && r.bottom - r.top == mask.height) return true;
    try {
        // CutMask takes mask coordinates, so the offset is subtracted. For a 40 x 40 region at
        // (100, 50), Crop(120, 60, 100, 10) makes r {120, 60, 140, 70} and the box {20, 10, 40,
        // 20}.
        return CutMask(*this, IntRect{r.left - x, r.top - y, r.right - x, r.bottom - y}, progress);
    } catch (...) {
        return false;
    }
}
