// Bilinear samples of 8- and 16-bit images at a fractional point, for resize,
// defringe, lens correction and the image window's tools. Stateless; called from
// band threads. Rows are addressed through the stride (negative: bottom-up).
#pragma once

namespace ImageProcess {

// Writes every channel of the sample at (x, y) to `out`. Corners outside the
// image are mirrored back into it, or, when `fill` is given, take its samples.
// An image without pixels or size writes nothing.
void SampleBilinear16(int width, int height, int channels, int stride, const void* pixels, double x,
                      double y, unsigned short* out, const unsigned short* fill);
// The same for 8-bit samples, always mirrored.
void SampleBilinear8(int width, int height, int bytes_per_pixel, int stride, const void* pixels,
                     double x, double y, unsigned char* out);

}  // namespace ImageProcess
