// The real program, started as a user starts it (offscreen), looked at and driven through
// its automation socket: the window, its menus, quitting and restarting, the hand-over
// to a running instance, files on the command line and start-up problems.
#include <fcntl.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "imagefile/image_file.h"
#include "ui/framework/file_helpers.h"
#include "ui/framework/language_files.h"
#include "utils/dictionary.h"
#include "utils/tests/temp_folder.h"
#include "utils/text_functions.h"
#include "app/tests/editor_await.h"
#include "app/tests/editor_process.h"

namespace {

namespace fs = std::filesystem;

// Looks the key up in the dictionary of the test process, not of the running program, and returns
// it as UTF-8 so that it compares directly with the strings in a dump. SetUpTestSuite has to load
// the language files first.
std::string Utf8Text(const wchar_t* key) {
    std::string out;
    WideToUtf8(localization::dictionary::LookupText(key), out);
    return out;
}

// Builds the expected message by calling the error-text function itself, so the tests hold no
// wording of their own that would break when a text is edited.
std::string FileErrorText(int code) {
    std::string out;
    WideToUtf8(GetFileErrorText(code, true), out);
    return out;
}

// Searches depth first, a window before its children, and returns the first match; a negative id
// accepts any id. The pointer leads into the dump's document, so that document must outlive it.
// The value passed in must be a window object: a dump whose window is null has no class to read.
const rapidjson::Value* FindWindow(const rapidjson::Value& w, const char* cls, int id) {
    if (std::strcmp(w["class"].GetString(), cls) == 0 && (id < 0 || w["id"].GetInt() == id)) return &w;
    for (const auto& child : w["children"].GetArray())
        if (const rapidjson::Value* found = FindWindow(child, cls, id)) return found;
    return nullptr;
}

// Gives -1 when no bar has this id, so a missing bar cannot pass for a hidden one: the tests
// expect 0 for a bar that has let its panel go and 2 for a pinned one.
int BarState(const rapidjson::Document& dump, int id) {
    const rapidjson::Value* bar = FindWindow(dump["window"], "LVCTRL::CDockableBar", id);
    return bar ? (*bar)["state"]["state"].GetInt() : -1;
}

// Appends to texts without clearing it, so one vector can gather several menus. An entry's own
// text comes before those of its submenu, and separators are passed over before their text is
// read.
void CollectMenuTexts(const rapidjson::Value& items, std::vector<std::string>& texts) {
    for (const auto& item : items.GetArray()) {
        if (item.HasMember("separator")) continue;
        texts.emplace_back(item["text"].GetString());
        if (item.HasMember("items")) CollectMenuTexts(item["items"], texts);
    }
}

using Editor = EditorProcess;

// Each test gets a fresh home folder, which stands for the user's data folder. Editors are locals
// of the test body, so they are destroyed before home_ is.
class EditorRun : public ::testing::Test {
protected:
    // Runs once before the first test of the suite; the expected texts come from this dictionary.
    static void SetUpTestSuite() { LoadLanguageFiles(LUMIVUE_DICT_DIR); }
    TempFolder home_;
};

TEST_F(EditorRun, StartShowsTheMaximisedWindowWithFourBarsMenusAndThePlaceholder) {
    Editor editor(home_.Path(), {});
    const rapidjson::Document dump = editor.DumpWithWindow();
    ASSERT_TRUE(dump.IsObject() && dump["window"].IsObject());
    const rapidjson::Value& window = dump["window"];
    EXPECT_STREQ(window["class"].GetString(), "LVCTRL::CMainWnd");
    EXPECT_TRUE(window["visible"].GetBool());
    EXPECT_TRUE(dump["state"]["maximized"].GetBool());
    // Searching backwards from position 0 can match at the very start alone, so this is a test for
    // a prefix; what follows "[64" in the title is left open.
    EXPECT_EQ(std::string(window["text"].GetString()).rfind("ZN Lumivue - Pro Edition 5.10.5[64", 0), 0u);
    for (int id = 1000; id <= 1003; ++id) {
        const rapidjson::Value* bar = FindWindow(window, "LVCTRL::CDockableBar", id);
        ASSERT_NE(bar, nullptr) << id;
        EXPECT_TRUE((*bar)["visible"].GetBool()) << id;
        EXPECT_EQ((*bar)["state"]["state"].GetInt(), 2) << "pinned at the first start: " << id;
    }
    // The order matters: the panel ids follow on from the bars, so entry i has id 1004 + i, for
    // example CLeftPanel at index 2 with 1006.
    const char* panels[] = {"CTopPanel", "LVCTRL::CBottomPanel", "LVCTRL::CLeftPanel", "LVCTRL::CRightPanel"};
    for (int i = 0; i < 4; ++i) {
        const rapidjson::Value* panel = FindWindow(window, panels[i], 1004 + i);
        ASSERT_NE(panel, nullptr) << panels[i];
        EXPECT_TRUE((*panel)["visible"].GetBool()) << panels[i];
    }
    // No photo: the side panels wait disabled, the placeholder fills the centre.
    EXPECT_FALSE((*FindWindow(window, "LVCTRL::CLeftPanel", 1006))["enabled"].GetBool());
    EXPECT_FALSE((*FindWindow(window, "LVCTRL::CRightPanel", 1007))["enabled"].GetBool());
    const rapidjson::Value* placeholder = FindWindow(window, "LVCTRL::CPlaceholderWnd", 1009);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE((*placeholder)["visible"].GetBool());

    const rapidjson::Value& menus = dump["menus"];
    ASSERT_EQ(menus.Size(), 4u);
    const char* titles[] = {"IDS_MENUITEM_FILE", "IDS_MENUITEM_EDIT", "IDS_MENUITEM_VIEW", "IDS_MENUITEM_HELP"};
    std::vector<std::string> texts;
    // The keys are plain ASCII, so widening them char by char gives the right wide string. The
    // bar's titles carry two blanks on each side, which the expected text has to add.
    for (rapidjson::SizeType i = 0; i < 4; ++i) {
        const std::wstring key(titles[i], titles[i] + std::strlen(titles[i]));
        EXPECT_EQ(menus[i]["text"].GetString(), "  " + Utf8Text(key.c_str()) + "  ");
        CollectMenuTexts(menus[i]["items"], texts);
    }
    // Guards the loop below, which would pass without checking anything if the menus came back
    // empty.
    EXPECT_GT(texts.size(), 25u);
    // A text that still contains "IDS_" is a key shown in place of its translation.
    for (const std::string& text : texts) {
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find("IDS_"), std::string::npos) << text;
    }
    // Without a photo: Save, Save As, Close, Undo, Redo and the steps are grey.
    const rapidjson::Value& file = menus[0]["items"];
    // Looks at the top level of the first menu. HasMember comes first because RapidJSON does not
    // allow reading a member that is absent, and not each entry need have an id.
    for (const auto& item : file.GetArray())
        if (item.HasMember("id") && item["id"].GetInt() >= 102 && item["id"].GetInt() <= 104) {
            EXPECT_FALSE(item["enabled"].GetBool()) << item["text"].GetString();
        }
    EXPECT_EQ(dump["state"]["accelerators"].GetInt(), 4) << "Ctrl+O, F1, Tab and Shift+Tab only";

