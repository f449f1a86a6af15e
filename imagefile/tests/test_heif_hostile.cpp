#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "decoder_test_util.h"
#include "heif_test_util.h"
#include "peak_memory.h"
#include "imagefile/heif_bridge.h"
#include "imagefile/image_file.h"
#include "imagefile/library_settings.h"
#include "platform/base/file_io.h"

using namespace ImageFile;
using decoder_test::TempDir;
using decoder_test::Wide;
using decoder_test::WriteBytes;

namespace {

class HeifHostileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        ASSERT_TRUE(heif_test::MakeHeif(dir_->File("good.heic"), {"32", "24", "10", "--thumb", "8",
                                                                 "--nclx", "9,16,1"}));
        ASSERT_TRUE(platform::ReadWholeFile(dir_->File("good.heic"), good_));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // Every step on the damaged bytes: each gives one of its codes and never more than a
    // consistent image. The decode's code, or -1 when the file does not open.
    static int Feed(const std::string& bytes) {
        const std::string path = dir_->File("damaged.heic");
        EXPECT_TRUE(WriteBytes(path, bytes));
        const std::wstring wide = Wide(path);
        IsHeifFile(wide.c_str());
        HeifContext context;
        HeifImageHandle primary;
        if (OpenHeifFile(wide.c_str(), context, primary) != 0) return -1;
        ImageProcess::ColorProfile::Profile profile;
        uint32_t hdr = 0;
        const int profileCode = BuildHeifColorProfile(primary.get(), profile, hdr);
        EXPECT_TRUE(profileCode == 0 || profileCode == 4 || profileCode == 5) << profileCode;
        CImageDataInfo image;
        const int code = HeifDecodeImageHandle(primary.get(), image);
        EXPECT_TRUE(code == 0 || code == 4 || code == 5 || code == 9) << code;
        if (code == 0) {
            EXPECT_TRUE(image.IsValid(true));
        }
        heif_item_id ids[4] = {};
        const int count = heif_image_handle_get_list_of_thumbnail_IDs(primary.get(), ids, 4);
        for (int i = 0; i < count; ++i) {
            HeifImageHandle thumbnail;
            if (heif_image_handle_get_thumbnail(primary.get(), ids[i], thumbnail.receive()).code == heif_error_Ok) {
                CImageDataInfo small;
                HeifDecodeImageHandle(thumbnail.get(), small);
            }
        }
        return code;
    }

    static TempDir* dir_;
    static std::string good_;
};
TempDir* HeifHostileTest::dir_ = nullptr;
std::string HeifHostileTest::good_;

TEST_F(HeifHostileTest, TruncatedFiles) {
    const std::string& full = good_;
    for (size_t cut : {size_t(0), size_t(11), size_t(12), size_t(40), size_t(100), size_t(300),
                       full.size() / 2, full.size() - 10, full.size() - 1}) {
        SCOPED_TRACE(cut);
        Feed(full.substr(0, cut));
    }
    EXPECT_EQ(Feed(full), 0);
}

TEST_F(HeifHostileTest, FlippedBytes) {
    std::mt19937 random(4242);
    for (int round = 0; round < 150; ++round) {
        std::string bytes = good_;
        const int flips = 1 + round % 4;
        for (int k = 0; k < flips; ++k) {
            const size_t at = random() % bytes.size();
            bytes[at] = char(bytes[at] ^ (1 << (random() % 8)));
        }
        SCOPED_TRACE(round);
        Feed(bytes);
    }
}

