// The regional step in the real program with real X input: the mask brush paints the left
// half of a photo into mask 1 (Exposure +1) and a corner into mask 2 (Exposure -1), a mask
// is renamed and feathered, and the file saved with Save As is brighter on the painted half
// only and darker in the corner. Ctrl+Z takes a stroke back to the mask before it; a
// regional preset saved from the mask panel applies to another mask; the brush's settings
// come from settings.xml and go back to it. Skipped without an X display
// or xdotool.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/settings/tool_options_xml.h"
#include "app/tests/real_input_fixture.h"
#include "utils/xml_file.h"

namespace {

using namespace real_input;

constexpr int kWidth = 1200, kHeight = 800;

QColor PhotoColor(int x, int y) { return QColor(90 + x * 40 / kWidth, 105, 110 + y * 30 / kHeight); }

class MaskBrushRealInput : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") || !Shell("command -v xdotool >/dev/null 2>&1"))
            GTEST_SKIP() << "needs an X display and xdotool";
        // The window over the whole screen (no window manager maximises it), so that every
        // slider row shows; a hard brush of the largest size: the strokes cover what they
        // pass exactly.
        home_.WriteFile("settings.xml",
                        "<settings><show_help_startup>0</show_help_startup>"
                        "<mainwnd_rect x=\"0\" y=\"0\" width=\"1920\" height=\"1200\" maximized=\"0\"/>"
                        "<tool_options><mask_brush><brush>"
                        "<size>100</size><feather>0</feather><flow>100</flow><opacity>100</opacity></brush>"
                        "</mask_brush></tool_options></settings>");
        photo_ = home_.Path("field.png");
        QImage image(kWidth, kHeight, QImage::Format_RGB888);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) image.setPixelColor(x, y, PhotoColor(x, y));
        ASSERT_TRUE(image.save(QString::fromStdString(photo_), "PNG"));
    }

    static bool Idle(const rapidjson::Document& d) { return d["dialog"].IsNull() && d["window"]["enabled"].GetBool(); }
    static int Rows(const rapidjson::Document& d) { return int(d["state"]["history"].Size()); }
    static std::string LastRow(const rapidjson::Document& d) {
        const Json& rows = d["state"]["history"];
        const Json& row = rows[rows.Size() - 1];
        return std::string(row["text"].GetString()) + "|" + row["value"].GetString();
    }
    static const Json* CurrentMask(const rapidjson::Document& d) {
        for (const Json& m : d["state"]["masks"].GetArray())
            if (m["number"].GetInt() == d["state"]["current_mask"].GetInt()) return &m;
        return nullptr;
    }
    static std::string Digest(const rapidjson::Document& d) {
        const Json* m = CurrentMask(d);
        return m ? (*m)["region_digest"].GetString() : "";
    }
    static std::string Move(int x, int y) { return "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y); }

    // The photo's place on the screen: corners (0, 0) and (width, height).
    struct Placement {
        int x0, y0, x1, y1;
        int X(double fx) const { return x0 + int((x1 - x0) * fx); }
        int Y(double fy) const { return y0 + int((y1 - y0) * fy); }
    };
    Placement Photo(EditorProcess& editor) {
        const rapidjson::Document d = editor.Request("dump");
        const Json& p = d["state"]["main_view_photo"];
        return {p[0].GetInt(), p[1].GetInt(), p[2].GetInt(), p[3].GetInt()};
    }

    // One stroke of the real pointer from (x0, y) to (x1, y) in small moves; waits for
    // its history row.
    void Stroke(EditorProcess& editor, int x0, int x1, int y) {
        const int rows = Rows(editor.Request("dump"));
        ASSERT_TRUE(Shell(Move(x0, y) + " mousedown 1"));
        for (int x = x0; x < x1; x += 24) ASSERT_TRUE(Shell(Move(x, y)));
        ASSERT_TRUE(Shell(Move(x1, y) + " mouseup 1"));
        const rapidjson::Document after = AwaitDump(editor, [&](const auto& d) { return Rows(d) == rows + 1 && Idle(d); });
        EXPECT_EQ(Rows(after), rows + 1) << "stroke at " << y << ": " << LastRow(after);
    }
    // Types a value into the visible number field of the row labelled `label`.
    void TypeValue(EditorProcess& editor, const std::string& label, const std::string& value) {
        const rapidjson::Document d = editor.Request("dump");
        const Json* edit = ControlOfRow(d["window"], label, "CValueEdit");
        ASSERT_NE(edit, nullptr) << label;
        const int rows = Rows(d);
        ASSERT_TRUE(Shell(Move(ScreenX(*edit) + Width(*edit) / 2, ScreenY(*edit) + Height(*edit) / 2) +
                          " click 1 key ctrl+a type -- '" + value + "'"));
        ASSERT_TRUE(Shell("xdotool key Return"));
        const rapidjson::Document after = AwaitDump(editor, [&](const auto& d) { return Rows(d) == rows + 1 && Idle(d); });
        EXPECT_EQ(Rows(after), rows + 1) << label << " " << value << ": " << LastRow(after);
    }

    // Opens the mask's preset list with a click and picks the entry by the keys.
    void ChoosePreset(EditorProcess& editor, const std::string& entry) {
        const rapidjson::Document d = editor.Request("dump");
        const Json* combo = ControlOfRow(d["window"], "Preset:", "CMenuComboBox");
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(Shell(Move(ScreenX(*combo) + Width(*combo) / 2, ScreenY(*combo) + Height(*combo) / 2) + " click 1"));
        const rapidjson::Document open = AwaitDump(editor, [](const auto& d) { return !d["popup"].Empty(); });
        int index = -1;
        for (rapidjson::SizeType i = 0; i < open["popup"].Size(); ++i)
            if (entry == open["popup"][i].GetString()) index = int(i);
        ASSERT_GE(index, 0) << entry;
        for (int i = 0; i <= index; ++i) ASSERT_TRUE(Shell("xdotool key Down"));
        ASSERT_TRUE(Shell("xdotool key Return"));
    }
    static std::string PresetShown(const rapidjson::Document& d) {
        const Json* combo = ControlOfRow(d["window"], "Preset:", "CMenuComboBox");
        return combo ? (*combo)["text"].GetString() : "";
    }

    TempFolder home_;
    std::string photo_;
};

