// The watermark step driven by the real pointer and keys: F4 shows the framed photo on the
// canvas; the frame panel's sliders, shapes, outlines, shadow and an image frame from a
// transparent PNG each make one history row and a sharp render after the quick ones;
// Ctrl+Z, Ctrl+Y and a click on a history row walk the watermark history; Save As shows
// and writes the framed size with the input's tags; the frame folder and the shadow
// values survive a restart. The layers' panels: a picture that does not decode is named
// and the dialog opens again; a tiled logo, a text of file-information tokens and a
// polygon added and edited by their controls, one row each, all in the saved file.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/real_input_fixture.h"

namespace {

using namespace real_input;

const Json& Wm(const rapidjson::Document& d) { return d["state"]["watermark"]; }
int WmRows(const rapidjson::Document& d) { return int(Wm(d)["history"].Size()); }
int WmIndex(const rapidjson::Document& d) { return Wm(d)["history_index"].GetInt(); }
std::string Model(const rapidjson::Document& d) { return Wm(d)["model_xml"].GetString(); }
std::string RowText(const rapidjson::Document& d, int i) { return Wm(d)["history"][i]["text"].GetString(); }
std::string RowValue(const rapidjson::Document& d, int i) { return Wm(d)["history"][i]["value"].GetString(); }

// The canvas shows the design's final state sharply.
bool Sharp(const rapidjson::Document& d) {
    const Json& c = Wm(d)["canvas"];
    return c["frame_quality"].GetInt() == 1 && c["wm_quality"].GetInt() == 1 && c["picture"][0].GetInt() > 0;
}

class WatermarkInput : public RealInputTest {
protected:
    void SetUp() override {
        RealInputTest::SetUp();
        if (IsSkipped()) return;
        home_.WriteFile("settings.xml",
                        "<settings><show_help_startup>0</show_help_startup><last_wm_sliders><shadow_opacity>55"
                        "</shadow_opacity><shadow_offset>30</shadow_offset><shadow_radius>40</shadow_radius>"
                        "<shadow_angle>900</shadow_angle></last_wm_sliders></settings>");
    }

    // The watermark step's right page in the dumped tree.
    static const Json* Page(const Json& tree) {
        return FindWindow(tree, [](const Json& w) { return ClassEndsWith(w, "CRightPanel_Watermark"); });
    }
    // Every visible window of the class with that text, top to bottom.
    static std::vector<const Json*> All(const Json& tree, const std::string& cls, const std::string& text) {
        std::vector<const Json*> found;
        FindWindow(tree, [&](const Json& w) {
            if (ClassEndsWith(w, cls) && w["visible"].GetBool() && text == w["text"].GetString()) found.push_back(&w);
            return false;
        });
        std::sort(found.begin(), found.end(), [](const Json* a, const Json* b) { return ScreenY(*a) < ScreenY(*b); });
        return found;
    }
    static void Click(const Json& w) { ASSERT_TRUE(Xdo("mousemove " + Centre(w) + " click 1")); }

    // One gesture that must make exactly one history row; its row (text, value).
    std::pair<std::string, std::string> Step(const std::function<void(const rapidjson::Document&)>& gesture) {
        const rapidjson::Document before = editor_->Request("dump");
        const int rows = WmRows(before), index = WmIndex(before);
        gesture(before);
        const rapidjson::Document d =
            Await(*editor_, [&](const auto& d) { return WmIndex(d) == index + 1 && Idle(d) && Sharp(d); });
        EXPECT_EQ(WmRows(d), std::min(rows, index + 1) + 1) << "one row per gesture";
        EXPECT_GE(Wm(d)["canvas"]["frame_version"].GetInt(), Wm(before)["canvas"]["frame_version"].GetInt());
        return {RowText(d, WmIndex(d)), RowValue(d, WmIndex(d))};
    }

