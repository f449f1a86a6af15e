// Table formulas of ip.dat (see the header for what each holds).
#include "tools/datapack_tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace datapack {
namespace {

// Computes lookup tables and grain textures from closed formulas and seeded random numbers, then
// packs them into one binary blob. BuildTables turns the curves, the white-balance grid and the
// noise into byte vectors keyed by table id; BuildDataPack calls it and lays those bytes out
// behind a 12-byte header, with the index at the end. Each random generator is local and starts
// from a fixed seed, so no table depends on the order in which the others are built.
constexpr int kLevels = 65536;
constexpr int kGrainSide = 512;

template <typename T>
std::vector<uint8_t> Bytes(const std::vector<T>& values) {
    std::vector<uint8_t> out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.data(), out.size());  // little-endian host
    return out;
}

// Samples f at 65536 evenly spaced points of 0..1, both ends included. The clamp comes before the
// cast because a value outside 0..65535 would not fit uint16_t. For x * x, entry 32768 is
// 16384.25, stored as 16384.
template <typename F>
std::vector<uint16_t> Curve16(F f) {
    std::vector<uint16_t> t(kLevels);
    for (int i = 0; i < kLevels; ++i)
        t[i] = static_cast<uint16_t>(std::clamp(std::nearbyint(65535.0 * f(i / 65535.0)), 0.0, 65535.0));
    return t;
}

double Smoothstep(double t) { return (3.0 - 2.0 * t) * t * t; }

double SrgbDecode(double v) { return v >= 0.0404499 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92; }

// The develop's filmic curve: its constants are single-precision values.
constexpr double kA = 2.51f, kB = 0.03f, kC = 0.59f, kD = 0.14f;
constexpr double kMaxWhite = 7.241657;

// Finds the k for which y = x(Ax + B) / (kx^2 + Cx + D) reaches 1 at x = w. For w = 2 this is
// (5.05 * 2 - 0.14 - 1.18) / 4 = 2.195.
double FilmicK(double w) { return ((kA * w + kB) * w - kD - kC * w) / (w * w); }

// Takes the positive root of qx^2 + (B - Cy)x - Dy = 0, the same curve solved for x. It needs q
// above 0, which holds for y in 0..1 and a k made from a w of at least 1. For y = 1 and k = 2.195,
// q is 0.315 and the result (0.7 + 0.56) / 0.63 = 2.
double InverseFilmic(double y, double k) {
    const double q = kA - k * y;
    return (std::sqrt((kC * y - kB) * (kC * y - kB) + 4 * kD * y * q) + kC * y - kB) / (2 * q);
}

// Inverts the curve, then takes the exposure gain out again. With exposure 1 the gain and the
// white are both 2, so the last entry is 2 / 2 = 1.
std::vector<float> PreTone(double exposure) {
    const double gain = std::exp2(exposure);
    const double k = FilmicK(std::clamp(gain, 1.0, kMaxWhite));
    std::vector<float> t(kLevels);
    for (int i = 0; i < kLevels; ++i)
        t[i] = static_cast<float>(InverseFilmic(SrgbDecode(i / 65535.0), k) / gain);
    return t;
}

// ---------------------------------------------------------------- white balance

using Mat3 = double[3][3];

// Writes out while still reading in, so the two must be different arrays.
void Apply(const Mat3 m, const double in[3], double out[3]) {
    for (int r = 0; r < 3; ++r) out[r] = m[r][0] * in[0] + m[r][1] * in[1] + m[r][2] * in[2];
}

// ROMM RGB (linear CameraRGB) to XYZ D50, and the develop's matrices to the
// Bradford cone space (M1) and back (M2).
constexpr Mat3 kRommToXyz = {{0.7976404428482056, 0.1351940631866455, 0.03135059401392937},
                             {0.2880277633666992, 0.7118865847587585, 0.00008565736061427742},
                             {0.0, 0.0, 0.8251373767852783}};
