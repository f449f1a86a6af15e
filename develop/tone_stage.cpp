// Tone stage rows: blend the region records per pixel, add the exposure
// vignetting, develop a row of pixels at a time through the lane kernels.
#include "develop/tone_stage.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "develop/develop_math.h"
#include "develop/develop_normalize.h"
#include "develop/luminance_stage.h"
#include "develop/round_even.h"
#include "develop/tone_pixel.h"
#include "imageprocess/data_tables.h"

namespace ImageProcess {

void PrepareWhiteBalance(REGION_PARAMS& b) {
    if (b.temperature == 0.0f && b.tint == 0.0f) {
        b.wb_on = 0;
        std::fill(std::begin(b.wb_gain), std::end(b.wb_gain), 0.0f);
    } else {
        b.wb_on = 1;
        const DataTables* data = GetDataTables();
        const float* grid = data ? data->Get<float>(DATA_SLOT_WHITE_BALANCE) : nullptr;
        if (grid)
            SampleTableBilinear(256, 256, 4, 4096, grid, (1.0 - b.temperature) * 127.5,
                                (1.0 + b.tint) * 127.5, b.wb_gain);
        else
            std::fill(std::begin(b.wb_gain), std::end(b.wb_gain), 1.0f);
    }
    b.tone_on = b.highlights != 0.0f || b.shadows != 0.0f || b.midtones != 0.0f || b.clarity != 0.0f ||
                b.texture != 0.0f;
}

namespace {

// The blend of the records at one source position (the blended record's
// twelve values, clamped, with its white balance); all zero without weight.
class RecordBlender {
public:
    explicit RecordBlender(const TONE_STAGE_CONTEXT& context) : context_(context) {
        for (int k = 0; k < context.count; ++k) masked_ |= context.records[k].mask != nullptr;
    }

    // No record has a mask: the blend is the same everywhere.
    bool Uniform() const { return !masked_; }

    const REGION_PARAMS& At(int x, int y) {
        Blend(x, y, blended_);
        return blended_;
    }

private:
    void Blend(int x, int y, REGION_PARAMS& b) {
        float sum[12] = {};
        unsigned int total = 0;
        for (int k = 0; k < context_.count; ++k) {
            const REGION_PARAMS& r = context_.records[k];
            if (r.overlay) continue;
            const unsigned int w = RegionWeight(r, x, y);
            if (!w) continue;
            total += w;
            const float f = w / 65535.0f;
            const float values[12] = {r.temperature, r.tint,    r.exposure, r.saturation,
                                      r.highlights,  r.shadows, r.midtones, r.clarity,
                                      r.texture,     r.whites,  r.blacks,   r.contrast};
            for (int i = 0; i < 12; ++i) sum[i] += values[i] * f;
        }
        if (!total) {
            b = REGION_PARAMS();
            return;
        }
        b.exposure = std::clamp(sum[2], -10.0f, 10.0f);
        float* others[11] = {&b.temperature, &b.tint,     &b.saturation, &b.highlights,
                             &b.shadows,     &b.midtones, &b.clarity,    &b.texture,
                             &b.whites,      &b.blacks,   &b.contrast};
        const int index[11] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        for (int i = 0; i < 11; ++i) *others[i] = std::clamp(sum[index[i]], -1.0f, 1.0f);
        // Neighbouring pixels mostly share their white balance: sample the table
        // only when it changes.
        if (b.temperature != wb_temperature_ || b.tint != wb_tint_ || !wb_valid_) {
            PrepareWhiteBalance(b);
            wb_temperature_ = b.temperature;
            wb_tint_ = b.tint;
            std::copy(std::begin(b.wb_gain), std::end(b.wb_gain), wb_gain_);
            wb_on_ = b.wb_on;
            wb_valid_ = true;
        } else {
            std::copy(std::begin(wb_gain_), std::end(wb_gain_), b.wb_gain);
            b.wb_on = wb_on_;
        }
        b.tone_on = b.highlights != 0.0f || b.shadows != 0.0f || b.midtones != 0.0f || b.clarity != 0.0f ||
                    b.texture != 0.0f;
    }

