// Develop maths shared by several stages and by the application: tone-curve
// mixing, sRGB decoding, white point to temperature and tint, and the bilinear
// sampler of float tables. Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <vector>

// out[i] = round(i x 256 + (in[i] - i x 256) x clamp(amount, 0, 1)), clamped to
// 0..65536, for the 257 entries of a curve table.
void MixCurveTableWithIdentity(const int* in, int* out, double amount);

// The sRGB decoding of x (0..1).
double SRGBToLinear(double x);

// A white point (CIE XYZ) to the normalised white-balance pair, both -1..1:
// temperature along the white-point locus (a circle in the CIE 1960 uv plane
// through D50, positive towards warmer whites), tint the distance off it in
// units of 0.05 (positive outside the circle).
void XYZToTempTint(double x, double y, double z, double* temperature, double* tint);

// Index i mirrored into 0..n-1 (-1 -> 0, n -> n - 1), as the table lookups below take it.
int MirrorIndex(int i, int n);

// Bilinear lookup of a cell of `cell_count` floats in a width x height table at
// (x, y): indices outside the table are mirrored (-1 -> 0, n -> n - 1), weights
// in 1/65536. A negative row-byte count addresses the rows bottom-up.
void SampleTableBilinear(int width, int height, int cell_count, int row_bytes, const float* table, double x,
                         double y, float* output);
// The same lookup in `count` tables of one shape at once (the weights and cells are
// worked out once): table t's cell goes to output[t x cell_count ...]; a null table
// leaves its cell alone.
void SampleTablesBilinear(int width, int height, int cell_count, int row_bytes, const float* const* tables,
                          int count, double x, double y, float* output);

// SampleTablesBilinear of one-float cells at many x positions and one y at a time,
// with the same bits: the columns' cells and fractions are worked out once, for
// every row of a band, rather than once per pixel.
// BilinearRowSampler's row on AVX2 for the first n - n % 8 positions (the count
// returned): fraction, left and right column per position; `rows` the byte offsets of
// the two rows read in every table.
int BilinearRowAvx2(int n, const float* fraction, const int* left, const int* right, float fy,
                    const float* const* tables, int count, const int64_t rows[2], float* output);

class BilinearRowSampler {
public:
    // The tables (one shape, `count` of them, none null) and the n x positions.
    // False for an unusable shape.
    bool Prepare(int width, int height, int row_bytes, const float* const* tables, int count, const double* xs,
                 int n);
    // output[i x count + t]: table t at (xs[i], y), for every position.
    void Row(double y, float* output) const;

private:
    int width_ = 0, height_ = 0, row_bytes_ = 0, count_ = 0;
    std::vector<const float*> tables_;
    std::vector<int> left_, right_;
    std::vector<float> fraction_;
};
