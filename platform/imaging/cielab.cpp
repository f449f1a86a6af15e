/*
 * Turns rows of Lab samples into sRGB through one shared lcms2 float transform. Each row is
 * unpacked to floats in Lab units, converted in a single call, then rounded back to the depth it
 * came in. CieLabToSrgbReady must have returned true before a row is converted, because the row
 * function does not test the transform.
 */
#include "platform/imaging/cielab.h"

#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace platform::imaging::detail {
namespace {

// Made once, never released: lcms2's float transforms keep no state between calls,
// so one serves every thread.
cmsHTRANSFORM LabToSrgb() {
    // The static initialiser runs once even when threads race; a failure is kept as null and not
    // retried.
    static const cmsHTRANSFORM transform = [] {
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM t = lab && srgb ? cmsCreateTransform(lab, TYPE_Lab_FLT, srgb, TYPE_RGB_FLT,
                                                           INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE)
                                      : nullptr;
        if (lab) cmsCloseProfile(lab);
        if (srgb) cmsCloseProfile(srgb);
        return t;
    }();
    return transform;
}

// NaN and infinities count as 0, and clamping comes before scaling, so the callers' integer casts
// stay in range.
inline double Quantised(float v, double top) {
    const double x = std::isfinite(v) ? static_cast<double>(v) : 0.0;
    return std::nearbyint((x < 0.0 ? 0.0 : x > 1.0 ? 1.0 : x) * top);
}

}  // namespace

bool CieLabToSrgbReady() { return LabToSrgb() != nullptr; }

void CieLabRowToSrgb(const uint8_t* src, unsigned bits, unsigned samples, uint64_t width,
                     bool keep_alpha, uint8_t* dst) {
    const unsigned bytes = bits / 8;
    std::vector<float> lab(width * 3), rgb(width * 3);
    for (uint64_t x = 0; x < width; ++x) {
        const uint8_t* s = src + x * samples * bytes;
        float* d = &lab[x * 3];
        if (bytes == 1) {
            // Byte 255 gives L* 100; for a* and b* the byte 0xF6 reads as -10.
            d[0] = s[0] * (100.0f / 255.0f);
            d[1] = static_cast<int8_t>(s[1]);
            d[2] = static_cast<int8_t>(s[2]);
        } else {
            uint16_t l;
            int16_t a, b;
            // Copied by memcpy because a row of bytes need not be aligned for 16-bit reads; the
            // samples are in host byte order.
            std::memcpy(&l, s, 2);
            std::memcpy(&a, s + 2, 2);
            std::memcpy(&b, s + 4, 2);
            d[0] = l * (100.0f / 65535.0f);
            d[1] = a / 256.0f;
            d[2] = b / 256.0f;
        }
    }
    cmsDoTransform(LabToSrgb(), lab.data(), rgb.data(), static_cast<cmsUInt32Number>(width));
    const unsigned out = keep_alpha ? 4 : 3;
    for (uint64_t x = 0; x < width; ++x) {
        const float* c = &rgb[x * 3];
        const uint8_t* s = src + x * samples * bytes;
        if (bytes == 1) {
            uint8_t* d = dst + x * out;
            // c holds R, G, B, so 2 - k reverses it to B, G, R; the 16-bit branch keeps the order.
            for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>(Quantised(c[2 - k], 255.0));
            if (keep_alpha) d[3] = s[3];
        } else {
            uint8_t* d = dst + x * out * 2;
            for (int k = 0; k < 3; ++k) {
                const auto v = static_cast<uint16_t>(Quantised(c[k], 65535.0));
                std::memcpy(d + 2 * k, &v, 2);
            }
            if (keep_alpha) std::memcpy(d + 6, s + 6, 2);
        }
    }
}

}  // namespace platform::imaging::detail
