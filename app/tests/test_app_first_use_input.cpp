// What a photographer meets first, with real X input on a real photo: the keys after a
// dialog, the menus' states, the mask overlay switch, the recent files and a decimal
// comma in a German session. Skipped without an X display or xdotool.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/tests/real_input_fixture.h"

namespace {

using namespace real_input;

// The top bar's image buttons in their order (open, save, save as, undo, redo, help, about).
std::vector<const Json*> TopBarButtons(const Json& tree) {
    std::vector<const Json*> buttons;
    if (const Json* bar = FindWindow(tree, [](const Json& w) { return ClassEndsWith(w, "CTopPanel"); }))
        for (const Json& child : (*bar)["children"].GetArray())
            if (ClassEndsWith(child, "CImagePushButton")) buttons.push_back(&child);
    return buttons;
}

class EditorFirstUse : public RealInputTest {
protected:
    // A plain photo of its own name in the home folder.
    std::string Photo(const std::string& name, QColor colour) {
        const std::string path = home_.Path(name);
        QImage image(600, 400, QImage::Format_RGB888);
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x) image.setPixelColor(x, y, QColor(colour.red(), (colour.green() + x / 4) % 256, colour.blue()));
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }
    // Starts the program on the X server with its window up and the keyboard in it.
    std::unique_ptr<EditorProcess> Start() {
        auto editor = std::make_unique<EditorProcess>(home_.Path(), std::vector<std::string>{}, LUMIVUE_BIN_DIR, true, "", "xcb");
        EXPECT_TRUE(editor->DumpWithWindow().IsObject());
        EXPECT_TRUE(Shell("xdotool search --sync --name 'ZN Lumivue' | head -1 | xargs -I{} xdotool windowfocus --sync {}"));
        return editor;
    }
};

// The pixels of `picture` that stand out from its first one (its background) by more
// than a faint difference: the text drawn on it.
int MarkedPixels(const QImage& picture) {
    if (picture.isNull()) return 0;
    const QColor background = picture.pixelColor(0, 0);
    int marked = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) > 30)
                ++marked;
        }
    return marked;
}

// The Amount row of the bar above Reset and Apply shows its label and value in the empty
// window (dimmed, as the whole panel is) as it does with a photo open.
TEST_F(EditorFirstUse, TheAmountRowShowsItsLabelAndValueWithAndWithoutAPhoto) {
    std::unique_ptr<EditorProcess> editor = Start();
    const auto in_bar = [](const char* cls) {
        return [cls](const Json& tree) {
            const Json* bar = FindWindow(tree, [](const Json& w) { return ClassEndsWith(w, "CButtonPanel_ResetApply"); });
            return bar ? FindWindow(*bar, [cls](const Json& w) { return ClassEndsWith(w, cls) && w["visible"].GetBool(); })
                       : nullptr;
        };
    };
    const std::string shot = home_.Path("amount.png");
    for (const bool with_photo : {false, true}) {
        SCOPED_TRACE(with_photo ? "with a photo" : "empty window");
        if (with_photo) OpenWithKeys(*editor, Photo("plain.png", QColor(120, 90, 60)));
        Await(*editor, [](const auto& d) { return Idle(d); });
        EXPECT_GT(MarkedPixels(WindowOnScreen(*editor, shot, in_bar("CLabel"))), 20) << "the label";
        EXPECT_GT(MarkedPixels(WindowOnScreen(*editor, shot, in_bar("CValueEdit"))), 10) << "the value";
    }
    editor->Request("command 107");
    EXPECT_EQ(editor->WaitExit(), 0);
}

