// The editor's tools in the real program, in three sections. The global step's tools: the
// toggle commands as a user's keys and buttons send them, crop and straighten ending in
// saved files of the right size, Escape and stray mouse buttons over the photo changing
// nothing. The regional step's mask tools: their commands following the step, and a
// gradient, a lasso outline and a quick-selection stroke drawn with the real pointer each
// confining a mask's Exposure to the region it made. Retouching: clone, heal and liquify
// strokes with their history rows and undo.
#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/tests/editor_await.h"
#include "app/settings/tool_options_xml.h"
#include "imageprocess/rotate.h"
#include "utils/tests/temp_folder.h"
#include "utils/xml_file.h"

namespace {

constexpr int kTools[] = {215, 216, 217, 218, 219, 220, 221};

// A landscape-sized JPEG: sky, ground and a dark post, so every tool has something to act on.
void WritePhoto(const std::string& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(120, 160, 210));
    QPainter painter(&image);
    painter.fillRect(0, height * 2 / 3, width, height / 3, QColor(90, 120, 60));
    painter.fillRect(width / 2 - width / 40, height / 4, width / 20, height / 2, QColor(50, 40, 35));
    painter.setBrush(QColor(200, 40, 40));
    painter.drawEllipse(QPoint(width / 3, height / 3), width / 60, width / 60);
    painter.end();
    ASSERT_TRUE(image.save(QString::fromStdString(path), "JPG", 92));
}

QSize SavedSize(const std::string& path) { return QImageReader(QString::fromStdString(path)).size(); }

class EditorTools : public ::testing::Test {
protected:
    TempFolder home_;

    static int Rows(const rapidjson::Document& d) { return int(d["state"]["history"].Size()); }
    static bool Idle(const rapidjson::Document& d) {
        return d["dialog"].IsNull() && d["window"].IsObject() && d["window"]["enabled"].GetBool();
    }
    static int ToolOn(const rapidjson::Document& d, int id) {
        return d["state"]["tool_states"][std::to_string(id).c_str()].GetInt();
    }
    static std::vector<int> ToolsOn(const rapidjson::Document& d) {
        std::vector<int> on;
        for (int id : kTools)
            if (ToolOn(d, id)) on.push_back(id);
        return on;
    }
    // The first window of the class (any class: null) and the id (any: -1).
    static const rapidjson::Value* Find(const rapidjson::Value& w, const char* cls, int id = -1) {
        if ((!cls || std::strcmp(w["class"].GetString(), cls) == 0) && (id < 0 || w["id"].GetInt() == id)) return &w;
        for (const auto& child : w["children"].GetArray())
            if (const rapidjson::Value* found = Find(child, cls, id)) return found;
        return nullptr;
    }
    // Opens the photo through File > Open and waits for the global step.
    static void Open(EditorProcess& editor, const std::string& photo) {
        ASSERT_TRUE(editor.DumpWithWindow().IsObject());
        editor.Request("file " + photo);
        editor.Request("command 100");
        editor.DumpWhen([](const auto& d) { return d["state"]["edit_step"].GetInt() == 0 && Idle(d); });
    }
    // Save As through the save-options dialog into `path`.
    static void SaveAs(EditorProcess& editor, const std::string& path) {
        editor.Request("file " + path);
        editor.Request("command 103");
        editor.DumpWithDialog();
        editor.Request("dialog 1018");
        editor.DumpWhen([](const auto& d) { return !d["state"]["modified"].GetBool() && Idle(d); });
    }
};

// Each command switches its tool on and a second sends it off; one tool is on at most;
// a tool left untouched adds no history row; leaving the global step switches it off.
TEST_F(EditorTools, ToggleCommandsSwitchOneToolAtATime) {
    home_.WriteFile("settings.xml", "<settings><show_help_startup>0</show_help_startup></settings>");
    const std::string photo = home_.Path("post.jpg");
    WritePhoto(photo, 1200, 800);
    EditorProcess editor(home_.Path(), {});
    Open(editor, photo);
    using V = std::vector<int>;
    struct Step {
        int command;
        V on;  // the tools on afterwards
    };
    const Step steps[] = {
        {215, {215}}, {215, {}},          {216, {216}}, {216, {}},          {217, {217}},
        {217, {}},    {218, {218}},       {218, {}},    {219, {219}},       {219, {}},
        {215, {215}}, {219, {219}},       {217, {217}}, {217, {}},
        {220, {220}}, {221, {221}},       {220, {220}}, {220, {}},          {221, {221}},
        {221, {}},
        {216, {216}}, {207, {}},  // the regional step
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command);
        editor.Request("command " + std::to_string(s.command));
        const rapidjson::Document d = editor.DumpWhen(Idle);
        EXPECT_EQ(ToolsOn(d), s.on);
        EXPECT_EQ(Rows(d), 1) << "untouched tools change nothing";
        const struct {
            int command;
            const char* panel;
        } panels[] = {{215, "LVCTRL::CCropPanel"}, {220, "LVCTRL::CClonePanel"}, {221, "LVCTRL::CLiquifyPanel"}};
        for (const auto& p : panels) {
            if (s.on != V{p.command}) continue;
            const rapidjson::Value* panel = Find(d["window"], p.panel);
            ASSERT_NE(panel, nullptr) << p.panel;
            EXPECT_TRUE((*panel)["visible"].GetBool()) << p.panel << " shows under the buttons";
        }
    }
    // In the regional step the global tools stay off.
    editor.Request("command 215");
    EXPECT_EQ(ToolsOn(editor.DumpWhen(Idle)), V{});
    editor.Request("command 107");
    EXPECT_EQ(editor.WaitExit(), 0);
}

