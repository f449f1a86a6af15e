// The batch run on real files: conversion to JPEG q85 Adobe RGB named from capture times
// in date sub-folders, the rename and editing modes, damaged inputs and Retry, existing
// outputs and same-run collisions, originals, Stop, and the order of what the run reports
// while several items are in flight.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "batch/batch_params.h"
#include "batch/output_names.h"
#include "batch/tests/batch_run_fixture.h"
#include "imagefile/image_writer.h"
#include "imagefile/tests/image_file_fixture.h"
#include "imagefile/exiftool.h"
#include "imagefile/metadata_edit.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_profile.h"
#include "imageprocess/profile_lists.h"
#include "platform/thread/system_info.h"
#include "tests/support/read_file.h"

namespace batch_test {
namespace {

namespace fs = std::filesystem;
using LVCTRL::BATCH_LIST_FILE;
using LVCTRL::BATCH_RUN;
using LVCTRL::CBatchParams;

std::string ProfileName(const ImageFile::IMAGE_FILE_DATA& record) {
    std::string bytes;
    WideToUtf8(ImageProcess::ColorProfile::ProfileName(record.colorProfile), bytes);
    return bytes;
}


class BatchRun : public BatchRunTest {
protected:
    void SetUp() override {
        BatchRunTest::SetUp();
        params_.output.folder = Wide(Out());
        params_.show_folder_after_batch = true;
    }
    // Runs the whole start with the fake host.
    LVCTRL::BatchStartResult Start(const std::vector<BATCH_LIST_FILE>& files) {
        run_ = BATCH_RUN();
        return LVCTRL::StartBatch(params_, files, nullptr, host_, run_);
    }
    // Every output's parent is the output folder or its date sub-folder.
    void ExpectOutputsInside(const std::set<std::string>& allowedParents) {
        for (const std::string& file : FilesUnder(Out())) {
            const std::string parent = fs::path(file).parent_path().string();
            EXPECT_TRUE(allowedParents.count(parent)) << file;
        }
    }
    std::string Bytes(const std::string& path) { return ReadFile(path); }

