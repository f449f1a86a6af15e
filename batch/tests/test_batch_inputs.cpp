// The kinds of photo a batch meets, converted and edited: a JPEG whose EXIF turns it
// (orientation 6), a 16-bit TIFF kept at 16 bits, a PNG with alpha into TIFF (alpha kept)
// and into JPEG (alpha dropped), a camera raw file developed, and a HEIF file. Each
// output decodes upright at its size in the chosen profile.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <filesystem>

#include "batch/batch_params.h"
#include "batch/tests/batch_run_fixture.h"
#include "imagefile/tests/heif_test_util.h"
#include "imagefile/tests/image_file_fixture.h"
#include "imagefile/tests/raw_test_util.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/profile_lists.h"

namespace batch_test {
namespace {

namespace fs = std::filesystem;

struct Decoded {
    int width = 0, height = 0, channels = 0, bytes = 0;
    std::string profile;
};

Decoded DecodeOutput(const std::string& path) {
    ImageFile::IMAGE_FILE_DATA record;
    CImageDataInfo image;
    Decoded d;
    if (ImageFile::IMAGE_FILE_DATA::LoadWicImage(record, image, Wide(path).c_str(), 1, nullptr) != 0) return d;
    d.width = image.width, d.height = image.height, d.channels = image.channels, d.bytes = image.bytes_per_channel;
    d.profile = Narrow(ImageProcess::ColorProfile::ProfileName(record.colorProfile));
    return d;
}

class BatchInputs : public BatchRunTest {
protected:
    void SetUp() override {
        BatchRunTest::SetUp();
        params_.output.folder = Wide(Out());
        params_.output.format.profile = &ImageProcess::ColorProfile::GetBuiltinProfile(1);
    }
    std::vector<std::wstring> Run(const std::vector<std::string>& names) {
        std::vector<LVCTRL::BATCH_LIST_FILE> files;
        for (const std::string& name : names) files.push_back(ListFile(In(name)));
        return RunFiles(params_, files);
    }

    LVCTRL::CBatchParams params_;
};

TEST_F(BatchInputs, EveryKindComesOutUprightInTheChosenFormat) {
    WriteJpeg(In("turned.jpg"), 60, 40);
    ASSERT_TRUE(fixture::RunExifTool({"-overwrite_original", "-Orientation#=6", In("turned.jpg")}));
    ASSERT_TRUE(fixture::WriteTiff(In("deep.tif"), 50, 30, 3, 16, false, PHOTOMETRIC_RGB));
    WritePngWithAlpha(In("clear.png"), 40, 20);
    ASSERT_TRUE(raw_test::WriteDng(In("raw.dng"), raw_test::GreyRampDng(64, 48, raw_test::Preview::Bitmap)));
    ASSERT_TRUE(heif_test::MakeHeif(In("still.heic"), {"32", "24", "8"}));
    const std::vector<std::string> names = {"turned.jpg", "deep.tif", "clear.png", "raw.dng", "still.heic"};

    // Into 16-bit TIFF (ZIP) in Adobe RGB.
    params_.mode = 0;
    params_.output.format.file_type = 2;
    params_.output.format.bit16 = true;
    EXPECT_TRUE(Run(names).empty());
    struct Row {
        const char* file;
        int width, height, channels;
    } tiffs[] = {{"turned.tif", 40, 60, 3}, {"deep.tif", 50, 30, 3}, {"clear.tif", 40, 20, 4},
                 {"raw.tif", 64, 48, 3}, {"still.tif", 32, 24, 3}};
    for (const Row& row : tiffs) {
        const Decoded d = DecodeOutput(Out(row.file));
        EXPECT_EQ(d.width, row.width) << row.file;
        EXPECT_EQ(d.height, row.height) << row.file;
        EXPECT_EQ(d.channels, row.channels) << row.file;
        EXPECT_EQ(d.bytes, 2) << row.file;
        EXPECT_EQ(d.profile, "Adobe RGB (1998)") << row.file;
    }

    // Into JPEG in the editing mode, turned a half: 8 bits, no alpha.
    fs::remove_all(Out());
    params_.mode = 2;
    params_.output.format.file_type = 1;
    params_.basic_edit.rotate_flip_enable = true;
    params_.basic_edit.rotate = 3;
    EXPECT_TRUE(Run(names).empty());
    for (const Row& row : tiffs) {
        std::string jpeg = row.file;
        jpeg.replace(jpeg.size() - 4, 4, ".jpg");
        const Decoded d = DecodeOutput(Out(jpeg));
        EXPECT_EQ(d.width, row.width) << jpeg;
        EXPECT_EQ(d.height, row.height) << jpeg;
        EXPECT_EQ(d.channels, 3) << jpeg;
        EXPECT_EQ(d.bytes, 1) << jpeg;
    }
    ExpectNoWorkingFiles();
}

}  // namespace
}  // namespace batch_test
