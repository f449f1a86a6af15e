// The integer merges of the watermark renderer: a picture composited with an opacity
// through a coverage mask or its alpha, a colour filled through a mask, the seven blend
// modes of a layer, coverage copied into an alpha channel, and a translucent colour
// fill. 8- and 16-bit images of 3 or 4 channels (masks: any channel count, the first is
// read); all divisions truncate. Each runs its rows on the row executor and reads only
// its own arguments, so renders on several threads do not meet.
#pragma once

#include <cstdint>

#include "imageprocess/image_buffer.h"

namespace WatermarkFrame {

enum WF_BLEND_MODE : int {
    WF_BLEND_NORMAL = 0,
    WF_BLEND_DARKEN = 1,
    WF_BLEND_LIGHTEN = 2,
    WF_BLEND_MULTIPLY = 3,
    WF_BLEND_SCREEN = 4,
    WF_BLEND_OVERLAY = 5,
    WF_BLEND_SOFTLIGHT = 6,
    WF_BLEND_RESTORE = 7,
};

// Source drawn with its top-left corner at (x, y), clipped to the target, weighted by
// rint(opacity x 256) and the mask (same size as the source; used only for a source of
// at most 3 channels) or the source's alpha. False for an invalid target or source, or
// one of fewer than 3 channels; opacity <= 0 or NaN changes nothing, above 1 acts as 1.
bool WFCompositeImage(CImageDataInfo& target, const CImageDataInfo& source, int x, int y,
                      const CImageDataInfo* mask, double opacity);
// An ARGB colour (its blue, green, red) blended into the target through an 8-bit mask at
// (x, y), clipped. False for an invalid target or mask, a target of fewer than 3
// channels or a mask that is not 8-bit; opacity is clamped to 0..1 (NaN: nothing).
bool WFFillColorMasked(CImageDataInfo& target, uint32_t color, const CImageDataInfo& mask, int x, int y,
                       double opacity);
// The same, leaving the target's pixels inside `hole` (x, y, w, h) as they are.
bool WFFillColorMaskedAround(CImageDataInfo& target, uint32_t color, const CImageDataInfo& mask, int x, int y,
                             double opacity, const int hole[4]);
// Every layer pixel (i, j) becomes the blend of backdrop pixel (x + i, y + j) and itself;
// the layer's alpha stays. Mode 0 or outside 1..7: true, nothing read. False for
// images of fewer than 3 channels or a backdrop that does not cover the layer's area.
bool WFBlendLayer(const CImageDataInfo& backdrop, CImageDataInfo& layer, int x, int y, int mode);
// The source's coverage (1 channel: its value; 3: full; 4: its alpha) written into the
// target's 4th channel (or its first when it has fewer than 4), target pixel (X, Y)
// taking source pixel (sx + X - tx, sy + Y - ty). Same depth required.
bool WFCopyAlpha(CImageDataInfo& target, const CImageDataInfo& source, int tx, int ty, int sx, int sy);
// The first channel of a mask of the same size and depth becomes the target's alpha
// (4-channel targets only).
bool WFAlphaFromMask(CImageDataInfo& target, const CImageDataInfo& mask);
// Every pixel of an 8- or 16-bit image set to the opaque colour (its blue, green, red;
// the 4th channel full).
bool WFFillOpaque(CImageDataInfo& target, uint32_t color);
// The first channel of an 8- or 16-bit image as a new 1-channel image.
bool WFFirstChannel(const CImageDataInfo& source, CImageDataInfo& channel);
// Every pixel of an 8-bit image moved towards the colour by the colour's alpha.
bool WFFillRect8(CImageDataInfo& target, uint32_t color);

// One 8-bit pixel: w = 255 copies, 0 leaves, else (d x (255 - w) + c x w + 127) / 255.
void WFBlendPixelBGR8(unsigned char* pixel, uint32_t color, unsigned weight);

}  // namespace WatermarkFrame