    const TONE_STAGE_CONTEXT& context_;
    bool masked_ = false;
    REGION_PARAMS blended_;
    bool wb_valid_ = false;
    float wb_temperature_ = 0.0f, wb_tint_ = 0.0f, wb_gain_[4] = {};
    int wb_on_ = 0;
};

// The "exposure" vignetting of a row: its shape depends on the position alone,
// its highlight protection on the pixel's 16-bit luminance alone, so the stage
// keeps one of each per column (shared by mirrored columns) and per luminance
// value, and every pixel still gets the bits of the one formula.
class VignetteExposure {
public:
    explicit VignetteExposure(const DEVELOP_PARAMS& params) : params_(params) {
        const double a = params.raw_tone.log_levels[2], b = params.raw_tone.log_anchors[0];
        if (params.vig_darken && params.vig_protect != 0.0f && a != b) {
            a_ = a, b_ = b;
            protection_.assign(65536, std::numeric_limits<double>::quiet_NaN());
        }
    }

    // exp(-(3 (w - 1))^2) of the weight w at a full-image position; 0 where the
    // weight is 0 (no exposure is added there).
    double Shape(int x, int y) const {
        const double w = VignetteWeight(x, y, params_);
        if (w == 0.0) return 0.0;
        // exp(-0) is 1: the common outer part needs no call.
        return w == 1.0 ? 1.0 : std::exp(-(3.0 * (w - 1.0)) * (3.0 * (w - 1.0)));
    }

    // The exposure added at a position of that shape, for a pixel whose
    // luminance channel is `lum` (its tone-domain value `tone_value`).
    float Exposure(double shape, uint16_t lum, float tone_value) {
        if (shape == 0.0) return 0.0f;
        double n = shape;
        if (!protection_.empty()) {
            double& factor = protection_[lum];
            if (std::isnan(factor)) {
                const double t = 3.0 * (tone_value - a_) / (a_ - b_);
                factor = 1.0 - params_.vig_protect * std::exp(-t * t);
            }
            n *= factor;
        }
        return static_cast<float>(params_.vignette_amount * 5.0 * n);
    }

private:
    const DEVELOP_PARAMS& params_;
    double a_ = 0.0, b_ = 0.0;
    std::vector<double> protection_;  // by luminance value; NaN until first used
};

// The per-pixel inputs of four 16-bit pixels (B, G, R first in each of `in`'s
// pixels; `lum` their luminance channels) at pixel i of the row, exactly as
// the scalar loop sets them.
inline void LoadFour(const uint16_t* in, int channels, const uint16_t* lum, const float* domain, TONE_PIXELS& row,
                     int i) {
    const __m128 full = _mm_set1_ps(65535.0f);
    for (int c = 0; c < 3; ++c) {
        const __m128i v = _mm_setr_epi32(in[c], in[channels + c], in[2 * channels + c], in[3 * channels + c]);
        _mm_storeu_ps(row[TONE_B - c] + i, _mm_div_ps(_mm_cvtepi32_ps(v), full));
    }
    for (int k = 0; k < 4; ++k) row[TONE_BASE][i + k] = domain[lum[k * 4 + LUM_BASE]];
    // Coarse and fine of the four pixels side by side, widened with their sign.
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lum));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lum + 8));
    const __m128i high = _mm_unpackhi_epi16(_mm_unpacklo_epi16(a, b), _mm_unpackhi_epi16(a, b));
    const __m128i zero = _mm_setzero_si128();
    static_assert(LUM_COARSE == 2 && LUM_FINE == 3, "coarse and fine are the upper half of a pixel");
    _mm_storeu_ps(row[TONE_COARSE] + i, _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(zero, high), 16)));
    _mm_storeu_ps(row[TONE_FINE] + i, _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(zero, high), 16)));
}

