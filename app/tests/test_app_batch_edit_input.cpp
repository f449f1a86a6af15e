// The editor's batch dialog and its edit pane in the real program, driven with the real
// pointer and keyboard on a virtual X server: with a photo open the pane offers None, the
// current settings and every global preset, fifteen steppers, and None, the current
// design and every watermark preset; a batch preset brings a "{(TITLE)}" watermark and
// the title edit "Trip"; Auto and an exposure step show in the thumbnails; Start writes
// developed, framed files with the title's ink; None twice gives plain copies; and Stop
// ends a run of 24-MP photos within 2 s with the unprocessed count shown. Pictures of
// the pane with each menu open go to LUMIVUE_SHOT_DIR.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <QImage>
#include <chrono>
#include <filesystem>

#include "app/tests/real_input_fixture.h"
#include "batch/editor_batch_params.h"
#include "utils/text_functions.h"
#include "watermark/presets/wf_preset.h"

namespace real_input {
namespace {

namespace fs = std::filesystem;
namespace wf = WatermarkFrame;

std::wstring WideOf(const std::string& text) {
    std::wstring out;
    Utf8ToWide(text, out);
    return out;
}

// Pixels whose three channels are all above 200: the ink of white text on a dark photo.
int Ink(const QImage& image) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            ink += c.red() > 200 && c.green() > 200 && c.blue() > 200;
        }
    return ink;
}

