/*
 * Encodes a set of small HEIF pictures once for the whole suite and holds the bridge to libheif
 * against known answers. The decoding and profile tests run alike: Open turns a fixture's name
 * into a context and a primary handle, and that handle goes to HeifDecodeImageHandle or
 * BuildHeifColorProfile. Decoded pixels are compared with a table of four coloured quadrants,
 * profiles by name and by tone curve values read back through lcms2. The tests share the static
 * folder dir_, which SetUpTestSuite must create before Path can be used; the brand test writes its
 * own few bytes there.
 */
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <string>
#include <vector>

#include "decoder_test_util.h"
#include "heif_test_util.h"
#include "imagefile/heif_bridge.h"
#include "imageprocess/builtin_profiles.h"

using namespace ImageFile;
using decoder_test::TempDir;
using decoder_test::Wide;
using decoder_test::WriteBytes;

namespace {

// Every file of the suite, made once.
class HeifDecodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const std::vector<uint8_t>& p3 =
            ImageProcess::ColorProfile::GetBuiltinProfileBytes(ImageProcess::ColorProfile::BUILTIN_PROFILE_DISPLAYP3);
        // Has to be on disk before the loop below, since icc.heic is encoded with this path as an
        // argument.
        ASSERT_TRUE(WriteBytes(Path("p3.icc"), std::string(p3.begin(), p3.end())));
        // In the nclx triples the first number picks the primaries and the second the transfer, as
        // ColourProfiles shows: 1,13 gives BT.709, 1,8 its linear form, 9,16 PQ and 9,18 HLG; a 2
        // is unspecified.
        const std::vector<std::pair<std::string, std::vector<std::string>>> files = {
            {"8.heic", {"64", "48", "8"}},
            {"10.heic", {"64", "48", "10", "--thumb", "16"}},
            {"12.heic", {"64", "48", "12"}},
            {"10-rot6.heic", {"64", "48", "10", "--orientation", "6"}},
            {"8-rot3.heic", {"64", "48", "8", "--orientation", "3"}},
            {"8-mirror.heic", {"64", "48", "8", "--orientation", "2"}},
            {"odd.heic", {"7", "5", "8"}},
            {"icc.heic", {"64", "48", "8", "--icc", Path("p3.icc")}},
            {"srgb.heic", {"64", "48", "8", "--nclx", "1,13,1"}},
            {"srgb-limited.heic", {"64", "48", "8", "--nclx", "1,13,0"}},
            {"linear.heic", {"64", "48", "8", "--nclx", "1,8,1"}},
            {"pq.heic", {"64", "48", "10", "--nclx", "9,16,1"}},
            {"hlg.heic", {"64", "48", "10", "--nclx", "9,18,1"}},
            {"unspecified.heic", {"64", "48", "8", "--nclx", "2,2,1"}},
            {"no-transfer.heic", {"64", "48", "8", "--nclx", "1,2,1"}},
            {"lossy.heic", {"64", "48", "8", "--lossy"}},
        };
        for (const auto& [name, args] : files) ASSERT_TRUE(heif_test::MakeHeif(Path(name), args)) << name;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string Path(const std::string& name) { return dir_->File(name); }

    // Members are destroyed in reverse order, so the handle goes before the context it was read
    // from.
    struct Opened {
        HeifContext context;
        HeifImageHandle primary;
    };
    // Returns void because ASSERT_EQ needs it. A failure leaves only this helper and the caller
    // goes on, so callers also assert the result of their next call.
    static void Open(const std::string& name, Opened& opened) {
        ASSERT_EQ(OpenHeifFile(Wide(Path(name)).c_str(), opened.context, opened.primary), 0) << name;
    }

    // A pointer, so that the folder lives as long as the suite and not from program start to exit.
    static TempDir* dir_;
};
TempDir* HeifDecodeTest::dir_ = nullptr;

TEST_F(HeifDecodeTest, RecognisedByBrand) {
    EXPECT_TRUE(IsHeifFile(Wide(Path("8.heic")).c_str()));
    struct Case {
        const char* brand;
        bool heif;
    } cases[] = {{"heic", true}, {"heix", true}, {"mif1", true}, {"avif", true},
                 {"hevc", false}, {"msf1", false}, {"avis", false}, {"isom", false}};
    // Brands of still pictures count; hevc, msf1 and avis stand for image sequences and isom for
    // general media files.
    for (const Case& c : cases) {
        const std::string path = Path(std::string("brand-") + c.brand);
        // The box is 24 bytes long, as its size field 0x18 says: 4 for the size, 4 for ftyp, 4 for
        // the brand, 12 zeros. The literal is split because \x18f would be read as one hex escape,
        // and the length 8 is given because the text starts with a zero byte.
        ASSERT_TRUE(WriteBytes(path, std::string("\0\0\0\x18" "ftyp", 8) + c.brand + std::string(12, '\0')));
        EXPECT_EQ(IsHeifFile(Wide(path).c_str()), c.heif) << c.brand;
    }
    // Eleven bytes cut the brand to "hei"; the file after it has all twelve but a wrong box type.
    ASSERT_TRUE(WriteBytes(Path("short"), std::string("\0\0\0\x18" "ftypheic", 11)));
    EXPECT_FALSE(IsHeifFile(Wide(Path("short")).c_str()));
    ASSERT_TRUE(WriteBytes(Path("notftyp"), std::string("\0\0\0\x18" "fxypheic", 12)));
    EXPECT_FALSE(IsHeifFile(Wide(Path("notftyp")).c_str()));
    EXPECT_FALSE(IsHeifFile(Wide(Path("missing")).c_str()));
    EXPECT_FALSE(IsHeifFile(nullptr));
}