// The first resize of a 6000 x 4000 photo proposes its long edge. The crop tool held to
// 16:9 (as settings.xml keeps the choice) crops it to 6000 x 3375 when it is switched
// off; undo gives the whole photo back to Save As.
TEST_F(EditorTools, CropSixteenNineSavesAndUndoSavesTheWholePhoto) {
    home_.WriteFile("settings.xml",
                    "<settings><show_help_startup>0</show_help_startup><tool_options><croper>"
                    "<ratio>16.000000:9.000000</ratio></croper></tool_options></settings>");
    const std::string photo = home_.Path("wide.jpg");
    WritePhoto(photo, 6000, 4000);
    EditorProcess editor(home_.Path(), {});
    Open(editor, photo);
    editor.Request("command 210");
    const rapidjson::Document resize = editor.DumpWithDialog();
    const rapidjson::Value* long_edge = Find(resize["dialog"]["tree"], nullptr, 1005);
    ASSERT_NE(long_edge, nullptr);
    EXPECT_STREQ((*long_edge)["text"].GetString(), "6000");
    editor.Request("dialog 1");  // OK at the same size: nothing to do
    EXPECT_EQ(Rows(editor.DumpWhen(Idle)), 1);

    editor.Request("command 215");
    ASSERT_EQ(ToolOn(editor.DumpWhen(Idle), 215), 1);
    editor.Request("command 215");
    rapidjson::Document d = editor.DumpWhen([](const auto& d) { return Rows(d) == 2 && Idle(d); });
    EXPECT_EQ(d["state"]["image"]["width"].GetInt(), 6000);
    EXPECT_EQ(d["state"]["image"]["height"].GetInt(), 3375);
    EXPECT_TRUE(d["state"]["modified"].GetBool());

    SaveAs(editor, home_.Path("cropped.jpg"));
    EXPECT_EQ(SavedSize(home_.Path("cropped.jpg")), QSize(6000, 3375));
    editor.Request("command 200");
    editor.DumpWhen([](const auto& d) { return d["state"]["history_index"].GetInt() == 0 && Idle(d); });
    SaveAs(editor, home_.Path("whole.jpg"));
    EXPECT_EQ(SavedSize(home_.Path("whole.jpg")), QSize(6000, 4000));
    editor.Request("command 107");
    EXPECT_EQ(editor.WaitExit(), 0);
}

// The tools start with what settings.xml holds (values out of range clamped) and hand
// their settings back when the program writes the file at exit.
TEST_F(EditorTools, ToolSettingsComeFromSettingsXmlAndGoBack) {
    home_.WriteFile("settings.xml",
                    "<settings><show_help_startup>0</show_help_startup><tool_options>"
                    "<croper><custom_ratios><ratio>4.500000:7.000000</ratio></custom_ratios>"
                    "<ratio>4.500000:7.000000</ratio></croper>"
                    "<straighten_tool><auto_crop>0</auto_crop></straighten_tool>"
                    "<redeye_tool><darken>500</darken></redeye_tool>"
                    "<blemish_tool><size>0</size><opacity>44</opacity></blemish_tool>"
                    "<lens_corrector><constrain_scale>1</constrain_scale></lens_corrector>"
                    "</tool_options></settings>");
    EditorProcess editor(home_.Path(), {});
    ASSERT_TRUE(editor.DumpWithWindow().IsObject());
    editor.Request("command 107");
    ASSERT_EQ(editor.WaitExit(), 0);
    const std::unique_ptr<TiXmlElement> root(LoadXmlFileEx(home_.WidePath("settings.xml").c_str(), true));
    ASSERT_NE(root, nullptr) << "written scrambled";
    LVCTRL::ToolOptions t;
    LVCTRL::ReadToolOptions(root->FirstChildElement("tool_options"), t);
    ASSERT_EQ(t.customRatios.size(), 1u);
    EXPECT_EQ(t.customRatios[0].a, 4.5f);
    EXPECT_EQ(t.cropRatioMode, 2);
    EXPECT_EQ(t.ratio.a, 4.5f);
    EXPECT_EQ(t.ratio.b, 7.0f);
    EXPECT_FALSE(t.straightenAutoCrop);
    EXPECT_EQ(t.redeyeDarken, 100);
    EXPECT_EQ(t.blemishSize, 1);
    EXPECT_EQ(t.blemishOpacity, 44);
    EXPECT_TRUE(t.lensConstrainScale);
}

