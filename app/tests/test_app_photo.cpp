// The real program with a photo, driven through its automation socket as the menus,
// shortcuts and panels drive it: with 24 megapixels open, rotate, undo, redo, automatic
// white balance, save in place with its question, save as through the save-options
// dialog, and the question when a changed photo is closed; the regional step's masks.
#include <gtest/gtest.h>
#include <signal.h>

#include <QColor>
#include <QImage>
#include <QImageReader>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/tests/editor_await.h"
#include "app/tests/editor_process.h"
#include "editor/history_operations.h"
#include "ui/framework/language_files.h"
#include "utils/dictionary.h"
#include "utils/tests/temp_folder.h"
#include "utils/text_functions.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Utf8Text(const wchar_t* key) {
    std::string out;
    WideToUtf8(localization::dictionary::LookupText(key), out);
    return out;
}

// The photo whose save a close or a signal interrupts.
const QSize kLargeSize(12000, 8000);

class EditorPhoto : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadLanguageFiles(LUMIVUE_DICT_DIR); }

    // A 24-MP job takes a while.
    static rapidjson::Document Await(EditorProcess& editor, const std::function<bool(const rapidjson::Document&)>& ready,
                                     int seconds = 60, std::source_location where = std::source_location::current()) {
        return AwaitDump(editor, ready, seconds, where);
    }
    static int HistoryRows(const rapidjson::Document& d) { return int(d["state"]["history"].Size()); }
    static int Index(const rapidjson::Document& d) { return d["state"]["history_index"].GetInt(); }
    static bool Dialog(const rapidjson::Document& d) { return d["dialog"].IsObject(); }
    static std::string Message(const rapidjson::Document& d) {
        return d["dialog"].IsObject() && d["dialog"].HasMember("message") ? d["dialog"]["message"].GetString() : "";
    }
    static bool Idle(const rapidjson::Document& d) { return !Dialog(d) && d["window"]["enabled"].GetBool(); }
    // The mask list as "number name [hidden]", the current one marked '*'.
    static std::string Masks(const rapidjson::Document& d) {
        std::string out;
        const auto& state = d["state"];
        for (const auto& m : state["masks"].GetArray()) {
            if (!out.empty()) out += "; ";
            if (m["number"].GetInt() == state["current_mask"].GetInt()) out += "*";
            out += std::to_string(m["number"].GetInt()) + " " + m["name"].GetString();
            if (!m["shown"].GetBool()) out += " hidden";
        }
        return out;
    }
    static std::string LastRow(const rapidjson::Document& d) {
        const auto& rows = d["state"]["history"];
        const auto& row = rows[rows.Size() - 1];
        return std::string(row["text"].GetString()) + "|" + row["value"].GetString();
    }

    // A JPEG with a warm cast.
    static bool WriteWarmPhoto(const std::string& path, int width, int height) {
        QImage image(width, height, QImage::Format_RGB888);
        for (int y = 0; y < height; ++y) {
            uchar* row = image.scanLine(y);
            for (int x = 0; x < width; ++x) {
                row[3 * x] = uchar(80 + x / 40 % 150), row[3 * x + 1] = uchar(60 + y / 40 % 150), row[3 * x + 2] = uchar(50);
            }
        }
        return image.save(QString::fromStdString(path), "JPG", 90);
    }

    // A 96-MP photo opened and changed (automatic white balance), then Save As to `copy`
    // through the save-options dialog; returns once the save's job runs (the window
    // disabled under its progress popup, no dialog). The photo is that large so that the
    // save's render outlasts the wait before the popup, which a 48-MP render no longer
    // always does.
    void StartSavingALargePhoto(EditorProcess& editor, const std::string& copy) {
        const std::string photo = home_.Path("quay.jpg");
        ASSERT_TRUE(WriteWarmPhoto(photo, kLargeSize.width(), kLargeSize.height()));
        ASSERT_TRUE(editor.DumpWithWindow().IsObject());
        editor.Request("file " + photo);
        editor.Request("command 100");
        Await(editor, [](const auto& d) { return d["state"]["edit_step"].GetInt() == 0 && Idle(d); }, 120);
        editor.Request("command 239");  // automatic white balance
        Await(editor, [](const auto& d) { return d["state"]["modified"].GetBool() && Idle(d); });
        editor.Request("file " + copy);
        editor.Request("command 103");
        Await(editor, Dialog);
        editor.Request("dialog 1018");  // Save
        Await(editor, [](const auto& d) { return !Dialog(d) && !d["window"]["enabled"].GetBool(); });
    }

    TempFolder home_;
};