// The size stated in the images' 'ispe' properties replaced: zero sizes fail as
// unreadable, sizes beyond what an image buffer holds are refused before decoding.
TEST_F(HeifHostileTest, ZeroAndHugeSizes) {
    const std::string& full = good_;
    ASSERT_NE(full.find("ispe"), std::string::npos);
    // Every 'ispe' (the primary image's and the thumbnail's) gets the size.
    auto withSize = [&](uint32_t width, uint32_t height) {
        std::string bytes = full;
        const uint32_t be[2] = {__builtin_bswap32(width), __builtin_bswap32(height)};
        for (size_t at = bytes.find("ispe"); at != std::string::npos; at = bytes.find("ispe", at + 4)) {
            std::memcpy(&bytes[at + 8], be, 8);  // after the type and version/flags
        }
        return bytes;
    };
    // -1: libheif refuses the file when it is read; 9: the image buffer could not hold it,
    // found before anything is decoded.
    struct Case {
        uint32_t width, height;
        int code;
    } cases[] = {{0, 24, 5},         {32, 0, 5},           {1, 0, 5},
                 {0, 0, 5},          {30000, 30000, 9},    {20000, 20000, 9},
                 {32768, 16384, 9},  {46341, 46341, -1},   {65535, 65535, -1},
                 {100000, 100000, -1}, {0xFFFFFFFF, 0xFFFFFFFF, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(Feed(withSize(c.width, c.height)), c.code);
    }
}

// A thumbnail declared 8 x 6 whose grid data states 24681 x 27759 pixels, in a file of
// 1869 bytes (found by fuzzing): libheif would allocate and clear the grid's stated size
// before its one tile fails. It is refused up front; the primary image still decodes.
TEST_F(HeifHostileTest, GridLargerThanTheImagesDeclare) {
    const std::wstring path = Wide(std::string(LUMIVUE_TEST_DATA) + "/grid_beyond_stated_size.heic");
    HeifContext context;
    HeifImageHandle primary;
    ASSERT_EQ(OpenHeifFile(path.c_str(), context, primary), 0);
    CImageDataInfo image;
    EXPECT_EQ(HeifDecodeImageHandle(primary.get(), image), 0);
    heif_item_id id = 0;
    ASSERT_EQ(heif_image_handle_get_list_of_thumbnail_IDs(primary.get(), &id, 1), 1);
    HeifImageHandle thumbnail;
    ASSERT_EQ(heif_image_handle_get_thumbnail(primary.get(), id, thumbnail.receive()).code, heif_error_Ok);
    EXPECT_EQ(heif_image_handle_get_width(thumbnail.get()), 8);
    int code = 0;
    const int64_t growth = peak_memory::GrowthMiB([&] {
        CImageDataInfo small;
        code = HeifDecodeImageHandle(thumbnail.get(), small);
    });
    EXPECT_EQ(code, 5);
    EXPECT_LT(growth, 64);
}

// A thumbnail whose decode comes out a row short of the size it states (as a phone's
// 512 x 236 one that libheif decodes to 512 x 235): the preview comes from the image.
TEST_F(HeifHostileTest, ThumbnailShortOfItsStatedSizeLeavesThePreviewToTheImage) {
    const std::string made = dir_->File("thumbnail_made.heic");
    ASSERT_TRUE(heif_test::MakeHeif(made, {"640", "480", "8", "--thumb", "320"}));
    std::string bytes;
    ASSERT_TRUE(platform::ReadWholeFile(made, bytes));
    // The thumbnail's 'ispe' states one row more than it codes.
    const uint32_t coded[2] = {__builtin_bswap32(320), __builtin_bswap32(240)};
    const size_t at = bytes.find(std::string(reinterpret_cast<const char*>(coded), 8));
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.compare(at - 8, 4, "ispe"), 0);
    const uint32_t stated = __builtin_bswap32(241);
    std::memcpy(&bytes[at + 4], &stated, 4);
    const std::string path = dir_->File("thumbnail_short.heic");
    ASSERT_TRUE(WriteBytes(path, bytes));

    TempDir temp;
    SetTempFolder(Wide(temp.Path()).c_str());
    IMAGE_FILE_DATA record;
    CImageDataInfo preview;
    const int32_t max[2] = {400, 400};
    EXPECT_EQ(IMAGE_FILE_DATA::LoadHeifPreview(record, preview, Wide(path).c_str(), max), ERR_NONE);
    SetTempFolder(nullptr);
    // 400 x 300 from the 640 x 480 image; the thumbnail would have given 320 x 240.
    ASSERT_EQ(preview.width, 400);
    ASSERT_EQ(preview.height, 300);
    EXPECT_EQ(record.width, 400);
    // The quadrants' colours, blue first: (255, 128, 0), (0, 255, 128), (128, 0, 255), white.
    const struct {
        int x, y;
        uint8_t b, g, r;
    } quadrants[] = {{100, 75, 0, 128, 255}, {300, 75, 128, 255, 0}, {100, 225, 255, 0, 128}, {300, 225, 255, 255, 255}};
    for (const auto& q : quadrants) {
        const uint8_t* p = preview.GetPixelPtr(q.x, q.y);
        EXPECT_NEAR(p[0], q.b, 2) << q.x << "," << q.y;
        EXPECT_NEAR(p[1], q.g, 2) << q.x << "," << q.y;
        EXPECT_NEAR(p[2], q.r, 2) << q.x << "," << q.y;
    }
}

// Files whose name says HEIF and whose bytes are another format are refused as unreadable.
TEST_F(HeifHostileTest, OtherFormatsUnderAHeifName) {
    const std::string others[] = {
        "P6\n1 1\n255\nabc",                                       // PPM
        std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11),   // the start of a JPEG
        std::string("II*\x00\x08\x00\x00\x00\x00\x00", 10),      // an empty TIFF
        std::string("\x00\x00\x00\x18" "ftyphevc", 12) + std::string(20, '\0'),  // an HEVC stream's brand
    };
    for (const std::string& bytes : others) {
        const std::string path = dir_->File("other.heic");
        ASSERT_TRUE(WriteBytes(path, bytes));
        EXPECT_FALSE(IsHeifFile(Wide(path).c_str()));
        EXPECT_EQ(Feed(bytes), -1);
    }
}

}  // namespace
