/*
 * Runs HEIF files through the loading calls of IMAGE_FILE_DATA, for the full image, a preview or
 * the information alone, and checks the picture together with the record filled beside it. The
 * suite starts ExifTool and encodes its fixtures once into the shared folder dir_; each test then
 * gets its own temp_ as the library's temporary folder, which must be empty again at the end.
 * Size, pixels and profile come from libheif and the tags through ExifTool, so two tests load with
 * a NoExifTool object alive. Unreadable files give an error code, while a full load without a
 * temporary folder throws.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "decoder_test_util.h"
#include "heif_test_util.h"
#include "imagefile/exiftool.h"
#include "imagefile/file_formats.h"
#include "imagefile/image_file.h"
#include "imagefile/library_settings.h"
#include "imageprocess/builtin_profiles.h"
#include "platform/base/file_time.h"
#include "platform/imaging/pixel_format.h"

using namespace ImageFile;
using decoder_test::TagText;
using decoder_test::TempDir;
using decoder_test::Wide;
using decoder_test::WriteBytes;

namespace {

class HeifFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(ExifTool::Start());
        dir_ = new TempDir;
        const std::vector<uint8_t>& p3 =
            ImageProcess::ColorProfile::GetBuiltinProfileBytes(ImageProcess::ColorProfile::BUILTIN_PROFILE_DISPLAYP3);
        // Written before the loop, because icc10.heic takes this path as an argument.
        ASSERT_TRUE(WriteBytes(Path("p3.icc"), std::string(p3.begin(), p3.end())));
        // The --exif text comes back as tag 271 of icc10.heic, which the tag tests look for.
        const std::vector<std::pair<std::string, std::vector<std::string>>> files = {
            {"icc10.heic", {"64", "48", "10", "--icc", Path("p3.icc"), "--exif", "Lumivue HEIF"}},
            {"pq.heic", {"64", "48", "10", "--nclx", "9,16,1"}},
            {"plain.heic", {"64", "48", "8", "--nclx", "2,2,1"}},
            {"thumb.heic", {"640", "480", "8", "--thumb", "320", "--nclx", "1,13,1"}},
            {"rot.heic", {"64", "48", "8", "--orientation", "8"}},
        };
        for (const auto& [name, args] : files) ASSERT_TRUE(heif_test::MakeHeif(Path(name), args)) << name;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // gtest builds a new fixture object for each test, so temp_ is a fresh folder every time and a
    // leftover file can be traced to one test.
    void SetUp() override { SetTempFolder(Wide(temp_.Path()).c_str()); }
    // Runs while temp_ still exists. The check is an EXPECT and not an ASSERT, so that the
    // library's setting is reset even when a file was left.
    void TearDown() override {
        EXPECT_TRUE(std::filesystem::is_empty(temp_.Path())) << "a temporary file was left";
        SetTempFolder(nullptr);
    }
    static std::string Path(const std::string& name) { return dir_->File(name); }

    static TempDir* dir_;
    TempDir temp_;
};
TempDir* HeifFileTest::dir_ = nullptr;

TEST_F(HeifFileTest, LoadsWithProfileSizeAndMetadata) {
    const std::wstring path = Wide(Path("icc10.heic"));
    IMAGE_FILE_DATA record;
    CImageDataInfo image;
    // Starts as a valid 4 x 4 image, so that the check below can tell that the load emptied it.
    CImageDataInfo second(4, 4, 1, 1, IMAGE_STORAGE_BUFFER);
    ASSERT_EQ(IMAGE_FILE_DATA::LoadHeifImage(record, image, path.c_str(), &second), ERR_NONE);
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 48);
    // The 10-bit samples are widened to 16 bits.
    EXPECT_EQ(image.bytes_per_channel, 2);
    EXPECT_FALSE(second.IsValid(true));

    EXPECT_EQ(record.containerFormat, GUID_ContainerFormatHeif);
    EXPECT_EQ(record.path, path);
    EXPECT_EQ(record.width, 64);  // the image's, not the one-pixel TIFF's
    EXPECT_EQ(record.height, 48);
    EXPECT_STREQ(record.colorProfile.Name(), "Display P3");
    EXPECT_EQ(record.hdr, 0u);
    FILETIME written{};
    ASSERT_TRUE(GetFileLastWriteTime(written, path.c_str()));
    EXPECT_EQ(record.lastWriteTime.dwLowDateTime, written.dwLowDateTime);
    EXPECT_EQ(TagText(record.metadata.ifd0.get(), 271), "Lumivue HEIF");
    EXPECT_FALSE(record.metadataIncomplete);
    // The EXIF orientation describes the stored picture, which libheif has already
    // turned by the file's own transforms: it does not come along.
    EXPECT_NE(TagText(record.metadata.ifd0.get(), 274), "6");
}

// The tags that describe the coding, which ExifTool's "-all" leaves out, reach the record
// as well, for a save to keep where they hold.
TEST_F(HeifFileTest, CodingTagsReachTheRecord) {
    const std::string path = Path("coded.heic");
    // Works on a copy, since ExifTool changes the file in place and other tests read icc10.heic.
    std::filesystem::copy_file(Path("icc10.heic"), path, std::filesystem::copy_options::overwrite_existing);
    // The # makes ExifTool take the raw value and not its printed form; -overwrite_original keeps
    // it from leaving a backup beside the file.
    const std::vector<std::string> args = {"-overwrite_original", "-IFD0:YCbCrPositioning#=1",
                                           "-ExifIFD:ComponentsConfiguration#=1 2 3 0",
                                           "-InteropIFD:InteropIndex=R98", "-InteropIFD:InteropVersion=0100", path};
    // The pointers refer into args, which must stay alive and unchanged until ExecuteExifTool
    // returns.
    std::vector<const char*> pointers;
    for (const std::string& a : args) pointers.push_back(a.c_str());
    std::string answer;
    ASSERT_TRUE(ExecuteExifTool(static_cast<int>(pointers.size()), pointers.data(), &answer));
    // Makes sure the tags were really written, so that a missing one below points to the reading.
    ASSERT_NE(answer.find("1 image files updated"), std::string::npos) << answer;

    IMAGE_FILE_DATA record;
    ASSERT_EQ(IMAGE_FILE_DATA::ReadHeifInfo(record, Wide(path).c_str()), ERR_NONE);
    // Either group can be null, as ifd0 is in LoadsWithoutExifTool, so both are asserted before
    // their items are used.
    ASSERT_TRUE(record.metadata.ifd0 && record.metadata.exif);
    EXPECT_EQ(TagText(record.metadata.ifd0.get(), 271), "Lumivue HEIF");
    // 531 is YCbCrPositioning and, in the EXIF group below, 37121 is ComponentsConfiguration.
    EXPECT_TRUE(record.metadata.ifd0->items.count(531));
    EXPECT_TRUE(record.metadata.exif->items.count(37121));
    // The interoperability index has a field of its own and is not looked up in a tag map.
    EXPECT_EQ(record.metadata.interopIndex, "R98");
}

// The pixels and what libheif tells of them do not wait for ExifTool, which only adds
// the tags: without it a file loads with its size and profile, and its record says the
// metadata is incomplete (information: ProfilesAndHdr); a preview never asks for them.
TEST_F(HeifFileTest, LoadsWithoutExifTool) {
    // Has to stay alive for the whole test, as both the full load and the preview are meant to run
    // without the tool.
    const decoder_test::NoExifTool no_tool;
    const std::wstring path = Wide(Path("icc10.heic"));
    IMAGE_FILE_DATA record;
    CImageDataInfo image;
    ASSERT_EQ(IMAGE_FILE_DATA::LoadHeifImage(record, image, path.c_str(), nullptr), ERR_NONE);
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 48);
    EXPECT_EQ(record.containerFormat, GUID_ContainerFormatHeif);
    // Three channels of 16 bits, matching the widened 10-bit picture.
    EXPECT_EQ(record.pixelFormat, platform::imaging::GUID_WICPixelFormat48bppRGB);
    EXPECT_EQ(record.path, path);
    EXPECT_EQ(record.width, 64);
    EXPECT_EQ(record.height, 48);
    EXPECT_STREQ(record.colorProfile.Name(), "Display P3");
    EXPECT_TRUE(record.metadataIncomplete);
    // Without the tool the group is null, not an empty map, so code that reads tags must test the
    // pointer.
    EXPECT_EQ(record.metadata.ifd0, nullptr);
    FILETIME written{};
    ASSERT_TRUE(GetFileLastWriteTime(written, path.c_str()));
    EXPECT_EQ(record.lastWriteTime.dwLowDateTime, written.dwLowDateTime);

    IMAGE_FILE_DATA preview_record;
    CImageDataInfo preview;
    const int32_t max[2] = {256, 256};
    ASSERT_EQ(IMAGE_FILE_DATA::LoadHeifPreview(preview_record, preview, Wide(Path("thumb.heic")).c_str(), max),
              ERR_NONE);
    // The 320 x 240 thumbnail scaled to fit 256 x 256: 240 * 256 / 320 = 192. The record below
    // carries the same size, not the 640 x 480 of the file.
    EXPECT_EQ(preview.width, 256);
    EXPECT_EQ(preview_record.height, 192);
    // A preview reads no tags at all: it needs nothing of ExifTool.
    EXPECT_EQ(preview_record.path, Wide(Path("thumb.heic")));
    // The profile comes from the file's nclx description, so it is there without any tags.
    EXPECT_TRUE(preview_record.colorProfile.IsValid());
    EXPECT_EQ(preview_record.metadata.ifd0, nullptr);
}

TEST_F(HeifFileTest, ProfilesAndHdr) {
    struct Case {
        const char* file;
        const char* profile;
        uint32_t hdr;
    } cases[] = {
        {"pq.heic", "ITU-R BT.2020-2/2100-0 PQ", 1},
        {"plain.heic", "sRGB IEC61966-2.1", 0},  // no usable description: sRGB
        {"thumb.heic", "ITU-R BT.709-5", 0},
    };
    // The same with ExifTool and without it, which only adds the tags.
    for (bool tool : {true, false}) {
        // An optional, so that the object exists in the second pass only; it ends with that pass.
        std::optional<decoder_test::NoExifTool> no_tool;
        if (!tool) no_tool.emplace();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + (tool ? "" : " without ExifTool"));
            IMAGE_FILE_DATA info;
            ASSERT_EQ(IMAGE_FILE_DATA::ReadHeifInfo(info, Wide(Path(c.file)).c_str()), ERR_NONE);
            // For plain.heic the sRGB profile is a fallback of the loader: in the decode tests
            // BuildHeifColorProfile leaves the profile empty for the same nclx values.
            EXPECT_STREQ(info.colorProfile.Name(), c.profile);
            EXPECT_EQ(info.hdr, c.hdr);
            EXPECT_EQ(info.containerFormat, GUID_ContainerFormatHeif);
            // False with the tool even though these files were made without --exif: the flag
            // follows the reading of the tags, not their presence.
            EXPECT_EQ(info.metadataIncomplete, !tool);
        }
    }
}

TEST_F(HeifFileTest, Previews) {
    struct Case {
        const char* file;
        int32_t max[2];
        int width, height;
    } cases[] = {
        {"thumb.heic", {256, 256}, 256, 192},  // from the 320 x 240 thumbnail
        {"thumb.heic", {400, 400}, 320, 240},  // the thumbnail fits as it is
        {"icc10.heic", {32, 32}, 32, 24},      // no thumbnail: the image, narrowed to 8 bits
        {"rot.heic", {100, 100}, 48, 64},      // turned as the file says
    };
    // Pictures are narrowed to the limits but not enlarged: the thumbnail stays 320 x 240 under
    // 400 x 400, though the 640 x 480 image could fill more, and rot.heic stays 48 x 64 under 100
    // x 100.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        IMAGE_FILE_DATA record;
        CImageDataInfo preview;
        ASSERT_EQ(IMAGE_FILE_DATA::LoadHeifPreview(record, preview, Wide(Path(c.file)).c_str(), c.max), ERR_NONE);
        EXPECT_EQ(preview.width, c.width);
        EXPECT_EQ(preview.height, c.height);
        EXPECT_EQ(preview.channels, 3);
        // One byte per channel for a preview, also from the 10-bit icc10.heic, whose full load
        // gives two.
        EXPECT_EQ(preview.bytes_per_channel, 1);
        // The record takes the size of the preview, not that of the picture in the file.
        EXPECT_EQ(record.width, c.width);
        EXPECT_EQ(record.height, c.height);
    }
}

TEST_F(HeifFileTest, Failures) {
    const std::string text = Path("text.heic");
    ASSERT_TRUE(WriteBytes(text, "not a HEIF file"));
    // Wrong bytes and a missing file give the same code from all three calls, so a caller cannot
    // tell them apart by it.
    for (const std::wstring& path : {Wide(text), Wide(Path("missing.heic"))}) {
        IMAGE_FILE_DATA record;
        CImageDataInfo image;
        const int32_t max[2] = {64, 64};
        EXPECT_EQ(IMAGE_FILE_DATA::LoadHeifImage(record, image, path.c_str(), nullptr), ERR_READ_IMAGE_DATA);
        EXPECT_EQ(IMAGE_FILE_DATA::LoadHeifPreview(record, image, path.c_str(), max), ERR_READ_IMAGE_DATA);
        EXPECT_EQ(IMAGE_FILE_DATA::ReadHeifInfo(record, path.c_str()), ERR_READ_IMAGE_DATA);
        // Checked after both calls that take the image, so neither may leave a half-filled one
        // behind.
        EXPECT_FALSE(image.IsValid(true));
    }
    IMAGE_FILE_DATA record;
    // A null third argument has a code of its own, apart from the one for unreadable files.
    EXPECT_EQ(IMAGE_FILE_DATA::ReadHeifMetadata(record, L"x.heic", nullptr), ERR_UNKNOWN);

    // The metadata goes through a temporary TIFF, which needs the temporary folder.
    SetTempFolder(nullptr);
    CImageDataInfo image;
    // The failure arrives as a thrown const char* and not as a return code, so a caller that only
    // looks at the code would miss it.
    EXPECT_THROW(IMAGE_FILE_DATA::LoadHeifImage(record, image, Wide(Path("pq.heic")).c_str(), nullptr),
                 const char*);
    // Puts back what SetUp made, so the test ends with the same setting as the others.
    SetTempFolder(Wide(temp_.Path()).c_str());
}

}  // namespace
