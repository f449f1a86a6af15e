// Develop maths shared by several stages.
#include "develop/develop_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "imageprocess/cpu_features.h"

// The tables have 257 entries and the identity is i x 256, ending at 65536. For i = 128, an input
// of 40000 and an amount of 0.5, the result is halfway from 32768, 36384. Each entry depends only
// on its own input, so `in` and `out` may be the same table.
void MixCurveTableWithIdentity(const int* in, int* out, double amount) {
    const double a = std::clamp(amount, 0.0, 1.0);
    for (int i = 0; i <= 256; ++i) {
        const double mixed = std::nearbyint(i * 256.0 + (in[i] - i * 256.0) * a);
        out[i] = static_cast<int>(std::clamp(mixed, 0.0, 65536.0));
    }
}

// The limit is the encoded form of linear 0.0031308, about 0.04045. Negative values take the
// linear branch, so pow never sees a negative base; values above 1 are not clamped.
double SRGBToLinear(double x) {
    return x >= 1.055 * std::pow(0.0031308, 1.0 / 2.4) - 0.055 ? std::pow((x + 0.055) / 1.055, 2.4)
                                                               : x / 12.92;
}

namespace {

// The white-point locus: a circle around P0 through P1 (D50), with the arc
// limits of the temperature range on either side of P1.
constexpr double kCentreU = 0.2908708603469424, kCentreV = 0.2441738216225688;
// Equal to the distance from P0 to P1, so D50 lies on the circle and gets temperature 0 and tint
// 0.
constexpr double kRadius = 0.1152083170860998;
constexpr double kD50U = 0.2091553637748627, kD50V = 0.3253867143538941;
// Angles in radians about P0, measured from P1.
constexpr double kWarmLimit = 0.9112704239019943, kCoolLimit = 0.5641336778368691;
constexpr double kSlope = -0.9938493448386377;      // of the line through P0 and P1
constexpr double kTintReach = 0.43399644456773895;  // 0.05 / radius

}  // namespace

// Temperature is the angle along the circle from D50, scaled so that each limit gives 1 or -1.
// Tint is the distance from the circle, positive outside it, scaled so that 0.05 gives 1.
void XYZToTempTint(double x, double y, double z, double* temperature, double* tint) {
    const double denominator = x + 15.0 * y + 3.0 * z;
    // A black (or invalid) white point has no chromaticity: no correction.
    if (!(denominator > 0.0) || !std::isfinite(denominator)) {
        *temperature = 0.0;
        *tint = 0.0;
        return;
    }
    // CIE 1960 u, v coordinates. They are ratios, so the overall brightness of the white point
    // cancels out.
    const double u = 4.0 * x / denominator, v = 6.0 * y / denominator;
    const double du = u - kCentreU, dv = v - kCentreV;
    const double d = std::hypot(du, dv);
    // The centre has no direction to project along. It lies a whole radius inside the circle,
    // beyond the 0.05 limit, hence the full negative tint.
    if (d == 0.0) {
        *temperature = 0.0;
        *tint = -1.0;
        return;
    }
    const double qu = kCentreU + kRadius * du / d, qv = kCentreV + kRadius * dv / d;
    const double chord = std::hypot(qu - kD50U, qv - kD50V);
    // A chord of length c spans an angle of 2 asin(c / 2r). The minimum keeps rounding from
    // pushing the argument above 1, where asin gives NaN.
    double arc = 2.0 * std::asin(std::min(chord / (2.0 * kRadius), 1.0));
    // The chord gives only the size of the angle. Points below the line through P0 and P1 are on
    // the cool side and count as negative.
    if (v - kCentreV - (u - kCentreU) * kSlope < 0.0) arc = -arc;
    double distance;
    if (arc >= -kCoolLimit && arc <= kWarmLimit) {
        distance = d - kRadius;
    } else {
        arc = arc > 0.0 ? kWarmLimit : -kCoolLimit;
        // The end of the arc: P1 turned about P0 (clockwise towards warm).
        const double angle = -arc;
        const double c = std::cos(angle), s = std::sin(angle);
        const double pu = kD50U - kCentreU, pv = kD50V - kCentreV;
        const double eu = c * pu - s * pv, ev = s * pu + c * pv;  // E - P0
        // The white point projected onto the line P0-E, kept within 0.05 of the circle.
        const double along = (du * eu + dv * ev) / (eu * eu + ev * ev);
        // E lies on the circle, so t = 1 means no tint and the distance is (t - 1) x radius: t =
        // 1.2 gives 0.023 and a tint of 0.46. The lower bound keeps t positive, so hypot loses no
        // sign.
        const double t = std::clamp(along, 1.0 - kTintReach, 1.0 + kTintReach);
        distance = std::hypot(t * eu, t * ev) - kRadius;
    }
    *temperature = arc >= 0.0 ? arc / kWarmLimit : arc / kCoolLimit;
    *tint = std::clamp(distance, -0.05, 0.05) / 0.05;
}

