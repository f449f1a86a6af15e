// The capture times that name a run's outputs, read in-process when files are added to
// the list: the same as the editor's reader (with ExifTool's texts) gives for each source
// of the date, the names a table of those times, the outputs' dates and camera tags as
// the inputs', and neither the adding nor a conversion asks ExifTool for display texts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <fstream>
#include <iterator>

#include "batch/tests/batch_run_fixture.h"
#include "batch/ui/thumb_items.h"
#include "imagefile/capture_time.h"
#include "imagefile/exiftool.h"
#include "imagefile/tests/image_file_fixture.h"

namespace batch_test {
namespace {

struct DATED_FILE {
    const char* name;
    std::vector<std::string> tags;  // ExifTool assignments
    const char* expected;           // output name from "$Y$M$D_$h$m$s"
};

// One file per source of the date, in the order the reader prefers them; the file time
// of the last is set to 2016-07-08 12:00:00 UTC (the same date in every zone but +14).
const std::vector<DATED_FILE> kDatedFiles = {
    {"exif.jpg",
     {"-DateTimeOriginal=2021:03:04 05:06:07", "-SubSecTimeOriginal=25", "-OffsetTimeOriginal=+02:00",
      "-XMP-photoshop:DateCreated=2001:01:01 01:01:01"},
     "20210304_050607"},
    {"xmp.jpg", {"-XMP-photoshop:DateCreated=2020:12:31 23:59:58+01:00", "-IPTC:DateCreated=2000:02:02"},
     "20201231_235958"},
    {"iptc.jpg", {"-IPTC:DateCreated=2019:02:03", "-IPTC:TimeCreated=04:05:06+00:00"}, "20190203_040506"},
    {"digitized.jpg", {"-CreateDate=2018:01:02 03:04:05", "-ModifyDate=2002:02:02 02:02:02"}, "20180102_030405"},
    {"modified.jpg", {"-ModifyDate=2017:06:07 08:09:10"}, "20170607_080910"},
    {"turned.jpg", {"-DateTimeOriginal=2015:05:06 07:08:09", "-Orientation#=6", "-Make=Lumivue", "-Model=Test"},
     "20150506_070809"},
};
constexpr time_t kFileTime = 1467979200;  // 2016-07-08 12:00:00 UTC

class CaptureNames : public BatchRunTest {
protected:
    void SetUp() override {
        BatchRunTest::SetUp();
        for (const DATED_FILE& file : kDatedFiles) {
            CImageDataInfo image;
            fixture::MakePattern(image, 80, 40, 3, 1);
            ImageFile::SAVE_OPTIONS options;
            ASSERT_EQ(fixture::Save(image, Wide(In(file.name)), options), 0);
            std::vector<std::string> args = {"-overwrite_original"};
            args.insert(args.end(), file.tags.begin(), file.tags.end());
            args.push_back(In(file.name));
            ASSERT_TRUE(fixture::RunExifTool(args)) << file.name;
        }
        CImageDataInfo image;
        fixture::MakePattern(image, 80, 40, 3, 1);
        ASSERT_EQ(fixture::Save(image, Wide(In("undated.jpg")), ImageFile::SAVE_OPTIONS()), 0);
        const utimbuf times{kFileTime, kFileTime};
        ASSERT_EQ(utime(In("undated.jpg").c_str(), &times), 0);
    }

    // The files as the list reads them, in table order, undated last.
    std::vector<std::unique_ptr<LVCTRL::THUMB_ITEM>> ListItems() {
        std::vector<std::unique_ptr<LVCTRL::THUMB_ITEM>> items;
        for (const DATED_FILE& file : kDatedFiles) items.push_back(Read(file.name));
        items.push_back(Read("undated.jpg"));
        return items;
    }
    std::unique_ptr<LVCTRL::THUMB_ITEM> Read(const std::string& name) {
        LVCTRL::ThumbItemRefusal why;
        auto item = LVCTRL::ReadThumbItem(Wide(In(name)), why);
        EXPECT_TRUE(item) << name;
        return item;
    }
    // What the dialog's Start hands the run.
    static LVCTRL::BATCH_LIST_FILE ListFileOf(const LVCTRL::THUMB_ITEM& item) {
        LVCTRL::BATCH_LIST_FILE file;
        file.path = item.path;
        const SYSTEMTIME& t = item.capture.local;
        file.year = t.wYear, file.month = t.wMonth, file.day = t.wDay;
        file.hour = t.wHour, file.minute = t.wMinute, file.second = t.wSecond;
        file.width = item.width, file.height = item.height;
        return file;
    }
    // The capture time through the editor's reader, ExifTool's texts included.
    static ImageFile::METADATA_CAPTIME EditorCaptureTime(const std::string& path) {
        ImageFile::IMAGE_FILE_DATA record;
        ImageFile::METADATA_CAPTIME time{};
        EXPECT_EQ(ImageFile::IMAGE_FILE_DATA::ReadImageInfo(record, Wide(path).c_str()), 0) << path;
        EXPECT_TRUE(ImageFile::GetCaptureTime(time, record)) << path;
        return time;
    }
    // What the editor shows of a file's metadata, ExifTool's texts included.
    static ImageFile::METADATA_DISPLAY_MAPS DisplayTexts(const std::string& path) {
        ImageFile::IMAGE_FILE_DATA record;
        EXPECT_EQ(ImageFile::IMAGE_FILE_DATA::ReadImageInfo(record, Wide(path).c_str()), 0) << path;
        return record.displayTexts;
    }