    // Drags the slider of the row `out` pixels to the right and releases; of rows with the
    // same label the lowest.
    void DragSlider(const rapidjson::Document& d, const std::string& row, int out) {
        const Json* page = Page(d["window"]);
        ASSERT_NE(page, nullptr);
        const std::vector<const Json*> labels = All(*page, "CLabel", row);
        ASSERT_FALSE(labels.empty()) << row;
        const int line = ScreenY(*labels.back()) + Height(*labels.back()) / 2;
        const Json* slider = FindWindow(*page, [&](const Json& w) {
            return ClassEndsWith(w, "CSlider") && w["visible"].GetBool() &&
                   std::abs(ScreenY(w) + Height(w) / 2 - line) < 6;
        });
        ASSERT_NE(slider, nullptr) << row;
        const int x = ScreenX(*slider) + (*slider)["state"]["thumb_x"].GetInt(), y = ScreenY(*slider) + Height(*slider) / 2;
        ASSERT_TRUE(Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1"));
        for (int i = 1; i <= out; ++i) ASSERT_TRUE(Xdo("mousemove " + std::to_string(x + i) + " " + std::to_string(y)));
        ASSERT_TRUE(Xdo("mouseup 1"));
    }

    // Starts the program with the photo open and switches to the watermark step (F4); the
    // dump once the canvas shows the photo sharply.
    rapidjson::Document StartInWatermarkStep(const std::string& photo) {
        editor_ = std::make_unique<EditorProcess>(home_.Path(), std::vector<std::string>{}, LUMIVUE_BIN_DIR, true, "",
                                                  "xcb");
        EXPECT_TRUE(editor_->DumpWithWindow().IsObject());
        EXPECT_TRUE(
            Shell("xdotool search --sync --name 'ZN Lumivue' | head -1 | xargs -I{} xdotool windowfocus --sync {}"));
        FillScreen(*editor_);
        OpenWithKeys(*editor_, photo);
        EXPECT_TRUE(Xdo("key F4"));
        return Await(*editor_, [](const auto& d) {
            return d["state"]["edit_step"].GetInt() == 2 && Wm(d)["canvas"]["shown"].GetBool() && Sharp(d);
        });
    }

    std::unique_ptr<EditorProcess> editor_;
};

TEST_F(WatermarkInput, FramePanelHistoryAndSaveAsFollowTheRealPointer) {
    // A tagged JPEG photo and a frame picture with a transparent window.
    const std::string photo = home_.Path("harbour.jpg"), frame_png = home_.Path("frames/window.png");
    {
        QImage image(900, 600, QImage::Format_RGB888);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 900; ++x) image.setPixelColor(x, y, QColor(60 + x / 6, 90 + y / 5, 150));
        ASSERT_TRUE(image.save(QString::fromStdString(photo), "JPG", 92));
        ASSERT_TRUE(Shell("mkdir -p '" + home_.Path("frames") + "'"));
        QImage picture(400, 300, QImage::Format_ARGB32);
        picture.fill(QColor(120, 70, 30));
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(60, 50, 280, 200, Qt::transparent);
        painter.end();
        ASSERT_TRUE(picture.save(QString::fromStdString(frame_png), "PNG"));
    }
    const bool exiftool = Shell("command -v exiftool >/dev/null 2>&1");
    if (exiftool) {
        ASSERT_TRUE(Shell("exiftool -q -overwrite_original -Make=Korvane -Model=KX-1 '" + photo + "'"));
    }

    // F4: the canvas shows the photo (no frame yet: its own aspect).
    rapidjson::Document d = StartInWatermarkStep(photo);
    ASSERT_TRUE(Sharp(d)) << "the canvas shows no picture";
    const Json& canvas = Wm(d)["canvas"];
    EXPECT_EQ(canvas["picture"][0].GetInt() * 600, canvas["picture"][1].GetInt() * 900);
    ASSERT_EQ(WmRows(d), 1);
    EXPECT_EQ(RowText(d, 0), "Start");

