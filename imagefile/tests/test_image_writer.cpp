// The image writer: each format and option reopened (exact pixels for the
// lossless formats), the metadata it writes and filters (also inside copied
// XMP), the thumbnail, its refusals, and saving over an existing photo.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "imagefile/exiftool.h"
#include "imagefile/image_load.h"
#include "imagefile/image_writer.h"
#include "imagefile/library_settings.h"
#include "imagefile/metadata_writer.h"
#include "imagefile/tests/image_file_fixture.h"
#include "imageprocess/builtin_profiles.h"
#include "platform/imaging/codec.h"
#include "tests/support/child_test.h"

namespace {

using namespace ImageFile;
using fixture::MakePattern;
using fixture::Pixel;
namespace img = platform::imaging;

PROPVARIANT Narrow(const std::string& s) {
    PROPVARIANT p;
    p.vt = VT_LPSTR;
    p.pszVal = s;
    return p;
}
PROPVARIANT Rational(uint32_t n, uint32_t d) {
    PROPVARIANT p;
    p.vt = VT_UI8;
    p.uhVal = n | (uint64_t(d) << 32);
    return p;
}

class ImageWriterTest : public ::testing::Test {
protected:
    fixture::LibraryTemp temp;
    const TempFolder& dir = temp.Folder();

    int Reload(const std::string& name, IMAGE_FILE_DATA& record, CImageDataInfo& image) {
        return IMAGE_FILE_DATA::LoadWicImage(record, image, dir.WidePath(name).c_str(), CHANNEL_ORDER_BGR, nullptr);
    }
};

TEST_F(ImageWriterTest, FormatsAndOptionsReopenWithTheirPixels) {
    struct Case {
        const char* name;
        GUID container;
        bool bits16;
        int compression;
        int quality;
        int tolerance;  // 0: exact
        uint32_t tiff_compression;
    } cases[] = {
        {"png 8", GUID_ContainerFormatPng, false, 2, 98, 0, 0},
        {"png 16", GUID_ContainerFormatPng, true, 2, 98, 0, 0},
        {"tiff none", GUID_ContainerFormatTiff, false, 0, 98, 0, TIFF_COMPRESSION_NONE},
        {"tiff lzw 16", GUID_ContainerFormatTiff, true, 1, 98, 0, TIFF_COMPRESSION_LZW},
        {"tiff zip", GUID_ContainerFormatTiff, false, 2, 98, 0, TIFF_COMPRESSION_ZIP},
        {"bmp", GUID_ContainerFormatBmp, false, 2, 98, 0, 0},
        {"jpeg 100", GUID_ContainerFormatJpeg, false, 2, 100, 1, 0},
        {"jpeg 60", GUID_ContainerFormatJpeg, false, 2, 60, 3, 0},
    };
    for (const Case& c : cases) {
        CImageDataInfo image;
        MakePattern(image, 33, 21, 3, c.bits16 ? 2 : 1);
        if (c.tolerance) {
            // JPEG halves the colour resolution: smooth gradients show its quality.
            for (int y = 0; y < 21; ++y)
                for (int x = 0; x < 33; ++x) {
                    uint8_t* p = image.GetPixelPtr(x, y);
                    p[0] = static_cast<uint8_t>(x * 6);
                    p[1] = static_cast<uint8_t>(y * 9);
                    p[2] = static_cast<uint8_t>(100 + x + y);
                }
        }
        SAVE_OPTIONS o;
        o.container = c.container;
        o.bits16 = c.bits16;
        o.compression = c.compression;
        o.quality = c.quality;
        ASSERT_EQ(fixture::Save(image, dir.WidePath("out"), o), 0) << c.name;
        IMAGE_FILE_DATA record;
        CImageDataInfo back;
        ASSERT_EQ(Reload("out", record, back), 0) << c.name;
        EXPECT_TRUE(record.containerFormat == c.container) << c.name;
        EXPECT_EQ(record.tiffCompression, c.tiff_compression) << c.name;
        if (c.tolerance == 0) {
            EXPECT_TRUE(fixture::SamePixels(back, image)) << c.name;
            continue;
        }
        // JPEG: the mean error.
        double error = 0;
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 33; ++x)
                for (int ch = 0; ch < 3; ++ch) error += std::abs(Pixel(back, x, y)[ch] - Pixel(image, x, y)[ch]);
        EXPECT_LE(error / (21 * 33 * 3), c.tolerance) << c.name;
    }
}