// After a dialog closes the keys go where they went before it (the photo after a menu
// command): R rotates, a typed digit changes no value, and Ctrl+O opens.
TEST_F(EditorFirstUse, AfterADialogClosesTheKeysGoToThePhotoAgain) {
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    const struct {
        const char* dialog;
        int command;
    } cases[] = {{"about", 403}, {"save as", 103}, {"unsaved changes, cancelled", 104}};
    // The unsaved-changes question needs a change: the first R of the first case makes it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        rapidjson::Document d = Await(*editor, [](const auto& d) { return Idle(d); });
        const int rows = Rows(d), temp = d["state"]["image"]["temp"].GetInt();
        editor->Request("command " + std::to_string(c.command));
        CancelDialog(*editor);
        d = Await(*editor, [](const auto& d) { return Idle(d); });
        EXPECT_FALSE(FocusInValueEdit(d)) << FocusClass(d);
        const std::string focus = FocusClass(d);
        EXPECT_TRUE(focus.find("CImageDisplayArea") != std::string::npos || focus.find("CImageWnd") != std::string::npos)
            << "the photo's window: " << focus;
        ASSERT_TRUE(Xdo("type --delay 60 5"));
        ASSERT_TRUE(Xdo("key r"));
        d = Await(*editor, [&](const auto& d) { return Rows(d) == rows + 1 && Idle(d); });
        EXPECT_EQ(Rows(d), rows + 1) << "R rotated once and the digit added nothing";
        EXPECT_EQ(d["state"]["image"]["temp"].GetInt(), temp);
    }
    // Ctrl+O asks about the changes first, then opens.
    editor->Request("file " + photo_);
    ASSERT_TRUE(Xdo("key ctrl+o"));
    Await(*editor, [](const auto& d) { return d["dialog"].IsObject(); });
    editor->Request("dialog 7");
    const rapidjson::Document d = Await(*editor, [&](const auto& d) { return Rows(d) == 1 && Idle(d); });
    EXPECT_EQ(std::string(d["state"]["open_file"].GetString()), photo_);
    editor->Request("command 107");
    EXPECT_EQ(editor->WaitExit(), 0);
}

// Undo and Redo in the Edit menu follow the history as the top bar's buttons do; the
// View menu's layouts and zooms act on an open photo and show the layout it has.
TEST_F(EditorFirstUse, TheMenusShowWhatTheBarsShow) {
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    const auto same_as_bar = [&](const rapidjson::Document& d, bool undo, bool redo) {
        EXPECT_EQ(MenuEnabled(d, 200), undo);
        EXPECT_EQ(MenuEnabled(d, 201), redo);
        const std::vector<const Json*> buttons = TopBarButtons(d["window"]);
        ASSERT_EQ(buttons.size(), 7u);
        EXPECT_EQ((*buttons[3])["enabled"].GetBool(), undo);
        EXPECT_EQ((*buttons[4])["enabled"].GetBool(), redo);
    };
    rapidjson::Document d = Await(*editor, [](const auto& d) { return Idle(d); });
    same_as_bar(d, false, false);
    for (int id = 300; id <= 307; ++id) EXPECT_TRUE(MenuEnabled(d, id)) << id;
    EXPECT_TRUE(MenuChecked(d, 300));
    EXPECT_FALSE(MenuChecked(d, 301));

    ASSERT_TRUE(Xdo("key r"));
    d = Await(*editor, [](const auto& d) { return Rows(d) == 2 && Idle(d); });
    same_as_bar(d, true, false);
    ASSERT_TRUE(Xdo("key ctrl+z"));
    d = Await(*editor, [](const auto& d) { return Index(d) == 0 && Idle(d); });
    same_as_bar(d, false, true);

    // The Edit menu opened by a real click shows Redo as one that can be chosen.
    ASSERT_TRUE(Shell("xdotool search --sync --name 'ZN Lumivue' | head -1 | xargs -I{} xdotool mousemove --window {} 73 9 click 1"));
    d = Await(*editor, [](const auto& d) { return d["popup_items"].Size() > 0; });
    const std::string redo_text = (*MenuItem(d, 201))["text"].GetString();
    bool redo_enabled = false;
    for (const Json& item : d["popup_items"].GetArray())
        if (redo_text.rfind(item["text"].GetString(), 0) == 0 || std::string(item["text"].GetString()).rfind(redo_text.substr(0, redo_text.find('\t')), 0) == 0)
            redo_enabled = item["enabled"].GetBool();
    EXPECT_TRUE(redo_enabled);
    ASSERT_TRUE(Xdo("key Escape"));
    Await(*editor, [](const auto& d) { return d["popup"].Size() == 0; });

    // A layout chosen in the menu is the one checked.
    editor->Request("command 301");
    d = Await(*editor, [](const auto& d) { return Idle(d); });
    EXPECT_TRUE(MenuChecked(d, 301));
    EXPECT_FALSE(MenuChecked(d, 300));
    QuitDiscardingChanges(*editor);
}

