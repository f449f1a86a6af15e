// The per-pixel develop of the tone stage: the scalar reference and the entry
// points for single pixels.
#include "develop/tone_pixel.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "imageprocess/cpu_features.h"
#include "imageprocess/data_tables.h"

#include "develop/vector_math.inl"
#include "develop/tone_map_kernel.inl"
#include "develop/tone_pixel_kernel.inl"

namespace ImageProcess {

// Runs the shared DevelopPixels kernel with plain float as its lane type. The SSE4.1, AVX2 and
// AVX-512 versions instantiate the same template, so a kernel change reaches them all.
void TonePixelsReference(const TONE_PIXELS& pixels, int count, const TONE_CONSTANTS& constants,
                         float* const out[3]) {
    DevelopPixels<float>(pixels, count, constants, out);
}

// Rounds up to whole groups: 0 gives 32, 33 gives 64. An unchanged capacity keeps the old values;
// a new one zeroes every field and invalidates pointers taken through operator[].
bool TONE_PIXELS::Resize(int count) {
    const int capacity = (std::max(count, 1) + kGroup - 1) / kGroup * kGroup;
    if (capacity == capacity_) return true;
    try {
        storage_.assign(size_t(capacity) * TONE_FIELD_COUNT, 0.0f);
    } catch (const std::bad_alloc&) {
        // Rounded sizes are at least 32, so 0 matches none and the next call allocates instead of
        // returning early.
        capacity_ = 0;
        return false;
    }
    capacity_ = capacity;
    return true;
}

// With count 33 and capacity 64, slots 33 to 63 of each field take the value of slot 32; with
// count 32 nothing is filled.
void TONE_PIXELS::Pad(int count) {
    if (count < 1) return;
    for (int field = 0; field < TONE_FIELD_COUNT; ++field) {
        float* values = (*this)[field];
        std::fill(values + count, values + std::min(capacity_, (count + kGroup - 1) / kGroup * kGroup),
                  values[count - 1]);
    }
}

void SetToneRecord(TONE_PIXELS& pixels, int i, const REGION_PARAMS& b) {
    // The order must match TONE_FIELD from TONE_EXPOSURE on, since the loop stores by offset:
    // wb_gain[0], at k = 10, lands in TONE_WB_GAIN0.
    const float values[] = {b.exposure,
                            b.saturation,
                            b.highlights,
                            b.shadows,
                            b.midtones,
                            b.clarity,
                            b.texture,
                            b.whites,
                            b.blacks,
                            b.contrast,
                            b.wb_gain[0],
                            b.wb_gain[1],
                            b.wb_gain[2],
                            b.wb_gain[3],
                            b.wb_on ? 1.0f : 0.0f,
                            b.tone_on ? 1.0f : 0.0f};
    for (int k = 0; k < int(std::size(values)); ++k) pixels[TONE_EXPOSURE + k][i] = values[k];
}

TonePixelsFunction* PickTonePixels() {
    // Widest first, because a CPU with AVX-512 also has the narrower sets and would otherwise stop
    // at one of those.
    if (HasCpuFeature(CPU_FEATURE_AVX512)) return TonePixelsAvx512;
    if (HasCpuFeature(CPU_FEATURE_AVX2)) return TonePixelsAvx2;
    if (HasCpuFeature(CPU_FEATURE_SSE41)) return TonePixelsSse41;
    return TonePixelsReference;
}

TONE_CONSTANTS MakeToneConstants(const DEVELOP_PARAMS& params, const RAW_TONE_DATA& raw_tone) {
    TONE_CONSTANTS k;
    k.tone_exposure = raw_tone.tone_exposure;
    // The names cross over here: the two anchors come from raw_tone.levels, while k.levels comes
    // from raw_tone.anchors.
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
    TONE_PIXELS p;
    // Without memory the pixel stays as it was.
    if (!p.Resize(1)) return;
    p[TONE_R][0] = pixel[0];
    p[TONE_G][0] = pixel[1];
    p[TONE_B][0] = pixel[2];
    SetToneRecord(p, 0, blended);
    // Otherwise these three inputs keep the zeros from Resize and lum is not read.
    if (blended.tone_on) {
        const DataTables* data = GetDataTables();
        const float* domain = data ? data->Get<float>(DATA_SLOT_TONE_DOMAIN) : nullptr;
        p[TONE_BASE][0] = domain ? domain[lum[1]] : 0.0f;
        // The bands are signed values in unsigned storage: 65535 becomes -1.
        p[TONE_COARSE][0] = static_cast<int16_t>(lum[2]);
        p[TONE_FINE][0] = static_cast<int16_t>(lum[3]);
    }
    float out[3];
    float* const outputs[3] = {&out[0], &out[1], &out[2]};
    TonePixelsReference(p, 1, MakeToneConstants(params, raw_tone), outputs);
    pixel[0] = out[0];
    pixel[1] = out[1];
    pixel[2] = out[2];
}

// Only three record fields enter, so clarity and texture have no effect here.
void ApplyLevelsCurve(float lanes[4], const REGION_PARAMS& blended) {
    LevelsCurve<float>(lanes, blended.highlights, blended.shadows, blended.midtones);
}

}  // namespace ImageProcess