// Alpha goes wherever the format holds it, at 8 and 16 bits, and comes back
// exactly; a JPEG holds none, a BMP none of 16 bits.
TEST_F(ImageWriterTest, AlphaIsWrittenWhereTheFormatHoldsIt) {
    struct Case {
        const char* name;
        GUID container;
        bool bits16;
        int compression;
        int code;
    } cases[] = {
        {"png 8", GUID_ContainerFormatPng, false, 2, 0},
        {"png 16", GUID_ContainerFormatPng, true, 2, 0},
        {"tiff 8", GUID_ContainerFormatTiff, false, 0, 0},
        {"tiff 8 lzw", GUID_ContainerFormatTiff, false, 1, 0},
        {"tiff 16 zip", GUID_ContainerFormatTiff, true, 2, 0},
        {"bmp 8", GUID_ContainerFormatBmp, false, 2, 0},
        {"jpeg", GUID_ContainerFormatJpeg, false, 2, ERR_FORMAT_NOT_SUPPORTED},
        {"bmp 16", GUID_ContainerFormatBmp, true, 2, ERR_FORMAT_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        CImageDataInfo image;
        MakePattern(image, 19, 11, 4, c.bits16 ? 2 : 1);
        SAVE_OPTIONS o;
        o.container = c.container;
        o.bits16 = c.bits16;
        o.compression = c.compression;
        ASSERT_EQ(fixture::Save(image, dir.WidePath("alpha"), o), c.code) << c.name;
        if (c.code != 0) {
            EXPECT_FALSE(dir.Exists("alpha")) << c.name;
            continue;
        }
        IMAGE_FILE_DATA record;
        CImageDataInfo back;
        ASSERT_EQ(Reload("alpha", record, back), 0) << c.name;
        EXPECT_TRUE(fixture::SamePixels(back, image)) << c.name;
        ASSERT_TRUE(dir.Exists("alpha"));
        std::filesystem::remove(dir.Path("alpha"));
    }
}

TEST_F(ImageWriterTest, ProfilesResolutionAndSoftware) {
    CImageDataInfo image;
    MakePattern(image, 8, 8, 3, 1);
    SetSoftwareText("ZN Lumivue");
    SAVE_OPTIONS o;
    o.colorProfile = &ImageProcess::ColorProfile::GetBuiltinProfile(1);
    o.resolution = 118.11;
    o.unit = RESOLUTION_UNIT_CM;
    for (const GUID& container : {GUID_ContainerFormatJpeg, GUID_ContainerFormatTiff, GUID_ContainerFormatPng}) {
        o.container = container;
        ASSERT_EQ(fixture::Save(image, dir.WidePath("p"), o), 0);
        IMAGE_FILE_DATA record;
        ASSERT_EQ(IMAGE_FILE_DATA::ReadImageInfo(record, dir.WidePath("p").c_str()), 0);
        EXPECT_STREQ(record.colorProfile.Name(), "Adobe RGB (1998)");
        if (container == GUID_ContainerFormatPng) {
            EXPECT_NEAR(record.resolution, 300.0, 0.05);  // PNG states dots per metre
            continue;
        }
        EXPECT_NEAR(record.resolution, 118.11, 1e-6);
        EXPECT_EQ(record.resolutionUnit, RESOLUTION_UNIT_CM);
        ASSERT_TRUE(record.metadata.ifd0 && record.metadata.exif);
        EXPECT_EQ(record.metadata.ifd0->items.at(305).pszVal, "ZN Lumivue");
        EXPECT_EQ(record.metadata.exif->items.at(40961).uiVal, 0xFFFF);  // not sRGB
        if (container == GUID_ContainerFormatJpeg) {
            EXPECT_EQ(record.metadata.ifd0->items.at(282).uhVal, 1181100u | (10000ull << 32));
        }
    }
    SetSoftwareText("");
    // BMP carries no profile: it reads as sRGB.
    o.container = GUID_ContainerFormatBmp;
    ASSERT_EQ(fixture::Save(image, dir.WidePath("b.bmp"), o), 0);
    IMAGE_FILE_DATA record;
    ASSERT_EQ(IMAGE_FILE_DATA::ReadImageInfo(record, dir.WidePath("b.bmp").c_str()), 0);
    EXPECT_STREQ(record.colorProfile.Name(), "sRGB IEC61966-2.1");
    EXPECT_EQ(record.metadata.ifd0, nullptr);
}

METADATA_SET RichMetadata() {
    METADATA_SET set;
    set.ifd0 = std::make_unique<METADATA_ITEMS<unsigned short>>();
    set.ifd0->items = {{270, Narrow("A lake")}, {271, Narrow("Maker")}, {272, Narrow("Model X")},
                       {315, Narrow("Ana")}, {33432, Narrow("(c) Ana")}, {306, Narrow("2024:01:02 03:04:05")}};
    set.exif = std::make_unique<METADATA_ITEMS<unsigned short>>();
    set.exif->items = {{33434, Rational(1, 250)}, {36867, Narrow("2024:01:02 03:04:05")}, {37510, PROPVARIANT()}};
    set.exif->items[37510].vt = VT_LPWSTR;
    set.exif->items[37510].pwszVal = L"kept";
    set.gps = std::make_unique<METADATA_ITEMS<unsigned short>>();
    set.gps->items = {{1, Narrow("N")}};
    set.iptc = std::make_unique<METADATA_ITEMS<std::string>>();
    set.iptc->items = {{"Keywords", Narrow("lake")}, {"By-line", Narrow("Ana")}, {"City", Narrow("Bern")},
                       {"Date Created", Narrow("20240102")}};
    return set;
}

TEST_F(ImageWriterTest, RemovalFlagsFilterTheWrittenMetadata) {
    CImageDataInfo image;
    MakePattern(image, 8, 8, 3, 1);
    struct Case {
        uint32_t flags;
        std::vector<unsigned short> ifd0_kept, ifd0_gone, exif_kept, exif_gone;
        bool gps;
        std::vector<std::string> iptc_kept, iptc_gone;
    } cases[] = {
        {0, {270, 271, 315, 33432, 306}, {}, {33434, 36867, 37510}, {}, true, {"Keywords", "By-line", "City", "Date Created"}, {}},
        {REMOVE_CAMERA_DATA | REMOVE_LOCATION, {270, 315, 33432}, {271, 272, 306}, {37510}, {33434, 36867}, false,
         {"Keywords", "By-line"}, {"City", "Date Created"}},
        {REMOVE_AUTHOR, {270, 271}, {315, 33432}, {33434}, {}, true, {"Keywords", "City"}, {"By-line"}},
    };
    for (const Case& c : cases) {
        SAVE_OPTIONS o;
        o.removalFlags = c.flags;
        ASSERT_EQ(fixture::Save(image, dir.WidePath("f.jpg"), o, RichMetadata()), 0);
        IMAGE_FILE_DATA r;
        ASSERT_EQ(IMAGE_FILE_DATA::ReadImageInfo(r, dir.WidePath("f.jpg").c_str()), 0);
        const auto& m = r.metadata;
        ASSERT_TRUE(m.ifd0 && m.exif && m.iptc);
        for (auto t : c.ifd0_kept) EXPECT_TRUE(m.ifd0->items.count(t)) << c.flags << " " << t;
        for (auto t : c.ifd0_gone) EXPECT_FALSE(m.ifd0->items.count(t)) << c.flags << " " << t;
        for (auto t : c.exif_kept) EXPECT_TRUE(m.exif->items.count(t)) << c.flags << " " << t;
        for (auto t : c.exif_gone) EXPECT_FALSE(m.exif->items.count(t)) << c.flags << " " << t;
        EXPECT_EQ(m.gps != nullptr, c.gps) << c.flags;
        for (const auto& n : c.iptc_kept) EXPECT_TRUE(m.iptc->items.count(n)) << c.flags << " " << n;
        for (const auto& n : c.iptc_gone) EXPECT_FALSE(m.iptc->items.count(n)) << c.flags << " " << n;
    }
    // Remove all: no metadata at all.
    SAVE_OPTIONS o;
    o.removeAll = true;
    ASSERT_EQ(fixture::Save(image, dir.WidePath("none.jpg"), o, RichMetadata()), 0);
    IMAGE_FILE_DATA r;
    ASSERT_EQ(IMAGE_FILE_DATA::ReadImageInfo(r, dir.WidePath("none.jpg").c_str()), 0);
    EXPECT_EQ(r.metadata.exif, nullptr);
    EXPECT_EQ(r.metadata.iptc, nullptr);
}

TEST(TagFilterTest, KeptRanges) {
    struct Case {
        unsigned short tag;
        uint32_t flags;
        bool kept;
    } cases[] = {
        {256, 0, true},     {258, 0, false},  {273, 0, false}, {274, 0, true},   {296, 0, false},
        {305, 0, true},     {317, 0, false},  {772, 0, true},   {20481, 0, false}, {20756, 0, true},
        {37500, 0, false},  {34675, 0, false}, {271, 2, false}, {37510, 2, true},  {37386, 2, false},
        {42036, 2, false},  {315, 2, true},   {315, 4, false},  {33432, 4, false}, {270, 14, true},
    };
    for (const Case& c : cases) EXPECT_EQ(KeepTagOnSave(c.tag, c.flags), c.kept) << c.tag << " " << c.flags;
    EXPECT_FALSE(KeepIptcItemOnSave("Sub-location", REMOVE_LOCATION));
    EXPECT_FALSE(KeepIptcItemOnSave("Country/Primary Location Name", REMOVE_LOCATION));
    EXPECT_TRUE(KeepIptcItemOnSave("city", REMOVE_LOCATION));  // names compare exactly
    EXPECT_FALSE(KeepIptcItemOnSave("Time Created", REMOVE_CAMERA_DATA));
}

// The XMP that ExifTool copies loses the removed fields too.
TEST_F(ImageWriterTest, CopiedXmpHonoursTheRemovalFlags) {
    CImageDataInfo image;
    MakePattern(image, 8, 8, 3, 1);
    ASSERT_EQ(fixture::Save(image, dir.WidePath("source.jpg"), SAVE_OPTIONS()), 0);
    ASSERT_TRUE(fixture::RunExifTool({"-overwrite_original", "-XMP-dc:Creator=Ana", "-XMP-photoshop:City=Bern",
                                      "-XMP-exif:GPSLatitude=46.9", "-XMP-exif:GPSLatitudeRef=N",
                                      "-XMP-exif:FNumber=2.8", "-XMP-aux:SerialNumber=123",
                                      "-XMP-tiff:Make=Maker", "-XMP-dc:Title=Lake", dir.Path("source.jpg")}));
    IMAGE_FILE_DATA source;
    ASSERT_EQ(IMAGE_FILE_DATA::ReadImageInfo(source, dir.WidePath("source.jpg").c_str()), 0);
    ASSERT_TRUE(source.metadata.xmp);
    struct Case {
        uint32_t flags;
        std::vector<std::string> kept, gone;
    } cases[] = {
        {0, {"Creator", "City", "GPSLatitude", "FNumber", "SerialNumber", "Make", "Title"}, {}},
        {REMOVE_CAMERA_DATA, {"Creator", "City", "GPSLatitude", "Title"}, {"FNumber", "SerialNumber", "Make"}},
        {REMOVE_LOCATION, {"Creator", "FNumber", "Title"}, {"City", "GPSLatitude"}},
        {REMOVE_AUTHOR, {"City", "GPSLatitude", "Title"}, {"Creator"}},
    };
    const char* tags[] = {"XMP:all"};
    for (const Case& c : cases) {
        SAVE_OPTIONS o;
        o.removalFlags = c.flags;
        ASSERT_EQ(SaveImageFile(image, source.metadata, o, dir.WidePath("copy.jpg").c_str(),
                                dir.WidePath("source.jpg").c_str()),
                  0);
        std::string json;
        ASSERT_TRUE(QueryTagsJson(dir.WidePath("copy.jpg").c_str(), tags, 1, json));
        for (const auto& k : c.kept) EXPECT_NE(json.find("\"" + k + "\""), std::string::npos) << c.flags << " " << k;
        for (const auto& k : c.gone) EXPECT_EQ(json.find("\"" + k + "\""), std::string::npos) << c.flags << " " << k;
    }
}

// ExifTool's tags of a file, one "GROUP:TAG": value line each (-a -G1: repeats and
// groups kept), sorted; the file's name left out.
std::string TagsOf(const std::string& path, const char* tags) {
    const char* args[] = {"-j", "-a", "-G1", tags, path.c_str()};
    std::string json;
    if (!ExecuteExifTool(5, args, &json)) return "<failed>";
    std::vector<std::string> lines;
    std::istringstream in(json);
    for (std::string line; std::getline(in, line);)
        if (line.find("\"SourceFile\"") == std::string::npos) lines.push_back(line.substr(0, line.find_last_not_of(',') + 1));
    std::sort(lines.begin(), lines.end());
    std::string sorted;
    for (const std::string& line : lines) sorted += line + "\n";
    return sorted;
}

// The named tags of a file as ExifTool gives them with -n (numbers as text), by "GROUP:TAG"
// (-G1); a tag the file does not hold is missing from the map.
std::map<std::string, std::string> NumericTags(const std::string& path, const std::vector<std::string>& tags) {
    std::vector<std::string> args = {"-j", "-a", "-G1", "-n"};
    for (const std::string& tag : tags) args.push_back("-" + tag);
    args.push_back(path);
    std::vector<const char*> pointers;
    for (const std::string& a : args) pointers.push_back(a.c_str());
    std::string json;
    std::map<std::string, std::string> found;
    if (!ExecuteExifTool(static_cast<int>(pointers.size()), pointers.data(), &json)) return found;
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    if (!doc.IsObject()) return found;
    for (const auto& member : doc.GetObject()) {
        if (std::string(member.name.GetString()) == "SourceFile") continue;
        char number[32];
        if (member.value.IsNumber()) std::snprintf(number, sizeof(number), "%g", member.value.GetDouble());
        found[member.name.GetString()] = member.value.IsString() ? member.value.GetString()
                                         : member.value.IsNumber() ? number
                                                                   : "<other>";
    }
    return found;
}

// A photo whose EXIF and IPTC hold the tags that describe its coding, which a plain copy
// leaves out: chroma siting, component order, compression ratio, file source, the
// interoperability directory and the IPTC character set.
void WriteCodedSource(const TempFolder& dir, const CImageDataInfo& image, const char* interop) {
    ASSERT_EQ(fixture::Save(image, dir.WidePath("source.jpg"), SAVE_OPTIONS()), 0);
    ASSERT_TRUE(fixture::RunExifTool({"-overwrite_original", "-IFD0:YCbCrPositioning#=2",
                                      "-ExifIFD:ComponentsConfiguration#=1 2 3 0", "-ExifIFD:CompressedBitsPerPixel=4",
                                      "-ExifIFD:FileSource#=3", std::string("-InteropIFD:InteropIndex=") + interop,
                                      "-InteropIFD:InteropVersion=0100", "-IPTC:CodedCharacterSet=UTF8",
                                      "-IPTC:Keywords=lake", dir.Path("source.jpg")}));
}

constexpr char kMissing[] = "<missing>";

// Each tag in the saved JPEG, TIFF and PNG: kept where it holds for the new file, with
// the value it holds there. libjpeg codes YCbCr with centred chroma, whatever the
// camera's siting; an RGB TIFF has neither siting nor component order, and the
// interoperability rules are JPEG's; the source's compression ratio holds for no new
// coding; IPTC texts are written as UTF-8; PNG files get no EXIF or IPTC.
TEST_F(ImageWriterTest, CodingTagsAreKeptWhereTheyHoldForTheNewFile) {
    CImageDataInfo image;
    MakePattern(image, 8, 8, 3, 1);
    WriteCodedSource(dir, image, "R98");
    IMAGE_FILE_DATA source;
    ASSERT_EQ(IMAGE_FILE_DATA::ReadImageInfo(source, dir.WidePath("source.jpg").c_str()), 0);
    const struct {
        std::string tag;
        std::string jpeg, tiff;
    } rows[] = {
        {"IFD0:YCbCrPositioning", "1", kMissing},
        {"ExifIFD:ComponentsConfiguration", "1 2 3 0", kMissing},
        {"ExifIFD:CompressedBitsPerPixel", kMissing, kMissing},
        {"ExifIFD:FileSource", "3", "3"},
        {"InteropIFD:InteropIndex", "R98", kMissing},
        {"InteropIFD:InteropVersion", "0100", kMissing},
        {"IPTC:CodedCharacterSet", "\x1b%G", "\x1b%G"},
    };
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row.tag);
    const std::map<std::string, std::string> held = NumericTags(dir.Path("source.jpg"), names);
    ASSERT_EQ(held.size(), std::size(rows));

    const struct {
        const char* name;
        GUID container;
    } formats[] = {{"copy.jpg", GUID_ContainerFormatJpeg}, {"copy.tif", GUID_ContainerFormatTiff},
                   {"copy.png", GUID_ContainerFormatPng}};
    for (const auto& format : formats) {
        SAVE_OPTIONS o;
        o.container = format.container;
        ASSERT_EQ(SaveImageFile(image, source.metadata, o, dir.WidePath(format.name).c_str(),
                                dir.WidePath("source.jpg").c_str()),
                  0)
            << format.name;
        const std::map<std::string, std::string> saved = NumericTags(dir.Path(format.name), names);
        for (const auto& row : rows) {
            const std::string& expected = format.container == GUID_ContainerFormatJpeg   ? row.jpeg
                                          : format.container == GUID_ContainerFormatTiff ? row.tiff
                                                                                         : kMissing;
            const auto it = saved.find(row.tag);
            EXPECT_EQ(it == saved.end() ? kMissing : it->second, expected) << format.name << " " << row.tag;
        }
    }
}

