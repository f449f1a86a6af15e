// The tables of the built ip.dat, read back through the data pack reader:
// each has the size and layout its reader expects, and the content that
// makes its reader's pictures right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "imageprocess/data_pack.h"
#include "tools/datapack_tables.h"

namespace {

// The pack is opened and loaded once for the suite, and its tests share the one reader. They only
// read from it, through copies or sizes, so their order does not matter.
class PackTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        reader_ = new DataPackReader;
        ASSERT_TRUE(reader_->Open(LUMIVUE_IP_DAT));
        ASSERT_TRUE(reader_->LoadAll());
    }
    static void TearDownTestSuite() { delete reader_; }

    // The bytes are copied into a vector of the wanted type, so the table's alignment in the pack
    // does not matter. A missing table gives an empty vector, which is why the tests assert the
    // size before they index.
    template <typename T>
    static std::vector<T> Table(uint32_t id) {
        uint32_t size = 0;
        const uint8_t* bytes = reader_->GetData(id, &size);
        if (!bytes) return {};
        std::vector<T> values(size / sizeof(T));
        std::memcpy(values.data(), bytes, values.size() * sizeof(T));
        return values;
    }
    static uint32_t Size(uint32_t id) {
        uint32_t size = 0;
        return reader_->GetData(id, &size) ? size : 0;
    }

    static DataPackReader* reader_;
};
DataPackReader* PackTables::reader_ = nullptr;

// Linear light 0..1 to the sRGB value 0..1, with the straight segment near black.
double SrgbEncode(double y) { return y < 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 1 / 2.4) - 0.055; }

// The literals are floats widened to double, so the curve uses the values a float holds and not
// the exact decimals.
constexpr double kA = 2.51f, kB = 0.03f, kC = 0.59f, kD = 0.14f;
// Solves Filmic(w, k) = 1 for k, so that the curve reaches full white exactly at w. For w = 2 it
// gives (10.04 + 0.06 - 0.14 - 1.18) / 4, about 2.195.
double FilmicK(double w) { return ((kA * w + kB) * w - kD - kC * w) / (w * w); }
double Filmic(double x, double k) { return x * (kA * x + kB) / (x * (k * x + kC) + kD); }

