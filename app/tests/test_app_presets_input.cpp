// The preset panel of the global step driven by the real pointer and keyboard: its title
// bar's buttons, the right-click menu, the name prompts and the file pickers. After each
// command the panel (as the dump shows it) and the files in the preset folders agree.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/tests/real_input_fixture.h"
#include "tests/support/read_file.h"

namespace {

namespace fs = std::filesystem;
using namespace real_input;

// The entry of a list whose `key` is `name` (presets and folders by name, menu items by text).
const Json* Named(const Json& list, const std::string& name, const char* key = "name") {
    for (const Json& entry : list.GetArray())
        if (name == entry[key].GetString()) return &entry;
    return nullptr;
}

std::vector<std::string> ItemNames(const rapidjson::Document& d) {
    std::vector<std::string> names;
    for (const Json& item : d["state"]["presets"]["items"].GetArray()) names.emplace_back(item["name"].GetString());
    return names;
}

std::string OpenFolder(const rapidjson::Document& d) { return d["state"]["presets"]["folder"].GetString(); }

class EditorPresetsInput : public RealInputTest {
protected:
    void SetUp() override {
        RealInputTest::SetUp();
        if (IsSkipped()) return;
        StartWithPhoto(editor_);
        FillScreen(*editor_);
    }

    std::string FolderPath(const std::string& folder) const { return home_.Path("Presets/Global/" + folder); }

    // The preset files of a user folder, by name.
    std::set<std::string> Files(const std::string& folder) const {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(FolderPath(folder), error)) names.insert(entry.path().filename());
        return names;
    }

