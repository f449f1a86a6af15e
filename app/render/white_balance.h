// Automatic white balance: a reference white measured from the photo's histogram, and
// the temperature and tint (panel scale -100..100) that neutralise it. Stateless; any
// thread.
#pragma once

#include "imageprocess/color_profile.h"
#include "imageprocess/histogram.h"
#include "imageprocess/image_buffer.h"

// The reference colour (linear red, green, blue) of a 16-bit image of 3 or 4 channels,
// converted from `source` to `destination` first (null profiles: no conversion). False
// when the image cannot be measured.
bool EstimateWhiteColor(double color[3], const CImageDataInfo& image,
                        const ImageProcess::ColorProfile::Profile* source,
                        const ImageProcess::ColorProfile::Profile* destination);
// The reference colour of one colour of the develop's input (red, green, blue 0..1 as
// stored), which a picker sampled.
void WhiteColorFromEncoded(double color[3], const double encoded[3]);
// The reference colour of a histogram of 256 bins per channel (the measurement's core).
void EstimateWhiteColorFromHistogram(double color[3], const ImageProcess::HISTOGRAM& histogram);
// Temperature and tint, each -100..100, that make `color` (linear ROMM RGB) neutral.
void AutoWhiteBalance(const double color[3], int& temperature, int& tint);