    // The quit command has to be followed by WaitExit before the folder is looked at: the settings
    // file and the removed socket are judged as the ended program leaves them.
    editor.Request("command 107");
    EXPECT_EQ(editor.WaitExit(), 0);
    EXPECT_TRUE(home_.Exists("settings.xml"));
    EXPECT_FALSE(home_.Exists("auto.sock")) << "the socket goes with the program";
}

TEST_F(EditorRun, TheTipsShowAtTheFirstStartAndOnF1) {
    {
        // The inner block makes sure that this program is gone before the next one starts in the
        // same folder; a start beside a running one would hand over to it and end.
        Editor editor(home_.Path(), {});
        const rapidjson::Document dump =
            editor.DumpWhen([](const rapidjson::Document& d) { return d["state"]["tips_shown"].GetBool(); });
        ASSERT_TRUE(dump.IsObject());
        EXPECT_TRUE(dump["state"]["tips_shown"].GetBool()) << "shown at start while the setting is on";
        editor.Request("command 107");
        ASSERT_EQ(editor.WaitExit(), 0);
    }
    // Written after the first program has ended, so it replaces whatever that one saved and the
    // second start finds the tips switched off.
    home_.WriteFile("settings.xml", "<settings><show_help_startup>0</show_help_startup></settings>");
    Editor editor(home_.Path(), {});
    const rapidjson::Document before = editor.DumpWithWindow();
    ASSERT_TRUE(before.IsObject());
    // That something does not appear cannot be waited for with DumpWhen, so the program is asked
    // to go idle first and the flag is then read once.
    editor.Request("idle");
    EXPECT_FALSE(editor.Request("dump")["state"]["tips_shown"].GetBool());
    editor.Request("command 400");  // what F1 sends
    const rapidjson::Document after =
        editor.DumpWhen([](const rapidjson::Document& d) { return d["state"]["tips_shown"].GetBool(); });
    EXPECT_TRUE(after["state"]["tips_shown"].GetBool());
    editor.Request("command 107");
    EXPECT_EQ(editor.WaitExit(), 0);
}

