// ICC profiles embedded in photos and installed by users: any bytes either give a named
// profile that serialises and converts pixels, or are refused.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_profile.h"
#include "imageprocess/color_transform.h"

using namespace ImageProcess::ColorProfile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = (InitBuiltinProfiles(), true);
    (void)initialised;
    Profile profile;
    if (!profile.OpenFromMemory(data, static_cast<uint32_t>(size))) {
        FUZZ_CHECK(!profile.IsValid());
        return 0;
    }
    FUZZ_CHECK(strlen(profile.Name()) < PROFILE_NAME_SIZE);
    const std::vector<uint8_t> bytes = SaveProfileToBytes(profile.Handle());
    if (!bytes.empty()) {
        Profile again;
        again.OpenFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    // A few pixels both ways against sRGB, as loading a photo and showing it do.
    const Profile& srgb = GetBuiltinProfile(0);
    unsigned char colour[3] = {12, 128, 250};
    TransformColor(colour, profile, srgb);
    TransformColor(colour, srgb, profile);
    return 0;
}
