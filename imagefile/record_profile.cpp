#include "imagefile/record_profile.h"

#include "imageprocess/builtin_profiles.h"

namespace ImageFile {

bool SetRecordProfile(EMBEDDED_PROFILE& target, const ImageProcess::ColorProfile::Profile& source) {
    target.Close();
    if (!source.IsValid()) return false;
    std::vector<uint8_t> bytes = ImageProcess::ColorProfile::SaveProfileToBytes(source.Handle());
    if (bytes.empty()) return false;
    target.icc.assign(bytes.begin(), bytes.end());
    target.name = source.Name();
    return true;
}

bool SetBuiltinRecordProfile(EMBEDDED_PROFILE& target, int index) {
    return SetRecordProfile(target, ImageProcess::ColorProfile::GetBuiltinProfile(index));
}

}  // namespace ImageFile