TEST(DataPackFile, TheGeneratorWritesTheSameBytesTwiceAndTheBuildHasThem) {
    const std::vector<uint8_t> first = datapack::BuildDataPack();
    const std::vector<uint8_t> second = datapack::BuildDataPack();
    // Compared as a bool, so that a mismatch does not print whole packs.
    EXPECT_TRUE(first == second);
    std::ifstream file(LUMIVUE_IP_DAT, std::ios::binary);
    const std::vector<uint8_t> built((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(built == first);
}

// Sizes are in bytes. Table 101 is a grid of 256 rows of 256 cells with four floats each, hence
// 4096 bytes a row. A missing table counts as 0 bytes and fails here.
TEST_F(PackTables, EachTableHasTheSizeItsReaderExpects) {
    struct Case {
        uint32_t id;
        uint32_t bytes;
    } cases[] = {
        {100, 65536 * 4}, {101, 256 * 4096}, {103, 65536 * 2}, {106, 65536 * 4},
        {205, 65536 * 2}, {208, 256},        {209, 65536 * 2}, {249, 65536 * 2},
        {251, 65536 * 2}, {300, 65536 * 4},  {301, 65536 * 4}, {302, 65536 * 4},
        {400, 512 * 512}, {402, 512 * 512},  {404, 512 * 512},  {401, 512 * 512 * 2},
        {403, 512 * 512 * 2}, {405, 512 * 512 * 2},
    };
    for (const Case& c : cases) EXPECT_EQ(Size(c.id), c.bytes) << c.id;
}

TEST_F(PackTables, LabCompandingIsTheCieFunction) {
    const std::vector<float> f = Table<float>(100);
    ASSERT_EQ(f.size(), 65536u);
    EXPECT_NEAR(f[0], 4.0 / 29, 1e-7);
    EXPECT_FLOAT_EQ(f[65535], 1.0f);
    // Strictly rising, so no two inputs share a value.
    for (int i = 1; i < 65536; ++i) ASSERT_GT(f[i], f[i - 1]) << i;
    // Both branches meet at t = (6/29)^3 (index 580.4), and above it f^3 = t.
    EXPECT_NEAR(f[581] - f[580], f[582] - f[581], 1e-6);
    for (int i : {581, 5000, 30000, 65535}) EXPECT_NEAR(std::pow(f[i], 3.0), i / 65535.0, 1e-6) << i;
    // Every entry is the function itself, rounded once to a float: select by colour reads
    // it in place of the cube root.
    constexpr double delta = 6.0 / 29.0;
    for (int i = 0; i < 65536; ++i) {
        const double t = i / 65535.0;
        const double exact = t > delta * delta * delta ? std::cbrt(t) : t / (3 * delta * delta) + 4.0 / 29.0;
        // 2^-24 of the value is the most that a single rounding to a float can be off.
        ASSERT_LE(std::fabs(f[i] - exact), std::fabs(exact) * 0x1p-24) << i;
    }
}

// Table 103 turns a linear luminance into a code spread evenly over six decades, and table 106
// turns a code into its log10, from -6 to 0. A luminance of 0.001 has the log -3 and so falls in
// the middle of the codes.
TEST_F(PackTables, LuminanceEncodingAndItsInverseAgree) {
    const std::vector<uint16_t> encode = Table<uint16_t>(103);
    const std::vector<float> log_y = Table<float>(106);
    ASSERT_EQ(encode.size(), 65536u);
    ASSERT_EQ(log_y.size(), 65536u);
    EXPECT_EQ(encode[0], 0);
    EXPECT_EQ(encode[65535], 65535);
    EXPECT_FLOAT_EQ(log_y[0], -6.0f);
    EXPECT_FLOAT_EQ(log_y[65535], 0.0f);
    // Starts at 1 because each entry is compared with the one before and 0 has no logarithm.
    for (int i = 1; i < 65536; ++i) {
        // Equal neighbours are allowed: above an index of about 65535 / (6 ln 10) = 4743 one step
        // of luminance moves the code by less than one.
        ASSERT_GE(encode[i], encode[i - 1]) << i;
        ASSERT_GT(log_y[i], log_y[i - 1]) << i;
        // The tone domain of an encoded luminance is its log10 within half an
        // encoding step (6 / 65535 / 2).
        ASSERT_NEAR(log_y[encode[i]], std::log10(i / 65535.0), 3 / 65535.0 + 1e-6) << i;
    }
}

TEST_F(PackTables, RampsAndCurvesAreMonotoneWithFixedEnds) {
    const std::vector<uint16_t> ramp = Table<uint16_t>(205);
    const std::vector<uint16_t> split = Table<uint16_t>(209);
    const std::vector<uint8_t> split8 = Table<uint8_t>(208);
    const std::vector<uint16_t> brighten = Table<uint16_t>(249);
    const std::vector<uint16_t> darken = Table<uint16_t>(251);
    ASSERT_EQ(ramp.size(), 65536u);
    EXPECT_EQ(ramp[0], 0);
    EXPECT_EQ(ramp[65535], 65535);
    EXPECT_EQ(split[0], 65535);
    EXPECT_EQ(split[65535], 0);
    EXPECT_EQ(split8[0], 255);
    EXPECT_EQ(split8[255], 0);
    for (int i = 1; i < 65536; ++i) {
        ASSERT_GE(ramp[i], ramp[i - 1]);
        ASSERT_LE(split[i], split[i - 1]);
        ASSERT_GE(brighten[i], brighten[i - 1]);
        ASSERT_GE(darken[i], darken[i - 1]);
        // Brightening may never fall below the identity and darkening may never rise above it.
        ASSERT_GE(brighten[i], i);
        ASSERT_LE(darken[i], i);
        // Two neighbouring colour ranges share their weight: the ramp read
        // from both ends sums to full.
        ASSERT_NEAR(ramp[i] + ramp[65535 - i], 65535, 1) << i;
        // The vignetting falloff is the smoothstep, to the nearest level.
        const double t = i / 65535.0;
        ASSERT_LE(std::fabs(ramp[i] - 65535 * t * t * (3 - 2 * t)), 0.5 + 1e-9) << i;
    }
    for (int i = 1; i < 256; ++i) ASSERT_LE(split8[i], split8[i - 1]);
    // 255 * 257 = 65535, so i * 257 is the 16-bit place of an 8-bit index and dividing by 257
    // brings the value back. The tolerance is half a level and a little slack.
    for (int i = 0; i < 256; ++i) EXPECT_NEAR(split8[i], split[i * 257] / 257.0, 0.51) << i;
    EXPECT_EQ(brighten[0], 0);
    EXPECT_EQ(brighten[65535], 65535);
    EXPECT_EQ(darken[65535], 65535);
}

TEST_F(PackTables, SrgbDecodeInvertsTheEncodeWithinOneLevel) {
    const std::vector<float> decode = Table<float>(300);
    ASSERT_EQ(decode.size(), 65536u);
    for (int v = 0; v < 65536; ++v) {
        // One level here is one 16-bit step, and the strict rise below keeps any two codes from
        // decoding to the same light.
        ASSERT_NEAR(SrgbEncode(decode[v]) * 65535, v, 1.0) << v;
        if (v) {
            ASSERT_GT(decode[v], decode[v - 1]);
        }
    }
}

// The hue-preserving mapping shared by the pre-tone and the display tone map.
void HueMapping(const double a[3], double f, double g, double c_in, double c_out, double out[3]) {
    // Ties go to the lower channel for the largest value. The smallest is then looked for among
    // the other two only, so the two indices differ even for a grey.
    const int max = a[0] >= a[1] && a[0] >= a[2] ? 0 : a[1] >= a[2] ? 1 : 2;
    const int o1 = (max + 1) % 3, o2 = (max + 2) % 3;
    const int min = a[o1] < a[o2] || (a[o1] == a[o2] && o1 < o2) ? o1 : o2;
    // The indices 0, 1 and 2 add up to 3, so what is left is the middle channel.
    const int mid = 3 - max - min;
    // The floors keep the divisions and logarithms below finite when a channel or a mapped value
    // is 0.
    const double amin = std::max(a[min], c_in), amid = std::max(a[mid], c_in), amax = std::max(a[max], c_in);
    const double fc = std::max(f, c_out), gc = std::max(g, c_out);
    // The exponent makes a power curve pass through both mapped ends, and the middle channel is
    // read off it. With inputs 0.8, 0.4, 0.2 and the ends mapped to g = 0.16 and f = 0.01, it is
    // log(1/16) / log(1/4) = 2, so the middle becomes 0.16 * 0.5^2 = 0.04. Equal ends would divide
    // by log 1 = 0, hence the fixed 1.
    const double e = amin == amax ? 1.0 : std::log(fc / gc) / std::log(amin / amax);
    // The ends keep their unfloored values; the floors serve only the middle channel.
    out[min] = f;
    out[max] = g;
    out[mid] = gc * std::pow(amid / amax, e);
}

// A neutral develop of a pre-toned sRGB image returns the source: the
// pre-tone tables followed by the default tone curve (exposure 1, white 1;
// for HDR images the HDR exposure) and the sRGB encoding give back every grey
// and the colours of a chart within one 8-bit level.
TEST_F(PackTables, PreToneThenNeutralDevelopReturnsTheSource) {
    // Table 300 decodes each channel for both cases. Tables 301 and 302 hold the pre-tone for a
    // gain of 2 and of 7.241657.
    const std::vector<float> t1 = Table<float>(300);
    for (uint32_t id : {301u, 302u}) {
        const std::vector<float> t2 = Table<float>(id);
        ASSERT_EQ(t2.size(), 65536u);
        const double gain = id == 301 ? 2.0 : 7.241657;
        // The white of the curve is the gain itself for both tables, so the last tone entry, where
        // i * gain / 65535 equals the gain, comes out as 1.
        const double k = FilmicK(std::min(gain, 7.241657));
        std::vector<double> tone(65536);
        for (int i = 0; i < 65536; ++i) tone[i] = std::min(Filmic(i * gain / 65535.0, k), 1.0);
        // Runs one 16-bit colour through both stages: decode and pre-tone, rounding to 16 bits,
        // tone curve, sRGB encoding. The result is on the 0..65535 scale of the input.
        auto develop = [&](const int v[3], double out[3]) {
            const double a[3] = {t1[v[0]], t1[v[1]], t1[v[2]]};
            double pre[3];
            const int vmin = std::min({v[0], v[1], v[2]}), vmax = std::max({v[0], v[1], v[2]});
            // A grey takes the table value directly; other colours map only their smallest and
            // largest channel through the table.
            if (vmin == vmax) pre[0] = pre[1] = pre[2] = t2[v[0]];
            else HueMapping(a, t2[vmin], t2[vmax], 7.6295e-6, 3.5504e-5, pre);
            int w[3];
            // The tone curve is a table here, so the pre-toned value is rounded and clamped to a
            // valid index, as a 16-bit image would hold it.
            for (int c = 0; c < 3; ++c) w[c] = int(std::clamp(std::nearbyint(pre[c] * 65535), 0.0, 65535.0));
            const double b[3] = {w[0] / 65535.0, w[1] / 65535.0, w[2] / 65535.0};
            const int wmin = std::min({w[0], w[1], w[2]}), wmax = std::max({w[0], w[1], w[2]});
            double lin[3];
            if (wmin == wmax) lin[0] = lin[1] = lin[2] = tone[w[0]];
            else HueMapping(b, tone[wmin], tone[wmax], 0.001, 0.00023123578, lin);
            for (int c = 0; c < 3; ++c) out[c] = SrgbEncode(lin[c]) * 65535;
        };
        for (int v = 0; v < 65536; ++v) {
            ASSERT_GE(t2[v], 0.0f);
            const int grey[3] = {v, v, v};
            double out[3];
            develop(grey, out);
            // The three channels of a grey are equal, so one is enough. 257 is one 8-bit level on
            // the 16-bit scale.
            ASSERT_NEAR(out[0], v, 257.0) << id << " grey " << v;
        }
        const int chart[][3] = {{115, 82, 68},  {194, 150, 130}, {98, 122, 157}, {87, 108, 67},
                                {214, 126, 44}, {80, 91, 166},   {193, 90, 99},  {8, 133, 161},
                                {231, 199, 31}, {56, 61, 150},   {255, 0, 0},    {10, 250, 120}};
        for (const auto& colour : chart) {
            // The chart is in 8-bit values; 115 becomes 115 * 257 = 29555.
            const int v[3] = {colour[0] * 257, colour[1] * 257, colour[2] * 257};
            double out[3];
            develop(v, out);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], v[c], 257.0) << id << " channel " << c;
        }
    }
}

