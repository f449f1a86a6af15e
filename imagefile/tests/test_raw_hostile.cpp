#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "imagefile/image_file.h"
#include "imagefile/libraw_bridge.h"
#include "imagefile/library_settings.h"
#include "imageprocess/image_buffer.h"
#include "raw_test_util.h"

using namespace ImageFile;
using decoder_test::TempDir;
using decoder_test::Wide;
using decoder_test::WriteBytes;

namespace {

class RawHostileTest : public ::testing::Test {
protected:
    void SetUp() override {
        raw_test::LimitLibRawThreads();
        SetTempFolder(Wide(temp_.Path()).c_str());
    }
    void TearDown() override { SetTempFolder(nullptr); }

    // Every entry point on the damaged bytes: each either fails or gives a consistent
    // result, and a preview that fails leaves no file behind.
    void Feed(const std::string& bytes) {
        const std::string path = dir_.File("damaged.dng");
        ASSERT_TRUE(WriteBytes(path, bytes));
        const std::wstring wide = Wide(path);
        CImageDataInfo image;
        RAW_INFO info;
        if (LibRawDecodeImage(wide.c_str(), image, info)) {
            EXPECT_TRUE(image.IsValid(true));
            EXPECT_EQ(image.bytes_per_channel, 2);
        }
        RAW_INFO base;
        LibRawBaseInfo(wide.c_str(), base);
        IMAGE_FILE_DATA record;
        CImageDataInfo loaded;
        const ERR_CODE code = IMAGE_FILE_DATA::LoadRawFile(record, loaded, wide.c_str());
        if (code == ERR_NONE) {
            EXPECT_TRUE(loaded.IsValid(true));
            EXPECT_TRUE(record.raw);
        } else {
            EXPECT_FALSE(record.preview.IsValid(true));
        }
        std::wstring preview;
        if (LibRawExtractPreview(preview, wide.c_str())) std::filesystem::remove(preview);
        EXPECT_TRUE(std::filesystem::is_empty(temp_.Path()));
    }

    static std::string SmallDng() {
        return dng_test::MakeDng(raw_test::GreyRampDng(16, 16, raw_test::Preview::Bitmap));
    }

    TempDir temp_;
    TempDir dir_;
};

TEST_F(RawHostileTest, TruncatedFiles) {
    const std::string full = SmallDng();
    const size_t cuts[] = {0, 4, 8, 9, 30, 100, 200, 400, full.size() / 2, full.size() - 200,
                           full.size() - 1};
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        Feed(full.substr(0, cut));
    }
}

TEST_F(RawHostileTest, FlippedBytes) {
    const std::string full = SmallDng();
    std::mt19937 random(77);
    // Single inverted bytes in the IFDs and their values, then runs of random damage.
    for (int round = 0; round < 40; ++round) {
        std::string bytes = full;
        const size_t at = random() % 700;
        bytes[at] = char(~bytes[at]);
        SCOPED_TRACE(at);
        Feed(bytes);
    }
    for (int round = 0; round < 20; ++round) {
        std::string bytes = full;
        for (int k = 0; k < 8; ++k) bytes[random() % bytes.size()] = char(random());
        SCOPED_TRACE(round);
        Feed(bytes);
    }
}

// The raw IFD's width and height replaced: zero, huge, and products past 32 bits.
TEST_F(RawHostileTest, ZeroAndHugeDimensions) {
    const uint32_t sizes[][2] = {{0, 16},       {16, 0},         {0, 0},          {65535, 65535},
                                 {100000, 2},   {30000, 30000},  {0xFFFFFFFF, 1}, {46341, 46341}};
    const std::string full = SmallDng();
    // The raw IFD's ImageWidth and ImageLength entries: LONG, count 1, value 16.
    const std::string width(std::string("\x00\x01\x04\x00\x01\x00\x00\x00\x10\x00\x00\x00", 12));
    const std::string height(std::string("\x01\x01\x04\x00\x01\x00\x00\x00\x10\x00\x00\x00", 12));
    const size_t w = full.rfind(width), h = full.rfind(height);
    ASSERT_NE(w, std::string::npos);
    ASSERT_NE(h, std::string::npos);
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
        std::string bytes = full;
        std::memcpy(&bytes[w + 8], &size[0], 4);
        std::memcpy(&bytes[h + 8], &size[1], 4);
        Feed(bytes);
    }
}

