// Mirroring and turning photos on disk: the orientation table over every old
// value and operation with the compressed image untouched (JPEG, TIFF), the
// re-encoding route of the lossless formats, and the clear failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <filesystem>

#include "imagefile/image_load.h"
#include "imagefile/lossless_transform.h"
#include "imagefile/metadata_read.h"
#include "imagefile/metadata_writer.h"
#include "imagefile/tests/image_file_fixture.h"
#include "platform/imaging/codec.h"
#include "platform/imaging/metadata.h"

namespace {

using namespace ImageFile;
using fixture::MakePattern;
using fixture::Pixel;

class LosslessTest : public ::testing::Test {
protected:
    fixture::LibraryTemp temp;
    const TempFolder& dir = temp.Folder();

    // A file with orientation `o` (0: no tag).
    void Write(const std::string& name, const GUID& container, int o) {
        CImageDataInfo image;
        MakePattern(image, 16, 8, 3, 1);
        const METADATA_SET set = o ? fixture::OrientedMetadata(o) : METADATA_SET();
        SAVE_OPTIONS opt;
        opt.container = container;
        opt.removeAll = o == 0;
        ASSERT_EQ(fixture::Save(image, dir.WidePath(name), opt, set), 0);
    }
    int OrientationOf(const std::string& name) {
        DECODER_SET d;
        GUID container{};
        if (OpenWicDecoder(dir.WidePath(name).c_str(), d, container) != 0) return -1;
        const platform::imaging::MetadataDirectory* ifd = nullptr;
        if (!GetIfdMetadataReader(d.frame.get(), &ifd)) return 0;
        const PROPVARIANT* v = ifd->Find(274);
        return v ? v->uiVal : 0;
    }
    std::vector<uint8_t> Compressed(const std::string& name, bool tiff) {
        return tiff ? fixture::TiffCompressedData(dir.Path(name)) : fixture::JpegScanData(dir.Path(name));
    }
};

TEST(OrientationTableTest, EveryOldValueAndOperation) {
    const int expected[8][4] = {{2, 4, 8, 6}, {1, 3, 5, 7}, {4, 2, 6, 8}, {3, 1, 7, 5},
                                {6, 8, 4, 2}, {5, 7, 1, 3}, {8, 6, 2, 4}, {7, 5, 3, 1}};
    for (int o = 1; o <= 8; ++o)
        for (int op = 0; op < 4; ++op) EXPECT_EQ(TransformedOrientation(o, op), expected[o - 1][op]);
    EXPECT_EQ(TransformedOrientation(9, 2), 1);
    EXPECT_EQ(TransformedOrientation(0, 3), 1);
    EXPECT_EQ(TransformedOrientation(6, 4), 1);
}

TEST_F(LosslessTest, CompressedImageUnchangedOverTheTable) {
    for (const bool tiff : {false, true}) {
        const std::string name = tiff ? "t.tif" : "t.jpg";
        for (int o = 1; o <= 8; ++o)
            for (int op = 0; op < 4; ++op) {
                Write(name, tiff ? GUID_ContainerFormatTiff : GUID_ContainerFormatJpeg, o);
                const std::vector<uint8_t> before = Compressed(name, tiff);
                ASSERT_FALSE(before.empty());
                ASSERT_EQ(LosslessTransform(dir.WidePath(name).c_str(), op, nullptr), 0) << o << " " << op;
                EXPECT_EQ(OrientationOf(name), TransformedOrientation(o, op)) << name << " " << o << " " << op;
                EXPECT_EQ(Compressed(name, tiff), before) << name << " " << o << " " << op;
            }
    }
}

// Files without the tag get one; the compressed image and the file's identity stay.
TEST_F(LosslessTest, MissingTagIsAdded) {
    Write("plain.jpg", GUID_ContainerFormatJpeg, 0);
    ASSERT_TRUE(fixture::WriteTiff(dir.Path("plain.tif"), 8, 8, 3, 8, false, PHOTOMETRIC_RGB, 1, false));
    for (const char* name : {"plain.jpg", "plain.tif"}) {
        const bool tiff = std::string(name).ends_with(".tif");
        EXPECT_EQ(OrientationOf(name), 0) << name;
        ASSERT_EQ(chmod(dir.Path(name).c_str(), 0604), 0);
        const std::string other = std::string("link-") + name;
        ASSERT_EQ(link(dir.Path(name).c_str(), dir.Path(other).c_str()), 0);
        const std::vector<uint8_t> before = Compressed(name, tiff);
        ASSERT_EQ(LosslessTransform(dir.WidePath(name).c_str(), TRANSFORM_ROTATE_LEFT, nullptr), 0) << name;
        EXPECT_EQ(OrientationOf(other), 8) << name;
        EXPECT_EQ(Compressed(name, tiff), before) << name;
        struct stat st {};
        ASSERT_EQ(stat(dir.Path(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0604u) << name;
        EXPECT_EQ(st.st_nlink, 2u) << name;
    }
}

// XMP's orientation turns with EXIF's: patched where it lies in the forms ExifTool and
// exiv2 write (the two values the only bytes that change), through a rewrite of the
// metadata in any other form.
TEST_F(LosslessTest, XmpOrientationTurnsWithExif) {
    enum Form { kElement, kAttribute, kOther };
    struct Case {
        const char* name;
        Form form;
    } cases[] = {{"element.jpg", kElement}, {"element.tif", kElement}, {"attribute.jpg", kAttribute},
                 {"attribute.tif", kAttribute}, {"other.jpg", kOther}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool tiff = std::string(c.name).ends_with(".tif");
        Write(c.name, tiff ? GUID_ContainerFormatTiff : GUID_ContainerFormatJpeg, 6);
        ASSERT_TRUE(fixture::RunExifTool(
            {"-overwrite_original", "-XMP-tiff:Orientation#=6", "-XMP-dc:Title=Lake", dir.Path(c.name)}));
        std::string bytes = dir.ReadFile(c.name);
        const std::string element = "<tiff:Orientation>6</tiff:Orientation>";
        ASSERT_NE(bytes.find(element), std::string::npos);
        if (c.form == kAttribute) {
            ASSERT_TRUE(platform::imaging::SetOrientationTag(dir.Path(c.name), 6));  // exiv2 writes attributes
            bytes = dir.ReadFile(c.name);
            ASSERT_NE(bytes.find("tiff:Orientation=\"6\""), std::string::npos);
        }
        if (c.form == kOther) {
            // Blank before the element's end; one byte of the packet's padding makes room.
            const size_t at = bytes.find(element);
            bytes.replace(at, element.size(), "<tiff:Orientation >6</tiff:Orientation>");
            bytes.erase(bytes.find(" \n<?xpacket end"), 1);
            dir.WriteFile(c.name, bytes);
        }
        const std::vector<uint8_t> compressed = Compressed(c.name, tiff);
        ASSERT_EQ(LosslessTransform(dir.WidePath(c.name).c_str(), TRANSFORM_ROTATE_RIGHT, nullptr), 0);
        EXPECT_EQ(OrientationOf(c.name), 3);
        EXPECT_EQ(Compressed(c.name, tiff), compressed);
        const std::string after = dir.ReadFile(c.name);
        if (c.form != kOther) {
            ASSERT_EQ(after.size(), bytes.size());
            size_t changed = 0;
            for (size_t i = 0; i < after.size(); ++i) changed += after[i] != bytes[i];
            EXPECT_EQ(changed, 2u);
        }
        std::string json;
        const char* tags[] = {"XMP-tiff:Orientation", "XMP-dc:Title"};
        ASSERT_TRUE(QueryTagsJson(dir.WidePath(c.name).c_str(), tags, 2, json));
        EXPECT_NE(json.find("\"Orientation\": \"Rotate 180\""), std::string::npos) << json;
        EXPECT_NE(json.find("\"Title\": \"Lake\""), std::string::npos) << json;
    }
}

TEST_F(LosslessTest, OutOfRangeOrientationBecomesOne) {
    Write("nine.jpg", GUID_ContainerFormatJpeg, 9);
    ASSERT_EQ(LosslessTransform(dir.WidePath("nine.jpg").c_str(), TRANSFORM_ROTATE_RIGHT, nullptr), 0);
    EXPECT_EQ(OrientationOf("nine.jpg"), 1);
}

TEST_F(LosslessTest, LosslessFormatsAreWrittenAgain) {
    CImageDataInfo image;
    MakePattern(image, 5, 3, 3, 1);
    SAVE_OPTIONS o;
    o.container = GUID_ContainerFormatPng;
    ASSERT_EQ(fixture::Save(image, dir.WidePath("m.png"), o), 0);
    o.container = GUID_ContainerFormatBmp;
    ASSERT_EQ(fixture::Save(image, dir.WidePath("r.bmp"), o), 0);
    ASSERT_EQ(LosslessTransform(dir.WidePath("m.png").c_str(), TRANSFORM_MIRROR_TOP_BOTTOM, nullptr), 0);
    ASSERT_EQ(LosslessTransform(dir.WidePath("r.bmp").c_str(), TRANSFORM_ROTATE_RIGHT, nullptr), 0);
    IMAGE_FILE_DATA record;
    CImageDataInfo mirrored, turned;
    ASSERT_EQ(IMAGE_FILE_DATA::LoadWicImage(record, mirrored, dir.WidePath("m.png").c_str(), 1, nullptr), 0);
    ASSERT_EQ(IMAGE_FILE_DATA::LoadWicImage(record, turned, dir.WidePath("r.bmp").c_str(), 1, nullptr), 0);
    ASSERT_EQ(turned.width, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(Pixel(mirrored, x, y), Pixel(image, x, 2 - y));
            EXPECT_EQ(Pixel(turned, 2 - y, x), Pixel(image, x, y));  // a quarter turn clockwise
        }
}

TEST_F(LosslessTest, BytesOfAnotherFormatAreServedByTheirOwnRoute) {
    // A TIFF named .jpg changes in place as a TIFF.
    Write("tiff.jpg", GUID_ContainerFormatTiff, 1);
    const std::vector<uint8_t> strips = fixture::TiffCompressedData(dir.Path("tiff.jpg"));
    ASSERT_EQ(LosslessTransform(dir.WidePath("tiff.jpg").c_str(), TRANSFORM_ROTATE_RIGHT, nullptr), 0);
    EXPECT_EQ(OrientationOf("tiff.jpg"), 6);
    EXPECT_EQ(fixture::TiffCompressedData(dir.Path("tiff.jpg")), strips);
    // A PNG named .jpg is written again as a PNG.
    CImageDataInfo image;
    MakePattern(image, 4, 2, 3, 1);
    SAVE_OPTIONS o;
    o.container = GUID_ContainerFormatPng;
    ASSERT_EQ(fixture::Save(image, dir.WidePath("png.jpg"), o), 0);
    ASSERT_EQ(LosslessTransform(dir.WidePath("png.jpg").c_str(), TRANSFORM_ROTATE_LEFT, nullptr), 0);
    IMAGE_FILE_DATA record;
    CImageDataInfo back;
    ASSERT_EQ(IMAGE_FILE_DATA::LoadWicImage(record, back, dir.WidePath("png.jpg").c_str(), 1, nullptr), 0);
    EXPECT_TRUE(record.containerFormat == GUID_ContainerFormatPng);
    EXPECT_EQ(back.width, 2);
}

// What cannot be done without loss fails with a code and leaves the file alone.
TEST_F(LosslessTest, ClearFailures) {
    ASSERT_TRUE(fixture::WritePalettePng(dir.Path("alpha.png"), 2, 1, {0x80FF0000u, 0xFF00FF00u}, {0, 1}, 8));
    std::filesystem::copy_file(LUMIVUE_TEST_DATA "/photo_8x8.heic", dir.Path("photo.heic"));
    dir.WriteFile("noext", "x");
    dir.WriteFile("a.jpegs", "x");
    dir.WriteFile("a.gif", "x");
    dir.WriteFile("text.jpg", "not a picture");
    struct Case {
        const char* name;
        int operation;
        int code;
    } cases[] = {
        {"alpha.png", TRANSFORM_ROTATE_LEFT, ERR_FORMAT_NOT_SUPPORTED},
        {"photo.heic", TRANSFORM_ROTATE_LEFT, ERR_FORMAT_NOT_SUPPORTED},
        {"noext", TRANSFORM_ROTATE_LEFT, ERR_FORMAT_NOT_IDENTIFIED},
        {"a.jpegs", TRANSFORM_ROTATE_LEFT, ERR_FORMAT_NOT_SUPPORTED},
        {"a.gif", TRANSFORM_ROTATE_LEFT, ERR_FORMAT_NOT_SUPPORTED},
        {"text.jpg", TRANSFORM_ROTATE_LEFT, ERR_FORMAT_NOT_IDENTIFIED},
        {"missing.jpg", TRANSFORM_ROTATE_LEFT, ERR_FILE_ACCESS},
        {"alpha.png", 7, ERR_COMPONENT_NOT_CREATED},
    };
    for (const Case& c : cases) {
        const std::string before = dir.Exists(c.name) ? dir.ReadFile(c.name) : "";
        EXPECT_EQ(LosslessTransform(dir.WidePath(c.name).c_str(), c.operation, nullptr), c.code) << c.name;
        if (dir.Exists(c.name)) {
            EXPECT_EQ(dir.ReadFile(c.name), before) << c.name;
        }
    }
    EXPECT_EQ(LosslessTransform(nullptr, 0, nullptr), ERR_UNKNOWN);
    Write("op.jpg", GUID_ContainerFormatJpeg, 3);
    EXPECT_EQ(LosslessTransform(dir.WidePath("op.jpg").c_str(), -1, nullptr), ERR_COMPONENT_NOT_CREATED);
    EXPECT_EQ(OrientationOf("op.jpg"), 3);
}

}  // namespace
