// Blemish removal: round spots healed from a source spot of the same size.
// For each spot the colour ratios of the spot's ring to the source's ring are
// taken at eight points, spread over a fan of eight triangles around the
// centre, and the source's texture is copied in scaled by them, fading out
// from 0.775 of the radius to the rim. And the choice of a source for a new
// spot among twelve candidates around it.
#pragma once

#include "imageprocess/geometry.h"
#include "imageprocess/image_buffer.h"

namespace ImageProcess {

struct BLEMISH {
    int x = 0;         // spot centre (image column)
    int y = 0;         // spot centre (image row)
    int source_x = 0;  // centre of the source spot
    int source_y = 0;
    double radius = 0.0;   // pixels; a spot of radius <= 0 does nothing
    double opacity = 0.0;  // 0..1
};

// Unit directions at -67.5 + 45 k degrees (image frame, y downwards), and the
// corners of the octagon whose edges touch the unit circle at them.
extern const double kBlemishRing[8][2];
extern const double kBlemishFan[8][2];

// Renders `count` spots into `tile`, the rectangle of `full` whose top-left is
// (tile_x, tile_y) and which starts as a copy of it; spot coordinates are in
// `full`. Spots are drawn in order, each over what the earlier ones left, with
// texture taken from `full`. `extra`, when given, receives each healed square
// at its place (it is made with the full image's geometry first if it differs).
// False, nothing written, for an invalid tile or full image, a tile larger than
// the full image or of another format, or a null list with a positive count.
// Calls are serialised process-wide.
bool ApplyBlemishList(CImageDataInfo& tile, const CImageDataInfo& full, int tile_x, int tile_y,
                      const BLEMISH* spots, int count, CImageDataInfo* extra,
                      ProgressCallback progress);

// The mean of the pixel nearest to (x, y) and its four side neighbours, of
// those inside the image, as 16-bit samples; false when none is inside.
bool SampleCross5(const CImageDataInfo& image, double x, double y, unsigned short out[3]);

// Chooses the source of a new spot (x, y, radius set): the candidate at twice
// the radius whose ring of eight pixels differs least from the spot's own.
// False, spot unchanged, for an image without pixels or a radius that is not
// a finite number.
bool FindBlemishSource(BLEMISH& spot, const CImageDataInfo& image);

}  // namespace ImageProcess
