// Defaults of the develop records.
#include "develop/develop_params.h"

#include <cmath>

DEVELOP_PARAMS::DEVELOP_PARAMS() {
    const float levels[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float anchors[4] = {0.05f, 0.5f, 0.95f, 1.0f};
    // The linear and the logarithmic sets start out with the same neutral values.
    for (int lane = 0; lane < 4; ++lane) {
        raw_tone.levels[lane] = raw_tone.log_levels[lane] = levels[lane];
        raw_tone.anchors[lane] = raw_tone.log_anchors[lane] = anchors[lane];
    }
    raw_tone.white = 1.0f;
}

void InitDevelopParams(DEVELOP_PARAMS* params) {
    // Assigning a fresh object also resets the derived fields; a null pointer is ignored.
    if (params) *params = DEVELOP_PARAMS();
}

void InitRegionParams(REGION_PARAMS* region) {
    if (region) *region = REGION_PARAMS();
}

int ScaleSliderStrength(double value) {
    // Settling the ends first keeps huge values away from the integer cast below.
    if (value >= 100.0) return 65535;
    if (value <= -100.0) return -65535;
    // Rounding the magnitude keeps both signs symmetric: 1 gives 655 and -1 gives -655.
    const int magnitude = static_cast<int>(std::nearbyint(std::fabs(value) * 655.35));
    return value < 0 ? -magnitude : magnitude;
}
