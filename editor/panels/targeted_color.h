// The targeted colour adjustment's share of a vertical drag: from the colour under the
// pointer (as it enters the colour stage), the one or two colour ranges nearest to its
// hue and how much of the drag each receives. Pure functions, any thread.
#pragma once

#include "editor/global_adjustments.h"

struct TARGETED_COLOR_WEIGHTS {
    double weight[kColorRangeCount];  // share of the drag per colour range, 0..1
    int nearest;                      // the range that names the history step
};

// The first hue (degrees) of each colour range; range 7 runs up to 360.
inline constexpr double kColorRangeStart[kColorRangeCount] = {0, 35, 55, 90, 165, 225, 280, 320};

// The range of a hue in degrees (0 <= hue < 360), by the hue on a 16-bit circle.
int ColorRangeOfHue(double hue);
// The hue and the weights of a developed colour (red, green, blue 0..1); false for a
// grey or a colour of saturation 0.02 or less, which no range takes.
bool TargetedColorWeights(double red, double green, double blue, double& hue, TARGETED_COLOR_WEIGHTS& weights);
