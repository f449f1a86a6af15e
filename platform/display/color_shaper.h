// A precise, fast transform between two RGB matrix-shaper ICC profiles (the
// common kind: every built-in, working and almost every monitor profile),
// relative colorimetric, made from the profiles' own curves and colorants as
// lcms2 reads them. lcms2's precalculated 16-bit transforms interpolate in a
// coarse grid and miss dark channels of saturated colours by thousands of
// levels; this one evaluates the curves through fine tables and the matrix in
// single precision, so a conversion there and back returns within a level.
// Immutable once made; any number of threads may run it at once.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::display {

class ColorShaper {
public:
    // Null unless both profiles are RGB matrix-shapers whose curves and
    // colorants can be read.
    static std::shared_ptr<const ColorShaper> Create(cmsHPROFILE source, cmsHPROFILE destination);

    // `count` pixels of `channels` (3 or 4; a fourth sample is copied)
    // 16-bit or 8-bit samples in B, G, R(, A) order; source and destination may
    // be the same buffer.
    void Transform16(const uint16_t* source, uint16_t* destination, int count, int channels) const;
    void Transform8(const uint8_t* source, uint8_t* destination, int count, int channels) const;
    // 8-bit samples to 16-bit ones: the bits Transform16 gives for the
    // samples widened (x 257), without the widened copy.
    void Transform8To16(const uint8_t* source, uint16_t* destination, int count, int channels) const;
    // 16-bit samples to the top eight bits of Transform16's (a fourth sample's
    // too), as its 16-bit row cut to 8 bits gives them, without that row.
    void Transform16To8(const uint16_t* source, uint8_t* destination, int count, int channels) const;
    // The transforms one pixel at a time: the references of the SSE2 paths,
    // which take whole groups of four pixels, and of the AVX2 paths (only on
    // processors with AVX2), which take groups of eight; both return how many
    // pixels they did.
    void Transform8Scalar(const uint8_t* source, uint8_t* destination, int count, int channels) const;
    void Transform16Scalar(const uint16_t* source, uint16_t* destination, int count, int channels) const;
    void Transform8To16Scalar(const uint8_t* source, uint16_t* destination, int count, int channels) const;
    int Transform8Sse2(const uint8_t* source, uint8_t* destination, int count, int channels) const;
    int Transform16Sse2(const uint16_t* source, uint16_t* destination, int count, int channels) const;
    int Transform8To16Sse2(const uint8_t* source, uint16_t* destination, int count, int channels) const;
    int Transform8Avx2(const uint8_t* source, uint8_t* destination, int count, int channels) const;
    int Transform16Avx2(const uint16_t* source, uint16_t* destination, int count, int channels) const;
    int Transform8To16Avx2(const uint8_t* source, uint16_t* destination, int count, int channels) const;
    int Transform16To8Avx2(const uint16_t* source, uint8_t* destination, int count, int channels) const;
    // R, G, B floats (encoded 0..1; `step` floats per pixel, the rest of a
    // pixel is kept) to destination-encoded floats 0..1.
    void TransformFloat(const float* source, float* destination, int count, int step) const;
    // The same one pixel at a time: the reference of the wider paths, which
    // take whole groups of pixels (step 4) and return how many they did.
    void TransformFloatScalar(const float* source, float* destination, int count, int step) const;
    int TransformFloatSse2(const float* source, float* destination, int count) const;
    // Only on processors with AVX2.
    int TransformFloatAvx2(const float* source, float* destination, int count) const;

    // Destination encoding of one linear value (clamped to 0..1).
    float Encode(int channel, float linear) const;

    // Encode table layout: 1024 entries per octave from 2^-40 up to 1,
    // indexed by a value's exponent and top mantissa bits.
    static constexpr uint32_t kMantissaShift = 13;
    static constexpr uint32_t kLowBits = (127u - 40u) << (23 - kMantissaShift);
    static constexpr uint32_t kEncodeEntries = (40u << (23 - kMantissaShift)) + 2;

private:
    ColorShaper() = default;
    template <typename S, typename D>
    void TransformInteger(const float* const* decode, const S* source, D* destination, int count,
                          int channels) const;
    template <int Channels, typename S, typename D>
    int Sse2Pixels(const S* source, D* destination, int count) const;
    // Keeps a table, or finds an equal one kept before (channels of one curve
    // share their tables, so fewer of them compete for the cache).
    const float* Keep(std::vector<float> table);

    std::vector<std::vector<float>> tables_;
    const float* decode16_[3] = {};  // 65536 entries per channel: linear value
    const float* decode8_[3] = {};   // 256 entries per channel
    // 256 entries of four per source channel R, G, B: the decoded value times
    // the matrix column, in destination order B, G, R, then 0.
    const float* weighted8_[3] = {};
    float matrix_[3][3] = {};        // destination RGB from source RGB (linear)
    // The matrix by source channel R, G, B: column c in destination order
    // B, G, R, then 0 (the factors of weighted8_).
    alignas(16) float columns_[3][4] = {};
    const float* encode_[3] = {};    // by float bit pattern, see Encode
};

}  // namespace platform::display
