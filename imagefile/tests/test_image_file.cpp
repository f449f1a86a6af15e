/*
 * Tests the small building blocks under the image loader: result codes with their message keys,
 * lookups by extension and pixel format, conversion of property values to text, the image record,
 * and the library-wide settings. Most lookups are checked from tables of cases, with null, unknown
 * and near-miss inputs beside the ordinary ones. FillRecord builds one fully populated record,
 * which the copy, assignment and reset tests start from. TempDir supplies real folders where the
 * file system matters. The two settings tests change state that lives outside any object, so each
 * ends by passing null.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "imagefile/file_formats.h"
#include "imagefile/image_file.h"
#include "imagefile/library_settings.h"
#include "imagefile/prop_variant.h"
#include "imageprocess/builtin_profiles.h"
#include "platform/base/file_time.h"
#include "platform/imaging/pixel_format.h"
#include "utils/text_functions.h"

using namespace ImageFile;

namespace {

// Bridges the UTF-8 paths used with POSIX calls to the wide strings the library takes.
std::wstring Wide(const std::string& utf8) {
    std::wstring text;
    Utf8ToWide(utf8, text);
    return text;
}

// A private folder below the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the six X characters in place, so this must be a writable array and not
        // a pointer to a string literal.
        char pattern[] = "/tmp/lv_imagefile_XXXXXX";
        path_ = mkdtemp(pattern);
    }
    // Runs when the test's scope ends, also after a failed ASSERT, so files and subfolders made by
    // the test go with the folder.
    ~TempDir() { DeleteFolderTree(Wide(path_).c_str(), true); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The numbers themselves are the contract: the next test passes plain integers, so renumbering a
// code breaks callers that do the same.
TEST(ResultCodeTest, CodesHaveTheirNumbers) {
    EXPECT_EQ(ERR_NONE, 0);
    EXPECT_EQ(ERR_UNKNOWN, 1);
    EXPECT_EQ(ERR_FILE_ACCESS, 2);
    EXPECT_EQ(ERR_FORMAT_NOT_IDENTIFIED, 3);
    EXPECT_EQ(ERR_FORMAT_NOT_SUPPORTED, 4);
    EXPECT_EQ(ERR_READ_IMAGE_DATA, 5);
    EXPECT_EQ(ERR_WRITE_IMAGE_DATA, 6);
    EXPECT_EQ(ERR_READ_METADATA, 7);
    EXPECT_EQ(ERR_WRITE_METADATA, 8);
    EXPECT_EQ(ERR_NOT_ENOUGH_MEMORY, 9);
    EXPECT_EQ(ERR_COMPONENT_NOT_CREATED, -1);
}

TEST(ResultCodeTest, MessageKeys) {
    // The direction matters for code 2, which has one key for reading and another for writing.
    // Codes outside the known range, such as -7 and 10, share the unknown-error key with 1 and -1.
    struct Case {
        int code;
        bool reading;
        const char* key;
    } cases[] = {
        {2, true, "IDS_MSG_FILE_NOT_EXIST_OR_NOT_READABLE"},
        {2, false, "IDS_MSG_FILE_NOT_WRITABLE"},
        {3, true, "IDS_MSG_FILE_FORMAT_NOT_IDENTIFIED"},
        {4, false, "IDS_MSG_FILE_FORMAT_NOT_SUPPORT"},
        {5, true, "IDS_MSG_READ_IMAGE_DATA_ERROR"},
        {6, true, "IDS_MSG_WRITE_IMAGE_DATA_ERROR"},
        {7, false, "IDS_MSG_READ_IMAGE_METADATA_ERROR"},
        {8, true, "IDS_MSG_WRITE_IMAGE_METADATA_ERROR"},
        {9, true, "IDS_MSG_NOT_ENOUGH_MEMORY"},
        {1, true, "IDS_MSG_UNKNOWN_ERROR"},
        {-1, false, "IDS_MSG_UNKNOWN_ERROR"},
        {-7, true, "IDS_MSG_UNKNOWN_ERROR"},
        {10, true, "IDS_MSG_UNKNOWN_ERROR"},
    };
    for (const Case& c : cases) EXPECT_STREQ(GetErrorTextKey(c.code, c.reading), c.key) << c.code;
    // Success has no message, and the result is a null pointer and not an empty string, so callers
    // must test for it before using the key.
    EXPECT_EQ(GetErrorTextKey(0, true), nullptr);
}

TEST(FileFormatTest, Extensions) {
    // The text after the last dot counts and is lowercased. A path separator in it is rejected
    // only when the text is long: "folder\img" (10 characters) gives nothing, while "b\img" (5
    // characters) is returned as it stands. Length alone is no reason to reject, as "verylongext"
    // shows.
    struct Case {
        const wchar_t* path;
        const wchar_t* extension;
    } cases[] = {
        {L"C:\\my.folder\\img", L""},  // text after the dot too long and holds a backslash
        {L"/home/my.folder/img", L""},
        {L"C:\\a.b\\img", L"b\\img"},
        {L"img.JPEG", L"jpeg"},
        {L"img", L""},
        {L"photo.tar.Gz", L"gz"},
        {L"x.verylongext", L"verylongext"},  // long but without a forbidden character
        {L"img.", L""},
    };
    for (const Case& c : cases) {
        // Starting from old text shows that the function clears its output when there is no
        // extension, and does not merely leave it alone.
        std::wstring extension = L"stale";
        // The return value is the length of the extension, so 0 means none.
        EXPECT_EQ(GetFileExtension(c.path, extension), std::wstring(c.extension).size()) << c.path;
        EXPECT_EQ(extension, c.extension) << c.path;
    }
    std::wstring extension = L"stale";
    EXPECT_EQ(GetFileExtension(nullptr, extension), 0u);
    EXPECT_TRUE(extension.empty());
}

TEST(FileFormatTest, ContainersFromExtensions) {
    // Matching ignores case but needs the whole extension: "heics" and "jp" give the zero GUID,
    // which stands for no container. "b\img" is the odd result the extension test accepts, and
    // here it maps to no format.
    struct Case {
        const wchar_t* extension;
        GUID container;
    } cases[] = {
        {L"bmp", GUID_ContainerFormatBmp},   {L"DIB", GUID_ContainerFormatBmp},
        {L"jpg", GUID_ContainerFormatJpeg},  {L"Jpeg", GUID_ContainerFormatJpeg},
        {L"jpe", GUID_ContainerFormatJpeg},  {L"jfif", GUID_ContainerFormatJpeg},
        {L"png", GUID_ContainerFormatPng},   {L"tif", GUID_ContainerFormatTiff},
        {L"TIFF", GUID_ContainerFormatTiff}, {L"heic", GUID_ContainerFormatHeif},
        {L"heif", GUID_ContainerFormatHeif}, {L"HIF", GUID_ContainerFormatHeif},
        {L"heics", GUID{}},                  {L"jp", GUID{}},
        {L"gif", GUID{}},                    {L"b\\img", GUID{}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(GetContainerFormatFromExtension(c.extension) == c.container) << c.extension;
    EXPECT_TRUE(GetContainerFormatFromExtension(nullptr) == GUID{});
    // Positions in this array are fixed too, so a new format must not shift the existing entries.
    EXPECT_TRUE(kContainerFormats[0] == GUID_ContainerFormatBmp);
    EXPECT_TRUE(kContainerFormats[4] == GUID_ContainerFormatHeif);
}

TEST(FileFormatTest, RawFileNames) {
    // Upper case and a folder in front must not prevent a match.
    for (const wchar_t* path : {L"a.3fr", L"a.ARW", L"x/y.cr2", L"a.cr3", L"a.crw", L"a.dcr", L"a.dng",
                                L"a.erf", L"a.kdc", L"a.mef", L"a.mos", L"a.mrw", L"a.nef", L"a.nrw",
                                L"a.orf", L"a.pef", L"a.raf", L"a.raw", L"a.rw2", L"a.sr2", L"a.srw"})
        EXPECT_TRUE(IsRawFileName(path)) << path;
    // Near misses: a shortened extension ("rw" for "rw2"), a lengthened one ("arwx"), a raw
    // extension that is not the last ("a.3fr.jpg") and a bare word without a dot ("nef").
    for (const wchar_t* path : {L"a.jpg", L"a.rw", L"a.3fr.jpg", L"a.fr.a", L"a.arwx", L"nef", L"",
                                L"a.r"})
        EXPECT_FALSE(IsRawFileName(path)) << path;
    EXPECT_FALSE(IsRawFileName(nullptr));
}

TEST(FileFormatTest, PixelFormatBitsAndOrder) {
    using namespace platform::imaging;
    // An order of 1 means blue first, 0 means red first, and -1 means the question does not apply
    // or the format is unknown. Order cannot be derived from depth: the 32-bit formats here
    // include all three results. Zero bits marks a format that is not recognised.
    struct Case {
        GUID format;
        unsigned bits;
        int order;
    } cases[] = {
        {GUID_WICPixelFormat1bppIndexed, 1, -1},    {GUID_WICPixelFormatBlackWhite, 1, -1},
        {GUID_WICPixelFormat2bppGray, 2, -1},       {GUID_WICPixelFormat4bppIndexed, 4, -1},
        {GUID_WICPixelFormat8bppGray, 8, -1},       {GUID_WICPixelFormat16bppGray, 16, -1},
        {GUID_WICPixelFormat24bppBGR, 24, 1},       {GUID_WICPixelFormat24bppRGB, 24, 0},
        {GUID_WICPixelFormat32bppBGR, 32, 1},       {GUID_WICPixelFormat32bppRGBA, 32, 0},
        {GUID_WICPixelFormat32bppPBGRA, 32, 1},     {GUID_WICPixelFormat32bppGrayFloat, 32, -1},
        {GUID_WICPixelFormat48bppRGB, 48, 0},       {GUID_WICPixelFormat48bppBGR, 48, 1},
        {GUID_WICPixelFormat64bppPRGBA, 64, 0},     {GUID_WICPixelFormat64bppBGRA, 64, 1},
        {GUID_WICPixelFormat96bppRGBFloat, 96, 0},  {GUID_WICPixelFormat128bppRGBAFloat, 128, 0},
        {GUID_WICPixelFormat128bppPRGBAFloat, 128, 0}, {GUID_WICPixelFormatDontCare, 0, -1},
        {GUID{}, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetPixelFormatBits(c.format), c.bits) << c.format.Data4[7];
        EXPECT_EQ(GetPixelFormatChannelOrder(c.format), c.order) << c.format.Data4[7];
    }
    // Guards against adding a format to the list without giving it a depth in the lookup.
    for (const GUID& format : kPixelFormats) EXPECT_NE(GetPixelFormatBits(format), 0u);
}

TEST(FileFormatTest, LastWriteTime) {
    TempDir dir;
    const std::string file = dir.Path() + "/a.jpg";
    // The temporary stream closes at the end of this statement. Were it still open, its later
    // flush would overwrite the time set below.
    std::ofstream(file) << "x";
    // The first entry is the access time and the second the modification time. They differ in
    // their fraction, so reading the wrong one fails. The fraction is a multiple of 100 ns, the
    // unit of FILETIME, so nothing is lost in conversion.
    struct timespec times[2] = {{1700000000, 0}, {1700000000, 123456700}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    FILETIME time{};
    ASSERT_TRUE(GetFileLastWriteTime(time, Wide(file).c_str()));
    // FILETIME counts from 1601, which is 11644473600 seconds before the Unix epoch. The fraction
    // of 123456700 ns becomes 1234567 units, for a total of 133444736001234567.
    EXPECT_EQ(platform::FileTimeToUInt64(time),
              (1700000000ull + 11644473600ull) * 10000000ull + 1234567ull);
    EXPECT_FALSE(GetFileLastWriteTime(time, Wide(dir.Path() + "/missing.jpg").c_str()));
    EXPECT_FALSE(GetFileLastWriteTime(time, nullptr));
}

TEST(PropVariantTextTest, Table) {
    struct Case {
        const char* name;
        PROPVARIANT value;
        bool ok;
        const wchar_t* text;
    };
    // The fill parameter is generic because each row passes a lambda of its own type; it sets the
    // one member that belongs to the given vt.
    auto make = [](VARTYPE vt, auto fill) {
        PROPVARIANT v;
        v.vt = vt;
        fill(v);
        return v;
    };
    // The result flag separates "no text form" from "empty text": an empty string succeeds with
    // "", while an empty variant, a date and a blob fail with "". Strings are trimmed at both
    // ends. Vectors skip empty elements and join the rest with one space, so {"a", "", "b"} gives
    // "a b". The currency row expects the stored integer, not a value scaled by 10000.
    const Case cases[] = {
        {"null", make(VT_NULL, [](PROPVARIANT&) {}), true, L"null"},
        {"i1", make(VT_I1, [](PROPVARIANT& v) { v.cVal = -5; }), true, L"-5"},
        {"i2", make(VT_I2, [](PROPVARIANT& v) { v.iVal = -300; }), true, L"-300"},
        {"i4", make(VT_I4, [](PROPVARIANT& v) { v.lVal = -70000; }), true, L"-70000"},
        {"int", make(VT_INT, [](PROPVARIANT& v) { v.intVal = 12; }), true, L"12"},
        {"ui1", make(VT_UI1, [](PROPVARIANT& v) { v.bVal = 200; }), true, L"200"},
        {"ui2", make(VT_UI2, [](PROPVARIANT& v) { v.uiVal = 65535; }), true, L"65535"},
        {"ui4", make(VT_UI4, [](PROPVARIANT& v) { v.ulVal = 4000000000u; }), true, L"4000000000"},
        {"uint", make(VT_UINT, [](PROPVARIANT& v) { v.uintVal = 7; }), true, L"7"},
        {"i8", make(VT_I8, [](PROPVARIANT& v) { v.hVal = -9000000000ll; }), true, L"-9000000000"},
        {"cy", make(6, [](PROPVARIANT& v) { v.cyVal = 123456; }), true, L"123456"},
        {"ui8", make(VT_UI8, [](PROPVARIANT& v) { v.uhVal = 18000000000000000000ull; }), true,
         L"18000000000000000000"},
        {"r4", make(VT_R4, [](PROPVARIANT& v) { v.fltVal = 1.5f; }), true, L"1.500000"},
        {"r8", make(VT_R8, [](PROPVARIANT& v) { v.dblVal = -0.25; }), true, L"-0.250000"},
        {"bool true", make(VT_BOOL, [](PROPVARIANT& v) { v.boolVal = -1; }), true, L"true"},
        {"bool false", make(VT_BOOL, [](PROPVARIANT& v) { v.boolVal = 0; }), true, L"false"},
        {"lpwstr trimmed", make(VT_LPWSTR, [](PROPVARIANT& v) { v.pwszVal = L"  x \r\n"; }), true, L"x"},
        {"bstr", make(VT_BSTR, [](PROPVARIANT& v) { v.pwszVal = L"\tab c"; }), true, L"ab c"},
        {"empty lpwstr", make(VT_LPWSTR, [](PROPVARIANT&) {}), true, L""},
        {"lpstr utf8", make(VT_LPSTR, [](PROPVARIANT& v) { v.pszVal = " Z\xC3\xBCrich "; }), true,
         L"Z\u00FCrich"},
        {"lpwstr vector", make(VT_VECTOR | VT_LPWSTR,
                               [](PROPVARIANT& v) { v.calpwstr = {L"a", L"", L"b"}; }),
         true, L"a b"},
        {"lpstr vector", make(VT_VECTOR | VT_LPSTR,
                              [](PROPVARIANT& v) { v.calpstr = {"", "\xC3\xA9t\xC3\xA9", "x "}; }),
         true, L"\u00E9t\u00E9 x"},
        {"empty", PROPVARIANT(), false, L""},
        {"date", make(VT_DATE, [](PROPVARIANT& v) { v.date = 45000; }), false, L""},
        {"blob", make(VT_BLOB, [](PROPVARIANT& v) { v.caub = {1, 2}; }), false, L""},
    };
    for (const Case& c : cases) {
        // A failed conversion must also empty the output, so old text is put there first.
        std::wstring text = L"stale";
        EXPECT_EQ(PropVariantToText(c.value, text), c.ok) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

// A record that holds a bit of everything, the raw preview included.
void FillRecord(IMAGE_FILE_DATA& record) {
    record.containerFormat = GUID_ContainerFormatRaw;
    record.pixelFormat = platform::imaging::GUID_WICPixelFormat48bppRGB;
    record.metadata.exif = std::make_unique<METADATA_ITEMS<unsigned short>>();
    PROPVARIANT make;
    make.vt = VT_LPSTR;
    make.pszVal = "Maker";
    // Keyed by tag number; the copy test looks up the same 271 here and in the display texts.
    record.metadata.exif->items[271] = make;
    record.metadata.xmp = std::make_unique<METADATA_XMP_ITEM>();
    record.metadata.xmp->name = L"/xmp";
    record.metadata.xmp->children.push_back(METADATA_XMP_ITEM{XMP_ITEM_VALUE, L"dc:title", make, {}});
    record.metadata.interopIndex = "R98";
    record.displayTexts.tags[271] = L"Maker";
    record.tiffCompression = TIFF_COMPRESSION_ZIP;
    record.resolution = 300;
    record.resolutionUnit = RESOLUTION_UNIT_CM;
    record.width = 6;
    record.height = 4;
    std::vector<uint8_t> linear;
    ImageProcess::ColorProfile::BuildCameraRgbProfile(true, linear);
    // A failing ASSERT leaves only this helper, which must return void for that reason; the
    // calling test carries on.
    ASSERT_TRUE(record.colorProfile.OpenFromMemory(linear.data(), static_cast<uint32_t>(linear.size())));
    record.path = L"/photos/a.cr2";
    record.lastWriteTime = platform::UInt64ToFileTime(132000000000000000ull);
    record.hdr = 1;
    record.raw = true;
    // Every element differs, so a copy that is too short or shifted shows up at the far end: the
    // last multiplier is 1.5 + 3 = 4.5, and the last matrix entry is 0.1 * 11.
    for (int i = 0; i < 4; ++i) record.wbMultipliers[i] = 1.5 + i;
    for (int i = 0; i < 12; ++i) record.camToXyz[i] = 0.1 * i;
    // Five pixels of three one-byte channels make rows of 15 bytes, and the values run from 0 to 2
    // * 15 + 14 = 44, so they fit a byte without repeating. The size differs from the record's own
    // 6 by 4, which keeps the two from being confused.
    ASSERT_TRUE(record.preview.Create(5, 3, 3, 1));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 15; ++x) record.preview.GetPixelPtr(0, y)[x] = static_cast<unsigned char>(y * 15 + x);
    // A different profile from colorProfile, so a copy that mixes up the two is caught by name.
    record.previewProfile.CopyFrom(ImageProcess::ColorProfile::GetBuiltinProfile(0));
}

TEST(ImageFileRecordTest, NewRecordIsReset) {
    // A fresh record must match what Reset leaves: the resolution defaults to 96 with unit code 8,
    // not to zero.
    const IMAGE_FILE_DATA record;
    EXPECT_TRUE(record.containerFormat == GUID{});
    EXPECT_EQ(record.resolution, 96.0);
    EXPECT_EQ(record.resolutionUnit, 8u);
    EXPECT_EQ(record.tiffCompression, 0u);
    EXPECT_EQ(record.width, 0);
    EXPECT_FALSE(record.raw);
    EXPECT_EQ(record.metadata.exif, nullptr);
    EXPECT_FALSE(record.preview.IsValid(false));
}

TEST(ImageFileRecordTest, CopyIsDeepAndOutlivesTheOriginal) {
    // Held on the heap so that it can be destroyed in the middle of the test.
    auto original = std::make_unique<IMAGE_FILE_DATA>();
    FillRecord(*original);
    const IMAGE_FILE_DATA copy(*original);
    // Compared while both records are alive, since the original's buffer address means nothing
    // once it is freed.
    ASSERT_NE(copy.preview.GetPixels(), original->preview.GetPixels());
    // From here on, whatever the copy still shared with the original would be dangling, so the
    // checks below depend on the copy owning its data.
    original.reset();

    EXPECT_TRUE(copy.containerFormat == GUID_ContainerFormatRaw);
    ASSERT_NE(copy.metadata.exif, nullptr);
    // at() throws on a missing tag, where operator[] would quietly insert an empty one.
    EXPECT_EQ(copy.metadata.exif->items.at(271).pszVal, "Maker");
    ASSERT_NE(copy.metadata.xmp, nullptr);
    ASSERT_EQ(copy.metadata.xmp->children.size(), 1u);
    EXPECT_EQ(copy.metadata.xmp->children[0].value.pszVal, "Maker");
    EXPECT_EQ(copy.metadata.interopIndex, "R98");
    EXPECT_EQ(copy.displayTexts.tags.at(271), L"Maker");
    EXPECT_EQ(copy.tiffCompression, 2u);
    EXPECT_EQ(copy.resolution, 300.0);
    EXPECT_EQ(copy.resolutionUnit, 4u);
    EXPECT_STREQ(copy.colorProfile.Name(), "Linear CameraRGB");
    EXPECT_EQ(copy.path, L"/photos/a.cr2");
    EXPECT_EQ(platform::FileTimeToUInt64(copy.lastWriteTime), 132000000000000000ull);
    EXPECT_EQ(copy.hdr, 1u);
    EXPECT_TRUE(copy.raw);
    EXPECT_EQ(copy.wbMultipliers[3], 4.5);
    // 0.1 * 11 is rounded in binary, so this comparison allows a few units in the last place; 4.5
    // above is exact.
    EXPECT_DOUBLE_EQ(copy.camToXyz[11], 1.1);
    ASSERT_TRUE(copy.preview.IsValid(true));
    EXPECT_EQ(copy.preview.width, 5);
    EXPECT_EQ(copy.preview.height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 15; ++x) EXPECT_EQ(copy.preview.GetPixelPtr(0, y)[x], y * 15 + x);
    EXPECT_STREQ(copy.previewProfile.Name(), "sRGB IEC61966-2.1");
}

TEST(ImageFileRecordTest, InvalidProfilesAreNotCopied) {
    IMAGE_FILE_DATA record;
    const uint8_t damaged[] = {1, 2, 3};
    EXPECT_FALSE(record.colorProfile.OpenFromMemory(damaged, sizeof damaged));
    IMAGE_FILE_DATA copy;
    // The target begins with a valid profile, so assignment has to clear it; merely skipping the
    // invalid source would leave the old profile in place.
    copy.colorProfile.CopyFrom(ImageProcess::ColorProfile::GetBuiltinProfile(1));
    copy = record;
    EXPECT_FALSE(copy.colorProfile.IsValid());
    // An invalid profile has an empty name and not a null one.
    EXPECT_STREQ(copy.colorProfile.Name(), "");
}

TEST(ImageFileRecordTest, AssignmentDropsAStalePreview) {
    IMAGE_FILE_DATA raw;
    FillRecord(raw);
    IMAGE_FILE_DATA plain;
    // The source has no preview, so the pixels already in the target must go; otherwise the record
    // would show a picture from another file.
    raw = plain;
    EXPECT_FALSE(raw.preview.IsValid(true));
    EXPECT_FALSE(raw.raw);
}

TEST(ImageFileRecordTest, ResetKeepsThePreview) {
    IMAGE_FILE_DATA record;
    FillRecord(record);
    // Reset clears the description of the file but leaves the preview pixels and their profile,
    // unlike assignment from a new record. Code that reuses a record must therefore expect the
    // earlier preview to survive.
    record.Reset();
    EXPECT_TRUE(record.containerFormat == GUID{});
    EXPECT_TRUE(record.pixelFormat == GUID{});
    EXPECT_EQ(record.metadata.exif, nullptr);
    EXPECT_EQ(record.metadata.xmp, nullptr);
    EXPECT_TRUE(record.metadata.interopIndex.empty());
    EXPECT_TRUE(record.displayTexts.tags.empty());
    EXPECT_EQ(record.tiffCompression, 0u);
    EXPECT_EQ(record.resolution, 96.0);
    EXPECT_EQ(record.resolutionUnit, 8u);
    EXPECT_EQ(record.width, 0);
    EXPECT_FALSE(record.colorProfile.IsValid());
    EXPECT_TRUE(record.path.empty());
    EXPECT_EQ(platform::FileTimeToUInt64(record.lastWriteTime), 0u);
    EXPECT_EQ(record.hdr, 0u);
    EXPECT_FALSE(record.raw);
    for (double v : record.wbMultipliers) EXPECT_EQ(v, 0.0);
    for (double v : record.camToXyz) EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(record.preview.IsValid(true));
    EXPECT_STREQ(record.previewProfile.Name(), "sRGB IEC61966-2.1");
}

TEST(LibrarySettingsTest, TempFolderMustBeUsable) {
    TempDir dir;
    SetTempFolder(Wide(dir.Path()).c_str());
    EXPECT_EQ(GetTempFolder(), Wide(dir.Path()));
    EXPECT_EQ(RequireTempFolder(), Wide(dir.Path()));

    // An unusable folder does not leave the previous good one in force: the setting becomes empty,
    // and RequireTempFolder throws until a usable folder is set.
    SetTempFolder(Wide(dir.Path() + "/missing").c_str());
    EXPECT_TRUE(GetTempFolder().empty());
    EXPECT_THROW(RequireTempFolder(), const char*);
    // EXPECT_THROW checks only the type and discards the exception, so a second call is needed to
    // compare the text.
    try {
        RequireTempFolder();
    } catch (const char* text) {
        EXPECT_STREQ(text, "no temp folder");
    }

    const std::string readOnly = dir.Path() + "/ro";
    // Mode 0500 lets the owner list and enter the folder but not write to it, so existing is not
    // enough to be accepted.
    ASSERT_EQ(mkdir(readOnly.c_str(), 0500), 0);
    if (access(readOnly.c_str(), W_OK) != 0) {  // root may write anywhere
        SetTempFolder(Wide(readOnly).c_str());
        EXPECT_TRUE(GetTempFolder().empty());
    }

    // The last component alone has 260 characters, so the path is over that length whatever the
    // temporary folder is called.
    const std::wstring tooLong = Wide(dir.Path()) + L"/" + std::wstring(260, L'a');
    SetTempFolder(tooLong.c_str());
    EXPECT_TRUE(GetTempFolder().empty());
    // Null is accepted and leaves the setting empty, so it does not point at a folder that TempDir
    // is about to delete.
    SetTempFolder(nullptr);
    EXPECT_TRUE(GetTempFolder().empty());
}

TEST(LibrarySettingsTest, SoftwareTextIsCutAtWholeCharacters) {
    SetSoftwareText("ZN Lumivue");
    EXPECT_EQ(GetSoftwareText(), "ZN Lumivue");
    // The limit counts bytes: 99 of the 120 are kept.
    SetSoftwareText(std::string(120, 'a').c_str());
    EXPECT_EQ(GetSoftwareText().size(), 99u);
    // 98 ASCII bytes, then a two-byte character across the limit.
    SetSoftwareText((std::string(98, 'a') + "\xC3\xA9").c_str());
    // The full text would take 98 + 2 = 100 bytes. Cutting at 99 would leave half of the two-byte
    // character, so it is dropped whole and 98 bytes remain.
    EXPECT_EQ(GetSoftwareText(), std::string(98, 'a'));
    // Null clears the text, which also keeps this test's value from reaching later ones.
    SetSoftwareText(nullptr);
    EXPECT_TRUE(GetSoftwareText().empty());
}

}  // namespace