// The interoperability index names the colour space (R98 sRGB, R03 Adobe RGB, THM a
// thumbnail file): kept only where the new file is in that space. The file source is
// camera data.
TEST_F(ImageWriterTest, InteropIndexFollowsTheSavedColourSpace) {
    CImageDataInfo image;
    MakePattern(image, 8, 8, 3, 1);
    using ImageProcess::ColorProfile::GetBuiltinProfile;
    const auto& srgb = GetBuiltinProfile(ImageProcess::ColorProfile::BUILTIN_PROFILE_SRGB);
    const auto& adobe = GetBuiltinProfile(ImageProcess::ColorProfile::BUILTIN_PROFILE_ADOBERGB);
    const auto& p3 = GetBuiltinProfile(ImageProcess::ColorProfile::BUILTIN_PROFILE_DISPLAYP3);
    const struct {
        const char* index;
        const ImageProcess::ColorProfile::Profile* profile;
        uint32_t flags;
        std::string kept, file_source;
    } cases[] = {
        {"R98", &srgb, 0, "R98", "3"},       {"R98", &adobe, 0, kMissing, "3"},
        {"R03", &adobe, 0, "R03", "3"},      {"R03", &srgb, 0, kMissing, "3"},
        {"R03", &p3, 0, kMissing, "3"},      {"THM", &srgb, 0, kMissing, "3"},
        {"R98", &srgb, REMOVE_CAMERA_DATA, "R98", kMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.index) + " " + c.profile->Name() + " " + std::to_string(c.flags));
        WriteCodedSource(dir, image, c.index);
        IMAGE_FILE_DATA source;
        ASSERT_EQ(IMAGE_FILE_DATA::ReadImageInfo(source, dir.WidePath("source.jpg").c_str()), 0);
        SAVE_OPTIONS o;
        o.colorProfile = c.profile;
        o.removalFlags = c.flags;
        ASSERT_EQ(SaveImageFile(image, source.metadata, o, dir.WidePath("copy.jpg").c_str(), nullptr), 0);
        const std::map<std::string, std::string> saved =
            NumericTags(dir.Path("copy.jpg"), {"InteropIFD:InteropIndex", "ExifIFD:FileSource"});
        const auto value = [&](const char* tag) {
            const auto it = saved.find(tag);
            return it == saved.end() ? std::string(kMissing) : it->second;
        };
        EXPECT_EQ(value("InteropIFD:InteropIndex"), c.kept);
        EXPECT_EQ(value("ExifIFD:FileSource"), c.file_source);
    }
}