// ---- real X input (xvfb-run and xdotool; see CMakeLists) ----

class EditorToolsPointer : public EditorTools {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") || std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "needs an X display and xdotool";
        // Without a window manager nothing maximises the window: it gets the screen's size.
        home_.WriteFile("settings.xml",
                        "<settings><show_help_startup>0</show_help_startup><mainwnd_rect x=\"0\" y=\"0\" "
                        "width=\"1600\" height=\"1000\" maximized=\"0\"/></settings>");
    }
    // The main image window's screen rectangle: x, y, width, height.
    static std::array<int, 4> PhotoRect(const rapidjson::Document& d) {
        const rapidjson::Value* wnd = nullptr;
        std::function<void(const rapidjson::Value&)> find = [&](const rapidjson::Value& w) {
            if (std::strcmp(w["class"].GetString(), "LVCTRL::CImageWnd") == 0 && w["id"].GetInt() == 1001) wnd = &w;
            for (const auto& child : w["children"].GetArray()) find(child);
        };
        find(d["window"]);
        if (!wnd) return {0, 0, 0, 0};
        const auto& s = (*wnd)["screen"];
        return {s[0].GetInt(), s[1].GetInt(), s[2].GetInt(), s[3].GetInt()};
    }
    static void Xdo(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }
};

// Straighten by a line dragged 5 degrees off level: the photo turns by the line's
// angle, to the size of the largest upright rectangle inside the turned photo.
TEST_F(EditorToolsPointer, StraightenByADraggedLineGivesTheRotatedSize) {
    const std::string photo = home_.Path("tilted.jpg");
    WritePhoto(photo, 3000, 2000);
    EditorProcess editor(home_.Path(), {}, LUMIVUE_BIN_DIR, true, "", "xcb");
    Open(editor, photo);
    editor.Request("command 216");
    const rapidjson::Document d = editor.DumpWhen(Idle);
    const auto r = PhotoRect(d);
    ASSERT_GT(r[2], 500);
    const int cx = r[0] + r[2] / 2, cy = r[1] + r[3] / 2, half = 200;
    const int rise = int(std::lround(2 * half * std::tan(5 * M_PI / 180)));
    Xdo("mousemove " + std::to_string(cx - half) + " " + std::to_string(cy) + " mousedown 1");
    for (int step = 1; step <= 10; ++step)
        Xdo("mousemove " + std::to_string(cx - half + 2 * half * step / 10) + " " +
            std::to_string(cy + rise * step / 10));
    Xdo("mouseup 1");
    editor.Request("command 216");
    const rapidjson::Document after = editor.DumpWhen([](const auto& d) { return Rows(d) == 2 && Idle(d); });
    const std::string text = after["state"]["history"][1]["value"].GetString();  // "+5.00"
    const double angle = std::atof(text.c_str());
    EXPECT_NEAR(std::fabs(angle), 5.0, 0.2) << text;
    int w = 0, h = 0;
    ImageProcess::GetRotatedImageSize(3000, 2000, w, h, angle, true);
    EXPECT_EQ(after["state"]["image"]["width"].GetInt(), w);
    EXPECT_EQ(after["state"]["image"]["height"].GetInt(), h);
    editor.Request("command 107");
    editor.DumpWithDialog();  // the unsaved change
    editor.Request("dialog 7");  // No
    EXPECT_EQ(editor.WaitExit(), 0);
}