TEST_F(EditorPhoto, OpenEditUndoSaveAndCloseA24MegapixelPhoto) {
    // A 6000 x 4000 JPEG with a warm cast.
    const std::string photo = home_.Path("harbour.jpg");
    ASSERT_TRUE(WriteWarmPhoto(photo, 6000, 4000));
    const auto original_size = fs::file_size(photo);

    EditorProcess editor(home_.Path(), {});
    ASSERT_TRUE(editor.DumpWithWindow().IsObject());
    editor.Request("file " + photo);
    editor.Request("command 100");  // File > Open (Ctrl+O)
    rapidjson::Document d = Await(editor, [](const auto& d) { return d["state"]["edit_step"].GetInt() == 0; });
    EXPECT_EQ(std::string(d["state"]["open_file"].GetString()), photo);
    EXPECT_EQ(d["state"]["image"]["width"].GetInt(), 6000);
    EXPECT_FALSE(d["state"]["modified"].GetBool());

    editor.Request("command 212");  // rotate right
    d = Await(editor, [](const auto& d) { return HistoryRows(d) == 2 && Idle(d); });
    EXPECT_EQ(d["state"]["image"]["width"].GetInt(), 4000);
    EXPECT_TRUE(d["state"]["modified"].GetBool());
    editor.Request("command 200");  // undo
    d = Await(editor, [](const auto& d) { return Index(d) == 0 && Idle(d); });
    EXPECT_EQ(d["state"]["image"]["width"].GetInt(), 6000);
    editor.Request("command 201");  // redo
    d = Await(editor, [](const auto& d) { return Index(d) == 1 && Idle(d); });
    EXPECT_EQ(d["state"]["image"]["width"].GetInt(), 4000);

    editor.Request("command 239");  // automatic white balance
    d = Await(editor, [](const auto& d) { return HistoryRows(d) == 3; });
    EXPECT_NE(d["state"]["image"]["temp"].GetInt(), 0);
    EXPECT_EQ(std::string(d["state"]["history"][2]["text"].GetString()),
              Utf8Text(L"IDS_WHITEBALANCE") + ": " + Utf8Text(L"IDS_AUTO"));

    editor.Request("command 102");  // save in place: one question
    d = Await(editor, Dialog);
    EXPECT_EQ(Message(d).rfind(Utf8Text(L"IDS_MSG_OVERWRITE_FILE"), 0), 0u);
    editor.Request("dialog 6");  // Yes
    d = Await(editor, [](const auto& d) { return !d["state"]["modified"].GetBool() && Idle(d); });
    EXPECT_NE(fs::file_size(photo), original_size);

    // Save as through the save-options dialog, into a file named for the test.
    editor.Request("command 213");  // flip: changed again
    Await(editor, [](const auto& d) { return HistoryRows(d) == 4 && Idle(d); });
    const std::string copy = home_.Path("harbour-copy.jpg");
    editor.Request("file " + copy);
    editor.Request("command 103");
    d = Await(editor, Dialog);
    editor.Request("dialog 1018");  // Save
    d = Await(editor, [](const auto& d) { return !d["state"]["modified"].GetBool() && Idle(d); });
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_EQ(std::string(d["state"]["open_file"].GetString()), copy);

    // Closing a changed photo asks; Cancel keeps it, No closes it.
    editor.Request("command 214");
    Await(editor, [](const auto& d) { return HistoryRows(d) == 5 && Idle(d); });
    editor.Request("command 104");
    d = Await(editor, Dialog);
    EXPECT_EQ(Message(d), Utf8Text(L"IDS_MSG_UNSAVE_WARNING"));
    editor.Request("dialog 2");  // Cancel
    d = Await(editor, [](const auto& d) { return !Dialog(d); });
    EXPECT_EQ(d["state"]["edit_step"].GetInt(), 0);
    editor.Request("command 104");
    Await(editor, Dialog);
    editor.Request("dialog 7");  // No
    d = Await(editor, [](const auto& d) { return d["state"]["edit_step"].GetInt() == -1; });
    editor.Request("command 107");
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!editor.Exited() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(editor.Exited());
}