constexpr Mat3 kM1 = {{0.7906985, 0.3106588, -0.1050924},
                      {-0.1048543, 1.1183951, 0.0069101},
                      {0.0112983, -0.0435052, 0.8507751}};
constexpr Mat3 kM2 = {{1.2184247, -0.3324845, 0.1532070},
                      {0.1142963, 0.8626667, 0.0071118},
                      {-0.0103361, 0.0485287, 1.1737278}};

// The white-point model: a circle in the CIE 1960 uv plane through D50 (P1);
// temperature is the arc from P1 scaled to -1..1, tint the distance off the
// circle in units of 0.05.
constexpr double kP0u = 0.2908708603469424, kP0v = 0.2441738216225688;
constexpr double kRadius = 0.1152083170860998;
constexpr double kP1u = 0.2091553637748627, kP1v = 0.3253867143538941;
constexpr double kArcWarm = 0.9112704239019943, kArcCool = 0.5641336778368691;

// Turns the vector from the centre P0 to P1 by the temperature's arc in radians, stretches it by
// the tint, and converts uv to xy and then to XYZ with Y = 1. Temperature 0 and tint 0 give P1
// itself, x about 0.3457 and y about 0.3585.
void WhiteOfModel(double temperature, double tint, double xyz[3]) {
    const double b = temperature >= 0 ? temperature * kArcWarm : temperature * kArcCool;
    // Positive arcs turn clockwise from P1.
    const double c = std::cos(-b), s = std::sin(-b);
    const double du = kP1u - kP0u, dv = kP1v - kP0v;
    const double scale = (kRadius + 0.05 * tint) / kRadius;
    const double u = kP0u + (c * du - s * dv) * scale;
    const double v = kP0v + (s * du + c * dv) * scale;
    const double denominator = 2 * u - 8 * v + 4;
    const double x = 3 * u / denominator, y = 2 * v / denominator;
    xyz[0] = x / y;
    xyz[1] = 1.0;
    xyz[2] = (1 - x - y) / y;
}

// Divides the adjugate by the determinant; the cyclic indices bring the cofactor signs with them.
// A determinant of exactly 0 returns false and leaves out unwritten.
bool Invert(const Mat3 a, Mat3 out) {
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    if (det == 0) return false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = (a[(c + 1) % 3][(r + 1) % 3] * a[(c + 2) % 3][(r + 2) % 3] -
                         a[(c + 1) % 3][(r + 2) % 3] * a[(c + 2) % 3][(r + 1) % 3]) / det;
    return true;
}

std::vector<float> WhiteBalanceGrid() {
    Mat3 xyz_to_romm;
    Invert(kRommToXyz, xyz_to_romm);
    const double ones[3] = {1, 1, 1};
    double d50_cone[3];
    Apply(kM1, ones, d50_cone);
    std::vector<float> grid(256 * 256 * 4);
    for (int row = 0; row < 256; ++row) {
        for (int column = 0; column < 256; ++column) {
            double xyz[3], rgb[3], cone[3], gain[3];
            // Maps 0..255 to -1..1 with both ends exact. Zero falls between two cells: 127 gives
            // -0.0039 and 128 gives +0.0039.
            WhiteOfModel(column / 127.5 - 1.0, row / 127.5 - 1.0, xyz);
            Apply(xyz_to_romm, xyz, rgb);
            Apply(kM1, rgb, cone);
            for (int k = 0; k < 3; ++k) gain[k] = d50_cone[k] / cone[k];
            // A white input after the gains: its largest channel sets how far
            // near-white pixels are scaled down.
            double white[3], balanced[3];
            for (int k = 0; k < 3; ++k) white[k] = d50_cone[k] * gain[k];
            Apply(kM2, white, balanced);
            const double peak = std::max({balanced[0], balanced[1], balanced[2]});
            float* cell = &grid[(size_t(row) * 256 + column) * 4];
            for (int k = 0; k < 3; ++k) cell[k] = static_cast<float>(gain[k]);
            cell[3] = static_cast<float>(peak > 1.0 ? 1.0 / peak : 1.0);
        }
    }
    return grid;
}

