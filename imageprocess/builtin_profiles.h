// The fixed colour spaces of the system: seven published RGB profiles built
// into the program (made with lcms2 from their published primaries, white
// points and transfer curves) and the two working profiles synthesised at
// start-up, "CameraRGB" (ROMM RGB primaries, D50, the sRGB tone curve: the
// develop pipeline's working space) and "Linear CameraRGB" (gamma 1.0).
#pragma once

#include <cstdint>
#include <vector>

#include "imageprocess/color_profile.h"
#include "imageprocess/color_transform.h"

class CWICColorContext;

namespace ImageProcess::ColorProfile {

enum BUILTIN_PROFILE : int {
    BUILTIN_PROFILE_SRGB = 0,        // "sRGB IEC61966-2.1"
    BUILTIN_PROFILE_ADOBERGB = 1,    // "Adobe RGB (1998)"
    BUILTIN_PROFILE_DISPLAYP3 = 2,   // "Display P3"
    BUILTIN_PROFILE_PROPHOTO = 3,    // "ProPhoto RGB"
    BUILTIN_PROFILE_APPLERGB = 4,    // "Apple RGB"
    BUILTIN_PROFILE_COLORMATCH = 5,  // "ColorMatch RGB"
    BUILTIN_PROFILE_WIDEGAMUT = 6,   // "Wide Gamut RGB"
    BUILTIN_PROFILE_COUNT = 7,
};

// The serialised bytes of built-in profile 0-6 (display class, RGB, XYZ
// connection space, D50); empty for any other index. Made once, thread-safe.
const std::vector<uint8_t>& GetBuiltinProfileBytes(int index);

// The built-in Profile of that index, opened on its first request (once, also
// when several threads ask at the same moment); an index outside 0-6 gives an
// empty (invalid) Profile. The array keeps ownership.
Profile& GetBuiltinProfile(int index);

// The serialised CameraRGB (linear false) or Linear CameraRGB profile; the
// ProPhoto RGB bytes when they cannot be made.
void BuildCameraRgbProfile(bool linear, std::vector<uint8_t>& bytes);

// Start-up: installs the lcms error handler, makes both working profiles and
// caches the transform sets from sRGB to CameraRGB and back.
void InitBuiltinProfiles();
// Teardown: deletes CameraRGB, then Linear CameraRGB. The cache keeps its sets.
void FreeBuiltinProfiles();

// The working profiles (null before InitBuiltinProfiles and after teardown).
Profile* GetCameraRgbProfile();
Profile* GetLinearCameraRgbProfile();
// The cached set from built-in sRGB to CameraRGB (null before start-up).
const TransformSet* GetSrgbToCameraRgbTransformSet();

// The colour context of built-in profile 0-6, initialised on its first request
// and the same object afterwards; any other index yields (and keeps) an empty
// context. Lives until the process ends.
CWICColorContext& GetBuiltinColorContext(int index);

}  // namespace ImageProcess::ColorProfile
