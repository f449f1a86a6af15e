/*
 * Feeds the P6 reader damaged, oversized and foreign files and checks that it answers with an
 * error code or a consistent image. The first tests start from one small valid file and cut or
 * alter it; the later ones use headers and contents made by hand. Which bytes were damaged decides
 * whether a read may succeed, so the random tests accept either outcome but hold each to its
 * rules.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "decoder_test_util.h"
#include "imagefile/image_file.h"
#include "imagefile/ppm_file.h"

using namespace ImageFile;
using decoder_test::TempDir;
using decoder_test::Wide;
using decoder_test::WriteBytes;

namespace {

// A header of 28 bytes, comment included, and 36 pixel bytes make 64. The pixel values step by 9
// and wrap at 256.
std::string ValidFile() {
    std::string bytes = "P6\n# made by a test\n4 3\n255\n";
    for (int i = 0; i < 4 * 3 * 3; ++i) bytes += char(i * 9);
    return bytes;
}

// Whatever a damaged file holds, the reader gives a code and a consistent image.
void ExpectSound(const std::string& path, int code, const CImageDataInfo& image) {
    // Pixel values are not compared, as the damage may have changed them. What must hold is a
    // valid three-channel image, or one of the two expected codes.
    if (code == 0) {
        EXPECT_TRUE(image.IsValid(true)) << path;
        EXPECT_EQ(image.channels, 3);
    } else {
        EXPECT_TRUE(code == ERR_FORMAT_NOT_SUPPORTED || code == ERR_NOT_ENOUGH_MEMORY) << code;
    }
}

// Lengths 0 to 63 must all fail, so a picture with missing pixels is refused, not filled up. The
// full 64 bytes at the end show that the cuts were the cause.
TEST(PpmHostileTest, TruncatedAtEveryLength) {
    TempDir dir;
    const std::string full = ValidFile();
    const std::string path = dir.File("cut.ppm");
    for (size_t n = 0; n < full.size(); ++n) {
        ASSERT_TRUE(WriteBytes(path, full.substr(0, n)));
        CImageDataInfo image;
        EXPECT_NE(ReadPpmFile(Wide(path).c_str(), image), 0) << n;
    }
    ASSERT_TRUE(WriteBytes(path, full));
    CImageDataInfo image;
    EXPECT_EQ(ReadPpmFile(Wide(path).c_str(), image), 0);
}

TEST(PpmHostileTest, FlippedBytes) {
    TempDir dir;
    const std::string full = ValidFile();
    const std::string path = dir.File("flip.ppm");
    // Every single byte inverted, then seeded runs of random damage.
    for (size_t i = 0; i < full.size(); ++i) {
        std::string bytes = full;
        bytes[i] = char(~bytes[i]);
        ASSERT_TRUE(WriteBytes(path, bytes));
        CImageDataInfo image;
        // The image goes in by reference and the read finishes before the checks run, so they see
        // the filled image. An inverted pixel byte leaves a readable file, unlike an inverted
        // magic byte.
        ExpectSound(path, ReadPpmFile(Wide(path).c_str(), image), image);
    }
    // A fixed seed gives the same damage on each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 200; ++round) {
        std::string bytes = full;
        for (int k = 0; k < 4; ++k) bytes[random() % bytes.size()] = char(random());
        ASSERT_TRUE(WriteBytes(path, bytes));
        CImageDataInfo image;
        ExpectSound(path, ReadPpmFile(Wide(path).c_str(), image), image);
    }
}

// Sizes whose pixel part would need gigabytes (or overflow 32 bits) are refused from
// the header and the file length, before anything is allocated.
TEST(PpmHostileTest, HugeAndZeroDimensions) {
    // 65536 x 65536 is 2^32, which wraps to 0 in 32 bits, and 46341 squared is just above the
    // largest signed 32-bit number. For 0 x 0 the three extra bytes make the length wrong; without
    // them the length fits and the image cannot be made.
    struct Case {
        const char* bytes;
        int code;
    } cases[] = {
        {"P6\n999999999 999999999\n255\nabc", ERR_FORMAT_NOT_SUPPORTED},
        {"P6\n65536 65536\n255\nabc", ERR_FORMAT_NOT_SUPPORTED},
        {"P6\n46341 46341\n255\nabc", ERR_FORMAT_NOT_SUPPORTED},
        {"P6\n-999999999 999999999\n255\nabc", ERR_FORMAT_NOT_SUPPORTED},
        {"P6\n1 1\n999999999\nabc", ERR_FORMAT_NOT_SUPPORTED},
        {"P6\n0 0\n255\nabc", ERR_FORMAT_NOT_SUPPORTED},
        {"P6\n0 0\n255\n", ERR_NOT_ENOUGH_MEMORY},
    };
    TempDir dir;
    const std::string path = dir.File("huge.ppm");
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        CImageDataInfo image;
        EXPECT_EQ(ReadPpmFile(Wide(path).c_str(), image), c.code) << c.bytes;
        // After a refusal the image must not look usable to a caller.
        EXPECT_FALSE(image.IsValid(true));
    }
}

// A file named .ppm that holds another format is not read as PPM.
TEST(PpmHostileTest, OtherFormatsUnderAPpmName) {
    TempDir dir;
    const std::string path = dir.File("other.ppm");
    // The last two texts contain zero bytes, so their lengths are given; otherwise they would end
    // at the first zero. "ftypheic" stands apart because its f would extend the hex escape before
    // it.
    for (const std::string& bytes : {std::string("P5\n1 1\n255\nx"), std::string("P3\n1 1\n255\n1 2 3\n"),
                                     std::string("\x00\x00\x00\x18" "ftypheic", 12),
                                     std::string("II*\x00\x08\x00\x00\x00", 8)}) {
        ASSERT_TRUE(WriteBytes(path, bytes));
        CImageDataInfo image;
        EXPECT_EQ(ReadPpmFile(Wide(path).c_str(), image), ERR_FORMAT_NOT_SUPPORTED);
        IMAGE_FILE_DATA record;
        EXPECT_EQ(IMAGE_FILE_DATA::LoadPpmFile(record, image, Wide(path).c_str()), ERR_FORMAT_NOT_SUPPORTED);
    }
}

// A folder in place of a file gives the format error, from the reader and from the preview alike.
TEST(PpmHostileTest, NotAFile) {
    TempDir dir;
    CImageDataInfo image;
    EXPECT_EQ(ReadPpmFile(Wide(dir.Path()).c_str(), image), ERR_FORMAT_NOT_SUPPORTED);
    IMAGE_FILE_DATA record;
    int32_t maxSize[2] = {16, 16};
    EXPECT_EQ(IMAGE_FILE_DATA::LoadPpmPreview(record, image, Wide(dir.Path()).c_str(), 1, maxSize),
              ERR_FORMAT_NOT_SUPPORTED);
}

}  // namespace