// Four developed pixels (R, G, B in out[0..2] at i) into 16-bit B, G, R. The
// clamp before rounding gives what rounding and then clamping gives: the limits
// are whole numbers, and a NaN becomes 0 either way.
inline void StoreFour(const float* const out[3], int i, uint16_t* dst, int channels) {
    alignas(16) int32_t v[3][4];
    for (int c = 0; c < 3; ++c) {
        const __m128 x = _mm_mul_ps(_mm_loadu_ps(out[c] + i), _mm_set1_ps(65535.0f));
        const __m128 clamped = _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(65535.0f));
        _mm_store_si128(reinterpret_cast<__m128i*>(v[c]), _mm_cvtps_epi32(clamped));
    }
    for (int k = 0; k < 4; ++k) {
        uint16_t* o = dst + int64_t(k) * channels;
        o[0] = static_cast<uint16_t>(v[2][k]);
        o[1] = static_cast<uint16_t>(v[1][k]);
        o[2] = static_cast<uint16_t>(v[0][k]);
    }
}

template <class Sample>
bool ToneRows(const IntRect* rect, int height, int channels, int stride, unsigned char* pixels,
              int source_height, int source_channels, int source_stride, const unsigned char* source_pixels,
              int source_x, int source_y, const TONE_STAGE_CONTEXT& context) {
    constexpr float kFull = sizeof(Sample) == 1 ? 255.0f : 65535.0f;
    const DEVELOP_PARAMS& params = *context.params;
    const DataTables* data = GetDataTables();
    const float* domain = data ? data->Get<float>(DATA_SLOT_TONE_DOMAIN) : nullptr;
    const CImageDataInfo& lum = *context.luminance;
    if (!domain || source_channels < 3 || channels != source_channels) return false;
    const int width = rect->right - rect->left;
    TONE_PIXELS row;
    std::vector<float> developed;
    if (!row.Resize(width)) return false;
    developed.resize(size_t(row.Capacity()) * 3);
    float* const out[3] = {developed.data(), developed.data() + row.Capacity(),
                           developed.data() + 2 * size_t(row.Capacity())};
    RecordBlender blender(context);
    const bool vignette = params.vignette_mode == 0 && params.vignette_amount != 0.0f;
    // The vignetting's shape is symmetric about the centre column: columns x and
    // 2 cx - x read the same distances, bit for bit, so a column whose twin lies
    // earlier in the row takes its shape. Row index i + twin index = twin_sum.
    const double twin_x = 2.0 * params.vig_cx - (rect->left + source_x + params.origin_x);
    const bool twins = vignette && twin_x == std::floor(twin_x) && std::fabs(twin_x) < 1e9;
    const int twin_sum = twins ? static_cast<int>(twin_x) - (rect->left + source_x + params.origin_x) : 0;
    std::vector<double> shapes(vignette ? size_t(width) : 0);
    VignetteExposure vignetting(params);
    // Without masks the record is the same for every pixel: its fields are
    // written once for the band (the vignetting adds to the exposure per pixel).
    float uniform_exposure = 0.0f;
    if (blender.Uniform()) {
        const REGION_PARAMS& b = blender.At(0, 0);
        for (int i = 0; i < width; ++i) SetToneRecord(row, i, b);
        uniform_exposure = b.exposure;
    }
    const TONE_CONSTANTS constants = MakeToneConstants(params, params.raw_tone);
    TonePixelsFunction* const develop = PickTonePixels();
    float* const r = row[TONE_R];
    float* const g = row[TONE_G];
    float* const bl = row[TONE_B];
    float* const base = row[TONE_BASE];
    float* const coarse = row[TONE_COARSE];
    float* const fine = row[TONE_FINE];
    float* const exposure = row[TONE_EXPOSURE];
    for (int y = rect->top; y < rect->bottom; ++y) {
        const Sample* in = reinterpret_cast<const Sample*>(
                               RowAddress(source_pixels, source_stride, source_height, y + source_y)) +
                           int64_t(rect->left + source_x) * source_channels;
        Sample* dst =
            reinterpret_cast<Sample*>(RowAddress(pixels, stride, height, y)) + int64_t(rect->left) * channels;
        const uint16_t* l = reinterpret_cast<const uint16_t*>(lum.GetPixels() + int64_t(y) * lum.stride) +
                            int64_t(rect->left) * 4;
        const int sy = y + source_y;
        int i = 0;
        if constexpr (sizeof(Sample) == 2)
            for (; i + 4 <= width; i += 4)
                LoadFour(in + int64_t(i) * source_channels, source_channels, l + int64_t(i) * 4, domain, row, i);
        for (; i < width; ++i) {
            const Sample* s = in + int64_t(i) * source_channels;
            bl[i] = s[0] / kFull;
            g[i] = s[1] / kFull;
            r[i] = s[2] / kFull;
            const uint16_t* li = l + int64_t(i) * 4;
            base[i] = domain[li[LUM_BASE]];
            coarse[i] = static_cast<int16_t>(li[LUM_COARSE]);
            fine[i] = static_cast<int16_t>(li[LUM_FINE]);
        }
        if (!blender.Uniform() || vignette)
            for (i = 0; i < width; ++i) {
                const int sx = rect->left + i + source_x;
                if (!blender.Uniform()) SetToneRecord(row, i, blender.At(sx, sy));
                if (!vignette) continue;
                const int twin = twins ? twin_sum - i : width;
                shapes[i] = twin >= 0 && twin < i ? shapes[twin]
                                                  : vignetting.Shape(sx + params.origin_x, sy + params.origin_y);
                const uint16_t lum_pixel = l[int64_t(i) * 4 + LUM_PIXEL];
                exposure[i] = (blender.Uniform() ? uniform_exposure : exposure[i]) +
                              vignetting.Exposure(shapes[i], lum_pixel, domain[lum_pixel]);
            }
        row.Pad(width);
        develop(row, width, constants, out);
        i = 0;
        if constexpr (sizeof(Sample) == 2)
            for (; i + 4 <= width; i += 4) StoreFour(out, i, dst + int64_t(i) * channels, channels);
        for (; i < width; ++i) {
            Sample* o = dst + int64_t(i) * channels;
            o[0] = static_cast<Sample>(std::clamp(RoundToInt(out[2][i] * kFull), 0, int(kFull)));
            o[1] = static_cast<Sample>(std::clamp(RoundToInt(out[1][i] * kFull), 0, int(kFull)));
            o[2] = static_cast<Sample>(std::clamp(RoundToInt(out[0][i] * kFull), 0, int(kFull)));
        }
        if (channels == 4)
            for (i = 0; i < width; ++i) dst[int64_t(i) * 4 + 3] = in[int64_t(i) * source_channels + 3];
    }
    return true;
}

}  // namespace

bool ToneRows16(int, const IntRect* rect, int, int height, int channels, int, int stride,
                unsigned char* pixels, int, int source_height, int source_channels, int, int source_stride,
                const unsigned char* source_pixels, int source_x, int source_y, void* user_data,
                const CSelectedRegion*, int, int, ProgressCallback) {
    const auto* context = static_cast<const TONE_STAGE_CONTEXT*>(user_data);
    return context &&
           ToneRows<uint16_t>(rect, height, channels, stride, pixels, source_height, source_channels,
                              source_stride, source_pixels, source_x, source_y, *context);
}

bool ToneRows8(int, const IntRect* rect, int, int height, int channels, int, int stride,
               unsigned char* pixels, int, int source_height, int source_channels, int, int source_stride,
               const unsigned char* source_pixels, int source_x, int source_y, void* user_data,
               const CSelectedRegion*, int, int, ProgressCallback) {
    const auto* context = static_cast<const TONE_STAGE_CONTEXT*>(user_data);
    return context &&
           ToneRows<uint8_t>(rect, height, channels, stride, pixels, source_height, source_channels,
                             source_stride, source_pixels, source_x, source_y, *context);
}

}  // namespace ImageProcess
