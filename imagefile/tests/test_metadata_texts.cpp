/*
 * Checks how metadata values become the texts shown to a user, in two stages. The first half fills
 * an IMAGE_FILE_DATA by hand with small PROPVARIANT builders, runs BuildMetadataDisplayTexts and
 * compares single entries of displayTexts. The second half hands JSON in the form of ExifTool's
 * answer to ApplyExifToolTexts, which adds XMP and composite texts to a set of maps and may
 * replace IPTC texts already there. No image file is read and ExifTool is not started, so each
 * case depends only on the values written next to it.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "imagefile/capture_time.h"
#include "imagefile/exiftool.h"
#include "imagefile/metadata_texts.h"
#include "imageprocess/builtin_profiles.h"
#include "utils/text_functions.h"

using namespace ImageFile;

namespace {

// Packs the numerator into the low and the denominator into the high 32 bits, so 1/250 becomes
// 0x000000FA00000001. The denominator has to be widened before the shift, since shifting a 32-bit
// value by 32 is undefined.
PROPVARIANT Rational(uint32_t num, uint32_t den) {
    PROPVARIANT v;
    v.vt = VT_UI8;
    v.uhVal = (static_cast<uint64_t>(den) << 32) | num;
    return v;
}

// Both halves pass through uint32_t first. Widening a negative numerator directly would extend its
// sign over the upper half and destroy the denominator. With the casts, -1/1 is stored as
// 0x00000001FFFFFFFF.
PROPVARIANT SignedRational(int32_t num, int32_t den) {
    PROPVARIANT v;
    v.vt = VT_I8;
    v.hVal = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(den)) << 32) |
                                  static_cast<uint32_t>(num));
    return v;
}

PROPVARIANT Ushort(uint16_t value) {
    PROPVARIANT v;
    v.vt = VT_UI2;
    v.uiVal = value;
    return v;
}

PROPVARIANT Narrow(const char* text) {
    PROPVARIANT v;
    v.vt = VT_LPSTR;
    v.pszVal = text;
    return v;
}

PROPVARIANT WideText(const wchar_t* text) {
    PROPVARIANT v;
    v.vt = VT_LPWSTR;
    v.pwszVal = text;
    return v;
}

// The element type changes only the tag in vt; the bytes go into caub for VT_I1 as well as for
// VT_UI1.
PROPVARIANT Bytes(std::vector<uint8_t> bytes, VARTYPE element = VT_UI1) {
    PROPVARIANT v;
    v.vt = VT_VECTOR | element;
    v.caub = std::move(bytes);
    return v;
}

// The three arguments are rationals already packed by R or RS, not plain numbers: Dms(48, 12, 0)
// would mean three values with a zero denominator.
PROPVARIANT Dms(uint64_t d, uint64_t m, uint64_t s) {
    PROPVARIANT v;
    v.vt = VT_VECTOR | VT_UI8;
    v.cauh = {d, m, s};
    return v;
}

uint64_t R(uint32_t num, uint32_t den) { return (static_cast<uint64_t>(den) << 32) | num; }

// A signed rational as the vector holds it: the two 32-bit halves of R.
uint64_t RS(int32_t num, int32_t den) { return R(static_cast<uint32_t>(num), static_cast<uint32_t>(den)); }

// Signed vectors use the same cauh storage as unsigned ones, so only vt has to change for the
// reader to interpret the halves as signed.
PROPVARIANT SignedDms(uint64_t d, uint64_t m, uint64_t s) {
    PROPVARIANT v = Dms(d, m, s);
    v.vt = VT_VECTOR | VT_I8;
    return v;
}

// Creates the list on first use, so a list that a case never touches stays null in the record. A
// second value for the same tag replaces the first.
void Put(std::unique_ptr<METADATA_ITEMS<unsigned short>>& list, unsigned short tag, PROPVARIANT value) {
    if (!list) list = std::make_unique<METADATA_ITEMS<unsigned short>>();
    list->items[tag] = std::move(value);
}

// The display text of one tag after building; "" when there is none.
std::wstring TagTextOf(unsigned short tag, const std::function<void(IMAGE_FILE_DATA&)>& fill) {
    // Each call starts from a fresh record, so cases cannot influence one another. A tag without
    // an entry and a tag with an empty text both come back as "", which means that cases expecting
    // "" do not tell the two apart.
    IMAGE_FILE_DATA record;
    fill(record);
    IMAGE_FILE_DATA::BuildMetadataDisplayTexts(record);
    const auto it = record.displayTexts.tags.find(tag);
    return it == record.displayTexts.tags.end() ? L"" : it->second;
}

TEST(MetadataTextsTest, TagTexts) {
    struct Case {
        const char* name;
        unsigned short tag;
        std::function<void(IMAGE_FILE_DATA&)> fill;
        const wchar_t* text;
    };
    // The value is captured by copy, because the returned function runs later, from the loop, when
    // the argument of this call is long gone.
    const auto exif = [](unsigned short tag, PROPVARIANT value) {
        return [tag, value](IMAGE_FILE_DATA& r) { Put(r.metadata.exif, tag, value); };
    };
    const auto ifd0 = [](unsigned short tag, PROPVARIANT value) {
        return [tag, value](IMAGE_FILE_DATA& r) { Put(r.metadata.ifd0, tag, value); };
    };
    // Some rows need their arithmetic. Exposure 10/2500 is reduced to 1/250 and 10/30 to 1/3,
    // while 25/10 is not below one second and is shown as 2.5. Focal length 245/10 = 24.5 lies
    // between two whole numbers and goes to the even one, 24. The XP texts are UTF-16 with the low
    // byte first: 0xAC 0x20 is U+20AC, the zero pair after it ends the text so that 'x' is lost,
    // and 0x3D 0xD8 0x00 0xDE is the surrogate pair of U+1F600. An odd number of bytes gives no
    // text.
    const Case cases[] = {
        {"resolution per inch", 282, [](IMAGE_FILE_DATA& r) { r.resolution = 300; }, L"300.0 dpi"},
        {"resolution per cm", 283,
         [](IMAGE_FILE_DATA& r) {
             // 118.11 per centimetre times 2.54 is 299.9994, which one decimal shows as 300.0.
             r.resolution = 118.11;
             r.resolutionUnit = RESOLUTION_UNIT_CM;
         },
         L"300.0 dpi"},
        {"default resolution", 282, [](IMAGE_FILE_DATA&) {}, L"96.0 dpi"},
        {"make", 271, ifd0(271, Narrow("Canon")), L"Canon"},
        {"image width", 256, ifd0(256, Ushort(6000)), L"6000"},
        {"artist", 315, ifd0(315, Narrow(" Ann Smith ")), L"Ann Smith"},
        {"date time", 306, ifd0(306, Narrow("2024:05:17 14:03:09")), L"2024/05/17 14:03:09"},
        {"short date time", 306, ifd0(306, Narrow("2024:05:17")), L"2024:05:17"},
        {"xp title", 40091, ifd0(40091, Bytes({'H', 0, 'i', 0, 0xAC, 0x20, 0, 0, 'x', 0})), L"Hi\u20AC"},
        {"xp comment signed bytes", 40092, ifd0(40092, Bytes({'o', 0, 'k', 0}, VT_I1)), L"ok"},
        {"xp surrogate pair", 40093, ifd0(40093, Bytes({0x3D, 0xD8, 0x00, 0xDE})), L"\U0001F600"},
        {"xp odd length", 40094, ifd0(40094, Bytes({'a', 0, 'b'})), L""},
        {"xp as text", 40095, ifd0(40095, WideText(L"subject")), L"subject"},
        {"unlisted tag", 274, ifd0(274, Ushort(6)), L""},
        {"exposure 1/250", 33434, exif(33434, Rational(1, 250)), L"1/250 sec"},
        {"exposure 10/2500", 33434, exif(33434, Rational(10, 2500)), L"1/250 sec"},
        {"exposure 1/3", 33434, exif(33434, Rational(10, 30)), L"1/3 sec"},
        {"exposure 2.5 s", 33434, exif(33434, Rational(25, 10)), L"2.5 sec"},
        {"exposure 1 s", 33434, exif(33434, Rational(1, 1)), L"1.0 sec"},
        {"exposure beyond 32 bits", 33434, exif(33434, Rational(1, 4294967295u)), L"1/4294967295 sec"},
        {"focal length beyond 32 bits", 37386, exif(37386, Rational(4294967295u, 1)), L"4294967295 mm"},
        {"exposure 0", 33434, exif(33434, Rational(0, 1)), L""},
        {"exposure no denominator", 33434, exif(33434, Rational(1, 0)), L""},
        {"f-number 8", 33437, exif(33437, Rational(8, 1)), L"\u0192/8"},
        {"f-number 2.8", 33437, exif(33437, Rational(28, 10)), L"\u0192/2.8"},
        {"f-number 10", 33437, exif(33437, Rational(10, 1)), L"\u0192/10"},
        {"f-number 0", 33437, exif(33437, Rational(0, 1)), L""},
        {"focal length", 37386, exif(37386, Rational(35, 1)), L"35 mm"},
        {"focal length ties to even", 37386, exif(37386, Rational(245, 10)), L"24 mm"},
        {"35 mm focal length", 41989, exif(41989, Ushort(50)), L"50 mm"},
        {"35 mm focal length 0", 41989, exif(41989, Ushort(0)), L""},
        {"ev third", 37380, exif(37380, SignedRational(1, 3)), L"+0.33 EV"},
        {"ev minus one", 37380, exif(37380, SignedRational(-1, 1)), L"-1 EV"},
        {"ev zero", 37380, exif(37380, SignedRational(0, 1)), L"0 EV"},
        {"ev half", 37380, exif(37380, SignedRational(-3, 6)), L"-0.5 EV"},
        {"ev plus two", 37380, exif(37380, Rational(2, 1)), L"+2 EV"},
        {"iso", 34855, exif(34855, Ushort(400)), L"ISO-400"},
        {"original time", 36867, exif(36867, Narrow("2024:05:17 14:03:09")), L"2024:05:17 14:03:09"},
        {"lens model", 42036, exif(42036, Narrow("EF50mm f/1.8")), L"EF50mm f/1.8"},
        {"colour space from the profile", 40961,
         [](IMAGE_FILE_DATA& r) {
             // The text for tag 40961 is taken from the colour profile. The next row sets the EXIF
             // value alone and expects nothing.
             r.colorProfile.CopyFrom(ImageProcess::ColorProfile::GetBuiltinProfile(1));
         },
         L"Adobe RGB (1998)"},
        {"no colour space without profile", 40961, exif(40961, Ushort(1)), L""},
    };
    for (const Case& c : cases) EXPECT_EQ(TagTextOf(c.tag, c.fill), c.text) << c.name;
}

TEST(MetadataTextsTest, ExifValuesFollowIfd0Values) {
    // The same tag is put into both lists, and the text from exif has to replace the one from
    // ifd0. Building the two lists in the other order would leave "first".
    const std::wstring text = TagTextOf(271, [](IMAGE_FILE_DATA& r) {
        Put(r.metadata.ifd0, 271, Narrow("first"));
        Put(r.metadata.exif, 271, Narrow("second"));
    });
    EXPECT_EQ(text, L"second");
}

// GPS position from latitude, longitude and altitude.
TEST(MetadataTextsTest, GpsTexts) {
    struct Case {
        const char* name;
        std::function<void(METADATA_SET&)> fill;
        const wchar_t* text;
    };
    // The base that several rows extend. Seconds appear without decimals when whole and with two
    // otherwise: 0/1 gives 0 and 305/10 gives 30.50.
    const auto position = [](METADATA_SET& m) {
        Put(m.gps, 1, Narrow("N"));
        Put(m.gps, 2, Dms(R(48, 1), R(12, 1), R(0, 1)));
        Put(m.gps, 3, Narrow("E"));
        Put(m.gps, 4, Dms(R(11, 1), R(34, 1), R(305, 10)));
    };
    // The whole position is a single text under one tag: latitude, longitude and, where it is
    // known, the altitude after a bar. The altitude follows the same rule for decimals as the
    // seconds, so 5195/10 becomes 519.50m and 100/1 becomes 100m.
    const Case cases[] = {
        {"position", position, L"48\u00B012'0\"N, 11\u00B034'30.50\"E"},
        {"altitude",
         [&](METADATA_SET& m) {
             position(m);
             Put(m.gps, 6, Rational(5195, 10));
         },
         L"48\u00B012'0\"N, 11\u00B034'30.50\"E | 519.50m"},
        {"below sea level",
         [&](METADATA_SET& m) {
             position(m);
             Put(m.gps, 6, Rational(100, 1));
             PROPVARIANT ref;
             ref.vt = VT_UI1;
             // A reference of 1 marks a height below sea level, so the unsigned 100/1 is shown as
             // -100m.
             ref.bVal = 1;
             Put(m.gps, 5, ref);
         },
         L"48\u00B012'0\"N, 11\u00B034'30.50\"E | -100m"},
        {"altitude without denominator",
         [&](METADATA_SET& m) {
             position(m);
             // An altitude without a denominator costs only the altitude; the position in front of
             // it is still shown.
             Put(m.gps, 6, Rational(100, 0));
         },
         L"48\u00B012'0\"N, 11\u00B034'30.50\"E"},
        {"south west, minutes as a fraction",
         [](METADATA_SET& m) {
             Put(m.gps, 1, Narrow("South"));
             // The minutes are 5175/100 = 51.75. The whole part stays as 51' and the rest, 0.75 *
             // 60, becomes 45 seconds. The seconds of 0/0 add nothing, and one missing denominator
             // does not hide the coordinate. The reference "South" is cut to its first letter.
             Put(m.gps, 2, Dms(R(33, 1), R(5175, 100), R(0, 0)));
             Put(m.gps, 3, Narrow("W"));
             Put(m.gps, 4, Dms(R(70, 1), R(0, 1), R(0, 1)));
         },
         L"33\u00B051'45\"S, 70\u00B00'0\"W"},
        // Phones write signed rationals.
        {"signed rationals",
         [](METADATA_SET& m) {
             Put(m.gps, 1, Narrow("N"));
             Put(m.gps, 2, SignedDms(RS(48, 1), RS(12, 1), RS(0, 1)));
             Put(m.gps, 3, Narrow("W"));
             // Two negative halves cancel out: -11/-1 is 11 degrees, shown without a sign.
             Put(m.gps, 4, SignedDms(RS(-11, -1), RS(34, 1), RS(305, 10)));
             // A signed altitude brings its own sign, so -52/10 becomes -5.20m although no
             // altitude reference is set.
             Put(m.gps, 6, SignedRational(-52, 10));
         },
         L"48\u00B012'0\"N, 11\u00B034'30.50\"W | -5.20m"},
        {"negative signed degrees keep their sign",
         [](METADATA_SET& m) {
             Put(m.gps, 1, Narrow("S"));
             // The sign is shown once, in front of the degrees: -33 and -30 give -33°30', not
             // -33°-30'. The reference letter is kept as it was stored.
             Put(m.gps, 2, SignedDms(RS(-33, 1), RS(-30, 1), RS(0, 1)));
             Put(m.gps, 3, Narrow("E"));
             Put(m.gps, 4, SignedDms(RS(1, 1), RS(0, 1), RS(0, 1)));
         },
         L"-33\u00B030'0\"S, 1\u00B00'0\"E"},
        // A coordinate that is missing, of another kind or without any denominator is
        // not a zero: the position is not shown at all.
        {"missing longitude",
         [](METADATA_SET& m) {
             Put(m.gps, 1, Narrow("N"));
             Put(m.gps, 2, Dms(R(1, 1), R(0, 1), R(0, 1)));
             Put(m.gps, 3, Narrow("E"));
         },
         L""},
        {"missing latitude",
         [](METADATA_SET& m) {
             Put(m.gps, 1, Narrow("N"));
             Put(m.gps, 3, Narrow("E"));
             Put(m.gps, 4, SignedDms(RS(1, 1), RS(0, 1), RS(0, 1)));
         },
         L""},
        {"latitude without denominators",
         [](METADATA_SET& m) {
             Put(m.gps, 1, Narrow("N"));
             // Here all three denominators are zero, so there is no usable part at all. Compare
             // the row with 0/0 in the seconds alone, which is still shown.
             Put(m.gps, 2, Dms(R(1, 0), R(0, 0), R(0, 0)));
             Put(m.gps, 3, Narrow("E"));
             Put(m.gps, 4, Dms(R(1, 1), R(0, 1), R(0, 1)));
         },
         L""},
        {"longitude as a single rational",
         [](METADATA_SET& m) {
             Put(m.gps, 1, Narrow("N"));
             Put(m.gps, 2, Dms(R(1, 1), R(0, 1), R(0, 1)));
             Put(m.gps, 3, Narrow("E"));
             // A value of type VT_UI8 is one rational and not a vector of three, so it counts as a
             // coordinate of another kind even though 1/1 would be valid degrees.
             Put(m.gps, 4, Rational(1, 1));
         },
         L""},
        {"largest values",
         [](METADATA_SET& m) {
             Put(m.gps, 1, Narrow("N"));
             // The extremes of both readings of a 32-bit half: INT32_MIN as a signed numerator and
             // 4294967295 as an unsigned one. Passing either through the other type would change
             // the number shown.
             Put(m.gps, 2, SignedDms(RS(INT32_MIN, 1), RS(0, 1), RS(0, 1)));
             Put(m.gps, 3, Narrow("E"));
             Put(m.gps, 4, Dms(R(4294967295u, 1), R(0, 1), R(0, 1)));
         },
         L"-2147483648\u00B00'0\"N, 4294967295\u00B00'0\"E"},
        {"latitude reference missing",
         [](METADATA_SET& m) {
             Put(m.gps, 2, Dms(R(1, 1), R(0, 1), R(0, 1)));
             Put(m.gps, 3, Narrow("E"));
         },
         L""},
        {"wrong reference letter",
         [](METADATA_SET& m) {
             Put(m.gps, 1, Narrow("E"));
             Put(m.gps, 3, Narrow("E"));
         },
         L""},
    };
    for (const Case& c : cases) {
        // The rows fill only the metadata set, so this wrapper takes it out of the record that
        // TagTextOf supplies.
        EXPECT_EQ(TagTextOf(34853, [&](IMAGE_FILE_DATA& r) { c.fill(r.metadata); }), c.text) << c.name;
    }
}

TEST(MetadataTextsTest, GpsRationals) {
    // Degrees plus minutes / 60 plus seconds / 3600: 10 + 0.5 + 0.01 = 10.51. With 30/0 the
    // minutes drop out and 10.01 remains. In the signed rows -36/-1 counts as 36, and -10 with -30
    // minutes adds up to -10.5, because each part carries its own sign.
    EXPECT_DOUBLE_EQ(GpsRationalsToDegrees(Dms(R(10, 1), R(30, 1), R(36, 1))), 10.51);
    EXPECT_DOUBLE_EQ(GpsRationalsToDegrees(Dms(R(10, 1), R(30, 0), R(36, 1))), 10.01);
    EXPECT_DOUBLE_EQ(GpsRationalsToDegrees(SignedDms(RS(10, 1), RS(30, 1), RS(-36, -1))), 10.51);
    EXPECT_DOUBLE_EQ(GpsRationalsToDegrees(SignedDms(RS(-10, 1), RS(-30, 1), RS(0, 0))), -10.5);
    // Anything other than a vector of exactly three rationals gives 0.0, as this single value and
    // the vector of two below show. Zero is also a real coordinate, so the result alone does not
    // tell a caller whether there was a position.
    EXPECT_EQ(GpsRationalsToDegrees(Rational(10, 1)), 0.0);
    PROPVARIANT two;
    two.vt = VT_VECTOR | VT_UI8;
    two.cauh = {R(1, 1), R(1, 1)};
    EXPECT_EQ(GpsRationalsToDegrees(two), 0.0);
}

TEST(MetadataTextsTest, ListTexts) {
    std::wstring text;
    // A single string is passed through untouched, with its outer blanks and its semicolon, and
    // counts as one.
    EXPECT_EQ(PropVariantToListText(text, WideText(L" a;b ")), 1);
    EXPECT_EQ(text, L" a;b ");
    PROPVARIANT list;
    list.vt = VT_VECTOR | VT_LPWSTR;
    // In a vector the separators inside an entry are normalised too, so "sky; sun" becomes two
    // items. The empty and the blank entry leave no gap in the result.
    list.calpwstr = {L"tree", L"", L"sky; sun", L"  "};
    EXPECT_EQ(PropVariantToListText(text, list), 3);
    EXPECT_EQ(text, L"tree, sky, sun");
    // An unsupported type returns 0 and also clears the text, so nothing from the previous call
    // remains.
    EXPECT_EQ(PropVariantToListText(text, Narrow("x")), 0);
    EXPECT_EQ(text, L"");
}

TEST(MetadataTextsTest, IptcTexts) {
    IMAGE_FILE_DATA record;
    record.metadata.iptc = std::make_unique<METADATA_ITEMS<std::string>>();
    PROPVARIANT keywords;
    keywords.vt = VT_VECTOR | VT_LPWSTR;
    // The order of the entries is kept: the text is "b, a" and not sorted. The empty entry is
    // skipped.
    keywords.calpwstr = {L"b", L"", L"a"};
    record.metadata.iptc->items["Keywords"] = keywords;
    record.metadata.iptc->items["By-line"] = WideText(L" Ann \r\n");
    // Blank after trimming, so no entry is made. Urgency gets none either, because its value is a
    // narrow string. That leaves the two entries counted below.
    record.metadata.iptc->items["City"] = WideText(L"  ");
    record.metadata.iptc->items["Urgency"] = Narrow("5");
    // The count covers the tag texts as well. Even this record, which sets no resolution, gets the
    // texts of tags 282 and 283 from the default of 96 dpi.
    const int count = IMAGE_FILE_DATA::BuildMetadataDisplayTexts(record);
    const auto& iptc = record.displayTexts.iptc;
    EXPECT_EQ(iptc.size(), 2u);
    EXPECT_EQ(iptc.at("Keywords"), L"b, a");
    EXPECT_EQ(iptc.at("By-line"), L"Ann");
    EXPECT_EQ(count, 2 + 2);  // two IPTC texts and the two resolution texts
}

// ---- texts from ExifTool's answer ----

METADATA_DISPLAY_MAPS Apply(const std::string& json, const std::function<void(METADATA_DISPLAY_MAPS&)>& fill = nullptr) {
    METADATA_DISPLAY_MAPS maps;
    // The maps are filled before the answer is applied, so the filled entries stand for texts
    // built earlier from the file itself. An empty function means starting from nothing.
    if (fill) fill(maps);
    ApplyExifToolTexts(maps, json);
    return maps;
}

TEST(MetadataTextsTest, XmpGroupsOverrideIptc) {
    const auto maps = Apply(
        R"({"SourceFile":"a.jpg","XMP-dc":{"Subject":"tree; apple","Title":" T ","Rating":5,
            "Creator":"Ann, Bob","Description":"line1\nline2"},
            "XMP-photoshop":{"City":"Berlin","Headline":"  ","CaptionWriter":"Eve;Dan"},
            "XMP-iptcCore":{"Location":"Mitte"},"Composite":{"LensID":"EF50mm"}})",
        [](METADATA_DISPLAY_MAPS& m) {
            // One seed for each outcome. Keywords is replaced by the XMP subject. Headline stays
            // because the XMP headline is blank after trimming, and Credit stays because the
            // answer does not mention it.
            m.iptc["Keywords"] = L"own";
            m.iptc["Headline"] = L"kept";
            m.iptc["Credit"] = L"kept too";
        });
    EXPECT_EQ(maps.xmp.at("XMP-dc:Title"), L"T");
    EXPECT_EQ(maps.xmp.at("XMP-dc:Rating"), L"5");
    EXPECT_EQ(maps.xmp.count("XMP-photoshop:Headline"), 0u);  // empty after trimming
    EXPECT_EQ(maps.xmp.count("SourceFile"), 0u);
    EXPECT_EQ(maps.xmp.at("XMP-dc:Subject"), L"tree, apple");  // normalised in place
    EXPECT_EQ(maps.iptc.at("Keywords"), L"tree, apple");
    // The IPTC names differ from the XMP ones: Title goes to Object Name, Creator to By-line,
    // Description to Caption, Location to Sub-location and CaptionWriter to Writer/Editor.
    EXPECT_EQ(maps.iptc.at("Object Name"), L"T");
    EXPECT_EQ(maps.iptc.at("By-line"), L"Ann, Bob");
    EXPECT_EQ(maps.iptc.at("Caption"), L"line1\nline2");
    EXPECT_EQ(maps.iptc.at("City"), L"Berlin");
    EXPECT_EQ(maps.iptc.at("Sub-location"), L"Mitte");
    EXPECT_EQ(maps.iptc.at("Writer/Editor"), L"Eve, Dan");
    EXPECT_EQ(maps.iptc.at("Headline"), L"kept");
    EXPECT_EQ(maps.iptc.at("Credit"), L"kept too");
    EXPECT_EQ(maps.composite.at("LensID"), L"EF50mm");
}

// ExifTool leaves values that look like numbers or booleans unquoted, whatever the
// tag holds (the object below is what it answers for such an XMP file). They are
// shown with their text exactly as answered.
TEST(MetadataTextsTest, NumberAndBooleanLookingValuesAreShown) {
    // The raw string needs its own delimiter: the text "8 (least urgent)" contains a bracket
    // followed by a quote, which would end a plain raw literal in the middle. Values such as 1.50,
    // 1e5 and -0 would lose their spelling on the way through a number type, and 1e999 does not
    // fit a double at all.
    const auto maps = Apply(R"json({
  "SourceFile": "a.xmp",
  "XMP-iptcCore": {"Location": -0, "CountryCode": "DE"},
  "XMP-dc": {"Description": 1.50, "Rights": "0.1234567890123456789", "Subject": 1984, "Title": 2019},
  "XMP-photoshop": {"City": 1000, "Country": 1e5, "Credit": "null", "Headline": true, "Source": 1e999,
                    "State": "007", "Urgency": "8 (least urgent)", "Instructions": null,
                    "Category": [1, "x"], "TransmissionReference": -12.5E-3},
  "XMP-xmpRights": {"Marked": false},
  "Composite": {"LensID": 50}
})json");
    const std::pair<const char*, const wchar_t*> expected[] = {
        {"XMP-iptcCore:Location", L"-0"},       {"XMP-dc:Description", L"1.50"},
        {"XMP-dc:Subject", L"1984"},            {"XMP-dc:Title", L"2019"},
        {"XMP-photoshop:City", L"1000"},        {"XMP-photoshop:Country", L"1e5"},
        {"XMP-photoshop:Credit", L"null"},      {"XMP-photoshop:Headline", L"true"},
        {"XMP-photoshop:Source", L"1e999"},     {"XMP-photoshop:State", L"007"},
        {"XMP-photoshop:TransmissionReference", L"-12.5E-3"},
        {"XMP-xmpRights:Marked", L"false"},     {"XMP-photoshop:Urgency", L"8 (least urgent)"},
    };
    for (const auto& [key, text] : expected) {
        // Asserting the key first keeps at from throwing and names the key that is missing.
        ASSERT_EQ(maps.xmp.count(key), 1u) << key;
        EXPECT_EQ(maps.xmp.at(key), text) << key;
    }
    EXPECT_EQ(maps.xmp.count("XMP-photoshop:Instructions"), 0u);  // null is no value
    EXPECT_EQ(maps.xmp.count("XMP-photoshop:Category"), 0u);      // nor is a list
    // Unquoted numbers replace the IPTC texts and reach the composite map just as quoted ones do.
    EXPECT_EQ(maps.iptc.at("Object Name"), L"2019");
    EXPECT_EQ(maps.iptc.at("Keywords"), L"1984");
    EXPECT_EQ(maps.iptc.at("City"), L"1000");
    EXPECT_EQ(maps.composite.at("LensID"), L"50");
}

// Texts that merely contain digits, quotes or escapes are left exactly as they are.
TEST(MetadataTextsTest, QuotedTextsStayAsAnswered) {
    // The subject ends in an escaped backslash, so the quote after it closes the string; taking
    // that quote for an escaped one would run on into the next key. In the title, digits, true and
    // 1e5 stand inside a string and must not be treated as bare values.
    const auto maps = Apply(R"({"XMP-dc":{"Title":"2019 \"true\" 1e5 \\\" 3","Subject":"a\\","Rights":"\u00e9 1"}})");
    EXPECT_EQ(maps.xmp.at("XMP-dc:Title"), L"2019 \"true\" 1e5 \\\" 3");
    EXPECT_EQ(maps.xmp.at("XMP-dc:Subject"), L"a\\");
    EXPECT_EQ(maps.xmp.at("XMP-dc:Rights"), L"\u00e9 1");
}

TEST(MetadataTextsTest, BadAnswersAddNothing) {
    // Nesting this deep would exhaust the stack of a parser that calls itself for every bracket.
    // The second text closes all its brackets and hides the depth inside a group, so it cannot be
    // turned away for being cut short.
    const std::string deepArray(200000, '[');
    const std::string deepGroup =
        R"({"XMP-dc":)" + std::string(100000, '[') + "1" + std::string(100000, ']') + "}";
    const char zeroInside[] = "{\"XMP-dc\":{\"Title\":\"a\0b\"}}";
    // The length is passed explicitly because a string built from the pointer alone would stop at
    // the zero byte. The 1 subtracted is the terminator of the literal.
    const std::string withZero(zeroInside, sizeof(zeroInside) - 1);
    const std::string answers[] = {
        "", "not json", "[1,2]", R"({"XMP-dc":"flat"})", R"({"XMP-dc":{"Title":"open)",
        R"({"XMP-dc":{"Title":"a\)", R"({"XMP-dc":{"Title":2019)", "\"", "\\", withZero, deepArray,
        deepGroup,
    };
    for (const std::string& json : answers) {
        // The seeded city has to survive every answer: a bad one may neither add texts nor remove
        // those already present.
        const auto maps = Apply(json, [](METADATA_DISPLAY_MAPS& m) { m.iptc["City"] = L"Rome"; });
        // Keeps a failure message short, as two of the answers are 200,000 characters or longer.
        const std::string shown = json.substr(0, 40);
        EXPECT_TRUE(maps.xmp.empty()) << shown;
        EXPECT_TRUE(maps.composite.empty()) << shown;
        EXPECT_EQ(maps.iptc.at("City"), L"Rome") << shown;
    }
}

TEST(MetadataTextsTest, LensNames) {
    struct Case {
        const char* name;
        const char* lensId;   // null: none reported
        const wchar_t* model; // null: no LensModel text
        const wchar_t* lens;  // expected LensID text, "" for none
        bool modelKept;
    } cases[] = {
        {"remark in brackets", "Canon EF 50mm f/1.8 II (some remark)", nullptr, L"Canon EF 50mm f/1.8 II", true},
        {"alternatives", "Sigma 17-50mm F2.8 or Tamron 17-50mm", nullptr, L"Sigma 17-50mm F2.8", true},
        {"unknown falls back to the model", "Unknown (12 34 56)", L"EF-S18-55mm f/3.5-5.6 IS II",
         L"EF-S18-55mm f/3.5-5.6 IS II", true},
        {"longer model wins", "EF50mm", L"EF50mm f/1.8 STM", L"EF50mm f/1.8 STM", true},
        {"shorter model loses", "Canon EF 50mm f/1.8 STM", L"EF50mm", L"Canon EF 50mm f/1.8 STM", true},
        {"model with unknown is dropped", "EF50mm", L"Unknown lens", L"EF50mm", false},
        {"model alone", nullptr, L"XF23mmF2 R WR", L"XF23mmF2 R WR", true},
        {"dashes and .0 removed", "-24-70mm f/4.0-", nullptr, L"24-70mm f/4", true},
        {"nothing", nullptr, nullptr, L"", true},
    };
    // Each row goes through the same choice. A remark in brackets and everything from " or " on
    // are cut from the reported name, and an unknown lens gives way to the model text. Otherwise
    // the longer of the two wins: "EF50mm f/1.8 STM" with 16 characters beats "EF50mm" with 6. The
    // model is used alone when nothing was reported.
    for (const Case& c : cases) {
        std::string json;
        // The name is placed between the quotes without escaping, so a new row must not contain a
        // quote or a backslash.
        if (c.lensId != nullptr) json = std::string(R"({"Composite":{"LensID":")") + c.lensId + "\"}}";
        const auto maps = Apply(json, [&](METADATA_DISPLAY_MAPS& m) {
            if (c.model != nullptr) m.tags[42036] = c.model;
        });
        const auto it = maps.composite.find("LensID");
        EXPECT_EQ(it == maps.composite.end() ? L"" : it->second, c.lens) << c.name;
        // The map holds the lens and nothing else, or stays empty; an empty text must not be
        // stored as an entry.
        EXPECT_EQ(maps.composite.size(), it == maps.composite.end() ? 0u : 1u) << c.name;
        // The modelKept column counts only in rows that set a model. A model text naming an
        // unknown lens is removed from the tags, not merely passed over.
        if (c.model != nullptr) {
            EXPECT_EQ(maps.tags.count(42036), c.modelKept ? 1u : 0u) << c.name;
        }
    }
}

}  // namespace
