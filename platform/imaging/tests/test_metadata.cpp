// Metadata over exiv2 as the layer writes and reads it back, the EXIF
// thumbnail, and the in-place orientation change.
#include <gtest/gtest.h>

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

std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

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
PROPVARIANT Rationals(std::vector<uint64_t> v) {
    PROPVARIANT p;
    p.vt = VT_VECTOR | VT_UI8;
    p.cauh = std::move(v);
    return p;
}
uint64_t R(uint32_t num, uint32_t den) { return num | (uint64_t(den) << 32); }

img::MetadataWrite SomeMetadata() {
    img::MetadataWrite m;
    m.ifd0.items = {{271, Narrow("Maker")}, {274, Ushort(6)}, {315, Narrow("Zoë Ångström")}};
    m.exif.items = {{33434, Rationals({R(1, 250)})}, {37510, Wide(L"Überraschung ☀")}};
    m.exif.items[0].second.vt = VT_UI8;
    m.exif.items[0].second.uhVal = R(1, 250);
    m.exif.items[0].second.cauh.clear();
    m.gps.items = {{1, Narrow("N")}, {2, Rationals({R(48, 1), R(51, 1), R(2400, 100)})}};
    PROPVARIANT keywords;
    keywords.vt = VT_VECTOR | VT_LPSTR;
    keywords.calpstr = {"Berg", "Schnee", "Zürich"};
    m.iptc = {{"Keywords", keywords}, {"City", Narrow("Genève")}};
    return m;
}

TEST(Metadata, WrittenValuesReadBackByKind) {
    TempDir dir;
    for (const GUID& container : {img::GUID_ContainerFormatJpeg, img::GUID_ContainerFormatTiff}) {
        const std::string path = dir.File(container == img::GUID_ContainerFormatJpeg ? "m.jpg" : "m.tif");
        auto source = Pattern(32, 16, img::GUID_WICPixelFormat24bppBGR);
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
        EXPECT_EQ(m.gps->Find(2)->cauh, (std::vector<uint64_t>{R(48, 1), R(51, 1), R(2400, 100)}));
        ASSERT_EQ(m.iptc.size(), 2u);
        EXPECT_EQ(m.iptc[0].first, "Keywords");
        EXPECT_EQ(m.iptc[0].second.calpstr, (std::vector<std::string>{"Berg", "Schnee", "Zürich"}));
        EXPECT_EQ(m.iptc[1].second.pszVal, "Genève");
        // The pixels are still there.
        auto frame = codec_test::OpenFrame(path);
        ASSERT_TRUE(frame);
        std::shared_ptr<img::Bitmap> decoded;
        EXPECT_EQ(frame->Decode(&decoded), S_OK);
    }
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
    EXPECT_EQ(frame->GetThumbnail(&thumb), img::WINCODEC_ERR_CODECNOTHUMBNAIL);

    img::MetadataWrite m;
    m.thumbnail = Bytes(thumb_path);
    ASSERT_EQ(img::WriteFrameMetadata(path, m, nullptr, nullptr), S_OK);
    frame = codec_test::OpenFrame(path);
    ASSERT_EQ(frame->GetThumbnail(&thumb), S_OK);
    EXPECT_EQ(thumb->Width(), 16u);
    EXPECT_EQ(thumb->Height(), 12u);
}

TEST(Metadata, UnreadableStructuresAreRefused) {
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
        ASSERT_EQ(before.size(), after.size());
        size_t changed = 0;
        for (size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
        EXPECT_EQ(changed, 1u);
        img::FrameMetadata read;
        ASSERT_TRUE(img::ReadFrameMetadata(after.data(), after.size(), &read));
        EXPECT_EQ(read.ifd0->Find(274)->uiVal, 8);
    }
}

TEST(Metadata, OrientationPatchNeedsTheTag) {
    TempDir dir;
    const std::string jpeg = dir.File("plain.jpg");
    auto source = Pattern(8, 8, img::GUID_WICPixelFormat24bppBGR);
    ASSERT_EQ(Encode(img::GUID_ContainerFormatJpeg, *source, jpeg, {}, 96.0), S_OK);
    EXPECT_EQ(img::PatchOrientationInPlace(jpeg, 3), img::OrientationPatch::NoTag);
    ASSERT_TRUE(img::SetOrientationTag(jpeg, 3));
    const std::vector<uint8_t> bytes = Bytes(jpeg);
    img::FrameMetadata read;
    ASSERT_TRUE(img::ReadFrameMetadata(bytes.data(), bytes.size(), &read));
    EXPECT_EQ(read.ifd0->Find(274)->uiVal, 3);
    EXPECT_EQ(img::PatchOrientationInPlace(dir.File("missing.jpg"), 3), img::OrientationPatch::NotReadable);
    std::ofstream(dir.File("text.jpg")) << "not a picture";
    EXPECT_EQ(img::PatchOrientationInPlace(dir.File("text.jpg"), 3), img::OrientationPatch::BadFile);
}

}  // namespace
