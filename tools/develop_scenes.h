// Pictures and a develop harness for looking at and measuring the develop
// pipeline (contact sheet, develop suites, benchmarks): a test chart and a
// synthetic landscape in sRGB, the develop set-up of an opened picture as the
// application makes it (linear working image, raw tone state, block and global
// record, dehaze maps), whole or tiled renders, and the adjustments with the
// values a photographer would try.
#pragma once

#include <string>
#include <vector>

#include "develop/develop_params.h"
#include "imageprocess/geometry.h"
#include "imageprocess/image_buffer.h"

namespace scenes {

// Regions of the test chart, for measuring.
struct ChartLayout {
    IntRect ramp;        // smooth grey ramp, black to white left to right
    IntRect steps[11];   // grey patches, sRGB 0, 0.1 .. 1.0
    IntRect mid_grey;    // sRGB 118
    IntRect colours[8];  // red, green, blue, cyan, magenta, yellow, skin, sky blue
    IntRect muted[8];    // the same hues, muted
    IntRect texture;     // mid grey with fine and coarse texture
    IntRect bright;      // bright gradient (sRGB 0.82 .. 1) with faint detail
    IntRect dark;        // dark gradient (sRGB 0 .. 0.2) with faint detail
    IntRect fringe;      // dark-to-bright edges with purple fringes
    IntRect noise;       // mid grey with seeded noise
};
ChartLayout GetChartLayout(int width, int height);

// sRGB pictures, 3 channels (B, G, R), 8 or 16 bits, any size from 64 x 48.
void MakeChart(CImageDataInfo& image, int width, int height, int bytes_per_channel);
void MakeLandscape(CImageDataInfo& image, int width, int height, int bytes_per_channel);

// An opened picture as the develop sees it.
class DevelopSession {
public:
    // The linear working copy, raw tone state and noise levels of an sRGB
    // picture; false when any cannot be made.
    bool Open(const CImageDataInfo& srgb);
    // The block and the global record (record 0: full weight, all values 0) as
    // the application builds them for this picture, at scale 1.
    void Defaults(DEVELOP_PARAMS& params, REGION_PARAMS& global) const;
    // The dehaze maps and light of the picture (from a neutral render reduced to
    // a shorter side of at most 800 pixels) into the block.
    bool PrepareDehaze(DEVELOP_PARAMS& params);
    // Renders the whole picture into `out` (16-bit, the working image's size):
    // as one tile when `tile` is 0, else tile by tile of tile x tile pixels.
    bool Render(DEVELOP_PARAMS& params, REGION_PARAMS* records, int count, CImageDataInfo& out,
                int tile = 0) const;

    CImageDataInfo working;
    RAW_TONE_DATA tone;

private:
    double noise_luma_ = 1.0 / 255, noise_chroma_ = 1.0 / 255;
    CImageDataInfo haze_a_, haze_b_;
};

// Renders `source` (any develop working image, 8 or 16 bits) tile by tile into
// `out` of its size and depth; tile 0: one tile.
bool RenderTiled(const CImageDataInfo& source, DEVELOP_PARAMS& params, REGION_PARAMS* records, int count,
                 CImageDataInfo& out, int tile);

// A develop result (CameraRGB, sRGB curve) converted to sRGB, 8 or 16 bits.
bool ToSrgb(const CImageDataInfo& develop, CImageDataInfo& out, int bytes_per_channel);

// Writes an 8-bit 3-channel picture as an RGB PNG; false when it cannot.
bool WritePng(const std::string& path, const CImageDataInfo& image);

// One adjustment at a slider value (its own units: stops for exposure, else
// the slider's -100..100), applied to the block and the global record.
struct Adjustment {
    const char* name;
    double low, high;  // the values tried on either side of neutral
    void (*apply)(double value, DEVELOP_PARAMS& params, REGION_PARAMS& global);
    bool needs_dehaze_maps;
};
const std::vector<Adjustment>& Adjustments();

}  // namespace scenes
