/*
 * Copies a given or built-in colour profile into a record's profile and reports whether the target
 * is valid after the copy.
 */
#include "imagefile/record_profile.h"

#include "imageprocess/builtin_profiles.h"

namespace ImageFile {

bool SetRecordProfile(ImageProcess::ColorProfile::Profile& target, const ImageProcess::ColorProfile::Profile& source) {
    target.CopyFrom(source);
    return target.IsValid();
}

bool SetBuiltinRecordProfile(ImageProcess::ColorProfile::Profile& target, int index) {
    return SetRecordProfile(target, ImageProcess::ColorProfile::GetBuiltinProfile(index));
}

}  // namespace ImageFile