    // The linked top width: all four sides follow, one row.
    auto row = Step([&](const auto& d) { DragSlider(d, "Top", 12); });
    EXPECT_EQ(row.first, "Frame Top");
    d = editor_->Request("dump");
    const std::string after_top = Model(d);
    EXPECT_NE(after_top.find("<frames t="), std::string::npos) << after_top;
    int t = -1, b = -2;
    std::sscanf(after_top.c_str() + after_top.find("<frames t="), "<frames t=\"%d\" b=\"%d\"", &t, &b);
    EXPECT_GT(t, 0);
    EXPECT_EQ(t, b) << "the linked sides move together";
    EXPECT_EQ(row.second, (t % 10 == 0 ? std::to_string(t / 10) + ".0" : std::to_string(t / 10) + "." + std::to_string(t % 10)));
    const std::vector<int> framed = {Wm(d)["framed_size"][0].GetInt(), Wm(d)["framed_size"][1].GetInt()};
    EXPECT_GT(framed[0], 900);

    // The round shape, the frame's and the photo's outline, the cast shadow and its offset.
    row = Step([&](const auto& d) { Click(*VisibleWindow(*Page(d["window"]), "CImageRadioButton", "shape_round")); });
    EXPECT_EQ(row.first, "Photo Shape");
    EXPECT_EQ(row.second, "Circle");
    row = Step([&](const auto& d) { Click(*All(*Page(d["window"]), "CTextCheckButton", "Outline").front()); });
    EXPECT_EQ(row.first, "Frame Outline");
    EXPECT_EQ(row.second, "Show");
    row = Step([&](const auto& d) { Click(*All(*Page(d["window"]), "CTextCheckButton", "Outline").back()); });
    EXPECT_EQ(row.first, "Photo Outline");
    EXPECT_EQ(row.second, "Show");
    row = Step([&](const auto& d) { Click(*VisibleWindow(*Page(d["window"]), "CTextCheckButton", "Cast Shadow")); });
    EXPECT_EQ(row.first, "Photo Cast Shadow");
    EXPECT_EQ(row.second, "Show");
    row = Step([&](const auto& d) { DragSlider(d, "Offset", 15); });
    EXPECT_EQ(row.first, "Photo Shadow Offset");
    d = editor_->Request("dump");
    EXPECT_NE(Model(d).find("<photo_shape>round</photo_shape>"), std::string::npos);
    EXPECT_NE(Model(d).find("<shadow enable=\"true\">"), std::string::npos);
    const int rows = WmRows(d);
    EXPECT_EQ(rows, 7);

    // Ctrl+Z twice, Ctrl+Y once, then a click on the start row and one on the newest.
    ASSERT_TRUE(Xdo("key ctrl+z"));
    d = Await(*editor_, [&](const auto& d) { return WmIndex(d) == rows - 2 && Idle(d); });
    ASSERT_TRUE(Xdo("key ctrl+z"));
    d = Await(*editor_, [&](const auto& d) { return WmIndex(d) == rows - 3 && Idle(d); });
    EXPECT_EQ(Model(d).find("<shadow enable=\"true\">"), std::string::npos) << "the shadow went with its row";
    ASSERT_TRUE(Xdo("key ctrl+y"));
    d = Await(*editor_, [&](const auto& d) { return WmIndex(d) == rows - 2 && Idle(d) && Sharp(d); });
    EXPECT_NE(Model(d).find("<shadow enable=\"true\">"), std::string::npos);
    const Json* list = FindWindow(d["window"], [](const Json& w) {
        return ClassEndsWith(w, "WatermarkFrame::CHistoryPanel") && w["visible"].GetBool();
    });
    ASSERT_NE(list, nullptr);
    const int row_height = Height(*list) / rows;  // newest on top, the start at the bottom
    const int list_x = ScreenX(*list) + Width(*list) / 3;
    ASSERT_TRUE(Xdo("mousemove " + std::to_string(list_x) + " " +
                    std::to_string(ScreenY(*list) + Height(*list) - row_height / 2) + " click 1"));
    d = Await(*editor_, [&](const auto& d) { return WmIndex(d) == 0 && Idle(d) && Sharp(d); });
    EXPECT_EQ(Model(d), "<watermark_model />") << "the start row holds the empty design";
    ASSERT_TRUE(Xdo("mousemove " + std::to_string(list_x) + " " + std::to_string(ScreenY(*list) + row_height / 2) +
                    " click 1"));
    d = Await(*editor_, [&](const auto& d) { return WmIndex(d) == rows - 1 && Idle(d) && Sharp(d); });
    EXPECT_EQ(WmRows(d), rows) << "moving through the history adds no row";

