// The batch dialog in the real program, driven with the real pointer and keyboard on a
// virtual X server: File > Batch opens it; Add Folder with 350 photos shows the adding
// progress and asks once about sub-folders; only the rows in view get thumbnails; the date
// order descending, a removal and a lossless turn from the context menu; and the size and
// place of the dialog come back after a restart.
#include <sys/stat.h>
#include <utime.h>

#include <QImage>
#include <filesystem>

#include "app/tests/real_input_fixture.h"

namespace real_input {
namespace {

class EditorBatchInput : public RealInputTest {
protected:
    // A whole dump (the program answers every request, but a slow start gives none).
    static bool Whole(const rapidjson::Document& d) {
        return d.IsObject() && d.HasMember("batch") && d.HasMember("popup_items") && d.HasMember("dialog");
    }
    static bool BatchOpen(const rapidjson::Document& d) {
        return Whole(d) && d["batch"].IsObject() && d["batch"]["open"].GetBool() && d["dialog"].IsObject();
    }
    static const Json& Items(const rapidjson::Document& d) { return d["batch"]["list"]["items"]; }
    // The dialog's control with this text.
    static const Json* Control(const rapidjson::Document& d, const std::string& text) {
        return FindWindow(d["dialog"]["tree"], [&](const Json& w) { return text == w["text"].GetString(); });
    }
    static const Json* ListWindow(const rapidjson::Document& d) {
        return FindWindow(d["dialog"]["tree"], [](const Json& w) { return ClassEndsWith(w, "CFileThumbList"); });
    }
    static void ClickAt(const Json& w) { EXPECT_TRUE(Xdo("mousemove " + Centre(w) + " click 1")); }
    static void ClickAt(int x, int y, int button = 1) {
        EXPECT_TRUE(Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " + std::to_string(button)));
    }

    // File > Batch… chosen with the real pointer.
    static rapidjson::Document OpenBatchFromMenu(EditorProcess& editor) {
        EXPECT_TRUE(Shell("xdotool search --sync --name 'ZN Lumivue' | head -1 | xargs -I{} xdotool mousemove --window {} 20 9 click 1"));
        rapidjson::Document d = Await(editor, [](const auto& d) { return Whole(d) && d["popup_items"].Size() > 0; });
        for (const Json& item : d["popup_items"].GetArray())
            if (std::string(item["text"].GetString()).rfind("Batch", 0) == 0 ||
                std::string(item["text"].GetString()).rfind("&Batch", 0) == 0)
                ClickAt(item["x"].GetInt(), item["y"].GetInt());
        return Await(editor, BatchOpen);
    }

    // 350 photos a minute apart (p000 the oldest) and one more in a sub-folder.
    std::string MakePhotos() {
        const std::string folder = home_.Path("photos");
        std::filesystem::create_directories(folder + "/sub");
        QImage image(60, 40, QImage::Format_RGB888);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) image.setPixelColor(x, y, QColor(x * 4, y * 6, x < 20 ? 255 : 40));
        for (int i = 0; i <= 350; ++i) {
            char name[40];
            snprintf(name, sizeof name, i == 350 ? "/sub/s%03d.png" : "/p%03d.png", i);
            const std::string path = folder + name;
            EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
            const utimbuf times{1600000000 + i * 60, 1600000000 + i * 60};
            utime(path.c_str(), &times);
        }
        return folder;
    }
};

TEST_F(EditorBatchInput, AddSortRemoveTurnAndTheKeptPlace) {
    const std::string folder = MakePhotos();
    auto editor = std::make_unique<EditorProcess>(home_.Path(), std::vector<std::string>{}, LUMIVUE_BIN_DIR, true, "",
                                                  "xcb");
    ASSERT_TRUE(editor->DumpWithWindow().IsObject());
    rapidjson::Document d = OpenBatchFromMenu(*editor);
    ASSERT_TRUE(BatchOpen(d)) << "File > Batch opened no batch dialog";

    // Add Folder: the picker answered with the folder, the question answered Yes once.
    editor->Request("file " + folder);
    const Json* add = Control(d, "Add Folder");
    ASSERT_NE(add, nullptr);
    ClickAt(*add);
    d = Await(*editor, [](const auto& d) { return Whole(d) && d["dialog"].IsObject() && d["dialog"].HasMember("message"); });
    ASSERT_TRUE(d["dialog"].IsObject()) << "no question about sub-folders";
    EXPECT_NE(std::string(d["dialog"]["message"].GetString()).find("sub-folders"), std::string::npos);
    const Json* yes = FindWindow(d["dialog"]["tree"], [](const Json& w) {
        const std::string t = w["text"].GetString();
        return t == "Yes" || t == "&Yes";
    });
    ASSERT_NE(yes, nullptr);
    ClickAt(*yes);
    bool progress_seen = false, asked_again = false;
    d = Await(*editor, [&](const auto& d) {
        if (!Whole(d)) return false;
        if (d["dialog"].IsObject()) {
            const std::string title = d["dialog"]["title"].GetString();
            progress_seen = progress_seen || title == "Adding files";
            asked_again = asked_again || d["dialog"].HasMember("message");
        }
        return BatchOpen(d) && std::string(d["dialog"]["title"].GetString()) == "Batch" && Items(d).Size() == 351;
    });
    EXPECT_TRUE(progress_seen || d["batch"]["list"]["added_under_progress"].GetBool())
        << "350 files are added under the progress dialog";
    EXPECT_FALSE(asked_again);

    // Only the rows in view get thumbnails.
    d = Await(*editor, [](const auto& d) {
        if (!BatchOpen(d)) return false;
        const int first = d["batch"]["list"]["first_in_view"].GetInt(), last = d["batch"]["list"]["last_in_view"].GetInt();
        if (first < 0) return false;
        for (int i = first; i <= last; ++i)
            if (!Items(d)[i]["thumbnail"].GetBool()) return false;
        return true;
    });
    const int last = d["batch"]["list"]["last_in_view"].GetInt();
    EXPECT_LT(last, 100);
    for (int i = last + 1; i < int(Items(d).Size()); ++i) ASSERT_FALSE(Items(d)[i]["thumbnail"].GetBool()) << i;

    // Sort: date and time, descending; the newest (the sub-folder's) first.
    const Json* sort = FindWindow(d["dialog"]["tree"], [](const Json& w) { return w["id"].GetInt() == 1029; });
    ASSERT_NE(sort, nullptr);
    ClickAt(*sort);
    ASSERT_TRUE(Xdo("sleep 0.3 key Down Down Return"));
    d = Await(*editor, [](const auto& d) { return BatchOpen(d) && d["batch"]["sort"].GetInt() == 2; });
    const Json* down = Control(d, "\xE2\x96\xBD");
    ASSERT_NE(down, nullptr) << "no descending button";
    ClickAt(*down);
    d = Await(*editor, [](const auto& d) { return BatchOpen(d) && !d["batch"]["ascending"].GetBool(); });
    EXPECT_STREQ(Items(d)[0]["name"].GetString(), "s350.png");
    EXPECT_STREQ(Items(d)[1]["name"].GetString(), "p349.png");
    EXPECT_STREQ(Items(d)[350]["name"].GetString(), "p000.png");

    // A click on the first cell and Remove.
    const Json* list = ListWindow(d);
    ASSERT_NE(list, nullptr);
    // The first cell, kept as numbers: the dump it came from is replaced below.
    const int cell_x = ScreenX(*list) + 40, cell_y = ScreenY(*list) + 40;
    ClickAt(cell_x, cell_y);
    d = Await(*editor, [](const auto& d) { return BatchOpen(d) && Items(d)[0]["selected"].GetBool(); });
    ClickAt(*Control(d, "Remove"));
    d = Await(*editor, [](const auto& d) { return BatchOpen(d) && Items(d).Size() == 350; });
    EXPECT_STREQ(Items(d)[0]["name"].GetString(), "p349.png");

    // Rotate Right from the context menu turns the file on disk.
    ClickAt(cell_x, cell_y, 3);
    d = Await(*editor, [](const auto& d) { return Whole(d) && d["popup_items"].Size() > 0; });
    for (const Json& item : d["popup_items"].GetArray())
        if (std::string(item["text"].GetString()) == "Rotate Right") ClickAt(item["x"].GetInt(), item["y"].GetInt());
    d = Await(*editor, [](const auto& d) { return BatchOpen(d) && Items(d)[0]["width"].GetInt() == 40; });
    EXPECT_EQ(QImage(QString::fromStdString(folder + "/p349.png")).width(), 40);

    if (const char* dir = std::getenv("LUMIVUE_SHOT_DIR")) {
        Xdo("sleep 0.5");
        editor->Request(std::string("screenshot ") + dir + "/batch_dialog_real_x.png");
    }

    // Moved and resized, then closed; after a restart it comes back there. The wait is for the
    // size asked: at 144 DPI the dialog opens wider than any lower bound would tell apart.
    const auto [screen_width, screen_height] = ScreenSize();
    ASSERT_GT(screen_width, 0);
    ASSERT_TRUE(Shell("xdotool search --sync --name '^Batch$' | head -1 | "
                      "xargs -I{} sh -c 'xdotool windowmove {} 40 30 && xdotool windowsize {} 70% 76%'"));
    d = Await(*editor, [&](const auto& d) {
        return BatchOpen(d) && std::abs(Width(d["dialog"]["tree"]) - screen_width * 70 / 100) <= 1 &&
               std::abs(Height(d["dialog"]["tree"]) - screen_height * 76 / 100) <= 1 &&
               ScreenX(d["dialog"]["tree"]) == 40;
    });
    ClickAt(*Control(d, "Cancel"));
    d = Await(*editor, [](const auto& d) { return Whole(d) && Idle(d); });
    ASSERT_TRUE(d["batch"].IsObject());
    const int width = d["batch"]["placement"][3].GetInt(), height = d["batch"]["placement"][4].GetInt();
    EXPECT_GT(width, 700);  // 96-DPI pixels: 70 % of the screen at up to 150 DPI
    editor->Request("command 107");
    EXPECT_EQ(editor->WaitExit(), 0);

    editor = std::make_unique<EditorProcess>(home_.Path(), std::vector<std::string>{}, LUMIVUE_BIN_DIR, true, "", "xcb");
    ASSERT_TRUE(editor->DumpWithWindow().IsObject());
    d = OpenBatchFromMenu(*editor);
    ASSERT_TRUE(BatchOpen(d));
    EXPECT_EQ(d["batch"]["placement"][3].GetInt(), width);
    EXPECT_EQ(d["batch"]["placement"][4].GetInt(), height);
    EXPECT_EQ(d["batch"]["sort"].GetInt(), 2);
    CancelDialog(*editor);
    editor->Request("command 107");
    EXPECT_EQ(editor->WaitExit(), 0);
}

}  // namespace
}  // namespace real_input
