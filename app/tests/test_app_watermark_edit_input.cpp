// Editing watermark layers on the canvas with the real pointer and keys: a click selects
// the text layer; dragged next to the photo's bottom-right corner it snaps there (magenta
// guides on the screen) and anchors "rb"; the rotate icon turns it 30 degrees; ten right
// arrows within 5 s make one history row; the context menu duplicates, orders and
// deletes; Ctrl+Z walks back each gesture and Ctrl+Y forward again; Save As shows the
// result; the menu's add and turn items reach the layer panels. Screenshots of the drag with its guides and of the icons go to
// LUMIVUE_SHOT_DIR when it is set.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/real_input_fixture.h"

namespace {

using namespace real_input;

const Json& Wm(const rapidjson::Document& d) { return d["state"]["watermark"]; }
const Json& Canvas(const rapidjson::Document& d) { return Wm(d)["canvas"]; }
int WmRows(const rapidjson::Document& d) { return int(Wm(d)["history"].Size()); }
int WmIndex(const rapidjson::Document& d) { return Wm(d)["history_index"].GetInt(); }
int WmOperation(const rapidjson::Document& d) { return Wm(d)["operations"][WmIndex(d)].GetInt(); }
std::string Model(const rapidjson::Document& d) { return Wm(d)["model_xml"].GetString(); }
int Layers(const rapidjson::Document& d) { return int(Canvas(d)["layers"].Size()); }
bool Sharp(const rapidjson::Document& d) {
    const Json& c = Canvas(d);
    return c["frame_quality"].GetInt() == 1 && c["wm_quality"].GetInt() == 1 && c["picture"][0].GetInt() > 0;
}
// The text of the model between <tag ...> and </tag> of the first layer, "" when absent.
std::string Element(const std::string& xml, const std::string& tag) {
    const size_t open = xml.find("<" + tag);
    if (open == std::string::npos) return "";
    const size_t start = xml.find('>', open) + 1, end = xml.find("</" + tag + ">", start);
    return end == std::string::npos ? "" : xml.substr(start, end - start);
}
struct POINT {
    int x, y;
};

double Angle(const rapidjson::Document& d) { return std::atof(Element(Model(d), "rotate_angle").c_str()); }

class WatermarkEdit : public RealInputTest {
protected:
    const Json& CanvasWindow(const rapidjson::Document& d) {
        const Json* w = FindWindow(d["window"], [](const Json& w) { return ClassEndsWith(w, "CWFCanvas") && w["visible"].GetBool(); });
        EXPECT_NE(w, nullptr);
        return *w;
    }
    // A client point of the canvas on the screen.
    POINT Screen(const rapidjson::Document& d, double x, double y) {
        const Json& w = CanvasWindow(d);
        return {ScreenX(w) + int(std::lround(x)), ScreenY(w) + int(std::lround(y))};
    }
    POINT LayerCentre(const rapidjson::Document& d, int i) {
        const Json& c = Canvas(d)["layers"][i]["centre"];
        return Screen(d, c[0].GetDouble(), c[1].GetDouble());
    }
    // A point of the layer's body halfway between its centre and its left edge's middle
    // (the centre may hold the anchor's handle).
    POINT LayerBody(const rapidjson::Document& d, int i) {
        const Json& q = Canvas(d)["layers"][i]["quad"];
        const Json& c = Canvas(d)["layers"][i]["centre"];
        const double left_x = (q[0][0].GetDouble() + q[3][0].GetDouble()) / 2, left_y = (q[0][1].GetDouble() + q[3][1].GetDouble()) / 2;
        return Screen(d, (c[0].GetDouble() + left_x) / 2, (c[1].GetDouble() + left_y) / 2);
    }
    POINT RectCentre(const rapidjson::Document& d, const Json& r) {
        return Screen(d, r[0].GetInt() + r[2].GetInt() / 2.0, r[1].GetInt() + r[3].GetInt() / 2.0);
    }
    static std::string At(POINT p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

    // One gesture that makes exactly one new current row; the dump after it has settled.
    rapidjson::Document Gesture(const std::function<void()>& gesture) {
        const rapidjson::Document before = editor_->Request("dump");
        const int index = WmIndex(before);
        gesture();
        rapidjson::Document d =
            Await(*editor_, [&](const auto& d) { return WmIndex(d) == index + 1 && Idle(d) && Sharp(d); });
        EXPECT_EQ(WmIndex(d), index + 1);
        EXPECT_EQ(WmRows(d), index + 2) << "one row per gesture";
        return d;
    }
    // The context menu of the layer under the pointer, and a click on its item.
    void MenuItemClick(POINT at, const std::string& text) {
        ASSERT_TRUE(Xdo("mousemove " + At(at) + " click 3"));
        const rapidjson::Document d = Await(*editor_, [](const auto& d) { return d["popup_items"].Size() > 0; });
        for (const Json& item : d["popup_items"].GetArray())
            if (text == item["text"].GetString()) {
                ASSERT_TRUE(Xdo("mousemove " + std::to_string(item["x"].GetInt()) + " " +
                                std::to_string(item["y"].GetInt()) + " click 1"));
                return;
            }
        ADD_FAILURE() << "no menu item " << text;
        Xdo("key Escape");
    }
    // The screen at the suite's DPI (the 144-DPI run has the larger screen).
    QImage Screenshot(std::string name) {
        name += Width(editor_->Request("dump")["window"]) > 2000 ? "-144dpi.png" : "-96dpi.png";
        const std::string file = home_.Path(name);
        EXPECT_TRUE(editor_->Request("screenshot " + file).HasMember("ok"));
        if (const char* dir = std::getenv("LUMIVUE_SHOT_DIR"))
            std::filesystem::copy_file(file, std::string(dir) + "/" + name, std::filesystem::copy_options::overwrite_existing);
        return QImage(QString::fromStdString(file));
    }
    static bool Magenta(const QColor& c) { return c.red() > 230 && c.green() < 40 && c.blue() > 230; }

    std::unique_ptr<EditorProcess> editor_;
};

TEST_F(WatermarkEdit, SelectSnapTurnNudgeMenuUndoAndSave) {
    const std::string photo = home_.Path("harbour.png"), design = home_.Path("design.xml");
    {
        QImage image(900, 600, QImage::Format_RGB888);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 900; ++x) image.setPixelColor(x, y, QColor(40 + x / 10, 60 + y / 8, 110));
        ASSERT_TRUE(image.save(QString::fromStdString(photo), "PNG"));
    }
    home_.WriteFile("design.xml",
                    "<watermark_model><watermarks><watermark type=\"text\"><color a=\"255\" r=\"255\" g=\"255\" "
                    "b=\"255\"/><outline enable=\"false\"/><text>Lumivue</text><text_format><font_name>DejaVu Sans"
                    "</font_name><bold>1</bold><italic>0</italic><vertical>0</vertical><line_spacing>0</line_spacing>"
                    "<align>left</align></text_format><scale_mode>custom</scale_mode><scale>12</scale>"
                    "<anchor_mode>photo</anchor_mode><anchor_point fixed=\"false\">c</anchor_point>"
                    "<anchor_point_wm fixed=\"false\">c</anchor_point_wm><offset x=\"0\" y=\"0\"/>"
                    "<rotate_angle>0</rotate_angle></watermark></watermarks></watermark_model>");
    editor_ = std::make_unique<EditorProcess>(home_.Path(), std::vector<std::string>{}, LUMIVUE_BIN_DIR, true, "", "xcb");
    ASSERT_TRUE(editor_->DumpWithWindow().IsObject());
    ASSERT_TRUE(Shell("xdotool search --sync --name 'ZN Lumivue' | head -1 | xargs -I{} xdotool windowfocus --sync {}"));
    FillScreen(*editor_);
    OpenWithKeys(*editor_, photo);
    ASSERT_TRUE(Xdo("key F4"));
    Await(*editor_, [](const auto& d) { return d["state"]["edit_step"].GetInt() == 2 && Sharp(d); });
    ASSERT_TRUE(editor_->Request("wf_model " + design).HasMember("ok"));
    rapidjson::Document d = Await(*editor_, [](const auto& d) { return Layers(d) == 1 && Idle(d) && Sharp(d); });
    ASSERT_EQ(Layers(d), 1);
    const int start_rows = WmRows(d);

