// The real program on a virtual X server, driven as a photographer drives it: the real
// pointer drags the Exposure slider and double-clicks presets, real keys undo and open
// files. The automation socket only reads the state back (and answers the open dialog
// with a path). Skipped without an X display or xdotool.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/real_input_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace real_input;

// An RGB TIFF of the given depth: a gradient.
bool WriteTiff(const std::string& path, int width, int height, int bits) {
    return WriteRgbTiff(path, width, height, bits, height, false,
                        [&](int x, int y, int c) { return unsigned(x * 255 / width + c * 40 + y) % 256; });
}

class EditorRealInput : public RealInputTest {};

TEST_F(EditorRealInput, DraggingExposureIsOneStepAndCtrlZRestoresSliderAndPicture) {
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    const QImage opened = SettledImageArea(*editor, home_.Path("opened.png"));
    ASSERT_FALSE(opened.isNull());

    rapidjson::Document d = editor->Request("dump");
    const Json* slider = SliderOfRow(d["window"], "Exposure");
    ASSERT_NE(slider, nullptr);
    ASSERT_EQ(Position(*slider), 0);
    const int y = ScreenY(*slider) + Height(*slider) / 2;
    int x = slider->HasMember("state") ? ScreenX(*slider) + (*slider)["state"]["thumb_x"].GetInt() : 0;
    // Press on the thumb, move right in small steps as a hand does until +1.00, release.
    ASSERT_TRUE(Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1"));
    // One pixel is several hundredths of a stop: the pointer stops at the pixel whose
    // value is nearest +1.00, as a hand does.
    // Each pixel moves the value: after a move the slider is read until it has seen it
    // (a busy machine delivers the motion later than the dump is answered).
    const auto slider_after_move = [&](int from) {
        int now = from;
        for (int tries = 0; tries < 100 && now == from; ++tries) {
            if (tries) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            d = editor->Request("dump");
            slider = SliderOfRow(d["window"], "Exposure");
            if (!slider) return from;
            now = Position(*slider);
        }
        return now;
    };
    int position = 0, previous = 0;
    for (int step = 0; step < 400 && position < 100; ++step) {
        ++x;
        ASSERT_TRUE(Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y)));
        previous = position;
        position = slider_after_move(position);
        ASSERT_NE(slider, nullptr);
    }
    const int pixel = position - previous;  // the values one pixel apart here
    if (100 - previous < position - 100) {
        --x;
        ASSERT_TRUE(Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y)));
        position = slider_after_move(position);
    }
    ASSERT_TRUE(Shell("xdotool mouseup 1"));
    EXPECT_LE(2 * std::abs(position - 100), pixel) << "the slider lands at +1.00 to the pixel";
    d = Await(*editor, [](const auto& d) { return Rows(d) == 2 && Idle(d); });
    EXPECT_NEAR(d["state"]["image"]["exposure"].GetDouble(), position / 100.0, 1e-6);
    const QImage brighter = SettledImageArea(*editor, home_.Path("brighter.png"));
    EXPECT_NE(brighter, opened);

    ASSERT_TRUE(Shell("xdotool key ctrl+z"));
    d = Await(*editor, [](const auto& d) { return Index(d) == 0 && Idle(d); });
    EXPECT_EQ(Rows(d), 2) << "undo keeps the row for redo";
    slider = SliderOfRow(d["window"], "Exposure");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(Position(*slider), 0);
    EXPECT_EQ(SettledImageArea(*editor, home_.Path("undone.png")), opened) << "the picture as opened";
    QuitDiscardingChanges(*editor);
}

TEST_F(EditorRealInput, CtrlOOpensTiffPngAndHeifAtTheirSizes) {
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    const std::string tiff8 = home_.Path("eight.tif"), tiff16 = home_.Path("sixteen.tif");
    ASSERT_TRUE(WriteTiff(tiff8, 320, 200, 8));
    ASSERT_TRUE(WriteTiff(tiff16, 240, 180, 16));
    const std::string heif = home_.Path("photo.heic");
    fs::copy_file(LUMIVUE_SOURCE_DIR "/imagefile/tests/data/photo_8x8.heic", heif);
    const struct {
        std::string path;
        int width, height;
    } files[] = {{tiff8, 320, 200}, {tiff16, 240, 180}, {photo_, 900, 600}, {heif, 8, 8}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        const rapidjson::Document d = OpenWithKeys(*editor, f.path, 0);
        EXPECT_EQ(d["state"]["image"]["width"].GetInt(), f.width);
        EXPECT_EQ(d["state"]["image"]["height"].GetInt(), f.height);
        EXPECT_EQ(Rows(d), 1);
    }
    editor->Request("command 107");
    EXPECT_EQ(editor->WaitExit(), 0);
}

