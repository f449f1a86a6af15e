// The common composite pixel on many lanes at once: luminance unsharp mask,
// dehaze (from the pixel's sampled map pair), vibrance (to HSV, the grids, back
// to RGB) and, for 8-bit outputs, the widening to 16 bits and back. Exactly the integer results of the per-pixel
// path (composite_stage.cpp, composite_pixel.cpp), which stays the reference
// and serves every pixel that needs any other step.
#pragma once

#include <cstdint>

namespace ImageProcess {

// The settings of one run of pixels, the same for all of them.
struct COMPOSITE_LANES {
    int sharpen_limit = 0;  // 0: no unsharp mask; else 8191 (16-bit) or 31 (8-bit)
    float sharpen_threshold = 0.0f, sharpen_base = 0.0f;
    int full = 65535;    // channel maximum of the samples: 65535 or 255
    bool eight = false;  // 8-bit samples: colour steps on x 257, rounded back
    int haze_light[3] = {};  // atmospheric light R, G, B on the 16-bit scale (0..65535)
};

// A run of pixels, one array per value. Arrays hold whole groups of
// kCompositeLaneGroup; the values past the run's count are processed too and
// must be defined.
struct COMPOSITE_LANE_PIXELS {
    int32_t* r = nullptr;  // R, G, B sample values, changed in place
    int32_t* g = nullptr;
    int32_t* b = nullptr;
    const int32_t* blurred_luma = nullptr;  // Y601 of the sharpening blur (read with a sharpen limit)
    const float* sharpen_gain = nullptr;    // blended sharpen_gain; 0: not sharpened (read with a limit)
    const int32_t* vibrance = nullptr;      // blended vibrance, -65535..65535; 0: no colour step
    const int32_t* dehaze = nullptr;        // blended dehaze, -1000..1000; 0: no dehaze
    const float* haze = nullptr;            // dehaze maps' factor and offset, two per pixel
};
constexpr int kCompositeLaneGroup = 16;

// A run of neighbouring pixels of one row that share their blend, at full
// weight: read from the input (and the blur), written to the output (alpha
// copied from the input).
struct COMPOSITE_LANE_RUN {
    const void* input = nullptr;    // the first pixel's samples
    const void* blurred = nullptr;  // the first pixel's blur samples; null: no unsharp mask
    void* output = nullptr;
    int count = 0;
    int channels = 3;  // 3 or 4
    float sharpen_gain = 0.0f;
    int vibrance = 0;
    int dehaze = 0;              // -1000..1000, read with `haze`
    const float* haze = nullptr;  // the first pixel's factor and offset, two per pixel; null: no dehaze
};

// The kernels of one instruction set: `pixels` changes lane arrays in place,
// `run` reads and writes a run's samples.
struct COMPOSITE_LANE_KERNELS {
    void (*pixels)(const COMPOSITE_LANES& settings, int count, const COMPOSITE_LANE_PIXELS& pixels);
    void (*run)(const COMPOSITE_LANES& settings, const COMPOSITE_LANE_RUN& run);
};
extern const COMPOSITE_LANE_KERNELS kCompositeLanesAvx2, kCompositeLanesAvx512;
// AVX-512, else AVX2, else null (the per-pixel path).
const COMPOSITE_LANE_KERNELS* PickCompositeLanes();

}  // namespace ImageProcess
