// Colour profiles of the image-processing core turned into the form the image-file
// record carries (ICC bytes and description).
#pragma once

#include "imagefile/image_file.h"
#include "imageprocess/color_profile.h"

namespace ImageFile {

// The record's profile becomes a copy of `source` (its serialised bytes and name);
// closed when `source` is not valid or cannot be serialised. True when it holds one.
bool SetRecordProfile(EMBEDDED_PROFILE& target, const ImageProcess::ColorProfile::Profile& source);

// The same for built-in profile 0-6 (0 is sRGB IEC61966-2.1).
bool SetBuiltinRecordProfile(EMBEDDED_PROFILE& target, int index);

}  // namespace ImageFile
