// The regional step's mask tools in the real program: the toggle commands as a user's
// keys and buttons send them (one tool at a time, only in the regional step, off when
// the step changes or the photo closes, the option panel under the strip), and, with
// real X input, a gradient, a lasso outline and a quick-selection stroke each becoming
// the current mask's region in one history step, which an Exposure of +1 on the mask
// then confines to the region in the saved file.
#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "app/tests/editor_await.h"
#include "utils/tests/temp_folder.h"

namespace {

using Json = rapidjson::Value;
constexpr int kMaskTools[] = {222, 223, 224, 225};

// A small landscape: sky over a field, with a dark post in the middle.
void WritePhoto(const std::string& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(120, 160, 210));
    QPainter painter(&image);
    painter.fillRect(0, height * 2 / 3, width, height / 3, QColor(90, 120, 60));
    painter.fillRect(width / 2 - width / 40, height / 4, width / 20, height / 2, QColor(50, 40, 35));
    painter.end();
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
}

const Json* Find(const Json& w, const char* cls, int id = -1) {
    if ((!cls || std::strcmp(w["class"].GetString(), cls) == 0) && (id < 0 || w["id"].GetInt() == id)) return &w;
    for (const auto& child : w["children"].GetArray())
        if (const Json* found = Find(child, cls, id)) return found;
    return nullptr;
}

class EditorMaskTools : public ::testing::Test {
protected:
    TempFolder home_;

    static int Rows(const rapidjson::Document& d) { return int(d["state"]["history"].Size()); }
    static bool Idle(const rapidjson::Document& d) {
        return d["dialog"].IsNull() && d["window"].IsObject() && d["window"]["enabled"].GetBool();
    }
    static std::vector<int> ToolsOn(const rapidjson::Document& d) {
        std::vector<int> on;
        for (const auto& [id, state] : d["state"]["tool_states"].GetObject())
            if (state.GetInt()) on.push_back(std::atoi(id.GetString()));
        return on;
    }
    static bool Shown(const rapidjson::Document& d, const char* cls) {
        const Json* panel = Find(d["window"], cls);
        return panel && (*panel)["visible"].GetBool();
    }
    static void Open(EditorProcess& editor, const std::string& photo) {
        ASSERT_TRUE(editor.DumpWithWindow().IsObject());
        editor.Request("file " + photo);
        editor.Request("command 100");
        editor.DumpWhen([](const auto& d) { return d["state"]["edit_step"].GetInt() == 0 && Idle(d); });
    }
};

