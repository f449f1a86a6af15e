// What a save must leave after a crash or kill at any point: the photo as it was (or no
// file, for a new name) and, once the next start has run, nothing of the save's working
// files beside the photo or in our temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "imagefile/image_writer.h"
#include "imagefile/tests/metadata_writer_fixture.h"
#include "tests/support/child_test.h"
#include "tests/support/read_file.h"
#include "utils/file_replace.h"

namespace {

using namespace metawriter_test;

// A picture larger than the thumbnail size, so that a JPEG save makes a thumbnail too.
void MakePicture(CImageDataInfo& image) {
    ASSERT_TRUE(image.Create(300, 200, 3, 1));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width * 3; ++x) image.GetPixelPtr(0, y)[x] = static_cast<uint8_t>(x * 7 + y);
}

// Ends the process at the n-th time any working file of a replacement is made, or the
// n-th time a stage is reached, as a crash or kill would.
FileReplacement::Stage g_stage;
int g_times;
void KillAtStage(FileReplacement::Stage stage) {
    if (stage == g_stage && --g_times == 0) raise(SIGKILL);
}

class SaveIntegrity : public MetadataWriter {
protected:
    void SetUp() override {
        MetadataWriter::SetUp();
        ExifTool::Shutdown();  // no thread may run across a fork
    }

    // Saves `image` over `name` in a child that dies on its way.
    int SaveAndDie(const std::string& name, const CImageDataInfo& image, FileReplacement::Stage stage, int times) {
        return test_support::RunAs([&] {
            g_stage = stage;
            g_times = times;
            FileReplacement::SetStageHookForTests(KillAtStage);
            SaveImageFile(image, METADATA_SET(), SAVE_OPTIONS(), Wide(dir_ + "/" + name).c_str(), nullptr);
            return 0;
        });
    }
};

TEST_F(SaveIntegrity, ASaveKilledAtAnyStageIsCleanedUpAtTheNextStart) {
    struct Case {
        const char* what;
        bool existing;   // the photo is there before the save
        bool hard_link;  // ... with a second name: rewritten in place
        FileReplacement::Stage stage;
        int times;
        int restored;
    };
    const Case cases[] = {
        {"new name, working file made", false, false, FileReplacement::WORKING_COPY_MADE, 1, 0},
        {"new name, thumbnail being made", false, false, FileReplacement::WORKING_COPY_MADE, 2, 0},
        {"over a photo, working file made", true, false, FileReplacement::WORKING_COPY_MADE, 1, 0},
        {"over a photo, thumbnail being made", true, false, FileReplacement::WORKING_COPY_MADE, 2, 0},
        {"over a linked photo, backup made", true, true, FileReplacement::BACKUP_MADE, 1, 1},
        {"over a linked photo, rewrite started", true, true, FileReplacement::REWRITE_STARTED, 1, 1},
    };
    CImageDataInfo image;
    MakePicture(image);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string photo = dir_ + "/photo.jpg";
        std::string before;
        if (c.existing) {
            before = ReadFile(MakeImage("photo.jpg"));
            if (c.hard_link) {
                ASSERT_EQ(link(photo.c_str(), (dir_ + "/link.jpg").c_str()), 0);
            }
        }
        ASSERT_EQ(SaveAndDie("photo.jpg", image, c.stage, c.times), -SIGKILL);

        const ReplacementRecovery counts = RecoverReplacements(journal_, temp_);
        EXPECT_GT(counts.removed, 0);
        EXPECT_EQ(counts.restored, c.restored);
        if (c.existing) {
            EXPECT_TRUE(ReadFile(photo) == before);
        } else {
            EXPECT_FALSE(std::filesystem::exists(photo));
        }
        ExpectNothingOfOursLeft();
        unlink(photo.c_str());
        unlink((dir_ + "/link.jpg").c_str());
    }
}

// ExifTool rewrites the working file by a file of its own beside it: both go.
TEST_F(SaveIntegrity, ASaveKilledWhileExifToolCopiesTagsIsCleanedUpAtTheNextStart) {
    const std::string source = MakeImage("source.jpg");
    CImageDataInfo image;
    MakePicture(image);
    METADATA_SET metadata;
    metadata.xmp = std::make_unique<METADATA_XMP_ITEM>();  // XMP to copy
    ASSERT_TRUE(KillWhileToolWrites([&] {
        SaveImageFile(image, metadata, SAVE_OPTIONS(), Wide(dir_ + "/photo.jpg").c_str(), Wide(source).c_str());
    }));

    EXPECT_EQ(RecoverReplacements(journal_, temp_).removed, 2);
    EXPECT_EQ(Listing(), std::vector<std::string>{"source.jpg"});
    ExpectNothingOfOursLeft();
}

}  // namespace