// ---------------------------------------------------------------- grain

// splitmix64: a small generator whose sequence is fixed by its seed.
struct Random {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 53 bits plus a half, times 2^-53. The half keeps the result above 0, so the
    // logarithm in Gaussian stays finite.
    double Uniform() { return ((Next() >> 11) + 0.5) * (1.0 / 9007199254740992.0); }
    double Gaussian() {
        return std::sqrt(-2.0 * std::log(Uniform())) * std::cos(6.283185307179586 * Uniform());
    }
};

// White noise blurred with a Gaussian that wraps around the edges (so tiles
// meet without a seam), scaled to unit deviation.
std::vector<double> PeriodicNoise(uint64_t seed, double sigma) {
    const int n = kGrainSide;
    Random random{seed};
    std::vector<double> noise(size_t(n) * n);
    for (double& v : noise) v = random.Gaussian();
    // Sigma 0.7 gives radius 3, sigma 1.8 gives 6. The weights need no normalising because the
    // final scaling to unit deviation cancels a common factor.
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> kernel(2 * radius + 1);
    for (int i = -radius; i <= radius; ++i) kernel[i + radius] = std::exp(-0.5 * i * i / (sigma * sigma));
    std::vector<double> pass(noise.size());
    // Two one-dimensional passes do the work of a two-dimensional blur. The swap after each pass
    // hands the rows' result to the columns and leaves the final one in noise.
    for (int horizontal = 1; horizontal >= 0; --horizontal) {
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                double sum = 0;
                for (int i = -radius; i <= radius; ++i) {
                    const int xx = horizontal ? (x + i + n) % n : x;
                    const int yy = horizontal ? y : (y + i + n) % n;
                    sum += kernel[i + radius] * noise[size_t(yy) * n + xx];
                }
                pass[size_t(y) * n + x] = sum;
            }
        }
        noise.swap(pass);
    }
    double mean = 0, square = 0;
    for (double v : noise) mean += v;
    mean /= double(noise.size());
    for (double v : noise) square += (v - mean) * (v - mean);
    const double deviation = std::sqrt(square / double(noise.size()));
    for (double& v : noise) v = (v - mean) / deviation;
    return noise;
}

// Grain deviation: 8 % of the full scale.
constexpr double kGrainDeviation = 0.08;

// T must be able to hold full. For 8 bits one deviation is 0.08 * 255 = 20.4, so noise of 1 gives
// 147.4, stored as 147; the clamp acts only beyond about six deviations.
template <typename T>
std::vector<T> GrainTexture(const std::vector<double>& noise, double full, double mid) {
    std::vector<T> t(noise.size());
    for (size_t i = 0; i < noise.size(); ++i)
        t[i] = static_cast<T>(std::clamp(std::nearbyint(mid + kGrainDeviation * full * noise[i]), 0.0, full));
    return t;
}

// One draw per texel, cut to its low bits. Given the same seed, the 8-bit table therefore holds
// the low bytes of the 16-bit one, and both read the same low two bits.
template <typename T>
std::vector<T> Orientations(uint64_t seed) {
    Random random{seed};
    std::vector<T> t(size_t(kGrainSide) * kGrainSide);
    for (T& v : t) v = static_cast<T>(random.Next());
    return t;
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutLe64(std::vector<uint8_t>& out, uint64_t v) {
    PutLe32(out, uint32_t(v));
    PutLe32(out, uint32_t(v >> 32));
}

}  // namespace