// A save that cannot copy the XMP and maker notes it was asked to copy fails, and leaves
// the photo as it was.
TEST_F(ImageWriterTest, ATagCopyThatFailsFailsTheSave) {
    CImageDataInfo image;
    MakePattern(image, 8, 8, 3, 1);
    ASSERT_EQ(fixture::Save(image, dir.WidePath("source.jpg"), SAVE_OPTIONS()), 0);
    ASSERT_TRUE(fixture::RunExifTool({"-overwrite_original", "-XMP-dc:Title=Lake", dir.Path("source.jpg")}));
    IMAGE_FILE_DATA source;
    ASSERT_EQ(IMAGE_FILE_DATA::ReadImageInfo(source, dir.WidePath("source.jpg").c_str()), 0);
    ASSERT_TRUE(source.metadata.xmp);
    ASSERT_EQ(fixture::Save(image, dir.WidePath("photo.jpg"), SAVE_OPTIONS()), 0);
    const std::string kept = dir.ReadFile("photo.jpg");
    // The copy of the opened file that the tags come from is gone.
    for (const char* target : {"photo.jpg", "new.jpg"}) {
        EXPECT_EQ(SaveImageFile(image, source.metadata, SAVE_OPTIONS(), dir.WidePath(target).c_str(),
                                dir.WidePath("gone.jpg").c_str()),
                  ERR_WRITE_METADATA)
            << target;
    }
    EXPECT_EQ(dir.ReadFile("photo.jpg"), kept);
    EXPECT_FALSE(dir.Exists("new.jpg"));
    EXPECT_EQ(dir.EntryCount(), 2u);
}

