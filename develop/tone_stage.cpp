// Tone stage rows: blend the region records per pixel, add the exposure
// vignetting, develop a row of pixels at a time through the lane kernels.
#include "develop/tone_stage.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "develop/develop_math.h"
#include "develop/develop_normalize.h"
#include "develop/luminance_stage.h"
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
    b.tone_on = b.highlights != 0.0f || b.shadows != 0.0f || b.midtones != 0.0f ||
                b.clarity != 0.0f || b.texture != 0.0f;
}

namespace {

// The blend of the records at one source position (the blended record's
// twelve values, clamped, with its white balance); all zero without weight.
class RecordBlender {
public:
    explicit RecordBlender(const TONE_STAGE_CONTEXT& context) : context_(context) {
        for (int k = 0; k < context.count; ++k) masked_ |= context.records[k].mask != nullptr;
        if (!masked_) Blend(0, 0, uniform_);
    }

    void At(int x, int y, TONE_PIXEL& p) {
        if (masked_) {
            Blend(x, y, blended_);
            Copy(blended_, p);
        } else {
            Copy(uniform_, p);
        }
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
            const float values[12] = {r.temperature, r.tint,   r.exposure, r.saturation,
                                      r.highlights,  r.shadows, r.midtones, r.clarity,
                                      r.texture,     r.whites,  r.blacks,   r.contrast};
            for (int i = 0; i < 12; ++i) sum[i] += values[i] * f;
        }
        if (!total) {
            b = REGION_PARAMS();
            return;
        }
        b.exposure = std::clamp(sum[2], -10.0f, 10.0f);
        float* others[11] = {&b.temperature, &b.tint, &b.saturation, &b.highlights, &b.shadows,
                             &b.midtones, &b.clarity, &b.texture, &b.whites, &b.blacks, &b.contrast};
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
        b.tone_on = b.highlights != 0.0f || b.shadows != 0.0f || b.midtones != 0.0f ||
                    b.clarity != 0.0f || b.texture != 0.0f;
    }

    static void Copy(const REGION_PARAMS& b, TONE_PIXEL& p) {
        p.exposure = b.exposure;
        p.saturation = b.saturation;
        p.highlights = b.highlights;
        p.shadows = b.shadows;
        p.midtones = b.midtones;
        p.clarity = b.clarity;
        p.texture = b.texture;
        p.whites = b.whites;
        p.blacks = b.blacks;
        p.contrast = b.contrast;
        std::copy(std::begin(b.wb_gain), std::end(b.wb_gain), p.wb_gain);
        p.wb_on = b.wb_on;
        p.tone_on = b.tone_on;
    }

    const TONE_STAGE_CONTEXT& context_;
    bool masked_ = false;
    REGION_PARAMS uniform_, blended_;
    bool wb_valid_ = false;
    float wb_temperature_ = 0.0f, wb_tint_ = 0.0f, wb_gain_[4] = {};
    int wb_on_ = 0;
};

// The exposure the "exposure" vignetting adds at a full-image position.
double VignetteExposure(const DEVELOP_PARAMS& params, int x, int y, float tone_value) {
    const double w = VignetteWeight(x, y, params);
    if (w == 0.0) return 0.0;
    double n = std::exp(-(3.0 * (w - 1.0)) * (3.0 * (w - 1.0)));
    const double a = params.raw_tone.log_levels[2], b = params.raw_tone.log_anchors[0];
    if (params.vig_darken && params.vig_protect != 0.0f && a != b) {
        const double t = 3.0 * (tone_value - a) / (a - b);
        n *= 1.0 - params.vig_protect * std::exp(-t * t);
    }
    return params.vignette_amount * 5.0 * n;
}

