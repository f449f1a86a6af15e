// The system's three custom display effects, as CPU pixel functions:
// DitherEffect breaks up banding when high-precision images reach an 8-bit
// display; RawExposureEffect shows a linear raw image with an exposure factor,
// a hue-keeping filmic curve and sRGB encoding; FillColorThresholdEffect paints
// clipped highlights and shadows in warning colours. Each registers with the
// factory under its class id with its properties in order; values are set
// through SetEffectValue (exact sizes) or the typed setters, which apply the
// same clamps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imageprocess/d2d_device.h"
#include "imageprocess/d2d_dither_kernel.h"

namespace ImageProcess::D2D {

// The registration XML of an effect: its name and property declarations put
// into the shared template.
std::string BuildEffectRegistrationXml(const char* name, const char* properties);

class DitherEffect final : public platform::display::PointEffect {
public:
    static constexpr GUID CLSID = {0xE21D587A, 0xD6DB, 0x45FA, {0xA6, 0x4F, 0x91, 0x2B, 0x86, 0xB1, 0xCB, 0x4C}};
    enum Property : uint32_t { ENABLED = 0, OFFSET_IN_SRC = 1, SRC_SIZE = 2 };
    // Registers the class (properties Enabled, OffsetInSrc, SrcSize).
    static HRESULT Register(Factory* factory);

    void SetEnabled(uint32_t enabled) { enabled_ = enabled ? 1 : 0; }
    void SetOffsetInSrc(float x, float y) { offset_[0] = x, offset_[1] = y; }
    void SetSrcSize(float x, float y) { size_[0] = x, size_[1] = y; }
    uint32_t enabled_ = 0;
    float offset_[2] = {0, 0};
    float size_[2] = {0, 0};

    // Works out the column terms of the noise for every column of the output.
    void Prepare() override;

protected:
    void Process(float* rgba, const int* xs, int count, int y) const override;

private:
    DitherRow Row() const;
    // Three planes of one term per output column, made by Prepare for terms_row_.
    std::vector<float> terms_;
    int terms_width_ = 0;
    DitherRow terms_row_{};
};

class RawExposureEffect final : public platform::display::PointEffect {
public:
    static constexpr GUID CLSID = {0x4BB9903B, 0x2C98, 0x41A3, {0x82, 0x5D, 0xD3, 0x6C, 0x32, 0x0E, 0x42, 0x25}};
    enum Property : uint32_t { ENABLED = 0, IS_FAKE_RAW = 1, EXP_MUL = 2, RAW_MAX = 3 };
    static constexpr int TEXELS = 8193;
    static HRESULT Register(Factory* factory);

    RawExposureEffect();
    void SetEnabled(uint32_t enabled) { enabled_ = enabled ? 1 : 0; }
    void SetIsFakeRaw(uint32_t fake) { fake_raw_ = fake ? 1 : 0; }
    // At least 1e-12; rebuilds both textures.
    void SetExpMul(float value);
    // Clamped to 0..1; rebuilds both textures.
    void SetRawMax(float value);
    uint32_t enabled_ = 0;
    uint32_t fake_raw_ = 0;  // passed on, not used by the pixel function
    float exp_mul_ = 1.0f;
    float raw_max_ = 1.0f;
    // The filmic coefficient of the current textures, and the textures.
    double tone_coefficient_ = 0;
    std::vector<float> tone_texture_, gamma_texture_;

protected:
    void Process(float* rgba, const int* xs, int count, int y) const override;

private:
    void BuildTextures();
};

class FillColorThresholdEffect final : public platform::display::PointEffect {
public:
    static constexpr GUID CLSID = {0x2DFA96C7, 0xD161, 0x46FE, {0xA6, 0xFE, 0xA0, 0x94, 0xC4, 0xAD, 0x83, 0x4F}};
    enum Property : uint32_t { THRESHOLD_LO = 0, THRESHOLD_HI = 1, COLOR_LO = 2, COLOR_HI = 3 };
    static HRESULT Register(Factory* factory);

    // Both clamped to 0..1.
    void SetThresholdLo(float value);
    void SetThresholdHi(float value);
    void SetColorLo(const float rgba[4]);
    void SetColorHi(const float rgba[4]);
    float threshold_lo_ = 0.0f;
    float threshold_hi_ = 1.0f;
    float color_lo_[4] = {0, 0, 0, 0};
    float color_hi_[4] = {0, 0, 0, 0};

protected:
    void Process(float* rgba, const int* xs, int count, int y) const override;
};

}  // namespace ImageProcess::D2D