// A tool switched on by its command closes with Escape before any click (the command
// leaves the keys with the photo's window). A blemish spot put down and the tool switched
// off heals it; a spot put down and Escape closes the tool and applies nothing. The mouse's
// side buttons (8 and 9) over the photo start nothing. The wheel's spot size is in
// settings.xml after the program ends.
TEST_F(EditorToolsPointer, EscapeAndSideButtonsChangeNothing) {
    const std::string photo = home_.Path("post.jpg");
    WritePhoto(photo, 1200, 800);
    EditorProcess editor(home_.Path(), {}, LUMIVUE_BIN_DIR, true, "", "xcb");
    Open(editor, photo);
    const auto r = PhotoRect(editor.DumpWhen(Idle));
    const auto point = [&](int dx) {
        return std::to_string(r[0] + r[2] / 2 + dx) + " " + std::to_string(r[1] + r[3] / 2);
    };
    const std::string centre = point(0);
    const auto off = [](const auto& d) { return ToolOn(d, 219) == 0 && Idle(d); };

    editor.Request("command 219");
    EXPECT_EQ(ToolOn(editor.DumpWhen(Idle), 219), 1);
    Xdo("mousemove " + centre + " key Escape");
    EXPECT_EQ(ToolOn(editor.DumpWhen(off), 219), 0) << "Escape before a click";

    // Each spot at its own point: a second click where the first was, within the double-click
    // time, is a double click and puts down no spot.
    const auto spot = [&](const char* finish, int dx) {
        editor.Request("command 219");
        EXPECT_EQ(ToolOn(editor.DumpWhen(Idle), 219), 1);
        Xdo("mousemove " + point(dx) + " click 1");
        if (std::strcmp(finish, "Escape") == 0) Xdo("key Escape");
        else editor.Request("command 219");
        return editor.DumpWhen(off);
    };
    rapidjson::Document d = spot("switch off", 0);
    EXPECT_EQ(Rows(d), 2) << "the spot was healed";
    editor.Request("command 200");
    editor.DumpWhen([](const auto& d) { return d["state"]["history_index"].GetInt() == 0 && Idle(d); });
    d = spot("Escape", r[2] / 4);
    EXPECT_EQ(ToolOn(d, 219), 0) << "Escape after a spot";
    EXPECT_EQ(d["state"]["history_index"].GetInt(), 0) << "nothing applied";

    for (const char* button : {"8", "9"}) {
        Xdo("mousemove " + centre + " click " + button);
        d = editor.DumpWhen(Idle);
        EXPECT_EQ(d["state"]["history_index"].GetInt(), 0) << button;
        EXPECT_TRUE(ToolsOn(d).empty()) << button;
        EXPECT_EQ(d["state"]["edit_step"].GetInt(), 0) << button;
    }
    editor.Request("command 219");
    editor.DumpWhen(Idle);
    Xdo("mousemove " + centre + " click 4 click 4 click 4");  // three notches up: 50 -> 56
    editor.Request("command 219");
    editor.DumpWhen(Idle);
    editor.Request("command 107");
    editor.DumpWithDialog();     // the undone change
    editor.Request("dialog 7");  // No
    EXPECT_EQ(editor.WaitExit(), 0);
    const std::unique_ptr<TiXmlElement> root(LoadXmlFileEx(home_.WidePath("settings.xml").c_str(), true));
    ASSERT_NE(root, nullptr);
    LVCTRL::ToolOptions options;
    LVCTRL::ReadToolOptions(root->FirstChildElement("tool_options"), options);
    EXPECT_EQ(options.blemishSize, 56);
}

// ---- the regional step's mask tools ----

constexpr int kMaskTools[] = {222, 223, 224, 225};

std::vector<int> MaskToolsOn(const rapidjson::Document& d) {
    std::vector<int> on;
    for (int id : kMaskTools)
        if (d["state"]["tool_states"][std::to_string(id).c_str()].GetInt()) on.push_back(id);
    return on;
}

// Commands in order, with the mask tools on afterwards. 223 is left out: whether the mask
// brush exists is the application's (the switch itself is covered with a brush in the
// tool set's own tests).
TEST_F(EditorTools, MaskToolCommandsFollowTheStep) {
    home_.WriteFile("settings.xml", "<settings><show_help_startup>0</show_help_startup></settings>");
    const std::string photo = home_.Path("field.jpg");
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
        EXPECT_EQ(MaskToolsOn(d), s.on);
        for (const char* panel : {"LVCTRL::CGradientPanel", "LVCTRL::CLassoPanel", "LVCTRL::CQuickSelectPanel"}) {
            const rapidjson::Value* shown = Find(d["window"], panel);
            EXPECT_EQ(shown && (*shown)["visible"].GetBool(), s.panel && std::strcmp(s.panel, panel) == 0) << panel;
        }
        if (d["state"]["history"].Size() > 0) {
            EXPECT_EQ(Rows(d), 1) << "an untouched tool changes nothing";
        }
    }
}

// A photo of sky over a field with a dark post, in PNG so that pixels compare exactly.
QImage SkyFieldAndPost(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(120, 160, 210));
    QPainter painter(&image);
    painter.fillRect(0, height * 2 / 3, width, height / 3, QColor(90, 120, 60));
    painter.fillRect(width / 2 - width / 40, height / 4, width / 20, height / 2, QColor(50, 40, 35));
    painter.end();
    return image;
}