// The develop's white-point model (temperature and tint of a white point).
void XyzToTempTint(double x, double y, double z, double& temperature, double& tint) {
    // The CIE 1960 u and v of the white. A white with x + 15y + 3z = 0 would divide by zero, so
    // black must not be passed in.
    const double u = 4 * x / (x + 15 * y + 3 * z), v = 6 * y / (x + 15 * y + 3 * z);
    const double p0u = 0.2908708603469424, p0v = 0.2441738216225688, r = 0.1152083170860998;
    const double p1u = 0.2091553637748627, p1v = 0.3253867143538941;
    // Temperatures lie along a circle of radius r around p0. The point is moved onto that circle
    // along the line from its centre, and d tells how far out it was.
    const double d = std::hypot(u - p0u, v - p0v);
    const double qu = p0u + r * (u - p0u) / d, qv = p0v + r * (v - p0v) / d;
    // A chord of length c spans the angle 2 asin(c / 2r), here from p1, the point of temperature
    // 0, to the projected point.
    double b = 2 * std::asin(std::hypot(qu - p1u, qv - p1v) / (2 * r));
    // The chord gives no direction. The sign comes from the side of the line through p0 and p1 on
    // which the white lies.
    if (v - p0v - (u - p0u) * -0.9938493448386377 < 0) b = -b;
    // The two directions have scales of their own, so that each angle maps to 1 at its own end.
    temperature = b >= 0 ? b / 0.9112704239019943 : b / 0.5641336778368691;
    // The tint is the distance off the circle, positive outside: 0.01 outside gives 0.2, and
    // anything from 0.05 on is held at 1.
    tint = std::clamp(d - r, -0.05, 0.05) / 0.05;
}