    // A click selects the layer: its icons and handles show; nothing is recorded.
    const POINT centre = LayerBody(d, 0);
    ASSERT_TRUE(Xdo("mousemove " + At(centre) + " click 1"));
    d = Await(*editor_, [](const auto& d) { return Canvas(d)["selected"].GetInt() == 0; });
    ASSERT_EQ(Canvas(d)["selected"].GetInt(), 0);
    EXPECT_EQ(WmRows(d), start_rows);
    Screenshot("wm-edit-icons");

    // Dragged to just inside the photo's bottom-right corner (3 px off): it snaps there.
    const Json& origin = Canvas(d)["origin"];
    const Json& layout = Canvas(d)["layout"];
    const Json& rect = Canvas(d)["layers"][0]["rect"];
    const int dx = layout[0].GetInt() - (rect[0].GetInt() + rect[2].GetInt()) - 3;
    const int dy = layout[1].GetInt() - (rect[1].GetInt() + rect[3].GetInt()) - 3;
    (void)origin;
    d = Gesture([&] {
        ASSERT_TRUE(Xdo("mousemove " + At(centre) + " mousedown 1"));
        for (int i = 1; i <= 20; ++i)
            ASSERT_TRUE(Xdo("mousemove " + At({centre.x + dx * i / 20, centre.y + dy * i / 20})));
        const rapidjson::Document mid = Await(*editor_, [](const auto& d) {
            return Canvas(d)["drag_mode"].GetInt() == 0 && Canvas(d)["snapped_x"].GetInt() == 1 &&
                   Canvas(d)["snapped_y"].GetInt() == 1;
        });
        EXPECT_EQ(Canvas(mid)["snapped_x"].GetInt(), 1);
        EXPECT_EQ(Canvas(mid)["snapped_y"].GetInt(), 1);
        // The vertical guide stands one pixel right of the photo's right edge. The dump tells
        // of the snap before the canvas has painted it: a few shots, under load.
        const Json& cw = CanvasWindow(mid);
        const int gx = ScreenX(cw) + Canvas(mid)["origin"][0].GetInt() + Canvas(mid)["guide_x"].GetInt() -
                       ScreenX(mid["window"]);
        const int gy = ScreenY(cw) + Canvas(mid)["origin"][1].GetInt() +
                       (Canvas(mid)["guide_top"].GetInt() + Canvas(mid)["guide_bottom"].GetInt()) / 2 -
                       ScreenY(mid["window"]);
        int magenta = 0;
        for (int tries = 0; tries < 20 && magenta == 0; ++tries) {
            if (tries) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            editor_->Request("idle");
            const QImage shot = Screenshot("wm-edit-drag-guides");
            for (int x = gx - 2; x <= gx + 2; ++x) magenta += Magenta(shot.pixelColor(x, gy));
        }
        EXPECT_GT(magenta, 0) << "no magenta guide at " << gx << "," << gy;
        ASSERT_TRUE(Xdo("mouseup 1"));
    });
    EXPECT_EQ(WmOperation(d), 57);
    EXPECT_EQ(Element(Model(d), "anchor_point"), "rb");
    EXPECT_EQ(Element(Model(d), "anchor_point_wm"), "rb");
    EXPECT_NE(Model(d).find("<offset x=\"0\" y=\"0\""), std::string::npos) << Model(d);