// The four quadrants of the fixture, as red, green, blue at n bits:
// (m, h, 0), (0, m, h), (h, 0, m), (m, m, m) with m = 2^n - 1 and h = 2^(n-1).
struct Quadrants {
    // The size after the file's own turn: 10-rot6.heic states 48 x 64 for a picture coded as 64 x
    // 48.
    int width, height;
    int values[4][3];  // top left, top right, bottom left, bottom right, red first
};

// Samples one pixel in the middle of each quadrant, away from the edges between colours. The size
// is asserted first because the sample positions come from the expected size and could lie outside
// a smaller image.
void ExpectQuadrants(const CImageDataInfo& image, const Quadrants& q) {
    ASSERT_EQ(image.width, q.width);
    ASSERT_EQ(image.height, q.height);
    ASSERT_EQ(image.channels, 3);
    for (int i = 0; i < 4; ++i) {
        // Bit 0 of i means right and bit 1 means bottom: at 64 x 48, i = 2 samples x = 16, y = 36.
        const int x = (i & 1) ? q.width * 3 / 4 : q.width / 4;
        const int y = (i & 2) ? q.height * 3 / 4 : q.height / 4;
        for (int c = 0; c < 3; ++c) {
            const unsigned char* p = image.GetPixelPtr(x, y);
            // Pixels are stored blue first and the table is red first, hence 2 - c.
            const int v = image.bytes_per_channel == 2 ? reinterpret_cast<const uint16_t*>(p)[2 - c] : p[2 - c];
            EXPECT_EQ(v, q.values[i][c]) << "quadrant " << i << " channel " << c;
        }
    }
}

TEST_F(HeifDecodeTest, DepthsAndOrientations) {
    // 10 bits: 1023 -> 65535, 512 -> 32800; 12 bits: 4095 -> 65535, 2048 -> 32776.
    const int m10 = 65535, h10 = 32800, h12 = 32776;
    // The values match a shift up with the free low bits filled from the top ones: 512 << 6 is
    // 32768, plus 512 >> 4 = 32 gives 32800. A plain shift would take 1023 only to 65472, short of
    // full white.
    struct Case {
        const char* file;
        int bytes;
        Quadrants q;
    } cases[] = {
        {"8.heic", 1, {64, 48, {{255, 128, 0}, {0, 255, 128}, {128, 0, 255}, {255, 255, 255}}}},
        {"10.heic", 2, {64, 48, {{m10, h10, 0}, {0, m10, h10}, {h10, 0, m10}, {m10, m10, m10}}}},
        {"12.heic", 2, {64, 48, {{m10, h12, 0}, {0, m10, h12}, {h12, 0, m10}, {m10, m10, m10}}}},
        // Turned a quarter clockwise: the bottom-left quadrant comes to the top left.
        {"10-rot6.heic", 2, {48, 64, {{h10, 0, m10}, {m10, h10, 0}, {m10, m10, m10}, {0, m10, h10}}}},
        {"8-rot3.heic", 1, {64, 48, {{255, 255, 255}, {128, 0, 255}, {0, 255, 128}, {255, 128, 0}}}},
        {"8-mirror.heic", 1, {64, 48, {{0, 255, 128}, {255, 128, 0}, {255, 255, 255}, {128, 0, 255}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Opened opened;
        Open(c.file, opened);
        CImageDataInfo image;
        ASSERT_EQ(HeifDecodeImageHandle(opened.primary.get(), image), 0);
        EXPECT_EQ(image.bytes_per_channel, c.bytes);
        // Compared exactly, so a lossy picture cannot be a case here.
        ExpectQuadrants(image, c.q);
    }
}

TEST_F(HeifDecodeTest, OddSizeAndThumbnail) {
    Opened odd;
    Open("odd.heic", odd);
    CImageDataInfo image;
    ASSERT_EQ(HeifDecodeImageHandle(odd.primary.get(), image), 0);
    // Both sides are odd, so a decode that rounded up to even sides would show as 8 x 6.
    EXPECT_EQ(image.width, 7);
    EXPECT_EQ(image.height, 5);

    Opened opened;
    Open("10.heic", opened);
    ASSERT_EQ(heif_image_handle_get_number_of_thumbnails(opened.primary.get()), 1);
    heif_item_id id = 0;
    ASSERT_EQ(heif_image_handle_get_list_of_thumbnail_IDs(opened.primary.get(), &id, 1), 1);
    HeifImageHandle thumbnail;
    ASSERT_EQ(heif_image_handle_get_thumbnail(opened.primary.get(), id, thumbnail.receive()).code, heif_error_Ok);
    // image still holds the 7 x 5 picture, which this decode has to replace.
    ASSERT_EQ(HeifDecodeImageHandle(thumbnail.get(), image), 0);
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.height, 12);
    EXPECT_EQ(HeifDecodeImageHandle(nullptr, image), 1);
}

// The value of the profile's red tone curve at an encoded value.
double CurveAt(const ImageProcess::ColorProfile::Profile& profile, double x) {
    // The curve belongs to the profile and must not be freed here. Without the tag lcms2 gives
    // null, and the -1 then fails the checks, which expect values from 0 to 1.
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile.Handle(), cmsSigRedTRCTag));
    return curve != nullptr ? cmsEvalToneCurveFloat(curve, float(x)) : -1;
}