    CBatchParams params_;
    FakeHost host_;
    BATCH_RUN run_;
};

// Conversion: JPEG q85 in Adobe RGB named "$Y$M$D_####" in date sub-folders, alpha
// dropped for JPEG, camera fields kept, GPS gone with "location", inputs unchanged.
TEST_F(BatchRun, ConvertsToJpegInAdobeRgbNamedFromCaptureTimes) {
    WriteJpeg(In("a.jpg"), 300, 200);
    WriteJpeg(In("b.JPG"), 200, 300);
    WritePngWithAlpha(In("c.png"), 120, 80);
    const std::string before = Bytes(In("a.jpg"));
    params_.mode = 0;
    params_.output.filename = L"$Y$M$D_####";
    params_.output.num_start = 7;
    params_.output.create_date_subfolder = true;
    params_.output.date_sep = 2;
    params_.output.format.file_type = 1;
    params_.output.format.quality = 85;
    params_.output.format.profile = &ImageProcess::ColorProfile::GetBuiltinProfile(1);
    params_.output.format.remove_metadata = 8;
    ASSERT_EQ(Start({ListFile(In("a.jpg"), 2023, 7, 4), ListFile(In("b.JPG"), 2023, 7, 5),
                     ListFile(In("c.png"), 2024, 1, 2)}),
              LVCTRL::BatchStartResult::kRan);
    ASSERT_EQ(host_.pass_messages.size(), 1u);
    EXPECT_TRUE(host_.pass_messages[0].empty());
    EXPECT_EQ(FilesUnder(Out()), (std::vector<std::string>{"2023_07_04/20230704_0007.jpg", "2023_07_05/20230705_0008.jpg",
                                                           "2024_01_02/20240102_0009.jpg"}));
    ExpectOutputsInside({"2023_07_04", "2023_07_05", "2024_01_02"});
    const std::pair<const char*, std::pair<int, int>> sizes[] = {{"2023_07_04/20230704_0007.jpg", {300, 200}},
                                                                 {"2023_07_05/20230705_0008.jpg", {200, 300}},
                                                                 {"2024_01_02/20240102_0009.jpg", {120, 80}}};
    for (const auto& [name, size] : sizes) {
        ImageFile::IMAGE_FILE_DATA record;
        int w = 0, h = 0;
        ASSERT_TRUE(Decode(Out(name), record, w, h)) << name;
        EXPECT_EQ(std::make_pair(w, h), size) << name;
        EXPECT_EQ(ProfileName(record), "Adobe RGB (1998)") << name;
    }
    const std::map<std::string, std::string> tags = Tags(Out("2023_07_04/20230704_0007.jpg"));
    EXPECT_EQ(TagText(tags, "IFD0:Model"), "Test Camera");
    EXPECT_EQ(TagText(tags, "GPS:GPSLatitude"), "<missing>");
    EXPECT_EQ(Bytes(In("a.jpg")), before);
    EXPECT_EQ(host_.opened, std::vector<std::wstring>{Wide(Out())});
    ExpectNoWorkingFiles();
}

// Damaged inputs: one "path: reason" line each, every other file written; Retry after
// the file deleted once listed is back redoes only the failed, under the names they had.
TEST_F(BatchRun, ListsDamagedFilesAndRetryRedoesOnlyThem) {
    WriteJpeg(In("good1.jpg"), 64, 48);
    WriteJpeg(In("gone.jpg"), 64, 48);
    const std::string whole = Bytes(In("good1.jpg"));
    const std::string gone = Bytes(In("gone.jpg"));
    folder_.WriteFile("in/truncated.jpg", whole.substr(0, whole.size() / 3));
    folder_.WriteFile("in/empty.jpg", "");
    folder_.WriteFile("in/text.jpg", "this is not a photo\n");
    WriteJpeg(In("good2.jpg"), 48, 64);
    params_.mode = 0;
    params_.output.filename = L"*";
    host_.retries = 1;
    host_.before_retry = [&] { folder_.WriteFile("in/gone.jpg", gone); };
    std::vector<BATCH_LIST_FILE> files;
    for (const char* name : {"good1.jpg", "truncated.jpg", "gone.jpg", "empty.jpg", "text.jpg", "good2.jpg"})
        files.push_back(ListFile(In(name)));
    fs::remove(In("gone.jpg"));  // deleted once listed
    Start(files);
    ASSERT_EQ(host_.pass_messages.size(), 2u);
    const std::vector<std::wstring>& lines = host_.pass_messages[0];
    ASSERT_EQ(lines.size(), 4u);
    const char* failed[] = {"truncated.jpg", "gone.jpg", "empty.jpg", "text.jpg"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(lines[i].rfind(Wide(In(failed[i])) + L": ", 0), 0u) << Narrow(lines[i]);
    // The second pass tried the four that failed and only them (items in flight begin in
    // any order).
    std::vector<int> retried = host_.pass_started[1];
    std::sort(retried.begin(), retried.end());
    EXPECT_EQ(retried, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(host_.pass_messages[1].size(), 3u);
    EXPECT_EQ(FilesUnder(Out()), (std::vector<std::string>{"gone.jpg", "good1.jpg", "good2.jpg"}));
    EXPECT_EQ(run_.inputs[2].done, true);
    ExpectNoWorkingFiles();
}

// A second start lists exactly the existing outputs; Rename gives "(1)", Skip writes
// nothing, Overwrite replaces them in place, Cancel leaves the tree byte for byte.
TEST_F(BatchRun, SecondStartAsksAboutExistingOutputs) {
    WriteJpeg(In("a.jpg"), 40, 30);
    WriteJpeg(In("b.jpg"), 40, 30);
    params_.mode = 0;
    const std::vector<BATCH_LIST_FILE> files = {ListFile(In("a.jpg")), ListFile(In("b.jpg"))};
    Start(files);
    ASSERT_EQ(FilesUnder(Out()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_TRUE(host_.overwrite_asked.empty());
    const std::string firstA = Bytes(Out("a.jpg"));

    host_.overwrite_choice = 0;
    EXPECT_EQ(Start(files), LVCTRL::BatchStartResult::kNoRun);
    ASSERT_EQ(host_.overwrite_asked.size(), 1u);
    EXPECT_EQ(host_.overwrite_asked[0], (std::vector<std::wstring>{Wide(Out("a.jpg")), Wide(Out("b.jpg"))}));
    EXPECT_EQ(FilesUnder(Out()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(Bytes(Out("a.jpg")), firstA);

    host_.overwrite_choice = 3;
    Start(files);
    EXPECT_EQ(FilesUnder(Out()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_TRUE(run_.inputs[0].done && run_.inputs[1].done);

    host_.overwrite_choice = 1;
    Start(files);
    EXPECT_EQ(FilesUnder(Out()), (std::vector<std::string>{"a(1).jpg", "a.jpg", "b(1).jpg", "b.jpg"}));

    struct stat was, now;
    ASSERT_EQ(stat(Out("a.jpg").c_str(), &was), 0);
    host_.overwrite_choice = 2;
    params_.output.format.quality = 50;
    Start(files);
    EXPECT_EQ(FilesUnder(Out()), (std::vector<std::string>{"a(1).jpg", "a.jpg", "b(1).jpg", "b.jpg"}));
    EXPECT_NE(Bytes(Out("a.jpg")), firstA);
    ASSERT_EQ(stat(Out("a.jpg").c_str(), &now), 0);
    EXPECT_EQ(now.st_mode, was.st_mode);
    EXPECT_EQ(params_.overwrite_option, 0);  // the choice was for those runs only
    ExpectNoWorkingFiles();
}

// a.jpg and a.png give a.jpg and a(1).jpg under every overwrite option: names another
// item of the run took always get "(n)".
TEST_F(BatchRun, SameRunCollisionsAlwaysGetANumber) {
    WriteJpeg(In("a.jpg"), 32, 32);
    WritePngWithAlpha(In("a.png"), 32, 32);
    for (int option : {0, 1, 2, 3}) {
        SCOPED_TRACE(option);
        fs::remove_all(Out());
        fs::create_directory(Out());
        params_.mode = 0;
        params_.overwrite_option = option;
        Start({ListFile(In("a.jpg")), ListFile(In("a.png"))});
        EXPECT_EQ(FilesUnder(Out()), (std::vector<std::string>{"a(1).jpg", "a.jpg"}));
        EXPECT_TRUE(host_.overwrite_asked.empty());
    }
}

// Outputs that are the inputs themselves: written over only after the question at Start.
TEST_F(BatchRun, OriginalsAreReplacedOnlyAfterTheQuestion) {
    WriteJpeg(In("p.jpg"), 40, 30);
    const std::string original = Bytes(In("p.jpg"));
    params_.mode = 0;
    params_.output.to_source_folder = true;
    params_.overwrite_option = 2;  // a stored option never answers the question
    host_.replace_answer = false;
    Start({ListFile(In("p.jpg"))});
    ASSERT_EQ(host_.originals_asked.size(), 1u);
    EXPECT_EQ(host_.originals_asked[0], std::vector<std::wstring>{Wide(In("p.jpg"))});
    EXPECT_EQ(Bytes(In("p.jpg")), original);
    EXPECT_EQ(FilesUnder(In()), (std::vector<std::string>{"p(1).jpg", "p.jpg"}));

    fs::remove(In("p(1).jpg"));
    struct stat was, now;
    ASSERT_EQ(stat(In("p.jpg").c_str(), &was), 0);
    host_.replace_answer = true;
    params_.output.format.quality = 40;
    Start({ListFile(In("p.jpg"))});
    EXPECT_EQ(FilesUnder(In()), std::vector<std::string>{"p.jpg"});
    EXPECT_NE(Bytes(In("p.jpg")), original);
    ASSERT_EQ(stat(In("p.jpg").c_str(), &now), 0);
    EXPECT_EQ(now.st_mode, was.st_mode);
    ExpectNoWorkingFiles();
}

class MetadataEdits {
public:
    MetadataEdits(CBatchParams& params, const wchar_t* title) {
        params.metadata_enable = true;
        auto* item = static_cast<ImageFile::MetadataModifyString*>(params.metadata_items[ImageFile::MODIFY_TITLE]);
        item->value->SetText(title);
        item->enabled = true;
    }
};

// Rename mode: titled copies under the template's names; pixels untouched (the scan
// data equal), inputs unchanged; PNG outputs never take metadata edits.
TEST_F(BatchRun, RenameModeWritesTitledCopies) {
    WriteJpeg(In("x.jpg"), 64, 48);
    WritePngWithAlpha(In("y.png"), 20, 20);
    const std::string x = Bytes(In("x.jpg")), y = Bytes(In("y.png"));
    params_.mode = 1;
    params_.output.filename = L"trip_*";
    MetadataEdits edits(params_, L"Trip");
    Start({ListFile(In("x.jpg")), ListFile(In("y.png"))});
    EXPECT_TRUE(host_.pass_messages[0].empty());
    EXPECT_EQ(FilesUnder(Out()), (std::vector<std::string>{"trip_x.jpg", "trip_y.png"}));
    EXPECT_EQ(TagText(Tags(Out("trip_x.jpg")), "XMP-dc:Title"), "Trip");
    EXPECT_EQ(Bytes(Out("trip_y.png")), y);
    EXPECT_EQ(Bytes(In("x.jpg")), x);
    ExpectNoWorkingFiles();
}

// Rename mode onto the originals themselves: a titled copy beside them unless the user
// agreed to replace them; then each original takes the title in place, copied and
// committed, never deleted first.
TEST_F(BatchRun, RenameModeOntoTheOriginals) {
    WriteJpeg(In("r.jpg"), 40, 30);
    const std::string original = Bytes(In("r.jpg"));
    params_.mode = 1;
    params_.output.to_source_folder = true;
    params_.overwrite_option = 2;
    MetadataEdits edits(params_, L"Trip");
    Start({ListFile(In("r.jpg"))});
    EXPECT_EQ(Bytes(In("r.jpg")), original);
    EXPECT_EQ(TagText(Tags(In("r(1).jpg")), "XMP-dc:Title"), "Trip");
    fs::remove(In("r(1).jpg"));
    host_.replace_answer = true;
    Start({ListFile(In("r.jpg"))});
    EXPECT_EQ(FilesUnder(In()), std::vector<std::string>{"r.jpg"});
    EXPECT_EQ(TagText(Tags(In("r.jpg")), "XMP-dc:Title"), "Trip");
    folder_.WriteFile("original.jpg", original);  // the pixels are the original's
    EXPECT_EQ(fixture::JpegScanData(In("r.jpg")), fixture::JpegScanData(folder_.Path("original.jpg")));
    ExpectNoWorkingFiles();
}

// Editing mode without an edit pane: turned a quarter clockwise and resized to a long
// edge of 100; the decoded size, not the listed one, counts.
TEST_F(BatchRun, EditingModeTurnsAndResizes) {
    WriteJpeg(In("wide.jpg"), 300, 200);
    WritePngWithAlpha(In("alpha.png"), 200, 100);
    params_.mode = 2;
    TurnAndResize(params_, 2, 100);
    params_.output.format.file_type = 4;
    // Left half red, right half blue: turned clockwise, red is on top.
    CImageDataInfo halves;
    ASSERT_TRUE(halves.Create(64, 48, 3, 1));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            unsigned char* p = halves.GetPixelPtr(x, y);
            p[0] = x < 32 ? 0 : 255, p[1] = 0, p[2] = x < 32 ? 255 : 0;  // blue first
        }
    ImageFile::SAVE_OPTIONS png;
    png.container = ImageFile::GUID_ContainerFormatPng;
    ASSERT_EQ(ImageFile::SaveImageFile(halves, ImageFile::METADATA_SET(), png, Wide(In("halves.png")).c_str(), nullptr),
              0);
    BATCH_LIST_FILE listed = ListFile(In("wide.jpg"));
    listed.width = 10, listed.height = 10;  // the file changed since it was listed
    Start({listed, ListFile(In("alpha.png")), ListFile(In("halves.png"))});
    EXPECT_TRUE(host_.pass_messages[0].empty());
    ImageFile::IMAGE_FILE_DATA record;
    CImageDataInfo image;
    ASSERT_EQ(ImageFile::IMAGE_FILE_DATA::LoadWicImage(record, image, Wide(Out("wide.png")).c_str(), 1, nullptr), 0);
    EXPECT_EQ(image.width, 67);
    EXPECT_EQ(image.height, 100);
    ASSERT_EQ(ImageFile::IMAGE_FILE_DATA::LoadWicImage(record, image, Wide(Out("alpha.png")).c_str(), 1, nullptr), 0);
    EXPECT_EQ(image.width, 50);
    EXPECT_EQ(image.height, 100);
    EXPECT_EQ(image.channels, 4);  // PNG holds the alpha
    ASSERT_EQ(ImageFile::IMAGE_FILE_DATA::LoadWicImage(record, image, Wide(Out("halves.png")).c_str(), 1, nullptr), 0);
    ASSERT_EQ(image.width, 75);
    ASSERT_EQ(image.height, 100);
    EXPECT_EQ(fixture::Pixel(image, 37, 10), (std::vector<uint16_t>{0, 0, 255}));
    EXPECT_EQ(fixture::Pixel(image, 37, 90), (std::vector<uint16_t>{255, 0, 0}));
}

// Stop: read between steps, so a stop during the first item's steps ends the run with
// that item unwritten, nothing of it left, no other item started, none done.
TEST_F(BatchRun, StopEndsTheRunBetweenStepsWithoutPartialFiles) {
    for (int i = 0; i < 6; ++i) WriteJpeg(In("s" + std::to_string(i) + ".jpg"), 64, 48);
    params_.mode = 0;
    platform::SetProcessorCountOverride(1);
    CBatchParams& params = params_;
    BATCH_RUN run;
    run.params = &params;
    std::vector<BATCH_LIST_FILE> files;
    for (int i = 0; i < 6; ++i) files.push_back(ListFile(In("s" + std::to_string(i) + ".jpg")));
    LVCTRL::BuildBatchItems(params, files, run);
    RecordingSink sink;
    sink.stop_when = [](int steps) { return steps >= 1; };
    LVCTRL::RunBatchTask(run, sink, nullptr);
    platform::SetProcessorCountOverride(0);
    EXPECT_EQ(sink.started, std::vector<int>{0});
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_TRUE(FilesUnder(Out()).empty());
    for (const auto& in : run.inputs) EXPECT_FALSE(in.done);
    ExpectNoWorkingFiles();
}

// With several items in flight, lines, finished notices, done flags and file-done
// notices still come in item order.
TEST_F(BatchRun, ReportsInItemOrderWithSeveralItemsInFlight) {
    platform::SetProcessorCountOverride(4);
    std::vector<BATCH_LIST_FILE> files;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "o" + std::to_string(i) + ".jpg";
        if (i % 3 == 1) folder_.WriteFile("in/" + name, "broken");
        else WriteJpeg(In(name), 64 + 40 * (i % 4), 48);
        files.push_back(ListFile(In(name)));
    }
    params_.mode = 0;
    params_.remove_processed = true;
    BATCH_RUN run;
    run.params = &params_;
    LVCTRL::BuildBatchItems(params_, files, run);
    EXPECT_EQ(LVCTRL::BatchItemsInFlight(run, 4, uint64_t(1) << 34), 4);
    RecordingSink sink;
    RecordingNotice notice;
    LVCTRL::RunBatchTask(run, sink, &notice);
    platform::SetProcessorCountOverride(0);
    std::vector<std::wstring> lines, done;
    std::vector<std::pair<int, bool>> finished;
    for (int i = 0; i < 12; ++i) {
        const bool bad = i % 3 == 1;
        finished.emplace_back(i, !bad);
        (bad ? lines : done).push_back(files[size_t(i)].path);
        EXPECT_EQ(run.inputs[size_t(i)].done, !bad);
    }
    EXPECT_EQ(sink.finished, finished);
    EXPECT_EQ(notice.done, done);
    ASSERT_EQ(sink.messages.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(sink.messages[i].rfind(lines[i] + L": ", 0), 0u);
}

// The items-in-flight rule: processors, memory of the largest item, items left.
TEST(BatchItemsInFlight, FollowsProcessorsMemoryAndItems) {
    CBatchParams params;
    BATCH_RUN run;
    run.params = &params;
    run.inputs.resize(10);
    for (auto& in : run.inputs) in.width = 6000, in.height = 4000;  // 24 MP: 576 MB an item
    const uint64_t mb = uint64_t(1) << 20;
    struct Row {
        unsigned processors;
        uint64_t memory;
        int expected;
    } rows[] = {{8, 64000 * mb, 8}, {8, 2400 * mb, 2}, {8, 100 * mb, 1}, {1, 64000 * mb, 1}, {32, 64000 * mb, 10}};
    for (const Row& row : rows)
        EXPECT_EQ(LVCTRL::BatchItemsInFlight(run, row.processors, row.memory), row.expected) << row.processors;
    for (size_t i = 0; i < 8; ++i) run.inputs[i].done = true;
    EXPECT_EQ(LVCTRL::BatchItemsInFlight(run, 8, 64000 * mb), 2);
}

// The output folder as typed: absolute paths kept ("/" is a separator, not an illegal
// character), "~" expands, relative paths refused.
TEST(BatchOutputFolder, IsMendedIntoAnAbsolutePath) {
    std::wstring home;
    Utf8ToWide(getenv("HOME") ? getenv("HOME") : "", home);
    if (home.empty()) GTEST_SKIP();
    struct Row {
        const wchar_t* typed;
        bool ok;
        std::wstring mended;
    } rows[] = {
        {L"  /home//u/out/", true, L"/home/u/out"},
        {L"/", true, L"/"},
        {L"/a:b/c*d", true, L"/a:b/c*d"},
        {L"~", true, home},
        {L"~/Pictures//out", true, home + L"/Pictures/out"},
        {L"out", false, L"out"},
        {L"~user/out", false, L"~user/out"},
        {L"", false, L""},
    };
    for (const Row& row : rows) {
        std::wstring folder = row.typed;
        EXPECT_EQ(LVCTRL::MendOutputFolder(folder), row.ok) << row.typed;
        EXPECT_EQ(folder, row.mended) << row.typed;
    }
}

// A relative folder and one that cannot be written stop the start before any run.
TEST_F(BatchRun, RefusesFoldersItCannotUse) {
    WriteJpeg(In("a.jpg"), 16, 16);
    params_.output.folder = L"relative/out";
    EXPECT_EQ(Start({ListFile(In("a.jpg"))}), LVCTRL::BatchStartResult::kNoRun);
    EXPECT_EQ(host_.folder_errors.size(), 1u);
    params_.output.folder = Wide(Out("new/deeper"));
    host_.create_answer = false;
    EXPECT_EQ(Start({ListFile(In("a.jpg"))}), LVCTRL::BatchStartResult::kNoRun);
    EXPECT_EQ(host_.create_asked, 1);
    EXPECT_FALSE(fs::exists(Out("new")));
    fs::create_directory(Out("locked"));
    chmod(Out("locked").c_str(), 0500);
    params_.output.folder = Wide(Out("locked"));
    if (access(Out("locked").c_str(), W_OK) != 0) {
        EXPECT_EQ(Start({ListFile(In("a.jpg"))}), LVCTRL::BatchStartResult::kNoRun);
        EXPECT_EQ(host_.folder_errors.size(), 2u);
    }
    chmod(Out("locked").c_str(), 0700);
    EXPECT_TRUE(host_.pass_messages.empty());
}

}  // namespace
}  // namespace batch_test

namespace batch_test {
namespace {

// The items a start builds from the list: names split at the last dot, extensions lower
// case, numbers from num_start in list order, the output extension by mode and format,
// and the date sub-folder in its six forms.
TEST(BatchItems, AreBuiltFromTheListInOrder) {
    CBatchParams params;
    params.output.folder = L"/out";
    params.output.filename = L"*_#";
    params.output.num_start = 9;
    params.output.format.file_type = 2;
    LVCTRL::BATCH_LIST_FILE a, b, c;
    a.path = L"/in/IMG_1.JPG";
    b.path = L"/in/sub/archive.tar.gz";
    c.path = L"/in/.hidden";
    a.year = b.year = c.year = 2023, a.month = b.month = c.month = 7, a.day = b.day = c.day = 4;
    BATCH_RUN run;
    LVCTRL::BuildBatchItems(params, {a, b, c}, run);
    ASSERT_EQ(run.inputs.size(), 3u);
    EXPECT_EQ(run.inputs[0].folder, L"/in");
    EXPECT_EQ(run.inputs[0].name, L"IMG_1");
    EXPECT_EQ(run.inputs[0].ext, L".jpg");
    EXPECT_EQ(run.inputs[0].Path(), a.path);
    EXPECT_EQ(run.inputs[1].name, L"archive.tar");
    EXPECT_EQ(run.inputs[2].name, L".hidden");
    EXPECT_EQ(run.inputs[2].ext, L"");
    EXPECT_EQ(run.outputs[0].PlannedPath(), L"/out/IMG_1_9.tif");
    EXPECT_EQ(run.outputs[1].PlannedPath(), L"/out/archive.tar_10.tif");
    EXPECT_EQ(run.outputs[2].PlannedPath(), L"/out/.hidden_11.tif");

    params.mode = 1;
    params.output.to_source_folder = true;
    LVCTRL::BuildBatchItems(params, {a, b}, run);
    EXPECT_EQ(run.outputs[0].PlannedPath(), L"/in/IMG_1_9.jpg");
    EXPECT_EQ(run.outputs[1].PlannedPath(), L"/in/sub/archive.tar_10.gz");

    params.output.to_source_folder = false;
    params.output.create_date_subfolder = true;
    const struct {
        bool ymd;
        int sep;
        const wchar_t* folder;
    } dates[] = {{true, 0, L"/out/20230704"},   {true, 1, L"/out/2023-07-04"}, {true, 2, L"/out/2023_07_04"},
                 {false, 0, L"/out/07042023"},  {false, 1, L"/out/07-04-2023"}, {false, 2, L"/out/07_04_2023"}};
    for (const auto& d : dates) {
        params.output.date_ymd = d.ymd;
        params.output.date_sep = d.sep;
        LVCTRL::BuildBatchItems(params, {a}, run);
        EXPECT_EQ(run.outputs[0].folder, d.folder);
    }
}

}  // namespace
}  // namespace batch_test

namespace batch_test {
namespace {

// A metadata step that fails takes back what the item wrote: no output is left, the line
// names the output, and Retry writes the same name, not "(1)".
TEST_F(BatchRun, AFailedMetadataStepLeavesNoOutputAndRetryKeepsTheName) {
    WriteJpeg(In("m.jpg"), 40, 30);
    params_.mode = 0;
    MetadataEdits edits(params_, L"Trip");
    ImageFile::ExifToolSettings missing;
    missing.tool = folder_.Path("no-such-exiftool");
    ImageFile::ExifTool::Shutdown();
    ImageFile::ExifTool::UseSettings(missing);
    host_.retries = 1;
    host_.before_retry = [] {
        ImageFile::ExifTool::UseSettings(ImageFile::ExifToolSettings());
        ASSERT_TRUE(ImageFile::ExifTool::Start());
    };
    host_.after_first_pass = [&] { EXPECT_TRUE(FilesUnder(Out()).empty()); };
    Start({ListFile(In("m.jpg"))});
    ASSERT_EQ(host_.pass_messages.size(), 2u);
    ASSERT_EQ(host_.pass_messages[0].size(), 1u);
    EXPECT_EQ(host_.pass_messages[0][0].rfind(Wide(Out("m.jpg")) + L": ", 0), 0u);
    EXPECT_TRUE(host_.pass_messages[1].empty());
    EXPECT_EQ(FilesUnder(Out()), std::vector<std::string>{"m.jpg"});
    EXPECT_EQ(TagText(Tags(Out("m.jpg")), "XMP-dc:Title"), "Trip");
    ExpectNoWorkingFiles();
}

}  // namespace
}  // namespace batch_test

namespace batch_test {
namespace {

// A name another program takes after the run claimed it is never written over: the
// output moves to the next "(n)", in every mode; an output the user chose to overwrite
// is replaced.
TEST_F(BatchRun, ANameTakenAfterTheClaimIsNeverWrittenOver) {
    WriteJpeg(In("t.jpg"), 32, 24);
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        fs::remove_all(Out());
        fs::create_directories(Out());
        params_.mode = mode;
        BATCH_RUN run;
        run.params = &params_;
        LVCTRL::BuildBatchItems(params_, {ListFile(In("t.jpg"))}, run);
        RecordingSink sink;
        sink.on_started = [&](int) { folder_.WriteFile("out/t.jpg", "another program's file"); };
        LVCTRL::RunBatchTask(run, sink, nullptr);
        EXPECT_TRUE(sink.messages.empty());
        EXPECT_EQ(folder_.ReadFile("out/t.jpg"), "another program's file");
        EXPECT_EQ(FilesUnder(Out()), (std::vector<std::string>{"t(1).jpg", "t.jpg"}));
        EXPECT_EQ(run.outputs[0].path, Wide(Out("t(1).jpg")));
    }
}

}  // namespace
}  // namespace batch_test