int CentreX(const rapidjson::Value& w) { return w["screen"][0].GetInt() + w["screen"][2].GetInt() / 2; }
int CentreY(const rapidjson::Value& w) { return w["screen"][1].GetInt() + w["screen"][3].GetInt() / 2; }

// The first visible window (depth first) for which `match` holds.
const rapidjson::Value* FindVisible(const rapidjson::Value& w, const std::function<bool(const rapidjson::Value&)>& match) {
    if (!w["visible"].GetBool()) return nullptr;
    if (match(w)) return &w;
    for (const auto& child : w["children"].GetArray())
        if (const rapidjson::Value* found = FindVisible(child, match)) return found;
    return nullptr;
}

constexpr int kWidth = 900, kHeight = 600;

// The screen point of a photo pixel, the kWidth x kHeight photo fitted into the window.
std::string At(const std::array<int, 4>& r, double x, double y) {
    const double scale = std::min(double(r[2]) / kWidth, double(r[3]) / kHeight);
    const double left = r[0] + (r[2] - kWidth * scale) / 2, top = r[1] + (r[3] - kHeight * scale) / 2;
    return std::to_string(int(std::lround(left + x * scale))) + " " + std::to_string(int(std::lround(top + y * scale)));
}

bool Xdotool(const std::string& args) { return std::system(("xdotool " + args).c_str()) == 0; }

// Each tool draws over the photo with the real pointer; its region becomes the current
// mask's in one step; an Exposure of +1 typed into the mask's panel then brightens the
// saved photo inside the region and nowhere else.
TEST_F(EditorToolsPointer, EachMaskToolConfinesAMaskExposureToItsRegion) {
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
             ASSERT_TRUE(Xdotool("mousemove " + At(r, 200, 100) + " click 1"));
             for (int x = 250; x <= 450; x += 50) ASSERT_TRUE(Xdotool("mousemove " + At(r, x, 100)));
             ASSERT_TRUE(Xdotool("click 1"));
         },
         {{50, 50}, {150, 500}}, {{600, 50}, {800, 500}}},
        {"lasso", "l", "Lasso",
         [](const std::array<int, 4>& r) {
             // A square clicked corner by corner, closed on its first corner.
             for (const char* corner : {"300 100", "600 100", "600 400", "300 400", "300 100"}) {
                 const int x = std::atoi(corner), y = std::atoi(std::strchr(corner, ' ') + 1);
                 ASSERT_TRUE(Xdotool("mousemove " + At(r, x, y) + " click 1"));
             }
         },
         {{450, 250}, {320, 120}}, {{100, 100}, {800, 500}, {450, 500}}},
        {"quick selection", "q", "Quick",
         [](const std::array<int, 4>& r) {
             // A short stroke across the sky: the sky, connected, is taken.
             ASSERT_TRUE(Xdotool("mousemove " + At(r, 100, 100) + " mousedown 1"));
             for (int x = 110; x <= 200; x += 10) ASSERT_TRUE(Xdotool("mousemove " + At(r, x, 100)));
             ASSERT_TRUE(Xdotool("mouseup 1"));
         },
         {{100, 100}, {800, 50}, {300, 350}}, {{100, 500}, {800, 550}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string photo = home_.Path("field.png"), saved = home_.Path(std::string("saved-") + c.key + ".png");
        ASSERT_TRUE(SkyFieldAndPost(kWidth, kHeight).save(QString::fromStdString(photo), "PNG"));
        EditorProcess editor(home_.Path(), {}, LUMIVUE_BIN_DIR, true, "", "xcb");
        Open(editor, photo);
        // The window takes the keyboard as a user's click into the view gives it: beside
        // the photo, where a click does not zoom.
        ASSERT_TRUE(std::system("xdotool search --sync --name 'ZN Lumivue' | head -1 | "
                                "xargs -I{} xdotool windowfocus --sync {}") == 0);
        const std::array<int, 4> view = PhotoRect(editor.Request("dump"));
        ASSERT_TRUE(Xdotool("mousemove " + std::to_string(view[0] + 3) + " " + std::to_string(view[1] + 3) + " click 1"));
        ASSERT_TRUE(Xdotool("key F3"));
        ASSERT_TRUE(AwaitDump(editor, [](const auto& d) { return d["state"]["edit_step"].GetInt() == 1 && Idle(d); })
                        .IsObject());
        ASSERT_TRUE(Xdotool(std::string("key ") + c.key));
        rapidjson::Document d = AwaitDump(editor, [](const auto& d) { return !MaskToolsOn(d).empty() && Idle(d); }, 10);
        ASSERT_FALSE(MaskToolsOn(d).empty()) << "the key switched no tool on";
        const int rows = Rows(d);
        c.draw(PhotoRect(d));
        d = AwaitDump(editor, [&](const auto& d) { return Rows(d) == rows + 1 && Idle(d); });
        const rapidjson::Value& row = d["state"]["history"][rows];
        EXPECT_NE(std::string(row["value"].GetString()).find(c.history_text), std::string::npos)
            << row["value"].GetString();
        bool has_region = false;
        for (const rapidjson::Value& mask : d["state"]["masks"].GetArray())
            if (mask["number"].GetInt() == d["state"]["current_mask"].GetInt()) has_region = mask["region"].GetBool();
        EXPECT_TRUE(has_region);
        editor.Request("command " + std::to_string(MaskToolsOn(d).front()));  // the tool off

        // Exposure +1 typed into the mask panel's value field.
        d = AwaitDump(editor, Idle);
        const rapidjson::Value* label = FindVisible(d["window"], [](const rapidjson::Value& w) {
            return std::strcmp(w["class"].GetString(), "LVCTRL::CLabel") == 0 &&
                   std::string(w["text"].GetString()) == "Exposure";
        });
        ASSERT_NE(label, nullptr);
        const int line = CentreY(*label);
        const rapidjson::Value* edit = FindVisible(d["window"], [&](const rapidjson::Value& w) {
            return std::strcmp(w["class"].GetString(), "LVCTRL::CValueEdit") == 0 && std::abs(CentreY(w) - line) < 12;
        });
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(Xdotool("mousemove " + std::to_string(CentreX(*edit)) + " " + std::to_string(CentreY(*edit)) +
                        " click 1 key ctrl+a type 1"));
        ASSERT_TRUE(Xdotool("key Return"));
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

// ---- retouching with the real pointer ----

// A photo for clone and heal: a dark grainy texture on the left half (no two places
// alike), an even bright field on the right.
void WriteRetouchPhoto(const std::string& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t grain = (uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u) * 2654435761u >> 26;
            const int v = x < width / 2 ? 30 + int(grain) : 200;
            image.setPixelColor(x, y, QColor(v, v + 5, v + 10));
        }
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
}

QImage Saved(const std::string& path) { return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB888); }