TEST_F(MaskBrushRealInput, TwoPaintedMasksSaveBrighterAndDarkerWhereTheyWerePainted) {
    EditorProcess editor(home_.Path(), {}, LUMIVUE_BIN_DIR, true, "", "xcb");
    ASSERT_TRUE(editor.DumpWithWindow().IsObject());
    ASSERT_TRUE(Shell("xdotool search --sync --name 'ZN Lumivue' | head -1 | xargs -I{} xdotool windowfocus --sync {}"));
    editor.Request("file " + photo_);
    ASSERT_TRUE(Shell("xdotool key ctrl+o"));
    AwaitDump(editor, [&](const auto& d) { return d["state"]["open_file"].GetString() == photo_ && Idle(d); });

    // The regional step (F3) starts with mask 1; B switches the brush on.
    ASSERT_TRUE(Shell("xdotool key F3"));
    AwaitDump(editor, [](const auto& d) { return d["state"]["edit_step"].GetInt() == 1 && Idle(d); });
    ASSERT_TRUE(Shell("xdotool key b"));
    AwaitDump(editor, [](const auto& d) { return d["state"]["tool_states"]["223"].GetInt() == 1; });
    const Placement p = Photo(editor);
    ASSERT_GT(p.x1 - p.x0, 200);

    // Mask 1: strokes across the left half, inside the photo, the disc's edge short of the
    // middle (size 100 on a 1200-pixel-high screen: a radius of 150 screen pixels).
    const int radius = 1200 / 8;
    const int left_end = std::max(p.X(0.5) - radius - 10, p.x0 + 10);
    for (int y = p.y0 + 5;; y += radius) {
        Stroke(editor, p.x0 + 5, left_end, std::min(y, p.y1 - 5));
        if (y >= p.y1 - 5) break;
    }
    rapidjson::Document d = editor.Request("dump");
    EXPECT_EQ(LastRow(d), "Edit Mask|Mask Brush");
    // The history panel draws that row whole: the name leaves its room to the value.
    editor.Request("repaint");
    d = editor.Request("dump");
    const Json* history = FindWindow(d["window"], [](const Json& w) { return ClassEndsWith(w, "CHistoryPanel") && w["visible"].GetBool(); });
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(std::string((*history)["state"]["shown_row"].GetString()), "Edit Mask | Mask Brush");
    ASSERT_TRUE((*CurrentMask(d))["region"].GetBool());
    TypeValue(editor, "Exposure", "1");

    // Mask 2 (Ctrl+N): one stroke in the lower right corner, Exposure -1, renamed and feathered.
    ASSERT_TRUE(Shell(Move(p.X(0.5), p.Y(0.5)) + " key ctrl+n"));
    AwaitDump(editor, [](const auto& d) { return d["state"]["masks"].Size() == 2 && d["state"]["current_mask"].GetInt() == 2; });
    Stroke(editor, p.X(0.8), p.X(0.85), p.Y(0.8));
    TypeValue(editor, "Exposure", "-1");
    editor.Request("mask 77 Corner");
    d = editor.Request("dump");
    EXPECT_EQ(std::string((*CurrentMask(d))["name"].GetString()), "Corner");
    int rows = Rows(d);
    // Command 243 (Ctrl+F; the key is the value field's while it has the focus).
    editor.Request("command 243");
    AwaitDump(editor, [](const auto& d) { return d["dialog"].IsObject(); });
    // The radius typed into the dialog (given the keyboard: there is no window manager).
    ASSERT_TRUE(Shell("xdotool search --sync --name 'Radius' | head -1 | xargs -I{} xdotool windowfocus --sync {}"));
    ASSERT_TRUE(Shell("xdotool key ctrl+a type 4"));
    ASSERT_TRUE(Shell("xdotool key Return"));
    d = AwaitDump(editor, [&](const auto& d) { return Rows(d) == rows + 1 && Idle(d); });
    EXPECT_EQ(LastRow(d), "Feather Mask|4.0");

    // Save As a PNG: brighter on the painted half, darker in the corner, the rest as opened.
    const std::string saved = home_.Path("saved.png");
    editor.Request("file " + saved);
    ASSERT_TRUE(Shell("xdotool key ctrl+shift+s"));
    AwaitDump(editor, [](const auto& d) { return d["dialog"].IsObject(); });
    editor.Request("dialog 1018");
    AwaitDump(editor, [](const auto& d) { return !d["state"]["modified"].GetBool() && Idle(d); });
    QImage out(QString::fromStdString(saved));
    ASSERT_EQ(out.size(), QSize(kWidth, kHeight));
    const auto lightness = [&](double fx, double fy) {
        const int x = int(kWidth * fx), y = int(kHeight * fy);
        return out.pixelColor(x, y).green() - PhotoColor(x, y).green();
    };
    struct Sample {
        double fx, fy;
        int sign;  // +1 brighter, -1 darker, 0 as opened
    };
    const Sample samples[] = {{0.05, 0.1, 1}, {0.2, 0.5, 1},  {0.1, 0.9, 1},   {0.3, 0.3, 1},  {0.7, 0.2, 0},
                              {0.95, 0.1, 0}, {0.6, 0.5, 0},  {0.95, 0.45, 0}, {0.825, 0.8, -1}};
    for (const Sample& s : samples) {
        const int change = lightness(s.fx, s.fy);
        SCOPED_TRACE(testing::Message() << s.fx << "," << s.fy);
        if (s.sign > 0) {
            EXPECT_GT(change, 20);
        } else if (s.sign < 0) {
            EXPECT_LT(change, -20);
        } else {
            EXPECT_LE(std::abs(change), 2);
        }
    }

    // Saving switched the brush off. On again, a further stroke on the corner mask, and
    // Ctrl+Z: the mask as it was before it.
    editor.Request("command 223");
    d = AwaitDump(editor, [](const auto& d) { return d["state"]["tool_states"]["223"].GetInt() == 1; });
    const std::string before = Digest(d);
    ASSERT_FALSE(before.empty());
    Stroke(editor, p.X(0.6), p.X(0.65), p.Y(0.3));
    d = editor.Request("dump");
    EXPECT_NE(Digest(d), before);
    rows = Rows(d);
    ASSERT_TRUE(Shell("xdotool key ctrl+z"));
    d = AwaitDump(editor, [&](const auto& d) { return d["state"]["history_index"].GetInt() == rows - 2 && Idle(d); });
    EXPECT_EQ(Digest(d), before);

    // The wheel over the photo makes the brush smaller; quitting keeps that in settings.xml.
    ASSERT_TRUE(Shell(Move(p.X(0.5), p.Y(0.5)) + " click 5"));

    // The corner mask's values saved as a regional preset from the mask panel, and applied
    // to a new mask.
    ChoosePreset(editor, "Save as New Preset\u2026");
    AwaitDump(editor, [](const auto& d) { return d["dialog"].IsObject(); });
    ASSERT_TRUE(Shell("xdotool search --sync --name 'Create Preset' | head -1 | xargs -I{} xdotool windowfocus --sync {}"));
    ASSERT_TRUE(Shell("xdotool key ctrl+a type 'Soft dusk'"));
    ASSERT_TRUE(Shell("xdotool key Return"));
    d = AwaitDump(editor, [](const auto& d) { return PresetShown(d) == "Soft dusk" && Idle(d); });
    EXPECT_TRUE(std::filesystem::exists(home_.Path("Presets/Regional/Soft dusk.znlvp")));
    editor.Request("command 242");
    d = AwaitDump(editor, [](const auto& d) { return d["state"]["masks"].Size() == 3 && Idle(d); });
    EXPECT_EQ(PresetShown(d), "Custom");
    rows = Rows(d);
    ChoosePreset(editor, "Soft dusk");
    d = AwaitDump(editor, [&](const auto& d) { return PresetShown(d) == "Soft dusk" && Idle(d); });
    EXPECT_EQ(Rows(d), rows + 1) << LastRow(d);

    editor.Request("command 107");
    AwaitDump(editor, [](const auto& d) { return d["dialog"].IsObject(); });
    editor.Request("dialog 7");
    EXPECT_EQ(editor.WaitExit(), 0);
    const std::unique_ptr<TiXmlElement> root(LoadXmlFileEx(home_.WidePath("settings.xml").c_str(), true));
    ASSERT_NE(root, nullptr);
    LVCTRL::ToolOptions t;
    LVCTRL::ReadToolOptions(root->FirstChildElement("tool_options"), t);
    EXPECT_EQ(t.maskBrush.size, 98);
    EXPECT_EQ(t.maskBrush.feather, 0);
}

}  // namespace
