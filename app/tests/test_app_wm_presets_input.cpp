// The watermark step's preset list driven by the real pointer: a double click applies a
// built-in preset with an image frame (one history row, its picture taken from the
// preset), a preset naming a font that is not installed shows one information box and
// applies all the same, and the right-click menu deletes a preset and restores the
// built-ins; a first start gives the built-ins once.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "app/tests/real_input_fixture.h"
#include "tests/support/read_file.h"

namespace {

namespace fs = std::filesystem;
using namespace real_input;

// The message box's buttons.
constexpr int kOk = 1, kYes = 6;

const char kMissingFont[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<zn_watermark_preset>\n"
    "    <id>7D1A0C52-4E1B-4C77-8F0E-2B9A6C3D4E51</id>\n    <watermarks>\n"
    "        <watermark type=\"text\"><text>Hello</text><text_format><font_name>No Such Face</font_name>"
    "</text_format></watermark>\n    </watermarks>\n</zn_watermark_preset>\n";

class EditorWatermarkPresetsInput : public RealInputTest {
protected:
    void SetUp() override {
        RealInputTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(home_.Path("Presets/Watermark"));
        for (const auto& entry : fs::directory_iterator(std::string(LUMIVUE_BIN_DIR) + "/Presets/Watermark"))
            fs::copy_file(entry.path(), home_.Path("Presets/Watermark/" + entry.path().filename().string()));
        home_.WriteFile("Presets/Watermark/Missing Font.znwmp", kMissingFont);
        StartWithPhoto(editor_);
        ASSERT_TRUE(Xdo("key F4"));
        Await(*editor_, [](const auto& d) { return Panel(d) != nullptr; });
    }

    static const Json* Panel(const rapidjson::Document& d) {
        return FindWindow(d["window"],
                          [](const Json& w) { return ClassEndsWith(w, "CPresetsPanel") && w["visible"].GetBool(); });
    }
    static int HistoryRows(const rapidjson::Document& d) { return int(d["state"]["watermark"]["history"].Size()); }
    static std::string LastRow(const rapidjson::Document& d) {
        const Json& rows = d["state"]["watermark"]["history"];
        return rows[rows.Size() - 1]["value"].GetString();
    }

    // Where the pointer meets row `row` of the list (rows in name order).
    std::string Row(int row) {
        const rapidjson::Document d = editor_->Request("dump");
        const Json* panel = Panel(d);
        EXPECT_NE(panel, nullptr);
        if (!panel) return "0 0";
        const int rows = int(std::distance(fs::directory_iterator(home_.Path("Presets/Watermark")), fs::directory_iterator()));
        const int pitch = Height(*panel) / rows;
        return std::to_string(ScreenX(*panel) + Width(*panel) / 2) + " " +
               std::to_string(ScreenY(*panel) + row * pitch + pitch / 2);
    }

    // A right click on the row, then a click on the menu item `text`.
    void Choose(int row, const std::string& text) {
        ASSERT_TRUE(Xdo("mousemove " + Row(row) + " click 3"));
        const rapidjson::Document menu = Await(*editor_, [&](const auto& d) {
            for (const Json& item : d["popup_items"].GetArray())
                if (text == item["text"].GetString()) return true;
            return false;
        });
        // The menu takes clicks once it is on the screen, a moment after it is made.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const Json& item : menu["popup_items"].GetArray())
            if (text == item["text"].GetString()) {
                ASSERT_TRUE(Xdo("mousemove " + std::to_string(item["x"].GetInt()) + " " +
                                std::to_string(item["y"].GetInt()) + " click 1"));
            }
    }

    std::unique_ptr<EditorProcess> editor_;
};

// A first start gives the user the built-in presets; a preset the user deleted stays
// deleted at the next start.
class EditorWatermarkPresetsFirstStart : public RealInputTest {
protected:
    static std::vector<std::string> Names(const std::string& folder) {
        std::vector<std::string> names;
        if (fs::is_directory(folder))
            for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void StartAndQuit() {
        EditorProcess editor(home_.Path(), {}, LUMIVUE_BIN_DIR, true, "", "xcb");
        ASSERT_TRUE(editor.DumpWithWindow().IsObject());
        editor.Request("command 107");
        EXPECT_EQ(editor.WaitExit(), 0);
    }
};

TEST_F(EditorWatermarkPresetsFirstStart, BuiltInsAreGivenOnceAndADeletedOneStaysDeleted) {
    const std::string own = home_.Path("Presets/Watermark");
    std::vector<std::string> builtins = Names(std::string(LUMIVUE_BIN_DIR) + "/Presets/Watermark");
    ASSERT_FALSE(builtins.empty());
    StartAndQuit();
    EXPECT_EQ(Names(own), builtins);
    fs::remove(own + "/" + builtins.front());
    builtins.erase(builtins.begin());
    StartAndQuit();
    EXPECT_EQ(Names(own), builtins);
}

TEST_F(EditorWatermarkPresetsInput, ListCommands) {
    // Rows: Copyright Corner, Film Strip, Gallery Mat, Instant Print, Logo Badge, Missing
    // Font, Paper Mat with Caption, Proof Tiled, Thin White Border.
    ASSERT_TRUE(Xdo("mousemove " + Row(6) + " click --repeat 2 --delay 80 1"));
    rapidjson::Document d = Await(*editor_, [](const auto& d) { return HistoryRows(d) == 2; });
    EXPECT_EQ(LastRow(d), "Paper Mat with Caption");

    ASSERT_TRUE(Xdo("mousemove " + Row(5) + " click --repeat 2 --delay 80 1"));
    const std::string told = AnswerMessage(*editor_, kOk);
    EXPECT_NE(told.find("No Such Face"), std::string::npos) << told;
    EXPECT_NE(told.find("Missing Font"), std::string::npos) << told;
    d = Await(*editor_, [](const auto& d) { return HistoryRows(d) == 3; });
    EXPECT_EQ(LastRow(d), "Missing Font");
    EXPECT_TRUE(d["dialog"].IsNull());

    Choose(0, "Delete");
    AnswerMessage(*editor_, kYes);
    EXPECT_FALSE(fs::exists(home_.Path("Presets/Watermark/Copyright Corner.znwmp")));
    Choose(0, "Restore Built-in Presets");
    Await(*editor_, [&](const auto& d) {
        return Idle(d) && fs::exists(home_.Path("Presets/Watermark/Copyright Corner.znwmp"));
    });

    // The title's filter: frames only leaves Gallery Mat, Instant Print and Thin White
    // Border, three rows of the nine.
    d = editor_->Request("dump");
    const Json* title = FindWindow(d["window"], [](const Json& w) {
        return ClassEndsWith(w, "CPresetsTitlePanel") && w["visible"].GetBool();
    });
    ASSERT_NE(title, nullptr);
    const Json* combo = FindWindow(*title, [](const Json& w) { return ClassEndsWith(w, "CMenuComboBox"); });
    ASSERT_NE(combo, nullptr);
    const int all_rows = Height(*Panel(d));
    ASSERT_TRUE(Xdo("mousemove " + Centre(*combo) + " click 1"));
    const rapidjson::Document menu = Await(*editor_, [](const auto& d) { return d["popup_items"].Size() == 4; });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Json& frames = menu["popup_items"][1];
    ASSERT_TRUE(Xdo("mousemove " + std::to_string(frames["x"].GetInt()) + " " + std::to_string(frames["y"].GetInt()) +
                    " click 1"));
    d = Await(*editor_, [&](const auto& d) { return Panel(d) && Height(*Panel(d)) < all_rows; });
    EXPECT_EQ(Height(*Panel(d)), (all_rows - 3) / 9 * 3 + 3);
}

}  // namespace

namespace {

// Every byte from the document's end on: the pictures a preset carries.
std::string Tail(const std::string& path) {
    const std::string bytes = ReadFile(path);
    const size_t zero = bytes.find('\0');
    return zero == std::string::npos ? std::string() : bytes.substr(zero);
}

TEST_F(EditorWatermarkPresetsInput, FileCommands) {
    const auto file = [&](const std::string& name) { return home_.Path("Presets/Watermark/" + name + ".znwmp"); };
    // Update asks, then stores the current design: the thin border applied first.
    ASSERT_TRUE(Xdo("mousemove " + Row(8) + " click --repeat 2 --delay 80 1"));
    Await(*editor_, [](const auto& d) { return HistoryRows(d) == 2; });
    Choose(2, "Update");
    EXPECT_NE(AnswerMessage(*editor_, kYes).find("Gallery Mat"), std::string::npos);
    EXPECT_EQ(ReadFile(file("Gallery Mat")).find("t=\"120\""), std::string::npos);
    EXPECT_NE(ReadFile(file("Gallery Mat")).find("t=\"20\""), std::string::npos);

    Choose(2, "Rename\u2026");
    AnswerName(*editor_, "Mat Renamed");
    Await(*editor_, [&](const auto& d) { return Idle(d) && fs::exists(file("Mat Renamed")); });
    EXPECT_TRUE(fs::exists(file("Mat Renamed")));
    EXPECT_FALSE(fs::exists(file("Gallery Mat")));

    // Rows now: Copyright Corner, Film Strip, Instant Print, Logo Badge, Mat Renamed, ...
    // A plain ASCII folder: typed keys of other letters are at the mercy of the X server's
    // keymap under load.
    std::string out_folder = "/tmp/lv_wm_export_XXXXXX";
    ASSERT_NE(mkdtemp(out_folder.data()), nullptr);
    const std::string exported = out_folder + "/Logo Badge.znwmp";
    Choose(3, "Export\u2026");
    AnswerFilePicker("Export Presets", exported);
    const std::string told = AnswerMessage(*editor_, kOk);
    ASSERT_TRUE(fs::exists(exported)) << told;
    EXPECT_EQ(Tail(exported), Tail(file("Logo Badge")));
    EXPECT_GT(Tail(exported).size(), 1000u);

    Choose(0, "Import\u2026");
    AnswerFilePicker("Import Presets", exported);
    // The picker is no dialog of the dump: the copy's file says the import is done.
    Await(*editor_, [&](const auto& d) { return Idle(d) && fs::exists(file("Logo Badge-1")); });
    EXPECT_EQ(Tail(file("Logo Badge-1")), Tail(exported));
    fs::remove_all(out_folder);

    // The title bar's button saves the current design under a new name.
    const rapidjson::Document d = editor_->Request("dump");
    const Json* create = VisibleWindow(d["window"], "CImagePushButton", "preset_add");
    ASSERT_NE(create, nullptr);
    ASSERT_TRUE(Xdo("mousemove " + Centre(*create) + " click 1"));
    AnswerName(*editor_, "My Border");
    Await(*editor_, [&](const auto& d) { return Idle(d) && fs::exists(file("My Border")); });
    EXPECT_NE(ReadFile(file("My Border")).find("t=\"20\""), std::string::npos);
}

}  // namespace
