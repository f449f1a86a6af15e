// Matrix-shaper transform: decode tables, one 3 x 3 matrix, encode tables
// indexed by the bits of the linear value.
#include "platform/display/color_shaper.h"

#include "platform/display/fast_math.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace platform::display {
namespace {

// The encode table is interpolated linearly between its entries (the error
// of a power curve over 1/1024 of an octave is far below a 16-bit level); its
// exponent range reaches where a gamma 1.8 curve is below a hundredth of a
// level.
constexpr uint32_t kMantissaShift = ColorShaper::kMantissaShift;
constexpr uint32_t kLowBits = ColorShaper::kLowBits;
constexpr uint32_t kEncodeEntries = ColorShaper::kEncodeEntries;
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

// Curves that evaluate alike: one object, or one parametric segment of the same
// type and parameters. Tabulated and segmented curves count as different.
bool SameCurve(const cmsToneCurve* a, const cmsToneCurve* b) {
    if (a == b) return true;
    const cmsInt32Number type = cmsGetToneCurveParametricType(a);
    if (type == 0 || type != cmsGetToneCurveParametricType(b)) return false;
    const cmsFloat64Number *p = cmsGetToneCurveParams(a), *q = cmsGetToneCurveParams(b);
    return p && q && std::equal(p, p + 10, q);
}

}  // namespace

std::shared_ptr<const ColorShaper> ColorShaper::Create(cmsHPROFILE source, cmsHPROFILE destination) {
    if (!IsPlainMatrixShaper(source) || !IsPlainMatrixShaper(destination)) return nullptr;
    double s[3][3], d[3][3], d_inverse[3][3];
    if (!ReadColorants(source, s) || !ReadColorants(destination, d) || !Invert(d, d_inverse))
        return nullptr;
    std::shared_ptr<ColorShaper> shaper(new ColorShaper);
    shaper->tables_.reserve(12);  // kept tables never move
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += d_inverse[r][k] * s[k][c];
            shaper->matrix_[r][c] = static_cast<float>(sum);
        }
    }
    const cmsToneCurve *in[3], *out[3];
    for (int c = 0; c < 3; ++c) {
        in[c] = ReadCurve(source, c);
        out[c] = ReadCurve(destination, c);
        if (!in[c] || !out[c]) return nullptr;
    }
    for (int c = 0; c < 3; ++c) {
        // Most profiles give their three channels one curve: its tables are filled once.
        int same_in = 0, same_out = 0;
        while (same_in < c && !SameCurve(in[same_in], in[c])) ++same_in;
        while (same_out < c && !SameCurve(out[same_out], out[c])) ++same_out;
        if (same_in < c) {
            shaper->decode16_[c] = shaper->decode16_[same_in];
            shaper->decode8_[c] = shaper->decode8_[same_in];
        } else {
            std::vector<float> decode16(65536), decode8(256);
            for (int v = 0; v < 65536; ++v) decode16[v] = cmsEvalToneCurveFloat(in[c], v / 65535.0f);
            for (int v = 0; v < 256; ++v) decode8[v] = decode16[v * 257];
            shaper->decode16_[c] = shaper->Keep(std::move(decode16));
            shaper->decode8_[c] = shaper->Keep(std::move(decode8));
        }
        if (same_out < c) {
            shaper->encode_[c] = shaper->encode_[same_out];
            continue;
        }
        cmsToneCurve* reverse = cmsReverseToneCurve(out[c]);
        if (!reverse) return nullptr;
        std::vector<float> encode(kEncodeEntries);
        for (uint32_t k = 0; k < kEncodeEntries; ++k) {
            const float y = std::bit_cast<float>((k + kLowBits) << kMantissaShift);
            encode[k] = Clamp01(cmsEvalToneCurveFloat(reverse, Clamp01(y)));
        }
        cmsFreeToneCurve(reverse);
        shaper->encode_[c] = shaper->Keep(std::move(encode));
    }
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k) shaper->columns_[c][2 - k] = shaper->matrix_[k][c];
        // The products the scalar path forms, so sums of them give its bits.
        std::vector<float> weighted(256 * 4);
        for (int v = 0; v < 256; ++v)
            for (int k = 0; k < 3; ++k) weighted[4 * v + 2 - k] = shaper->matrix_[k][c] * shaper->decode8_[c][v];
        shaper->weighted8_[c] = shaper->Keep(std::move(weighted));
    }
    return shaper;
}

