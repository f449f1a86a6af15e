// Grey ICC profiles for the system's colour buffers: the loaders spread a grey pixel
// over three equal channels, so a grey profile takes part in a conversion as the RGB
// profile that gives, for three equal channels, what the grey profile gives for one.
#pragma once

#include <lcms2.h>

namespace ImageProcess::ColorProfile {

// A new matrix-shaper RGB profile (the caller closes it) with the grey profile's tone
// curve on every channel and colorants that sum to the PCS white, so that R = G = B = v
// maps to the grey profile's colour of v. Null when `grey` is not a grey profile or has
// no grey tone curve.
cmsHPROFILE CreateRgbProfileOfGrey(cmsHPROFILE grey);

}  // namespace ImageProcess::ColorProfile
