// The photographer's first ten minutes with the real program on a virtual X server: a
// photo opened with Ctrl+O, a slider dragged, 1:1, a drag to pan and the wheel, before
// and after side by side, the menus with a photo open, every key of the shortcut table,
// and a dialog closed before the next Ctrl+O. Real pointer and keys throughout (xdotool);
// the automation socket reads the state back. Skipped without an X display or xdotool.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/tests/real_input_fixture.h"

namespace {

using namespace real_input;

class PhotographersTenMinutes : public RealInputTest {
protected:
    // A photo larger than the view at 1:1, with detail everywhere.
    std::string BigPhoto() {
        const std::string path = home_.Path("big.png");
        QImage image(2400, 1600, QImage::Format_RGB888);
        for (int y = 0; y < 1600; ++y)
            for (int x = 0; x < 2400; ++x)
                image.setPixelColor(x, y, QColor((x / 7 + y / 9) % 2 ? 200 : 60, x * 255 / 2400, y * 255 / 1600));
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }

    // The photo's rectangle on the screen: x0, y0, x1, y1.
    static std::vector<int> PhotoOnScreen(const rapidjson::Document& d) {
        std::vector<int> r;
        if (d["state"].HasMember("main_view_photo"))
            for (const Json& v : d["state"]["main_view_photo"].GetArray()) r.push_back(v.GetInt());
        return r;
    }

    // The child of the display-area bar that `match` picks.
    static const Json* BarChild(const Json& tree, const std::function<bool(const Json&)>& match) {
        const Json* bar = FindWindow(tree, [](const Json& w) { return ClassEndsWith(w, "CIDAPanel") && w["visible"].GetBool(); });
        return bar ? FindWindow(*bar, [&](const Json& w) { return &w != bar && match(w); }) : nullptr;
    }
};

int Spread(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            worst = std::max({worst, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())});
        }
    return worst;
}

// Open, a slider, 1:1 from the display-area bar, a drag that pans and a wheel notch.
TEST_F(PhotographersTenMinutes, OpenEditOneToOnePanAndWheel) {
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    const std::string big = BigPhoto();
    rapidjson::Document d = OpenWithKeys(*editor, big, 0);
    ASSERT_EQ(d["state"]["image"]["width"].GetInt(), 2400);

    // A short drag of the Exposure thumb to the right is one history row.
    const Json* slider = SliderOfRow(d["window"], "Exposure");
    ASSERT_NE(slider, nullptr);
    const int sy = ScreenY(*slider) + Height(*slider) / 2, sx = ScreenX(*slider) + (*slider)["state"]["thumb_x"].GetInt();
    ASSERT_TRUE(Xdo("mousemove " + std::to_string(sx) + " " + std::to_string(sy) + " mousedown 1"));
    for (int dx = 4; dx <= 40; dx += 4) ASSERT_TRUE(Xdo("mousemove " + std::to_string(sx + dx) + " " + std::to_string(sy)));
    ASSERT_TRUE(Xdo("mouseup 1"));
    d = Await(*editor, [](const auto& d) { return Rows(d) == 2 && Idle(d); });
    EXPECT_GT(d["state"]["image"]["exposure"].GetDouble(), 0.0);

    // 1:1: the photo's 2400 pixels take 2400 screen pixels.
    const Json* one = BarChild(d["window"], [](const Json& w) { return std::string(w["text"].GetString()) == "1:1"; });
    ASSERT_NE(one, nullptr);
    ASSERT_TRUE(Xdo("mousemove " + Centre(*one) + " click 1"));
    d = Await(*editor, [](const auto& d) {
        const std::vector<int> r = PhotoOnScreen(d);
        return r.size() == 4 && r[2] - r[0] == 2400 && Idle(d);
    });
    const std::vector<int> at_one = PhotoOnScreen(d);

    // A drag across the photo moves it with the pointer.
    const Json* view = MainImageWindow(d["window"]);
    ASSERT_NE(view, nullptr);
    const int cx = ScreenX(*view) + Width(*view) / 2, cy = ScreenY(*view) + Height(*view) / 2;
    ASSERT_TRUE(Xdo("mousemove " + std::to_string(cx) + " " + std::to_string(cy) + " mousedown 1"));
    for (int step = 1; step <= 10; ++step)
        ASSERT_TRUE(Xdo("mousemove " + std::to_string(cx - 12 * step) + " " + std::to_string(cy - 8 * step)));
    ASSERT_TRUE(Xdo("mouseup 1"));
    // Under load the moves arrive one by one: a dump may catch the photo on its way, so
    // the wait is for where the pointer ended.
    d = AwaitDump(
        *editor,
        [&](const auto& d) {
            const std::vector<int> r = PhotoOnScreen(d);
            return r.size() == 4 && r[0] - at_one[0] == -120 && r[1] - at_one[1] == -80 && Idle(d);
        },
        20);
    const std::vector<int> panned = PhotoOnScreen(d);
    ASSERT_EQ(panned.size(), 4u);
    EXPECT_EQ(panned[0] - at_one[0], -120) << "the photo follows the pointer";
    EXPECT_EQ(panned[1] - at_one[1], -80);
    EXPECT_EQ(Rows(d), 2) << "panning is no edit";

    // A wheel notch over the photo changes the view.
    ASSERT_TRUE(Xdo("mousemove " + std::to_string(cx) + " " + std::to_string(cy) + " click 5"));
    d = Await(*editor, [&](const auto& d) { return PhotoOnScreen(d) != panned && Idle(d); });
    EXPECT_NE(PhotoOnScreen(d), panned);
    QuitDiscardingChanges(*editor);
}

