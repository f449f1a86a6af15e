// Built-in and working profiles, synthesised with lcms2.
#include "imageprocess/builtin_profiles.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>

#include "utils/text_functions.h"
#include "utils/wic_wrappers.h"

namespace ImageProcess::ColorProfile {
namespace {

// ICC version of the profiles we write: version 4 keeps the published curves
// exact (parametric curves; version 2 would round a gamma to 8 fraction bits).
constexpr double kProfileVersion = 4.3;

// The ROMM RGB primaries with the D50 white, single-precision constants
// widened to double (ProPhoto RGB and both CameraRGB profiles share them, so
// conversions between them change only the tone curve).
constexpr cmsCIExyY kD50 = {0.34567f, 0.35851f, 1.0};
constexpr cmsCIExyYTRIPLE kRommPrimaries = {
    {0.7347f, 0.2653f, 1.0}, {0.1596f, 0.8404f, 1.0}, {0.0366f, 0.0001f, 1.0}};
constexpr cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};
// Differs from kD50 in the last digits and is not interchangeable with it: the white point goes
// into the profile's bytes.
constexpr cmsCIExyY kD50Icc = {0.3457, 0.3585, 1.0};

// One row of the built-in table. The name becomes the profile's description text, and gamma
// selects the branch in BuildCurve.
struct BuiltinDefinition {
    const char* name;
    cmsCIExyY white;
    cmsCIExyYTRIPLE primaries;
    // A pure gamma, or 0 for the sRGB curve (IEC 61966-2-1).
    double gamma;
};

constexpr double kAdobeGamma = 563.0 / 256.0;  // 2.19921875, as Adobe publishes it

// Indexed directly by BUILTIN_PROFILE values, so the rows must stay in the enum's order.
const BuiltinDefinition kBuiltins[BUILTIN_PROFILE_COUNT] = {
    {"sRGB IEC61966-2.1", kD65, {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}}, 0.0},
    {"Adobe RGB (1998)", kD65, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, kAdobeGamma},
    {"Display P3", kD65, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, 0.0},
    {"ProPhoto RGB", kD50, kRommPrimaries, 1.8},
    {"Apple RGB", kD65, {{0.625, 0.340, 1}, {0.280, 0.595, 1}, {0.155, 0.070, 1}}, 1.8},
    {"ColorMatch RGB", kD50Icc, {{0.630, 0.340, 1}, {0.295, 0.605, 1}, {0.150, 0.075, 1}}, 1.8},
    {"Wide Gamut RGB", kD50Icc, {{0.7347, 0.2653, 1}, {0.1152, 0.8264, 1}, {0.1566, 0.0177, 1}},
     kAdobeGamma},
};

// The caller frees the curve. The sRGB branch is lcms parametric type 4 with parameters g, a, b,
// c, d: (a*x + b)^g from x = d upwards, c*x below. An input of 0.5 gives (0.555 / 1.055)^2.4,
// about 0.214; 0.04 lies on the straight part and gives about 0.0031.
cmsToneCurve* BuildCurve(double gamma) {
    if (gamma > 0) return cmsBuildGamma(nullptr, gamma);
    const double srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, srgb);
}

bool WriteText(cmsHPROFILE profile, cmsTagSignature tag, const char* text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    if (!mlu) return false;
    // cmsWriteTag stores its own duplicate, so the text object is freed below whether or not the
    // write worked.
    const bool ok = cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(profile, tag, mlu);
    cmsMLUfree(mlu);
    return ok;
}

// An RGB matrix-shaper profile with three copies of `curve`, its description
// and copyright texts, serialised (empty on failure). The curve is not freed.
std::vector<uint8_t> MakeRgbProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries,
                                    cmsToneCurve* curve, const char* description,
                                    const char* copyright) {
    // Lets callers pass on a curve that could not be built or read without testing it first.
    if (!curve) return {};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfileTHR(nullptr, &white, &primaries, curves);
    if (!profile) return {};
    // Has to precede the text tags: lcms picks their stored type by the profile's version.
    cmsSetProfileVersion(profile, kProfileVersion);
    std::vector<uint8_t> bytes;
    if (WriteText(profile, cmsSigProfileDescriptionTag, description) &&
        (!copyright || WriteText(profile, cmsSigCopyrightTag, copyright)))
        bytes = SaveProfileToBytes(profile);
    cmsCloseProfile(profile);
    return bytes;
}

void LogLcmsError(cmsContext, cmsUInt32Number code, const char* text) {
    DebugTrace("[LCMS Error] Code: %d, %s\n", static_cast<int>(code), text);
}

// Owns the two profiles but not the transform set, which belongs to the transform cache.
struct WorkingProfiles {
    std::unique_ptr<Profile> camera_rgb;
    std::unique_ptr<Profile> linear_camera_rgb;
    const TransformSet* srgb_to_camera_rgb = nullptr;
};

// Start-up and teardown change this object without a lock, so they must not overlap with threads
// that use the getters.
WorkingProfiles& Working() {
    static WorkingProfiles working;
    return working;
}

}  // namespace

