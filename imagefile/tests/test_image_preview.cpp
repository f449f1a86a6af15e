// Previews by file kind, and the information of raw files: the embedded
// thumbnail when the picture is larger than asked, scaling into the maximum,
// the maximum raised to 16, 8-bit colour whatever the source, raw previews and
// raw information through LibRaw and ExifTool.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "imagefile/exiftool.h"
#include "imagefile/image_load.h"
#include "imagefile/ppm_file.h"
#include "imagefile/tests/image_file_fixture.h"
#include "imagefile/tests/raw_test_util.h"
#include "imageprocess/builtin_profiles.h"
#include "platform/imaging/codec.h"

namespace {

using namespace ImageFile;
using fixture::MakePattern;
namespace img = platform::imaging;

class PreviewTest : public ::testing::Test {
protected:
    fixture::LibraryTemp temp;
    const TempFolder& dir = temp.Folder();
};

TEST_F(PreviewTest, ThumbnailOrScaledPicture) {
    // 1024 x 768 with orientation 6: the writer embeds a 256 x 192 thumbnail.
    CImageDataInfo image;
    MakePattern(image, 1024, 768, 3, 1);
    METADATA_SET set;
    set.ifd0 = std::make_unique<METADATA_ITEMS<unsigned short>>();
    set.ifd0->items[274].vt = VT_UI2;
    set.ifd0->items[274].uiVal = 6;
    ASSERT_EQ(fixture::Save(image, dir.WidePath("big.jpg"), SAVE_OPTIONS(), set), 0);
    SAVE_OPTIONS plain;
    plain.thumbnail = false;
    ASSERT_EQ(fixture::Save(image, dir.WidePath("nothumb.jpg"), plain), 0);
    struct Case {
        const char* name;
        int32_t max_w, max_h;
        int w, h;
    } cases[] = {
        {"big.jpg", 300, 300, 192, 256},      // the thumbnail as it is, turned upright
        {"big.jpg", 100, 100, 75, 100},       // the thumbnail scaled
        {"nothumb.jpg", 200, 200, 200, 150},  // the picture, DCT-reduced then scaled
        {"nothumb.jpg", 2000, 2000, 1024, 768},
    };
    for (const Case& c : cases) {
        IMAGE_FILE_DATA record;
        CImageDataInfo preview;
        int32_t max[2] = {c.max_w, c.max_h};
        ASSERT_EQ(IMAGE_FILE_DATA::LoadWicPreview(record, preview, dir.WidePath(c.name).c_str(), 1, max), 0) << c.name;
        EXPECT_EQ(preview.width, c.w) << c.name << " " << c.max_w;
        EXPECT_EQ(preview.height, c.h) << c.name << " " << c.max_w;
        EXPECT_EQ(preview.channels, 3);
        EXPECT_EQ(preview.bytes_per_channel, 1);
        EXPECT_EQ(record.width, c.w);
        EXPECT_TRUE(record.containerFormat == GUID_ContainerFormatJpeg);
        EXPECT_EQ(record.resolution, 96.0);  // the full picture's
    }
}

// A thumbnail needs the picture upright and its colour profile, nothing that ExifTool
// reads: browsing a folder must not run the tool once per file. The tool is a stand-in
// here that notes in a file whenever it is started.
TEST_F(PreviewTest, ThumbnailIsUprightAndColourManagedWithoutExifTool) {
    // 64 x 48, grey with a red block top left and a green one bottom left (blue first).
    CImageDataInfo image;
    ASSERT_TRUE(image.Create(64, 48, 3, 1));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = image.GetPixelPtr(x, y);
            p[0] = p[1] = p[2] = 128;
            if (x < 16 && y < 16) p[0] = 0, p[1] = 0, p[2] = 255;
            if (x < 16 && y >= 32) p[0] = 0, p[1] = 255, p[2] = 0;
        }
    SAVE_OPTIONS options;
    options.thumbnail = false;
    const ImageProcess::ColorProfile::Profile& adobe =
        ImageProcess::ColorProfile::GetBuiltinProfile(ImageProcess::ColorProfile::BUILTIN_PROFILE_ADOBERGB);
    options.colorProfile = &adobe;
    ASSERT_EQ(fixture::Save(image, dir.WidePath("turned.jpg"), options, fixture::OrientedMetadata(6)), 0);

    const std::string log = dir.Path("tool.log"), tool = dir.Path("tool.sh");
    std::ofstream(tool) << "#!/bin/sh\necho started >> '" << log
                        << "'\nwhile IFS= read -r line; do\n"
                           "  case \"$line\" in -execute*) echo \"{ready${line#-execute}}\";; esac\n"
                           "done\n";
    ASSERT_EQ(chmod(tool.c_str(), 0700), 0);
    ExifTool::Shutdown();
    ExifToolSettings fake;
    fake.tool = tool;
    ExifTool::UseSettings(fake);

