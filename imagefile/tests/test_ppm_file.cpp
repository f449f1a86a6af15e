/*
 * Checks reading and writing of binary P6 pictures, from the bytes on disk up to the file record
 * and its preview. Each test works in a temporary folder of its own and either reads bytes laid
 * out by hand or writes an image and reads it back. The file stores red first and the image in
 * memory blue first, so the pixel checks look for that swap. Calls answer with a code, 0 for
 * success, and pixels are looked at only after a success.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "decoder_test_util.h"
#include "imagefile/file_formats.h"
#include "imagefile/image_file.h"
#include "imagefile/library_settings.h"
#include "imagefile/ppm_file.h"
#include "platform/base/file_io.h"
#include "platform/imaging/pixel_format.h"

using namespace ImageFile;
using decoder_test::TempDir;
using decoder_test::Wide;
using decoder_test::WriteBytes;

namespace {

// Red then blue, as the file stores them (red first).
const std::string kRedBlue = std::string("\xFF\x00\x00\x00\x00\xFF", 6);

struct HeaderCase {
    const char* name;
    std::string bytes;
    int code;
};

// The cases pin how strict the header reader is. The file length must fit exactly: 11 header bytes
// and 2 x 1 x 3 pixel bytes make 17, and one byte more or less is refused.
TEST(PpmReadTest, HeaderVariants) {
    // The two error codes show an order. With width 0 and no pixel bytes the length fits, and only
    // making the image fails; with six bytes left over the length is wrong, which is a format
    // error. Sizes -2 and -1 multiply to 2 pixels, or 6 bytes, so they too pass the length check
    // and fail later. For the width, digits count and not the value: 2 written with nine digits is
    // read, with ten it is refused.
    const HeaderCase cases[] = {
        {"plain", "P6\n2 1\n255\n" + kRedBlue, 0},
        {"any byte after the magic", "P6 2 1\n255\n" + kRedBlue, 0},
        {"comments before the size", "P6\n# one\n# two\n2 1\n255\n" + kRedBlue, 0},
        {"comment before the maximum", "P6\n2 1\n# c\n255\n" + kRedBlue, 0},
        {"comment after the maximum", "P6\n2 1\n255\n# c\n" + kRedBlue, 0},
        {"numbers with a tab and a sign", "P6\n\t+2 1\n255\n" + kRedBlue, 0},
        {"a blank ends the width at once", "P6\n +2 1\n255\n" + kRedBlue, ERR_FORMAT_NOT_SUPPORTED},
        {"maximum 65535", "P6\n2 1\n65535\n" + kRedBlue, ERR_FORMAT_NOT_SUPPORTED},
        {"maximum 254", "P6\n2 1\n254\n" + kRedBlue, ERR_FORMAT_NOT_SUPPORTED},
        {"one byte too many", "P6\n2 1\n255\n" + kRedBlue + "x", ERR_FORMAT_NOT_SUPPORTED},
        {"one byte short", "P6\n2 1\n255\n" + kRedBlue.substr(0, 5), ERR_FORMAT_NOT_SUPPORTED},
        {"grey P5", "P5\n2 1\n255\nab", ERR_FORMAT_NOT_SUPPORTED},
        {"ascii P3", "P3\n1 1\n255\n1 2 3\n", ERR_FORMAT_NOT_SUPPORTED},
        {"size on one line with blanks only", "P6\n2 1 255\n" + kRedBlue, ERR_FORMAT_NOT_SUPPORTED},
        {"width of ten digits", "P6\n0000000002 1\n255\n" + kRedBlue, ERR_FORMAT_NOT_SUPPORTED},
        {"width of nine digits", "P6\n000000002 1\n255\n" + kRedBlue, 0},
        {"width 0", "P6\n0 1\n255\n", ERR_NOT_ENOUGH_MEMORY},
        {"height 0", "P6\n2 0\n255\n", ERR_NOT_ENOUGH_MEMORY},
        {"negative width and height", "P6\n-2 -1\n255\n" + kRedBlue, ERR_NOT_ENOUGH_MEMORY},
        {"width 0 with pixels", "P6\n0 1\n255\n" + kRedBlue, ERR_FORMAT_NOT_SUPPORTED},
        {"empty file", "", ERR_FORMAT_NOT_SUPPORTED},
        {"magic only", "P6", ERR_FORMAT_NOT_SUPPORTED},
    };
    TempDir dir;
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("case.ppm");
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        CImageDataInfo image;
        EXPECT_EQ(ReadPpmFile(Wide(path).c_str(), image), c.code);
        if (c.code == 0) {
            // These stop the test on a wrong size, since the pointer below is read up to byte 5.
            ASSERT_EQ(image.width, 2);
            ASSERT_EQ(image.height, 1);
            ASSERT_EQ(image.channels, 3);
            ASSERT_EQ(image.bytes_per_channel, 1);
            const unsigned char* p = image.GetPixelPtr(0, 0);
            // Blue first in memory: the red pixel, then the blue one.
            EXPECT_EQ(p[0], 0);
            EXPECT_EQ(p[1], 0);
            EXPECT_EQ(p[2], 255);
            EXPECT_EQ(p[3], 255);
            EXPECT_EQ(p[5], 0);
        }
    }
}

// A first red value of 35 is the character '#': it must be read as a pixel, not as the
// start of a comment, when the rest of the file is exactly the pixel part.
TEST(PpmReadTest, FirstPixelByteThatLooksLikeAComment) {
    // The bytes 23 0A look like a complete empty comment. Skipping them would leave four of the
    // six pixel bytes; taken as pixels they give red 35, green 10 and blue 16.
    TempDir dir;
    const std::string path = dir.File("hash.ppm");
    ASSERT_TRUE(WriteBytes(path, std::string("P6\n2 1\n255\n#\x0A\x10\x20\x30\x40", 17)));
    CImageDataInfo image;
    ASSERT_EQ(ReadPpmFile(Wide(path).c_str(), image), 0);
    const unsigned char* p = image.GetPixelPtr(0, 0);
    EXPECT_EQ(p[2], 35);
    EXPECT_EQ(p[1], 10);
    EXPECT_EQ(p[0], 16);
}

// The file name plays no part: a P6 file called .jpg counts and a P5 file called .ppm does not. A
// missing file, a folder and a null path all give false.
TEST(PpmReadTest, IsPpmFileReadsTheMagicOnly) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("a.jpg"), "P6 anything"));
    ASSERT_TRUE(WriteBytes(dir.File("b.ppm"), "P5\n1 1\n255\nx"));
    EXPECT_TRUE(IsPpmFile(Wide(dir.File("a.jpg")).c_str()));
    EXPECT_FALSE(IsPpmFile(Wide(dir.File("b.ppm")).c_str()));
    EXPECT_FALSE(IsPpmFile(Wide(dir.File("missing.ppm")).c_str()));
    EXPECT_FALSE(IsPpmFile(Wide(dir.Path()).c_str()));
    EXPECT_FALSE(IsPpmFile(nullptr));
}

// x counts bytes, not pixels, so neighbouring channels differ by 7 and a swap of red and blue
// shows. Values wrap at 256. The pointer is fetched anew for each row, so nothing is assumed about
// the distance between rows.
void FillPattern(CImageDataInfo& image) {
    for (int y = 0; y < image.height; ++y) {
        unsigned char* row = image.GetPixelPtr(0, y);
        for (int x = 0; x < image.width * image.channels; ++x) row[x] = (unsigned char)(x * 7 + y * 13);
    }
}

// A row of 37 pixels is 111 bytes, not a multiple of four, so padding written to the file by
// mistake would be noticed.
TEST(PpmWriteTest, RoundTripKeepsPixels) {
    TempDir dir;
    const std::wstring path = Wide(dir.File("round.ppm"));
    CImageDataInfo image(37, 5, 3, 1, IMAGE_STORAGE_BUFFER);
    FillPattern(image);
    ASSERT_EQ(WritePpmFile(path.c_str(), image), 0);
    CImageDataInfo back;
    ASSERT_EQ(ReadPpmFile(path.c_str(), back), 0);
    ASSERT_EQ(back.width, 37);
    ASSERT_EQ(back.height, 5);
    for (int y = 0; y < 5; ++y) {
        // Compares the 111 pixel bytes of each row and nothing that may lie between rows.
        EXPECT_EQ(0, memcmp(back.GetPixelPtr(0, y), image.GetPixelPtr(0, y), 37 * 3)) << y;
    }
    // The header the format fixes, then red first.
    std::string bytes;
    platform::ReadWholeFile(dir.File("round.ppm"), bytes);
    // The header takes 12 bytes, so the thirteenth is the first red value. It is byte 2 of the
    // first pixel in memory, which the pattern sets to 14.
    ASSERT_GE(bytes.size(), 14u);
    EXPECT_EQ(bytes.substr(0, 13), "P6\n37 5\n255\n" + std::string(1, char(image.GetPixelPtr(0, 0)[2])));
}

// Only three channels of one byte can be written. A refusal must come before the file is created,
// or an empty one would be left under the user's chosen name.
TEST(PpmWriteTest, RefusedLayoutsMakeNoFile) {
    struct Case {
        int channels, bytes, code;
    } cases[] = {{3, 2, ERR_FORMAT_NOT_SUPPORTED}, {4, 1, ERR_FORMAT_NOT_SUPPORTED},
                 {1, 1, ERR_FORMAT_NOT_SUPPORTED}};
    TempDir dir;
    const std::string path = dir.File("refused.ppm");
    for (const Case& c : cases) {
        CImageDataInfo image(4, 4, c.channels, c.bytes, IMAGE_STORAGE_BUFFER);
        EXPECT_EQ(WritePpmFile(Wide(path).c_str(), image), c.code);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // An image without pixels has an error code of its own, and so has a folder that does not
    // exist.
    CImageDataInfo empty;
    EXPECT_EQ(WritePpmFile(Wide(path).c_str(), empty), ERR_UNKNOWN);
    CImageDataInfo image(4, 4, 3, 1, IMAGE_STORAGE_BUFFER);
    EXPECT_EQ(WritePpmFile(Wide(dir.File("no/such/folder.ppm")).c_str(), image), ERR_FILE_ACCESS);
}

// Saving over a photo must keep its inode, mode and second hard link, and leave no working file in
// its folder.
TEST(PpmWriteTest, OverwritingKeepsTheFilesIdentityAndLeavesNothingBeside) {
    // Two folders, so that the listing at the end covers the picture's folder alone.
    TempDir dir, temp;
    ImageFile::SetTempFolder(Wide(temp.File("")).c_str());
    const std::string path = dir.File("linked.ppm"), link = dir.File("other-name.ppm");
    ASSERT_TRUE(WriteBytes(path, "P6\n2 1\n255\n" + kRedBlue));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    CImageDataInfo image(3, 2, 3, 1, IMAGE_STORAGE_BUFFER);
    FillPattern(image);
    ASSERT_EQ(WritePpmFile(Wide(path).c_str(), image), 0);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    CImageDataInfo back;
    ASSERT_EQ(ReadPpmFile(Wide(link).c_str(), back), 0);  // the other name sees the new picture
    EXPECT_EQ(back.width, 3);
    std::vector<std::string> left;
    // A directory is listed in no fixed order, hence the sort before comparing.
    for (const auto& entry : std::filesystem::directory_iterator(dir.File(""))) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"linked.ppm", "other-name.ppm"}));
    // The temp folder setting belongs to the library, not to this test, so it is taken back before
    // the folder goes.
    ImageFile::SetTempFolder(nullptr);
}

TEST(PpmRecordTest, LoadFillsTheRecord) {
    TempDir dir;
    const std::string path = dir.File("photo.ppm");
    ASSERT_TRUE(WriteBytes(path, "P6\n2 1\n255\n" + kRedBlue));
    IMAGE_FILE_DATA record;
    CImageDataInfo image;
    ASSERT_EQ(IMAGE_FILE_DATA::LoadPpmFile(record, image, Wide(path).c_str()), ERR_NONE);
    EXPECT_EQ(record.containerFormat, GUID_ContainerFormatPpm);
    EXPECT_EQ(record.pixelFormat, platform::imaging::GUID_WICPixelFormat24bppBGR);
    EXPECT_EQ(record.path, Wide(path));
    // The header has no place for a colour profile, yet the record must carry a valid one, sRGB.
    EXPECT_STREQ(record.colorProfile.Name(), "sRGB IEC61966-2.1");
    EXPECT_TRUE(record.colorProfile.IsValid());
    EXPECT_EQ(record.width, 2);
    EXPECT_EQ(record.height, 1);
    // A file time is split in two halves; the OR is zero only if both are.
    EXPECT_NE(record.lastWriteTime.dwLowDateTime | record.lastWriteTime.dwHighDateTime, 0u);

    IMAGE_FILE_DATA other;
    ASSERT_TRUE(WriteBytes(dir.File("grey.ppm"), "P5\n1 1\n255\nx"));
    EXPECT_EQ(IMAGE_FILE_DATA::LoadPpmFile(other, image, Wide(dir.File("grey.ppm")).c_str()),
              ERR_FORMAT_NOT_SUPPORTED);
}

// The preview keeps the proportions of the 64 x 32 picture and is never larger than it in these
// cases.
TEST(PpmRecordTest, PreviewFitsTheMaximum) {
    TempDir dir;
    const std::wstring path = Wide(dir.File("big.ppm"));
    CImageDataInfo image(64, 32, 3, 1, IMAGE_STORAGE_BUFFER);
    FillPattern(image);
    ASSERT_EQ(WritePpmFile(path.c_str(), image), 0);

    // For 100 x 20 the height decides: 20/32 is 0.625, and 64 x 0.625 gives 40. For 8 x 8 the
    // limit first becomes 16 x 16, then 16/64 is 0.25 and the result 16 x 8.
    struct Case {
        int32_t maxIn[2];
        int32_t maxOut[2];
        int width, height;
    } cases[] = {
        {{8, 8}, {16, 16}, 16, 8},      // raised to 16 x 16 and written back
        {{100, 20}, {100, 20}, 40, 20},
        {{64, 32}, {64, 32}, 64, 32},   // fits: unchanged
        {{1000, 1000}, {1000, 1000}, 64, 32},
    };
    for (const Case& c : cases) {
        // A copy, because the call may write a raised limit back into the array.
        int32_t maxSize[2] = {c.maxIn[0], c.maxIn[1]};
        IMAGE_FILE_DATA record;
        CImageDataInfo preview;
        ASSERT_EQ(IMAGE_FILE_DATA::LoadPpmPreview(record, preview, path.c_str(), 1, maxSize), ERR_NONE);
        EXPECT_EQ(maxSize[0], c.maxOut[0]);
        EXPECT_EQ(maxSize[1], c.maxOut[1]);
        EXPECT_EQ(preview.width, c.width);
        EXPECT_EQ(preview.height, c.height);
        EXPECT_EQ(preview.channels, 3);
        // The record takes the size of the preview, not that of the file.
        EXPECT_EQ(record.width, c.width);
        EXPECT_EQ(record.height, c.height);
    }
}

}  // namespace