class EditorBatchEditInput : public RealInputTest {
protected:
    static bool Whole(const rapidjson::Document& d) {
        return d.IsObject() && d.HasMember("batch") && d.HasMember("popup_items") && d.HasMember("dialog");
    }
    static bool BatchShown(const rapidjson::Document& d) {
        return Whole(d) && d["batch"].IsObject() && d["batch"]["open"].GetBool() && d["dialog"].IsObject() &&
               std::string(d["dialog"]["title"].GetString()) == "Batch" && d["batch"].HasMember("edit_pane");
    }
    static const Json& Pane(const rapidjson::Document& d) { return d["batch"]["edit_pane"]; }
    static const Json& Items(const rapidjson::Document& d) { return d["batch"]["list"]["items"]; }
    static const Json* Dialog(const rapidjson::Document& d, const std::function<bool(const Json&)>& match) {
        return d["dialog"].IsObject() ? FindWindow(d["dialog"]["tree"], match) : nullptr;
    }
    // A control of the pane's content window (the steppers' own buttons have ids 1000-1004
    // too: those of the pane made after the steppers are found by their text).
    static const Json* InPane(const rapidjson::Document& d, const std::function<bool(const Json&)>& match) {
        const Json* child = Dialog(d, [](const Json& w) { return ClassEndsWith(w, "CBatchEditParamChild"); });
        return child ? FindWindow(*child, match) : nullptr;
    }
    static const Json* PaneId(const rapidjson::Document& d, int id) {
        return InPane(d, [id](const Json& w) {
            return w["id"].GetInt() == id && !ClassEndsWith(w, "CBatchEditParamChild");
        });
    }
    static void ClickAt(const Json* w) {
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(Xdo("mousemove " + Centre(*w) + " click 1"));
    }
    static void ClickAt(int x, int y) {
        EXPECT_TRUE(Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"));
    }
    // Clicks the item of the open menu whose text is `text`.
    static void ChooseFromPopup(EditorProcess& editor, const std::string& text) {
        const rapidjson::Document d = Await(editor, [](const auto& d) { return Whole(d) && d["popup_items"].Size() > 0; });
        for (const Json& item : d["popup_items"].GetArray())
            if (text == item["text"].GetString()) return ClickAt(item["x"].GetInt(), item["y"].GetInt());
        ADD_FAILURE() << "no menu item " << text;
    }

    // File > Batch… chosen with the real pointer.
    static rapidjson::Document OpenBatchFromMenu(EditorProcess& editor) {
        EXPECT_TRUE(Shell("xdotool search --sync --name 'ZN Lumivue' | head -1 | xargs -I{} xdotool mousemove --window {} 20 9 click 1"));
        ChooseFromPopup(editor, "Batch\xE2\x80\xA6");
        Await(editor, BatchShown);
        // The dialog widens for its pane once it shows: the places after that.
        Xdo("sleep 0.5");
        return Await(editor, BatchShown);
    }

    // Photos of a dark pattern, `count` of w x h, as PNG or JPEG.
    std::string MakePhotos(const std::string& name, int count, int w, int h, const char* format) {
        const std::string folder = home_.Path(name);
        fs::create_directories(folder);
        QImage image(w, h, QImage::Format_RGB888);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image.setPixelColor(x, y, QColor(40 + (x * 40) / w, 50 + (y * 30) / h, 70));
        const std::string first = folder + "/p0." + std::string(format == std::string("PNG") ? "png" : "jpg");
        EXPECT_TRUE(image.save(QString::fromStdString(first), format, 90));
        for (int i = 1; i < count; ++i)
            fs::copy_file(first, folder + "/p" + std::to_string(i) + fs::path(first).extension().string());
        return folder;
    }

    // A user watermark preset "Trip Caption" (a thin black frame and a large white
    // "{(TITLE)}"), and a batch preset that chooses it with the title edit "Trip".
    void WritePresets(const std::string& out, const std::string& preset_name, int file_type, bool resize) {
        fs::create_directories(home_.Path("Presets/Watermark"));
        fs::create_directories(home_.Path("BatchPresets"));
        wf::CWFPreset caption;
        caption.name = L"Trip Caption";
        wf::WFInitFrameSettings(caption.model);
        caption.model.frame.top = caption.model.frame.bottom = caption.model.frame.left = caption.model.frame.right = 30;
        wf::WATERMARK_SETTINGS layer;
        layer.text = L"{(TITLE)}";
        layer.text_color = 0xFFFFFFFF;
        layer.scale = 50;
        caption.model.layers.items.push_back(layer);
        ASSERT_TRUE(caption.SaveToFile(WideOf(home_.Path("Presets/Watermark/Trip Caption.znwmp")).c_str()));
        LVCTRL::CEditorBatchPreset batch;
        batch.name = WideOf(preset_name);
        auto& p = static_cast<LVCTRL::CEditorBatchParams&>(*batch.params);
        p.mode = 2;
        p.output.folder = WideOf(out);
        p.output.format.file_type = file_type;
        p.output.format.quality = 90;
        p.basic_edit.resize_enable = resize;
        p.basic_edit.resize.mode = 1;
        p.basic_edit.resize.unit = 0;
        p.basic_edit.resize.value = 300;
        p.metadata_enable = true;
        auto* title = static_cast<ImageFile::MetadataModifyString*>(p.metadata_items[ImageFile::MODIFY_TITLE]);
        title->enabled = true;
        title->value->SetText(L"Trip");
        p.overwrite_option = 1;
        p.show_folder_after_batch = false;
        p.watermark_preset = L"Trip Caption";
        ASSERT_TRUE(batch.SaveToFolder(WideOf(home_.Path("BatchPresets")).c_str(), LVCTRL::kBatchPresetExtension));
    }

    // The first batch preset of the combo, chosen with a click and the keys.
    static void ChooseFirstBatchPreset(EditorProcess& editor, const rapidjson::Document& d) {
        ClickAt(Dialog(d, [](const Json& w) { return w["id"].GetInt() == 1000 && ClassEndsWith(w, "CComboBoxDef"); }));
        ASSERT_TRUE(Xdo("sleep 0.3 key Down Return"));
        Await(editor, [](const auto& d) { return BatchShown(d) && Pane(d)["wm_choice"].GetInt() >= 10; });
    }

    // Adds the folder's photos with the Add Folder button and waits for their thumbnails.
    static rapidjson::Document AddFolder(EditorProcess& editor, const rapidjson::Document& d, const std::string& folder,
                                         int count) {
        editor.Request("file " + folder);
        ClickAt(Dialog(d, [](const Json& w) { return w["id"].GetInt() == 1033; }));
        return Await(editor, [count](const auto& d) {
            if (!BatchShown(d) || int(Items(d).Size()) != count) return false;
            for (const Json& item : Items(d).GetArray())
                if (item["thumb_level"].GetInt() < 0) return false;
            return true;
        });
    }

    static void Shot(EditorProcess& editor, const std::string& name) {
        if (const char* dir = std::getenv("LUMIVUE_SHOT_DIR"))
            editor.Request("screenshot " + std::string(dir) + "/" + name);
    }
};

TEST_F(EditorBatchEditInput, PaneChoicesPreviewsAndOutputs) {
    const std::string photos = MakePhotos("photos", 3, 600, 400, "PNG");
    const std::string out = home_.Path("out");
    fs::create_directories(out);
    WritePresets(out, "Trip", 4, true);
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    rapidjson::Document d = OpenBatchFromMenu(*editor);
    ASSERT_TRUE(BatchShown(d)) << "File > Batch opened no editor batch dialog";

    // The choices with a photo open: the current ones, and every preset on offer.
    int global_presets = 0;
    for (const std::string& root : {std::string(LUMIVUE_BIN_DIR) + "/Presets/Global", home_.Path("Presets/Global")})
        if (fs::is_directory(root))
            for (const auto& entry : fs::recursive_directory_iterator(root))
                global_presets += entry.path().extension() == ".znlvp";
    int watermark_presets = 0;
    for (const auto& entry : fs::directory_iterator(home_.Path("Presets/Watermark")))
        watermark_presets += entry.path().extension() == ".znwmp";
    EXPECT_GT(global_presets, 0);
    EXPECT_EQ(int(Pane(d)["global_items"].Size()), 2 + global_presets);
    EXPECT_EQ(int(Pane(d)["wm_items"].Size()), 2 + watermark_presets);
    EXPECT_STREQ(Pane(d)["global_items"][1]["text"].GetString(), "<Current settings>");
    EXPECT_STREQ(Pane(d)["wm_items"][1]["text"].GetString(), "<Current settings>");
    EXPECT_EQ(Pane(d)["global_choice"].GetInt(), 2);
    EXPECT_EQ(Pane(d)["wm_choice"].GetInt(), 2);
    EXPECT_EQ(Pane(d)["steppers"].Size(), 15u);
    for (int id = 1003; id <= 1017; ++id) EXPECT_NE(PaneId(d, id), nullptr) << "no stepper " << id;

    // Both menus open, as a user sees them.
    for (const int id : {1000, 1018}) {
        ClickAt(PaneId(d, id));
        Await(*editor, [](const auto& d) { return Whole(d) && d["popup_items"].Size() > 0; });
        Xdo("sleep 0.4");
        Shot(*editor, id == 1000 ? "batch_pane_global_menu.png" : "batch_pane_watermark_menu.png");
        ASSERT_TRUE(Xdo("key Escape"));
        d = Await(*editor, [](const auto& d) { return BatchShown(d) && d["popup_items"].Size() == 0; });
    }

    d = AddFolder(*editor, d, photos, 3);
    const int plain_level = Items(d)[0]["thumb_level"].GetInt();

    // The batch preset: the caption design and the title edit; then Auto and +1 stop.
    ChooseFirstBatchPreset(*editor, d);
    d = Await(*editor, BatchShown);
    EXPECT_STREQ(Pane(d)["watermark_preset"].GetString(), "Trip Caption");
    ClickAt(PaneId(d, 1001));
    const Json* exposure = PaneId(d, 1005);
    ASSERT_NE(exposure, nullptr);
    const Json* more = FindWindow(*exposure, [](const Json& w) { return w["id"].GetInt() == 1004; });
    ClickAt(more);  // ">>": two steps of half a stop
    d = Await(*editor, [](const auto& d) { return BatchShown(d) && Pane(d)["steppers"][2].GetInt() == 100; });
    EXPECT_TRUE(Pane(d)["has_edit"].GetBool());
    // The thumbnails are made again with the edits: brighter.
    d = Await(*editor, [plain_level](const auto& d) {
        return BatchShown(d) && Items(d)[0]["thumb_level"].GetInt() > plain_level + 20;
    });
    Shot(*editor, "batch_pane_with_preview_effect.png");

    // Start: developed, framed outputs with the title's ink.
    ClickAt(Dialog(d, [](const Json& w) { return w["id"].GetInt() == 1027; }));
    d = AwaitDump(*editor, [&](const auto& d) {
        return BatchShown(d) && fs::exists(out + "/p2.png") && fs::exists(out + "/p0.png");
    }, 120);
    for (const char* name : {"p0.png", "p1.png", "p2.png"}) {
        const QImage output(QString::fromStdString(out + "/" + name));
        ASSERT_FALSE(output.isNull()) << name;
        // 300 on the long edge and 3 % of the short side (200) around it.
        EXPECT_EQ(output.width(), 300 + 2 * 6) << name;
        EXPECT_EQ(output.pixelColor(2, 2), QColor(0, 0, 0)) << name;
        EXPECT_GT(Ink(output), 300) << name;
        // Developed: a stop brighter than the photo's pattern at the same place (its
        // channels add up to about 162 there).
        const QColor c = output.pixelColor(20, 20);
        EXPECT_GT(c.red() + c.green() + c.blue(), 162 * 13 / 10) << name;
    }

    // None for both choices (Reset All puts the steppers back too) and no resize: plain
    // copies, pixel for pixel.
    ClickAt(InPane(d, [](const Json& w) { return std::string(w["text"].GetString()) == "Reset All"; }));
    d = Await(*editor, [](const auto& d) { return BatchShown(d) && Pane(d)["steppers"][2].GetInt() == 0; });
    ClickAt(PaneId(d, 1000));
    ChooseFromPopup(*editor, "<None>");
    d = Await(*editor, [](const auto& d) { return BatchShown(d) && Pane(d)["global_choice"].GetInt() == 1; });
    ClickAt(PaneId(d, 1018));
    ChooseFromPopup(*editor, "<None>");
    d = Await(*editor, [](const auto& d) { return BatchShown(d) && Pane(d)["wm_choice"].GetInt() == 1; });
    EXPECT_FALSE(Pane(d)["has_edit"].GetBool());
    ClickAt(Dialog(d, [](const Json& w) { return w["id"].GetInt() == 1015; }));
    ClickAt(Dialog(d, [](const Json& w) { return w["id"].GetInt() == 1027; }));
    d = AwaitDump(*editor, [&](const auto& d) { return BatchShown(d) && fs::exists(out + "/p2(1).png"); }, 120);
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        const QImage copy(QString::fromStdString(out + "/p" + n + "(1).png"));
        const QImage input(QString::fromStdString(photos + "/p" + n + ".png"));
        ASSERT_EQ(copy.size(), input.size()) << n;
        int differ = 0;
        for (int y = 0; y < input.height(); ++y)
            for (int x = 0; x < input.width(); ++x) differ += copy.pixel(x, y) != input.pixel(x, y);
        EXPECT_EQ(differ, 0) << n;
    }
    CancelDialog(*editor);
    editor->Request("command 107");
    EXPECT_EQ(editor->WaitExit(), 0);
}