// Reflects with the edge sample repeated: for n = 4, -1 gives 0, -2 gives 1, 4 gives 3 and 5 gives
// 2. The loop handles indices several lengths away. `n` must be at least 1, or it would not end.
int MirrorIndex(int i, int n) {
    while (i < 0 || i >= n) i = i < 0 ? -i - 1 : 2 * n - i - 1;
    return i;
}

void SampleTablesBilinear(int width, int height, int cell_count, int row_bytes, const float* const* tables,
                          int count, double x, double y, float* output) {
    if (width < 1 || height < 1 || cell_count < 1 || !tables || !output) return;
    // Narrowing to float comes before the split into cell and fraction; BilinearRowSampler does
    // the same, and both must keep to it to agree.
    const float fxp = static_cast<float>(x), fyp = static_cast<float>(y);
    const float x0 = std::floor(fxp), y0 = std::floor(fyp);
    const float fx = fxp - x0, fy = fyp - y0;
    // Weights in 1/65536 units, truncated: fractions 0.25 and 0.5 give 24576, 8192, 24576, 8192.
    // For other fractions the sum can fall slightly short of 65536.
    const int weights[4] = {
        static_cast<int>((1.0f - fx) * (1.0f - fy) * 65536.0f), static_cast<int>(fx * (1.0f - fy) * 65536.0f),
        static_cast<int>((1.0f - fx) * fy * 65536.0f), static_cast<int>(fx * fy * 65536.0f)};
    const int cx[2] = {MirrorIndex(static_cast<int>(x0), width), MirrorIndex(static_cast<int>(x0) + 1, width)};
    const int cy[2] = {MirrorIndex(static_cast<int>(y0), height), MirrorIndex(static_cast<int>(y0) + 1, height)};
    int64_t offsets[4];
    for (int k = 0; k < 4; ++k) {
        // Bit 1 of k selects the row and bit 0 the column, matching the order of the weights.
        const int row = cy[k >> 1];
        // A negative row_bytes means rows stored bottom up from the base address: with height 3
        // and -64, row 0 starts at byte 128 and row 2 at 0.
        offsets[k] = (row_bytes >= 0 ? int64_t(row) * row_bytes : int64_t(height - 1 - row) * -int64_t(row_bytes)) +
                     int64_t(cx[k & 1]) * cell_count * int64_t(sizeof(float));
    }
    for (int t = 0; t < count; ++t, output += cell_count) {
        const unsigned char* base = reinterpret_cast<const unsigned char*>(tables[t]);
        // A null table leaves its cells of the output unwritten, but the output still moves on, so
        // later tables keep their places.
        if (!base) continue;
        const float* cells[4];
        for (int k = 0; k < 4; ++k) cells[k] = reinterpret_cast<const float*>(base + offsets[k]);
        for (int c = 0; c < cell_count; ++c) {
            const float sum = weights[0] * cells[0][c] + weights[1] * cells[1][c] + weights[2] * cells[2][c] +
                              weights[3] * cells[3][c];
            output[c] = sum * (1.0f / 65536.0f);
        }
    }
}