    // An image frame from the transparent PNG (the open dialog answered with its path).
    editor_->Request("file " + frame_png);
    row = Step([&](const auto& d) { Click(*VisibleWindow(*Page(d["window"]), "CTextRadioButton", "Image")); });
    EXPECT_EQ(row.first, "Frame Type");
    EXPECT_EQ(row.second, "Image");
    d = editor_->Request("dump");
    EXPECT_NE(Model(d).find("window.png"), std::string::npos);
    EXPECT_EQ(std::string(Wm(d)["last_frame_image_folder"].GetString()), home_.Path("frames"));
    row = Step([&](const auto& d) { DragSlider(d, "Scale", 20); });
    EXPECT_EQ(row.first, "Frame Scale");

    // Save As shows the framed size and writes it, with the photo's tags.
    d = editor_->Request("dump");
    const int fw = Wm(d)["framed_size"][0].GetInt(), fh = Wm(d)["framed_size"][1].GetInt();
    const std::string saved = home_.Path("framed.jpg");
    editor_->Request("file " + saved);
    ASSERT_TRUE(Xdo("key ctrl+shift+s"));
    d = Await(*editor_, [](const auto& d) { return d["dialog"].IsObject(); });
    ASSERT_TRUE(d["dialog"].IsObject());
    const std::string size_text = std::to_string(fw) + "\u00D7" + std::to_string(fh);
    EXPECT_NE(FindWindow(d["dialog"]["tree"],
                         [&](const Json& w) { return std::string(w["text"].GetString()).find(size_text) == 0; }),
              nullptr)
        << "the options show the framed size " << size_text;
    PressSaveOptionsSave(*editor_);
    Await(*editor_, [](const auto& d) { return !d["state"]["modified"].GetBool() && Idle(d); });
    const QImage written(QString::fromStdString(saved));
    EXPECT_EQ(written.size(), QSize(fw, fh));
    if (exiftool) {
        EXPECT_EQ(RunOutput("exiftool -s3 -Make -Model -ImageSize '" + saved + "'"),
                  "Korvane\nKX-1\n" + std::to_string(fw) + "x" + std::to_string(fh) + "\n");
    }

    // A restart keeps the frame folder and the shadow values.
    editor_->Request("command 107");
    EXPECT_EQ(editor_->WaitExit(), 0);
    editor_ = std::make_unique<EditorProcess>(home_.Path(), std::vector<std::string>{}, LUMIVUE_BIN_DIR, true, "", "xcb");
    d = editor_->DumpWithWindow();
    ASSERT_TRUE(d.IsObject());
    EXPECT_EQ(std::string(Wm(d)["last_frame_image_folder"].GetString()), home_.Path("frames"));
    const Json& shadow = Wm(d)["shadow_values"];
    EXPECT_EQ(std::vector<int>({shadow[0].GetInt(), shadow[1].GetInt(), shadow[2].GetInt(), shadow[3].GetInt()}),
              std::vector<int>({55, 30, 40, 900}));
    editor_->Request("command 107");
    EXPECT_EQ(editor_->WaitExit(), 0);
}

}  // namespace

