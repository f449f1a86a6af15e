// Metadata that ExifTool wrote, as the record reads it: EXIF and GPS values by
// their kinds, IPTC datasets (repeated ones whole, non-ASCII text), the XMP
// tree, UserComment and the interoperability index, in JPEG and TIFF files.
#include <gtest/gtest.h>

#include "imagefile/image_file.h"
#include "imagefile/tests/image_file_fixture.h"

namespace {

using namespace ImageFile;
using fixture::MakePattern;

// Only the direct children are searched, and the first match is returned, or null when there is
// none. The pointer goes into item.children, so it holds only while that tree is neither changed
// nor destroyed. Child names carry their leading slash, so callers pass L"/dc:subject", not
// L"dc:subject".
const METADATA_XMP_ITEM* Child(const METADATA_XMP_ITEM& item, const std::wstring& name) {
    for (const auto& c : item.children)
        if (c.name == name) return &c;
    return nullptr;
}

class MetadataReadTest : public ::testing::Test {
protected:
    fixture::LibraryTemp temp;
    // Refers to the folder that temp supplies, so temp must stay declared above it: members are
    // initialised in the order of their declaration.
    const TempFolder& dir = temp.Folder();
};

TEST_F(MetadataReadTest, TagsExifToolWrote) {
    CImageDataInfo image;
    MakePattern(image, 16, 16, 3, 1);
    for (const GUID& container : {GUID_ContainerFormatJpeg, GUID_ContainerFormatTiff}) {
        const bool tiff = container == GUID_ContainerFormatTiff;
        const std::string name = tiff ? "m.tif" : "m.jpg";
        SAVE_OPTIONS o;
        o.container = container;
        o.removeAll = true;
        ASSERT_EQ(fixture::Save(image, dir.WidePath(name), o), 0);
        // Without -overwrite_original ExifTool would leave a second file with the suffix _original
        // in the folder. The -codedcharacterset=utf8 argument makes it declare the IPTC encoding
        // in the file, which is what separates this case from LegacyIptcText. Repeating
        // -IPTC:Keywords or -XMP-dc:Subject adds one more list entry each time.
        ASSERT_TRUE(fixture::RunExifTool(
            {"-overwrite_original", "-charset", "iptc=UTF8", "-codedcharacterset=utf8", "-EXIF:Make=Nikön",
             "-EXIF:Model=D850", "-EXIF:Artist=Zoë", "-EXIF:ExposureTime=1/250", "-EXIF:FNumber=2.8",
             "-EXIF:ISO=400", "-EXIF:DateTimeOriginal=2024:05:17 14:03:09", "-EXIF:UserComment=Grüße aus Bern",
             "-EXIF:InteropIndex=R98", "-GPSLatitude=46.948", "-GPSLatitudeRef=N", "-GPSLongitude=7.447",
             "-GPSLongitudeRef=E", "-GPSAltitude=540", "-IPTC:Keywords=Aare", "-IPTC:Keywords=Brücke",
             "-IPTC:City=Bern", "-IPTC:By-line=Zoë", "-XMP-dc:Title=Sommer", "-XMP-dc:Subject=Aare",
             "-XMP-dc:Subject=Fluss", "-XMP-dc:Creator=Zoë", dir.Path(name)}));
        IMAGE_FILE_DATA r;
        ASSERT_EQ(IMAGE_FILE_DATA::ReadImageInfo(r, dir.WidePath(name).c_str()), 0) << name;
        const METADATA_SET& m = r.metadata;
        // These are assertions rather than expectations because the lines below dereference all
        // five pointers.
        ASSERT_TRUE(m.ifd0 && m.exif && m.gps && m.iptc && m.xmp) << name;
        EXPECT_EQ(m.ifd0->items.at(271).vt, VT_LPSTR);
        EXPECT_EQ(m.ifd0->items.at(271).pszVal, "Nikön") << name;
        EXPECT_EQ(m.ifd0->items.at(315).pszVal, "Zoë");
        EXPECT_EQ(m.ifd0->items.at(274).uiVal, 1);  // put in by the reader
        EXPECT_EQ(m.exif->items.at(33434).vt, VT_UI8);
        // A rational packs its numerator into the low 32 bits and its denominator into the high 32
        // bits, so 1/250 is 1 + 250 * 2^32.
        EXPECT_EQ(m.exif->items.at(33434).uhVal, 1u | (250ull << 32));
        EXPECT_EQ(m.exif->items.at(34855).vt, VT_UI2);
        EXPECT_EQ(m.exif->items.at(34855).uiVal, 400);
        EXPECT_EQ(m.exif->items.at(36867).pszVal, "2024:05:17 14:03:09");
        EXPECT_EQ(m.exif->items.at(37510).vt, VT_LPWSTR);
        EXPECT_EQ(m.exif->items.at(37510).pwszVal, L"Grüße aus Bern");
        EXPECT_EQ(m.interopIndex, "R98");
        EXPECT_EQ(m.gps->items.at(1).pszVal, "N");
        // Degrees, minutes and seconds arrive as three packed rationals in one vector.
        EXPECT_EQ(m.gps->items.at(2).vt, VT_VECTOR | VT_UI8);
        EXPECT_EQ(m.gps->items.at(2).cauh.size(), 3u);
        EXPECT_EQ(m.gps->items.at(0).vt, VT_VECTOR | VT_UI1);  // GPSVersionID
        const PROPVARIANT& keywords = m.iptc->items.at("Keywords");
        EXPECT_EQ(keywords.vt, VT_VECTOR | VT_LPWSTR);
        EXPECT_EQ(keywords.calpwstr, (std::vector<std::wstring>{L"Aare", L"Brücke"}));
        EXPECT_EQ(m.iptc->items.at("By-line").vt, VT_LPWSTR);
        EXPECT_EQ(m.iptc->items.at("By-line").pwszVal, L"Zoë");
        // The name of the root depends on the container, while the child names looked up below are
        // the same for both.
        EXPECT_EQ(m.xmp->name, tiff ? L"/ifd/xmp" : L"/xmp");
        const METADATA_XMP_ITEM* subject = Child(*m.xmp, L"/dc:subject");
        ASSERT_TRUE(subject);
        EXPECT_EQ(subject->kind, XMP_ITEM_BAG);
        ASSERT_EQ(subject->children.size(), 2u);
        EXPECT_EQ(subject->children[1].value.pwszVal, L"Fluss");
        const METADATA_XMP_ITEM* title = Child(*m.xmp, L"/dc:title");
        ASSERT_TRUE(title);
        EXPECT_EQ(title->kind, XMP_ITEM_ALT);
        // The display texts are built from them, IPTC's too.
        EXPECT_EQ(r.displayTexts.tags.at(271), L"Nikön");
        // Testing count first turns a missing entry into a readable mismatch; at alone would
        // throw.
        EXPECT_EQ(r.displayTexts.iptc.count("City") ? r.displayTexts.iptc.at("City") : L"<missing>", L"Bern");
        EXPECT_EQ(r.displayTexts.iptc.count("By-line") ? r.displayTexts.iptc.at("By-line") : L"<missing>", L"Zoë");
    }
}

// IPTC written without a character set declaration: Latin-1 becomes UTF-8.
TEST_F(MetadataReadTest, LegacyIptcText) {
    CImageDataInfo image;
    MakePattern(image, 8, 8, 3, 1);
    SAVE_OPTIONS o;
    o.removeAll = true;
    ASSERT_EQ(fixture::Save(image, dir.WidePath("l.jpg"), o), 0);
    // ExifTool converts the argument to Latin-1 here, where ü is the single byte 0xFC, and no
    // coded character set is given along with it. The reader must therefore decode the text
    // without a declaration and still arrive at the same wide string.
    ASSERT_TRUE(fixture::RunExifTool({"-overwrite_original", "-charset", "iptc=Latin", "-IPTC:City=Zürich",
                                      dir.Path("l.jpg")}));
    IMAGE_FILE_DATA r;
    ASSERT_EQ(IMAGE_FILE_DATA::ReadImageInfo(r, dir.WidePath("l.jpg").c_str()), 0);
    ASSERT_TRUE(r.metadata.iptc);
    EXPECT_EQ(r.metadata.iptc->items.at("City").pwszVal, L"Zürich");
}

}  // namespace