// The saved pixels are upright and EXIF says so: XMP says the same, where the source's
// XMP had an orientation at all.
TEST_F(ImageWriterTest, XmpOrientationFollowsTheSavedPixels) {
    CImageDataInfo image;
    MakePattern(image, 16, 8, 3, 1);
    const METADATA_SET turned = fixture::OrientedMetadata(6);
    for (const bool xmp_orientation : {true, false}) {
        SCOPED_TRACE(xmp_orientation ? "XMP with an orientation" : "XMP without one");
        ASSERT_EQ(fixture::Save(image, dir.WidePath("source.jpg"), SAVE_OPTIONS(), turned), 0);
        ASSERT_TRUE(fixture::RunExifTool({"-overwrite_original", "-XMP-dc:Title=Lake",
                                          xmp_orientation ? "-XMP-tiff:Orientation#=6" : "-XMP-tiff:Orientation=",
                                          dir.Path("source.jpg")}));
        IMAGE_FILE_DATA record;
        CImageDataInfo upright;
        ASSERT_EQ(Reload("source.jpg", record, upright), 0);
        ASSERT_EQ(SaveImageFile(upright, record.metadata, SAVE_OPTIONS(), dir.WidePath("copy.jpg").c_str(),
                                dir.WidePath("source.jpg").c_str()),
                  0);
        const std::string tags = TagsOf(dir.Path("copy.jpg"), "-Orientation");
        EXPECT_NE(tags.find("\"IFD0:Orientation\": \"Horizontal (normal)\""), std::string::npos) << tags;
        EXPECT_EQ(tags.find("\"XMP-tiff:Orientation\": \"Horizontal (normal)\"") != std::string::npos,
                  xmp_orientation)
            << tags;
        EXPECT_EQ(tags.find("Rotate"), std::string::npos) << tags;
        EXPECT_NE(TagsOf(dir.Path("copy.jpg"), "-XMP-dc:Title").find("Lake"), std::string::npos);
    }
}