TEST_F(HeifDecodeTest, ColourProfiles) {
    // The HDR flag is set from an nclx description only; 7 marks "left as it was".
    struct Case {
        const char* file;
        const char* name;  // empty: no profile
        uint32_t hdr;
    } cases[] = {
        {"icc.heic", "Display P3", 7},
        {"srgb.heic", "ITU-R BT.709-5", 0},
        {"srgb-limited.heic", "ITU-R BT.709-5", 0},
        {"linear.heic", "ITU-R BT.709-5 Linear", 0},
        {"pq.heic", "ITU-R BT.2020-2/2100-0 PQ", 1},
        {"hlg.heic", "ITU-R BT.2020-2/2100-0 HLG", 1},
        {"unspecified.heic", "", 0},
        {"no-transfer.heic", "", 0},
        {"lossy.heic", "", 0},  // the encoder writes an unspecified description
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Opened opened;
        Open(c.file, opened);
        ImageProcess::ColorProfile::Profile profile;
        uint32_t hdr = 7;
        ASSERT_EQ(BuildHeifColorProfile(opened.primary.get(), profile, hdr), 0);
        EXPECT_EQ(std::string(profile.Name()), c.name);
        // Having no profile is not an error: the call still returns 0 and leaves the profile
        // invalid.
        EXPECT_EQ(profile.IsValid(), *c.name != 0);
        EXPECT_EQ(hdr, c.hdr);
    }
    ImageProcess::ColorProfile::Profile profile;
    uint32_t hdr = 0;
    EXPECT_EQ(BuildHeifColorProfile(nullptr, profile, hdr), 1);
}

// The curves the nclx profiles carry, against their formulas.
TEST_F(HeifDecodeTest, ToneCurves) {
    // The context and handle end with this lambda, so the profile has to stay usable without them.
    auto load = [&](const char* file, ImageProcess::ColorProfile::Profile& profile) {
        Opened opened;
        Open(file, opened);
        uint32_t hdr = 0;
        ASSERT_EQ(BuildHeifColorProfile(opened.primary.get(), profile, hdr), 0);
    };
    ImageProcess::ColorProfile::Profile srgb, linear, pq;
    load("srgb.heic", srgb);
    load("linear.heic", linear);
    load("pq.heic", pq);
    EXPECT_NEAR(CurveAt(srgb, 0.5), std::pow((0.5 + 0.055) / 1.055, 2.4), 2e-3);
    // 0.02 lies on the straight part of the sRGB curve near black, while 0.5 above is on the power
    // part.
    EXPECT_NEAR(CurveAt(srgb, 0.02), 0.02 / 12.92, 2e-4);
    EXPECT_NEAR(CurveAt(linear, 0.37), 0.37, 1e-4);
    // PQ: 1.0 is 10000 nits, 100 after the division, 1.0 after the capped shoulder; 0 stays 0.
    EXPECT_NEAR(CurveAt(pq, 1.0), 1.0, 1e-4);
    // Checked as a plain 0, since the formula below would raise a negative number to a fractional
    // power here.
    EXPECT_NEAR(CurveAt(pq, 0.0), 0.0, 1e-4);
    const double p = std::pow(0.5, 1 / 78.84375);
    // An encoded 0.5 comes to about 92 nits, so y is about 0.92.
    const double nits = std::pow((p - 0.8359375) / (18.8515625 - 18.6875 * p), 1 / 0.1593017578125) * 10000;
    const double y = nits / 100;
    // The shoulder gives about 0.786 here, below the cap. At y = 100 it gives 25103 / 24359.14,
    // about 1.03, so the check at 1.0 relies on the cap.
    EXPECT_NEAR(CurveAt(pq, 0.5), y * (2.51 * y + 0.03) / (y * (2.43 * y + 0.59) + 0.14), 2e-3);
}

}  // namespace