TEST_F(EditorRealInput, ADoubleClickedPresetIsOneStepThatCtrlZTakesBack) {
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    const QImage opened = SettledImageArea(*editor, home_.Path("opened.png"));
    rapidjson::Document d = editor->Request("dump");
    ASSERT_TRUE(d["state"].HasMember("presets"));
    const Json* landscape = nullptr;
    for (const Json& f : d["state"]["presets"]["folders"].GetArray())
        if (std::string(f["name"].GetString()) == "Landscape") landscape = &f;
    ASSERT_NE(landscape, nullptr);
    ASSERT_TRUE(Shell("xdotool mousemove " + std::to_string((*landscape)["x"].GetInt()) + " " +
                    std::to_string((*landscape)["y"].GetInt()) + " click 1"));
    d = Await(*editor, [](const auto& d) {
        const Json& items = d["state"]["presets"]["items"];
        if (items.Empty()) return false;
        for (const Json& item : items.GetArray())
            if (item["visible"].GetBool() && !item["ready"].GetBool()) return false;
        return true;
    });
    EXPECT_GT(d["state"]["presets"]["source_image_number"].GetInt(), 0) << "made from the open photo";
    const Json* vivid = nullptr;
    for (const Json& item : d["state"]["presets"]["items"].GetArray())
        if (std::string(item["name"].GetString()) == "Vivid") vivid = &item;
    ASSERT_NE(vivid, nullptr);
    // Past the double-click guard of the folder's own click.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_TRUE(Shell("xdotool mousemove " + std::to_string((*vivid)["x"].GetInt()) + " " +
                    std::to_string((*vivid)["y"].GetInt()) + " click --repeat 2 --delay 80 1"));
    d = Await(*editor, [](const auto& d) { return Rows(d) == 2 && Idle(d); });
    EXPECT_NE(std::string(d["state"]["history"][1]["text"].GetString()).find("Vivid"), std::string::npos);
    EXPECT_NE(SettledImageArea(*editor, home_.Path("vivid.png")), opened);
    ASSERT_TRUE(Shell("xdotool key ctrl+z"));
    d = Await(*editor, [](const auto& d) { return Index(d) == 0 && Idle(d); });
    EXPECT_EQ(SettledImageArea(*editor, home_.Path("undone.png")), opened);
    QuitDiscardingChanges(*editor);
}

TEST_F(EditorRealInput, APresetMadeFromTheCurrentSettingsAppearsInThePanel) {
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    editor->Request("command 239");  // automatic white balance: something to keep
    Await(*editor, [](const auto& d) { return Rows(d) == 2 && Idle(d); });
    editor->Request("command 235");
    rapidjson::Document d = Await(*editor, [](const auto& d) { return d["dialog"].IsObject(); });
    // A click into the name field (the dialog's first field), the name typed over the
    // proposed one, then Enter.
    const Json* name = FindWindow(d["dialog"]["tree"], [](const Json& w) { return w["id"].GetInt() == 1000; });
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(Shell("xdotool mousemove " + std::to_string(ScreenX(*name) + Width(*name) / 2) + " " +
                      std::to_string(ScreenY(*name) + Height(*name) / 2) + " click 1"));
    ASSERT_TRUE(Shell("xdotool key ctrl+a"));
    ASSERT_TRUE(Shell("xdotool type --delay 20 'Harbour light'"));
    ASSERT_TRUE(Shell("xdotool key Return"));
    d = Await(*editor, [](const auto& d) { return Idle(d) && !d["state"]["presets"]["items"].Empty(); });
    const Json& presets = d["state"]["presets"];
    bool listed = false, selected = false;
    for (const Json& item : presets["items"].GetArray())
        if (std::string(item["name"].GetString()) == "Harbour light")
            listed = true, selected = item["selected"].GetBool();
    EXPECT_TRUE(listed);
    EXPECT_TRUE(selected);
    std::string folder = presets["folder"].GetString();
    EXPECT_TRUE(fs::exists(home_.Path("Presets/Global/" + folder + "/Harbour light.znlvp")));
    QuitDiscardingChanges(*editor);
}