// On a freshly opened photo the before and the after picture side by side are the same.
TEST_F(PhotographersTenMinutes, BeforeAndAfterAreTheSamePictureOnAFreshOpen) {
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    rapidjson::Document d = Await(*editor, [](const auto& d) { return Idle(d); });
    const Json* left_right = BarChild(d["window"], [](const Json& w) { return w["id"].GetInt() == 1001; });
    ASSERT_NE(left_right, nullptr);
    ASSERT_TRUE(Xdo("mousemove " + Centre(*left_right) + " click 1"));
    Await(*editor, [](const auto& d) { return MenuChecked(d, 301) && Idle(d); });
    const auto window = [&](bool before) {
        return WindowOnScreen(*editor, home_.Path(before ? "before.png" : "after.png"), [&](const Json& tree) {
            std::vector<const Json*> views;
            const Json* area = FindWindow(tree, [](const Json& w) { return ClassEndsWith(w, "CImageDisplayArea"); });
            if (!area) return static_cast<const Json*>(nullptr);
            FindWindow(*area, [&](const Json& w) {
                if (ClassEndsWith(w, "CImageWnd") && w["visible"].GetBool() && Width(w) > 200) views.push_back(&w);
                return false;
            });
            std::sort(views.begin(), views.end(), [](const Json* a, const Json* b) { return ScreenX(*a) < ScreenX(*b); });
            return views.size() == 2 ? views[before ? 0 : 1] : nullptr;
        });
    };
    const QImage before = Settled([&] { return window(true); }, 150, 60);
    const QImage after = Settled([&] { return window(false); }, 150, 60);
    ASSERT_FALSE(before.isNull());
    ASSERT_FALSE(after.isNull());
    // The photo's middle in each window (the two windows may differ by a pixel).
    const int w = std::min(before.width(), after.width()) / 2, h = std::min(before.height(), after.height()) / 2;
    const QImage a = before.copy((before.width() - w) / 2, (before.height() - h) / 2, w, h);
    const QImage b = after.copy((after.width() - w) / 2, (after.height() - h) / 2, w, h);
    EXPECT_LE(Spread(a, b), 2) << "before.png and after.png differ";
    editor->Request("command 107");
    EXPECT_EQ(editor->WaitExit(), 0);
}

// With a photo open in the global step every menu item can be chosen but Undo and Redo,
// which have nothing to step to.
TEST_F(PhotographersTenMinutes, WithAPhotoOpenNoMenuItemThatCanActIsGrey) {
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    const rapidjson::Document d = Await(*editor, [](const auto& d) { return Idle(d); });
    std::function<void(const Json&)> walk = [&](const Json& items) {
        for (const Json& item : items.GetArray()) {
            if (item.HasMember("separator")) continue;
            const int id = item["id"].GetInt();
            SCOPED_TRACE(item["text"].GetString());
            if (id == 200 || id == 201) EXPECT_FALSE(item["enabled"].GetBool());
            else EXPECT_TRUE(item["enabled"].GetBool());
            if (item.HasMember("items")) walk(item["items"]);
        }
    };
    for (const Json& popup : d["menus"].GetArray()) walk(popup["items"]);
    editor->Request("command 107");
    EXPECT_EQ(editor->WaitExit(), 0);
}