TEST_F(EditorRun, QuitAndRestartRestorePinnedBarsWindowStateAndPanelSizes) {
    // A hand-written plain file: a normal (not maximised) window, sizes beyond the limits.
    home_.WriteFile("settings.xml",
                    "<settings><mainwnd_rect x=\"20\" y=\"30\" width=\"700\" height=\"500\" maximized=\"0\"/>"
                    "<bottom_panel_height>500</bottom_panel_height><right_panel_width>350</right_panel_width>"
                    "</settings>");
    {
        // Three starts share one settings file: this one reads the hand-written values and hides
        // the bars, the second must find them hidden and pins them again, and the third must find
        // them pinned.
        Editor editor(home_.Path(), {});
        const rapidjson::Document dump = editor.DumpWithWindow();
        ASSERT_TRUE(dump.IsObject());
        EXPECT_FALSE(dump["state"]["maximized"].GetBool());
        const rapidjson::Value* bottom = FindWindow(dump["window"], "LVCTRL::CBottomPanel", 1005);
        const rapidjson::Value* right = FindWindow(dump["window"], "LVCTRL::CRightPanel", 1007);
        ASSERT_TRUE(bottom && right);
        // In a rect, index 2 is the width and index 3 the height. The height of 500 from the file
        // comes out as 200, while the width of 350 is within its limit and stays.
        EXPECT_EQ((*bottom)["rect"][3].GetInt(), 200) << "500 is cut to the panel's limit";
        EXPECT_EQ((*right)["rect"][2].GetInt(), 350);
        // Shift+Tab's command: every bar lets its panel go.
        editor.Request("command 313");
        editor.Request("idle");
        const rapidjson::Document hidden = editor.Request("dump");
        for (int id = 1000; id <= 1003; ++id) EXPECT_EQ(BarState(hidden, id), 0) << id;
        editor.Request("command 107");
        ASSERT_EQ(editor.WaitExit(), 0);
    }
    {
        Editor editor(home_.Path(), {});
        const rapidjson::Document dump = editor.DumpWithWindow();
        ASSERT_TRUE(dump.IsObject());
        for (int id = 1000; id <= 1003; ++id) EXPECT_EQ(BarState(dump, id), 0) << "restored hidden: " << id;
        EXPECT_FALSE(dump["state"]["maximized"].GetBool());
        EXPECT_EQ(dump["state"]["right_panel_width"].GetInt(), 350);
        EXPECT_EQ(dump["state"]["bottom_panel_height"].GetInt(), 200);
        // The same command works as a toggle: with all four bars at 0 it brings them back to 2,
        // which the third start then checks.
        editor.Request("command 313");
        editor.Request("command 107");
        ASSERT_EQ(editor.WaitExit(), 0);
    }
    Editor editor(home_.Path(), {});
    const rapidjson::Document dump = editor.DumpWithWindow();
    ASSERT_TRUE(dump.IsObject());
    for (int id = 1000; id <= 1003; ++id) EXPECT_EQ(BarState(dump, id), 2) << "restored pinned: " << id;
}

