#include "imageprocess/grey_profile.h"

namespace ImageProcess::ColorProfile {

cmsHPROFILE CreateRgbProfileOfGrey(cmsHPROFILE grey) {
    if (!grey || cmsGetColorSpace(grey) != cmsSigGrayData) return nullptr;
    auto* curve = static_cast<cmsToneCurve*>(cmsReadTag(grey, cmsSigGrayTRCTag));
    if (!curve) return nullptr;
    // Any primaries will do as long as the white is the PCS white: a grey's colour is
    // its luminance on that white. sRGB's keep the matrix well away from singular.
    const cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    return cmsCreateRGBProfileTHR(cmsGetProfileContextID(grey), cmsD50_xyY(), &primaries, curves);
}

}  // namespace ImageProcess::ColorProfile
