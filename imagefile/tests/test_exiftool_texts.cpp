// Display texts and capture times from XMP files that ExifTool itself wrote and reads
// back: the whole road from a file through ExifTool's answer to the shown text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imagefile/capture_time.h"
#include "imagefile/exiftool.h"
#include "imagefile/metadata_texts.h"
#include "utils/text_functions.h"

using namespace ImageFile;

namespace {

// A temporary folder with the driver running; both go with the test.
class ExifToolTexts : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lv_texts_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        ASSERT_TRUE(ExifTool::Start());
    }
    void TearDown() override {
        ExifTool::Shutdown();
        for (const std::string& file : files_) std::remove(file.c_str());
        rmdir(folder_.c_str());
    }

    std::string File(const char* name) {
        files_.push_back(folder_ + "/" + name);
        return files_.back();
    }

    // The display texts of a file, as the metadata reader builds them.
    static IMAGE_FILE_DATA Read(const std::string& file) {
        IMAGE_FILE_DATA record;
        Utf8ToWide(file, record.path);
        IMAGE_FILE_DATA::BuildMetadataDisplayTexts(record);
        return record;
    }

    static std::string CaptureTimeText(const IMAGE_FILE_DATA& record) {
        METADATA_CAPTIME capTime{};
        std::string text;
        if (GetCaptureTime(capTime, record)) FormatCaptureTime(text, capTime);
        return text;
    }

    std::string folder_;
    std::vector<std::string> files_;
};

TEST_F(ExifToolTexts, XmpValuesFromAFile) {
    const std::string file = File("photo.xmp");
    std::ofstream(file) << R"(<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>
<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>
<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'
  xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'>
<dc:subject><rdf:Bag><rdf:li>tree</rdf:li><rdf:li>apple</rdf:li></rdf:Bag></dc:subject>
<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Sunset</rdf:li></rdf:Alt></dc:title>
<photoshop:City> Berlin </photoshop:City>
<photoshop:DateCreated>2021-06-01T10:20:30+02:00</photoshop:DateCreated>
</rdf:Description></rdf:RDF></x:xmpmeta>
<?xpacket end='w'?>)";
    IMAGE_FILE_DATA record;
    Utf8ToWide(file, record.path);
    record.metadata.iptc = std::make_unique<METADATA_ITEMS<std::string>>();
    PROPVARIANT own;
    own.vt = VT_LPWSTR;
    own.pwszVal = L"own";
    record.metadata.iptc->items["Keywords"] = own;
    IMAGE_FILE_DATA::BuildMetadataDisplayTexts(record);
    const auto& maps = record.displayTexts;
    EXPECT_EQ(maps.iptc.at("Keywords"), L"tree, apple");
    EXPECT_EQ(maps.iptc.at("Object Name"), L"Sunset");
    EXPECT_EQ(maps.iptc.at("City"), L"Berlin");
    EXPECT_EQ(maps.xmp.at("XMP-dc:Title"), L"Sunset");
    EXPECT_EQ(maps.xmp.count("SourceFile"), 0u);
    EXPECT_EQ(CaptureTimeText(record), "2021-06-01 10:20:30+02:00");
}

// Values that ExifTool answers unquoted (numbers, booleans, and a number too large for
// any JSON reader), and a date without seconds, written by ExifTool itself.
TEST_F(ExifToolTexts, NumberLikeValuesAndADateWithoutSeconds) {
    const std::string file = File("numbers.xmp");
    const std::vector<const char*> write = {
        "-XMP-dc:Title=2019",          "-XMP-dc:Subject=1984",
        "-XMP-photoshop:City=1000",    "-XMP-photoshop:Urgency=8",
        "-XMP-xmpRights:Marked=False", "-XMP-dc:Description=1e999",
        "-XMP-photoshop:State=007",    "-XMP-photoshop:DateCreated=2019-03-08T12:30-05:00",
        "-o",                          file.c_str(),
    };
    ASSERT_TRUE(ExecuteExifTool(static_cast<int>(write.size()), write.data(), nullptr));

    const IMAGE_FILE_DATA record = Read(file);
    const auto& xmp = record.displayTexts.xmp;
    const std::pair<const char*, const wchar_t*> expected[] = {
        {"XMP-dc:Title", L"2019"},
        {"XMP-dc:Subject", L"1984"},
        {"XMP-photoshop:City", L"1000"},
        {"XMP-photoshop:Urgency", L"8 (least urgent)"},
        {"XMP-xmpRights:Marked", L"false"},  // ExifTool's JSON writes booleans in lower case
        {"XMP-dc:Description", L"1e999"},
        {"XMP-photoshop:State", L"007"},
    };
    for (const auto& [key, text] : expected) {
        ASSERT_EQ(xmp.count(key), 1u) << key;
        EXPECT_EQ(xmp.at(key), text) << key;
    }
    EXPECT_EQ(record.displayTexts.iptc.at("Keywords"), L"1984");
    EXPECT_EQ(record.displayTexts.iptc.at("Object Name"), L"2019");
    EXPECT_EQ(CaptureTimeText(record), "2019-03-08 12:30:00-05:00");
}

}  // namespace