// An opened photo's first full-quality frame is already the picture the view settles on:
// zoomed out, nothing renders later to correct it (fine stripes and a ramp show a wrong
// reduction, scale or tone at once).
TEST_F(EditorRealInput, AnOpenedPhotosFirstFrameIsThePictureItSettlesOn) {
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    const std::string detail = home_.Path("detail.png");
    {
        QImage image(2400, 1600, QImage::Format_RGB888);
        for (int y = 0; y < 1600; ++y)
            for (int x = 0; x < 2400; ++x)
                image.setPixelColor(x, y, x < 1200 ? QColor((x / 3) % 2 ? 230 : 20, y * 255 / 1600, 90)
                                                   : QColor(x * 255 / 2400, (y / 5) % 2 ? 200 : 40, 255 - y / 8));
        ASSERT_TRUE(image.save(QString::fromStdString(detail), "PNG"));
    }
    const int frames = editor->Request("dump")["state"]["main_view_frames"].GetInt();
    editor->Request("file " + detail);
    ASSERT_TRUE(Xdo("key ctrl+o"));
    Await(*editor, [&](const auto& d) {
        return std::string(d["state"]["open_file"].GetString()) == detail && d["state"]["main_view_frames"].GetInt() > frames;
    });
    // No wait for idle here: the picture as the first frame left it.
    rapidjson::Document d = editor->Request("dump");
    ASSERT_TRUE(editor->Request("screenshot " + home_.Path("first.png")).HasMember("ok"));
    const Json* view = MainImageWindow(d["window"]);
    ASSERT_NE(view, nullptr);
    const Json& frame = d["window"];
    const QImage first = QImage(QString::fromStdString(home_.Path("first.png")))
                             .copy(ScreenX(*view) - ScreenX(frame), ScreenY(*view) - ScreenY(frame), Width(*view),
                                   Height(*view));
    const QImage settled = SettledImageArea(*editor, home_.Path("settled.png"));
    ASSERT_EQ(first.size(), settled.size());
    EXPECT_EQ(first, settled);
    editor->Request("command 107");
    EXPECT_EQ(editor->WaitExit(), 0);
}

// Z shows the clipped shadows blue and the clipped highlights red in the image area, and
// only those; Z again gives the picture back.
TEST_F(EditorRealInput, ZMarksTheClippedThirdsOfAPhotoAndZAgainClearsThem) {
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    const std::string thirds = home_.Path("thirds.png");
    {
        QImage image(900, 600, QImage::Format_RGB888);
        for (int x = 0; x < 900; ++x) {
            const int v = x < 300 ? 0 : x < 600 ? 128 : 255;
            for (int y = 0; y < 600; ++y) image.setPixelColor(x, y, QColor(v, v, v));
        }
        ASSERT_TRUE(image.save(QString::fromStdString(thirds), "PNG"));
    }
    OpenWithKeys(*editor, thirds);
    const QImage plain = SettledImageArea(*editor, home_.Path("plain.png"));
    rapidjson::Document d = editor->Request("dump");
    ASSERT_TRUE(d["state"].HasMember("main_view_photo"));
    const Json& photo = d["state"]["main_view_photo"];
    const Json* view = MainImageWindow(d["window"]);
    ASSERT_NE(view, nullptr);
    // The middle row of each third, in the image area's own pixels.
    const int x0 = photo[0].GetInt() - ScreenX(*view), x1 = photo[2].GetInt() - ScreenX(*view);
    const int y = (photo[1].GetInt() + photo[3].GetInt()) / 2 - ScreenY(*view);
    const auto at = [&](const QImage& area, int third) { return area.pixelColor(x0 + (x1 - x0) * (2 * third + 1) / 6, y); };
    // Within the display's dither of a level.
    ASSERT_LE(std::max({at(plain, 0).red(), at(plain, 0).green(), at(plain, 0).blue()}), 1);
    ASSERT_GE(std::min({at(plain, 2).red(), at(plain, 2).green(), at(plain, 2).blue()}), 254);

    ASSERT_TRUE(Xdo("key z"));
    const QImage marked = SettledImageArea(*editor, home_.Path("marked.png"));
    const QColor shadows = at(marked, 0), middle = at(marked, 1), highlights = at(marked, 2);
    EXPECT_GT(shadows.blue(), 2 * std::max(shadows.red(), shadows.green()) + 40) << "shadows blue";
    EXPECT_GT(highlights.red(), 2 * std::max(highlights.green(), highlights.blue()) + 40) << "highlights red";
    EXPECT_EQ(middle, at(plain, 1)) << "the unclipped third keeps its grey";

    ASSERT_TRUE(Xdo("key z"));
    EXPECT_EQ(SettledImageArea(*editor, home_.Path("cleared.png")), plain);
    editor->Request("command 107");
    EXPECT_EQ(editor->WaitExit(), 0);
}

}  // namespace