std::map<uint32_t, std::vector<uint8_t>> BuildTables() {
    std::map<uint32_t, std::vector<uint8_t>> tables;
    {
        std::vector<float> f(kLevels);
        constexpr double delta = 6.0 / 29.0;
        for (int i = 0; i < kLevels; ++i) {
            const double t = i / 65535.0;
            f[i] = static_cast<float>(t > delta * delta * delta ? std::cbrt(t)
                                                                 : t / (3 * delta * delta) + 4.0 / 29.0);
        }
        tables[100] = Bytes(f);
    }
    tables[101] = Bytes(WhiteBalanceGrid());
    // Zero has no logarithm and maps to 0. Entry 1 already jumps to 12927, as (log10(1 / 65535) +
    // 6) / 6 is about 0.197.
    tables[103] = Bytes(Curve16([](double y) {
        return y <= 0 ? 0.0 : std::clamp((std::log10(std::max(y, 1e-6)) + 6.0) / 6.0, 0.0, 1.0);
    }));
    {
        std::vector<float> log_y(kLevels);
        for (int i = 0; i < kLevels; ++i) log_y[i] = static_cast<float>(i * 6.0 / 65535.0 - 6.0);
        tables[106] = Bytes(log_y);
    }
    tables[205] = Bytes(Curve16(Smoothstep));
    {
        std::vector<uint8_t> falloff(256);
        for (int i = 0; i < 256; ++i)
            falloff[i] = static_cast<uint8_t>(std::nearbyint(255.0 * (1.0 - Smoothstep(i / 255.0))));
        tables[208] = falloff;
    }
    tables[209] = Bytes(Curve16([](double x) { return 1.0 - Smoothstep(x); }));
    tables[249] = Bytes(Curve16([](double x) { return 1.0 - (1.0 - x) * (1.0 - x); }));
    tables[251] = Bytes(Curve16([](double x) { return x * x; }));
    {
        std::vector<float> decode(kLevels);
        for (int i = 0; i < kLevels; ++i) decode[i] = static_cast<float>(SrgbDecode(i / 65535.0));
        tables[300] = Bytes(decode);
    }
    tables[301] = Bytes(PreTone(1.0));
    tables[302] = Bytes(PreTone(std::log2(kMaxWhite)));

    const std::vector<double> fine = PeriodicNoise(0x4C56475241494E41ull, 0.7);
    const std::vector<double> rough = PeriodicNoise(0x4C56475241494E42ull, 1.8);
    tables[400] = Bytes(Orientations<uint8_t>(0x4C564F5249454E54ull));
    tables[401] = Bytes(Orientations<uint16_t>(0x4C564F5249454E54ull));
    tables[402] = Bytes(GrainTexture<uint8_t>(fine, 255, 127));
    tables[403] = Bytes(GrainTexture<uint16_t>(fine, 65535, 32767));
    tables[404] = Bytes(GrainTexture<uint8_t>(rough, 255, 127));
    tables[405] = Bytes(GrainTexture<uint16_t>(rough, 65535, 32767));
    return tables;
}

// The index is gathered apart while the blobs are appended, because its offset is known only after
// the last blob. An entry is 16 bytes: id, offset from the start of the pack, size. No entry count
// is stored.
std::vector<uint8_t> BuildDataPack() {
    const std::map<uint32_t, std::vector<uint8_t>> tables = BuildTables();
    std::vector<uint8_t> pack;
    PutLe32(pack, 0x646E7A6Bu);  // "kznd"
    PutLe64(pack, 0);             // index offset, set below
    std::vector<uint8_t> index;
    for (const auto& [id, bytes] : tables) {
        PutLe32(index, id);
        // Must come before the insert below, while the pack's size is still this blob's start: 12
        // for the first table, 12 + 262144 = 262156 for the second.
        PutLe64(index, pack.size());
        PutLe32(index, static_cast<uint32_t>(bytes.size()));
        pack.insert(pack.end(), bytes.begin(), bytes.end());
    }
    const uint64_t index_offset = pack.size();
    for (int i = 0; i < 8; ++i) pack[4 + i] = uint8_t(index_offset >> (8 * i));
    pack.insert(pack.end(), index.begin(), index.end());
    return pack;
}

}  // namespace datapack
