/*
 * Loads camera raw files through IMAGE_FILE_DATA and checks the image and the record that come
 * back. Each test builds a small DNG with chosen content, writes it to disk, loads it, and
 * compares the outcome with that content, with a direct LibRaw decode or with an expected error
 * code. ExifTool is started once for the suite, while each test gets its own input folder and its
 * own temporary folder for the library. The temporary folder is a library-wide setting, so it is
 * set before each test, and checked for leftovers and cleared after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "imagefile/exiftool.h"
#include "imagefile/file_formats.h"
#include "imagefile/image_file.h"
#include "imagefile/libraw_bridge.h"
#include "imagefile/library_settings.h"
#include "imageprocess/builtin_profiles.h"
#include "platform/base/file_time.h"
#include "platform/imaging/pixel_format.h"
#include "raw_test_util.h"

using namespace ImageFile;
using decoder_test::TagText;
using decoder_test::TempDir;
using decoder_test::Wide;

namespace {

class RawFileTest : public ::testing::Test {
protected:
    // Runs once, before the first test's SetUp, so a failed start of ExifTool shows up here and
    // not only as missing tags in the tests below.
    static void SetUpTestSuite() {
        ImageProcess::ColorProfile::InitBuiltinProfiles();
        ASSERT_TRUE(ExifTool::Start());
    }
    void SetUp() override {
        raw_test::LimitLibRawThreads();
        SetTempFolder(Wide(temp_.Path()).c_str());
    }
    // The check comes first, while temp_ still exists. It runs after failed loads too, so an error
    // path that leaves a file behind fails its test. Clearing the setting keeps the library from
    // holding the path of a folder whose fixture is gone.
    void TearDown() override {
        EXPECT_TRUE(std::filesystem::is_empty(temp_.Path())) << "a temporary file was left";
        SetTempFolder(nullptr);
    }
    // Returns the wide path that the loaders take. A failed write is reported with EXPECT because
    // ASSERT needs a function returning void; the test then goes on and its load fails as well.
    std::wstring Write(const std::string& name, const dng_test::DngContent& content) {
        const std::string path = dir_.File(name);
        EXPECT_TRUE(raw_test::WriteDng(path, content));
        return Wide(path);
    }

    // Kept apart from dir_: the input files stay in dir_ until the test ends, and in here they
    // would break the empty-folder check in TearDown.
    TempDir temp_;
    TempDir dir_;
};

TEST_F(RawFileTest, LoadsTheLinearImageWithItsRecord) {
    const dng_test::DngContent content = raw_test::GreyRampDng(64, 48, raw_test::Preview::Bitmap);
    const std::wstring path = Write("shot.dng", content);

    IMAGE_FILE_DATA record;
    CImageDataInfo image;
    ASSERT_EQ(IMAGE_FILE_DATA::LoadRawFile(record, image, path.c_str()), ERR_NONE);
    // The pixels are the decode's.
    CImageDataInfo decoded;
    RAW_INFO info;
    ASSERT_TRUE(LibRawDecodeImage(path.c_str(), decoded, info));
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 48);
    ASSERT_EQ(image.channels, 3);
    ASSERT_EQ(image.bytes_per_channel, 2);
    for (int y = 0; y < 48; ++y) {
        // Compares row by row, so that any padding between rows stays out of it: 64 pixels x 3
        // channels x 2 bytes = 384 bytes a row.
        ASSERT_EQ(0, std::memcmp(image.GetPixelPtr(0, y), decoded.GetPixelPtr(0, y), 64 * 6)) << y;
    }

    EXPECT_EQ(record.containerFormat, GUID_ContainerFormatRaw);
    EXPECT_EQ(record.pixelFormat, platform::imaging::GUID_WICPixelFormat48bppRGB);
    EXPECT_EQ(record.path, path);
    FILETIME written{};
    ASSERT_TRUE(GetFileLastWriteTime(written, path.c_str()));
    EXPECT_EQ(record.lastWriteTime.dwLowDateTime, written.dwLowDateTime);
    EXPECT_EQ(record.lastWriteTime.dwHighDateTime, written.dwHighDateTime);
    EXPECT_STREQ(record.colorProfile.Name(), "Linear CameraRGB");
    EXPECT_TRUE(record.raw);
    EXPECT_EQ(record.width, 64);
    EXPECT_EQ(record.height, 48);
    EXPECT_NEAR(record.wbMultipliers[0], 2.0, 1e-3);
    EXPECT_NEAR(record.wbMultipliers[2], 1 / 0.75, 1e-3);
    // The ratio of two entries is compared, not the entries themselves, so a common scale applied
    // to the matrix cancels out.
    EXPECT_NEAR(record.camToXyz[0] / record.camToXyz[1], content.colorMatrix[0] / content.colorMatrix[1], 1e-3);
    // The raw file's tags, but not its orientation, which the image already follows.
    EXPECT_EQ(TagText(record.metadata.ifd0.get(), 271), "Lumivue");
    // In TIFF, 272 is the camera model and 306 the date and time, written with colons in the date
    // as well.
    EXPECT_EQ(TagText(record.metadata.ifd0.get(), 272), "Test Bayer");
    EXPECT_EQ(TagText(record.metadata.ifd0.get(), 306), "2024:05:01 10:20:30");
    EXPECT_EQ(record.tiffCompression, 0u);
    EXPECT_FALSE(record.metadataIncomplete);

    // The embedded preview, as the file holds it, with the PPM's sRGB profile.
    ASSERT_EQ(record.preview.width, 32);
    ASSERT_EQ(record.preview.height, 24);
    ASSERT_EQ(record.preview.channels, 3);
    const unsigned char* p = record.preview.GetPixelPtr(5, 7);
    // The record's preview is stored blue first and the DNG content red first, so byte 2 here
    // matches byte 0 there. Pixel (5, 7) of a 32-wide preview starts at (7 * 32 + 5) * 3 = 687 in
    // the content.
    EXPECT_EQ(p[2], content.preview.rgb[(7 * 32 + 5) * 3]);
    EXPECT_EQ(p[1], content.preview.rgb[(7 * 32 + 5) * 3 + 1]);
    EXPECT_STREQ(record.previewProfile.Name(), "sRGB IEC61966-2.1");
}

// ExifTool only adds the tags: without it LibRaw's facts and pixels stand, and the
// record says its metadata is incomplete.
TEST_F(RawFileTest, WithoutExifToolLibRawsFactsStand) {
    const std::wstring path = Write("shot.dng", raw_test::GreyRampDng(64, 48, raw_test::Preview::Bitmap));
    // Must be a named object: a temporary would be gone at the end of this line, before the two
    // reads below that have to run without the tool.
    const decoder_test::NoExifTool no_tool;
    IMAGE_FILE_DATA info;
    ASSERT_EQ(IMAGE_FILE_DATA::ReadImageInfo(info, path.c_str()), ERR_NONE);
    EXPECT_EQ(info.containerFormat, GUID_ContainerFormatRaw);
    // Reading the facts alone leaves the pixel format a zero GUID and the profile unset; the full
    // load further down does name a profile.
    EXPECT_EQ(info.pixelFormat, GUID{});
    EXPECT_FALSE(info.colorProfile.IsValid());
    EXPECT_EQ(info.path, path);
    EXPECT_TRUE(info.raw);
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 48);
    EXPECT_NEAR(info.wbMultipliers[0], 2.0, 1e-3);
    EXPECT_EQ(info.metadata.ifd0, nullptr);
    EXPECT_TRUE(info.metadataIncomplete);

    IMAGE_FILE_DATA record;
    CImageDataInfo image;
    ASSERT_EQ(IMAGE_FILE_DATA::LoadRawFile(record, image, path.c_str()), ERR_NONE);
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(record.height, 48);
    EXPECT_STREQ(record.colorProfile.Name(), "Linear CameraRGB");
    EXPECT_EQ(record.metadata.ifd0, nullptr);
    EXPECT_TRUE(record.metadataIncomplete);
    EXPECT_EQ(record.preview.width, 32);
}

// The large case shows the fitting: a 1200 x 800 DNG embeds a 600 x 400 preview, which is scaled
// by 256 / 600, and the height of 170.67 rounds to 171. The small previews are not enlarged.
TEST_F(RawFileTest, PreviewKindsAndSizes) {
    struct Case {
        const char* name;
        raw_test::Preview kind;
        int width, height;          // of the DNG (the embedded preview is half of it)
        int previewW, previewH;     // in the record
    } cases[] = {
        {"bitmap", raw_test::Preview::Bitmap, 64, 48, 32, 24},
        {"jpeg", raw_test::Preview::Jpeg, 64, 48, 32, 24},
        {"large bitmap, fitted", raw_test::Preview::Bitmap, 1200, 800, 256, 171},
        {"none: half-size development", raw_test::Preview::None, 64, 48, 32, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = Write("kind.dng", raw_test::GreyRampDng(c.width, c.height, c.kind));
        IMAGE_FILE_DATA record;
        CImageDataInfo image;
        ASSERT_EQ(IMAGE_FILE_DATA::LoadRawFile(record, image, path.c_str()), ERR_NONE);
        EXPECT_EQ(record.preview.width, c.previewW);
        EXPECT_EQ(record.preview.height, c.previewH);
        // The preview has 8 bits a channel, although the main image has 16.
        EXPECT_EQ(record.preview.bytes_per_channel, 1);
        EXPECT_TRUE(record.previewProfile.IsValid());
    }
}

// A record that held another file's preview does not keep it when the new file's
// preview cannot be read: here a JPEG preview whose frame header says progressive over
// baseline scans, which LibRaw hands over and the decoder refuses.
TEST_F(RawFileTest, UnreadablePreviewEmptiesTheRecordsPreview) {
    // One record serves both loads on purpose; with a fresh one the preview would be empty
    // whatever the second load did.
    IMAGE_FILE_DATA record;
    CImageDataInfo image;
    const std::wstring good = Write("good.dng", raw_test::GreyRampDng(64, 48, raw_test::Preview::Bitmap));
    ASSERT_EQ(IMAGE_FILE_DATA::LoadRawFile(record, image, good.c_str()), ERR_NONE);
    // Without a preview from the first load, the checks at the end would prove nothing.
    ASSERT_TRUE(record.preview.IsValid(true));

    dng_test::DngContent damaged = raw_test::GreyRampDng(64, 48, raw_test::Preview::Jpeg);
    std::vector<uint8_t>& jpeg = damaged.preview.jpeg;
    // 0xFF 0xC0 marks a baseline frame and 0xFF 0xC2 a progressive one. Only the first match is
    // changed. Writing the bound as i + 1 < size keeps the look-ahead inside the data and also
    // holds for an empty vector, where size - 1 would wrap around.
    for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 1] = 0xC2;
            break;
        }
    }
    const std::wstring bad = Write("bad-preview.dng", damaged);
    // A preview that cannot be read does not fail the load: the image and the other facts still
    // count.
    ASSERT_EQ(IMAGE_FILE_DATA::LoadRawFile(record, image, bad.c_str()), ERR_NONE);
    EXPECT_EQ(record.path, bad);
    EXPECT_FALSE(record.preview.IsValid(true));
    EXPECT_FALSE(record.previewProfile.IsValid());
}

TEST_F(RawFileTest, PortraitFile) {
    dng_test::DngContent content = raw_test::GreyRampDng(64, 48, raw_test::Preview::Bitmap);
    // Orientation 8 asks for a quarter turn, so the stored 64 x 48 comes out as 48 x 64 in both
    // the image and the record.
    content.orientation = 8;
    const std::wstring path = Write("portrait.dng", content);
    IMAGE_FILE_DATA record;
    CImageDataInfo image;
    ASSERT_EQ(IMAGE_FILE_DATA::LoadRawFile(record, image, path.c_str()), ERR_NONE);
    EXPECT_EQ(image.width, 48);
    EXPECT_EQ(image.height, 64);
    EXPECT_EQ(record.width, 48);
    EXPECT_EQ(record.height, 64);
    // Were the tag still 8, a program that honours it would turn the upright picture a second
    // time.
    EXPECT_NE(TagText(record.metadata.ifd0.get(), 274), "8");
}

TEST_F(RawFileTest, Failures) {
    const std::string garbage = dir_.File("garbage.dng");
    ASSERT_TRUE(decoder_test::WriteBytes(garbage, std::string(5000, 'x')));
    const std::string jpegName = dir_.File("shot.jpg");
    ASSERT_TRUE(raw_test::WriteDng(jpegName, raw_test::GreyRampDng(32, 32, raw_test::Preview::Bitmap)));
    struct Case {
        std::wstring path;
        ERR_CODE code;
    } cases[] = {
        {Wide(jpegName), ERR_FORMAT_NOT_SUPPORTED},  // a DNG, but not by its name
        {Wide(dir_.File("missing.nef")), ERR_FILE_ACCESS},
        {Wide(garbage), ERR_FORMAT_NOT_SUPPORTED},
        {L"", ERR_FORMAT_NOT_SUPPORTED},
    };
    // The missing file has a raw name and gives an access error, while the empty path counts as an
    // unsupported format.
    for (const Case& c : cases) {
        IMAGE_FILE_DATA record;
        CImageDataInfo image;
        EXPECT_EQ(IMAGE_FILE_DATA::LoadRawFile(record, image, c.path.c_str()), c.code);
        EXPECT_FALSE(image.IsValid(true));
    }

    // Pixels cut short under whole tags: the tags, read while LibRaw decoded, do not
    // stay behind in the record of the failed load.
    std::string cut = dng_test::MakeDng(raw_test::GreyRampDng(64, 48, raw_test::Preview::None));
    // Takes 64 x 40 x 2 = 5120 bytes off the end of the file.
    cut.resize(cut.size() - 64 * 40 * 2);
    const std::string cutName = dir_.File("cut.dng");
    ASSERT_TRUE(decoder_test::WriteBytes(cutName, cut));
    IMAGE_FILE_DATA described;
    ASSERT_EQ(IMAGE_FILE_DATA::ReadImageInfo(described, Wide(cutName).c_str()), ERR_NONE);
    // Proves that the tags can be read from the cut file, so their absence after the failed load
    // means they were dropped, not that there were none.
    ASSERT_FALSE(described.metadata.ifd0 == nullptr) << "ExifTool reads the cut file's tags";
    IMAGE_FILE_DATA failed;
    CImageDataInfo nothing;
    EXPECT_EQ(IMAGE_FILE_DATA::LoadRawFile(failed, nothing, Wide(cutName).c_str()), ERR_FORMAT_NOT_SUPPORTED);
    EXPECT_TRUE(failed.path.empty());
    EXPECT_TRUE(failed.metadata.ifd0 == nullptr);

    // With no temporary folder the load throws before it judges the name: the same path returned
    // ERR_FORMAT_NOT_SUPPORTED above.
    SetTempFolder(nullptr);
    IMAGE_FILE_DATA record;
    CImageDataInfo image;
    EXPECT_THROW(IMAGE_FILE_DATA::LoadRawFile(record, image, Wide(jpegName).c_str()), const char*);
    SetTempFolder(Wide(temp_.Path()).c_str());
}

}  // namespace