TEST_F(EditorRun, SessionEndSignalsWriteTheSettingsAndClose) {
    for (const int signal_number : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        std::error_code ignored;
        // With the old file gone, a settings file found after the signal must have been written by
        // the program that received it. It also puts the bars back to their pinned defaults, so
        // that the toggle below hides the side panels in both rounds.
        fs::remove(home_.Path("settings.xml"), ignored);
        Editor editor(home_.Path(), {});
        ASSERT_TRUE(editor.DumpWithWindow().IsObject());
        editor.Request("command 312");  // Tab: the side panels go
        editor.Request("idle");
        // Left to its default action, either signal would end the process at once with nothing
        // saved. The exit code of 0 and the settings file together show that the program closed in
        // an orderly way.
        kill(editor.Pid(), signal_number);
        EXPECT_EQ(editor.WaitExit(), 0);
        const std::string settings = home_.ReadFile("settings.xml");
        EXPECT_FALSE(settings.empty());
        Editor again(home_.Path(), {});
        const rapidjson::Document dump = again.DumpWithWindow();
        ASSERT_TRUE(dump.IsObject());
        // Bars 1002 and 1003 belong to the side panels that were toggled away. Bar 1000 was not
        // touched and must still be pinned, which shows that the state is kept for each bar
        // separately.
        EXPECT_EQ(BarState(dump, 1002), 0);
        EXPECT_EQ(BarState(dump, 1003), 0);
        EXPECT_EQ(BarState(dump, 1000), 2);
        again.Request("command 312");
        again.Request("command 107");
        ASSERT_EQ(again.WaitExit(), 0);
    }
}

// The system ending the program waits for nobody: with unsaved changes, and with a
// question already showing, SIGTERM and SIGHUP still end it, the settings written.
TEST_F(EditorRun, SessionEndSignalsAskNothingAboutUnsavedChanges) {
    const std::string photo = home_.Path("small.png");
    {
        QImage image(120, 80, QImage::Format_RGB888);
        image.fill(QColor(90, 140, 200));
        ASSERT_TRUE(image.save(QString::fromStdString(photo), "PNG"));
    }
    struct Case {
        int signal_number;
        bool question_showing;  // the close's question is up when the signal comes
    };
    // Both signals are tried with just an unsaved change; the question already on the screen is
    // tried with SIGTERM.
    for (const Case c : {Case{SIGTERM, false}, Case{SIGHUP, false}, Case{SIGTERM, true}}) {
        SCOPED_TRACE(std::to_string(c.signal_number) + (c.question_showing ? " over the question" : ""));
        std::error_code ignored;
        fs::remove(home_.Path("settings.xml"), ignored);
        Editor editor(home_.Path(), {photo});
        // The photo is opened by the program in its own time, so the rotation has to wait until
        // edit step 0 is reported.
        ASSERT_TRUE(editor.DumpWhen([](const auto& d) { return d["state"]["edit_step"].GetInt() == 0; }).IsObject());
        editor.Request("command 212");  // rotate right: changed
        // Waiting for the modified flag makes sure that there is an unsaved change when the signal
        // arrives; without one there would be nothing to ask about and the test would prove
        // nothing.
        ASSERT_TRUE(editor.DumpWhen([](const auto& d) { return d["state"]["modified"].GetBool(); }).IsObject());
        if (c.question_showing) {
            // With an unsaved change, quitting brings up the question instead of ending the
            // program. Waiting for the dialog puts the signal after it.
            editor.Request("command 107");
            ASSERT_TRUE(editor.DumpWithDialog().IsObject());
        }
        kill(editor.Pid(), c.signal_number);
        if (c.question_showing) {
            EXPECT_EQ(editor.WaitExit(), 0) << "the question was left waiting for an answer";
        } else {
            // No question was up before the signal here, so any that appears is a failure, even if
            // the program ends afterwards. In the branch above a question is there by design, so
            // the exit code is the whole check.
            std::string asked;
            EXPECT_EQ(AwaitExitUnasked(editor, asked), 0);
            EXPECT_EQ(asked, "");
        }
        EXPECT_FALSE(home_.ReadFile("settings.xml").empty());
    }
}

