// The desktop's thumbnail cache: an entry is taken only for the very file in its very
// state, and a damaged or oversized entry is passed over.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>

#include "browser/tests/folder_fixture.h"
#include "browser/xdg_thumbnails.h"
#include "tests/support/jpeg_encode.h"

namespace {

using namespace LVCTRL;

// A cache entry of the given size, all one colour, with the given text chunks.
bool WriteEntry(const std::string& file, int width, int height, uint8_t red,
                const std::vector<std::pair<std::string, std::string>>& texts) {
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, out);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The chunks only point into `texts`, which therefore has to stay alive until libpng has taken
    // them. The const_casts are there because png_text declares its fields as plain char pointers.
    std::vector<png_text> chunks(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        chunks[i] = {};
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[i].key = const_cast<char*>(texts[i].first.c_str());
        chunks[i].text = const_cast<char*>(texts[i].second.c_str());
        chunks[i].text_length = texts[i].second.size();
    }
    // Has to come before png_write_info, which then writes the texts ahead of the pixels.
    png_set_text(png, info, chunks.data(), int(chunks.size()));
    png_write_info(png, info);
    // One row serves for the whole height. Green and blue stay at the vector's zero, so with red
    // 200 each pixel is 200, 0, 0, 255.
    std::vector<uint8_t> row(size_t(width) * 4);
    for (int x = 0; x < width; ++x) row[4 * x] = red, row[4 * x + 3] = 255;
    for (int y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return true;
}

class XdgThumbnails : public ::testing::Test {
protected:
    FolderTree tree;
    std::string photo;
    FILE_STAMP stamp;

    void SetUp() override {
        // Keeps the test out of the user's own cache. The folder below must exist before
        // WriteEntry runs, because fopen creates no folders.
        setenv("XDG_CACHE_HOME", tree.Path("cache").c_str(), 1);
        std::filesystem::create_directories(tree.Path("cache/thumbnails/large"));
        const std::vector<uint8_t> pixels(size_t(64) * 48 * 3, 40);
        const std::vector<uint8_t> jpeg = test_support::EncodeJpeg(pixels, 64, 48, 3, 90);
        // The blank and the é are there for the URI check, which needs characters that must be
        // percent-encoded.
        tree.WriteFile("my photo é.jpg", std::string(jpeg.begin(), jpeg.end()));
        photo = tree.Path("my photo é.jpg");
        std::wstring wide;
        Utf8ToWide(photo.c_str(), wide);
        // Taken after the photo is written; the entries' time and size texts derive from it, so a
        // test that rewrites the photo must read the stamp again.
        ASSERT_TRUE(ReadFileStamp(wide, stamp));
    }
    void TearDown() override { unsetenv("XDG_CACHE_HOME"); }
    // The cache records whole seconds, so the division drops the fraction: 1700000000123456789 ns
    // gives "1700000000".
    std::string MTime() const { return std::to_string(stamp.mtime_ns / 1000000000); }
};

TEST_F(XdgThumbnails, OnlyTheEntryOfThisFileAsItIsNowIsTaken) {
    // The blank becomes %20 and é its two UTF-8 bytes, %C3%A9, while the slash stays. Only the
    // tail is compared, as the folder in front belongs to the temporary tree.
    EXPECT_NE(FileUri(photo).find("/my%20photo%20%C3%A9.jpg"), std::string::npos);
    const std::string entry = XdgThumbnailPath(photo);
    // Each case is written to the same entry path, so even "another file" sits where this photo's
    // entry belongs and only its URI text gives it away. Thumb::Size may be absent but must match
    // when present, whereas a missing Thumb::MTime is enough for refusal. "too large" has the
    // right texts and fails on its 300 pixels alone.
    struct Case {
        const char* what;
        int width, height;
        std::vector<std::pair<std::string, std::string>> texts;
        bool taken;
    } cases[] = {
        {"this file, this time", 256, 192, {{"Thumb::URI", FileUri(photo)}, {"Thumb::MTime", MTime()}}, true},
        {"with its size", 200, 150,
         {{"Thumb::URI", FileUri(photo)}, {"Thumb::MTime", MTime()}, {"Thumb::Size", std::to_string(stamp.size)}}, true},
        {"another size", 200, 150,
         {{"Thumb::URI", FileUri(photo)}, {"Thumb::MTime", MTime()}, {"Thumb::Size", "1"}}, false},
        {"an older state", 256, 192, {{"Thumb::URI", FileUri(photo)}, {"Thumb::MTime", "1000"}}, false},
        {"another file", 256, 192, {{"Thumb::URI", FileUri(photo + "x")}, {"Thumb::MTime", MTime()}}, false},
        {"no time", 256, 192, {{"Thumb::URI", FileUri(photo)}}, false},
        {"too large", 300, 300, {{"Thumb::URI", FileUri(photo)}, {"Thumb::MTime", MTime()}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteEntry(entry, c.width, c.height, 200, c.texts));
        THUMBNAIL_IMAGE image;
        EXPECT_EQ(ReadXdgThumbnail(photo, stamp, image), c.taken);
        if (!c.taken) continue;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.bgra[2], 200);  // red, blue first
        EXPECT_EQ(image.bgra[3], 255);
        // The strip's decode takes it instead of decoding the photo.
        std::wstring wide;
        Utf8ToWide(photo.c_str(), wide);
        // A width of 256 or 200 can only be the entry's, since the photo itself is 64 pixels wide.
        const auto thumbnail = DecodeThumbnail(wide);
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_EQ(thumbnail->width, c.width);
    }
}

TEST_F(XdgThumbnails, DamagedEntriesArePassedOver) {
    const std::string entry = XdgThumbnailPath(photo);
    // The entry is valid at first, so each refusal below comes from the damage done to it.
    ASSERT_TRUE(WriteEntry(entry, 256, 192, 200, {{"Thumb::URI", FileUri(photo)}, {"Thumb::MTime", MTime()}}));
    std::string whole;
    {
        std::ifstream in(entry, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The cuts fall at different stages of reading: an empty file, the bare 8-byte signature, 7
    // bytes past the header chunk (8 + 25 = 33), the middle, and a tail cut that takes the 12-byte
    // IEND chunk and the 8 bytes before it.
    for (const size_t keep : {size_t(0), size_t(8), size_t(40), whole.size() / 2, whole.size() - 20}) {
        SCOPED_TRACE(keep);
        // The temporary stream is closed at the end of this statement, so the shortened file is
        // complete on disk before it is read.
        std::ofstream(entry, std::ios::binary) << whole.substr(0, keep);
        THUMBNAIL_IMAGE image;
        EXPECT_FALSE(ReadXdgThumbnail(photo, stamp, image));
    }
    // A header declaring 40000 x 40000.
    std::string huge = whole;
    // Width is at bytes 16 to 19 and height at 20 to 23, highest byte first: 0x00009C40 is 40000.
    // At four bytes a pixel such an image would need 6,400,000,000 bytes.
    huge[16] = huge[20] = 0, huge[17] = huge[21] = 0, huge[18] = huge[22] = char(0x9C), huge[19] = huge[23] = 0x40;
    std::ofstream(entry, std::ios::binary) << huge;
    THUMBNAIL_IMAGE image;
    EXPECT_FALSE(ReadXdgThumbnail(photo, stamp, image));
}

}  // namespace
