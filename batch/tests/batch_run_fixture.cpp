/*
 * Supplies the batch tests with input files, a sink and host that record a run, and checks on what
 * the run left behind. Tests write photos into the temporary folder, describe them as list
 * entries, run a pass and then look at the lines, tags, sizes and file names. Runs may report from
 * several threads, so the sink's methods change its records under one mutex. SetUp has to come
 * first, since it creates the folders and starts ExifTool, which the photo writer and the tag
 * reader need.
 */
#include "batch/tests/batch_run_fixture.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>

#include <algorithm>

#include "imagefile/exiftool.h"
#include "imagefile/image_writer.h"
#include "imagefile/library_settings.h"
#include "imagefile/tests/image_file_fixture.h"
#include "imageprocess/builtin_profiles.h"
#include "platform/window/wnd_constants.h"
#include "utils/replace_journal.h"
#include "utils/text_functions.h"

namespace batch_test {

namespace fs = std::filesystem;

// The map is empty when ExifTool fails or its output holds no object. Should a name occur twice,
// the later value wins.
std::map<std::string, std::string> Tags(const std::string& path) {
    const char* args[] = {"-j", "-G1", "-a", path.c_str()};
    std::string json;
    std::map<std::string, std::string> tags;
    if (!ImageFile::ExecuteExifTool(4, args, &json)) return tags;
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    const rapidjson::Value* root = &doc;
    // ExifTool's JSON is an array with one object per file, and only one file was asked for.
    if (doc.IsArray() && doc.Size() > 0) root = &doc[0];
    if (!root->IsObject()) return tags;
    for (auto it = root->MemberBegin(); it != root->MemberEnd(); ++it) {
        if (it->value.IsString()) {
            tags[it->name.GetString()] = it->value.GetString();
            continue;
        }
        // Numbers and other non-text values are printed back as JSON, so a number 8 becomes the
        // text "8".
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        it->value.Accept(writer);
        tags[it->name.GetString()] = text.GetString();
    }
    return tags;
}

// A placeholder instead of an empty text keeps an absent tag apart from an empty one in a failed
// comparison.
std::string TagText(const std::map<std::string, std::string>& tags, const char* name) {
    const auto it = tags.find(name);
    return it == tags.end() ? "<missing>" : it->second;
}

bool RecordingSink::IsStopRequested() {
    std::lock_guard<std::mutex> hold(lock);
    // Once true, the stop stays and `stop_when` is not asked again. It is called with the lock
    // held, so it must not call the sink or take the lock itself.
    if (!stop && stop_when) stop = stop_when(steps);
    return stop;
}

void RecordingSink::ItemStarted(int index, int, int, const std::wstring&) {
    {
        // The lock ends with this block, before `on_started` is called, so that callback may use
        // the sink or wait without holding up other threads' reports. A repeated start of the same
        // item returns early and does not call it again.
        std::lock_guard<std::mutex> hold(lock);
        if (std::find(started.begin(), started.end(), index) != started.end()) return;
        started.push_back(index);
    }
    if (on_started) on_started(index);
}

void RecordingSink::ItemStep(int) {
    std::lock_guard<std::mutex> hold(lock);
    ++steps;
}

void RecordingSink::ItemFinished(int index, bool ok) {
    std::lock_guard<std::mutex> hold(lock);
    finished.emplace_back(index, ok);
}

void RecordingSink::AddMessage(const std::wstring& line) {
    std::lock_guard<std::mutex> hold(lock);
    messages.push_back(line);
}

// Each pass gets a fresh sink, and its records are stored before the hooks run. With `retries` at
// 1, the first pass leaves one entry, which is not above 1, so `before_retry` runs and IDRETRY is
// returned; the second leaves two and returns IDOK.
int FakeHost::RunPass(LVCTRL::BATCH_RUN& run) {
    RecordingSink sink;
    LVCTRL::RunBatchTask(run, sink, nullptr);
    pass_messages.push_back(sink.messages);
    pass_started.push_back(sink.started);
    if (after_first_pass && pass_messages.size() == 1) after_first_pass();
    if (static_cast<int>(pass_messages.size()) > retries) return IDOK;
    if (before_retry) before_retry();
    return IDRETRY;
}

// The run keeps a pointer to `params`, and its items must be built before the task starts.
std::vector<std::wstring> RunFiles(const LVCTRL::CBatchParams& params,
                                   const std::vector<LVCTRL::BATCH_LIST_FILE>& files) {
    LVCTRL::BATCH_RUN run;
    run.params = &params;
    LVCTRL::BuildBatchItems(params, files, run);
    RecordingSink sink;
    LVCTRL::RunBatchTask(run, sink, nullptr);
    return sink.messages;
}

void TurnAndResize(LVCTRL::CBatchParams& params, int rotate, int longEdge) {
    params.basic_edit.rotate_flip_enable = true;
    params.basic_edit.rotate = rotate;
    params.basic_edit.resize_enable = true;
    params.basic_edit.resize.mode = 1;
    params.basic_edit.resize.unit = 0;
    params.basic_edit.resize.value = longEdge;
}

void BatchRunTest::SetUp() {
    ASSERT_FALSE(folder_.Path().empty());
    // The folders must exist before the temporary folder and the journal are pointed into them.
    for (const char* sub : {"in", "out", "temp", "data"}) fs::create_directory(folder_.Path(sub));
    ImageProcess::ColorProfile::InitBuiltinProfiles();
    ImageFile::SetTempFolder(Wide(folder_.Path("temp")).c_str());
    replace_journal::SetJournalPath(folder_.Path("data/replace.journal"));
    ASSERT_TRUE(ImageFile::ExifTool::Start());
}

// ExifTool is stopped first, while the temporary folder is still set and on disk; the folder
// member goes only after this.
void BatchRunTest::TearDown() {
    ImageFile::ExifTool::Shutdown();
    ImageFile::SetTempFolder(nullptr);
}

std::wstring Wide(const std::string& path) {
    std::wstring wide;
    Utf8ToWide(path, wide);
    return wide;
}

std::string Narrow(const std::wstring& path) {
    std::string bytes;
    WideToUtf8(path, bytes);
    return bytes;
}

// The picture is saved first and tagged afterwards. Overwriting in place matters, as ExifTool
// would otherwise leave a backup copy beside the input, which would turn up in file listings. A
// failed assertion leaves only this helper, not the calling test.
void BatchRunTest::WriteJpeg(const std::string& path, int w, int h, const std::string& dateTime) {
    CImageDataInfo image;
    fixture::MakePattern(image, w, h, 3, 1);
    ImageFile::SAVE_OPTIONS options;
    options.quality = 90;
    ASSERT_EQ(fixture::Save(image, Wide(path), options), 0);
    ASSERT_TRUE(fixture::RunExifTool({"-overwrite_original", "-Make=Lumivue", "-Model=Test Camera",
                                      "-DateTimeOriginal=" + dateTime, "-GPSLatitude=48.5", "-GPSLatitudeRef=N",
                                      "-GPSLongitude=9.1", "-GPSLongitudeRef=E", path}));
}

void BatchRunTest::WritePngWithAlpha(const std::string& path, int w, int h) {
    CImageDataInfo image;
    fixture::MakePattern(image, w, h, 4, 1);
    ImageFile::SAVE_OPTIONS options;
    options.container = ImageFile::GUID_ContainerFormatPng;
    ASSERT_EQ(fixture::Save(image, Wide(path), options), 0);
}

LVCTRL::BATCH_LIST_FILE BatchRunTest::ListFile(const std::string& path, int year, int month, int day, int hour,
                                               int minute, int second) const {
    LVCTRL::BATCH_LIST_FILE file;
    file.path = Wide(path);
    file.year = year, file.month = month, file.day = day, file.hour = hour, file.minute = minute;
    file.second = second;
    ImageFile::IMAGE_FILE_DATA record;
    // If the file can't be read, the entry keeps its default size, and the test still gets its
    // path and date.
    if (ImageFile::IMAGE_FILE_DATA::ReadImageInfo(record, file.path.c_str()) == 0) {
        file.width = record.width;
        file.height = record.height;
    }
    return file;
}

std::vector<std::string> BatchRunTest::FilesUnder(const std::string& folder) {
    std::vector<std::string> files;
    // Read while a run may still write (and rename away) its working files: a file gone
    // between the listing and the look at it is not an error.
    std::error_code ignored;
    // With an error code nothing is thrown: a missing folder gives an empty list, and a failed
    // step ends the walk.
    for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        if (it->is_regular_file(ignored)) files.push_back(it->path().lexically_relative(folder).string());
    // Directory order is unspecified, so sorting is what lets tests compare whole lists.
    std::sort(files.begin(), files.end());
    return files;
}

void BatchRunTest::ExpectNoWorkingFiles() const {
    for (const std::string& file : FilesUnder(folder_.Path())) {
        // The journal lives in data/ and may stay there after a run, so that folder is left out.
        if (file.rfind("data/", 0) == 0) continue;
        const std::string name = fs::path(file).filename().string();
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix, while the two checks below look anywhere in the name.
        EXPECT_NE(name.rfind(".lumivue-", 0), 0u) << file;
        EXPECT_EQ(name.find("_exiftool_tmp"), std::string::npos) << file;
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << file;
    }
}

// The size comes from the decoded pixels, not from the record, and `w` and `h` stay untouched on
// failure.
bool BatchRunTest::Decode(const std::string& path, ImageFile::IMAGE_FILE_DATA& record, int& w, int& h) {
    CImageDataInfo image;
    if (ImageFile::IMAGE_FILE_DATA::LoadWicImage(record, image, Wide(path).c_str(), 1, nullptr) != 0) return false;
    w = image.width;
    h = image.height;
    return true;
}

}  // namespace batch_test
