// Film grain: a monochrome grain texture added to the developed image. The
// grain comes from two fixed 512 x 512 noise textures of the data pack, mixed
// by roughness, softened by size, scaled to the render scale and tiled over the
// whole image, each tile turned by one of four orientations, with linear
// cross-fades where tiles overlap. The grain of a pixel depends only on its
// whole-image position, so tiles of one render match. Needs the data tables.
#pragma once

#include "imageprocess/geometry.h"
#include "imageprocess/image_buffer.h"

namespace ImageProcess {

// The texture of one grain pass, built per call.
struct GRAIN_TEXTURE {
    int origin_x = 0;  // whole-image position of pixel (0, 0) of the image the pass reads
    int origin_y = 0;
    int amount = 0;
    CImageDataInfo texture;  // one channel of the image's depth, o x o
    unsigned char orientation[256][256] = {};  // 0..3, [tile column][tile row]
    int overlap = 1;         // v = max(1, (o + 25) / 50)
};

// Writes into `target` (already of its size and the source's format, 8- or 16-bit)
// the grained pixels of `source`, whose target's top-left lies at (dx, dy) in the
// source and whose own top-left lies at (x, y) of the whole image of W x H pixels
// at the render's resolution. `scale` (0 < scale <= 1) is the render scale,
// `amount`, `size` and `roughness` (0..100) the grain settings. A size other than
// 0 also blurs the image. False for images that do not fit, a scale that is not
// positive, missing data tables, or a failed step.
bool ApplyFilmGrain(CImageDataInfo& target, const CImageDataInfo& source, int W, int H, int x, int y, int dx,
                    int dy, double scale, int amount, int size, int roughness, ProgressCallback progress);

// Fill `texture` for 16-bit or 8-bit images. The texture side is at least 4
// whatever the scale, and tiles beyond the 256 x 256 orientation table repeat it.
bool BuildGrainTexture16(int W, int H, int origin_x, int origin_y, double scale, int amount, int size,
                         int roughness, GRAIN_TEXTURE& texture);
bool BuildGrainTexture8(int W, int H, int origin_x, int origin_y, double scale, int amount, int size,
                        int roughness, GRAIN_TEXTURE& texture);

}  // namespace ImageProcess
