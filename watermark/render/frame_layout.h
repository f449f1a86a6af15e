// The framed output's size and where everything goes in it, without drawing: frame
// widths, outline widths, the photo's rectangle and its visible shape. Widths are
// fractions of the photo's short side. With a size limit the photo shrinks (a first
// estimate, then one pixel at a time, iterated, never recursing) until the output fits.
#pragma once

#include "imageprocess/color_profile.h"
#include "watermark/render/wm_geometry.h"
#include "watermark/wf_model.h"

namespace WatermarkFrame {

class CWFImageCache;

struct FRAME_LAYOUT {
    int short_side = 0;
    int width = 0, height = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    int outline_width = 0;   // u
    int outline_offset = 0;
    int photo_outline = 0;   // v
    WF_RECT photo;           // where the whole photo is drawn
    WF_RECT shape;           // its visible shape
    WF_RECT outer;           // the shape grown by v
    bool operator==(const FRAME_LAYOUT&) const = default;
};

// limit: (maximum width, maximum height) or null. The image frame's picture size comes
// from the cache in `profile`. A photo size below 1 gives the cleared layout.
void WFComputeFrameLayout(FRAME_LAYOUT& layout, int a, int b, const FRAME_PARAMS& params, const CWFImageCache& cache,
                          const ImageProcess::ColorProfile::Profile* profile, const int* limit);

}  // namespace WatermarkFrame
