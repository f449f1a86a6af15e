// Selection feathering: the region's 16-bit weight mask through the Gaussian blur.
#include <cmath>

#include "imageprocess/blur.h"
#include "imageprocess/copy_blend.h"
#include "imageprocess/geometry.h"

namespace {
// A border this wide would not fit the mask's int geometry anyway.
constexpr double kMaxGrowRadius = 1.0e6;
}  // namespace

bool CSelectedRegion::Feather(CSelectedRegion& out, double radius, bool grow,
                              ImageProcess::ProgressCallback progress) const {
    if (!IsValid()) return false;
    if (grow) {
        if (!(radius >= 0.0) || radius > kMaxGrowRadius) return false;
        const int e = static_cast<int>(std::ceil(radius));
        CSelectedRegion grown;
        if (!grown.Create(x - e, y - e, mask.width + 2 * e, mask.height + 2 * e)) return false;
        if (!ImageProcess::CopyImageRect(mask, grown.mask, e, e, 0, 0, mask.width, mask.height))
            return false;
        return grown.Feather(out, radius, false, progress);
    }
    CImageDataInfo blurred;
    if (!blurred.CreateGray16(mask.width, mask.height)) return false;
    if (!ImageProcess::GaussianBlur(mask, blurred, 0, 0, radius, progress)) return false;
    if (!blurred.IsValid(true)) return false;
    out.x = x;
    out.y = y;
    out.mask.Swap(blurred);
    return true;
}