const std::vector<uint8_t>& GetBuiltinProfileBytes(int index) {
    // The first call, whatever its index, makes all seven profiles; the language runs a static's
    // initialiser once and lets other threads wait for it. A profile that fails leaves its own
    // entry empty and the rest usable.
    static const std::array<std::vector<uint8_t>, BUILTIN_PROFILE_COUNT> bytes = [] {
        std::array<std::vector<uint8_t>, BUILTIN_PROFILE_COUNT> all;
        for (int i = 0; i < BUILTIN_PROFILE_COUNT; ++i) {
            const BuiltinDefinition& builtin = kBuiltins[i];
            cmsToneCurve* curve = BuildCurve(builtin.gamma);
            all[i] = MakeRgbProfile(builtin.white, builtin.primaries, curve, builtin.name, nullptr);
            if (curve) cmsFreeToneCurve(curve);
        }
        return all;
    }();
    static const std::vector<uint8_t> none;
    // Both operands are const lvalues of one type, so this yields a reference to static storage,
    // not a temporary copy.
    return index >= 0 && index < BUILTIN_PROFILE_COUNT ? bytes[index] : none;
}

Profile& GetBuiltinProfile(int index) {
    static std::array<Profile, BUILTIN_PROFILE_COUNT> profiles;
    static std::mutex lock;
    static Profile empty;
    if (index < 0 || index >= BUILTIN_PROFILE_COUNT) return empty;
    // The lock spans the validity test and the opening, so two first requests cannot both open the
    // profile. One that failed to open stays invalid and is tried again on the next request.
    std::lock_guard<std::mutex> hold(lock);
    Profile& profile = profiles[index];
    if (!profile.IsValid()) {
        const std::vector<uint8_t>& bytes = GetBuiltinProfileBytes(index);
        profile.OpenFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    return profile;
}

void BuildCameraRgbProfile(bool linear, std::vector<uint8_t>& bytes) {
    bytes.clear();
    const std::vector<uint8_t>& srgb_bytes = GetBuiltinProfileBytes(BUILTIN_PROFILE_SRGB);
    cmsHPROFILE srgb = srgb_bytes.empty()
                           ? nullptr
                           : cmsOpenProfileFromMem(srgb_bytes.data(),
                                                   static_cast<cmsUInt32Number>(srgb_bytes.size()));
    // The curve belongs to the open sRGB handle: it must not be freed here, and the handle must
    // stay open until MakeRgbProfile has used it. Taking it from the built-in profile gives
    // CameraRGB that profile's own tone curve.
    auto* red_curve = srgb ? static_cast<cmsToneCurve*>(cmsReadTag(srgb, cmsSigRedTRCTag)) : nullptr;
    cmsToneCurve* gamma1 = cmsBuildGamma(nullptr, 1.0);
    bytes = MakeRgbProfile(kD50, kRommPrimaries, linear ? gamma1 : red_curve,
                           linear ? "Linear CameraRGB" : "CameraRGB", "KORVANE");
    if (srgb) cmsCloseProfile(srgb);
    if (gamma1) cmsFreeToneCurve(gamma1);
    // Also reached when the sRGB bytes, their curve tag or the gamma curve were unavailable, since
    // each of those ends in an empty result.
    if (bytes.empty()) bytes = GetBuiltinProfileBytes(BUILTIN_PROFILE_PROPHOTO);
}

void InitBuiltinProfiles() {
    // Installed first so that lcms errors raised while the profiles below are made reach the
    // trace.
    cmsSetLogErrorHandler(LogLcmsError);
    WorkingProfiles& working = Working();
    working.camera_rgb = std::make_unique<Profile>();
    working.linear_camera_rgb = std::make_unique<Profile>();
    std::vector<uint8_t> bytes;
    BuildCameraRgbProfile(false, bytes);
    if (!bytes.empty())
        working.camera_rgb->OpenFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
    BuildCameraRgbProfile(true, bytes);
    if (!bytes.empty())
        working.linear_camera_rgb->OpenFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Profile& srgb = GetBuiltinProfile(BUILTIN_PROFILE_SRGB);
    working.srgb_to_camera_rgb = GetTransformSet(srgb, *working.camera_rgb);
    // Called for its effect on the cache; the reverse set is not kept here.
    GetTransformSet(*working.camera_rgb, srgb);
}

void FreeBuiltinProfiles() {
    // The pointer to the sRGB to CameraRGB set is not cleared: it refers to the cache, not to the
    // profiles deleted here.
    WorkingProfiles& working = Working();
    working.camera_rgb.reset();
    working.linear_camera_rgb.reset();
}

Profile* GetCameraRgbProfile() { return Working().camera_rgb.get(); }
Profile* GetLinearCameraRgbProfile() { return Working().linear_camera_rgb.get(); }
const TransformSet* GetSrgbToCameraRgbTransformSet() { return Working().srgb_to_camera_rgb; }

CWICColorContext& GetBuiltinColorContext(int index) {
    // A map keeps its elements in place when others are added, which the references handed out
    // earlier depend on; a growing vector would move them.
    static std::map<int, CWICColorContext> contexts;
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    auto found = contexts.find(index);
    if (found != contexts.end()) return found->second;
    // The entry exists from here on, so a context left empty for lack of bytes is returned as it
    // is by later calls, without another attempt.
    CWICColorContext& context = contexts[index];
    const std::vector<uint8_t>& bytes = GetBuiltinProfileBytes(index);
    if (!bytes.empty()) context.InitializeFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return context;
}

}  // namespace ImageProcess::ColorProfile