// What a JPEG holds survives a save also where the writer has no name for it: IPTC
// datasets outside its name table (envelope, program and catalogue data, repeated ones
// too) and EXIF arrays of floats and doubles.
TEST_F(ImageWriterTest, WhatTheWriterHasNoNameForSurvivesASave) {
    CImageDataInfo image;
    MakePattern(image, 8, 8, 3, 1);
    ASSERT_EQ(fixture::Save(image, dir.WidePath("source.jpg"), SAVE_OPTIONS()), 0);
    img::MetadataWrite arrays;
    arrays.ifd0.items.emplace_back(50000, PROPVARIANT());
    arrays.ifd0.items[0].second.vt = VT_VECTOR | VT_R4;
    arrays.ifd0.items[0].second.caflt = {0.5f, -1.25f, 3.0f};
    arrays.ifd0.items.emplace_back(50001, PROPVARIANT());
    arrays.ifd0.items[1].second.vt = VT_VECTOR | VT_R8;
    arrays.ifd0.items[1].second.cadbl = {0.1, -2e-300};
    ASSERT_EQ(img::WriteFrameMetadata(dir.Path("source.jpg"), arrays, nullptr, nullptr), S_OK);
    ASSERT_TRUE(fixture::RunExifTool({"-overwrite_original", "-IPTC:FileFormat#=11", "-IPTC:Prefs=0:1:0:-00001",
                                      "-IPTC:CatalogSets=Trips", "-IPTC:CatalogSets=Lakes",
                                      "-IPTC:DocumentHistory=Scanned", "-IPTC:Keywords=lake",
                                      "-IPTC:Urgency=5", dir.Path("source.jpg")}));
    const std::string iptc = TagsOf(dir.Path("source.jpg"), "-IPTC:all");
    ASSERT_NE(iptc.find("Lakes"), std::string::npos) << iptc;

    IMAGE_FILE_DATA source;
    ASSERT_EQ(IMAGE_FILE_DATA::ReadImageInfo(source, dir.WidePath("source.jpg").c_str()), 0);
    ASSERT_EQ(SaveImageFile(image, source.metadata, SAVE_OPTIONS(), dir.WidePath("copy.jpg").c_str(), nullptr), 0);
    EXPECT_EQ(TagsOf(dir.Path("copy.jpg"), "-IPTC:all"), iptc);
    IMAGE_FILE_DATA copy;
    ASSERT_EQ(IMAGE_FILE_DATA::ReadImageInfo(copy, dir.WidePath("copy.jpg").c_str()), 0);
    ASSERT_TRUE(copy.metadata.ifd0);
    ASSERT_TRUE(copy.metadata.ifd0->items.count(50000) && copy.metadata.ifd0->items.count(50001));
    EXPECT_EQ(copy.metadata.ifd0->items.at(50000).caflt, (std::vector<float>{0.5f, -1.25f, 3.0f}));
    EXPECT_EQ(copy.metadata.ifd0->items.at(50001).cadbl, (std::vector<double>{0.1, -2e-300}));
}