// X and View > Show Mask Overlay switch the regional step's overlay, and the menu and the
// mask panel show it.
TEST_F(EditorFirstUse, XAndTheViewMenuSwitchTheMaskOverlay) {
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    ASSERT_TRUE(Xdo("key F3"));
    rapidjson::Document d = Await(*editor, [](const auto& d) { return d["state"]["edit_step"].GetInt() == 1 && Idle(d); });
    ASSERT_TRUE(MenuChecked(d, 311)) << "on after opening";
    ASSERT_TRUE(Xdo("key x"));
    d = Await(*editor, [](const auto& d) { return !MenuChecked(d, 311); });
    EXPECT_FALSE(MenuChecked(d, 311));
    editor->Request("command 311");
    d = Await(*editor, [](const auto& d) { return MenuChecked(d, 311); });
    EXPECT_TRUE(MenuChecked(d, 311));
    editor->Request("command 107");
    EXPECT_EQ(editor->WaitExit(), 0);
}

// Two photos opened with Ctrl+O are in File > Open Recent after a restart, newest first,
// and one opens from there with the real pointer.
TEST_F(EditorFirstUse, OpenedPhotosAreInOpenRecentAfterARestart) {
    const std::string first = Photo("first.png", QColor(200, 40, 40)), second = Photo("second.png", QColor(40, 40, 200));
    {
        std::unique_ptr<EditorProcess> editor = Start();
        OpenWithKeys(*editor, first);
        OpenWithKeys(*editor, second);
        editor->Request("command 107");
        ASSERT_EQ(editor->WaitExit(), 0);
    }
    std::unique_ptr<EditorProcess> editor = Start();
    rapidjson::Document d = editor->Request("dump");
    const Json* recent = nullptr;
    for (const Json& item : d["menus"][0]["items"].GetArray())
        if (item.HasMember("items")) recent = &item;
    ASSERT_NE(recent, nullptr);
    std::vector<std::string> listed;
    for (const Json& item : (*recent)["items"].GetArray()) listed.emplace_back(item["text"].GetString());
    EXPECT_EQ(listed, (std::vector<std::string>{second, first}));

    // File, then Open Recent, then the older photo.
    ASSERT_TRUE(Shell("xdotool search --sync --name 'ZN Lumivue' | head -1 | xargs -I{} xdotool mousemove --window {} 26 9 click 1"));
    d = Await(*editor, [](const auto& d) { return d["popup_items"].Size() > 0; });
    const std::string recent_text = (*recent)["text"].GetString();
    const Json* open_recent = nullptr;
    for (const Json& item : d["popup_items"].GetArray())
        if (recent_text == item["text"].GetString()) open_recent = &item;
    ASSERT_NE(open_recent, nullptr);
    ASSERT_TRUE(Xdo("mousemove " + std::to_string((*open_recent)["x"].GetInt()) + " " + std::to_string((*open_recent)["y"].GetInt())));
    d = Await(*editor, [&](const auto& d) {
        return d["popup_items"].Size() > 0 && first == d["popup_items"][d["popup_items"].Size() - 1]["text"].GetString();
    });
    const Json& older = d["popup_items"][d["popup_items"].Size() - 1];
    ASSERT_TRUE(Xdo("mousemove " + std::to_string(older["x"].GetInt()) + " " + std::to_string(older["y"].GetInt()) +
                    " sleep 0.3 click 1"));
    d = Await(*editor, [&](const auto& d) { return first == d["state"]["open_file"].GetString() && Idle(d); });
    EXPECT_EQ(Rows(d), 1);
    editor->Request("command 107");
    EXPECT_EQ(editor->WaitExit(), 0);
}

// In a German session a value typed with a decimal comma is the number meant.
TEST_F(EditorFirstUse, ADecimalCommaTypedInAGermanSessionIsTheNumberMeant) {
    if (!Shell("locale -a 2>/dev/null | grep -qi '^de_DE.utf-\\?8$'")) GTEST_SKIP() << "needs the de_DE.UTF-8 locale";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    unsetenv("LC_ALL");
    unsetenv("LANG");
    rapidjson::Document d = Await(*editor, [](const auto& d) { return Idle(d); });
    const Json* field = ControlOfRow(d["window"], "Exposure", "CValueEdit");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(Xdo("mousemove " + Centre(*field) + " click 1"));
    ASSERT_TRUE(Xdo("type --delay 60 1,25"));
    ASSERT_TRUE(Xdo("key Return"));
    d = Await(*editor, [](const auto& d) { return Rows(d) == 2 && Idle(d); });
    EXPECT_DOUBLE_EQ(d["state"]["image"]["exposure"].GetDouble(), 1.25);
    field = ControlOfRow(d["window"], "Exposure", "CValueEdit");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(std::string((*field)["state"]["shown"].GetString()), "+1.25");
    QuitDiscardingChanges(*editor);
}

}  // namespace
