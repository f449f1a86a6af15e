// The regional step's mask tools in the real program: the toggle commands as a user's
// keys and buttons send them (one tool at a time, only in the regional step, off when
// the step changes or the photo closes, the option panel under the strip).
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

}  // namespace