TEST_F(ImageWriterTest, ThumbnailOnlyForLargerImages) {
    struct Case {
        int w, h;
        bool thumbnail;
        uint32_t tw, th;
    } cases[] = {{200, 150, false, 0, 0}, {256, 256, false, 0, 0},    {1024, 768, true, 256, 192},
                 {300, 600, true, 128, 256}, {300, 100, true, 256, 85}, {100, 400, true, 64, 256},
                 {257, 30, true, 256, 30}};
    for (const Case& c : cases) {
        CImageDataInfo image;
        MakePattern(image, c.w, c.h, 3, 1);
        ASSERT_EQ(fixture::Save(image, dir.WidePath("t.jpg"), SAVE_OPTIONS()), 0);
        DECODER_SET d;
        GUID container{};
        ASSERT_EQ(OpenWicDecoder(dir.WidePath("t.jpg").c_str(), d, container), 0);
        std::shared_ptr<img::BitmapFrameDecode> thumb;
        ASSERT_EQ(SUCCEEDED(d.frame->GetThumbnail(&thumb)), c.thumbnail) << c.w;
        if (!thumb) continue;
        EXPECT_EQ(thumb->Width(), c.tw);
        EXPECT_EQ(thumb->Height(), c.th);
    }
    EXPECT_EQ(dir.EntryCount(), 1u);  // every temporary file is gone
}

// Rows a producer hands over as the writer asks for them (the encoder and the
// thumbnail both ask); rows past the first `fail_after` are never written.
class RowsOnDemand : public PendingRows {
public:
    RowsOnDemand(CImageDataInfo& target, const CImageDataInfo& source, int fail_after)
        : target_(target), source_(source), fail_after_(fail_after) {}
    bool WaitFor(int rows) override {
        std::lock_guard<std::mutex> hold(lock_);
        const size_t bytes = size_t(source_.width) * source_.channels * source_.bytes_per_channel;
        for (; written_ < std::min(rows, fail_after_); ++written_)
            std::copy_n(source_.GetPixelPtr(0, written_), bytes, target_.GetPixelPtr(0, written_));
        asked_ = std::max(asked_, rows);
        return written_ >= rows;
    }
    int asked_ = 0;

private:
    CImageDataInfo& target_;
    const CImageDataInfo& source_;
    int fail_after_;
    int written_ = 0;
    std::mutex lock_;
};