    // The rotate icon dragged 30 degrees clockwise about the layer's centre.
    ASSERT_TRUE(Xdo("mousemove " + At(LayerBody(d, 0))));
    d = Await(*editor_, [](const auto& d) { return Canvas(d)["hovered_layer"].GetInt() == 0; });
    const POINT c = LayerCentre(d, 0), r = RectCentre(d, Canvas(d)["layers"][0]["rotate_icon"]);
    const double a0 = std::atan2(double(r.y - c.y), double(r.x - c.x)), a1 = a0 + M_PI / 6, radius = 300;
    d = Gesture([&] {
        ASSERT_TRUE(Xdo("mousemove " + At(r)));
        Await(*editor_, [](const auto& d) { return Canvas(d)["hovered_part"].GetInt() == 1; });
        ASSERT_TRUE(Xdo("mousedown 1"));
        for (int i = 1; i <= 10; ++i) {
            const double a = a0 + (a1 - a0) * i / 10;
            ASSERT_TRUE(Xdo("mousemove " + At({c.x + int(std::lround(radius * std::cos(a))),
                                               c.y + int(std::lround(radius * std::sin(a)))})));
        }
        ASSERT_TRUE(Xdo("mouseup 1"));
    });
    EXPECT_EQ(WmOperation(d), 59);
    EXPECT_NEAR(Angle(d), 30, 0.5);

