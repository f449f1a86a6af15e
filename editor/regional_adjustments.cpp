#include "editor/regional_adjustments.h"

#define LV_REGIONAL_VALUES(X)                                                                    \
    X(amount) X(temp) X(tint) X(exposure) X(contrast) X(clarity) X(texture) X(dehaze) X(highlight) \
    X(shadow) X(midtone) X(white) X(black) X(saturation) X(vibrance) X(color_hue) X(color_opacity) \
    X(sharpen) X(denoise) X(defringe)

RegionalAdjustments::RegionalAdjustments(const RegionalAdjustments& other) : win32_lock() { CopyValues(other); }

RegionalAdjustments& RegionalAdjustments::operator=(const RegionalAdjustments& other) {
    if (this == &other) return *this;
    life_lock hold(this);
    CopyValues(other);
    return *this;
}

bool RegionalAdjustments::operator!=(const RegionalAdjustments& other) const {
    life_lock hold(const_cast<RegionalAdjustments*>(this));
#define LV_SAME(f) if (!(f == other.f)) return true;
    LV_REGIONAL_VALUES(LV_SAME)
#undef LV_SAME
    return false;
}

void RegionalAdjustments::CopyValues(const RegionalAdjustments& other) {
#define LV_COPY(f) f = other.f;
    LV_REGIONAL_VALUES(LV_COPY)
#undef LV_COPY
}