    IMAGE_FILE_DATA record;
    CImageDataInfo preview;
    const int32_t max[2] = {256, 256};
    const ERR_CODE code = IMAGE_FILE_DATA::LoadPreview(record, preview, dir.WidePath("turned.jpg").c_str(), 1, max);
    ExifTool::Shutdown();
    ExifTool::UseSettings(ExifToolSettings());
    ASSERT_EQ(code, ERR_NONE);
    EXPECT_FALSE(std::filesystem::exists(log)) << "ExifTool was started";
    // Orientation 6: turned a quarter clockwise, so the left column becomes the top row.
    ASSERT_EQ(preview.width, 48);
    ASSERT_EQ(preview.height, 64);
    EXPECT_EQ(record.width, 48);
    EXPECT_EQ(record.height, 64);
    // The profile describes the pixels, so that the strip converts them.
    EXPECT_TRUE(record.colorProfile.IsValid());
    EXPECT_TRUE(record.colorProfile.IsSameAs(adobe));
    // The red block, stored top left, is now top right; the green one top left.
    const auto near = [](const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(a[c]) - int(b[c])) > 24) return false;
        return true;
    };
    EXPECT_TRUE(near(fixture::Pixel(preview, 39, 8), fixture::Pixel(image, 8, 8)));
    EXPECT_TRUE(near(fixture::Pixel(preview, 8, 8), fixture::Pixel(image, 8, 40)));
    EXPECT_TRUE(near(fixture::Pixel(preview, 24, 56), fixture::Pixel(image, 40, 24)));
}

TEST_F(PreviewTest, SmallMaximumIsRaised) {
    CImageDataInfo image;
    MakePattern(image, 64, 48, 3, 1);
    SAVE_OPTIONS o;
    o.container = GUID_ContainerFormatPng;
    ASSERT_EQ(fixture::Save(image, dir.WidePath("p.png"), o), 0);
    IMAGE_FILE_DATA record;
    CImageDataInfo preview;
    int32_t max[2] = {8, 8};
    ASSERT_EQ(IMAGE_FILE_DATA::LoadWicPreview(record, preview, dir.WidePath("p.png").c_str(), 1, max), 0);
    EXPECT_EQ(max[0], 16);
    EXPECT_EQ(max[1], 16);
    EXPECT_EQ(preview.width, 16);
    EXPECT_EQ(preview.height, 12);
    const int32_t fixed[2] = {8, 8};
    ASSERT_EQ(IMAGE_FILE_DATA::LoadPreview(record, preview, dir.WidePath("p.png").c_str(), 1, fixed), 0);
    EXPECT_EQ(preview.width, 16);
}

// Whatever the layout, a preview is 3 channels of 8 bits within the maximum.
TEST_F(PreviewTest, EveryLayoutGivesEightBitColour) {
    ASSERT_TRUE(fixture::WriteTiff(dir.Path("rgba16.tif"), 40, 20, 4, 16, false, PHOTOMETRIC_RGB));
    std::vector<uint8_t> indices(40 * 20);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i % 3);
    ASSERT_TRUE(fixture::WritePalettePng(dir.Path("pal.png"), 40, 20, {0xFF0000FFu, 0xFFFF0000u, 0x8000FF00u},
                                         indices, 8));
    ASSERT_TRUE(fixture::WriteTiff(dir.Path("float.tif"), 40, 20, 1, 32, true, PHOTOMETRIC_MINISBLACK));
    ASSERT_TRUE(fixture::WriteGreyAlphaPng(dir.Path("ga.png"), 40, 20));
    for (const char* name : {"rgba16.tif", "pal.png", "float.tif", "ga.png"}) {
        for (const int32_t side : {20, 100}) {
            IMAGE_FILE_DATA record;
            CImageDataInfo preview;
            int32_t max[2] = {side, side};
            ASSERT_EQ(IMAGE_FILE_DATA::LoadWicPreview(record, preview, dir.WidePath(name).c_str(), 1, max), 0) << name;
            EXPECT_EQ(preview.channels, 3) << name;
            EXPECT_EQ(preview.bytes_per_channel, 1) << name;
            EXPECT_EQ(preview.width, std::min(40, side)) << name;
            EXPECT_EQ(preview.height, std::min(20, side / 2)) << name;
        }
    }
}

