/*
 * Checks the colour profiles and the cache of transforms between them. The built-in profiles are
 * compared with their published primaries, whites and curves through lcms2, and profiles made in
 * memory show how names, copies, failed opens and saving behave. The cache tests then rely on
 * those names: GetTransformSet hands back one shared TransformSet pointer per pair of names and
 * proof, so pointer equality shows a cache hit and null means that there is nothing to convert or
 * a profile is invalid. Threads are started against the built-in profiles and against the cache to
 * show that simultaneous requests end with the same objects.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_profile.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/tests/color_test_util.h"
#include "utils/wic_wrappers.h"

namespace {

using namespace ImageProcess::ColorProfile;

// ---------------------------------------------------------------- built-in profiles

TEST(BuiltinProfiles, OpenWithTheirExactDescriptionsAsDisplayRgbProfiles) {
    // The order is that of the profile indices, since entry i is compared with profile i.
    const char* names[] = {"sRGB IEC61966-2.1", "Adobe RGB (1998)", "Display P3",
                           "ProPhoto RGB",      "Apple RGB",        "ColorMatch RGB",
                           "Wide Gamut RGB"};
    for (int i = 0; i < BUILTIN_PROFILE_COUNT; ++i) {
        Profile& p = GetBuiltinProfile(i);
        ASSERT_TRUE(p.IsValid()) << i;
        EXPECT_STREQ(p.Name(), names[i]);
        EXPECT_EQ(cmsGetDeviceClass(p.Handle()), cmsSigDisplayClass) << i;
        EXPECT_EQ(cmsGetColorSpace(p.Handle()), cmsSigRgbData) << i;
        // An XYZ connection space and a matrix-shaper structure are what the integer path of the
        // transform sets builds on, as the cache test below expects a shaper between two of these
        // profiles.
        EXPECT_EQ(cmsGetPCS(p.Handle()), cmsSigXYZData) << i;
        EXPECT_TRUE(cmsIsMatrixShaper(p.Handle())) << i;
        EXPECT_EQ(&GetBuiltinProfile(i), &p) << "the array keeps one profile per index";
    }
    // An index out of range yields a profile that is not valid, so callers test IsValid rather
    // than the index.
    for (int bad : {-1, 7, 100}) EXPECT_FALSE(GetBuiltinProfile(bad).IsValid()) << bad;
    EXPECT_TRUE(GetBuiltinProfileBytes(7).empty());
}

// The colour spaces the names denote: white and primaries as published.
TEST(BuiltinProfiles, PrimariesAndWhitesAreThePublishedOnes) {
    struct Case {
        int index;
        double red_x, red_y, green_x, green_y, blue_x, blue_y;
        double gamma_at_half;  // encoded 0.5 decoded: 0.5^gamma (sRGB curve: 0.2140)
    } cases[] = {
        {BUILTIN_PROFILE_SRGB, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.2140},
        {BUILTIN_PROFILE_ADOBERGB, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06, std::pow(0.5, 563.0 / 256)},
        {BUILTIN_PROFILE_DISPLAYP3, 0.68, 0.32, 0.265, 0.69, 0.15, 0.06, 0.2140},
        {BUILTIN_PROFILE_PROPHOTO, 0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001, std::pow(0.5, 1.8)},
        {BUILTIN_PROFILE_APPLERGB, 0.625, 0.34, 0.28, 0.595, 0.155, 0.07, std::pow(0.5, 1.8)},
        {BUILTIN_PROFILE_COLORMATCH, 0.63, 0.34, 0.295, 0.605, 0.15, 0.075, std::pow(0.5, 1.8)},
        {BUILTIN_PROFILE_WIDEGAMUT, 0.7347, 0.2653, 0.1152, 0.8264, 0.1566, 0.0177,
         std::pow(0.5, 563.0 / 256)},
    };
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    for (const Case& c : cases) {
        Profile& p = GetBuiltinProfile(c.index);
        // The connection space is D50: adapting a primary back to the
        // profile's own white (its white maps to D50) gives its chromaticity.
        cmsHTRANSFORM t = cmsCreateTransform(p.Handle(), TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        // Full R, G and B together give the profile's white as it stands in the connection space.
        // Using this measured white as the source of the adaptation, rather than a D50 constant,
        // cancels small rounding in the stored columns.
        const double white_rgb[3] = {1, 1, 1};
        cmsCIEXYZ own_white_d50;
        cmsDoTransform(t, white_rgb, &own_white_d50, 1);
        // Four of the seven spaces have a D65 white; ProPhoto RGB, ColorMatch RGB and Wide Gamut
        // RGB have D50. A wrong white here would shift the primaries that are worked out below.
        const bool d65 = c.index == BUILTIN_PROFILE_SRGB || c.index == BUILTIN_PROFILE_ADOBERGB ||
                         c.index == BUILTIN_PROFILE_DISPLAYP3 || c.index == BUILTIN_PROFILE_APPLERGB;
        cmsCIExyY white_xyY = d65 ? cmsCIExyY{0.3127, 0.3290, 1.0} : cmsCIExyY{0.3457, 0.3585, 1.0};
        cmsCIEXYZ white;
        cmsxyY2XYZ(&white, &white_xyY);
        ASSERT_NE(t, nullptr);
        const double expect[3][2] = {{c.red_x, c.red_y}, {c.green_x, c.green_y}, {c.blue_x, c.blue_y}};
        for (int k = 0; k < 3; ++k) {
            // One channel at full and the others at zero gives the XYZ of a single primary, in the
            // order red, green, blue of the expected table.
            double rgb[3] = {0, 0, 0};
            rgb[k] = 1.0;
            cmsCIEXYZ d50, out;
            cmsDoTransform(t, rgb, &d50, 1);
            cmsAdaptToIlluminant(&out, &own_white_d50, &white, &d50);
            // Dividing by X + Y + Z removes the brightness and leaves the chromaticity x, y in
            // which primaries are published.
            const double sum = out.X + out.Y + out.Z;
            EXPECT_NEAR(out.X / sum, expect[k][0], 2e-3) << c.index << " primary " << k;
            EXPECT_NEAR(out.Y / sum, expect[k][1], 2e-3) << c.index << " primary " << k;
        }
        // The curve belongs to the profile, so it is read but not freed here.
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(p.Handle(), cmsSigGreenTRCTag));
        ASSERT_NE(curve, nullptr);
        // One point at half scale is enough to tell the curves apart: about 0.214 for the sRGB
        // curve, 0.218 for the exponent 563/256 and 0.287 for 1.8.
        EXPECT_NEAR(cmsEvalToneCurveFloat(curve, 0.5f), c.gamma_at_half, 2e-4) << c.index;
        cmsDeleteTransform(t);
    }
    cmsCloseProfile(xyz);
}

TEST(BuiltinProfiles, CameraRgbProfilesShareRommPrimariesAndDiffer) {
    // Comes before the camera profiles are asked for, because their getters return pointers that
    // the test expects to be set by then.
    InitBuiltinProfiles();
    ASSERT_NE(GetCameraRgbProfile(), nullptr);
    EXPECT_STREQ(GetCameraRgbProfile()->Name(), "CameraRGB");
    EXPECT_STREQ(GetLinearCameraRgbProfile()->Name(), "Linear CameraRGB");
    const auto* copyright = static_cast<const cmsMLU*>(
        cmsReadTag(GetCameraRgbProfile()->Handle(), cmsSigCopyrightTag));
    char text[32] = {};
    ASSERT_NE(copyright, nullptr);
    cmsMLUgetASCII(copyright, "en", "US", text, sizeof text);
    EXPECT_STREQ(text, "KORVANE");
    const TransformSet* to_camera = GetSrgbToCameraRgbTransformSet();
    ASSERT_NE(to_camera, nullptr);
    // The ready-made set is the very object that the cache returns for this pair, not a second one
    // with the same content.
    EXPECT_EQ(to_camera, GetTransformSet(GetBuiltinProfile(BUILTIN_PROFILE_SRGB), *GetCameraRgbProfile()));

    // ProPhoto RGB to CameraRGB changes only the tone curve: every channel maps
    // on its own from gamma 1.8 to the sRGB curve, so a colour behaves like
    // three greys.
    const TransformSet* set = GetTransformSet(GetBuiltinProfile(BUILTIN_PROFILE_PROPHOTO),
                                              *GetCameraRgbProfile());
    ASSERT_NE(set, nullptr);
    for (int v : {0, 1000, 8000, 20000, 32768, 50000, 65535}) {
        // Three equal channels give the effect of the tone curve alone, which the coloured pixel
        // below is measured against.
        const unsigned short grey[3] = {uint16_t(v), uint16_t(v), uint16_t(v)};
        unsigned short grey_out[3];
        ASSERT_TRUE(TransformPixels(set, COLOR_LAYOUT_BGR16, grey, grey_out, 1, 1, 6));
        // In B, G, R order this is blue v, green 0 and red at full. If the primaries of the two
        // profiles differed, the matrix would carry some of the full red into blue and green, and
        // the three checks that follow would fail.
        const unsigned short colour[3] = {uint16_t(v), 0, 65535};
        unsigned short colour_out[3];
        ASSERT_TRUE(TransformPixels(set, COLOR_LAYOUT_BGR16, colour, colour_out, 1, 1, 6));
        EXPECT_NEAR(colour_out[0], grey_out[0], 3) << v;
        EXPECT_NEAR(colour_out[1], 0, 3) << v;
        EXPECT_NEAR(colour_out[2], 65535, 3) << v;
        // Decodes v by the exponent 1.8 and encodes it by the sRGB curve. For v = 1000 the linear
        // value is about 0.00054, below 0.0031308, so the straight part applies and gives about
        // 455 of 65535; from 8000 upwards the power part is used.
        const double linear = std::pow(v / 65535.0, 1.8);
        const double srgb = linear < 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
        // 24 levels of 65535 are less than a tenth of one 8-bit level, which is 257 wide.
        EXPECT_NEAR(grey_out[0], srgb * 65535, 24) << v;
    }
}

TEST(BuiltinProfiles, ColorContextsAreMadeOncePerIndex) {
    CWICColorContext& srgb = GetBuiltinColorContext(0);
    EXPECT_EQ(&srgb, &GetBuiltinColorContext(0));
    EXPECT_EQ(srgb.profile_size, GetBuiltinProfileBytes(0).size());
    // An index without a profile still gets a context object, an empty one, and later calls return
    // that same object.
    CWICColorContext& none = GetBuiltinColorContext(7);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(&none, &GetBuiltinColorContext(7));
}

// Threads asking for the same built-in profile at once all get it opened.
TEST(BuiltinProfiles, ConcurrentFirstRequestsOpenEachProfileOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> valid{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            // Adding a bool to the atomic counts 1 for each valid profile, so no update is lost
            // between threads. The total is read only after the joins.
            for (int i = 0; i < BUILTIN_PROFILE_COUNT; ++i) valid += GetBuiltinProfile(i).IsValid();
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(valid.load(), 8 * BUILTIN_PROFILE_COUNT);
}

// ---------------------------------------------------------------- profile records

TEST(Profile, NameRulesAndIdentity) {
    // Two profiles count as the same when their names match without regard to case. The contents
    // do not enter into it, which is why a missing or empty name needs rules of its own.
    Profile upper, lower, empty_name, none, unnamed;
    ASSERT_TRUE(colortest::OpenProfile(upper, colortest::MakeProfileBytes("My Monitor")));
    ASSERT_TRUE(colortest::OpenProfile(lower, colortest::MakeProfileBytes("my MONITOR")));
    EXPECT_TRUE(upper.IsSameAs(lower));
    EXPECT_TRUE(none.IsSameAs(Profile()));
    EXPECT_FALSE(upper.IsSameAs(none));

    // An empty description opens but is invalid.
    EXPECT_TRUE(colortest::OpenProfile(empty_name, colortest::MakeProfileBytes("")));
    EXPECT_FALSE(empty_name.IsValid());
    // An empty name makes an opened profile the same as one that was never opened.
    EXPECT_TRUE(empty_name.IsSameAs(none));
    // No description at all: refused.
    EXPECT_FALSE(colortest::OpenProfile(unnamed, colortest::MakeProfileBytes(nullptr)));
    // A refused open leaves no handle behind.
    EXPECT_EQ(unnamed.Handle(), nullptr);

    // A name keeps at most 259 characters, so the last 141 of these 400 are dropped while the
    // profile still opens.
    const std::string long_name(400, 'x');
    Profile cut;
    ASSERT_TRUE(colortest::OpenProfile(cut, colortest::MakeProfileBytes(long_name.c_str())));
    EXPECT_EQ(std::string(cut.Name()), long_name.substr(0, 259));
}

TEST(Profile, NullArgumentsChangeNothing) {
    Profile p;
    ASSERT_TRUE(colortest::OpenProfile(p, colortest::MakeProfileBytes("Kept")));
    // Arguments that cannot describe a profile are turned down before the current one is given up,
    // so the name survives these three calls.
    EXPECT_FALSE(p.OpenFromFile(nullptr));
    EXPECT_FALSE(p.OpenFromMemory(nullptr, 10));
    const char byte = 0;
    EXPECT_FALSE(p.OpenFromMemory(&byte, 0));
    EXPECT_STREQ(p.Name(), "Kept");
    // Unlike the calls above, this is a real attempt to open. It drops the old profile even though
    // it fails, so the object ends up invalid instead of still holding "Kept".
    EXPECT_FALSE(p.OpenFromFile(L"/nonexistent/profile.icc"));
    EXPECT_FALSE(p.IsValid());
}

TEST(Profile, CopySwapAndColorContext) {
    Profile a, b;
    ASSERT_TRUE(colortest::OpenProfile(a, colortest::MakeProfileBytes("First")));
    // Assignment copies the profile into b. The separate handle checked below lets either object
    // be closed or reassigned without affecting the other.
    b = a;
    EXPECT_STREQ(b.Name(), "First");
    EXPECT_NE(b.Handle(), a.Handle()) << "a copy owns its own handle";
    Profile c;
    ASSERT_TRUE(colortest::OpenProfile(c, colortest::MakeProfileBytes("Second")));
    b.Swap(c);
    EXPECT_STREQ(b.Name(), "Second");
    EXPECT_STREQ(c.Name(), "First");
    // Assigning a default Profile is how a profile is cleared.
    b = Profile();
    EXPECT_FALSE(b.IsValid());

    CWICColorContext context;
    ASSERT_EQ(a.InitColorContext(context), S_OK);
    EXPECT_EQ(context.profile_size, SaveProfileToBytes(a.Handle()).size());
    // The context still holds the data of a from the call above, so the check that follows shows
    // that a failed call empties it instead of leaving the former profile in place.
    EXPECT_EQ(Profile().InitColorContext(context), E_FAIL);
    EXPECT_TRUE(context.IsEmpty());
}

TEST(Profile, SaveToMemoryNeedsRoom) {
    Profile p;
    ASSERT_TRUE(colortest::OpenProfile(p, colortest::MakeProfileBytes("Sized")));
    // The size goes both ways: with a null buffer the call stores the number of bytes needed, and
    // with a buffer it is read as the room available.
    uint32_t size = 0;
    EXPECT_FALSE(SaveProfileToMemory(nullptr, nullptr, &size));
    ASSERT_TRUE(SaveProfileToMemory(p.Handle(), nullptr, &size));
    // Half the needed size must be refused. The attempt has a size variable of its own, so the
    // true size remains for the call that should succeed.
    std::vector<uint8_t> small(size / 2);
    uint32_t small_size = static_cast<uint32_t>(small.size());
    EXPECT_FALSE(SaveProfileToMemory(p.Handle(), small.data(), &small_size));
    std::vector<uint8_t> whole(size);
    EXPECT_TRUE(SaveProfileToMemory(p.Handle(), whole.data(), &size));
    Profile reopened;
    ASSERT_TRUE(colortest::OpenProfile(reopened, whole));
    EXPECT_STREQ(reopened.Name(), "Sized");
}

// ---------------------------------------------------------------- transform cache

TEST(TransformCache, KeysOnNamesAndProof) {
    Profile& a = GetBuiltinProfile(BUILTIN_PROFILE_SRGB);
    Profile& b = GetBuiltinProfile(BUILTIN_PROFILE_ADOBERGB);
    Profile& c = GetBuiltinProfile(BUILTIN_PROFILE_APPLERGB);
    TransformSet* ab = GetTransformSet(a, b);
    ASSERT_NE(ab, nullptr);
    // The same pointer means that the set was found and not built again.
    EXPECT_EQ(GetTransformSet(a, b), ab);
    // Between matrix-shapers the shaper converts the integer images: lcms2 makes only the
    // single colours' 8-bit transform and the float ones.
    ASSERT_NE(ab->shaper, nullptr);
    for (int k = 0; k < COLOR_LAYOUT_COUNT; ++k)
        EXPECT_EQ(ab->transforms[k] != nullptr,
                  k == COLOR_LAYOUT_BGR8 || k == COLOR_LAYOUT_RGBF || k == COLOR_LAYOUT_RGBAF)
            << k;
    // Four samples serve both layouts: the 3-channel one reads the first three, 6 bytes, and the
    // 4-channel one the whole 8 bytes. Both have to succeed although lcms2 made no transform for
    // them, which leaves the shaper to do the work.
    const uint16_t wide[4] = {1000, 30000, 65535, 777};
    uint16_t converted[4] = {};
    for (int layout : {COLOR_LAYOUT_BGR16, COLOR_LAYOUT_BGRA16})
        EXPECT_TRUE(TransformPixels(ab, layout, wide, converted, 1, 1, layout == COLOR_LAYOUT_BGR16 ? 6 : 8));
    EXPECT_EQ(ab->flags, 0x4000040u);
    TransformSet* abc = GetTransformSet(a, b, &c);
    ASSERT_NE(abc, nullptr);
    EXPECT_NE(abc, ab);
    EXPECT_EQ(abc->proof_name, "Apple RGB");
    // A proof profile equal to the source or the target separates nothing, so the entry without a
    // proof is returned.
    EXPECT_EQ(GetTransformSet(a, b, &a), ab);
    EXPECT_EQ(GetTransformSet(a, b, &b), ab);
    // The proof separates entries but converts the same.
    const unsigned char colour[3] = {10, 200, 90};
    unsigned char x[3], y[3];
    TransformPixels(ab, COLOR_LAYOUT_BGR8, colour, x, 1, 1, 3);
    TransformPixels(abc, COLOR_LAYOUT_BGR8, colour, y, 1, 1, 3);
    // Vectors of int make a failure print the levels as numbers rather than as characters.
    EXPECT_EQ(std::vector<int>(x, x + 3), std::vector<int>(y, y + 3));

    // A new Profile with a known name finds the cached set.
    Profile copy;
    // The copy has another handle but the same name, and the name is what the cache looks up.
    copy = b;
    EXPECT_EQ(GetTransformSet(a, copy), ab);

    Profile invalid;
    EXPECT_EQ(GetTransformSet(a, invalid), nullptr);
    EXPECT_EQ(GetTransformSet(invalid, a), nullptr);
    EXPECT_EQ(GetTransformSet(a, b, &invalid), nullptr);
    // A pair of equal profiles gives null just as an invalid one does, so a caller that must tell
    // the two apart has to check IsValid itself.
    EXPECT_EQ(GetTransformSet(a, a), nullptr);
}

TEST(TransformCache, CaseOnlyDifferenceMeansNoConversion) {
    Profile one, two;
    // The two profiles are built with different last arguments, 1.0 and 3.0, but their names
    // differ only in case. The name decides, so no set is made and the colour passes through
    // unchanged with a result of true.
    ASSERT_TRUE(colortest::OpenProfile(one, colortest::MakeProfileBytes("Studio", cmsSigDisplayClass, 1.0)));
    ASSERT_TRUE(colortest::OpenProfile(two, colortest::MakeProfileBytes("STUDIO", cmsSigDisplayClass, 3.0)));
    EXPECT_EQ(GetTransformSet(one, two), nullptr);
    unsigned char colour[3] = {1, 128, 250};
    EXPECT_TRUE(TransformColor(colour, one, two));
    EXPECT_EQ(colour[1], 128);
}

// Many threads asking for new pairs at once get one set per pair, and run the
// transforms at the same time.
TEST(TransformCache, IsSafeFromSeveralThreads) {
    std::vector<Profile> profiles(6);
    for (int i = 0; i < 6; ++i) {
        const std::string name = "Threaded " + std::to_string(i);
        ASSERT_TRUE(colortest::OpenProfile(profiles[i], colortest::MakeProfileBytes(name.c_str(),
                                                                        cmsSigDisplayClass, 1.6 + 0.2 * i)));
    }
    // Indexed by thread, source and target. Each thread writes only its own first index, so the
    // table needs no lock, and it is read after the joins.
    TransformSet* seen[8][6][6] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value, since the loop variable moves on while the threads run; the rest
        // is shared by reference and outlives them.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 6; ++i) {
                for (int j = 0; j < 6; ++j) {
                    seen[t][i][j] = GetTransformSet(profiles[i], profiles[j]);
                    // Source and target are the same profile when i equals j, so there is no set
                    // to run.
                    if (!seen[t][i][j]) continue;
                    std::vector<uint16_t> row(3 * 256);
                    // The samples rise in steps of 85 to 767 * 85 = 65195, which stays within 16
                    // bits and covers nearly the whole range.
                    for (size_t k = 0; k < row.size(); ++k) row[k] = uint16_t(k * 85);
                    std::vector<uint16_t> out(row.size());
                    TransformPixels(seen[t][i][j], COLOR_LAYOUT_BGR16, row.data(), out.data(), 256, 1, 6 * 256);
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            // Null is expected on the diagonal and nowhere else, which leaves 30 sets for the 36
            // pairs.
            EXPECT_EQ(seen[0][i][j] == nullptr, i == j);
            // If two threads had each built a set for the same pair, their pointers would differ
            // here.
            for (int t = 1; t < 8; ++t) EXPECT_EQ(seen[t][i][j], seen[0][i][j]) << i << j;
        }
    }
}

TEST(TransformPixels, ArgumentRulesAndCopy) {
    TransformSet* set = GetTransformSet(GetBuiltinProfile(0), GetBuiltinProfile(1));
    unsigned char in[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, out[12] = {};
    // One pixel takes 3 bytes, so a stride of 2 cannot hold a line and is refused.
    EXPECT_FALSE(TransformPixels(set, COLOR_LAYOUT_BGR8, in, out, 1, 1, 2));
    EXPECT_FALSE(TransformPixels(set, COLOR_LAYOUT_BGR8, nullptr, out, 1, 1, 3));
    EXPECT_FALSE(TransformPixels(set, COLOR_LAYOUT_BGR8, in, out, 0, 1, 3));
    // A set that holds no transforms is an error, whereas a null set, used just below, means a
    // plain copy.
    TransformSet empty;
    EXPECT_FALSE(TransformPixels(&empty, COLOR_LAYOUT_BGR8, in, out, 1, 1, 3));
    // Each line holds one pixel and 3 further bytes. All 12 bytes are expected in the target, so
    // the plain copy takes whole strides, including what lies between the pixels of two lines.
    ASSERT_TRUE(TransformPixels(nullptr, COLOR_LAYOUT_BGR8, in, out, 1, 2, 6));
    EXPECT_EQ(std::vector<int>(out, out + 12),
              std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_FALSE(TransformColor(nullptr, GetBuiltinProfile(0), GetBuiltinProfile(1)));
    unsigned char same[3] = {9, 99, 199};
    // Equal profiles count as success with nothing to do, although GetTransformSet returns null
    // for them.
    EXPECT_TRUE(TransformColor(same, GetBuiltinProfile(2), GetBuiltinProfile(2)));
    EXPECT_EQ(same[2], 199);
}

// Lines with padding between them: the padding is never taken for pixels.
TEST(TransformPixels, HonoursTheStrideOfSeveralLines) {
    TransformSet* set = GetTransformSet(GetBuiltinProfile(0), GetBuiltinProfile(3));
    const int stride = 4 * 3 + 5;
    std::vector<unsigned char> in(stride * 3, 0xEE), out(stride * 3, 0), one(12);
    // The largest value is 20 * 2 + 17 * 11 = 227, so nothing wraps, and the three lines differ
    // from one another.
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 12; ++i) in[y * stride + i] = static_cast<unsigned char>(20 * y + 17 * i);
    ASSERT_TRUE(TransformPixels(set, COLOR_LAYOUT_BGR8, in.data(), out.data(), 4, 3, stride));
    for (int y = 0; y < 3; ++y) {
        // Each line converted alone, packed at 12 bytes, is the reference. Only those 12 bytes are
        // compared, so what happens to the padding in out is left open.
        TransformPixels(set, COLOR_LAYOUT_BGR8, &in[y * stride], one.data(), 4, 1, 12);
        EXPECT_EQ(std::vector<unsigned char>(out.begin() + y * stride, out.begin() + y * stride + 12), one) << y;
    }
}

}  // namespace
