// What the metadata writer's tests share: a folder of photos with our temporary folder and
// journal beside it, edit sets built in one line, and the file's tags read back through
// exiftool.
#pragma once

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "imagefile/exiftool.h"
#include "imagefile/file_formats.h"
#include "imagefile/image_file.h"
#include "imagefile/library_settings.h"
#include "imagefile/metadata_edit.h"
#include "imagefile/metadata_writer.h"
#include "imagefile/tests/test_exiftool_images.h"
#include "tests/support/child_test.h"
#include "utils/replace_journal.h"

namespace metawriter_test {

using namespace ImageFile;

inline std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Every tag of the file read back through exiftool, keyed "group:tag" (-G1), all
// duplicates kept.
inline rapidjson::Document ReadBack(const std::string& path) {
    const char* args[] = {"-j", "-G1", "-a", path.c_str()};
    std::string json;
    rapidjson::Document doc;
    if (!ExecuteExifTool(4, args, &json)) json = "{}";
    doc.Parse(json.c_str());
    return doc;
}

// The tag as text: a string, or list items joined with "|".
inline std::string Tag(const rapidjson::Document& doc, const char* name) {
    if (!doc.IsObject() || !doc.HasMember(name)) return "<missing>";
    const rapidjson::Value& v = doc[name];
    if (v.IsString()) return v.GetString();
    if (v.IsArray()) {
        std::string joined;
        for (const auto& item : v.GetArray()) joined += (joined.empty() ? "" : "|") + std::string(item.GetString());
        return joined;
    }
    return "<not text>";
}

class Edits {
public:
    Edits() { CreateMetadataModifyItems(items); }
    ~Edits() { DeleteMetadataModifyItems(items); }

    Edits& Text(int index, const wchar_t* text) {
        auto* item = static_cast<MetadataModifyString*>(items[index]);
        item->value->SetText(text);
        item->deleteField = item->value->text.empty();
        item->enabled = true;
        return *this;
    }
    // Sets date and time of day, and the zone unless it is `kNoZone`.
    static constexpr int kNoZone = 10000;
    Edits& CaptureTime(int year, int month, int day, int hour, int minute, int second, int zone) {
        auto* item = static_cast<MetadataModifyCapTime*>(items[MODIFY_CAPTIME]);
        item->change.flags = CAPTIME_SET_DATE | CAPTIME_CHANGE_TIME | (zone == kNoZone ? 0 : CAPTIME_SET_ZONE);
        item->change.setTime = true;
        item->change.dateTime.wYear = static_cast<WORD>(year);
        item->change.dateTime.wMonth = static_cast<WORD>(month);
        item->change.dateTime.wDay = static_cast<WORD>(day);
        item->change.dateTime.wHour = static_cast<WORD>(hour);
        item->change.dateTime.wMinute = static_cast<WORD>(minute);
        item->change.dateTime.wSecond = static_cast<WORD>(second);
        item->change.zone = zone == kNoZone ? 0 : zone;
        item->enabled = true;
        return *this;
    }

    // Shifts the capture time by `minutes`.
    Edits& ShiftTime(int minutes) {
        auto* item = static_cast<MetadataModifyCapTime*>(items[MODIFY_CAPTIME]);
        item->change.flags = CAPTIME_CHANGE_TIME;
        item->change.setTime = false;
        item->change.shift = minutes;
        item->enabled = true;
        return *this;
    }

    MetadataModifyItems items{};
};

// Runs exiftool with the arguments; true when it answered.
inline bool RunTool(std::vector<const char*> args) {
    std::string answer;
    return ExecuteExifTool(static_cast<int>(args.size()), args.data(), &answer);
}

class MetadataWriter : public ::testing::Test {
protected:
    void SetUp() override {
        char base[] = "/tmp/lv_metadata_writer_XXXXXX";
        ASSERT_NE(mkdtemp(base), nullptr);
        base_ = base;
        ASSERT_EQ(chmod(base_.c_str(), 0755), 0);  // reachable for a user without rights
        dir_ = base_ + "/photos";
        temp_ = base_ + "/temp";
        data_ = base_ + "/data";
        for (const std::string* folder : {&dir_, &temp_, &data_}) ASSERT_EQ(mkdir(folder->c_str(), 0755), 0);
        journal_ = data_ + "/replace.journal";
        SetTempFolder(Wide(temp_).c_str());
        replace_journal::SetJournalPath(journal_);
        ASSERT_TRUE(ExifTool::Start());
    }
    void TearDown() override {
        ExifTool::Shutdown();
        SetTempFolder(nullptr);
        replace_journal::SetJournalPath("");
        std::filesystem::remove_all(base_);
    }

