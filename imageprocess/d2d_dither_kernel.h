// The dither effect's pixel function over a row of premultiplied R, G, B, A
// floats. Per channel k: p = (position + 0.5 + offset) / size; a hash
// n = frac(sin((p.x / 3 + k / 3) 12.9898 + p.y 78.233) 43758.5453) shaped to
// triangular noise d = sign(2n - 1)(sqrt|2n - 1| - 1); the value moves three
// quarters of the way to floor(255 c + d) / 255 (limited to 0..1). Exactly
// black or white pixels and alpha are kept. The sine is evaluated in single
// precision (two-step reduction to [-pi, pi], odd polynomial); the SSE2 and
// AVX2 paths give the scalar path's bits. DitherPixels picks the widest path
// the processor has.
#pragma once

namespace ImageProcess::D2D {

struct DitherRow {
    float offset_x, offset_y;
    float size_x, size_y;  // non-zero
};

// `count` pixels at columns xs of row y, in place.
void DitherPixelsScalar(const DitherRow& row, float* rgba, const int* xs, int count, int y);
void DitherPixelsSse2(const DitherRow& row, float* rgba, const int* xs, int count, int y);
// Only on processors with AVX2.
void DitherPixelsAvx2(const DitherRow& row, float* rgba, const int* xs, int count, int y);
void DitherPixels(const DitherRow& row, float* rgba, const int* xs, int count, int y);

}  // namespace ImageProcess::D2D
