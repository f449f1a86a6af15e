/*
 * Converts synthetic pictures between built-in colour profiles and checks the pixels against a
 * reference: the input itself after a round trip, an lcms2 transform made with
 * cmsFLAGS_NOOPTIMIZE, or the same colour sent through TransformPixels. FillChart16 supplies a
 * 16-bit chart and MaxDifference16 reduces two pictures to their worst error in levels, while
 * ConvertOne pushes a single pixel through ConvertPixels for the table of channel and depth rules.
 * The later tests call ConvertImage and ConvertPixels with a TransformSet, or with none, to pin
 * down copying, refused rectangles and row strides. Integer colour pixels are stored B, G, R and
 * float ones R, G, B, so the order is reversed wherever a test passes between the two.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "platform/thread/system_info.h"

namespace {

using namespace ImageProcess::ColorProfile;

// A colour chart in 16-bit B, G, R: the 24 patches of the classic colour
// checker (8-bit sRGB values), 64 mixtures of the channel levels 1/4 .. 4/4,
// and a grey ramp of every 8-bit level; extra rows repeat the chart so that
// several bands run.
const int kChecker[24][3] = {
    {115, 82, 68},   {194, 150, 130}, {98, 122, 157},  {87, 108, 67},   {133, 128, 177},
    {103, 189, 170}, {214, 126, 44},  {80, 91, 166},   {193, 90, 99},   {94, 60, 108},
    {157, 188, 64},  {224, 163, 46},  {56, 61, 150},   {70, 148, 73},   {175, 54, 60},
    {231, 199, 31},  {187, 86, 149},  {8, 133, 161},   {243, 243, 242}, {200, 200, 200},
    {160, 160, 160}, {122, 122, 121}, {85, 85, 85},    {52, 52, 52}};

// Sizes the image itself, to 24 x 64 pixels of 16 bits, so the caller passes an empty one. The
// 1536 pixels hold the 344-entry chart four times and 160 entries more.
void FillChart16(CImageDataInfo& image, int channels) {
    image.Create(24, 64, channels, 2);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            auto* p = reinterpret_cast<uint16_t*>(image.GetPixelPtr(x, y));
            // The chart runs on across row ends. Since 344 is no multiple of 24, the second copy
            // begins at row 14, column 8, and a patch lands in other columns from one copy to the
            // next.
            const int i = (y * image.width + x) % (24 + 64 + 256);
            int rgb[3];
            if (i < 24) {
                // A factor of 257 spreads 0..255 over the whole 16-bit range with both ends exact,
                // as 255 * 257 = 65535.
                for (int c = 0; c < 3; ++c) rgb[c] = kChecker[i][c] * 257;
            } else if (i < 88) {
                const int k = i - 24;
                // Two bits of k choose the level of each channel. For k = 6 red takes 2 + 1 = 3
                // quarters (49151), green 1 + 1 = 2 quarters (32767) and blue 0 + 1 = 1 quarter
                // (16383), so no mixture contains a zero channel.
                for (int c = 0; c < 3; ++c) rgb[c] = ((k >> (2 * c)) % 4 + 1) * 65535 / 4;
            } else {
                rgb[0] = rgb[1] = rgb[2] = (i - 88) * 257;
            }
            // The table and the mixtures are in R, G, B order, the pixels in B, G, R, hence the
            // reversed indices.
            p[0] = uint16_t(rgb[2]);
            p[1] = uint16_t(rgb[1]);
            p[2] = uint16_t(rgb[0]);
            // The alpha differs for each chart entry, so a copy that picks the wrong column or row
            // shows up in alpha too. The largest, 343 * 31 = 10633, fits 16 bits.
            if (channels == 4) p[3] = static_cast<uint16_t>(i * 31);
        }
    }
}

// Compares the first samples channels of each pixel and steps through each picture by its own
// channel count, so a 3-channel picture can be held against a 4-channel one. Both must hold 16-bit
// samples, and b must be at least as large as a, whose size sets the loops.
int MaxDifference16(const CImageDataInfo& a, const CImageDataInfo& b, int samples) {
    int worst = 0;
    for (int y = 0; y < a.height; ++y) {
        const auto* p = reinterpret_cast<const uint16_t*>(a.GetPixelPtr(0, y));
        const auto* q = reinterpret_cast<const uint16_t*>(b.GetPixelPtr(0, y));
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < samples; ++c)
                worst = std::max(worst, std::abs(p[x * a.channels + c] - q[x * b.channels + c]));
    }
    return worst;
}

// sRGB -> wide gamut -> sRGB. Through float images the chart comes back
// within one 16-bit level. Through a 16-bit wide-gamut image each channel
// there is rounded to a level, and the way back mixes three such errors
// through the matrix (the dark channel of a saturated colour is a small
// difference of large ones), so a few levels of 65535 are the floor; lcms2's
// precalculated 16-bit transforms miss the same chart by thousands.
TEST(ConvertImage, RoundTripThroughWideGamuts) {
    platform::SetProcessorCountOverride(4);
    CImageDataInfo chart;
    FillChart16(chart, 3);
    // The tolerance belongs to the 16-bit round trip alone; the float round trip below has one
    // limit for the four profiles.
    struct Case {
        int wide;
        int max_levels_16bit;
    } cases[] = {{BUILTIN_PROFILE_PROPHOTO, 6}, {BUILTIN_PROFILE_WIDEGAMUT, 8},
                 {BUILTIN_PROFILE_ADOBERGB, 3}, {BUILTIN_PROFILE_DISPLAYP3, 4}};
    for (const Case& c : cases) {
        const char* name = GetBuiltinProfile(c.wide).Name();
        // The intermediate picture has 16 bits, so the rounding to wide-gamut levels happens here
        // and is carried into the way back.
        CImageDataInfo there(chart.width, chart.height, 3, 2, IMAGE_STORAGE_BUFFER);
        CImageDataInfo back(chart.width, chart.height, 3, 2, IMAGE_STORAGE_BUFFER);
        ASSERT_TRUE(ConvertImageWithProfiles(there, chart, 0, 0, GetBuiltinProfile(0),
                                             GetBuiltinProfile(c.wide), nullptr, nullptr));
        ASSERT_TRUE(ConvertImageWithProfiles(back, there, 0, 0, GetBuiltinProfile(c.wide),
                                             GetBuiltinProfile(0), nullptr, nullptr));
        EXPECT_LE(MaxDifference16(chart, back, 3), c.max_levels_16bit) << name;

        // Float: R, G, B 0..1.
        CImageDataInfo fchart(chart.width, chart.height, 3, 4, IMAGE_STORAGE_BUFFER);
        // Float pixels are R, G, B, so sample k is read from chart position 2 - k. Without the
        // reversal red and blue would enter the wrong curves and matrix columns.
        for (int y = 0; y < chart.height; ++y) {
            const auto* p = reinterpret_cast<const uint16_t*>(chart.GetPixelPtr(0, y));
            auto* f = reinterpret_cast<float*>(fchart.GetPixelPtr(0, y));
            for (int x = 0; x < chart.width; ++x)
                for (int k = 0; k < 3; ++k) f[3 * x + k] = p[3 * x + 2 - k] / 65535.0f;
        }
        CImageDataInfo fthere(chart.width, chart.height, 3, 4, IMAGE_STORAGE_BUFFER);
        CImageDataInfo fback(chart.width, chart.height, 3, 4, IMAGE_STORAGE_BUFFER);
        ASSERT_TRUE(ConvertImageWithProfiles(fthere, fchart, 0, 0, GetBuiltinProfile(0),
                                             GetBuiltinProfile(c.wide), nullptr, nullptr));
        ASSERT_TRUE(ConvertImageWithProfiles(fback, fthere, 0, 0, GetBuiltinProfile(c.wide),
                                             GetBuiltinProfile(0), nullptr, nullptr));
        // The error is gathered in units of 0..1 and scaled by 65535 at the end, which makes the
        // limit one 16-bit level, about 0.000015.
        double worst = 0;
        for (int y = 0; y < chart.height; ++y) {
            const auto* f = reinterpret_cast<const float*>(fchart.GetPixelPtr(0, y));
            const auto* g = reinterpret_cast<const float*>(fback.GetPixelPtr(0, y));
            for (int i = 0; i < 3 * chart.width; ++i) worst = std::max(worst, std::fabs(double(f[i]) - g[i]));
        }
        EXPECT_LE(worst * 65535, 1.0) << name;
    }
    platform::SetProcessorCountOverride(0);
}

// Our conversion of the chart agrees with lcms2's own transform of the same
// pixels.
TEST(ConvertImage, AgreesWithLcmsOwnTransform) {
    CImageDataInfo chart;
    FillChart16(chart, 3);
    CImageDataInfo ours(chart.width, chart.height, 3, 2, IMAGE_STORAGE_BUFFER);
    Profile& srgb = GetBuiltinProfile(BUILTIN_PROFILE_SRGB);
    Profile& prophoto = GetBuiltinProfile(BUILTIN_PROFILE_PROPHOTO);
    ASSERT_TRUE(ConvertImageWithProfiles(ours, chart, 0, 0, srgb, prophoto, nullptr, nullptr));
    // lcms2 evaluating the profiles exactly (no precalculated grid).
    cmsHTRANSFORM t = cmsCreateTransform(srgb.Handle(), TYPE_BGR_16, prophoto.Handle(), TYPE_BGR_16,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    ASSERT_NE(t, nullptr);
    CImageDataInfo theirs(chart.width, chart.height, 3, 2, IMAGE_STORAGE_BUFFER);
    // cmsDoTransform takes a pixel count and no stride, so one call per row keeps any bytes
    // between rows out of the pixels.
    for (int y = 0; y < chart.height; ++y)
        cmsDoTransform(t, chart.GetPixelPtr(0, y), theirs.GetPixelPtr(0, y), chart.width);
    cmsDeleteTransform(t);
    // Two separate roundings of nearly the same value can fall on either side of a half, so one
    // level of difference is allowed.
    EXPECT_LE(MaxDifference16(ours, theirs, 3), 1);
}

// Grey pixels are held as three equal channels: a grey source profile converts them,
// in every layout, as lcms2's own grey transform converts the grey, alpha untouched.
TEST(ConvertImage, GreySourceProfileConvertsEqualChannels) {
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
    cmsHPROFILE handle = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    // The profile keeps its own copy of the curve, so the curve can be freed as soon as the
    // profile exists.
    cmsFreeToneCurve(gamma);
    Profile grey;
    // The Profile must own what it needs: handle is closed further down, before grey is used in a
    // conversion.
    ASSERT_TRUE(grey.CopyFromHandle(handle));
    const Profile& srgb = GetBuiltinProfile(BUILTIN_PROFILE_SRGB);
    cmsHTRANSFORM lcms = cmsCreateTransform(handle, TYPE_GRAY_16, srgb.Handle(), TYPE_BGR_16,
                                            INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    ASSERT_NE(lcms, nullptr);
    // An lcms2 transform does not need its profiles once it has been created, but the handle has
    // to stay open until then, so closing comes after cmsCreateTransform.
    cmsCloseProfile(handle);
    for (int channels : {3, 4}) {
        for (int bytes : {1, 2}) {
            SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(bytes) + " bytes");
            // The full-scale level of the depth under test, used to build the ramp and to bring
            // the 16-bit reference down to that depth.
            const int top = bytes == 1 ? 255 : 65535;
            CImageDataInfo ramp(256, 1, channels, bytes, IMAGE_STORAGE_BUFFER);
            CImageDataInfo out(256, 1, channels, bytes, IMAGE_STORAGE_BUFFER);
            // Takes a flat sample index, x * channels + c, counted from the first pixel. That
            // works because these pictures have a single row, so no row stride comes into it.
            auto sample = [](CImageDataInfo& image, int i) -> uint16_t {
                return image.bytes_per_channel == 1 ? image.GetPixels()[i]
                                                    : reinterpret_cast<uint16_t*>(image.GetPixels())[i];
            };
            for (int x = 0; x < 256; ++x) {
                for (int c = 0; c < channels; ++c) {
                    // In 8 bits the grey is x itself, in 16 bits x * 65535 / 255 = x * 257 without
                    // remainder. Alpha falls from 255 to 0 while the grey rises, and is not
                    // widened in 16 bits, so an alpha that was converted, scaled or taken from a
                    // colour channel would not match.
                    const int v = c == 3 ? 255 - x : x * top / 255;
                    if (bytes == 1) ramp.GetPixels()[x * channels + c] = uint8_t(v);
                    else reinterpret_cast<uint16_t*>(ramp.GetPixels())[x * channels + c] = uint16_t(v);
                }
            }
            ASSERT_TRUE(ConvertImageWithProfiles(out, ramp, 0, 0, grey, srgb, nullptr, nullptr));
            for (int x = 0; x < 256; ++x) {
                // The reference starts from the same grey for both depths, and its result is then
                // scaled to the target depth: a reference of 30000 becomes 30000 * 255 / 65535 =
                // 116.7, so 117 is expected in 8 bits.
                const uint16_t level = uint16_t(x * 257);
                uint16_t bgr[3];
                cmsDoTransform(lcms, &level, bgr, 1);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(sample(out, x * channels + c), std::nearbyint(bgr[c] * double(top) / 65535), 1)
                        << "level " << x;
                if (channels == 4) {
                    EXPECT_EQ(sample(out, x * 4 + 3), 255 - x);
                }
            }
        }
    }
    cmsDeleteTransform(lcms);
}

// 8-bit images land within half a level of the exact value (lcms2 in double
// precision without its precalculated tables), save float rounding, in the
// shadows as everywhere, into a wider gamut and out of it (clipped). lcms2's
// own 8-bit transform with the cache's flags misses sRGB to Adobe RGB by two
// levels in the shadows.
TEST(ConvertImage, EightBitIsWithinHalfALevelOfTheExactValue) {
    // Takes the sixteen darkest levels one by one, since the shadows are where the curves are
    // hardest to hit, then every eighth level up to 248, and 255. That makes 16 + 30 + 1 = 47
    // levels.
    std::vector<int> levels;
    for (int v = 0; v < 16; ++v) levels.push_back(v);
    for (int v = 16; v < 256; v += 8) levels.push_back(v);
    levels.push_back(255);
    const int n = int(levels.size());
    // Each combination of the 47 levels occurs once: blue changes with every pixel, green after
    // every 47 pixels and red with each row. The picture is 2209 x 47, or 103823 pixels.
    CImageDataInfo lattice(n * n, n, 3, 1, IMAGE_STORAGE_BUFFER);
    for (int y = 0; y < n; ++y) {
        unsigned char* p = lattice.GetPixelPtr(0, y);
        for (int x = 0; x < n * n; ++x, p += 3) {
            p[0] = uint8_t(levels[x % n]);
            p[1] = uint8_t(levels[x / n]);
            p[2] = uint8_t(levels[y]);
        }
    }
    const int pairs[][2] = {{BUILTIN_PROFILE_SRGB, BUILTIN_PROFILE_ADOBERGB},
                            {BUILTIN_PROFILE_ADOBERGB, BUILTIN_PROFILE_SRGB},
                            {BUILTIN_PROFILE_SRGB, BUILTIN_PROFILE_PROPHOTO},
                            {BUILTIN_PROFILE_PROPHOTO, BUILTIN_PROFILE_SRGB}};
    for (const auto& pair : pairs) {
        Profile& from = GetBuiltinProfile(pair[0]);
        Profile& to = GetBuiltinProfile(pair[1]);
        CImageDataInfo ours(lattice.width, lattice.height, 3, 1, IMAGE_STORAGE_BUFFER);
        ASSERT_TRUE(ConvertImageWithProfiles(ours, lattice, 0, 0, from, to, nullptr, nullptr));
        // The double formats of lcms2 hold RGB as 0..1 and are not rounded, so this gives the
        // value that the 8-bit result should have been rounded from.
        cmsHTRANSFORM exact = cmsCreateTransform(from.Handle(), TYPE_BGR_DBL, to.Handle(), TYPE_BGR_DBL,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
        ASSERT_NE(exact, nullptr);
        double worst = 0;
        std::vector<double> in(size_t(lattice.width) * 3), out(in.size());
        for (int y = 0; y < lattice.height; ++y) {
            const unsigned char* p = lattice.GetPixelPtr(0, y);
            for (size_t i = 0; i < in.size(); ++i) in[i] = p[i] / 255.0;
            cmsDoTransform(exact, in.data(), out.data(), lattice.width);
            const unsigned char* q = ours.GetPixelPtr(0, y);
            // A colour outside the target gamut leaves the double transform below 0 or above 1,
            // while an 8-bit sample stops at 0 or 255. Clamping first keeps that clipping from
            // counting as an error.
            for (size_t i = 0; i < in.size(); ++i)
                worst = std::max(worst, std::fabs(q[i] - 255 * std::clamp(out[i], 0.0, 1.0)));
        }
        cmsDeleteTransform(exact);
        // Rounding alone can cost half a level: an exact 127.5 is half a level away from both 127
        // and 128. The 1e-4 covers float arithmetic.
        EXPECT_LE(worst, 0.5 + 1e-4) << from.Name() << " to " << to.Name();
    }
}

// Samples are held as int so that markers fit beside 0..65535. In a result, -1 stands for a
// channel that was not written or for a refused conversion; in an expectation, -2 means that the
// channel is not compared.
struct Pixel {
    int v[4];
};

// One pixel through ConvertImage between the given formats.
Pixel ConvertOne(const Pixel& in, int source_channels, int source_bytes, int channels, int bytes,
                 const TransformSet* set) {
    // 32 bytes are passed as the row stride as well, and leave room for four samples of up to four
    // bytes, so a request for a float target stays inside the buffer too.
    alignas(16) unsigned char source[32] = {}, target[32] = {};
    for (int c = 0; c < source_channels; ++c) {
        if (source_bytes == 2) reinterpret_cast<uint16_t*>(source)[c] = uint16_t(in.v[c]);
        else source[c] = uint8_t(in.v[c]);
    }
    // Presetting -1 lets a refused conversion be told from one that wrote black, which would give
    // 0.
    Pixel out = {{-1, -1, -1, -1}};
    if (!ConvertPixels(1, 1, channels, bytes, 32, target, 1, 1, source_channels, source_bytes, 32,
                       source, 0, 0, set, nullptr))
        return out;
    for (int c = 0; c < channels; ++c)
        out.v[c] = bytes == 2 ? reinterpret_cast<uint16_t*>(target)[c] : target[c];
    return out;
}

TEST(ConvertImage, ChannelAndDepthRules) {
    const TransformSet* set = GetTransformSet(GetBuiltinProfile(BUILTIN_PROFILE_SRGB),
                                              GetBuiltinProfile(BUILTIN_PROFILE_PROPHOTO));
    ASSERT_NE(set, nullptr);
    // The transformed colour of B, G, R = (40, 120, 200) in 8 and 16 bits.
    unsigned char t8[3] = {40, 120, 200};
    // Source and target are the same array here, so the expected colour relies on TransformPixels
    // working in place.
    TransformPixels(set, COLOR_LAYOUT_BGR8, t8, t8, 1, 1, 3);
    uint16_t t16[3] = {40 * 257, 120 * 257, 200 * 257};
    TransformPixels(set, COLOR_LAYOUT_BGR16, t16, t16, 1, 1, 6);
    // The weights for B, G and R add up to 32768 = 2^15, so three equal channels keep their level,
    // and 16384 is the half that rounds before the shift. The luma is taken from the transformed
    // colour, not from the input.
    const int luma8 = (t8[0] * 3735 + t8[1] * 19235 + t8[2] * 9798 + 16384) >> 15;
    // The sum still fits a signed 32-bit int: 65535 * 32768 + 16384 = 2147467264, just below
    // 2147483647.
    const int luma16 = (t16[0] * 3735 + t16[1] * 19235 + t16[2] * 9798 + 16384) >> 15;
    // Shifting by 23 is the shift by 15 followed by one by 8, so this is the high byte of the
    // 16-bit luma. The rounding half counts for the 16-bit level only; the step down to 8 bits
    // truncates.
    const int luma16to8 = int((uint32_t(t16[0]) * 3735 + uint32_t(t16[1]) * 19235 +
                               uint32_t(t16[2]) * 9798 + 16384) >> 23);
    // The expectations fix how depths change: widening multiplies by 257, narrowing keeps the high
    // byte (0x1234 gives 0x12). A set does not touch one-channel sources, and an alpha the source
    // lacks becomes opaque.
    struct Case {
        const char* what;
        Pixel in;
        int s_channels, s_bytes, d_channels, d_bytes;
        Pixel expect;
    } cases[] = {
        {"grey 8 to BGR 8 ignores the set", {{77}}, 1, 1, 3, 1, {{77, 77, 77, -1}}},
        {"grey 8 to BGRA 16 widens, opaque", {{77}}, 1, 1, 4, 2, {{77 * 257, 77 * 257, 77 * 257, 65535}}},
        {"grey 16 to grey 8 narrows", {{0x1234}}, 1, 2, 1, 1, {{0x12, -1, -1, -1}}},
        {"grey 16 to BGR 16 copies", {{4321}}, 1, 2, 3, 2, {{4321, 4321, 4321, -1}}},
        {"BGR 16 to BGRA 8 is opaque", {{40 * 257, 120 * 257, 200 * 257}}, 3, 2, 4, 1,
         {{t16[0] >> 8, t16[1] >> 8, t16[2] >> 8, 255}}},
        {"BGRA 8 to BGRA 8 keeps alpha", {{40, 120, 200, 33}}, 4, 1, 4, 1, {{t8[0], t8[1], t8[2], 33}}},
        {"BGRA 8 to BGRA 16 widens alpha", {{40, 120, 200, 33}}, 4, 1, 4, 2,
         {{-2, -2, -2, 33 * 257}}},
        {"BGR 8 to grey 8 is the luma", {{40, 120, 200}}, 3, 1, 1, 1, {{luma8, -1, -1, -1}}},
        {"BGR 8 to grey 16 is the luma x 257", {{40, 120, 200}}, 3, 1, 1, 2, {{luma8 * 257, -1, -1, -1}}},
        {"BGR 16 to grey 16", {{40 * 257, 120 * 257, 200 * 257}}, 3, 2, 1, 2, {{luma16, -1, -1, -1}}},
        {"BGR 16 to grey 8", {{40 * 257, 120 * 257, 200 * 257}}, 3, 2, 1, 1, {{luma16to8, -1, -1, -1}}},
        {"BGR 8 to BGR 16 transforms the widened colour", {{40, 120, 200}}, 3, 1, 3, 2,
         {{t16[0], t16[1], t16[2], -1}}},
    };
    for (const Case& c : cases) {
        const Pixel out = ConvertOne(c.in, c.s_channels, c.s_bytes, c.d_channels, c.d_bytes, set);
        // Only the channels of the target format are compared, so the -1 entries in the table are
        // fillers for channels that do not exist there.
        for (int k = 0; k < c.d_channels; ++k) {
            if (c.expect.v[k] == -2) continue;  // checked by another case
            EXPECT_EQ(out.v[k], c.expect.v[k]) << c.what << " channel " << k;
        }
    }
    // Two channels on either side, and depth pairs with float on one side only.
    EXPECT_EQ(ConvertOne({{1, 2}}, 2, 1, 3, 1, set).v[0], -1);
    EXPECT_EQ(ConvertOne({{1, 2, 3}}, 3, 1, 2, 1, set).v[0], -1);
    EXPECT_EQ(ConvertOne({{1, 2, 3}}, 3, 1, 3, 4, set).v[0], -1);
}

// 8-bit pictures converted into 16 bits get exactly the levels of the same
// pictures widened first (x 257) and converted in 16 bits: three and four
// channels, rows whose length is no multiple of the kernels' groups, several
// bands, into a wider gamut and out of it.
TEST(ConvertImage, EightToSixteenBitsIsTheWidenedPictureConverted) {
    const TransformSet* sets[] = {
        GetTransformSet(GetBuiltinProfile(BUILTIN_PROFILE_SRGB), GetBuiltinProfile(BUILTIN_PROFILE_PROPHOTO)),
        GetTransformSet(GetBuiltinProfile(BUILTIN_PROFILE_PROPHOTO), GetBuiltinProfile(BUILTIN_PROFILE_SRGB))};
    for (const TransformSet* set : sets) {
        ASSERT_NE(set, nullptr);
        for (int channels : {3, 4}) {
            // A width of 71 is prime, so pixels are left over at the end of each row whatever the
            // group size of a kernel.
            CImageDataInfo eight(71, 93, channels, 1, IMAGE_STORAGE_BUFFER),
                wide(71, 93, channels, 2, IMAGE_STORAGE_BUFFER);
            uint32_t seed = 99;
            for (int y = 0; y < eight.height; ++y)
                for (int i = 0; i < eight.width * channels; ++i) {
                    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The
                    // fixed seed repeats the same picture on every run, and the top byte is used
                    // because the low bits of such a generator repeat after short periods.
                    seed = seed * 1664525u + 1013904223u;
                    eight.GetPixelPtr(0, y)[i] = uint8_t(seed >> 24);
                    // The same byte goes into both pictures: 0xAB here becomes 0xABAB. With four
                    // channels the alpha is filled this way too, so its widening is compared as
                    // well.
                    reinterpret_cast<uint16_t*>(wide.GetPixelPtr(0, y))[i] = uint16_t((seed >> 24) * 257);
                }
            CImageDataInfo direct(71, 93, channels, 2, IMAGE_STORAGE_BUFFER),
                expected(71, 93, channels, 2, IMAGE_STORAGE_BUFFER);
            ASSERT_TRUE(ConvertImage(direct, eight, 0, 0, set, nullptr));
            ASSERT_TRUE(ConvertImage(expected, wide, 0, 0, set, nullptr));
            // Rows are compared one at a time over their pixel bytes only, as nothing is promised
            // about bytes between rows.
            for (int y = 0; y < direct.height; ++y)
                ASSERT_EQ(std::memcmp(direct.GetPixelPtr(0, y), expected.GetPixelPtr(0, y),
                                      size_t(direct.width) * channels * 2),
                          0)
                    << channels << " channels, row " << y;
        }
    }
}

TEST(ConvertImage, WithoutASetSameFormatCopiesTheRectangle) {
    CImageDataInfo chart;
    FillChart16(chart, 4);
    // The chart is 24 wide, so five columns from column 3 fit, while from column 20 they would end
    // at 25.
    CImageDataInfo part(5, 7, 4, 2, IMAGE_STORAGE_BUFFER);
    ASSERT_TRUE(ConvertImage(part, chart, 3, 11, nullptr, nullptr));
    // Each row is 5 pixels of 4 channels x 2 bytes, 40 bytes, and alpha has to survive the copy as
    // well.
    for (int y = 0; y < 7; ++y)
        EXPECT_EQ(std::memcmp(part.GetPixelPtr(0, y), chart.GetPixelPtr(3, 11 + y), 5 * 8), 0) << y;
    // A rectangle reaching beyond the source is refused.
    EXPECT_FALSE(ConvertImage(part, chart, 20, 0, nullptr, nullptr));
    EXPECT_FALSE(ConvertImage(part, chart, -1, 0, nullptr, nullptr));
}

TEST(ConvertPixels, BottomUpSourceAndFloatRows) {
    const TransformSet* set = GetTransformSet(GetBuiltinProfile(BUILTIN_PROFILE_SRGB),
                                              GetBuiltinProfile(BUILTIN_PROFILE_ADOBERGB));
    // Two rows stored bottom-up: row 0 is the second in memory.
    const uint8_t rows[2][6] = {{10, 20, 30, 40, 50, 60}, {200, 100, 0, 255, 255, 255}};
    uint8_t out[2][32] = {};
    // With the stride of -6 the pointer still names the lowest address of the buffer, not the top
    // row; the top row is found at rows + 6.
    ASSERT_TRUE(ConvertPixels(2, 2, 3, 1, 32, out, 2, 2, 3, 1, -6, rows, 0, 0, set, nullptr));
    uint8_t expect[6];
    TransformPixels(set, COLOR_LAYOUT_BGR8, rows[1], expect, 2, 1, 6);
    EXPECT_EQ(std::memcmp(out[0], expect, 6), 0);

    // Float to float: RGB order, luma for one channel, alpha 1 when absent.
    const float rgb[2][3] = {{0.2f, 0.5f, 0.9f}, {1.0f, 1.0f, 1.0f}};
    float rgba[2][4];
    // The 3-channel source rows are 2 * 3 * 4 = 24 bytes apart, the 4-channel target rows 32.
    ASSERT_TRUE(ConvertPixels(2, 1, 4, 4, 32, rgba, 2, 1, 3, 4, 24, rgb, 0, 0, set, nullptr));
    float direct[3];
    TransformPixels(set, COLOR_LAYOUT_RGBF, rgb[0], direct, 1, 1, 12);
    EXPECT_FLOAT_EQ(rgba[0][0], direct[0]);
    EXPECT_FLOAT_EQ(rgba[0][2], direct[2]);
    EXPECT_FLOAT_EQ(rgba[0][3], 1.0f);
    // White has to stay white between the two profiles, within float error, although their
    // primaries differ.
    EXPECT_NEAR(rgba[1][1], 1.0f, 1e-4);
    float grey[2];
    // Without a set the luma is taken from the untransformed R, G, B, so the first pixel gives
    // 0.0598 + 0.2935 + 0.1026 = 0.4559.
    ASSERT_TRUE(ConvertPixels(2, 1, 1, 4, 32, grey, 2, 1, 3, 4, 24, rgb, 0, 0, nullptr, nullptr));
    EXPECT_NEAR(grey[0], 0.299f * 0.2f + 0.587f * 0.5f + 0.114f * 0.9f, 1e-6);
}

}  // namespace