// The writer reads rows only once they are there: a file written while its rows
// arrive is the file of the finished image (an early read would see the blank
// rows), the thumbnail included; rows that never come fail the save with nothing
// left behind and an existing file untouched.
TEST_F(ImageWriterTest, RowsStillBeingMadeAreWaitedFor) {
    struct Case {
        const char* name;
        GUID container;
        bool bits16;
    } cases[] = {{"pending.jpg", GUID_ContainerFormatJpeg, false},
                 {"pending.tif", GUID_ContainerFormatTiff, true},
                 {"pending.png", GUID_ContainerFormatPng, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImageDataInfo image, blank;
        MakePattern(image, 300, 200, 3, c.bits16 ? 2 : 1);
        ASSERT_TRUE(blank.Create(300, 200, 3, c.bits16 ? 2 : 1));
        SAVE_OPTIONS o;
        o.container = c.container;
        o.bits16 = c.bits16;
        ASSERT_EQ(SaveImageFile(image, METADATA_SET(), o, dir.WidePath(std::string("whole-") + c.name).c_str(),
                                nullptr),
                  0);
        RowsOnDemand arriving(blank, image, image.height);
        ASSERT_EQ(SaveImageFile(blank, METADATA_SET(), o, dir.WidePath(c.name).c_str(), nullptr, &arriving), 0);
        EXPECT_EQ(arriving.asked_, image.height);
        EXPECT_EQ(dir.ReadFile(c.name), dir.ReadFile(std::string("whole-") + c.name));

        const std::string kept = dir.ReadFile(c.name);
        const size_t entries = dir.EntryCount();
        CImageDataInfo second;
        ASSERT_TRUE(second.Create(300, 200, 3, c.bits16 ? 2 : 1));
        RowsOnDemand broken(second, image, 70);
        EXPECT_EQ(SaveImageFile(second, METADATA_SET(), o, dir.WidePath(c.name).c_str(), nullptr, &broken),
                  ERR_WRITE_IMAGE_DATA);
        EXPECT_EQ(dir.ReadFile(c.name), kept);
        EXPECT_EQ(dir.EntryCount(), entries) << "no working file is left";
    }
}

TEST_F(ImageWriterTest, RefusalsCreateNoFile) {
    CImageDataInfo rgba, deep, grey;
    MakePattern(rgba, 4, 4, 4, 1);
    MakePattern(deep, 4, 4, 3, 2);
    MakePattern(grey, 4, 4, 1, 1);
    SAVE_OPTIONS o;
    EXPECT_EQ(fixture::Save(rgba, dir.WidePath("a.jpg"), o), ERR_FORMAT_NOT_SUPPORTED);  // JPEG holds no alpha
    EXPECT_EQ(fixture::Save(deep, dir.WidePath("a.jpg"), o), ERR_UNKNOWN);
    EXPECT_EQ(fixture::Save(grey, dir.WidePath("a.jpg"), o), ERR_UNKNOWN);
    ImageProcess::ColorProfile::Profile invalid;
    o.colorProfile = &invalid;
    EXPECT_EQ(fixture::Save(deep, dir.WidePath("a.jpg"), o), ERR_UNKNOWN);
    o = SAVE_OPTIONS();
    o.container = GUID_ContainerFormatHeif;
    CImageDataInfo image;
    MakePattern(image, 4, 4, 3, 1);
    EXPECT_EQ(fixture::Save(image, dir.WidePath("a.heic"), o), ERR_FORMAT_NOT_SUPPORTED);
    o.container = GUID_ContainerFormatBmp;
    o.bits16 = true;
    EXPECT_EQ(fixture::Save(deep, dir.WidePath("a.bmp"), o), ERR_FORMAT_NOT_SUPPORTED);
    o.container = GUID_ContainerFormatPpm;
    o.bits16 = false;
    EXPECT_EQ(fixture::Save(image, dir.WidePath("a.ppm"), o), ERR_FORMAT_NOT_SUPPORTED);
    EXPECT_EQ(dir.EntryCount(), 0u);
    SetTempFolder(nullptr);
    EXPECT_THROW(fixture::Save(image, dir.WidePath("a.jpg"), SAVE_OPTIONS()), const char*);
}

// Saving over a photo: its identity stays, and a failure leaves it whole.
TEST_F(ImageWriterTest, SavingOverAnExistingPhoto) {
    CImageDataInfo first, second;
    MakePattern(first, 16, 16, 3, 1);
    MakePattern(second, 20, 10, 3, 1);
    SAVE_OPTIONS o;
    o.container = GUID_ContainerFormatPng;
    ASSERT_EQ(fixture::Save(first, dir.WidePath("photo.png"), o), 0);
    ASSERT_EQ(chmod(dir.Path("photo.png").c_str(), 0640), 0);
    ASSERT_EQ(link(dir.Path("photo.png").c_str(), dir.Path("link.png").c_str()), 0);
    struct stat before {};
    ASSERT_EQ(stat(dir.Path("photo.png").c_str(), &before), 0);

    ASSERT_EQ(fixture::Save(second, dir.WidePath("photo.png"), o), 0);
    struct stat after {};
    ASSERT_EQ(stat(dir.Path("photo.png").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_ino, before.st_ino);
    IMAGE_FILE_DATA r;
    CImageDataInfo back;
    ASSERT_EQ(Reload("link.png", r, back), 0);  // the other link shows the new picture
    EXPECT_EQ(back.width, 20);

    const std::string kept = dir.ReadFile("photo.png");
    CImageDataInfo deep;
    MakePattern(deep, 4, 4, 3, 2);  // 16 bits with the 16-bit option off
    EXPECT_EQ(fixture::Save(deep, dir.WidePath("photo.png"), o), ERR_UNKNOWN);
    EXPECT_EQ(dir.ReadFile("photo.png"), kept);
}

TEST_F(ImageWriterTest, ReadOnlyTargetStaysUnchanged) {
    CImageDataInfo image;
    MakePattern(image, 8, 8, 3, 1);
    ASSERT_EQ(fixture::Save(image, dir.WidePath("ro.jpg"), SAVE_OPTIONS()), 0);
    ASSERT_EQ(chmod(dir.Path("ro.jpg").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    const std::string kept = dir.ReadFile("ro.jpg");
    ExifTool::Shutdown();  // its threads must not run across the fork
    // As a user without rights over the file (root would write it anyway).
    const int code = test_support::RunAs(
        [&] {
            CImageDataInfo other;
            MakePattern(other, 9, 9, 3, 1);
            return fixture::Save(other, dir.WidePath("ro.jpg"), SAVE_OPTIONS());
        },
        test_support::UnprivilegedUid(), test_support::UnprivilegedGid());
    EXPECT_EQ(code, ERR_FILE_ACCESS);
    EXPECT_EQ(dir.ReadFile("ro.jpg"), kept);
}

}  // namespace