TEST_F(PreviewTest, PpmByContent) {
    CImageDataInfo image;
    MakePattern(image, 30, 10, 3, 1);
    ASSERT_EQ(WritePpmFile(dir.WidePath("p.ppm").c_str(), image), 0);
    IMAGE_FILE_DATA record;
    CImageDataInfo preview;
    const int32_t max[2] = {15, 15};
    ASSERT_EQ(IMAGE_FILE_DATA::LoadPreview(record, preview, dir.WidePath("p.ppm").c_str(), 1, max), 0);
    EXPECT_TRUE(record.containerFormat == GUID_ContainerFormatPpm);
    EXPECT_EQ(preview.width, 16);  // raised to 16
    EXPECT_EQ(IMAGE_FILE_DATA::LoadPreview(record, preview, L"", 1, max), ERR_UNKNOWN);
}

TEST_F(PreviewTest, HeifByContent) {
    std::filesystem::copy_file(LUMIVUE_TEST_DATA "/photo_8x8.heic", dir.Path("photo.jpg"));
    IMAGE_FILE_DATA record;
    CImageDataInfo preview;
    const int32_t max[2] = {64, 64};
    ASSERT_EQ(IMAGE_FILE_DATA::LoadPreview(record, preview, dir.WidePath("photo.jpg").c_str(), 1, max), 0);
    EXPECT_TRUE(record.containerFormat == GUID_ContainerFormatHeif);
    EXPECT_EQ(preview.width, 8);
    EXPECT_EQ(preview.channels, 3);
}

class RawFileTest : public PreviewTest {
protected:
    void SetUp() override { raw_test::LimitLibRawThreads(); }
};

TEST_F(RawFileTest, RawPreviewAndInformation) {
    dng_test::DngContent content = raw_test::GreyRampDng(128, 96, raw_test::Preview::Jpeg);
    content.make = "Lumivue";
    content.model = "Test Bayer";
    ASSERT_TRUE(raw_test::WriteDng(dir.Path("shot.dng"), content));
    IMAGE_FILE_DATA record;
    CImageDataInfo preview;
    const int32_t max[2] = {32, 32};
    ASSERT_EQ(IMAGE_FILE_DATA::LoadPreview(record, preview, dir.WidePath("shot.dng").c_str(), 1, max), 0);
    EXPECT_TRUE(record.containerFormat == GUID_ContainerFormatRaw);
    EXPECT_TRUE(record.raw);
    EXPECT_EQ(record.path, dir.WidePath("shot.dng"));
    EXPECT_TRUE(record.pixelFormat == img::GUID_WICPixelFormat24bppBGR);  // the extracted preview's
    EXPECT_EQ(preview.width, 32);
    EXPECT_EQ(preview.height, 24);

    ASSERT_EQ(IMAGE_FILE_DATA::ReadImageInfo(record, dir.WidePath("shot.dng").c_str()), 0);
    EXPECT_TRUE(record.containerFormat == GUID_ContainerFormatRaw);
    EXPECT_TRUE(record.pixelFormat == GUID{});
    EXPECT_FALSE(record.colorProfile.IsValid());
    EXPECT_TRUE(record.raw);
    EXPECT_EQ(record.width, 128);
    EXPECT_EQ(record.height, 96);
    EXPECT_GT(record.wbMultipliers[0], 0.0);
    ASSERT_TRUE(record.metadata.ifd0);
    EXPECT_EQ(record.metadata.ifd0->items.at(271).pszVal, "Lumivue");
    EXPECT_EQ(dir.EntryCount(), 1u);  // the temporary TIFF is gone
}

TEST_F(RawFileTest, UnreadableRawFilesFail) {
    dir.WriteFile("broken.nef", "this is not a raw file at all");
    IMAGE_FILE_DATA record;
    CImageDataInfo preview;
    const int32_t max[2] = {32, 32};
    EXPECT_EQ(IMAGE_FILE_DATA::LoadPreview(record, preview, dir.WidePath("broken.nef").c_str(), 1, max),
              ERR_FORMAT_NOT_IDENTIFIED);
    // No longer success with an empty record.
    EXPECT_EQ(IMAGE_FILE_DATA::ReadImageInfo(record, dir.WidePath("broken.nef").c_str()), ERR_FORMAT_NOT_IDENTIFIED);
    int32_t size[2] = {32, 32};
    EXPECT_EQ(IMAGE_FILE_DATA::LoadRawPreview(record, preview, dir.WidePath("x.png").c_str(), 1, size),
              ERR_FORMAT_NOT_SUPPORTED);
    EXPECT_EQ(dir.EntryCount(), 1u);
}

}  // namespace
