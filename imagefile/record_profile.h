// Setting the record's colour profiles from profiles of the image-processing core.
#pragma once

#include "imagefile/image_file.h"
#include "imageprocess/color_profile.h"

namespace ImageFile {

// The record's profile becomes a copy of `source`; closed when `source` is not valid.
// True when it holds one.
bool SetRecordProfile(ImageProcess::ColorProfile::Profile& target, const ImageProcess::ColorProfile::Profile& source);

// The same for built-in profile 0-6 (0 is sRGB IEC61966-2.1).
bool SetBuiltinRecordProfile(ImageProcess::ColorProfile::Profile& target, int index);

}  // namespace ImageFile
