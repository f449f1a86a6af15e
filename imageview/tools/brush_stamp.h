// The brush engine's four computations, free of window and thread state: a soft
// round stamp from radius, outer radius and flow; the 4-connected pixel path
// between two pointer positions; the (Y, Cb, Cr) of a pixel that drives the auto
// mask; and blending a placed stamp into a 16-bit canvas, optionally only where the
// image's colour lies near a sampled range. Every weight is 16-bit (0..65535).
#pragma once

#include <cstdint>
#include <vector>

#include "imageprocess/geometry.h"
#include "imageprocess/image_buffer.h"

namespace LVCTRL::IMGWND_TOOL {

// Minimum and maximum of (Y, Cb, Cr, spare). Empty: every minimum 65535 and every
// maximum -65535, so that the first sample sets both.
struct BRUSH_COLOR_RANGE {
    int32_t minimum[4];
    int32_t maximum[4];

    BRUSH_COLOR_RANGE() { Empty(); }
    void Empty();
    bool IsEmpty() const { return minimum[0] > maximum[0]; }
    // Widens the range lane by lane to take in one colour.
    void Add(const int32_t ycc[3]);
};

// (Y, Cb, Cr) of 16-bit blue, green and red, each first mapped through the tone table
// (65536 entries) when one is given.
void PixelYCbCr(unsigned blue, unsigned green, unsigned red, const uint16_t* tone_table, int32_t out[3]);
// The same of pixel (x, y) of a B, G, R image of 8 (widened by 257) or 16 bits, the
// point clamped to the image. False for an image without pixels or fewer than 3
// channels.
bool ImagePixelYCbCr(const CImageDataInfo& image, int x, int y, const uint16_t* tone_table, int32_t out[3]);

// The stamp operations, stateless; the brush tool inherits them so that they read
// as its own.
class CBrushStampOps {
public:
    // A (2h+1)^2 stamp of 16-bit weights, h = ceil(outer radius), for radius a <= outer
    // radius b <= 2a and flow 0..100: full strength (flow / 100)^3 x 65535 inside
    // 2a - b, falling quadratically to 0 at b. The stamp holds it at (-h, -h) when the
    // mask could be made (else the stamp is left as it was); returns h in any case.
    static int BuildBrushStamp(CSelectedRegion& stamp, double radius, double outer_radius, int flow);

    // The 4-connected path from start to end, both included; `points` emptied first.
    static void TraceLinePoints(int32_t x0, int32_t y0, int32_t x1, int32_t y1, std::vector<POINT>& points);

    // Blends a placed stamp into the canvas over the rectangle common to the canvas,
    // the stamp and the colour image (0..width, 0..height). Painting moves values
    // towards opacity x 65535 / 100 by the stamp's weight, erasing towards 0; with
    // a range (both ends given) only pixels whose colour lies near it are changed,
    // and erasing moves them towards 65535 - opacity x 65535 / 100. The colour image
    // is B, G, R of 8 or 16 bits; it is read only with a range.
    static void BlendStamp(CSelectedRegion& canvas, const CSelectedRegion& stamp, int erase, int opacity,
                           const CImageDataInfo& colour, const uint16_t* tone_table, const int32_t* range_minimum,
                           const int32_t* range_maximum);
    static void BlendStamp16(CSelectedRegion& canvas, const CSelectedRegion& stamp, int erase, int opacity,
                             const CImageDataInfo& colour, const uint16_t* tone_table, const int32_t* range_minimum,
                             const int32_t* range_maximum);
    static void BlendStamp8(CSelectedRegion& canvas, const CSelectedRegion& stamp, int erase, int opacity,
                            const CImageDataInfo& colour, const uint16_t* tone_table, const int32_t* range_minimum,
                            const int32_t* range_maximum);
};

}  // namespace LVCTRL::IMGWND_TOOL