namespace {

// The encode table at a linear value: entries by the value's exponent and top
// mantissa bits, interpolated by the rest. Values are first limited to
// 2^-40 .. 1 (NaN to 1), so that 1 and the floor take their entries exactly.
inline float EncodeFrom(const float* table, float linear) {
    const float smallest = std::bit_cast<float>(kLowBits << kMantissaShift);
    float y = linear < 1.0f ? linear : 1.0f;
    y = y > smallest ? y : smallest;
    const uint32_t bits = std::bit_cast<uint32_t>(y);
    const uint32_t k = (bits >> kMantissaShift) - kLowBits;
    const float f = float(int32_t(bits & ((1u << kMantissaShift) - 1))) * kFractionScale;
    return table[k] + (table[k + 1] - table[k]) * f;
}

// The decode table at an encoded value 0..1 (NaN to 0), interpolated.
inline float DecodeFrom(const float* table, float encoded) {
    float v = encoded > 0.0f ? encoded : 0.0f;
    v = v < 1.0f ? v : 1.0f;
    const float x = v * 65535.0f;
    int k = _mm_cvtt_ss2si(_mm_set_ss(x));
    k = k < 65534 ? k : 65534;
    const float f = x - float(k);
    return table[k] + (table[k + 1] - table[k]) * f;
}

}  // namespace

float ColorShaper::Encode(int channel, float linear) const { return EncodeFrom(encode_[channel], linear); }

const float* ColorShaper::Keep(std::vector<float> table) {
    for (const std::vector<float>& kept : tables_)
        if (kept == table) return kept.data();
    tables_.push_back(std::move(table));
    return tables_.back().data();
}

template <typename S, typename D>
void ColorShaper::TransformInteger(const float* const* decode, const S* source, D* destination, int count,
                                   int channels) const {
    constexpr float full = float(D(~D(0)));
    // 8-bit samples into 16 bits: alpha widened as the colour samples are.
    constexpr unsigned widen = sizeof(D) > sizeof(S) ? 257u : 1u;
    for (int i = 0; i < count; ++i, source += channels, destination += channels) {
        // B, G, R samples; the matrix works in R, G, B.
        const float r = decode[0][source[2]], g = decode[1][source[1]], b = decode[2][source[0]];
        const D alpha = channels == 4 ? D(source[3] * widen) : 0;
        for (int k = 0; k < 3; ++k) {
            const float y = matrix_[k][0] * r + matrix_[k][1] * g + matrix_[k][2] * b;
            destination[2 - k] = static_cast<D>(RoundToInt(EncodeFrom(encode_[k], y) * full));
        }
        if (channels == 4) destination[3] = alpha;
    }
}

void ColorShaper::Transform16Scalar(const uint16_t* source, uint16_t* destination, int count,
                                    int channels) const {
    TransformInteger(decode16_, source, destination, count, channels);
}

void ColorShaper::Transform8Scalar(const uint8_t* source, uint8_t* destination, int count,
                                   int channels) const {
    TransformInteger(decode8_, source, destination, count, channels);
}

// decode8_ holds decode16_ at the widened samples, so these are Transform16's bits.
void ColorShaper::Transform8To16Scalar(const uint8_t* source, uint16_t* destination, int count,
                                       int channels) const {
    TransformInteger(decode8_, source, destination, count, channels);
}

namespace {

// The image library's processor probe sits in a layer above this one: ask the
// compiler's, which also checks that the system saves the AVX registers.
bool HasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

// The widest path the processor runs takes whole groups of pixels, the next
// narrower what it left, the scalar reference the rest.
template <typename S, typename D>
void InTurn(const ColorShaper& shaper, int (ColorShaper::*avx2)(const S*, D*, int, int) const,
            int (ColorShaper::*sse2)(const S*, D*, int, int) const,
            void (ColorShaper::*scalar)(const S*, D*, int, int) const, const S* source, D* destination, int count,
            int channels) {
    int done = HasAvx2() ? (shaper.*avx2)(source, destination, count, channels) : 0;
    done += (shaper.*sse2)(source + size_t(done) * channels, destination + size_t(done) * channels, count - done,
                           channels);
    (shaper.*scalar)(source + size_t(done) * channels, destination + size_t(done) * channels, count - done,
                     channels);
}

}  // namespace