TEST_F(EditorPhoto, NewRenameHideAndUndoInTheRegionalStep) {
    const std::string photo = home_.Path("meadow.jpg");
    {
        QImage image(320, 240, QImage::Format_RGB888);
        image.fill(QColor(90, 140, 60));
        ASSERT_TRUE(image.save(QString::fromStdString(photo), "JPG", 90));
    }
    EditorProcess editor(home_.Path(), {});
    ASSERT_TRUE(editor.DumpWithWindow().IsObject());
    editor.Request("file " + photo);
    editor.Request("command 100");
    Await(editor, [](const auto& d) { return d["state"]["edit_step"].GetInt() == 0; });

    editor.Request("command 207");  // the regional step
    rapidjson::Document d = Await(editor, [](const auto& d) { return d["state"]["edit_step"].GetInt() == 1; });
    EXPECT_EQ(Masks(d), "*1 Mask - 1");
    EXPECT_FALSE(d["state"]["modified"].GetBool());

    editor.Request("command 242");  // new mask
    d = Await(editor, [](const auto& d) { return HistoryRows(d) == 2; });
    EXPECT_EQ(Masks(d), "1 Mask - 1; *2 Mask - 2");
    EXPECT_EQ(LastRow(d), Utf8Text(L"IDS_OPERATION_MASK_NEW") + "|");
    EXPECT_TRUE(d["state"]["modified"].GetBool());

    editor.Request("mask " + std::to_string(HISTORY_MASK_RENAME) + " Sky and trees");
    d = Await(editor, [](const auto& d) { return HistoryRows(d) == 3; });
    EXPECT_EQ(Masks(d), "1 Mask - 1; *2 Sky and trees");
    EXPECT_EQ(LastRow(d), Utf8Text(L"IDS_OPERATION_MASK_RENAME") + "|Sky and trees");

    editor.Request("mask " + std::to_string(HISTORY_MASK_HIDE));
    d = Await(editor, [](const auto& d) { return HistoryRows(d) == 4; });
    EXPECT_EQ(Masks(d), "1 Mask - 1; *2 Sky and trees hidden");
    EXPECT_EQ(LastRow(d), Utf8Text(L"IDS_OPERATION_MASK_HIDE") + "|Sky and trees");

    editor.Request("command 200");  // undo
    d = Await(editor, [](const auto& d) { return d["state"]["history_index"].GetInt() == 2; });
    EXPECT_EQ(Masks(d), "1 Mask - 1; *2 Sky and trees");
    EXPECT_EQ(HistoryRows(d), 4);

    // A feather with no region records nothing and says so.
    d = editor.Request("mask " + std::to_string(HISTORY_MASK_FEATHER));
    EXPECT_TRUE(d.HasMember("error"));
    EXPECT_EQ(HistoryRows(editor.Request("dump")), 4);
}

// A large photo as written, or 0 x 0 when it cannot be read whole.
QSize ReadWholeSize(const std::string& path) {
    QImageReader::setAllocationLimit(1024);
    return QImage(QString::fromStdString(path)).size();
}

// A close asked for while a save runs (as the desktop's logout asks, twice; the window is
// disabled under the progress popup) waits for the save, then runs once: the photo is
// saved by then, so nothing is asked, the copy is complete and the program ends.
TEST_F(EditorPhoto, ACloseDuringASaveWaitsForItAndAsksNothing) {
    const std::string copy = home_.Path("quay-copy.jpg");
    EditorProcess editor(home_.Path(), {});
    StartSavingALargePhoto(editor, copy);
    editor.Request("close");
    editor.Request("close");
    std::string asked;
    EXPECT_EQ(AwaitExitUnasked(editor, asked, 120), 0);
    EXPECT_EQ(asked, "") << "asked inside the save's wait";
    EXPECT_EQ(ReadWholeSize(copy), kLargeSize) << "the save was not completed";
}

// SIGTERM while a save runs: nobody is asked, the settings are written, and the program
// ends within the worker's stop limit (the save finished or given up; a copy that exists
// is complete).
TEST_F(EditorPhoto, SigtermDuringASaveEndsWithoutAQuestion) {
    const std::string copy = home_.Path("quay-copy.jpg");
    EditorProcess editor(home_.Path(), {});
    StartSavingALargePhoto(editor, copy);
    std::error_code ignored;
    fs::remove(home_.Path("settings.xml"), ignored);
    const auto signalled = Clock::now();
    kill(editor.Pid(), SIGTERM);
    std::string asked;
    EXPECT_EQ(AwaitExitUnasked(editor, asked, 120), 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - signalled).count();
    std::printf("ended %.2f s after SIGTERM\n", seconds);
    EXPECT_EQ(asked, "");
    EXPECT_LT(seconds, 20.0) << "the end waited on something besides the job";
    EXPECT_TRUE(fs::exists(home_.Path("settings.xml")));
    if (fs::exists(copy)) {
        EXPECT_EQ(ReadWholeSize(copy), kLargeSize);
    }
}

}  // namespace
