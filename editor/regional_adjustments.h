// The twenty values of one mask effect. The UI thread writes the application's working
// record while the render callback reads it, so the record carries its own lock; single
// values are read and written between Lock and Unlock.
#pragma once

#include "utils/locks.h"

class RegionalAdjustments : public win32_lock {
public:
    int amount = 100;  // percent
    int temp = 0, tint = 0;
    float exposure = 0.0f;
    int contrast = 0, clarity = 0, texture = 0, dehaze = 0;
    int highlight = 0, shadow = 0, midtone = 0, white = 0, black = 0;
    int saturation = 0, vibrance = 0;
    int color_hue = 0, color_opacity = 0;
    int sharpen = 0, denoise = 0, defringe = 0;

    RegionalAdjustments() = default;
    // A copy of other's values with a lock of its own; other is read without its lock.
    RegionalAdjustments(const RegionalAdjustments& other);
    ~RegionalAdjustments() override = default;

    // Copies the twenty values under this record's lock only.
    RegionalAdjustments& operator=(const RegionalAdjustments& other);
    // Under this record's lock: true when any value differs (exposure as a float, so a
    // NaN on either side differs).
    bool operator!=(const RegionalAdjustments& other) const;

private:
    void CopyValues(const RegionalAdjustments& other);
};