TEST_F(EditorRun, ASecondStartHandsItsFileToTheFirstAndEnds) {
    Editor first(home_.Path(), {});
    ASSERT_TRUE(first.DumpWithWindow().IsObject());
    // Blanks and a byte that is no UTF-8 pass unchanged; a relative name arrives absolute.
    const std::string name = "my photo \xff.jpg";
    home_.WriteFile(name, "not really a photo");
    // It shares the home folder with the first program, which is how it finds it. The false starts
    // it without an automation socket, so its exit is what can be watched.
    Editor second(home_.Path(), {home_.Path(name)}, LUMIVUE_BIN_DIR, false);
    EXPECT_EQ(second.WaitExit(), 0);
    std::printf("second start ended after %.3f s\n", second.SecondsRunning());
    // The second program may end before the first has taken up the request, so the list is polled
    // until it has an entry; the count is checked separately, as a file handed over twice would
    // also satisfy the wait.
    const rapidjson::Document dump = first.DumpWhen(
        [](const rapidjson::Document& d) { return d["state"]["open_requests"].Size() > 0; });
    ASSERT_TRUE(dump.IsObject());
    ASSERT_EQ(dump["state"]["open_requests"].Size(), 1u);
    EXPECT_EQ(std::string(dump["state"]["open_requests"][0].GetString()), home_.Path(name));
    first.Request("dialog 1");  // the file is no photo: its message is answered
    first.Request("command 107");
    EXPECT_EQ(first.WaitExit(), 0);
}