namespace {

using namespace real_input;

class WatermarkLayersInput : public WatermarkInput {
protected:
    // The layers' block of the right page.
    static const Json* LayersBlock(const Json& tree) {
        return FindWindow(tree, [](const Json& w) {
            return ClassEndsWith(w, "WatermarkFrame::CWatermarkPanel") && w["visible"].GetBool();
        });
    }
    // The visible window of the layers' block with that class and text.
    static const Json& Control(const rapidjson::Document& d, const std::string& cls, const std::string& text) {
        const Json* block = LayersBlock(d["window"]);
        EXPECT_NE(block, nullptr) << "no layers' block";
        static const Json none(rapidjson::kObjectType);
        if (!block) return none;
        const Json* w = VisibleWindow(*block, cls, text);
        EXPECT_NE(w, nullptr) << cls << " " << text;
        return w ? *w : none;
    }
    // The control of that class on the row of the lowest visible label `label`.
    static const Json* RowControl(const rapidjson::Document& d, const std::string& label, const std::string& cls) {
        const Json* block = LayersBlock(d["window"]);
        if (!block) return nullptr;
        const std::vector<const Json*> labels = All(*block, "CLabel", label);
        if (labels.empty()) return nullptr;
        const int line = ScreenY(*labels.back()) + Height(*labels.back()) / 2;
        return FindWindow(*block, [&](const Json& w) {
            return ClassEndsWith(w, cls) && w["visible"].GetBool() && std::abs(ScreenY(w) + Height(w) / 2 - line) < 6;
        });
    }
    // Opens the combo of the row and clicks the item.
    void Choose(const std::string& label, const std::string& cls, const std::string& item) {
        const rapidjson::Document d = editor_->Request("dump");
        const Json* combo = RowControl(d, label, cls);
        ASSERT_NE(combo, nullptr) << label;
        ASSERT_TRUE(Xdo("mousemove " + Centre(*combo) + " click 1"));
        const rapidjson::Document menu = Await(*editor_, [](const auto& d) { return d["popup_items"].Size() > 0; });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const Json& entry : menu["popup_items"].GetArray())
            if (item == entry["text"].GetString()) {
                ASSERT_TRUE(Xdo("mousemove " + std::to_string(entry["x"].GetInt()) + " " +
                                std::to_string(entry["y"].GetInt()) + " click 1"));
                return;
            }
        ADD_FAILURE() << "no item " << item;
    }
    // Types a value into the row's value edit and leaves it with Enter.
    void TypeValue(const std::string& label, const std::string& value) {
        const rapidjson::Document d = editor_->Request("dump");
        const Json* edit = RowControl(d, label, "CValueEdit");
        ASSERT_NE(edit, nullptr) << label;
        ASSERT_TRUE(Xdo("mousemove " + Centre(*edit) + " click 1"));
        ASSERT_TRUE(Xdo("key ctrl+a"));
        ASSERT_TRUE(Xdo("type --delay 30 '" + value + "'"));
        ASSERT_TRUE(Xdo("key Return"));
    }
};

// The share of the pixels in the rectangle for which `test` holds.
double Share(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
    int hits = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x, ++all)
            if (test(image.pixelColor(x, y))) ++hits;
    return all ? double(hits) / all : 0;
}

