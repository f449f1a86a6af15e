// What the batch run's suites share: a folder with inputs, outputs and our temporary
// folder and journal; real photos written by the image writer (with EXIF through
// ExifTool); a progress sink that records what the task reports and can ask to stop;
// and a start host that answers the start's questions as a test says.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "batch/batch_params.h"
#include "batch/batch_start.h"
#include "batch/batch_task.h"
#include "imagefile/image_file.h"
#include "utils/tests/temp_folder.h"

namespace batch_test {

class RecordingSink : public LVCTRL::IBatchProgressSink {
public:
    bool IsStopRequested() override;
    void ItemStarted(int index, int count, int steps, const std::wstring& inputPath) override;
    void ItemStep(int index) override;
    void ItemFinished(int index, bool ok) override;
    void AddMessage(const std::wstring& line) override;

    // Asked at every stop check with the steps reported so far; true stops the run.
    std::function<bool(int steps)> stop_when;
    // Called when an item begins, on its thread, before anything of it is written.
    std::function<void(int index)> on_started;
    std::mutex lock;
    std::vector<std::wstring> messages;
    std::vector<int> started;                  // items, once each, in the order they began
    std::vector<std::pair<int, bool>> finished;
    int steps = 0;
    bool stop = false;
};

class RecordingNotice : public LVCTRL::IBatchFileDoneNotice {
public:
    void FileDone(const std::wstring& inputPath) override {
        std::lock_guard<std::mutex> hold(lock);
        done.push_back(inputPath);
    }
    std::mutex lock;
    std::vector<std::wstring> done;
};

class FakeHost : public LVCTRL::IBatchStartHost {
public:
    bool AskCreateFolder(const std::wstring&) override { ++create_asked; return create_answer; }
    void ShowFolderError(const std::wstring& text) override { folder_errors.push_back(text); }
    int AskOverwrite(const std::vector<std::wstring>& existing) override {
        overwrite_asked.push_back(existing);
        return overwrite_choice;
    }
    bool AskReplaceOriginals(const std::vector<std::wstring>& originals) override {
        originals_asked.push_back(originals);
        return replace_answer;
    }
    int RunPass(LVCTRL::BATCH_RUN& run) override;
    void OpenFolders(const std::vector<std::wstring>& open, const std::vector<std::wstring>& named) override {
        opened = open;
        only_named = named;
    }

    bool create_answer = true;
    int overwrite_choice = 1;
    bool replace_answer = false;
    int retries = 0;  // passes to ask again after the first
    std::function<void()> before_retry;
    std::function<void()> after_first_pass;
    int create_asked = 0;
    std::vector<std::wstring> folder_errors;
    std::vector<std::vector<std::wstring>> overwrite_asked, originals_asked;
    std::vector<std::wstring> opened, only_named;
    std::vector<std::vector<std::wstring>> pass_messages;  // each pass's lines
    std::vector<std::vector<int>> pass_started;
};

// Paths between UTF-8 and the system's wide strings.
std::wstring Wide(const std::string& path);
std::string Narrow(const std::wstring& path);

// Tags read back through ExifTool, "group:tag" -> text (numbers as their JSON text).
std::map<std::string, std::string> Tags(const std::string& path);
std::string TagText(const std::map<std::string, std::string>& tags, const char* name);

// One pass over the files with these parameters, without the start's questions; its lines.
std::vector<std::wstring> RunFiles(const LVCTRL::CBatchParams& params,
                                   const std::vector<LVCTRL::BATCH_LIST_FILE>& files);

// The basic edits: a quarter turn (1 counter-clockwise, 2 clockwise) and a long edge in pixels.
void TurnAndResize(LVCTRL::CBatchParams& params, int rotate, int longEdge);

class BatchRunTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string In(const std::string& name = "") const { return folder_.Path("in") + (name.empty() ? "" : "/" + name); }
    std::string Out(const std::string& name = "") const {
        return folder_.Path("out") + (name.empty() ? "" : "/" + name);
    }

    // A JPEG of a pattern (w x h, sRGB) with camera EXIF: DateTimeOriginal as given.
    void WriteJpeg(const std::string& path, int w, int h, const std::string& dateTime = "2023:07:04 10:20:30");
    // A PNG of 4 channels with alpha.
    void WritePngWithAlpha(const std::string& path, int w, int h);
    // A list entry for a file with that capture time and its decoded size.
    LVCTRL::BATCH_LIST_FILE ListFile(const std::string& path, int year = 2023, int month = 7, int day = 4, int hour = 10,
                                     int minute = 20, int second = 30) const;

    // Every regular file under the folder (relative paths), sorted.
    static std::vector<std::string> FilesUnder(const std::string& folder);
    // No working file of ours or tool's temporary anywhere under the test's folder.
    void ExpectNoWorkingFiles() const;
    // Decodes an output; its record and size.
    static bool Decode(const std::string& path, ImageFile::IMAGE_FILE_DATA& record, int& w, int& h);

    TempFolder folder_;
};

}  // namespace batch_test