// A raw file as many cameras write one: a plain TIFF (no DNG tags) of a 64 x 64 colour
// filter mosaic of 14-bit samples in 16-bit words. A non-zero `beyond` is put in the
// middle of the picture: a sample wider than 14 bits, damaged data that LibRaw reports
// and then decodes on through.
std::string FourteenBitRaw(uint16_t beyond) {
    constexpr uint32_t kSide = 64;
    const std::string make("Lumivue\0", 8), model("Test\0\0\0\0", 8);
    enum : uint16_t { ASCII = 2, SHORT = 3, LONG = 4 };
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    constexpr uint32_t kEntries = 12, kText = 8 + 2 + 12 * kEntries + 4, kStrip = kText + 16;
    const Entry entries[kEntries] = {
        {254, LONG, 1, 0},         {256, LONG, 1, kSide},       {257, LONG, 1, kSide},
        {258, SHORT, 1, 14},       {259, SHORT, 1, 1},          {262, SHORT, 1, 32803},
        {271, ASCII, 8, kText},    {272, ASCII, 8, kText + 8},  {273, LONG, 1, kStrip},
        {277, SHORT, 1, 1},        {278, LONG, 1, kSide},       {279, LONG, 1, kSide * kSide * 2},
    };
    std::string f("II*\0\x08\0\0\0", 8);
    const auto put = [&f](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) f.push_back(char(v >> (8 * i)));
    };
    put(kEntries, 2);
    for (const Entry& e : entries) {
        put(e.tag, 2);
        put(e.type, 2);
        put(e.count, 4);
        put(e.value, 4);
    }
    put(0, 4);
    f += make + model;
    for (uint32_t i = 0; i < kSide * kSide; ++i) put(i == kSide * kSide / 2 + kSide / 2 && beyond ? beyond : 1000, 2);
    return f;
}

TEST_F(RawHostileTest, DataLibRawReportsDamagedFailsTheLoad) {
    const std::string healthy = dir_.File("healthy.raw"), damaged = dir_.File("damaged.raw");
    ASSERT_TRUE(WriteBytes(healthy, FourteenBitRaw(0)));
    ASSERT_TRUE(WriteBytes(damaged, FourteenBitRaw(20000)));
    IMAGE_FILE_DATA record;
    CImageDataInfo image;
    ASSERT_EQ(IMAGE_FILE_DATA::LoadRawFile(record, image, Wide(healthy).c_str()), ERR_NONE);
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(IMAGE_FILE_DATA::LoadRawFile(record, image, Wide(damaged).c_str()), ERR_FORMAT_NOT_SUPPORTED);
    EXPECT_FALSE(image.IsValid(true));
    RAW_INFO info;
    EXPECT_FALSE(LibRawDecodeImage(Wide(damaged).c_str(), image, info));
    // Without an embedded preview, the preview is a development of the same data.
    int32_t max[2] = {64, 64};
    CImageDataInfo preview;
    EXPECT_EQ(IMAGE_FILE_DATA::LoadRawPreview(record, preview, Wide(healthy).c_str(), 1, max), ERR_NONE);
    EXPECT_EQ(IMAGE_FILE_DATA::LoadRawPreview(record, preview, Wide(damaged).c_str(), 1, max),
              ERR_FORMAT_NOT_IDENTIFIED);
    EXPECT_TRUE(std::filesystem::is_empty(temp_.Path()));
}

// Files named as raw files that hold another format: LibRaw refuses them.
TEST_F(RawHostileTest, OtherFormatsUnderARawName) {
    const std::vector<uint8_t> jpeg = raw_test::EncodeJpeg(std::vector<uint8_t>(8 * 8 * 3, 90), 8, 8);
    for (const std::string& bytes : {std::string("P6\n1 1\n255\nabc"), std::string(jpeg.begin(), jpeg.end()),
                                     std::string("\x00\x00\x00\x18" "ftypheic", 12) + std::string(40, '\0')}) {
        const std::string path = dir_.File("other.nef");
        ASSERT_TRUE(WriteBytes(path, bytes));
        IMAGE_FILE_DATA record;
        CImageDataInfo image;
        EXPECT_EQ(IMAGE_FILE_DATA::LoadRawFile(record, image, Wide(path).c_str()), ERR_FORMAT_NOT_SUPPORTED);
        Feed(bytes);
    }
}

}  // namespace
