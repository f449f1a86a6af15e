// What the lasso tool hands the application when an outline is closed: its mode, its
// feather radius and the region it drew. The gradient tool's result is the gradient
// request itself (image_jobs.h), read on the UI thread.
#pragma once

#include "imageprocess/geometry.h"

namespace LVCTRL {

struct LASSO_RESULT {
    int combine_mode = 0;  // 1 subtract, 2 intersect, anything else add
    double feather = 0;    // image pixels; above 0 the outline is feathered, grown first
    const CSelectedRegion* outline = nullptr;  // the closed outline, filled
    // Without feathering: the tool's finished mask (one 16-bit channel), taken over, and
    // its place in the image.
    CImageDataInfo* ready_mask = nullptr;
    int x = 0, y = 0;
};

}  // namespace LVCTRL