void ColorShaper::Transform16(const uint16_t* source, uint16_t* destination, int count,
                              int channels) const {
    InTurn(*this, &ColorShaper::Transform16Avx2, &ColorShaper::Transform16Sse2, &ColorShaper::Transform16Scalar,
           source, destination, count, channels);
}

void ColorShaper::Transform8(const uint8_t* source, uint8_t* destination, int count,
                             int channels) const {
    InTurn(*this, &ColorShaper::Transform8Avx2, &ColorShaper::Transform8Sse2, &ColorShaper::Transform8Scalar, source,
           destination, count, channels);
}

void ColorShaper::Transform8To16(const uint8_t* source, uint16_t* destination, int count,
                                 int channels) const {
    InTurn(*this, &ColorShaper::Transform8To16Avx2, &ColorShaper::Transform8To16Sse2,
           &ColorShaper::Transform8To16Scalar, source, destination, count, channels);
}

void ColorShaper::Transform16To8(const uint16_t* source, uint8_t* destination, int count, int channels) const {
    int done = HasAvx2() ? Transform16To8Avx2(source, destination, count, channels) : 0;
    // The rest through Transform16, a few pixels at a time.
    constexpr int kChunk = 256;
    uint16_t levels[kChunk * 4];
    while (done < count) {
        const int n = std::min(kChunk, count - done);
        Transform16(source + size_t(done) * channels, levels, n, channels);
        uint8_t* out = destination + size_t(done) * channels;
        for (int i = 0; i < n * channels; ++i) out[i] = static_cast<uint8_t>(levels[i] >> 8);
        done += n;
    }
}

int ColorShaper::Transform8Sse2(const uint8_t* source, uint8_t* destination, int count,
                                int channels) const {
    return channels == 4 ? Sse2Pixels<4>(source, destination, count) : Sse2Pixels<3>(source, destination, count);
}

int ColorShaper::Transform16Sse2(const uint16_t* source, uint16_t* destination, int count,
                                 int channels) const {
    return channels == 4 ? Sse2Pixels<4>(source, destination, count) : Sse2Pixels<3>(source, destination, count);
}

int ColorShaper::Transform8To16Sse2(const uint8_t* source, uint16_t* destination, int count,
                                    int channels) const {
    return channels == 4 ? Sse2Pixels<4>(source, destination, count) : Sse2Pixels<3>(source, destination, count);
}