// SampleTableBilinear of the develop (mirrored edges).
void SampleGrid(const std::vector<float>& grid, double x, double y, double out[4]) {
    // floor and not a cast, because a coordinate just below 0 has to give cell -1.
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto at = [&](int cx, int cy, int k) {
        // Mirrors with the edge cell repeated: -1 reads cell 0 and 256 reads cell 255. One
        // reflection is enough for coordinates near the grid.
        cx = cx < 0 ? -cx - 1 : cx > 255 ? 511 - cx : cx;
        cy = cy < 0 ? -cy - 1 : cy > 255 ? 511 - cy : cy;
        return double(grid[(size_t(cy) * 256 + cx) * 4 + k]);
    };
    for (int k = 0; k < 4; ++k)
        out[k] = (1 - fx) * (1 - fy) * at(x0, y0, k) + fx * (1 - fy) * at(x0 + 1, y0, k) +
                 (1 - fx) * fy * at(x0, y0 + 1, k) + fx * fy * at(x0 + 1, y0 + 1, k);
}

// Automatic white balance measures a white, turns it into temperature t and
// tint u, and the tone stage samples the grid at ((1 + t) 127.5, (1 + u) 127.5)
// (the panel stores -t): the gains then make that white neutral.
TEST_F(PackTables, WhiteBalanceGainsNeutraliseTheWhiteOfTheirCell) {
    const std::vector<float> grid = Table<float>(101);
    ASSERT_EQ(grid.size(), 256u * 256 * 4);
    const double romm[3][3] = {{0.7976404428482056, 0.1351940631866455, 0.03135059401392937},
                               {0.2880277633666992, 0.7118865847587585, 0.00008565736061427742},
                               {0, 0, 0.8251373767852783}};
    const double m1[3][3] = {{0.7906985, 0.3106588, -0.1050924},
                             {-0.1048543, 1.1183951, 0.0069101},
                             {0.0112983, -0.0435052, 0.8507751}};
    const double m2[3][3] = {{1.2184247, -0.3324845, 0.1532070},
                             {0.1142963, 0.8626667, 0.0071118},
                             {-0.0103361, 0.0485287, 1.1737278}};
    // Whites in linear CameraRGB: tungsten-like, daylight-like, greenish, magenta.
    const double whites[][3] = {{1.0, 0.62, 0.28}, {0.82, 0.9, 1.0}, {0.7, 1.0, 0.6},
                                {1.0, 0.8, 1.0},  {1.0, 1.0, 1.0}, {0.9, 0.75, 0.55}};
    for (const auto& white : whites) {
        double xyz[3];
        // The white goes from camera RGB to XYZ, which the white-point model takes.
        for (int r = 0; r < 3; ++r) xyz[r] = romm[r][0] * white[0] + romm[r][1] * white[1] + romm[r][2] * white[2];
        double t, u;
        XyzToTempTint(xyz[0], xyz[1], xyz[2], t, u);
        // A tint held at the limit would no longer describe the white, and its gains could not
        // make it neutral.
        ASSERT_LT(std::fabs(u), 1.0) << "the test whites lie within the tint range";
        double gain[4];
        // Temperature and tint of -1..1 land on 0..255 of the grid, with 0 between cells 127 and
        // 128.
        SampleGrid(grid, (1 + t) * 127.5, (1 + u) * 127.5, gain);
        double cone[3], balanced[3];
        for (int r = 0; r < 3; ++r)
            cone[r] = gain[r] * (m1[r][0] * white[0] + m1[r][1] * white[1] + m1[r][2] * white[2]);
        // m2 undoes m1, so with gains of 1 the white would come back unchanged. The first three
        // gains scale the channels in between.
        for (int r = 0; r < 3; ++r) balanced[r] = m2[r][0] * cone[0] + m2[r][1] * cone[1] + m2[r][2] * cone[2];
        // Dividing by the mean leaves brightness out of the check: the channels have to agree with
        // each other to 0.4 percent.
        const double mean = (balanced[0] + balanced[1] + balanced[2]) / 3;
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(balanced[c] / mean, 1.0, 4e-3) << white[0] << " " << white[1];
        EXPECT_GT(gain[3], 0.0);
        EXPECT_LE(gain[3], 1.0);
    }
    // The centre (temperature and tint 0) is D50: next to no change (the two
    // cells beside it stand for slightly warmer and cooler whites).
    double centre[4];
    // Sampled halfway between cells, this is the plain average of the four middle ones.
    SampleGrid(grid, 127.5, 127.5, centre);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(centre[k], 1.0, 5e-3) << k;
}