// Stop during a run of 24-MP photos: the run ends within 2 s, the progress dialog names
// how many were not processed, and every output left is whole.
TEST_F(EditorBatchEditInput, StopEndsALargerRunWithinTwoSeconds) {
    const std::string photos = MakePhotos("big", 8, 6000, 4000, "JPG");
    const std::string out = home_.Path("bigout");
    fs::create_directories(out);
    WritePresets(out, "Big", 1, false);
    auto editor = std::make_unique<EditorProcess>(home_.Path(), std::vector<std::string>{}, LUMIVUE_BIN_DIR, true, "",
                                                  "xcb");
    ASSERT_TRUE(editor->DumpWithWindow().IsObject());
    rapidjson::Document d = OpenBatchFromMenu(*editor);
    ASSERT_TRUE(BatchShown(d));
    d = AddFolder(*editor, d, photos, 8);
    ChooseFirstBatchPreset(*editor, d);
    d = Await(*editor, BatchShown);
    ClickAt(Dialog(d, [](const Json& w) { return w["id"].GetInt() == 1027; }));
    // The run under way: its progress dialog up for a while.
    d = Await(*editor, [](const auto& d) {
        return Whole(d) && d["dialog"].IsObject() && std::string(d["dialog"]["title"].GetString()) != "Batch";
    });
    Xdo("sleep 2");
    d = Await(*editor, [](const auto& d) { return Whole(d) && d["dialog"].IsObject(); });
    const Json* stop = Dialog(d, [](const Json& w) { return w["id"].GetInt() == 2; });
    ASSERT_NE(stop, nullptr);
    ClickAt(stop);
    const auto asked = std::chrono::steady_clock::now();
    // Ended: the button reads Close, and the dialog stays with what was not done.
    d = Await(*editor, [](const auto& d) {
        const Json* button = Dialog(d, [](const Json& w) { return w["id"].GetInt() == 2; });
        return button && std::string((*button)["text"].GetString()) == "Close";
    });
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    EXPECT_LT(ms.count(), 2000) << "the run took " << ms.count() << " ms to stop";
    const Json* list = Dialog(d, [](const Json& w) { return ClassEndsWith(w, "CListCtrl"); });
    ASSERT_NE(list, nullptr);
    const std::string line = (*list)["state"]["last"].GetString();
    int outputs = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
        EXPECT_EQ(entry.path().extension(), ".jpg") << entry.path();
        EXPECT_FALSE(QImage(QString::fromStdString(entry.path().string())).isNull()) << entry.path();
        ++outputs;
    }
    EXPECT_NE(line.find(std::to_string(8 - outputs) + " files"), std::string::npos) << line;
    Shot(*editor, "batch_stopped.png");
    ClickAt(Dialog(d, [](const Json& w) { return w["id"].GetInt() == 2; }));
    d = Await(*editor, BatchShown);
    CancelDialog(*editor);
    editor->Request("command 107");
    EXPECT_EQ(editor->WaitExit(), 0);
}

}  // namespace
}  // namespace real_input