    std::string MakeImage(const std::string& name) {
        const std::string path = dir_ + "/" + name;
        const std::string ext = name.substr(name.rfind('.') + 1);
        bool ok = ext == "jpg"    ? testimages::WriteJpeg(path)
                  : ext == "png"  ? testimages::WritePng(path)
                  : ext == "heic" ? testimages::WriteHeic(path)
                  : ext == "gif"  ? testimages::WriteGif(path)
                                  : testimages::WriteTiff(path);
        EXPECT_TRUE(ok) << path;
        return path;
    }

    // The names in a folder (the photos' by default), sorted.
    std::vector<std::string> Listing(const std::string& folder = "") {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder.empty() ? dir_ : folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // No working copy or backup anywhere, and no record of one.
    void ExpectNothingOfOursLeft() {
        for (const std::string& name : Listing()) EXPECT_EQ(name.find(".lumivue-"), std::string::npos) << name;
        EXPECT_TRUE(Listing(temp_).empty());
        EXPECT_FALSE(std::filesystem::exists(journal_));
    }

    // A stand-in for exiftool (base_/tool) that answers the start-up block and runs the
    // shell `action` for each numbered block; the block's last argument, the file, is in
    // $last and its number in $n.
    std::string MakeFakeTool(const std::string& action) {
        const std::string tool = base_ + "/tool";
        std::ofstream(tool) << "#!/bin/sh\n"
                               "while IFS= read -r line; do\n"
                               "  case \"$line\" in\n"
                               "    -execute) echo '{ready}';;\n"
                               "    -execute*) n=${line#-execute}; "
                            << action
                            << ";;\n"
                               "    *) last=$line;;\n"
                               "  esac\n"
                               "done\n";
        chmod(tool.c_str(), 0700);
        return tool;
    }

    // Runs `body` in a child whose ExifTool starts writing its own file beside the file it
    // rewrites and then hangs, and kills the child once that file is there, as a crash
    // would. No other thread may run (ExifTool shut down). True when the file appeared.
    bool KillWhileToolWrites(const std::function<void()>& body) {
        const std::string tool =
            MakeFakeTool("printf partial > \"${last}_exiftool_tmp\"; while read -r rest; do :; done; exit");
        test_support::WaitForOtherThreadsToEnd();
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            setenv("LUMIVUE_EXIFTOOL", tool.c_str(), 1);
            body();
            _exit(0);
        }
        if (child < 0) return false;
        bool writing = false;
        for (int wait = 0; wait < 1000 && !writing; ++wait) {
            for (const std::string& name : Listing())
                writing = writing || name.find("_exiftool_tmp") != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        return writing;
    }

    // `exifDateTime`, when given, is the capture time the record was read with (EXIF
    // DateTimeOriginal); otherwise its texts hold none and the file time serves.
    int Write(const std::string& path, const Edits& edits, unsigned exclusions = 0, bool temp_copy = true,
              const std::function<void(int, int)>& progress = nullptr, METADATA_WRITE_REPORT* report = nullptr,
              const wchar_t* exifDateTime = nullptr) {
        IMAGE_FILE_DATA record;
        record.path = Wide(path);
        GetFileLastWriteTime(record.lastWriteTime, record.path.c_str());
        if (exifDateTime) record.displayTexts.tags[36867] = exifDateTime;
        return IMAGE_FILE_DATA::WriteMetadataModifications(record, edits.items, exclusions, temp_copy,
                                                           progress, report);
    }

    // Shifts the capture time of the file as ReadImageInfo reads it; the writer's result.
    int ShiftAsRead(const std::string& path, int minutes) {
        IMAGE_FILE_DATA record;
        if (IMAGE_FILE_DATA::ReadImageInfo(record, Wide(path).c_str()) != ERR_NONE) return -100;
        Edits shift;
        shift.ShiftTime(minutes);
        return IMAGE_FILE_DATA::WriteMetadataModifications(record, shift.items, 0, true, nullptr, nullptr);
    }

    std::string base_, dir_, temp_, data_, journal_;
};

}  // namespace metawriter_test
