// Where a watermark layer goes and how large it is: the size from its scale mode, the
// position from its anchor points and offset, the bounds after rotation, the tile grid,
// and its shadow's offset and softness. Relative to the short side of a reference
// rectangle, so a layer keeps its proportions on any photo size.
#pragma once

#include "imageprocess/color_profile.h"
#include "watermark/render/wm_geometry.h"
#include "watermark/wf_model.h"

namespace WatermarkFrame {

class CWFImageCache;

// A picture layer's side is kept within this many target long sides: a 10000 x 1
// picture at a custom size would otherwise ask for gigabytes.
constexpr int kMaxLayerSideFactor = 2;

// Largest tile grid walked (rows x columns).
constexpr long long kMaxTileCells = 1LL << 22;

// The anchor point n (0 c, 1 lt, 2 t, 3 rt, 4 r, 5 rb, 6 b, 7 lb, 8 l) of a rectangle.
void WFAnchorPoint(const WF_RECT& r, int n, int& x, int& y);
// reference: the rectangle photo-anchored layers are placed against, or null.
void WFLayoutWatermarkLayer(WATERMARK_GEOMETRY& geometry, int W, int H, const WATERMARK_LAYER& layer,
                            const CWFImageCache& cache, const ImageProcess::ColorProfile::Profile* profile,
                            int quality, const WF_RECT* reference);

}  // namespace WatermarkFrame