template <int Channels, typename S, typename D>
int ColorShaper::Sse2Pixels(const S* source, D* destination, int count) const {
    // One pixel per register (B, G, R and an unused lane): each sample's
    // matrix products come from one table read (8-bit samples) or one product
    // with its matrix column (16-bit), and the encode table is read entry by
    // entry, which costs less than gathering lanes of several pixels.
    constexpr bool kWide = sizeof(D) == 2;
    const __m128 one = _mm_set1_ps(1.0f), full = _mm_set1_ps(kWide ? 65535.0f : 255.0f);
    const __m128 smallest = _mm_castsi128_ps(_mm_set1_epi32(int(kLowBits << kMantissaShift)));
    const __m128i low_bits = _mm_set1_epi32(int(kLowBits));
    const __m128i mantissa = _mm_set1_epi32((1 << kMantissaShift) - 1);
    const __m128 fraction_scale = _mm_set1_ps(kFractionScale);
    const __m128 column[3] = {_mm_loadu_ps(columns_[0]), _mm_loadu_ps(columns_[1]), _mm_loadu_ps(columns_[2])};
    alignas(16) int32_t index[4];
    int i = 0;
    // Four pixels are read before any of them is written: source and
    // destination may be one buffer.
    for (; i + 4 <= count; i += 4) {
        const S* p = source + Channels * i;
        __m128i level[4];
        for (int j = 0; j < 4; ++j, p += Channels) {
            __m128 y;
            if constexpr (sizeof(S) == 1) {
                y = _mm_add_ps(
                    _mm_add_ps(_mm_loadu_ps(weighted8_[0] + 4 * p[2]), _mm_loadu_ps(weighted8_[1] + 4 * p[1])),
                    _mm_loadu_ps(weighted8_[2] + 4 * p[0]));
            } else {
                y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(column[0], _mm_set1_ps(decode16_[0][p[2]])),
                                          _mm_mul_ps(column[1], _mm_set1_ps(decode16_[1][p[1]]))),
                               _mm_mul_ps(column[2], _mm_set1_ps(decode16_[2][p[0]])));
            }
            // EncodeFrom in each lane (minps gives its second operand for NaN).
            const __m128i bits = _mm_castps_si128(_mm_max_ps(_mm_min_ps(y, one), smallest));
            _mm_store_si128(reinterpret_cast<__m128i*>(index),
                            _mm_sub_epi32(_mm_srli_epi32(bits, kMantissaShift), low_bits));
            const __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(bits, mantissa)), fraction_scale);
            // Neighbouring entries as one 64-bit read per channel, then the
            // first entries to one register and the second to another.
            __m128 pairs = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(encode_[2] + index[0])));
            pairs = _mm_loadh_pi(pairs, reinterpret_cast<const __m64*>(encode_[1] + index[1]));
            const __m128 red = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(encode_[0] + index[2])));
            const __m128 a = _mm_shuffle_ps(pairs, red, _MM_SHUFFLE(0, 0, 2, 0));
            const __m128 b = _mm_shuffle_ps(pairs, red, _MM_SHUFFLE(1, 1, 3, 1));
            level[j] = _mm_cvtps_epi32(_mm_mul_ps(_mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), f)), full));
        }
        D* out = destination + Channels * i;
        if constexpr (kWide) {
            // Levels 0..65535 to 16 bits (SSE2 packs signed: offset by 32768
            // and back): B, G, R and one unused sample per pixel.
            const __m128i offset = _mm_set1_epi32(32768), sign = _mm_set1_epi16(-32768);
            alignas(16) uint16_t samples[16];
            for (int h = 0; h < 2; ++h)
                _mm_store_si128(reinterpret_cast<__m128i*>(samples + 8 * h),
                                _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(level[2 * h], offset),
                                                              _mm_sub_epi32(level[2 * h + 1], offset)),
                                              sign));
            const S* in = source + Channels * i;
            constexpr unsigned widen = sizeof(S) == 1 ? 257u : 1u;
            for (int j = 0; j < 4; ++j) {
                if constexpr (Channels == 4) samples[4 * j + 3] = uint16_t(in[4 * j + 3] * widen);
                std::memcpy(out + Channels * j, samples + 4 * j, Channels * sizeof(uint16_t));
            }
        } else {
            // Levels 0..255: B, G, R and one unused byte per pixel.
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(level[0], level[1]),
                                                   _mm_packs_epi32(level[2], level[3]));
            if constexpr (Channels == 4) {
                const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
                const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                                 _mm_or_si128(_mm_andnot_si128(alpha, bytes), _mm_and_si128(alpha, in)));
            } else {
                const uint64_t low = uint64_t(_mm_cvtsi128_si64(bytes));
                const uint64_t high = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(bytes, bytes)));
                const uint64_t first = (low & 0xFFFFFF) | ((low >> 32 & 0xFFFFFF) << 24) | (high << 48);
                const uint32_t last = uint32_t((high >> 16 & 0xFF) | ((high >> 32 & 0xFFFFFF) << 8));
                std::memcpy(out, &first, 8);
                std::memcpy(out + 8, &last, 4);
            }
        }
    }
    return i;
}

void ColorShaper::TransformFloatScalar(const float* source, float* destination, int count,
                                       int step) const {
    for (int i = 0; i < count; ++i, source += step, destination += step) {
        float lin[3];
        for (int c = 0; c < 3; ++c) lin[c] = DecodeFrom(decode16_[c], source[c]);
        float out[3];
        for (int k = 0; k < 3; ++k)
            out[k] = EncodeFrom(encode_[k],
                                matrix_[k][0] * lin[0] + matrix_[k][1] * lin[1] + matrix_[k][2] * lin[2]);
        for (int k = 0; k < 3; ++k) destination[k] = out[k];
        if (step >= 4) destination[3] = source[3];
    }
}