TEST_F(PackTables, GrainTexturesAreCentredPeriodicNoise) {
    for (uint32_t id : {403u, 405u}) {
        const std::vector<uint16_t> t = Table<uint16_t>(id);
        ASSERT_EQ(t.size(), 512u * 512);
        double mean = 0, square = 0, inner = 0, seam = 0;
        for (uint16_t v : t) mean += v;
        mean /= double(t.size());
        for (uint16_t v : t) square += (v - mean) * (v - mean);
        const double deviation = std::sqrt(square / double(t.size()));
        EXPECT_NEAR(mean, 32767, 100) << id;
        EXPECT_NEAR(deviation, 0.08 * 65535, 100) << id;
        // Across the wrap-around the texture is as smooth as inside it.
        for (int y = 0; y < 512; ++y) {
            // Compares the step between two columns in the middle with the step from the last
            // column back to the first, over the same 512 rows, so the sums can be divided. A
            // visible seam would push the ratio well above 1.
            inner += std::fabs(double(t[y * 512 + 256]) - t[y * 512 + 255]);
            seam += std::fabs(double(t[y * 512]) - t[y * 512 + 511]);
        }
        EXPECT_NEAR(seam / inner, 1.0, 0.2) << id;
        // Each 8-bit texture has the id just below its 16-bit one: 402 goes with 403 and 404 with
        // 405.
        const std::vector<uint8_t> t8 = Table<uint8_t>(id - 1);
        ASSERT_EQ(t8.size(), t.size());
        // A stride of 997 takes 263 samples spread over different columns, enough to show that
        // both depths hold the same noise.
        for (size_t i = 0; i < t.size(); i += 997)
            EXPECT_NEAR(t8[i] - 127, (t[i] - 32767) / 257.0, 1.0) << id << " " << i;
    }
    // Rough grain is coarser than fine grain: neighbours differ less.
    const std::vector<uint16_t> fine = Table<uint16_t>(403), rough = Table<uint16_t>(405);
    double fine_step = 0, rough_step = 0;
    for (size_t i = 1; i < fine.size(); ++i) {
        fine_step += std::fabs(double(fine[i]) - fine[i - 1]);
        rough_step += std::fabs(double(rough[i]) - rough[i - 1]);
    }
    // The sums cover the same number of neighbours, so they compare directly.
    EXPECT_LT(rough_step, 0.8 * fine_step);
    for (uint32_t id : {400u, 401u}) {
        int counts[4] = {};
        uint32_t size = 0;
        const uint8_t* bytes = reader_->GetData(id, &size);
        // Table 401 has two bytes an entry, so only the first byte of each is looked at.
        const int step = id == 400 ? 1 : 2;
        for (uint32_t i = 0; i < size; i += step) ++counts[bytes[i] & 3];
        // The lowest two bits should take their four values about equally often, 65536 times each.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(counts[k], 512 * 512 / 4, 1500) << id << " " << k;
    }
}

}  // namespace
