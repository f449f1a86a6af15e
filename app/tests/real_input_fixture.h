// The real program on a virtual X server, driven as a photographer drives it (xdotool
// moves the real pointer and presses real keys); the automation socket reads the state
// back. The window-tree lookups and the fixture the real-input suites share. Skipped
// without an X display or xdotool.
#pragma once

#include <gtest/gtest.h>
#include <tiffio.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/tests/editor_await.h"
#include "utils/tests/temp_folder.h"

namespace real_input {

using Json = rapidjson::Value;

// An uncompressed RGB TIFF of 8 or 16 bits in strips (quick to write and to read), classic
// or BigTIFF: `value` gives each sample's 8-bit level (x, y, channel), stretched to 16 bits
// where asked.
inline bool WriteRgbTiff(const std::string& path, int width, int height, int bits, int rows_per_strip, bool big_tiff,
                         const std::function<unsigned(int x, int y, int c)>& value) {
    TIFF* tif = TIFFOpen(path.c_str(), big_tiff ? "w8" : "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
    std::vector<uint8_t> row8(bits == 8 ? size_t(width) * 3 : 0);
    std::vector<uint16_t> row16(bits == 16 ? size_t(width) * 3 : 0);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const unsigned v = value(x, y, c);
                if (bits == 8) row8[3 * x + c] = uint8_t(v);
                else row16[3 * x + c] = uint16_t(v * 257);
            }
        ok = TIFFWriteScanline(tif, bits == 8 ? static_cast<void*>(row8.data()) : row16.data(), y, 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

inline bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }
inline bool Xdo(const std::string& arguments) { return Shell("xdotool " + arguments); }
inline std::string RunOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}
// The X screen's width and height; {0, 0} when xdotool cannot tell.
inline std::pair<int, int> ScreenSize() {
    int width = 0, height = 0;
    if (std::sscanf(RunOutput("xdotool getdisplaygeometry").c_str(), "%d %d", &width, &height) != 2) return {0, 0};
    return {width, height};
}

// Moves to `point` ("x y") and presses there with `press` ("click 1", "mousedown 1") as a
// gesture of its own. The program pairs a press with the one before it on the same window
// into a double click when it comes within the double-click time (Qt's 400 ms: no settings
// daemon runs on the test's X server); a drag or a title does not take that as a press, and
// a slider resets. So the press waits until that time has passed since the last one made
// here. The X server stamps a press before xdotool returns, so the test's clock bounds it.
inline bool PressApart(const std::string& point, const std::string& press) {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point last_press{};
    std::this_thread::sleep_until(last_press + std::chrono::milliseconds(401));
    const bool ok = Xdo("mousemove " + point + " " + press);
    last_press = Clock::now();
    return ok;
}

// The first window of the tree (depth first) for which `match` holds.
inline const Json* FindWindow(const Json& node, const std::function<bool(const Json&)>& match) {
    if (!node.IsObject()) return nullptr;
    if (match(node)) return &node;
    if (node.HasMember("children"))
        for (const Json& child : node["children"].GetArray())
            if (const Json* found = FindWindow(child, match)) return found;
    return nullptr;
}

inline bool ClassEndsWith(const Json& w, const std::string& name) {
    const std::string c = w["class"].GetString();
    return c.size() >= name.size() && c.compare(c.size() - name.size(), name.size(), name) == 0;
}

inline int ScreenX(const Json& w) { return w["screen"][0].GetInt(); }
inline int ScreenY(const Json& w) { return w["screen"][1].GetInt(); }
inline int Width(const Json& w) { return w["screen"][2].GetInt(); }
inline int Height(const Json& w) { return w["screen"][3].GetInt(); }
// "x y" of a window's centre on the screen, as xdotool takes a point.
inline std::string Centre(const Json& w) {
    return std::to_string(ScreenX(w) + Width(w) / 2) + " " + std::to_string(ScreenY(w) + Height(w) / 2);
}

// The main image window: the largest image window shown (the navigator shows a small copy).
inline const Json* MainImageWindow(const Json& tree) {
    const Json* view = nullptr;
    FindWindow(tree, [&](const Json& w) {
        if (ClassEndsWith(w, "CImageWnd") && w["visible"].GetBool() &&
            (!view || Width(w) * Height(w) > Width(*view) * Height(*view)))
            view = &w;
        return false;
    });
    return view;
}

// The visible window of the class whose text is `text`.
inline const Json* VisibleWindow(const Json& tree, const std::string& class_name, const std::string& text) {
    return FindWindow(tree, [&](const Json& w) {
        return ClassEndsWith(w, class_name) && w["visible"].GetBool() && text == w["text"].GetString();
    });
}

// The visible control of class `cls` in the row labelled `label`: the one nearest the
// label's line.
inline const Json* ControlOfRow(const Json& tree, const std::string& label, const std::string& cls) {
    const Json* text = VisibleWindow(tree, "CLabel", label);
    if (!text) return nullptr;
    const int line = ScreenY(*text) + Height(*text) / 2;
    const Json* best = nullptr;
    int best_distance = 1 << 30;
    FindWindow(tree, [&](const Json& w) {
        if (ClassEndsWith(w, cls) && w["visible"].GetBool()) {
            const int d = std::abs(ScreenY(w) + Height(w) / 2 - line);
            if (d < best_distance) best = &w, best_distance = d;
        }
        return false;
    });
    return best_distance < 40 ? best : nullptr;
}

inline const Json* SliderOfRow(const Json& tree, const std::string& label) {
    return ControlOfRow(tree, label, "CSlider");
}

inline int Position(const Json& slider) { return slider["state"]["position"].GetInt(); }

// The right panel's page of the global step.
inline const Json* GlobalPage(const Json& tree) {
    return FindWindow(tree, [](const Json& w) { return ClassEndsWith(w, "CRightPanelGlobalPage"); });
}

// The block (accordion title panel) of the global page titled `title`.
inline const Json* Block(const Json& tree, const std::string& title) {
    const Json* page = GlobalPage(tree);
    return page ? FindWindow(*page, [&](const Json& w) {
        return w.HasMember("state") && w["state"].HasMember("collapsed") && title == w["text"].GetString();
    })
                : nullptr;
}

inline bool Collapsed(const Json& block) { return block["state"]["collapsed"].GetInt() != 0; }

// The menu item with the command id among `items` (submenus included), as the dump shows
// the menus when opened.
inline const Json* MenuItem(const Json& items, int id) {
    for (const Json& item : items.GetArray()) {
        if (item.HasMember("id") && item["id"].GetInt() == id) return &item;
        if (item.HasMember("items"))
            if (const Json* found = MenuItem(item["items"], id)) return found;
    }
    return nullptr;
}

inline const Json* MenuItem(const rapidjson::Document& d, int id) {
    for (const Json& popup : d["menus"].GetArray())
        if (const Json* found = MenuItem(static_cast<const Json&>(popup["items"]), id)) return found;
    return nullptr;
}

inline bool MenuEnabled(const rapidjson::Document& d, int id) {
    const Json* item = MenuItem(d, id);
    EXPECT_NE(item, nullptr) << "no menu item " << id;
    return item && (*item)["enabled"].GetBool();
}

inline bool MenuChecked(const rapidjson::Document& d, int id) {
    const Json* item = MenuItem(d, id);
    EXPECT_NE(item, nullptr) << "no menu item " << id;
    return item && (*item)["checked"].GetBool();
}

// The class of the window with the keyboard focus ("" for none), and whether that is a
// value edit's field.
inline std::string FocusClass(const rapidjson::Document& d) {
    return d["focus"].IsObject() ? d["focus"]["class"].GetString() : "";
}
inline bool FocusInValueEdit(const rapidjson::Document& d) {
    return d["focus"].IsObject() && std::string(d["focus"]["parent"].GetString()).find("CValueEdit") != std::string::npos;
}

class RealInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") || !Shell("command -v xdotool >/dev/null 2>&1"))
            GTEST_SKIP() << "needs an X display and xdotool";
        home_.WriteFile("settings.xml", "<settings><show_help_startup>0</show_help_startup></settings>");
    }

    static rapidjson::Document Await(EditorProcess& editor, const std::function<bool(const rapidjson::Document&)>& ready,
                                     std::source_location where = std::source_location::current()) {
        return AwaitDump(editor, ready, 60, where);
    }
    static int Rows(const rapidjson::Document& d) { return int(d["state"]["history"].Size()); }
    static int Index(const rapidjson::Document& d) { return d["state"]["history_index"].GetInt(); }
    static bool Idle(const rapidjson::Document& d) { return d["dialog"].IsNull() && d["window"]["enabled"].GetBool(); }

    // The save options' Save (1018), again until the dialog has gone: under load the first
    // press may come before the dialog takes input.
    static void PressSaveOptionsSave(EditorProcess& editor) {
        for (int tries = 0; tries < 20 && editor.Request("dump")["dialog"].IsObject(); ++tries) {
            editor.Request("dialog 1018");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }

    // Types `text` over the proposed one in the open dialog's name field (id 1000) and
    // presses Enter. The click gives the dialog the keyboard.
    static void AnswerName(EditorProcess& editor, const std::string& text) {
        const rapidjson::Document d = Await(editor, [](const auto& d) { return d["dialog"].IsObject(); });
        const Json* field = FindWindow(d["dialog"]["tree"], [](const Json& w) { return w["id"].GetInt() == 1000; });
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(Xdo("mousemove " + Centre(*field) + " click 1"));
        ASSERT_TRUE(Xdo("key ctrl+a"));
        ASSERT_TRUE(Xdo("type --delay 20 '" + text + "'"));
        ASSERT_TRUE(Xdo("key Return"));
    }

    // The message box that shows: its text, after a click on its button `id`.
    static std::string AnswerMessage(EditorProcess& editor, int id) {
        const rapidjson::Document d = Await(editor, [](const auto& d) {
            return d["dialog"].IsObject() && d["dialog"].HasMember("message");
        });
        if (!d["dialog"].IsObject() || !d["dialog"].HasMember("message")) return {};
        const Json* button = FindWindow(d["dialog"]["tree"], [&](const Json& w) { return w["id"].GetInt() == id; });
        EXPECT_NE(button, nullptr) << "no button " << id;
        if (button) {
            EXPECT_TRUE(Xdo("mousemove " + Centre(*button) + " click 1"));
        }
        Await(editor, [](const auto& d) { return Idle(d); });
        return d["dialog"]["message"].GetString();
    }

    // A file picker (a window titled `title`) given `path` as a user types it.
    static void AnswerFilePicker(const std::string& title, const std::string& path) {
        ASSERT_TRUE(Shell("xdotool search --sync --onlyvisible --name '" + title +
                          "' | head -1 | xargs -I{} xdotool windowfocus --sync {}"));
        ASSERT_TRUE(Xdo("key ctrl+a"));
        ASSERT_TRUE(Xdo("type --delay 10 '" + path + "'"));
        ASSERT_TRUE(Xdo("key Return"));
    }

    // Opens the photo as Ctrl+O does, the file dialog answered with its path.
    static rapidjson::Document OpenWithKeys(EditorProcess& editor, const std::string& path, int rows_before = -1) {
        editor.Request("file " + path);
        EXPECT_TRUE(Xdo("key ctrl+o"));
        return Await(editor, [&](const auto& d) {
            return std::string(d["state"]["open_file"].GetString()) == path && Idle(d) &&
                   (rows_before < 0 || Rows(d) == 1);
        });
    }

    // A window's picture on screen, as a user sees it: the window `choose` finds in the
    // dumped tree (none: a failure).
    static QImage WindowOnScreen(EditorProcess& editor, const std::string& file,
                                 const std::function<const Json*(const Json& tree)>& choose) {
        editor.Request("idle");
        const rapidjson::Document d = editor.Request("dump");
        EXPECT_TRUE(editor.Request("screenshot " + file).HasMember("ok"));
        QImage shot(QString::fromStdString(file));
        const Json* view = choose(d["window"]);
        EXPECT_TRUE(view && !shot.isNull()) << "the window is not on the screen";
        if (!view || shot.isNull()) return {};
        const Json& frame = d["window"];
        return shot.copy(ScreenX(*view) - ScreenX(frame), ScreenY(*view) - ScreenY(frame), Width(*view), Height(*view));
    }

    // Takes pictures `pause_ms` apart until two are the same.
    static QImage Settled(const std::function<QImage()>& picture, int pause_ms, int tries) {
        QImage previous = picture();
        for (int i = 0; i < tries; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
            QImage now = picture();
            if (now == previous) return now;
            previous = now;
        }
        ADD_FAILURE() << "the picture kept changing";
        return previous;
    }

    // The main image window's picture on screen.
    static QImage ImageArea(EditorProcess& editor, const std::string& file) {
        return WindowOnScreen(editor, file, MainImageWindow);
    }

    // Waits until the picture in the image area stops changing (the full-quality render
    // lands after the quick one).
    static QImage SettledImageArea(EditorProcess& editor, const std::string& file) {
        return Settled([&] { return ImageArea(editor, file); }, 150, 100);
    }

    // Starts the program on the X server with its window up and a landscape open.
    void StartWithPhoto(std::unique_ptr<EditorProcess>& editor) {
        photo_ = home_.Path("landscape.png");
        {
            QImage image(900, 600, QImage::Format_RGB888);
            for (int y = 0; y < 600; ++y)
                for (int x = 0; x < 900; ++x)
                    image.setPixelColor(x, y, y < 250 ? QColor(90 + x / 10, 140 + y / 5, 200)
                                                      : QColor(60 + x / 12, 110 + (x * y) % 40, 40 + y / 10));
            ASSERT_TRUE(image.save(QString::fromStdString(photo_), "PNG"));
        }
        editor = std::make_unique<EditorProcess>(home_.Path(), std::vector<std::string>{}, LUMIVUE_BIN_DIR, true, "", "xcb");
        ASSERT_TRUE(editor->DumpWithWindow().IsObject());
        // A click into the window gives it the keyboard.
        ASSERT_TRUE(Shell("xdotool search --sync --name 'ZN Lumivue' | head -1 | xargs -I{} xdotool windowfocus --sync {}"));
        OpenWithKeys(*editor, photo_);
    }

    // The window over the whole screen (there is no window manager to maximise it), so
    // that an open block and the preset panel have room. The wait is for the whole screen:
    // at 144 DPI the window may open at a size any lower bound would take for done.
    static void FillScreen(EditorProcess& editor) {
        const auto [width, height] = ScreenSize();
        ASSERT_GT(width, 0);
        ASSERT_TRUE(Shell("xdotool search --sync --name 'ZN Lumivue' | head -1 | "
                          "xargs -I{} sh -c 'xdotool windowmove {} 0 0 && xdotool windowsize {} 100% 100%'"));
        Await(editor, [&](const auto& d) {
            return ScreenX(d["window"]) == 0 && ScreenY(d["window"]) == 0 && Width(d["window"]) == width &&
                   Height(d["window"]) == height;
        });
    }

    // Cancels the dialog in front as a user does with no window manager to give it the
    // keyboard: a click into its corner, then Escape.
    static void CancelDialog(EditorProcess& editor) {
        const rapidjson::Document d = AwaitDump(editor, [](const auto& d) { return d["dialog"].IsObject(); });
        if (!d["dialog"].IsObject()) return;
        const Json& dialog = d["dialog"]["tree"];
        EXPECT_TRUE(Xdo("mousemove " + std::to_string(ScreenX(dialog) + 6) + " " + std::to_string(ScreenY(dialog) + 6) +
                        " click 1 key Escape"));
        AwaitDump(editor, [](const auto& d) { return Idle(d); });
    }

    // Quit, answering No to saving the changed photo once the question shows.
    static void QuitDiscardingChanges(EditorProcess& editor) {
        editor.Request("command 107");
        AwaitDump(editor, [](const auto& d) { return d["dialog"].IsObject(); });
        editor.Request("dialog 7");
        EXPECT_EQ(editor.WaitExit(), 0);
    }

    // Opens the block titled `title` with a click on its title, every other block closed
    // (so that the open one shows whole).
    static rapidjson::Document OpenOnly(EditorProcess& editor, const std::string& title) {
        for (int clicks = 0; clicks < 12; ++clicks) {
            rapidjson::Document d = editor.Request("dump");
            const Json* page = GlobalPage(d["window"]);
            if (!page) break;
            const Json* wrong = FindWindow(*page, [&](const Json& w) {
                if (!w.HasMember("state") || !w["state"].HasMember("collapsed") || !w["visible"].GetBool()) return false;
                return Collapsed(w) == (title == w["text"].GetString());
            });
            if (!wrong) return d;
            // The middle of the title line: the switch is at its left end, the arrow at its right.
            const std::string text = (*wrong)["text"].GetString();
            const bool was_collapsed = Collapsed(*wrong);
            EXPECT_TRUE(PressApart(std::to_string(ScreenX(*wrong) + Width(*wrong) / 2) + " " +
                                       std::to_string(ScreenY(*wrong) + 12),
                                   "click 1"));
            Await(editor, [&](const auto& d) {
                const Json* b = Block(d["window"], text);
                return b && Collapsed(*b) != was_collapsed;
            });
        }
        ADD_FAILURE() << "the block " << title << " did not open alone";
        return editor.Request("dump");
    }

    TempFolder home_;
    std::string photo_;
};

}  // namespace real_input
