// The picture of a histogram window: the 256 x 128 shape of a 256-bin histogram (the
// red, green and blue tables overlaid in seven colours, the luminance table, or one
// channel) and the clipping state of its two ends. Window-free, so that the shape and
// the clipping colours can be built and checked without a screen.
#pragma once

#include <cstdint>

#include "imageprocess/histogram.h"

namespace LVCTRL {

constexpr int kHistogramPictureWidth = 256;
constexpr int kHistogramPictureHeight = 128;

// Channel mask bits of UpdateHistogramImage.
enum : int { HIST_MASK_RED = 1, HIST_MASK_GREEN = 2, HIST_MASK_BLUE = 4, HIST_MASK_LUMINANCE = 8 };

// The brushes of the seven regions (0xAARRGGBB): red, green, blue only; red and green,
// green and blue, red and blue; all three (also the luminance and one-channel shape).
extern const uint32_t kHistogramRegionColors[7];

// One end of the tone range (bin 0 or bin 255): whether it clips and the colour of its
// indicator as hue (degrees), saturation and value.
struct HistogramClipping {
    bool clipped = false;
    double hue = 0, saturation = 0, value = 0.25;
};

struct HistogramPicture {
    bool empty = true;                    // no histogram with pixels: nothing to draw
    unsigned peak_count = 0;              // largest red, green or blue peak
    unsigned scale_count = 0;             // the count drawn at full height
    HistogramClipping shadow, highlight;  // bin 0 and bin 255
    // 256 x 128 32bppPBGRA, rows top-down, stride 1024; all transparent when empty.
    uint8_t pixels[kHistogramPictureWidth * kHistogramPictureHeight * 4];
};

// Builds the picture from a 256-bin histogram. halo_argb: the colour of the soft edge
// drawn above each region when halo is set; region_colors: the seven brushes. A
// histogram without pixels, without tables or with another bin count gives the empty
// picture. Every non-empty bin shows at least one row (green) or two (the others); a
// histogram of fewer than 64 pixels draws every non-empty bin at full height.
void BuildHistogramPicture(HistogramPicture& picture, const ImageProcess::HISTOGRAM& histogram, int channel_mask,
                           bool halo, uint32_t halo_argb, const uint32_t region_colors[7]);

}  // namespace LVCTRL
