// The per-pixel develop of the tone stage: the scalar reference and the entry
// points for single pixels.
#include "develop/tone_pixel.h"

#include "imageprocess/cpu_features.h"
#include "imageprocess/data_tables.h"

#include "develop/vector_math.inl"
#include "develop/tone_map_kernel.inl"
#include "develop/tone_pixel_kernel.inl"

namespace ImageProcess {

void TonePixelsReference(const TONE_PIXEL* pixels, int count, const TONE_CONSTANTS& constants,
                         float* out) {
    DevelopPixels<float>(pixels, count, constants, out);
}

TonePixelsFunction* PickTonePixels() {
    if (HasCpuFeature(CPU_FEATURE_AVX)) return TonePixelsAvx;
    if (HasCpuFeature(CPU_FEATURE_SSE41)) return TonePixelsSse41;
    return TonePixelsReference;
}

TONE_CONSTANTS MakeToneConstants(const DEVELOP_PARAMS& params, const RAW_TONE_DATA& raw_tone) {
    TONE_CONSTANTS k;
    k.tone_exposure = raw_tone.tone_exposure;
    k.black_anchor = raw_tone.levels[1];
    k.white_anchor = raw_tone.levels[3];
    for (int i = 0; i < 3; ++i) {
        k.levels[i] = raw_tone.anchors[i];
        k.knots[i] = raw_tone.log_anchors[i];
        k.cc_hue[i] = params.cc_hue[i];
        k.cc_saturation[i] = params.cc_saturation[i];
    }
    k.cc_active = params.cc_active;
    return k;
}

void ApplyToneToPixel(float pixel[4], const uint16_t lum[4], const REGION_PARAMS& blended,
                      const DEVELOP_PARAMS& params, const RAW_TONE_DATA& raw_tone) {
    TONE_PIXEL p;
    p.r = pixel[0];
    p.g = pixel[1];
    p.b = pixel[2];
    p.exposure = blended.exposure;
    p.saturation = blended.saturation;
    p.highlights = blended.highlights;
    p.shadows = blended.shadows;
    p.midtones = blended.midtones;
    p.clarity = blended.clarity;
    p.texture = blended.texture;
    p.whites = blended.whites;
    p.blacks = blended.blacks;
    p.contrast = blended.contrast;
    for (int i = 0; i < 4; ++i) p.wb_gain[i] = blended.wb_gain[i];
    p.wb_on = blended.wb_on;
    p.tone_on = blended.tone_on;
    if (p.tone_on) {
        const DataTables* data = GetDataTables();
        const float* domain = data ? data->Get<float>(DATA_SLOT_TONE_DOMAIN) : nullptr;
        p.base = domain ? domain[lum[1]] : 0.0f;
        p.coarse = static_cast<int16_t>(lum[2]);
        p.fine = static_cast<int16_t>(lum[3]);
    }
    float out[3];
    TonePixelsReference(&p, 1, MakeToneConstants(params, raw_tone), out);
    pixel[0] = out[0];
    pixel[1] = out[1];
    pixel[2] = out[2];
}

void ApplyLevelsCurve(float lanes[4], const REGION_PARAMS& blended) {
    LevelsCurve<float>(lanes, blended.highlights, blended.shadows, blended.midtones);
}

}  // namespace ImageProcess