// Commands in order, with the tools on afterwards. 223 is left out: whether the mask
// brush exists is the application's (the switch itself is covered with a brush in the
// tool set's own tests).
TEST_F(EditorMaskTools, ToggleCommandsFollowTheStep) {
    home_.WriteFile("settings.xml", "<settings><show_help_startup>0</show_help_startup></settings>");
    const std::string photo = home_.Path("field.png");
    WritePhoto(photo, 900, 600);
    EditorProcess editor(home_.Path(), {});
    Open(editor, photo);
    using V = std::vector<int>;
    struct Step {
        const char* what;
        int command;
        V on;
        const char* panel;  // the option panel shown under the strip, or null
    };
    const Step steps[] = {
        {"gradient in the global step", 222, {}, nullptr},
        {"lasso in the global step", 224, {}, nullptr},
        {"quick selection in the global step", 225, {}, nullptr},
        {"to the regional step", 207, {}, nullptr},
        {"gradient on", 222, {222}, "LVCTRL::CGradientPanel"},
        {"gradient off", 222, {}, nullptr},
        {"lasso on", 224, {224}, "LVCTRL::CLassoPanel"},
        {"quick selection takes over", 225, {225}, "LVCTRL::CQuickSelectPanel"},
        {"gradient takes over", 222, {222}, "LVCTRL::CGradientPanel"},
        {"a global tool switches it off and stays off", 219, {}, nullptr},
        {"crop stays off too", 215, {}, nullptr},
        {"lasso on again", 224, {224}, "LVCTRL::CLassoPanel"},
        {"back to the global step", 206, {}, nullptr},
        {"to the regional step again", 207, {}, nullptr},
        {"quick selection on", 225, {225}, "LVCTRL::CQuickSelectPanel"},
        {"the watermark step", 208, {}, nullptr},
        {"nothing there", 222, {}, nullptr},
        {"regional again", 207, {}, nullptr},
        {"gradient before closing", 222, {222}, "LVCTRL::CGradientPanel"},
        {"closing the photo", 104, {}, nullptr},
        {"nothing without a photo", 224, {}, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        editor.Request("command " + std::to_string(s.command));
        const rapidjson::Document d = editor.DumpWhen(Idle);
        EXPECT_EQ(ToolsOn(d), s.on);
        for (const char* panel : {"LVCTRL::CGradientPanel", "LVCTRL::CLassoPanel", "LVCTRL::CQuickSelectPanel"})
            EXPECT_EQ(Shown(d, panel), s.panel && std::strcmp(s.panel, panel) == 0) << panel;
        if (d["state"]["history"].Size() > 0) EXPECT_EQ(Rows(d), 1) << "an untouched tool changes nothing";
    }
    editor.Request("command 107");
    EXPECT_EQ(editor.WaitExit(), 0);
}

// ---- real X input (xvfb-run and xdotool; see CMakeLists) ----

bool Xdo(const std::string& args) { return std::system(("xdotool " + args).c_str()) == 0; }

int CentreX(const Json& w) { return w["screen"][0].GetInt() + w["screen"][2].GetInt() / 2; }
int CentreY(const Json& w) { return w["screen"][1].GetInt() + w["screen"][3].GetInt() / 2; }

// The first visible window (depth first) for which `match` holds.
const Json* FindVisible(const Json& w, const std::function<bool(const Json&)>& match) {
    if (!w["visible"].GetBool()) return nullptr;
    if (match(w)) return &w;
    for (const auto& child : w["children"].GetArray())
        if (const Json* found = FindVisible(child, match)) return found;
    return nullptr;
}

class EditorMaskToolsPointer : public EditorMaskTools {
protected:
    static constexpr int kWidth = 900, kHeight = 600;

    void SetUp() override {
        if (!std::getenv("DISPLAY") || std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "needs an X display and xdotool";
        // Without a window manager nothing maximises the window: it gets a size of its own.
        home_.WriteFile("settings.xml",
                        "<settings><show_help_startup>0</show_help_startup><mainwnd_rect x=\"0\" y=\"0\" "
                        "width=\"1600\" height=\"1000\" maximized=\"0\"/></settings>");
    }
    // The main image window's screen rectangle: x, y, width, height.
    static std::array<int, 4> PhotoRect(const rapidjson::Document& d) {
        const Json* wnd = Find(d["window"], "LVCTRL::CImageWnd", 1001);
        if (!wnd) return {0, 0, 0, 0};
        const auto& r = (*wnd)["screen"];
        return {r[0].GetInt(), r[1].GetInt(), r[2].GetInt(), r[3].GetInt()};
    }
    // The screen point of a photo pixel, the photo fitted into the window.
    static std::string At(const std::array<int, 4>& r, double x, double y) {
        const double scale = std::min(double(r[2]) / kWidth, double(r[3]) / kHeight);
        const double left = r[0] + (r[2] - kWidth * scale) / 2, top = r[1] + (r[3] - kHeight * scale) / 2;
        return std::to_string(int(std::lround(left + x * scale))) + " " + std::to_string(int(std::lround(top + y * scale)));
    }
};

// Each tool draws over the photo with the real pointer; its region becomes the current
// mask's in one step; an Exposure of +1 typed into the mask's panel then brightens the
// saved photo inside the region and nowhere else.
TEST_F(EditorMaskToolsPointer, EachRegionToolConfinesAMaskExposureToItsRegion) {
    struct Case {
        const char* name;
        const char* key;  // the tool's shortcut in the regional step
        const char* history_text;
        std::function<void(const std::array<int, 4>&)> draw;
        std::vector<QPoint> inside, outside;  // photo pixels
    };
    const Case cases[] = {
        {"gradient", "g", "Gradient",
         [](const std::array<int, 4>& r) {
             // Start, a move along the line, end: full strength left of x = 200, none
             // right of x = 450.
             ASSERT_TRUE(Xdo("mousemove " + At(r, 200, 100) + " click 1"));
             for (int x = 250; x <= 450; x += 50) ASSERT_TRUE(Xdo("mousemove " + At(r, x, 100)));
             ASSERT_TRUE(Xdo("click 1"));
         },
         {{50, 50}, {150, 500}}, {{600, 50}, {800, 500}}},
        {"lasso", "l", "Lasso",
         [](const std::array<int, 4>& r) {
             // A square clicked corner by corner, closed on its first corner.
             for (const char* corner : {"300 100", "600 100", "600 400", "300 400", "300 100"}) {
                 const int x = std::atoi(corner), y = std::atoi(std::strchr(corner, ' ') + 1);
                 ASSERT_TRUE(Xdo("mousemove " + At(r, x, y) + " click 1"));
             }
         },
         {{450, 250}, {320, 120}}, {{100, 100}, {800, 500}, {450, 500}}},
        {"quick selection", "q", "Quick",
         [](const std::array<int, 4>& r) {
             // A short stroke across the sky: the sky, connected, is taken.
             ASSERT_TRUE(Xdo("mousemove " + At(r, 100, 100) + " mousedown 1"));
             for (int x = 110; x <= 200; x += 10) ASSERT_TRUE(Xdo("mousemove " + At(r, x, 100)));
             ASSERT_TRUE(Xdo("mouseup 1"));
         },
         {{100, 100}, {800, 50}, {300, 350}}, {{100, 500}, {800, 550}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string photo = home_.Path("field.png"), saved = home_.Path(std::string("saved-") + c.key + ".png");
        WritePhoto(photo, kWidth, kHeight);
        EditorProcess editor(home_.Path(), {}, LUMIVUE_BIN_DIR, true, "", "xcb");
        Open(editor, photo);
        // The window takes the keyboard as a user's click on the photo gives it.
        ASSERT_TRUE(std::system("xdotool search --sync --name 'ZN Lumivue' | head -1 | "
                                "xargs -I{} xdotool windowfocus --sync {}") == 0);
        ASSERT_TRUE(Xdo("mousemove " + At(PhotoRect(editor.Request("dump")), 450, 300) + " click 1"));
        ASSERT_TRUE(Xdo("key F3"));
        ASSERT_TRUE(AwaitDump(editor, [](const auto& d) { return d["state"]["edit_step"].GetInt() == 1 && Idle(d); })
                        .IsObject());
        ASSERT_TRUE(Xdo(std::string("key ") + c.key));
        rapidjson::Document d = AwaitDump(editor, [](const auto& d) { return !ToolsOn(d).empty() && Idle(d); }, 10);
        ASSERT_FALSE(ToolsOn(d).empty()) << "the key switched no tool on";
        const int rows = Rows(d);
        c.draw(PhotoRect(d));
        d = AwaitDump(editor, [&](const auto& d) { return Rows(d) == rows + 1 && Idle(d); });
        const Json& row = d["state"]["history"][rows];
        EXPECT_NE(std::string(row["value"].GetString()).find(c.history_text), std::string::npos)
            << row["value"].GetString();
        bool has_region = false;
        for (const Json& mask : d["state"]["masks"].GetArray())
            if (mask["number"].GetInt() == d["state"]["current_mask"].GetInt()) has_region = mask["region"].GetBool();
        EXPECT_TRUE(has_region);
        editor.Request("command " + std::to_string(ToolsOn(d).front()));  // the tool off

        // Exposure +1 typed into the mask panel's value field.
        d = AwaitDump(editor, Idle);
        const Json* label = FindVisible(d["window"], [](const Json& w) {
            return std::strcmp(w["class"].GetString(), "LVCTRL::CLabel") == 0 &&
                   std::string(w["text"].GetString()) == "Exposure";
        });
        ASSERT_NE(label, nullptr);
        const int line = CentreY(*label);
        const Json* edit = FindVisible(d["window"], [&](const Json& w) {
            return std::strcmp(w["class"].GetString(), "LVCTRL::CValueEdit") == 0 && std::abs(CentreY(w) - line) < 12;
        });
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(Xdo("mousemove " + std::to_string(CentreX(*edit)) + " " + std::to_string(CentreY(*edit)) +
                        " click 1 key ctrl+a type 1"));
        ASSERT_TRUE(Xdo("key Return"));
        d = AwaitDump(editor, [&](const auto& d) { return Rows(d) == rows + 2 && Idle(d); });
        ASSERT_EQ(Rows(d), rows + 2);
        EXPECT_STREQ(d["state"]["history"][rows + 1]["value"].GetString(), "+1.00")
            << d["state"]["history"][rows + 1]["text"].GetString();

        editor.Request("file " + saved);
        editor.Request("command 103");
        editor.DumpWithDialog();
        editor.Request("dialog 1018");
        AwaitDump(editor, [](const auto& d) { return !d["state"]["modified"].GetBool() && Idle(d); });
        editor.Request("command 107");
        EXPECT_EQ(editor.WaitExit(), 0);

        const QImage before(QString::fromStdString(photo)), after(QString::fromStdString(saved));
        ASSERT_EQ(after.size(), before.size());
        for (const QPoint& p : c.inside)
            EXPECT_GT(qGray(after.pixel(p)), qGray(before.pixel(p)) + 20) << "inside " << p.x() << "," << p.y();
        for (const QPoint& p : c.outside) {
            const QColor a(after.pixel(p)), b(before.pixel(p));
            EXPECT_LE(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()), 3)
                << "outside " << p.x() << "," << p.y();
        }
    }
}

}  // namespace
