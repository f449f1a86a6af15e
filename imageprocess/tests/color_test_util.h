// Small ICC profiles made in the tests, with the description and device class
// a case needs.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imageprocess/color_profile.h"

namespace colortest {

// An sRGB-like matrix-shaper profile (gamma 2.2, Rec. 709 primaries, D65)
// whose description is `description` (none when null) and whose device class
// is `device_class`.
inline std::vector<uint8_t> MakeProfileBytes(const char* description,
                                             cmsProfileClassSignature device_class =
                                                 cmsSigDisplayClass,
                                             double gamma = 2.2) {
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsSetDeviceClass(profile, device_class);
    if (description) {
        cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(mlu, "en", "US", description);
        cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
        cmsMLUfree(mlu);
    } else {
        cmsWriteTag(profile, cmsSigProfileDescriptionTag, nullptr);
    }
    std::vector<uint8_t> bytes = ImageProcess::ColorProfile::SaveProfileToBytes(profile);
    cmsCloseProfile(profile);
    return bytes;
}

inline bool OpenProfile(ImageProcess::ColorProfile::Profile& profile,
                        const std::vector<uint8_t>& bytes) {
    return profile.OpenFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace colortest