    // A click on one of the preset title bar's buttons ("preset_add", "preset_reload", ...).
    void ClickTitleButton(const std::string& name) {
        const rapidjson::Document d = editor_->Request("dump");
        const Json* button = VisibleWindow(d["window"], "CImagePushButton", name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(Xdo("mousemove " + Centre(*button) + " click 1"));
    }

    // Shows `folder`'s presets: back to the folder list when another is open, then a
    // click on its row; waits until its thumbnails are made.
    rapidjson::Document ShowFolder(const std::string& folder) {
        rapidjson::Document d = editor_->Request("dump");
        if (OpenFolder(d) == folder) return d;
        if (!OpenFolder(d).empty()) {
            // The mouse's back button over the panel returns to the folder list.
            const Json* panel = FindWindow(d["window"], [](const Json& w) { return ClassEndsWith(w, "CPresetPanel"); });
            EXPECT_NE(panel, nullptr);
            if (!panel) return d;
            EXPECT_TRUE(Xdo("mousemove " + Centre(*panel) + " click 8"));
            d = Await(*editor_, [](const auto& d) { return OpenFolder(d).empty(); });
        }
        const Json* row = Named(d["state"]["presets"]["folders"], folder);
        EXPECT_NE(row, nullptr) << folder;
        if (!row) return d;
        EXPECT_TRUE(Xdo("mousemove " + std::to_string((*row)["x"].GetInt()) + " " + std::to_string((*row)["y"].GetInt()) +
                        " click 1"));
        d = Await(*editor_, [&](const auto& d) {
            if (OpenFolder(d) != folder) return false;
            for (const Json& item : d["state"]["presets"]["items"].GetArray())
                if (item["visible"].GetBool() && !item["ready"].GetBool()) return false;
            return true;
        });
        // Past the double-click guard of the row's click.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        return d;
    }

    // A right click on the preset `name`, then a click on each menu item of `path` in
    // turn (a submenu's title opens it).
    void ChooseFromMenu(const std::string& name, const std::vector<std::string>& path) {
        const rapidjson::Document d = editor_->Request("dump");
        const Json* item = Named(d["state"]["presets"]["items"], name);
        ASSERT_NE(item, nullptr) << name;
        ASSERT_TRUE(Xdo("mousemove " + std::to_string((*item)["x"].GetInt()) + " " +
                        std::to_string((*item)["y"].GetInt()) + " click 3"));
        for (const std::string& text : path) {
            const rapidjson::Document menu = Await(*editor_, [&](const auto& d) {
                const Json* entry = Named(d["popup_items"], text, "text");
                return entry && (*entry)["enabled"].GetBool();
            });
            const Json* entry = Named(menu["popup_items"], text, "text");
            ASSERT_NE(entry, nullptr) << text;
            ASSERT_TRUE(Xdo("mousemove " + std::to_string((*entry)["x"].GetInt()) + " " +
                            std::to_string((*entry)["y"].GetInt()) + " click 1"));
        }
    }

    // The preset panel after a command, once nothing is open over the window.
    rapidjson::Document Settled(const std::function<bool(const rapidjson::Document&)>& ready) {
        return Await(*editor_, [&](const auto& d) { return Idle(d) && d["popup"].Empty() && ready(d); });
    }

    std::unique_ptr<EditorProcess> editor_;
};

// The create button's tip, shown or about to show when its click opens the preset dialog,
// is not drawn over the dialog (nothing else would take it down: the pointer's moves go
// to the dialog).
TEST_F(EditorPresetsInput, TheCreateButtonsTipIsNotDrawnOverItsDialog) {
    for (const bool wait_for_tip : {false, true}) {
        SCOPED_TRACE(wait_for_tip ? "clicked with the tip showing" : "clicked before the tip showed");
        ASSERT_TRUE(Xdo("mousemove 1 1 sleep 0.3"));
        rapidjson::Document d = Await(*editor_, [](const auto& d) { return Idle(d) && d["popup"].Empty(); });
        const Json* button = VisibleWindow(d["window"], "CImagePushButton", "preset_add");
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(Xdo("mousemove " + Centre(*button)));
        if (wait_for_tip) {
            d = Await(*editor_, [](const auto& d) { return !std::string(d["tooltip"].GetString()).empty(); });
            ASSERT_FALSE(std::string(d["tooltip"].GetString()).empty()) << "the tip did not show";
        }
        ASSERT_TRUE(Xdo("click 1"));
        d = Await(*editor_, [](const auto& d) { return d["dialog"].IsObject(); });
        ASSERT_TRUE(d["dialog"].IsObject());
        // Past the tip's delay and Qt's fade.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        d = editor_->Request("dump");
        EXPECT_EQ(std::string(d["tooltip"].GetString()), "");
        CancelDialog(*editor_);
    }
}

TEST_F(EditorPresetsInput, CreateRenameMoveExportImportDeleteAndReload) {
    using Names = std::vector<std::string>;
    using FileSet = std::set<std::string>;
    // Create: the title bar's + button, the name typed into the preset dialog.
    ClickTitleButton("preset_add");
    AnswerName(*editor_, "Harbour light");
    rapidjson::Document d = Settled([](const auto& d) { return !ItemNames(d).empty(); });
    EXPECT_EQ(OpenFolder(d), "My Presets");
    EXPECT_EQ(ItemNames(d), Names{"Harbour light"});
    EXPECT_TRUE((*Named(d["state"]["presets"]["items"], "Harbour light"))["selected"].GetBool());
    EXPECT_EQ(Files("My Presets"), FileSet{"Harbour light.znlvp"});
    const std::string content = ReadFile(FolderPath("My Presets") + "/Harbour light.znlvp");
    ASSERT_FALSE(content.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(800));

    // Rename: the file keeps its content under the new name.
    ChooseFromMenu("Harbour light", {"Rename…"});
    AnswerName(*editor_, "Harbour dusk");
    d = Settled([](const auto& d) { return ItemNames(d) == Names{"Harbour dusk"}; });
    EXPECT_EQ(Files("My Presets"), FileSet{"Harbour dusk.znlvp"});
    EXPECT_EQ(ReadFile(FolderPath("My Presets") + "/Harbour dusk.znlvp"), content);

    // A second folder (the title bar's new-folder button), then the preset moved there.
    ClickTitleButton("preset_newfolder");
    AnswerName(*editor_, "Coast");
    d = Settled([](const auto& d) { return Named(d["state"]["presets"]["folders"], "Coast") != nullptr; });
    EXPECT_TRUE(fs::is_directory(FolderPath("Coast")));
    ShowFolder("My Presets");
    ChooseFromMenu("Harbour dusk", {"Move To", "Coast"});
    d = Settled([](const auto& d) { return ItemNames(d).empty(); });
    EXPECT_EQ(Files("My Presets"), FileSet{});
    EXPECT_EQ(Files("Coast"), FileSet{"Harbour dusk.znlvp"});
    EXPECT_EQ(ReadFile(FolderPath("Coast") + "/Harbour dusk.znlvp"), content);

    // Export into a folder outside the program's, typed into the folder picker (in ASCII:
    // xdotool types into the picker what it finds on the keyboard).
    std::string exported = "/tmp/lumivue-export-XXXXXX";
    ASSERT_NE(mkdtemp(exported.data()), nullptr);
    struct RemoveAtEnd {
        std::string path;
        ~RemoveAtEnd() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } remove_at_end{exported};
    ShowFolder("Coast");
    ChooseFromMenu("Harbour dusk", {"Export…"});
    AnswerFilePicker("Export Presets", exported);
    EXPECT_NE(AnswerMessage(*editor_, 1).find("Harbour dusk"), std::string::npos) << "the export is confirmed";
    EXPECT_EQ(ReadFile(exported + "/Harbour dusk.znlvp"), content);

    // Import the exported copy back: its name is taken, so the copy gets the next number.
    ChooseFromMenu("Harbour dusk", {"Import…"});
    AnswerFilePicker("Import Presets", exported + "/Harbour dusk.znlvp");
    d = Settled([](const auto& d) { return ItemNames(d).size() == 2; });
    EXPECT_EQ(ItemNames(d), (Names{"Harbour dusk", "Harbour dusk - 2"}));
    EXPECT_TRUE((*Named(d["state"]["presets"]["items"], "Harbour dusk - 2"))["selected"].GetBool());
    EXPECT_EQ(Files("Coast"), (FileSet{"Harbour dusk - 2.znlvp", "Harbour dusk.znlvp"}));
    EXPECT_EQ(ReadFile(FolderPath("Coast") + "/Harbour dusk.znlvp"), content) << "the original is untouched";
    std::this_thread::sleep_for(std::chrono::milliseconds(800));

    // Delete, confirmed with Yes.
    ChooseFromMenu("Harbour dusk", {"Delete"});
    AnswerMessage(*editor_, 6);
    d = Settled([](const auto& d) { return ItemNames(d) == Names{"Harbour dusk - 2"}; });
    EXPECT_EQ(Files("Coast"), FileSet{"Harbour dusk - 2.znlvp"});

    // Reload: a preset put there by another program shows, a removed one goes.
    fs::rename(FolderPath("Coast") + "/Harbour dusk - 2.znlvp", FolderPath("Coast") + "/Evening.znlvp");
    ClickTitleButton("preset_reload");
    d = Settled([](const auto& d) { return ItemNames(d) == Names{"Evening"}; });
    EXPECT_EQ(OpenFolder(d), "Coast");
    editor_->Request("command 107");  // the photo is unchanged: nothing to ask
    EXPECT_EQ(editor_->WaitExit(), 0);
}

TEST_F(EditorPresetsInput, AFailedUpdateIsReportedAndLeavesTheFileAsItWas) {
    ClickTitleButton("preset_add");
    AnswerName(*editor_, "Harbour light");
    Settled([](const auto& d) { return !ItemNames(d).empty(); });
    const std::string file = FolderPath("My Presets") + "/Harbour light.znlvp";
    const std::string content = ReadFile(file);
    ASSERT_FALSE(content.empty());
    // Something to write: a brighter photo than the preset holds.
    editor_->Request("command 239");
    Await(*editor_, [](const auto& d) { return Rows(d) == 2 && Idle(d); });
    // Root writes into read-only folders: the folder is made immutable instead.
    const std::string folder = FolderPath("My Presets");
    const bool root = geteuid() == 0;
    const std::string lock = root ? "chattr +i '" + folder + "'" : "chmod 0500 '" + folder + "'";
    const std::string unlock = root ? "chattr -i '" + folder + "'" : "chmod 0700 '" + folder + "'";
    if (!Shell(lock + " 2>/dev/null")) GTEST_SKIP() << "the folder cannot be made read-only here";
    struct Unlock {
        std::string command;
        ~Unlock() { Shell(command); }
    } unlock_at_end{unlock};
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ChooseFromMenu("Harbour light", {"Update…"});
    const rapidjson::Document dialog = Await(*editor_, [](const auto& d) { return d["dialog"].IsObject(); });
    const Json* ok = FindWindow(dialog["dialog"]["tree"], [](const Json& w) { return w["id"].GetInt() == 1; });
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(Xdo("mousemove " + Centre(*ok) + " click 1"));
    const std::string message = AnswerMessage(*editor_, 1);
    EXPECT_NE(message.find("could not be saved"), std::string::npos) << message;
    EXPECT_EQ(ReadFile(file), content) << "the old preset byte for byte";
    EXPECT_EQ(Files("My Presets"), std::set<std::string>{"Harbour light.znlvp"}) << "no temporary file left";
    const rapidjson::Document d = Settled([](const auto&) { return true; });
    EXPECT_EQ(ItemNames(d), std::vector<std::string>{"Harbour light"});
    QuitDiscardingChanges(*editor_);
}

}  // namespace