// Does the column work once for many rows. All checks come before the first assignment, so a
// refused call leaves the earlier state usable.
bool BilinearRowSampler::Prepare(int width, int height, int row_bytes, const float* const* tables, int count,
                                 const double* xs, int n) {
    if (width < 1 || height < 1 || count < 1 || n < 0 || !tables || (n > 0 && !xs)) return false;
    if (std::any_of(tables, tables + count, [](const float* t) { return t == nullptr; })) return false;
    width_ = width, height_ = height, row_bytes_ = row_bytes, count_ = count;
    // Only the pointers are copied; the tables must stay alive and in place until the last call of
    // Row.
    tables_.assign(tables, tables + count);
    left_.resize(size_t(n));
    right_.resize(size_t(n));
    fraction_.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        const float fxp = static_cast<float>(xs[i]);
        const float x0 = std::floor(fxp);
        fraction_[i] = fxp - x0;
        left_[i] = MirrorIndex(static_cast<int>(x0), width);
        right_[i] = MirrorIndex(static_cast<int>(x0) + 1, width);
    }
    return true;
}

// Writes `count_` values for each prepared x, one per table, position after position.
void BilinearRowSampler::Row(double y, float* output) const {
    const float fyp = static_cast<float>(y);
    const float y0 = std::floor(fyp);
    const float fy = fyp - y0;
    const int cy[2] = {MirrorIndex(static_cast<int>(y0), height_), MirrorIndex(static_cast<int>(y0) + 1, height_)};
    int64_t rows[2];
    for (int k = 0; k < 2; ++k)
        rows[k] = row_bytes_ >= 0 ? int64_t(cy[k]) * row_bytes_ : int64_t(height_ - 1 - cy[k]) * -int64_t(row_bytes_);
    const size_t n = fraction_.size();
    size_t i = 0;
    if (ImageProcess::HasCpuFeature(ImageProcess::CPU_FEATURE_AVX2)) {
        // Returns how many positions it has written; the loop below finishes the rest, or does
        // them all without AVX2.
        i = size_t(BilinearRowAvx2(int(n), fraction_.data(), left_.data(), right_.data(), fy, tables_.data(), count_,
                                   rows, output));
        output += i * size_t(count_);
    }
    for (; i < n; ++i, output += count_) {
        // The weights exactly as the single lookup forms them.
        const float fx = fraction_[i];
        const int weights[4] = {
            static_cast<int>((1.0f - fx) * (1.0f - fy) * 65536.0f), static_cast<int>(fx * (1.0f - fy) * 65536.0f),
            static_cast<int>((1.0f - fx) * fy * 65536.0f), static_cast<int>(fx * fy * 65536.0f)};
        const int64_t columns[2] = {int64_t(left_[i]) * int64_t(sizeof(float)),
                                    int64_t(right_[i]) * int64_t(sizeof(float))};
        // No null check is needed here, because Prepare refuses a list with a null table.
        for (int t = 0; t < count_; ++t) {
            const unsigned char* base = reinterpret_cast<const unsigned char*>(tables_[size_t(t)]);
            const float c0 = *reinterpret_cast<const float*>(base + rows[0] + columns[0]);
            const float c1 = *reinterpret_cast<const float*>(base + rows[0] + columns[1]);
            const float c2 = *reinterpret_cast<const float*>(base + rows[1] + columns[0]);
            const float c3 = *reinterpret_cast<const float*>(base + rows[1] + columns[1]);
            const float sum = weights[0] * c0 + weights[1] * c1 + weights[2] * c2 + weights[3] * c3;
            output[t] = sum * (1.0f / 65536.0f);
        }
    }
}

void SampleTableBilinear(int width, int height, int cell_count, int row_bytes, const float* table, double x,
                         double y, float* output) {
    // A null table leaves the output untouched.
    if (table) SampleTablesBilinear(width, height, cell_count, row_bytes, &table, 1, x, y, output);
}