template <class Sample>
bool ToneRows(const IntRect* rect, int height, int channels, int stride, unsigned char* pixels,
              int source_height, int source_channels, int source_stride,
              const unsigned char* source_pixels, int source_x, int source_y,
              const TONE_STAGE_CONTEXT& context) {
    constexpr float kFull = sizeof(Sample) == 1 ? 255.0f : 65535.0f;
    const DEVELOP_PARAMS& params = *context.params;
    const DataTables* data = GetDataTables();
    const float* domain = data ? data->Get<float>(DATA_SLOT_TONE_DOMAIN) : nullptr;
    const CImageDataInfo& lum = *context.luminance;
    if (!domain || source_channels < 3 || channels != source_channels) return false;
    const int width = rect->right - rect->left;
    std::vector<TONE_PIXEL> row(width);
    std::vector<float> developed(size_t(width) * 3);
    RecordBlender blender(context);
    const TONE_CONSTANTS constants = MakeToneConstants(params, params.raw_tone);
    TonePixelsFunction* const develop = PickTonePixels();
    const bool vignette = params.vignette_mode == 0 && params.vignette_amount != 0.0f;
    for (int y = rect->top; y < rect->bottom; ++y) {
        const Sample* in = reinterpret_cast<const Sample*>(
                               RowAddress(source_pixels, source_stride, source_height, y + source_y)) +
                           int64_t(rect->left + source_x) * source_channels;
        Sample* out = reinterpret_cast<Sample*>(RowAddress(pixels, stride, height, y)) +
                      int64_t(rect->left) * channels;
        const uint16_t* l = reinterpret_cast<const uint16_t*>(lum.GetPixels() + int64_t(y) * lum.stride) +
                            int64_t(rect->left) * 4;
        const int sy = y + source_y;
        for (int i = 0; i < width; ++i) {
            TONE_PIXEL& p = row[i];
            const Sample* s = in + int64_t(i) * source_channels;
            p.b = s[0] / kFull;
            p.g = s[1] / kFull;
            p.r = s[2] / kFull;
            const uint16_t* li = l + int64_t(i) * 4;
            p.base = domain[li[LUM_BASE]];
            p.coarse = static_cast<int16_t>(li[LUM_COARSE]);
            p.fine = static_cast<int16_t>(li[LUM_FINE]);
            const int sx = rect->left + i + source_x;
            blender.At(sx, sy, p);
            if (vignette)
                p.exposure += static_cast<float>(VignetteExposure(
                    params, sx + params.origin_x, sy + params.origin_y, domain[li[LUM_PIXEL]]));
        }
        develop(row.data(), width, constants, developed.data());
        for (int i = 0; i < width; ++i) {
            Sample* o = out + int64_t(i) * channels;
            const float* v = &developed[size_t(i) * 3];
            o[0] = static_cast<Sample>(std::clamp(std::lrint(v[2] * kFull), 0L, long(kFull)));
            o[1] = static_cast<Sample>(std::clamp(std::lrint(v[1] * kFull), 0L, long(kFull)));
            o[2] = static_cast<Sample>(std::clamp(std::lrint(v[0] * kFull), 0L, long(kFull)));
            if (channels == 4) o[3] = in[int64_t(i) * source_channels + 3];
        }
    }
    return true;
}

}  // namespace

bool ToneRows16(int, const IntRect* rect, int, int height, int channels, int, int stride,
                unsigned char* pixels, int, int source_height, int source_channels, int,
                int source_stride, const unsigned char* source_pixels, int source_x, int source_y,
                void* user_data, const CSelectedRegion*, int, int, ProgressCallback) {
    const auto* context = static_cast<const TONE_STAGE_CONTEXT*>(user_data);
    return context && ToneRows<uint16_t>(rect, height, channels, stride, pixels, source_height,
                                         source_channels, source_stride, source_pixels, source_x,
                                         source_y, *context);
}

bool ToneRows8(int, const IntRect* rect, int, int height, int channels, int, int stride,
               unsigned char* pixels, int, int source_height, int source_channels, int,
               int source_stride, const unsigned char* source_pixels, int source_x, int source_y,
               void* user_data, const CSelectedRegion*, int, int, ProgressCallback) {
    const auto* context = static_cast<const TONE_STAGE_CONTEXT*>(user_data);
    return context && ToneRows<uint8_t>(rect, height, channels, stride, pixels, source_height,
                                        source_channels, source_stride, source_pixels, source_x,
                                        source_y, *context);
}

}  // namespace ImageProcess
