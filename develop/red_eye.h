// Red-eye correction: inside an ellipse inscribed in each marked rectangle,
// reddish pixels turn grey, fully within the pupil disc and blended over a
// short band around it.
#pragma once

#include "imageprocess/image_buffer.h"

namespace ImageProcess {

// One marked eye. The caller fills the first six fields; the correction works
// out the others.
struct REDEYE_AREA {
    double left = 0, top = 0, width = 0, height = 0;  // image pixels
    double pupil = 0;                                 // pupil size 0..1
    double darken = 0;                                // 0..1
    double aspect = 0;                                // width / height
    double centre_x = 0, centre_y = 0;
    double inner = 0;  // 0.2 + 0.3 x pupil: full grey within
    double outer = 0;  // inner + 0.1: unchanged beyond
    double keep = 0;   // 1 - darken
};

// Corrects an 8- or 16-bit image of 3 or 4 channels (blue, green, red first)
// in place; alpha is not touched. Only pixels whose red exceeds their green or
// their blue are considered; the areas act in order. Areas without width or
// height are skipped. False for no areas, an unsupported image, or when the
// executor fails.
bool ApplyRedEyeCorrection(CImageDataInfo& image, REDEYE_AREA* areas, int count);

}  // namespace ImageProcess