    // Ten right arrows within 5 s: one row.
    const std::string before_keys = Model(d);
    d = Gesture([&] { ASSERT_TRUE(Xdo("key --delay 60 Right Right Right Right Right Right Right Right Right Right")); });
    d = Await(*editor_, [&](const auto& d) { return Idle(d) && Sharp(d) && Canvas(d)["wm_version"].GetInt() > 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    d = editor_->Request("dump");
    EXPECT_EQ(WmOperation(d), 57);
    EXPECT_NE(Model(d), before_keys);
    const int rows_after_keys = WmRows(d);

    // The context menu: duplicate (the copy centred on top), send it to the back, delete it.
    d = Gesture([&] { MenuItemClick(LayerBody(d, 0), "Duplicate"); });
    EXPECT_EQ(WmOperation(d), 35);
    ASSERT_EQ(Layers(d), 2);
    EXPECT_EQ(Canvas(d)["selected"].GetInt(), 1);
    d = Gesture([&] { MenuItemClick(LayerBody(d, 1), "Send to Back"); });
    EXPECT_EQ(WmOperation(d), 38);
    EXPECT_EQ(Canvas(d)["selected"].GetInt(), 0);
    d = Gesture([&] { MenuItemClick(LayerBody(d, 0), "Delete"); });
    EXPECT_EQ(WmOperation(d), 36);
    EXPECT_EQ(Layers(d), 1);
    EXPECT_EQ(WmRows(d), rows_after_keys + 3);

    // Ctrl+Z walks back each gesture: delete, order, duplicate, keys, turn, move.
    const std::vector<int> walked = {38, 35, 57, 59, 57};
    for (int op : walked) {
        const int index = WmIndex(d);
        ASSERT_TRUE(Xdo("key ctrl+z"));
        d = Await(*editor_, [&](const auto& d) { return WmIndex(d) == index - 1 && Idle(d); });
        EXPECT_EQ(WmOperation(d), op);
    }
    EXPECT_NEAR(Angle(d), 0, 1e-9) << "back before the turn";
    EXPECT_EQ(Element(Model(d), "anchor_point"), "rb");
    ASSERT_TRUE(Xdo("key ctrl+z"));
    d = Await(*editor_, [&](const auto& d) { return WmIndex(d) == start_rows - 1 && Idle(d) && Sharp(d); });
    EXPECT_EQ(Element(Model(d), "anchor_point"), "c") << "back before the move";
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(Xdo("key ctrl+y"));
    d = Await(*editor_, [&](const auto& d) { return WmIndex(d) == WmRows(d) - 1 && Idle(d) && Sharp(d); });
    EXPECT_EQ(Layers(d), 1);
    EXPECT_NEAR(Angle(d), 30, 0.5);

    // Save As shows the turned text at the bottom right, and nothing at the top left.
    const std::string out = home_.Path("saved.png");
    editor_->Request("file " + out);
    ASSERT_TRUE(Xdo("key ctrl+shift+s"));
    Await(*editor_, [](const auto& d) { return d["dialog"].IsObject(); });
    PressSaveOptionsSave(*editor_);
    Await(*editor_, [&](const auto& d) { return Idle(d) && std::filesystem::exists(out); });
    const QImage saved = QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(saved.size(), QSize(900, 600));
    int white_corner = 0, white_elsewhere = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 900; ++x) {
            const QColor p = saved.pixelColor(x, y);
            if (p.red() < 235 || p.green() < 235 || p.blue() < 235) continue;
            (x >= 450 && y >= 300 ? white_corner : white_elsewhere)++;
        }
    EXPECT_GT(white_corner, 500) << "the text is not in the bottom-right quarter";
    EXPECT_EQ(white_elsewhere, 0);

    // Beside every layer the menu adds through the layers' panel; on a layer it turns it
    // through the common panel.
    d = editor_->Request("dump");
    const Json& cw = CanvasWindow(d);
    d = Gesture([&] { MenuItemClick({ScreenX(cw) + 4, ScreenY(cw) + 4}, "Add Text"); });
    EXPECT_EQ(WmOperation(d), 34);
    EXPECT_EQ(Layers(d), 2);
    d = Gesture([&] { MenuItemClick(LayerBody(d, 1), "Rotate Right"); });
    EXPECT_EQ(WmOperation(d), 59);
    EXPECT_EQ(Canvas(d)["selected"].GetInt(), 1);
    EXPECT_NE(Model(d).find("<rotate_angle>90"), std::string::npos) << Model(d);
}

}  // namespace
