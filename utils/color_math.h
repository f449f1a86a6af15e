// RGB <-> HSV for the colour dialog and the colour controls. Hue in degrees,
// everything else in 0 .. 1; nothing is clamped, so out-of-range input gives
// out-of-range output.
#pragma once

// Hue 360 (and any multiple of it) converts like 0.
void HSVToRGB(double hue, double saturation, double value, double& red, double& green, double& blue);
// Hue in [0, 360); hue and saturation are 0 for a grey.
void RGBToHSV(double red, double green, double blue, double& hue, double& saturation, double& value);