void ColorShaper::TransformFloat(const float* source, float* destination, int count, int step) const {
    int i = 0;
    if (step == 4) {
        if (HasAvx2()) i = TransformFloatAvx2(source, destination, count);
        i += TransformFloatSse2(source + 4 * size_t(i), destination + 4 * size_t(i), count - i);
    }
    TransformFloatScalar(source + size_t(i) * step, destination + size_t(i) * step, count - i, step);
}

int ColorShaper::TransformFloatSse2(const float* source, float* destination, int count) const {
    // The arithmetic in SSE2, the table reads one by one (the same operations
    // as the scalar path, so the same bits).
    int i = 0;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 smallest = _mm_castsi128_ps(_mm_set1_epi32(int(kLowBits << kMantissaShift)));
    for (; i + 4 <= count; i += 4) {
        __m128 c0 = _mm_loadu_ps(source + 4 * i), c1 = _mm_loadu_ps(source + 4 * i + 4);
        __m128 c2 = _mm_loadu_ps(source + 4 * i + 8), c3 = _mm_loadu_ps(source + 4 * i + 12);
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);  // c0 = R of four pixels, c1 = G, c2 = B
        __m128 lin[3];
        const __m128 channel[3] = {c0, c1, c2};
        for (int c = 0; c < 3; ++c) {
            __m128 v = _mm_min_ps(_mm_max_ps(channel[c], zero), one);
            const __m128 x = _mm_mul_ps(v, _mm_set1_ps(65535.0f));
            __m128i k = _mm_cvttps_epi32(x);
            const __m128i high = _mm_set1_epi32(65534);
            k = _mm_or_si128(_mm_and_si128(_mm_cmplt_epi32(k, high), k), _mm_andnot_si128(_mm_cmplt_epi32(k, high), high));
            const __m128 f = _mm_sub_ps(x, _mm_cvtepi32_ps(k));
            alignas(16) int32_t idx[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(idx), k);
            const float* t = decode16_[c];
            const __m128 a = _mm_setr_ps(t[idx[0]], t[idx[1]], t[idx[2]], t[idx[3]]);
            const __m128 b = _mm_setr_ps(t[idx[0] + 1], t[idx[1] + 1], t[idx[2] + 1], t[idx[3] + 1]);
            lin[c] = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), f));
        }
        __m128 out[3];
        for (int k = 0; k < 3; ++k) {
            const __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(matrix_[k][0]), lin[0]),
                                                   _mm_mul_ps(_mm_set1_ps(matrix_[k][1]), lin[1])),
                                        _mm_mul_ps(_mm_set1_ps(matrix_[k][2]), lin[2]));
            const __m128 limited = _mm_max_ps(_mm_min_ps(y, one), smallest);
            const __m128i bits = _mm_castps_si128(limited);
            const __m128i index = _mm_sub_epi32(_mm_srli_epi32(bits, kMantissaShift), _mm_set1_epi32(int(kLowBits)));
            const __m128 f = _mm_mul_ps(
                _mm_cvtepi32_ps(_mm_and_si128(bits, _mm_set1_epi32((1 << kMantissaShift) - 1))),
                _mm_set1_ps(kFractionScale));
            alignas(16) int32_t idx[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(idx), index);
            const float* t = encode_[k];
            const __m128 a = _mm_setr_ps(t[idx[0]], t[idx[1]], t[idx[2]], t[idx[3]]);
            const __m128 b = _mm_setr_ps(t[idx[0] + 1], t[idx[1] + 1], t[idx[2] + 1], t[idx[3] + 1]);
            out[k] = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), f));
        }
        __m128 alpha = c3;
        __m128 r = out[0], g = out[1], b = out[2];
        _MM_TRANSPOSE4_PS(r, g, b, alpha);
        _mm_storeu_ps(destination + 4 * i, r);
        _mm_storeu_ps(destination + 4 * i + 4, g);
        _mm_storeu_ps(destination + 4 * i + 8, b);
        _mm_storeu_ps(destination + 4 * i + 12, alpha);
    }
    return i;
}

}  // namespace platform::display
