// Selection transforms: the mask is resized or rotated with the image operations
// and its offset moved so that it stays over the same image content.
#include <algorithm>
#include <climits>
#include <cmath>

#include "imageprocess/geometry.h"
#include "imageprocess/resize.h"
#include "imageprocess/rotate.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
}  // namespace

bool CSelectedRegion::Scale(CSelectedRegion& out, double factor,
                            ImageProcess::ProgressCallback progress) const {
    // Written as !(factor > 0.0) so that NaN fails too.
    if (!IsValid() || !(factor > 0.0) || !std::isfinite(factor)) return false;
    // The near edge is rounded down and the far edge up, so the new mask covers all of the scaled
    // area: x 3, width 5 and factor 0.5 give x0 = floor(1.5) = 1 and a far edge of ceil(4.0) = 4,
    // so width 3.
    const double x0 = std::floor(x * factor), y0 = std::floor(y * factor);
    const double width = std::ceil(mask.width * factor + x * factor) - x0;
    const double height = std::ceil(mask.height * factor + y * factor) - y0;
    // Checked while still double, because converting an out-of-range double to int is undefined.
    if (!(width >= 1 && height >= 1 && width <= INT_MAX && height <= INT_MAX && x0 >= INT_MIN &&
          x0 <= INT_MAX && y0 >= INT_MIN && y0 <= INT_MAX))
        return false;
    CSelectedRegionMask scaled;
    if (!ImageProcess::ResizeImage(mask, scaled, int(width), int(height),
                                   ImageProcess::RESIZE_AUTO, progress) ||
        !scaled.IsValid(true))
        return false;
    out.x = int(x0);
    out.y = int(y0);
    out.mask.Swap(scaled);
    return true;
}

bool CSelectedRegion::Rotate90(CSelectedRegion& out, bool clockwise, int image_width,
                               int image_height, ImageProcess::ProgressCallback progress) const {
    if (!IsValid() || image_width <= 0 || image_height <= 0) return false;
    CSelectedRegionMask turned;
    if (!turned.CreateGray16(mask.height, mask.width) ||
        !ImageProcess::RotateImage90(mask, turned, clockwise, progress))
        return false;
    // Both offsets are worked out before out is written, since out may be this very region. A
    // clockwise turn makes the bottom edge the left one: image height 100, y 10 and mask height 20
    // give new_x 70.
    const int new_x = clockwise ? image_height - mask.height - y : y;
    const int new_y = clockwise ? x : image_width - mask.width - x;
    out.x = new_x;
    out.y = new_y;
    out.mask.Swap(turned);
    return true;
}

bool CSelectedRegion::RotateByAngle(CSelectedRegion& out, double angle, bool crop,
                                    int image_width, int image_height,
                                    ImageProcess::ProgressCallback progress) const {
    if (!IsValid() || image_width <= 0 || image_height <= 0 || !std::isfinite(angle)) return false;
    // The image's rotation clamps its angle; the mask follows the same turn.
    angle = std::clamp(angle, -45.0, 45.0);
    CSelectedRegionMask turned;
    if (!ImageProcess::RotateImageByAngle(mask, turned, angle, false, 0, progress)) return false;
    // The vector from the image's centre to the mask's centre. Turned by the same angle and added
    // to the new image's centre, it gives the mask's new centre, from which half the turned size
    // leads back to the corner.
    CVector centre(mask.width / 2.0 + x - image_width / 2.0,
                   mask.height / 2.0 + y - image_height / 2.0);
    centre.Rotate(angle * kPi / 180.0);
    int width = 0, height = 0;
    ImageProcess::GetRotatedImageSize(image_width, image_height, width, height, angle, crop);
    out.x = static_cast<int>(std::floor(width / 2.0 + centre.x - turned.width / 2.0));
    out.y = static_cast<int>(std::floor(height / 2.0 + centre.y - turned.height / 2.0));
    out.mask.Swap(turned);
    // Whatever the clip to the new image leaves, the mask has been turned.
    out.Crop(0, 0, width, height, nullptr);
    return true;
}
