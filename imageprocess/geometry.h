// Geometry carried through the image-processing core: the integer rectangle,
// the 2-D vector and line, the tile grid, and the selection (a region: an
// offset in the image and a 16-bit weight mask, 0 = not selected, 65535 =
// fully selected). None of these types is locked.
#pragma once

#include <list>

#include "imageprocess/image_buffer.h"
#include "utils/containers.h"

namespace ImageProcess {
// Progress of a long operation: (done, total). May be null where it is passed;
// may throw to abandon the operation.
typedef void (*ProgressCallback)(int done, int total);
}  // namespace ImageProcess

// Pixels left..right-1 by top..bottom-1 (right and bottom exclusive).
struct IntRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    // This rectangle becomes the intersection of a and b (either may be this
    // one). An empty operand gives (0, 0, 0, 0) and false; operands that do not
    // overlap leave the empty intersection and give false.
    bool Intersect(const IntRect& a, const IntRect& b);
    // Splits this rectangle into at most n bands of whole 16-line groups (rows,
    // or columns when `rows` is false); returns the band count. Defined with the
    // row executor.
    int SplitIntoBands(int n, fast_array<IntRect, 1>& bands, bool rows) const;
};

// Angles in radians, from +x towards +y.
class CVector {
public:
    double x = 0.0;
    double y = 0.0;

    CVector() = default;
    CVector(double x, double y) : x(x), y(y) {}
    virtual ~CVector() = default;

    // Direction in [0, 2pi); exact on the axes; 0 for the zero vector.
    double GetAngle() const;
    // Turns by `angle` keeping the length, then snaps onto an axis when
    // |y / x| >= 1e6 or <= 1e-6.
    CVector& Rotate(double angle);
};

// a X + b Y + c = 0. (a, b) is a positive multiple of (direction y,
// -direction x), so the sign of a X + b Y + c tells the side of the directed
// line; b is +-1, or a is +-1 for vertical lines.
struct LINE_EQUATION {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
};

// The line through (x0, y0) along `direction`; a zero direction leaves `line`
// unchanged.
void BuildLineFromPointAndDirection(LINE_EQUATION& line, double x0, double y0,
                                    const CVector& direction);

// Cuts a width x height image into tiles of about side x side pixels (the area
// kept when the image is narrower than a side), stored row by row and cut to the
// image. Returns the tile count; an image with no pixels gives 0 and an empty
// grid.
int ComputeTileGrid(fast_array<IntRect, 1>& grid, int side, int width, int height);
// As ComputeTileGrid with a side that lets one tile take about 1/32 of the free
// memory, at least 512.
int ComputeTileGridForMemory(fast_array<IntRect, 1>& grid, int width, int height,
                             int bytes_per_pixel);

// One channel of 16-bit weights (by convention; not enforced).
class CSelectedRegionMask : public CImageDataInfo {
public:
    CSelectedRegionMask() = default;
    ~CSelectedRegionMask() override = default;
};

struct CONTOUR_SET;  // defined with the selection-mask operations

class CSelectedRegion {
public:
    int x = 0;  // image column of the mask's first column
    int y = 0;  // image row of the mask's first row
    CSelectedRegionMask mask;

    CSelectedRegion() = default;
    CSelectedRegion(const CSelectedRegion&) = delete;
    CSelectedRegion& operator=(const CSelectedRegion&) = delete;
    virtual ~CSelectedRegion() = default;

    // The mask holds pixels (channels and depth are not checked).
    bool IsValid() const;
    // Resets the region, then a zeroed width x height mask at (x, y). False
    // leaves the region empty at (0, 0).
    bool Create(int x, int y, int width, int height);
    // Takes `image`'s pixels by exchanging them with the mask (the image gets the
    // old mask) and moves to (x, y). False, nothing changed, when the image has
    // no pixels. The image should be one 16-bit channel of the mask's storage kind.
    bool TakeMask(int x, int y, CImageDataInfo& image);

    // The selection-mask operations, defined with them.
    bool Combine(const CSelectedRegion* const* inputs, int count, int mode);
    bool FillLinearGradient(bool radial, double centre_x, double centre_y,
                            const CVector& direction, double near_distance,
                            double far_distance, unsigned short value0,
                            unsigned short value1, unsigned short value2,
                            ImageProcess::ProgressCallback progress);
    bool TrimToContent();
    bool Crop(int x, int y, int width, int height, ImageProcess::ProgressCallback progress);
    bool TraceContours(std::list<CONTOUR_SET>& contours);

    // Feathering (feather.cpp): blurs the mask into `out` (which may be this
    // region). Without `grow` the bounds stay; with it the mask first gains a
    // zero border of ceil(radius) pixels for the edge to fade into. `out`
    // changes only on success.
    bool Feather(CSelectedRegion& out, double radius, bool grow,
                 ImageProcess::ProgressCallback progress) const;

    // Transforms that make a mask follow its image (region_transform.cpp); `out`
    // must be another region and changes only on success.
    bool Scale(CSelectedRegion& out, double factor, ImageProcess::ProgressCallback progress) const;
    bool Rotate90(CSelectedRegion& out, bool clockwise, int image_width, int image_height,
                  ImageProcess::ProgressCallback progress) const;
    bool RotateByAngle(CSelectedRegion& out, double angle, bool crop, int image_width,
                       int image_height, ImageProcess::ProgressCallback progress) const;
};
