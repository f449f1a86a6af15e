// Matrix-shaper transform: decode tables, one 3 x 3 matrix, encode tables
// indexed by the bits of the linear value.
#include "platform/display/color_shaper.h"

#include <bit>
#include <cmath>

namespace platform::display {
namespace {

// Encode table: 1024 entries per octave from 2^-40 up to 1, interpolated
// linearly in between (the error of a power curve over 1/1024 of an octave is
// far below a 16-bit level); the exponent range reaches where a gamma 1.8
// curve is below a hundredth of a level.
constexpr uint32_t kMantissaShift = 13;
constexpr uint32_t kLowBits = (127u - 40u) << (23 - kMantissaShift);
constexpr uint32_t kEncodeEntries = (40u << (23 - kMantissaShift)) + 2;
constexpr float kFractionScale = 1.0f / (1u << kMantissaShift);

bool IsPlainMatrixShaper(cmsHPROFILE p) {
    if (!p || cmsGetColorSpace(p) != cmsSigRgbData || !cmsIsMatrixShaper(p)) return false;
    // lcms prefers these tables over the matrix when a profile has both.
    const cmsTagSignature luts[] = {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigBToA0Tag,
                                    cmsSigBToA1Tag, cmsSigDToB0Tag, cmsSigDToB1Tag};
    for (cmsTagSignature t : luts)
        if (cmsIsTag(p, t)) return false;
    return true;
}

bool ReadColorants(cmsHPROFILE p, double m[3][3]) {
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                     cmsSigBlueColorantTag};
    for (int c = 0; c < 3; ++c) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, tags[c]));
        if (!xyz) return false;
        m[0][c] = xyz->X;
        m[1][c] = xyz->Y;
        m[2][c] = xyz->Z;
    }
    return true;
}

bool Invert(const double a[3][3], double out[3][3]) {
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            out[r][c] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det;
        }
    }
    return true;
}

const cmsToneCurve* ReadCurve(cmsHPROFILE p, int channel) {
    const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    return static_cast<const cmsToneCurve*>(cmsReadTag(p, tags[channel]));
}

inline float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

}  // namespace

std::shared_ptr<const ColorShaper> ColorShaper::Create(cmsHPROFILE source, cmsHPROFILE destination) {
    if (!IsPlainMatrixShaper(source) || !IsPlainMatrixShaper(destination)) return nullptr;
    double s[3][3], d[3][3], d_inverse[3][3];
    if (!ReadColorants(source, s) || !ReadColorants(destination, d) || !Invert(d, d_inverse))
        return nullptr;
    std::shared_ptr<ColorShaper> shaper(new ColorShaper);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += d_inverse[r][k] * s[k][c];
            shaper->matrix_[r][c] = static_cast<float>(sum);
        }
    }
    for (int c = 0; c < 3; ++c) {
        const cmsToneCurve* in = ReadCurve(source, c);
        const cmsToneCurve* out = ReadCurve(destination, c);
        if (!in || !out) return nullptr;
        cmsToneCurve* reverse = cmsReverseToneCurve(out);
        if (!reverse) return nullptr;
        shaper->decode16_[c].resize(65536);
        for (int v = 0; v < 65536; ++v)
            shaper->decode16_[c][v] = cmsEvalToneCurveFloat(in, v / 65535.0f);
        shaper->decode8_[c].resize(256);
        for (int v = 0; v < 256; ++v) shaper->decode8_[c][v] = shaper->decode16_[c][v * 257];
        shaper->encode_[c].resize(kEncodeEntries);
        for (uint32_t k = 0; k < kEncodeEntries; ++k) {
            const float y = std::bit_cast<float>((k + kLowBits) << kMantissaShift);
            shaper->encode_[c][k] = Clamp01(cmsEvalToneCurveFloat(reverse, Clamp01(y)));
        }
        cmsFreeToneCurve(reverse);
    }
    return shaper;
}

float ColorShaper::Encode(int channel, float linear) const {
    if (!(linear > 0.0f)) return encode_[channel][0];
    if (linear >= 1.0f) return encode_[channel][kEncodeEntries - 2];
    const uint32_t bits = std::bit_cast<uint32_t>(linear);
    if (bits < (kLowBits << kMantissaShift)) return encode_[channel][0];
    const uint32_t k = (bits >> kMantissaShift) - kLowBits;
    const float f = float(bits & ((1u << kMantissaShift) - 1)) * kFractionScale;
    const float* e = encode_[channel].data() + k;
    return e[0] + (e[1] - e[0]) * f;
}

void ColorShaper::Transform16(const uint16_t* source, uint16_t* destination, int count,
                              int channels) const {
    for (int i = 0; i < count; ++i, source += channels, destination += channels) {
        // B, G, R samples; the matrix works in R, G, B.
        const float r = decode16_[0][source[2]], g = decode16_[1][source[1]], b = decode16_[2][source[0]];
        const uint16_t alpha = channels == 4 ? source[3] : 0;
        float out[3];
        for (int k = 0; k < 3; ++k) out[k] = matrix_[k][0] * r + matrix_[k][1] * g + matrix_[k][2] * b;
        destination[2] = static_cast<uint16_t>(std::lrint(Encode(0, out[0]) * 65535.0f));
        destination[1] = static_cast<uint16_t>(std::lrint(Encode(1, out[1]) * 65535.0f));
        destination[0] = static_cast<uint16_t>(std::lrint(Encode(2, out[2]) * 65535.0f));
        if (channels == 4) destination[3] = alpha;
    }
}

void ColorShaper::Transform8(const uint8_t* source, uint8_t* destination, int count,
                             int channels) const {
    for (int i = 0; i < count; ++i, source += channels, destination += channels) {
        const float r = decode8_[0][source[2]], g = decode8_[1][source[1]], b = decode8_[2][source[0]];
        const uint8_t alpha = channels == 4 ? source[3] : 0;
        float out[3];
        for (int k = 0; k < 3; ++k) out[k] = matrix_[k][0] * r + matrix_[k][1] * g + matrix_[k][2] * b;
        destination[2] = static_cast<uint8_t>(std::lrint(Encode(0, out[0]) * 255.0f));
        destination[1] = static_cast<uint8_t>(std::lrint(Encode(1, out[1]) * 255.0f));
        destination[0] = static_cast<uint8_t>(std::lrint(Encode(2, out[2]) * 255.0f));
        if (channels == 4) destination[3] = alpha;
    }
}

void ColorShaper::TransformFloat(const float* source, float* destination, int count,
                                 int step) const {
    for (int i = 0; i < count; ++i, source += step, destination += step) {
        float lin[3];
        for (int c = 0; c < 3; ++c) {
            const float x = Clamp01(source[c]) * 65535.0f;
            const int k = static_cast<int>(x);
            const float f = x - float(k);
            const float* d = decode16_[c].data();
            lin[c] = k >= 65535 ? d[65535] : d[k] + (d[k + 1] - d[k]) * f;
        }
        for (int k = 0; k < 3; ++k)
            destination[k] = Encode(k, matrix_[k][0] * lin[0] + matrix_[k][1] * lin[1] + matrix_[k][2] * lin[2]);
    }
}

}  // namespace platform::display