TEST_F(WatermarkLayersInput, LayersAddedAndEditedByTheRealPointerShowInTheSavedFile) {
    // A flat grey photo taken on 5 March 2024, a red logo and a file that is no picture.
    const std::string photo = home_.Path("harbour.jpg"), logo = home_.Path("logos/logo.png"),
                      broken = home_.Path("logos/broken.png");
    {
        QImage image(900, 600, QImage::Format_RGB888);
        image.fill(QColor(128, 128, 128));
        ASSERT_TRUE(image.save(QString::fromStdString(photo), "JPG", 100));
        ASSERT_TRUE(Shell("mkdir -p '" + home_.Path("logos") + "'"));
        QImage picture(60, 40, QImage::Format_ARGB32);
        picture.fill(QColor(255, 0, 0));
        ASSERT_TRUE(picture.save(QString::fromStdString(logo), "PNG"));
        home_.WriteFile("logos/broken.png", "this is not a picture");
    }
    if (!Shell("command -v exiftool >/dev/null 2>&1")) GTEST_SKIP() << "needs exiftool for the capture date";
    ASSERT_TRUE(Shell("exiftool -q -overwrite_original -DateTimeOriginal='2024:03:05 10:20:30' '" + photo + "'"));
    rapidjson::Document d = StartInWatermarkStep(photo);
    ASSERT_TRUE(Sharp(d));
    ASSERT_NE(LayersBlock(d["window"]), nullptr) << "the layers' block is not shown";
    // The frame block folded away: the layers' block has the page.
    const auto frame_title = [](const rapidjson::Document& d) {
        return FindWindow(*Page(d["window"]), [](const Json& w) {
            return w.HasMember("state") && w["state"].HasMember("collapsed") && std::string("Frame") == w["text"].GetString();
        });
    };
    ASSERT_NE(frame_title(d), nullptr);
    const Json& frame = *frame_title(d);
    ASSERT_TRUE(Xdo("mousemove " + std::to_string(ScreenX(frame) + Width(frame) / 2) + " " +
                    std::to_string(ScreenY(frame) + 12) + " click 1"));
    d = Await(*editor_, [&](const auto& d) { return Collapsed(*frame_title(d)); });
    ASSERT_EQ(WmRows(d), 1);

    // The picture first: a file that does not decode is named and the dialog opens again.
    editor_->Request("file " + broken);
    Click(Control(d, "CImagePushButton", "wm_image"));
    d = Await(*editor_, [](const auto& d) { return d["dialog"].IsObject() && d["dialog"].HasMember("message"); });
    ASSERT_TRUE(d["dialog"].IsObject());
    const std::string message = d["dialog"]["message"].GetString();
    EXPECT_NE(message.find("broken.png"), std::string::npos) << message;
    EXPECT_EQ(WmRows(d), 1) << "nothing added yet";
    editor_->Request("file " + logo);
    AnswerMessage(*editor_, 1);  // OK
    d = Await(*editor_, [](const auto& d) { return WmRows(d) == 2 && Idle(d); });
    ASSERT_EQ(WmRows(d), 2) << "the reopened dialog's picture is added";
    EXPECT_EQ(RowValue(d, 1), "Image");
    EXPECT_EQ(std::string(Wm(d)["last_wm_image_folder"].GetString()), home_.Path("logos"));

    // Tiled at 50 % in multiply.
    auto row = Step([&](const auto& d) { Click(Control(d, "CTextCheckButton", "Tile")); });
    EXPECT_EQ(row.second, "Show");
    row = Step([&](const auto&) { TypeValue("Opacity", "50"); });
    EXPECT_EQ(row.second, "50");
    row = Step([&](const auto&) { Choose("Blend Mode", "CMenuComboBox", "Multiply"); });
    EXPECT_EQ(row.second, "Multiply");

    // A text layer: typed tokens, DejaVu Serif bold with an outline, pinned right-bottom.
    row = Step([&](const auto& d) { Click(Control(d, "CImagePushButton", "wm_text")); });
    EXPECT_EQ(row.second, "Text");
    row = Step([&](const auto&) {
        ASSERT_TRUE(Xdo("type --delay 40 '{(FILE)} {(Y)}-{(MM)}-{(DD)}'"));
        ASSERT_TRUE(Xdo("key Tab"));
    });
    d = editor_->Request("dump");
    EXPECT_NE(Model(d).find("{(FILE)} {(Y)}-{(MM)}-{(DD)}"), std::string::npos) << Model(d);
    EXPECT_EQ(std::string(Wm(d)["layer_texts"][1].GetString()), "harbour 2024-03-05");
    row = Step([&](const auto& d) {
        const Json* combo = RowControl(d, "Font", "CFontComboBox");
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(Xdo("mousemove " + Centre(*combo) + " click 1"));
        // No window manager hands the popup list the keyboard: the test does.
        ASSERT_TRUE(Shell("xdotool search --sync --onlyvisible --name FontPopupList | head -1 | "
                          "xargs -I{} xdotool windowfocus --sync {}"));
        ASSERT_TRUE(Xdo("type --delay 60 'DejaVu Serif'"));
        ASSERT_TRUE(Xdo("key Return"));
    });
    EXPECT_EQ(row.second, "DejaVu Serif");
    row = Step([&](const auto&) { Choose("Style", "CMenuComboBox", "Bold"); });
    EXPECT_EQ(row.second, "Bold");
    d = editor_->Request("dump");
    const std::vector<const Json*> outlines = All(*LayersBlock(d["window"]), "CTextCheckButton", "Outline");
    ASSERT_FALSE(outlines.empty());
    row = Step([&](const auto&) { Click(*outlines.back()); });
    EXPECT_EQ(row.second, "Show");
    row = Step([&](const auto& d) { Click(Control(d, "CImagePushButton", "anchor_rb")); });
    EXPECT_EQ(row.second, "Photo Right Bottom");

    // A seven-sided polygon in the middle.
    row = Step([&](const auto& d) { Click(Control(d, "CImagePushButton", "wm_poly")); });
    EXPECT_EQ(row.second, "Polygon");
    row = Step([&](const auto& d) { Click(Control(d, "CTextRadioButton", "7")); });
    EXPECT_EQ(row.second, "7");
    d = editor_->Request("dump");
    const std::string model = Model(d);
    for (const char* part : {"<tile enable=\"true\"", "<opacity>50</opacity><blend_mode>multiply</blend_mode>",
                             "<font_name>DejaVu Serif</font_name><bold>1</bold>", "<outline enable=\"true\">",
                             "<anchor_point fixed=\"false\">rb</anchor_point>", "<polygon_sides>7</polygon_sides>"})
        EXPECT_NE(model.find(part), std::string::npos) << part << "\n" << model;

    // Save As writes all of it.
    const std::string saved = home_.Path("marked.png");
    editor_->Request("file " + saved);
    ASSERT_TRUE(Xdo("key ctrl+shift+s"));
    d = Await(*editor_, [](const auto& d) { return d["dialog"].IsObject(); });
    PressSaveOptionsSave(*editor_);
    Await(*editor_, [](const auto& d) { return !d["state"]["modified"].GetBool() && Idle(d); });
    const QImage written(QString::fromStdString(saved));
    ASSERT_EQ(written.size(), QSize(900, 600));
    // The polygon, white, covers the centre.
    const QColor centre = written.pixelColor(450, 300);
    EXPECT_GE(std::min({centre.red(), centre.green(), centre.blue()}), 250) << centre.name().toStdString();
    // The text's white letters and black outline in the right-bottom corner, over tiles.
    const QRect corner(600, 480, 299, 119);
    EXPECT_GT(Share(written, corner, [](QColor c) { return std::min({c.red(), c.green(), c.blue()}) >= 245; }), 0.01);
    EXPECT_GT(Share(written, corner, [](QColor c) { return std::max({c.red(), c.green(), c.blue()}) <= 20; }), 0.01);
    // The tiles multiply the grey at half strength: red keeps about the grey's level (a
    // plain blend at 50 % would lift it near 190), green and blue fall towards half (the
    // step works in Adobe RGB, so sRGB's channels shift a little); bare grey between them.
    const QRect left_top(0, 0, 300, 200);
    const double tiled = Share(written, left_top, [](QColor c) {
        return c.red() >= 120 && c.red() <= 150 && c.green() >= 55 && c.green() <= 95 && c.blue() >= 50 &&
               c.blue() <= 95;
    });
    const double bare = Share(written, left_top, [](QColor c) {
        return std::abs(c.red() - 128) <= 2 && std::abs(c.green() - 128) <= 2 && std::abs(c.blue() - 128) <= 2;
    });
    EXPECT_GT(tiled, 0.1) << "the tiles";
    EXPECT_GT(bare, 0.1) << "the spacing between the tiles";

    editor_->Request("command 107");
    EXPECT_EQ(editor_->WaitExit(), 0);
}

}  // namespace