// Every key of the shortcut table once, each in a step where it exists: what it changes
// changes (a toggle pressed again changes it back; a dialog it opens is cancelled).
TEST_F(PhotographersTenMinutes, EveryKeyOfTheShortcutTableDoesItsCommand) {
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    FillScreen(*editor);
    const std::string other = home_.Path("other.png");
    {
        QImage image(500, 300, QImage::Format_RGB888);
        image.fill(QColor(120, 90, 60));
        ASSERT_TRUE(image.save(QString::fromStdString(other), "PNG"));
    }
    using Value = std::function<std::string(const rapidjson::Document&)>;
    const auto tool = [](int id) -> Value {
        return [id](const rapidjson::Document& d) {
            const std::string key = std::to_string(id);
            const Json& states = d["state"]["tool_states"];
            return states.HasMember(key.c_str()) ? std::to_string(states[key.c_str()].GetInt()) : std::string("0");
        };
    };
    const auto shown = [](const char* cls) -> Value {
        return [cls](const rapidjson::Document& d) {
            const Json* w = FindWindow(d["window"], [&](const Json& w) { return ClassEndsWith(w, cls); });
            return std::string(w && (*w)["visible"].GetBool() ? "shown" : "hidden");
        };
    };
    const Value rows = [](const rapidjson::Document& d) { return std::to_string(Rows(d)) + "/" + std::to_string(Index(d)); };
    const Value dialog = [](const rapidjson::Document& d) { return std::string(d["dialog"].IsObject() ? "dialog" : ""); };
    const Value step = [](const rapidjson::Document& d) { return std::to_string(d["state"]["edit_step"].GetInt()); };
    const auto checked = [](int id) -> Value {
        return [id](const rapidjson::Document& d) {
            const Json* item = MenuItem(d, id);
            return std::string(item && (*item)["checked"].GetBool() ? "on" : "off");
        };
    };
    const auto block = [](int panel) -> Value {
        return [panel](const rapidjson::Document& d) {
            const Json* item = MenuItem(d, 227 + panel);
            if (!item) return std::string("no item");
            std::string title = (*item)["text"].GetString();
            title = title.substr(0, title.find('\t'));
            const Json* b = Block(d["window"], title);
            return std::string(!b ? "no block" : Collapsed(*b) ? "closed" : "open");
        };
    };
    const Value picker = [](const rapidjson::Document& d) {
        const Json* hot = FindWindow(d["window"], [](const Json& w) {
            return w.HasMember("state") && w["state"].HasMember("forced_hot") && w["state"]["forced_hot"].GetInt() != 0;
        });
        return std::string(hot ? "on" : "off");
    };
    const Value opened = [](const rapidjson::Document& d) { return std::string(d["state"]["open_file"].GetString()); };
    struct Row {
        const char* keys;
        Value value;
        bool toggle = false;  // pressed again, the value comes back
        bool opens_dialog = false;  // cancelled again
        std::function<void()> prepare = nullptr;
    };
    // A block's key opens it: every block but the next one closed first.
    const auto closed_but_next = [&](int panel) {
        return [&, panel] {
            const rapidjson::Document d = editor->Request("dump");
            const Json* item = MenuItem(d, 227 + (panel + 1) % 8);
            ASSERT_NE(item, nullptr);
            const std::string text = (*item)["text"].GetString();
            OpenOnly(*editor, text.substr(0, text.find('\t')));
        };
    };
    const auto block_row = [&](const char* keys, int panel) { return Row{keys, block(panel), false, false, closed_but_next(panel)}; };
    // The keypad's keys after the digits: each block opens or scrolls into view.
    const auto block_in_view = [&](int panel) -> Value {
        return [panel, block](const rapidjson::Document& d) {
            const Json* page = GlobalPage(d["window"]);
            const Json* bar = page ? FindWindow(*page, [](const Json& w) { return ClassEndsWith(w, "CNoArrowScrollBar"); }) : nullptr;
            return block(panel)(d) + "@" + (bar ? std::to_string((*bar)["state"]["position"].GetInt()) : std::string());
        };
    };
    // In table order within each step; the steps' own keys switch between them.
    const Row rows_of_table[] = {
        {"Tab", shown("CLeftPanel"), true},
        {"shift+Tab", shown("CTopPanel"), true},
        {"ctrl+shift+s", dialog, false, true},
        {"r", rows},
        {"ctrl+z", rows},
        {"ctrl+y", rows},
        {"ctrl+s", dialog, false, true},  // the photo changed: the question before overwriting
        {"z", checked(309), true},
        {"ctrl+r", dialog, false, true},
        {"l", rows},
        {"h", rows},
        {"v", rows},
        {"c", tool(215), true},
        {"s", tool(216), true},
        {"n", tool(217), true},
        {"e", tool(218), true},
        {"b", tool(219), true},
        {"o", tool(220), true},
        {"q", tool(221), true},
        {"w", picker, true},
        {"ctrl+w", rows},
        block_row("1", 0), block_row("2", 1), block_row("3", 2), block_row("4", 3),
        block_row("5", 4), block_row("6", 5), block_row("7", 6), block_row("8", 7),
        {"KP_1", block_in_view(0)}, {"KP_2", block_in_view(1)}, {"KP_3", block_in_view(2)}, {"KP_4", block_in_view(3)},
        {"KP_5", block_in_view(4)}, {"KP_6", block_in_view(5)}, {"KP_7", block_in_view(6)}, {"KP_8", block_in_view(7)},
        {"F3", step},
        {"g", tool(222), true},
        {"b", tool(223), true},
        {"l", tool(224), true},
        {"q", tool(225), true},
        {"x", checked(311), true},
        {"ctrl+n", [](const rapidjson::Document& d) { return std::to_string(d["state"]["masks"].Size()); }},
        {"ctrl+f", dialog, false, true},
        {"z", checked(309), true},
        {"F4", step},
        {"Tab", shown("CRightPanel"), true},
        {"F2", step},
    };
    for (const Row& row : rows_of_table) {
        SCOPED_TRACE(row.keys);
        if (row.prepare) row.prepare();
        const rapidjson::Document before = Await(*editor, [](const auto& d) { return Idle(d); });
        const std::string was = row.value(before);
        ASSERT_TRUE(Xdo(std::string("key ") + row.keys));
        rapidjson::Document d = AwaitDump(*editor, [&](const auto& d) { return row.value(d) != was; }, 10);
        EXPECT_NE(row.value(d), was);
        if (row.opens_dialog) CancelDialog(*editor);
        if (row.toggle) {
            Await(*editor, [](const auto& d) { return Idle(d); });
            ASSERT_TRUE(Xdo(std::string("key ") + row.keys));
            d = AwaitDump(*editor, [&](const auto& d) { return row.value(d) == was; }, 10);
            EXPECT_EQ(row.value(d), was) << "pressed again";
        }
    }
    // Ctrl+O last: the photo changed, so the question comes first.
    editor->Request("file " + other);
    ASSERT_TRUE(Xdo("key ctrl+o"));
    Await(*editor, [](const auto& d) { return d["dialog"].IsObject(); });
    editor->Request("dialog 7");
    rapidjson::Document d = Await(*editor, [&](const auto& d) { return opened(d) == other && Idle(d); });
    EXPECT_EQ(Rows(d), 1);
    // F1 last: the tips window takes the keyboard.
    ASSERT_TRUE(Xdo("key F1"));
    d = AwaitDump(*editor, [](const auto& d) { return d["state"]["tips_shown"].GetBool(); }, 10);
    EXPECT_TRUE(d["state"]["tips_shown"].GetBool());
    editor->Request("command 107");
    EXPECT_EQ(editor->WaitExit(), 0);
}