TEST_F(EditorRun, FilesOnTheCommandLineThatCannotOpenGiveTheirMessage) {
    home_.WriteFile("empty.jpg", "");
    home_.WriteFile("notes.txt", "text");
    fs::create_directory(home_.Path("photos"));
    fs::create_directory(home_.Path("folder.jpg"));
    const std::string unsupported = Utf8Text(L"IDS_MSG_FILE_FORMAT_NOT_SUPPORT");
    struct Case {
        std::string argument;
        std::string message;
    };
    // The cases show which check comes first. The existing folder "photos" and notes.txt are
    // refused by their names, before any access; folder.jpg has an accepted ending and fails on
    // access; empty.jpg can be read and fails when its format is to be identified.
    const Case cases[] = {
        {home_.Path("missing.jpg"), FileErrorText(ImageFile::ERR_FILE_ACCESS)},
        {home_.Path("folder.jpg"), FileErrorText(ImageFile::ERR_FILE_ACCESS)},
        {home_.Path("photos"), unsupported},
        {home_.Path("notes.txt"), unsupported},
        {home_.Path("empty.jpg"), FileErrorText(ImageFile::ERR_FORMAT_NOT_IDENTIFIED)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        Editor editor(home_.Path(), {c.argument});
        const rapidjson::Document dump = editor.DumpWithDialog();
        ASSERT_TRUE(dump.IsObject() && dump["dialog"].IsObject());
        EXPECT_EQ(std::string(dump["dialog"]["message"].GetString()), c.message);
        // The message is answered before the quit command, and the program has to be gone before
        // the next case starts in the same home folder.
        editor.Request("dialog 1");
        editor.Request("command 107");
        EXPECT_EQ(editor.WaitExit(), 0);
    }
    // 5000 arguments: the first is opened (here: reported missing), the others ignored.
    std::vector<std::string> many;
    // None of these files exists, so an attempt to open more than the first would show up as
    // further open requests; exactly one is expected below.
    for (int i = 0; i < 5000; ++i) many.push_back(home_.Path("missing" + std::to_string(i) + ".jpg"));
    Editor editor(home_.Path(), many);
    const rapidjson::Document dump = editor.DumpWithDialog();
    ASSERT_TRUE(dump.IsObject() && dump["dialog"].IsObject());
    EXPECT_EQ(std::string(dump["dialog"]["message"].GetString()), FileErrorText(ImageFile::ERR_FILE_ACCESS));
    EXPECT_EQ(dump["state"]["open_requests"].Size(), 1u);
    editor.Request("dialog 1");
    editor.Request("command 107");
    EXPECT_EQ(editor.WaitExit(), 0);
}

TEST_F(EditorRun, AMissingInstallFileIsNamedAndTheProgramEndsWithOne) {
    struct Case {
        const char* missing;
        std::string message;  // a part of it
    };
    const Case cases[] = {
        {"dict", "language files"},  // built in: there is no dictionary to say it
        {"ip.dat", Utf8Text(L"IDS_MSG_START_LIBRARIES_FAILED")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        // An install folder with everything but that part. The program finds its install
        // folder from its own path: a copy of it, links to the rest.
        TempFolder install;
        // Links everything except the part under test, so each case differs from a full install
        // folder by one missing entry.
        for (const char* part : {"dict", "ip.dat", "skin"})
            if (std::strcmp(part, c.missing) != 0) fs::create_symlink(fs::path(LUMIVUE_BIN_DIR) / part, install.Path(part));
        fs::copy_file(fs::path(LUMIVUE_BIN_DIR) / "zn-lumivue", install.Path("zn-lumivue"));
        // The install folder is declared before the editor and is therefore destroyed after it.
        // The home folder stays the usual one.
        Editor editor(home_.Path(), {}, install.Path());
        const rapidjson::Document dump = editor.DumpWithDialog();
        ASSERT_TRUE(dump.IsObject() && dump["dialog"].IsObject());
        const std::string message = dump["dialog"]["message"].GetString();
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // The failure comes before the main window exists, so there is nothing to send a quit
        // command to: answering the message ends the program, with 1 instead of 0.
        EXPECT_TRUE(dump["window"].IsNull());
        editor.Request("dialog 1");
        EXPECT_EQ(editor.WaitExit(), 1);
    }
}

TEST_F(EditorRun, WorkFoldersThatCannotBeWrittenAreReportedAndTheEditorStarts) {
    // The temporary folder's name taken by a file: it cannot be made.
    fs::create_directories(home_.Path("cache"));
    // A file in the folder's place stops its creation for root as well, so this case needs no
    // change of permissions.
    home_.WriteFile("temp", "a file where the folder belongs");
    Editor editor(home_.Path(), {});
    const rapidjson::Document dump = editor.DumpWithDialog();
    ASSERT_TRUE(dump.IsObject() && dump["dialog"].IsObject());
    const std::string message = dump["dialog"]["message"].GetString();
    EXPECT_NE(message.find(home_.Path("temp")), std::string::npos) << message;
    EXPECT_TRUE(dump["window"].IsObject()) << "the editor starts all the same";
    editor.Request("dialog 1");
    editor.Request("command 107");
    EXPECT_EQ(editor.WaitExit(), 0);
    EXPECT_EQ(home_.ReadFile("temp"), "a file where the folder belongs");
}

TEST_F(EditorRun, AReadOnlyDataFolderIsReportedAndTheEditorStarts) {
    {
        // Without this first run the locked folder would also lack its subfolders and the settings
        // file, and the test could not tell a read-only folder from an incomplete one.
        Editor first(home_.Path(), {});  // makes every folder
        ASSERT_TRUE(first.DumpWithWindow().IsObject());
        first.Request("command 107");
        ASSERT_EQ(first.WaitExit(), 0);
    }
    // Kept for the comparison at the end: the second program runs and quits normally, yet must
    // leave this content alone.
    const std::string settings = home_.ReadFile("settings.xml");
    // Permissions do not stop root: the folder is made immutable then.
    const bool root = geteuid() == 0;
    // Both ways lock the folder itself against new, renamed and removed entries, while its content
    // can still be read. The immutable flag depends on the file system and on privileges, hence
    // the skip below when the command fails.
    const std::string lock = root ? "chattr +i '" + home_.Path() + "'" : "chmod 0500 '" + home_.Path() + "'";
    const std::string unlock = root ? "chattr -i '" + home_.Path() + "'" : "chmod 0700 '" + home_.Path() + "'";
    if (std::system(lock.c_str()) != 0) GTEST_SKIP() << "the folder cannot be made read-only here";
    // Undoes the lock on every way out of the test, a failed ASSERT included, since that returns
    // early. Being declared before the sockets folder and the editor, it runs after both are
    // destroyed, but before the fixture removes home_, which could not be emptied while locked.
    struct Unlock {
        std::string command;
        ~Unlock() { [[maybe_unused]] const int rc = std::system(command.c_str()); }
    } unlocked{unlock};
    // A socket is an entry in a folder too, and none can be made in the locked one, so the sockets
    // get a writable folder of their own.
    TempFolder sockets;
    Editor editor(home_.Path(), {}, LUMIVUE_BIN_DIR, true, sockets.Path());
    const rapidjson::Document dump = editor.DumpWithDialog();
    ASSERT_TRUE(dump.IsObject() && dump["dialog"].IsObject());
    const std::string message = dump["dialog"]["message"].GetString();
    EXPECT_NE(message.find(home_.Path()), std::string::npos) << message;
    EXPECT_NE(message.find("read-only"), std::string::npos) << message;
    EXPECT_TRUE(dump["window"].IsObject()) << "the editor starts all the same";
    editor.Request("dialog 1");
    editor.Request("command 107");
    EXPECT_EQ(editor.WaitExit(), 0);
    EXPECT_EQ(home_.ReadFile("settings.xml"), settings) << "the old settings stay as they were";
}

TEST_F(EditorRun, ADamagedSettingsFileIsReportedAndKeptBesideTheNewOne) {
    // The explicit length of 16 takes in the literal's closing zero byte: 2 odd bytes, 10 for the
    // tag and 3 brackets make 15, plus the zero. With the 5000 filler bytes the file has 5016,
    // none of which may be lost in the kept copy.
    const std::string garbage = std::string("\x01\xff<settings><<<", 16) + std::string(5000, '\x7f');
    home_.WriteFile("settings.xml", garbage);
    Editor editor(home_.Path(), {});
    const rapidjson::Document dump = editor.DumpWithDialog();
    ASSERT_TRUE(dump.IsObject() && dump["dialog"].IsObject());
    EXPECT_NE(std::string(dump["dialog"]["message"].GetString()).find("settings.xml.damaged"), std::string::npos);
    EXPECT_TRUE(dump["window"].IsObject());
    EXPECT_TRUE(dump["state"]["maximized"].GetBool()) << "the defaults";
    editor.Request("dialog 1");
    editor.Request("command 107");
    EXPECT_EQ(editor.WaitExit(), 0);
    EXPECT_EQ(home_.ReadFile("settings.xml.damaged"), garbage);
    // The damaged content has moved to the other name, so what is found here was written anew.
    EXPECT_FALSE(home_.ReadFile("settings.xml").empty());
}

TEST_F(EditorRun, TheAutomationSocketListensOnlyWhenAskedAndDropsOverlongLines) {
    {
        Editor editor(home_.Path(), {}, LUMIVUE_BIN_DIR, false);
        // Without the variable nothing listens: wait for the instance socket instead.
        while (!home_.Exists("zn-lumivue.sock") && editor.SecondsRunning() < 30)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The instance socket shows that the program has come up; a missing automation socket
        // would mean nothing before that.
        EXPECT_FALSE(home_.Exists("auto.sock"));
        // With no automation socket there is no way to send the quit command, so a signal ends the
        // program.
        kill(editor.Pid(), SIGTERM);
        EXPECT_EQ(editor.WaitExit(), 0);
    }
    {
        // Something else at the path is left alone; the program starts without the hook.
        home_.WriteFile("auto.sock", "keep me");
        Editor editor(home_.Path(), {});
        // The automation path is a plain file here, so no request can be answered and the instance
        // socket is again the sign of a finished start. The wait gives up after 30 seconds.
        while (!home_.Exists("zn-lumivue.sock") && editor.SecondsRunning() < 30)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(editor.Pid(), SIGTERM);
        EXPECT_EQ(editor.WaitExit(), 0);
        // Compared after the exit, so this covers both the start, which must not replace the file,
        // and the end, which must not remove it as it does with its own socket.
        EXPECT_EQ(home_.ReadFile("auto.sock"), "keep me");
        // Frees the path for the next start, which needs a working automation socket.
        fs::remove(home_.Path("auto.sock"));
    }
    Editor editor(home_.Path(), {});
    ASSERT_TRUE(editor.DumpWithWindow().IsObject());
    EXPECT_TRUE(editor.Request("no such request").HasMember("error"));
    // A number with a trailing letter must be refused as a whole, not cut to command 12.
    EXPECT_TRUE(editor.Request("command 12x").HasMember("error"));
    EXPECT_EQ(editor.RequestText(std::string(10000, 'x')), "") << "an overlong line ends the connection";
    Editor again_client(home_.Path(), {}, LUMIVUE_BIN_DIR, false);  // a later start: hands over, ends
    EXPECT_EQ(again_client.WaitExit(), 0);
    // For the exit code of 0 the program has to take this request after it dropped the connection
    // with the overlong line.
    editor.Request("command 107");
    EXPECT_EQ(editor.WaitExit(), 0);
}

// A second start with the same automation path hands over and ends; it neither takes
// nor removes the running program's socket.
TEST_F(EditorRun, ASecondStartLeavesTheRunningProgramsAutomationSocket) {
    Editor first(home_.Path(), {});
    ASSERT_TRUE(first.DumpWithWindow().IsObject());
    Editor second(home_.Path(), {});
    // The second program must have ended before the path is tried, because removing the socket
    // could just as well happen on its way out.
    EXPECT_EQ(second.WaitExit(), 0);
    // A new connection still reaches the first program.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = home_.Path("auto.sock");
    // The address starts zeroed and at most one byte less than the field is copied, so the path
    // stays terminated. A path longer than the field would be cut and the connect would fail.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << "the socket is gone";
    const std::string request = "idle\n";
    // The newline ends the request. MSG_NOSIGNAL turns a connection closed by the other side into
    // an error result; otherwise SIGPIPE would end the whole test process.
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    char answer[64] = {};
    // One byte less than the zeroed buffer is read, which leaves a terminator for the string made
    // from it.
    EXPECT_GT(recv(fd, answer, sizeof answer - 1, 0), 0);
    EXPECT_NE(std::string(answer).find("ok"), std::string::npos) << answer;
    close(fd);
    first.Request("command 107");
    EXPECT_EQ(first.WaitExit(), 0);
}

// Real X input (xvfb-run and xdotool, see CMakeLists): a click on each title opens its
// menu, which shows the dictionary's texts.
TEST_F(EditorRun, RealPointerOpensEveryMenuWithItsTexts) {
    if (!std::getenv("DISPLAY") || std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs an X display and xdotool";
    home_.WriteFile("settings.xml", "<settings><show_help_startup>0</show_help_startup></settings>");
    // The last argument selects Qt's X11 platform, as the offscreen one would receive no pointer
    // input from xdotool.
    Editor editor(home_.Path(), {}, LUMIVUE_BIN_DIR, true, "", "xcb");
    const rapidjson::Document dump = editor.DumpWithWindow();
    ASSERT_TRUE(dump.IsObject());
    const rapidjson::Value& menus = dump["menus"];
    // One position for each menu, in the order of the dump and measured from the window's left
    // edge; a different title text, font or scale moves them.
    const int title_x[] = {26, 73, 124, 177};  // the bar's titles at 96 DPI
    for (rapidjson::SizeType i = 0; i < menus.Size(); ++i) {
        SCOPED_TRACE(menus[i]["text"].GetString());
        // The search waits until a window of that name exists and the first hit is used. Moving
        // relative to that window makes its place on the screen irrelevant; for the second menu
        // the click lands at 73, 9.
        const std::string click = "xdotool search --sync --name 'ZN Lumivue' | head -1 | "
                                  "xargs -I{} xdotool mousemove --window {} " +
                                  std::to_string(title_x[i]) + " 9 click 1";
        ASSERT_EQ(std::system(click.c_str()), 0);
        // The click returns before the other process has opened its menu, so the popup's list is
        // polled until it is no longer empty.
        const rapidjson::Document open =
            editor.DumpWhen([](const rapidjson::Document& d) { return d["popup"].Size() > 0; });
        // An opened menu shows its own level, so a submenu counts with its title and not with its
        // entries, unlike in CollectMenuTexts. Comparing the two lists whole checks order and
        // number as well as the texts.
        std::vector<std::string> expected, shown;
        for (const auto& item : menus[i]["items"].GetArray())
            if (!item.HasMember("separator")) expected.emplace_back(item["text"].GetString());
        for (const auto& text : open["popup"].GetArray()) shown.emplace_back(text.GetString());
        EXPECT_EQ(shown, expected);
        for (const std::string& text : shown) EXPECT_EQ(text.find("IDS_"), std::string::npos) << text;
        ASSERT_EQ(std::system("xdotool key Escape"), 0);
        // The menu has to be gone before the next click; otherwise the next wait would be
        // satisfied at once by the old popup and its texts compared with the wrong menu.
        editor.DumpWhen([](const rapidjson::Document& d) { return d["popup"].Size() == 0; });
    }
    editor.Request("command 107");
    EXPECT_EQ(editor.WaitExit(), 0);
}

}  // namespace
