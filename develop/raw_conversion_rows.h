// The raw conversion's shared state and its row kernel: the scalar reference one pixel
// at a time, and an AVX2 kernel four pixels at a time with the same bits.
#pragma once

#include <cstdint>
#include <vector>

#include "imageprocess/image_buffer.h"
#include "utils/containers.h"

namespace ImageProcess {

constexpr int kRawConversionMaxBands = 16;

// The state the row callbacks share. Each band writes only its own slots; the band
// counts are raised under their locks.
struct RAW_CONVERSION {
    int channels = 3;
    double m[4] = {};
    double rgb_cam[3][4] = {};
    // Ratio maps (one per raw channel, C floats per cell, all of one shape), or none.
    const CImageDataInfo* maps = nullptr;
    CImageDataInfo* unfilled = nullptr;  // the C maps RatioMapRows fills
    double min_samples = 16;  // u: fewer samples near clipping leave a cell to be filled
    std::vector<float> neutral;  // the neutralising spline at E = v / 65535, per 16-bit v
    uint16_t band_max[kRawConversionMaxBands][4] = {};
    sync_val<int> max_bands;
    uint16_t band_lo[kRawConversionMaxBands] = {};
    uint16_t band_hi[kRawConversionMaxBands] = {};
    sync_val<int> out_bands;
};

// The lowest and highest output sample written so far.
struct RAW_ROW_RANGE {
    int lo = 65535, hi = 0;
};

// Raw pixel x of a row of C channels (`in` points at the row) into the B, G, R samples
// at `out`; (mapScaleX, my) place it on the ratio maps.
template <int C>
void ConvertRawPixel(const RAW_CONVERSION& p, const uint16_t* in, uint16_t* out, int x, double mapScaleX, double my,
                     RAW_ROW_RANGE& range);

// Pixels left..right-1 of a row of C raw channels into 3-channel B, G, R.
using ConvertRawRowFunction = void(const RAW_CONVERSION& p, const uint16_t* in, uint16_t* out, int left, int right,
                                   double mapScaleX, double my, RAW_ROW_RANGE& range);
template <int C>
void ConvertRawRowReference(const RAW_CONVERSION& p, const uint16_t* in, uint16_t* out, int left, int right,
                            double mapScaleX, double my, RAW_ROW_RANGE& range);
template <int C>
void ConvertRawRowAvx2(const RAW_CONVERSION& p, const uint16_t* in, uint16_t* out, int left, int right,
                       double mapScaleX, double my, RAW_ROW_RANGE& range);

// AVX2, else the scalar reference.
template <int C>
ConvertRawRowFunction* PickConvertRawRow();

// RatioMapRows over every cell of the maps in p.unfilled (mapWidth x mapHeight) from
// `raw`, a cell at a time on the task scheduler's threads: the samples near clipping
// gather in a few cells (a sky), which a fixed split would leave to one or two threads.
// Each cell's sums keep their order, so the maps are those of one call over them all.
// False when the maps do not match the raw image's channels or a task cannot run.
bool FillRatioMaps(RAW_CONVERSION& p, const CImageDataInfo& raw, int mapWidth, int mapHeight);

}  // namespace ImageProcess