// About from the Help menu with the real pointer, closed again; then Ctrl+O opens.
TEST_F(PhotographersTenMinutes, ADialogClosedThenCtrlOOpensThePhoto) {
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    ASSERT_TRUE(Shell("xdotool search --sync --name 'ZN Lumivue' | head -1 | xargs -I{} xdotool mousemove --window {} 177 9 click 1"));
    rapidjson::Document d = Await(*editor, [](const auto& d) { return d["popup_items"].Size() > 0; });
    const std::string about = std::string((*MenuItem(d, 403))["text"].GetString());
    const Json* item = nullptr;
    for (const Json& i : d["popup_items"].GetArray())
        if (about.rfind(i["text"].GetString(), 0) == 0) item = &i;
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(Xdo("mousemove " + std::to_string((*item)["x"].GetInt()) + " " + std::to_string((*item)["y"].GetInt()) +
                    " click 1"));
    CancelDialog(*editor);
    const std::string second = home_.Path("second.png");
    {
        QImage image(640, 480, QImage::Format_RGB888);
        image.fill(QColor(30, 120, 160));
        ASSERT_TRUE(image.save(QString::fromStdString(second), "PNG"));
    }
    d = OpenWithKeys(*editor, second, 0);
    EXPECT_EQ(std::string(d["state"]["open_file"].GetString()), second);
    editor->Request("command 107");
    EXPECT_EQ(editor->WaitExit(), 0);
}

}  // namespace
