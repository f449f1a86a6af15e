// The dither effect's pixel function over a row of premultiplied R, G, B, A
// floats. Per channel k: p = (position + 0.5 + offset) / size; a hash
// n = frac(sin((p.x / 3 + k / 3) 12.9898 + p.y 78.233) 43758.5453) shaped to
// triangular noise d = sign(2n - 1)(sqrt|2n - 1| - 1); the value moves three
// quarters of the way to floor(255 c + d + 0.5) / 255 (limited to 0..1), so that
// rounded to 8 bits every level averages to itself. Exactly
// black or white pixels and alpha are kept. The sine is evaluated in single
// precision (two-step reduction to [-pi, pi], odd polynomial).
//
// The sine's argument is a column term (p.x / 3 + k / 3) 12.9898 plus a row
// term p.y 78.233, added in that order; the column terms depend only on the
// column, so a caller drawing many rows works them out once (DitherColumnTerms)
// and the wide paths take them ready. The SSE2 and AVX2 paths give the bits of
// the scalar reference, which works everything out per pixel.
#pragma once

namespace ImageProcess::D2D {

struct DitherRow {
    float offset_x, offset_y;
    float size_x, size_y;  // non-zero
};

// The three column terms of each pixel of a call, one plane per channel.
struct DitherColumns {
    const float* term[3];
};

// The row term of row y.
float DitherRowTerm(const DitherRow& row, int y);
// The column terms of columns xs into three planes of `count` floats at out,
// out + count and out + 2 count.
void DitherColumnTerms(const DitherRow& row, const int* xs, int count, float* out);

// The reference: `count` pixels at columns xs of row y, in place.
void DitherPixelsScalar(const DitherRow& row, float* rgba, const int* xs, int count, int y);
// The same from ready terms; the AVX2 one only on processors with AVX2.
void DitherPixelsSse2(float row_term, const DitherColumns& columns, float* rgba, int count);
void DitherPixelsAvx2(float row_term, const DitherColumns& columns, float* rgba, int count);
// The widest path the processor has.
void DitherPixels(float row_term, const DitherColumns& columns, float* rgba, int count);

}  // namespace ImageProcess::D2D
