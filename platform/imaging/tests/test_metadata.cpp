// Metadata over exiv2 as the layer writes and reads it back, the EXIF
// thumbnail, and the in-place orientation change.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/imaging/codec.h"
#include "platform/imaging/metadata.h"
#include "platform/imaging/tests/codec_test_util.h"

namespace {

namespace img = platform::imaging;
using codec_test::Encode;
using codec_test::Pattern;
using codec_test::TempDir;

// Reads the file as raw bytes. A path that cannot be opened gives an empty vector, because the
// iterator over the failed stream already equals the end iterator `{}`.
std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// This helper and the ones below fill the one member that belongs to the kind in `vt`. The two
// must agree, since a reader picks the member by `vt`.
PROPVARIANT Ushort(uint16_t v) {
    PROPVARIANT p;
    p.vt = VT_UI2;
    p.uiVal = v;
    return p;
}
PROPVARIANT Narrow(const std::string& s) {
    PROPVARIANT p;
    p.vt = VT_LPSTR;
    p.pszVal = s;
    return p;
}
PROPVARIANT Wide(const std::wstring& s) {
    PROPVARIANT p;
    p.vt = VT_LPWSTR;
    p.pwszVal = s;
    return p;
}
// A value of kind `vt` held in `member`.
template <class T>
PROPVARIANT Value(VARTYPE vt, T PROPVARIANT::*member, T content) {
    // T follows from the member pointer, so a braced list passed as the content, such as {1.5f,
    // -2.25f, 3.0f}, takes the member's own vector type.
    PROPVARIANT p;
    p.vt = vt;
    p.*member = std::move(content);
    return p;
}
PROPVARIANT Rationals(std::vector<uint64_t> v) { return Value(VT_VECTOR | VT_UI8, &PROPVARIANT::cauh, std::move(v)); }
// Packs a fraction into one integer, numerator in the low 32 bits and denominator in the high
// ones: R(1, 250) is 0x000000FA00000001. The cast comes before the shift, as a 32-bit value cannot
// be shifted by 32.
uint64_t R(uint32_t num, uint32_t den) { return num | (uint64_t(den) << 32); }

// The result points into `m.iptc`, so it holds only while `m` lives and its list is unchanged. A
// missing name gives null, which is why the tests assert on the pointer before they look through
// it.
const PROPVARIANT* FindIptc(const img::FrameMetadata& m, const std::string& name) {
    for (const auto& [n, v] : m.iptc)
        if (n == name) return &v;
    return nullptr;
}

img::MetadataWrite SomeMetadata() {
    img::MetadataWrite m;
    // Also arrays of floats and doubles, as some cameras and raw converters leave them.
    m.ifd0.items = {{271, Narrow("Maker")},
                    {274, Ushort(6)},
                    {315, Narrow("Zoë Ångström")},
                    {50000, Value(VT_VECTOR | VT_R4, &PROPVARIANT::caflt, {1.5f, -2.25f, 3.0f})},
                    {50001, Value(VT_VECTOR | VT_R8, &PROPVARIANT::cadbl, {0.1, 1e300})}};
    m.exif.items = {{33434, Rationals({R(1, 250)})}, {37510, Wide(L"Überraschung ☀")}};
    // Rationals() built this entry as a vector of one. It is turned into a single value here:
    // kind, value and the emptied vector have to change together.
    m.exif.items[0].second.vt = VT_UI8;
    m.exif.items[0].second.uhVal = R(1, 250);
    m.exif.items[0].second.cauh.clear();
    m.gps.items = {{1, Narrow("N")}, {2, Rationals({R(48, 1), R(51, 1), R(2400, 100)})}};
    // IPTC as the writer's callers give it, and datasets outside the name table (an
    // envelope number, a program's preferences, a repeated catalogue set) as their bytes.
    const std::string format("\0\x01", 2);
    // Keywords and 2:255 each carry several texts in one entry, so the list holds six entries
    // however many datasets the file gets. The two bytes of 1:20 begin with a zero, which is why
    // `format` was built with an explicit length.
    m.iptc = {{"Keywords", Value(VT_VECTOR | VT_LPSTR, &PROPVARIANT::calpstr, {"Berg", "Schnee", "Zürich"})},
              {"City", Wide(L"Genève")},
              {"Record Version", Ushort(4)},
              {"1:20", Value(VT_BLOB, &PROPVARIANT::caub, std::vector<uint8_t>(format.begin(), format.end()))},
              {"2:221", Narrow("0:1:0:-00001")},
              {"2:255", Value(VT_VECTOR | VT_LPSTR, &PROPVARIANT::calpstr, {"Set A", "Set B"})}};
    return m;
}

TEST(Metadata, WrittenValuesReadBackByKind) {
    TempDir dir;
    for (const GUID& container : {img::GUID_ContainerFormatJpeg, img::GUID_ContainerFormatTiff}) {
        const std::string path = dir.File(container == img::GUID_ContainerFormatJpeg ? "m.jpg" : "m.tif");
        auto source = Pattern(32, 16, img::GUID_WICPixelFormat24bppBGR);
        // The picture has to exist first: WriteFrameMetadata gets only a path and the metadata,
        // and changes the file that is there.
        ASSERT_EQ(Encode(container, *source, path, {}, 96.0), S_OK);
        std::string error;
        ASSERT_EQ(img::WriteFrameMetadata(path, SomeMetadata(), nullptr, &error), S_OK) << error;
        const std::vector<uint8_t> bytes = Bytes(path);
        img::FrameMetadata m;
        ASSERT_TRUE(img::ReadFrameMetadata(bytes.data(), bytes.size(), &m));
        EXPECT_TRUE(m.exif_block);
        ASSERT_TRUE(m.ifd0 && m.exif && m.gps);
        EXPECT_EQ(m.ifd0->Find(271)->pszVal, "Maker");
        EXPECT_EQ(m.ifd0->Find(274)->vt, VT_UI2);
        EXPECT_EQ(m.ifd0->Find(274)->uiVal, 6);
        EXPECT_EQ(m.ifd0->Find(315)->pszVal, "Zoë Ångström");
        EXPECT_EQ(m.exif->Find(33434)->vt, VT_UI8);
        EXPECT_EQ(m.exif->Find(33434)->uhVal, R(1, 250));
        EXPECT_EQ(m.exif->Find(37510)->vt, VT_LPWSTR);
        EXPECT_EQ(m.exif->Find(37510)->pwszVal, L"Überraschung ☀");
        // The fractions are compared as packed, not by value: 2400/100 has to come back as
        // 2400/100, and a reduced 24/1 would fail.
        EXPECT_EQ(m.gps->Find(2)->cauh, (std::vector<uint64_t>{R(48, 1), R(51, 1), R(2400, 100)}));
        EXPECT_EQ(m.ifd0->Find(50000)->vt, VT_VECTOR | VT_R4);
        EXPECT_EQ(m.ifd0->Find(50000)->caflt, (std::vector<float>{1.5f, -2.25f, 3.0f}));
        EXPECT_EQ(m.ifd0->Find(50001)->vt, VT_VECTOR | VT_R8);
        // Exact comparison is intended. 1e300 lies outside the range of a float and 0.1 would
        // change in one, so a detour through single precision would show.
        EXPECT_EQ(m.ifd0->Find(50001)->cadbl, (std::vector<double>{0.1, 1e300}));
        // IPTC texts come back wide, whatever form they were given in; the rest as it was.
        // The texts that are not ASCII made the writer name UTF-8 as the character set.
        EXPECT_EQ(m.iptc.size(), 7u);
        // Six entries were given and seven are read: this one was added by the writer.
        ASSERT_TRUE(FindIptc(m, "1:90"));
        EXPECT_EQ(FindIptc(m, "1:90")->pszVal, "\x1b%G");
        ASSERT_TRUE(FindIptc(m, "Keywords") && FindIptc(m, "City") && FindIptc(m, "Record Version"));
        EXPECT_EQ(FindIptc(m, "Keywords")->vt, VT_VECTOR | VT_LPWSTR);
        EXPECT_EQ(FindIptc(m, "Keywords")->calpwstr, (std::vector<std::wstring>{L"Berg", L"Schnee", L"Zürich"}));
        EXPECT_EQ(FindIptc(m, "City")->vt, VT_LPWSTR);
        EXPECT_EQ(FindIptc(m, "City")->pwszVal, L"Genève");
        EXPECT_EQ(FindIptc(m, "Record Version")->vt, VT_UI2);
        EXPECT_EQ(FindIptc(m, "Record Version")->uiVal, 4);
        ASSERT_TRUE(FindIptc(m, "1:20") && FindIptc(m, "2:221") && FindIptc(m, "2:255"));
        // Given as a blob, read back as narrow text. The expected string needs its length of 2, or
        // it would end at the leading zero.
        EXPECT_EQ(FindIptc(m, "1:20")->pszVal, std::string("\0\x01", 2));
        EXPECT_EQ(FindIptc(m, "2:221")->pszVal, "0:1:0:-00001");
        EXPECT_EQ(FindIptc(m, "2:255")->calpstr, (std::vector<std::string>{"Set A", "Set B"}));
        // The pixels are still there.
        auto frame = codec_test::OpenFrame(path);
        ASSERT_TRUE(frame);
        std::shared_ptr<img::Bitmap> decoded;
        EXPECT_EQ(frame->Decode(&decoded), S_OK);
    }
}

// Checks both directions with the same table: number pair to name, then that name back to the
// pair.
TEST(Metadata, IptcNames) {
    struct Case {
        uint16_t record, dataset;
        std::string name;
    } cases[] = {{2, 25, "Keywords"}, {2, 221, "2:221"}, {1, 20, "1:20"}, {1, 90, "1:90"}, {9, 10, "9:10"}};
    for (const Case& c : cases) {
        EXPECT_EQ(img::IptcDatasetName(c.record, c.dataset), c.name);
        uint16_t record = 0, dataset = 0;
        ASSERT_TRUE(img::IptcDatasetOf(c.name, &record, &dataset)) << c.name;
        EXPECT_EQ(record, c.record);
        EXPECT_EQ(dataset, c.dataset);
    }
    // A dataset of the table goes by its name only; nothing else is a name.
    uint16_t record = 0, dataset = 0;
    // "2:25" is refused because that dataset is called Keywords, while 2:221, which has no name,
    // is accepted above. The others try a zero record, a dataset above 255, missing parts,
    // trailing text, a long record number, wrong case and nothing at all.
    for (const char* other : {"2:25", "0:5", "2:256", "2:", ":5", "2:5x", "1234:1", "keywords", ""})
        EXPECT_FALSE(img::IptcDatasetOf(other, &record, &dataset)) << other;
}

TEST(Metadata, JpegThumbnailIsAFrameOfItsOwn) {
    TempDir dir;
    const std::string thumb_path = dir.File("t.jpg");
    auto small = Pattern(16, 12, img::GUID_WICPixelFormat24bppBGR);
    ASSERT_EQ(Encode(img::GUID_ContainerFormatJpeg, *small, thumb_path, {}, 96.0), S_OK);
    const std::string path = dir.File("big.jpg");
    auto big = Pattern(64, 48, img::GUID_WICPixelFormat24bppBGR);
    ASSERT_EQ(Encode(img::GUID_ContainerFormatJpeg, *big, path, {}, 96.0), S_OK);
    auto frame = codec_test::OpenFrame(path);
    std::shared_ptr<img::BitmapFrameDecode> thumb;
    // Without metadata the picture has no thumbnail, so the success further down can only come
    // from the bytes written in between.
    EXPECT_EQ(frame->GetThumbnail(&thumb), img::WINCODEC_ERR_CODECNOTHUMBNAIL);

    img::MetadataWrite m;
    m.thumbnail = Bytes(thumb_path);
    ASSERT_EQ(img::WriteFrameMetadata(path, m, nullptr, nullptr), S_OK);
    // Opened again so that the frame is built from the rewritten file.
    frame = codec_test::OpenFrame(path);
    ASSERT_EQ(frame->GetThumbnail(&thumb), S_OK);
    // 16 by 12 is the size of the small picture; 64 by 48 here would mean the main image had been
    // returned.
    EXPECT_EQ(thumb->Width(), 16u);
    EXPECT_EQ(thumb->Height(), 12u);
}

TEST(Metadata, UnreadableStructuresAreRefused) {
    // The segment states a length of 0x0010, counted from the length field at offset 4, so it
    // should end at offset 20. The array stops at 16, inside the TIFF header. Only the absence of
    // an exception is required; the result is left open.
    const uint8_t junk[] = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
    img::FrameMetadata m;
    EXPECT_NO_THROW(img::ReadFrameMetadata(junk, sizeof junk, &m));
    const uint8_t text[] = "plain text";
    EXPECT_FALSE(img::ReadFrameMetadata(text, sizeof text, &m));
}

// The orientation is patched where it lies: every other byte stays.
TEST(Metadata, OrientationPatchedInPlace) {
    TempDir dir;
    for (const GUID& container : {img::GUID_ContainerFormatJpeg, img::GUID_ContainerFormatTiff}) {
        const std::string path = dir.File(container == img::GUID_ContainerFormatJpeg ? "o.jpg" : "o.tif");
        auto source = Pattern(24, 8, img::GUID_WICPixelFormat24bppBGR);
        ASSERT_EQ(Encode(container, *source, path, {}, 96.0), S_OK);
        img::MetadataWrite m;
        m.ifd0.items = {{274, Ushort(1)}};
        ASSERT_EQ(img::WriteFrameMetadata(path, m, nullptr, nullptr), S_OK);
        const std::vector<uint8_t> before = Bytes(path);
        ASSERT_EQ(img::PatchOrientationInPlace(path, 8), img::OrientationPatch::Patched);
        const std::vector<uint8_t> after = Bytes(path);
        // Has to hold before the loop below, which uses one index for both vectors.
        ASSERT_EQ(before.size(), after.size());
        size_t changed = 0;
        for (size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
        // Going from 1 to 8 alters just the low byte of the 16-bit value, in either byte order, so
        // one differing byte is the exact count.
        EXPECT_EQ(changed, 1u);
        img::FrameMetadata read;
        ASSERT_TRUE(img::ReadFrameMetadata(after.data(), after.size(), &read));
        EXPECT_EQ(read.ifd0->Find(274)->uiVal, 8);
    }
    // A JPEG cut short after its EXIF block is still patched where the value lies.
    const std::string path = dir.File("o.jpg");
    // This is the JPEG the loop left behind, with its orientation now at 8.
    std::vector<uint8_t> bytes = Bytes(path);
    const std::string exif("Exif\0\0", 6);
    // When the marker is not found, `at` equals the file size and the assertion below stops the
    // test before `bytes[at - 2]` is used.
    const auto at = std::search(bytes.begin(), bytes.end(), exif.begin(), exif.end()) - bytes.begin();
    ASSERT_LT(static_cast<size_t>(at), bytes.size());
    // The two bytes before "Exif" are the segment's big-endian length, which counts itself. With
    // `at` = 6 and a length of 256 the segment ends at 4 + 256 = 260, and 270 bytes are kept.
    bytes.resize(static_cast<size_t>(at) - 2 + ((bytes[at - 2] << 8) | bytes[at - 1]) + 10);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is patched.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                  static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(img::PatchOrientationInPlace(path, 3), img::OrientationPatch::Patched);
    const std::vector<uint8_t> cut = Bytes(path);
    size_t changed = 0;
    for (size_t i = 0; i < cut.size(); ++i) changed += cut[i] != bytes[i];
    EXPECT_EQ(changed, 1u);
}

TEST(Metadata, OrientationPatchNeedsTheTag) {
    TempDir dir;
    const std::string jpeg = dir.File("plain.jpg");
    auto source = Pattern(8, 8, img::GUID_WICPixelFormat24bppBGR);
    ASSERT_EQ(Encode(img::GUID_ContainerFormatJpeg, *source, jpeg, {}, 96.0), S_OK);
    // Patching only overwrites a value that exists, so a file without the tag is reported as such.
    // SetOrientationTag below is the call that adds it.
    EXPECT_EQ(img::PatchOrientationInPlace(jpeg, 3), img::OrientationPatch::NoTag);
    ASSERT_TRUE(img::SetOrientationTag(jpeg, 3));
    const std::vector<uint8_t> bytes = Bytes(jpeg);
    img::FrameMetadata read;
    ASSERT_TRUE(img::ReadFrameMetadata(bytes.data(), bytes.size(), &read));
    EXPECT_EQ(read.ifd0->Find(274)->uiVal, 3);
    // A file that cannot be opened and one that opens but is no picture give different results.
    EXPECT_EQ(img::PatchOrientationInPlace(dir.File("missing.jpg"), 3), img::OrientationPatch::NotReadable);
    std::ofstream(dir.File("text.jpg")) << "not a picture";
    EXPECT_EQ(img::PatchOrientationInPlace(dir.File("text.jpg"), 3), img::OrientationPatch::BadFile);
}

}  // namespace