// The mean level of a block (all three channels).
double Mean(const QImage& image, int left, int top, int w, int h) {
    double sum = 0;
    for (int y = top; y < top + h; ++y)
        for (int x = left; x < left + w; ++x) {
            const QColor c = image.pixelColor(x, y);
            sum += c.red() + c.green() + c.blue();
        }
    return sum / (3.0 * w * h);
}

// The mean difference between the block at (left, top) of `a_image` and the block moved
// by (dx, dy) in `image`, at the best shift within `slack` pixels (the pointer lands on
// screen pixels, and the photo's zoom is the window's to choose).
double BlockDifference(const QImage& a_image, const QImage& image, int left, int top, int w, int h, int dx, int dy,
                       int slack) {
    double best = 1e9;
    for (int sy = -slack; sy <= slack; ++sy)
        for (int sx = -slack; sx <= slack; ++sx) {
            double sum = 0;
            for (int y = top; y < top + h; ++y)
                for (int x = left; x < left + w; ++x) {
                    const QColor a = a_image.pixelColor(x, y), b = image.pixelColor(x + dx + sx, y + dy + sy);
                    sum += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
                }
            best = std::min(best, sum / (3.0 * w * h));
        }
    return best;
}

class EditorRetouchPointer : public EditorToolsPointer {
protected:
    static constexpr int kWidth = 1200, kHeight = 800;