    // Converts the files to JPEG named "$Y$M$D_$h$m$s"; the run's lines.
    std::vector<std::wstring> Convert(const std::vector<LVCTRL::BATCH_LIST_FILE>& files) {
        params_.output.folder = Wide(Out());
        params_.output.filename = L"$Y$M$D_$h$m$s";
        params_.output.format.file_type = 1;
        return RunFiles(params_, files);
    }

    LVCTRL::CBatchParams params_;
};

TEST_F(CaptureNames, TheListReadsEachDateAsTheEditorDoesAndTheNamesFollowIt) {
    const auto items = ListItems();
    ASSERT_EQ(items.size(), kDatedFiles.size() + 1);
    std::vector<LVCTRL::BATCH_LIST_FILE> files;
    for (size_t i = 0; i < items.size(); ++i) {
        ASSERT_TRUE(items[i]);
        const std::string path = Narrow(items[i]->path);
        const ImageFile::METADATA_CAPTIME reference = EditorCaptureTime(path);
        EXPECT_TRUE(items[i]->capture == reference) << path;
        EXPECT_EQ(items[i]->capture.hasZone, reference.hasZone) << path;
        EXPECT_EQ(items[i]->capture.local.wMilliseconds, reference.local.wMilliseconds) << path;
        files.push_back(ListFileOf(*items[i]));
    }
    // The turned file is listed upright.
    EXPECT_EQ(items[5]->width, 40);
    EXPECT_EQ(items[5]->height, 80);

    EXPECT_TRUE(Convert(files).empty());
    std::vector<std::string> expected;
    for (const DATED_FILE& file : kDatedFiles) expected.push_back(std::string(file.expected) + ".jpg");
    expected.push_back("20160708_" + [] {
        char clock[16];
        const time_t t = kFileTime;
        strftime(clock, sizeof clock, "%H%M%S", localtime(&t));
        return std::string(clock);
    }() + ".jpg");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesUnder(Out()), expected);

    // The metadata went along: each output reads the input's capture time, camera and
    // date tags, IPTC and XMP texts.
    for (size_t i = 0; i < kDatedFiles.size(); ++i) {
        const std::string in = In(kDatedFiles[i].name), out = Out(std::string(kDatedFiles[i].expected) + ".jpg");
        SCOPED_TRACE(out);
        EXPECT_TRUE(EditorCaptureTime(out) == EditorCaptureTime(in));
        const ImageFile::METADATA_DISPLAY_MAPS before = DisplayTexts(in), after = DisplayTexts(out);
        for (unsigned short tag : {271, 272, 36867, 36868, 36881, 37521, 306}) {
            const auto a = before.tags.find(tag), b = after.tags.find(tag);
            EXPECT_EQ(a == before.tags.end() ? L"" : a->second, b == after.tags.end() ? L"" : b->second) << tag;
        }
        EXPECT_EQ(after.iptc, before.iptc);
        EXPECT_EQ(after.xmp, before.xmp);
    }
}

// ExifTool run through a script that keeps a copy of every block it is sent.
class LoggedExifTool {
public:
    explicit LoggedExifTool(const std::string& folder) : log_(folder + "/exiftool.log") {
        const std::string script = folder + "/exiftool-logged";
        std::ofstream(script) << "#!/bin/sh\ntee -a '" << log_ << "' | exec exiftool \"$@\"\n";
        chmod(script.c_str(), 0700);
        ImageFile::ExifTool::Shutdown();
        ImageFile::ExifToolSettings settings;
        settings.tool = script;
        ImageFile::ExifTool::UseSettings(settings);
        started_ = ImageFile::ExifTool::Start();
    }
    ~LoggedExifTool() {
        ImageFile::ExifTool::Shutdown();
        ImageFile::ExifTool::UseSettings(ImageFile::ExifToolSettings());
    }
    bool Started() const { return started_; }
    // The display texts' query, seen since the last call.
    bool AskedForDisplayTexts() {
        std::ifstream in(log_);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const bool asked = text.find("-LensID", seen_) != std::string::npos;
        seen_ = text.size();
        return asked;
    }

private:
    std::string log_;
    size_t seen_ = 0;
    bool started_ = false;
};

TEST_F(CaptureNames, NeitherTheListNorAConversionAsksExifToolForDisplayTexts) {
    LoggedExifTool tool(folder_.Path("temp"));
    ASSERT_TRUE(tool.Started());
    std::vector<LVCTRL::BATCH_LIST_FILE> files;
    for (const auto& item : ListItems()) {
        ASSERT_TRUE(item);
        files.push_back(ListFileOf(*item));
    }
    EXPECT_TRUE(Convert(files).empty());
    EXPECT_FALSE(tool.AskedForDisplayTexts());
    EXPECT_EQ(FilesUnder(Out()).size(), files.size());
    // The editor's reader still asks.
    EditorCaptureTime(In("xmp.jpg"));
    EXPECT_TRUE(tool.AskedForDisplayTexts());
}

}  // namespace
}  // namespace batch_test