    // The screen point of a photo pixel, with the photo fitted into the image window.
    static std::string At(const std::array<int, 4>& r, int x, int y) {
        const double s = std::min(double(r[2]) / kWidth, double(r[3]) / kHeight);
        const double left = r[0] + (r[2] - kWidth * s) / 2, top = r[1] + (r[3] - kHeight * s) / 2;
        return std::to_string(int(std::lround(left + (x + 0.5) * s))) + " " +
               std::to_string(int(std::lround(top + (y + 0.5) * s)));
    }
    // A drag along the photo's row y from x0 to x1, in small steps as a hand moves.
    static void Drag(const std::array<int, 4>& r, int x0, int x1, int y) {
        Xdo("mousemove " + At(r, x0, y) + " mousedown 1");
        for (int i = 1; i <= 12; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            Xdo("mousemove " + At(r, x0 + (x1 - x0) * i / 12, y));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Xdo("mouseup 1");
    }
    static bool RowsAre(const rapidjson::Document& d, int rows) { return Rows(d) == rows && Idle(d); }
    // The retouching photo opened, and the pixels it opened with (saved as they are).
    QImage OpenRetouchPhoto(EditorProcess& editor) {
        const std::string photo = home_.Path("texture.png");
        WriteRetouchPhoto(photo, kWidth, kHeight);
        Open(editor, photo);
        SaveAs(editor, home_.Path("opened.png"));
        return Saved(home_.Path("opened.png"));
    }
};

// Ctrl and a click on the texture picks the source; a stroke on the bright field copies
// the texture there (clone) or blends it into the field (heal). Each stroke is one
// history row named after the tool, and undo gives the opened pixels back.
TEST_F(EditorRetouchPointer, CloneCopiesAndHealBlendsOnTheSavedFile) {
    EditorProcess editor(home_.Path(), {}, LUMIVUE_BIN_DIR, true, "", "xcb");
    const QImage opened = OpenRetouchPhoto(editor);

    const auto stroke = [&](const char* name) {
        const std::array<int, 4> r = PhotoRect(editor.DumpWhen(Idle));
        // Ctrl held for the click alone and the drag straight after, sooner than the tool
        // polls the keys: each press goes by the keys it was made with.
        Xdo("mousemove " + At(r, 300, 400) + " keydown ctrl click 1 keyup ctrl");
        Drag(r, 880, 940, 400);
        const rapidjson::Document d = editor.DumpWhen([](const auto& d) { return RowsAre(d, 2); });
        ASSERT_EQ(Rows(d), 2) << "the stroke's row";
        // Near the pointer: a screen pixel covers more than one photo pixel at fit.
        const auto& source = d["state"]["retouch"]["clone_source"];
        EXPECT_NEAR(source[0].GetInt(), 300, 15);
        EXPECT_NEAR(source[1].GetInt(), 400, 15);
        EXPECT_STREQ(d["state"]["history"][1]["text"].GetString(), name);
        EXPECT_EQ(ToolOn(d, 220), 1) << "the tool stays on for the next stroke";
    };
    editor.Request("command 220");
    ASSERT_EQ(ToolOn(editor.DumpWhen(Idle), 220), 1);
    stroke("Clone");
    SaveAs(editor, home_.Path("cloned.png"));
    const QImage cloned = Saved(home_.Path("cloned.png"));
    ASSERT_EQ(cloned.size(), QSize(kWidth, kHeight));
    // Along the stroke the field took the texture from 600 pixels to the left.
    EXPECT_LT(BlockDifference(cloned, cloned, 890, 392, 40, 16, -600, 0, 15), 2.0);
    EXPECT_LT(Mean(cloned, 890, 392, 40, 16), 100);
    // Away from the stroke nothing moved.
    EXPECT_EQ(BlockDifference(cloned, opened, 700, 100, 40, 40, 0, 0, 0), 0.0);
    EXPECT_EQ(BlockDifference(cloned, opened, 100, 100, 40, 40, 0, 0, 0), 0.0);

    editor.Request("command 200");
    editor.DumpWhen([](const auto& d) { return d["state"]["history_index"].GetInt() == 0 && Idle(d); });
    SaveAs(editor, home_.Path("undone.png"));
    EXPECT_EQ(Saved(home_.Path("undone.png")), opened) << "undo gives the opened pixels";

    // Undo switched the tool off; heal, chosen on the tool's panel.
    editor.Request("command 220");
    const rapidjson::Document d = editor.DumpWhen(Idle);
    const rapidjson::Value* panel = Find(d["window"], "LVCTRL::CClonePanel");
    ASSERT_NE(panel, nullptr);
    const rapidjson::Value* heal = Find(*panel, "LVCTRL::CTextRadioButton", 1002);
    ASSERT_NE(heal, nullptr);
    const auto& hs = (*heal)["screen"];
    Xdo("mousemove " + std::to_string(hs[0].GetInt() + hs[2].GetInt() / 2) + " " +
        std::to_string(hs[1].GetInt() + hs[3].GetInt() / 2) + " click 1");
    editor.DumpWhen([](const auto& d) { return d["state"]["retouch"]["clone_heal"].GetBool(); });
    stroke("Clone");  // the history names clone and heal alike
    SaveAs(editor, home_.Path("healed.png"));
    const QImage healed = Saved(home_.Path("healed.png"));
    const double field = Mean(opened, 890, 392, 40, 16), result = Mean(healed, 890, 392, 40, 16);
    EXPECT_NEAR(result, field, 12.0) << "the heal keeps the field's brightness";
    EXPECT_GT(BlockDifference(healed, opened, 890, 392, 40, 16, 0, 0, 0), 2.0) << "the texture came along";
    editor.Request("command 107");
    EXPECT_EQ(editor.WaitExit(), 0);
}

// A liquify stroke drawn with the pointer: Ctrl+Z while the tool is on steps the tool
// back (the history stays), Ctrl+Z again brings the stroke back; switching the tool off
// applies it as one row and a changed saved file, and undo gives the opened pixels.
// Closing with strokes not yet applied asks about the unsaved change.
TEST_F(EditorRetouchPointer, LiquifyStrokeUndoesInTheToolThenInTheHistory) {
    EditorProcess editor(home_.Path(), {}, LUMIVUE_BIN_DIR, true, "", "xcb");
    const QImage opened = OpenRetouchPhoto(editor);

    editor.Request("command 221");
    std::array<int, 4> r = PhotoRect(editor.DumpWhen(Idle));
    Drag(r, 520, 680, 400);
    rapidjson::Document d = editor.DumpWhen([](const auto& d) { return d["state"]["modified"].GetBool() && Idle(d); });
    EXPECT_EQ(Rows(d), 1) << "strokes stay in the tool while it is on";
    EXPECT_EQ(ToolOn(d, 221), 1);
    // Undo and Redo (the top panel's 1003 and 1004) are the tool's now that it holds two states.
    editor.Request("idle");
    d = editor.DumpWhen(Idle);
    for (const int id : {1003, 1004}) {
        const rapidjson::Value* top = Find(d["window"], "CTopPanel");
        ASSERT_NE(top, nullptr);
        const rapidjson::Value* button = Find(*top, nullptr, id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_TRUE((*button)["enabled"].GetBool()) << id;
    }

    Xdo("key ctrl+z");
    d = editor.DumpWhen(Idle);
    EXPECT_EQ(Rows(d), 1);
    EXPECT_EQ(d["state"]["history_index"].GetInt(), 0);
    EXPECT_EQ(ToolOn(d, 221), 1) << "undo stepped the tool, not the history";
    // Back at its start the tool holds no change: switching it off adds nothing.
    editor.Request("command 221");
    EXPECT_EQ(Rows(editor.DumpWhen(Idle)), 1);

    editor.Request("command 221");
    r = PhotoRect(editor.DumpWhen(Idle));
    Drag(r, 520, 680, 400);
    editor.DumpWhen([](const auto& d) { return d["state"]["modified"].GetBool() && Idle(d); });
    Xdo("key ctrl+z");
    editor.DumpWhen(Idle);
    Xdo("key ctrl+y");  // the stroke again
    editor.DumpWhen(Idle);
    editor.Request("command 221");
    d = editor.DumpWhen([](const auto& d) { return RowsAre(d, 2); });
    ASSERT_EQ(Rows(d), 2) << "the strokes' row";
    EXPECT_STREQ(d["state"]["history"][1]["text"].GetString(), "Liquify");
    SaveAs(editor, home_.Path("warped.png"));
    const QImage warped = Saved(home_.Path("warped.png"));
    EXPECT_NE(warped, opened);
    EXPECT_GT(BlockDifference(warped, opened, 560, 380, 80, 40, 0, 0, 0), 1.0) << "along the stroke";
    EXPECT_EQ(BlockDifference(warped, opened, 100, 100, 40, 40, 0, 0, 0), 0.0) << "far from the stroke";

    Xdo("key ctrl+z");
    editor.DumpWhen([](const auto& d) { return d["state"]["history_index"].GetInt() == 0 && Idle(d); });
    SaveAs(editor, home_.Path("undone.png"));
    EXPECT_EQ(Saved(home_.Path("undone.png")), opened) << "undo gives the opened pixels";

    // Strokes not yet applied when the window closes: the question about the change.
    editor.Request("command 221");
    r = PhotoRect(editor.DumpWhen(Idle));
    Drag(r, 520, 680, 300);
    editor.DumpWhen([](const auto& d) { return d["state"]["modified"].GetBool() && Idle(d); });
    editor.Request("command 107");
    d = editor.DumpWithDialog();
    editor.Request("dialog 2");  // Cancel: the program stays, the strokes applied
    d = editor.DumpWhen(Idle);
    EXPECT_EQ(ToolOn(d, 221), 0);
    EXPECT_EQ(Rows(d), 2) << "the redo tail gave way to the applied strokes";
    EXPECT_EQ(d["state"]["history_index"].GetInt(), 1);
    editor.Request("command 107");
    editor.DumpWithDialog();
    editor.Request("dialog 7");  // No
    EXPECT_EQ(editor.WaitExit(), 0);
}

}  // namespace
