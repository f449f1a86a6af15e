// The panels' colour tools on the photo, driven by the real pointer and keys: the white
// balance picker (W, then a click on a grey patch), the colour block's targeted drag,
// and the Levels block's histogram after an open and after an edit.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/tests/real_input_fixture.h"

namespace {

using namespace real_input;

// StartWithWarmPhoto draws the photo at this size and OnScreen divides by it, so the patch
// rectangles below are in these pixels too.
constexpr int kPhotoWidth = 900, kPhotoHeight = 600;
// A warm photo: a grey card under warm light on the left, a red patch on the right.
const QRect kGreyPatch(80, 180, 240, 240);
// The two patches do not overlap, and their centres, (199, 299) and (679, 299), lie about 120
// pixels from each edge, so rounding to screen pixels cannot move a click off its patch.
const QRect kRedPatch(560, 180, 240, 240);
// Red exceeds blue by 70 here; the picker test needs more than 40 of that to remain on the screen.
const QColor kWarmGrey(182, 150, 112);
// Its developed hue sits at the start of the red range, so no neighbouring range shares a drag.
const QColor kRed(200, 20, 71);

class EditorPickersInput : public RealInputTest {
protected:
    // The editor comes back through the reference because the ASSERT macros can only be used in a
    // function returning void.
    void StartWithWarmPhoto(std::unique_ptr<EditorProcess>& editor) {
        photo_ = home_.Path("warm.png");
        QImage image(kPhotoWidth, kPhotoHeight, QImage::Format_RGB888);
        for (int y = 0; y < kPhotoHeight; ++y)
            for (int x = 0; x < kPhotoWidth; ++x) {
                // The background runs from 150 to 194 in red and from 110 to 139 in green over a
                // constant blue of 70, so it is warm everywhere.
                QColor c(150 + x / 20, 110 + y / 20, 70);
                if (kGreyPatch.contains(x, y)) c = kWarmGrey;
                if (kRedPatch.contains(x, y)) c = kRed;
                image.setPixelColor(x, y, c);
            }
        ASSERT_TRUE(image.save(QString::fromStdString(photo_), "PNG"));
        editor = std::make_unique<EditorProcess>(home_.Path(), std::vector<std::string>{}, LUMIVUE_BIN_DIR, true, "", "xcb");
        ASSERT_TRUE(editor->DumpWithWindow().IsObject());
        // Typed keys go to the focused window, so the focus has to be set before OpenWithKeys
        // sends its shortcut.
        ASSERT_TRUE(Shell("xdotool search --sync --name 'ZN Lumivue' | head -1 | xargs -I{} xdotool windowfocus --sync {}"));
        OpenWithKeys(*editor, photo_);
        FillScreen(*editor);
        editor->Request("idle");
    }

    // Where a photo pixel lies on the screen: within the photo's corners as the program
    // places them (its margins grow with the DPI).
    static QPoint OnScreen(const rapidjson::Document& d, QPoint photo) {
        const bool placed = d["state"].HasMember("main_view_photo");
        // An EXPECT with an early return, since an ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(placed) << "the photo is on the screen";
        if (!placed) return {};
        const Json& corners = d["state"]["main_view_photo"];
        const double left = corners[0].GetInt(), top = corners[1].GetInt();
        // The corners are left, top, right, bottom in screen pixels, so each scale is screen
        // pixels per photo pixel.
        const double sx = (corners[2].GetInt() - left) / kPhotoWidth, sy = (corners[3].GetInt() - top) / kPhotoHeight;
        // The half aims at the middle of the photo pixel: with left 100 and sx 0.5, photo x 200
        // gives 100 + 100.25, cut to 200.
        return {int(left + (photo.x() + 0.5) * sx), int(top + (photo.y() + 0.5) * sy)};
    }

    // The colour the main image window shows at a photo pixel.
    static QColor ShownAt(EditorProcess& editor, const std::string& file, QPoint photo) {
        const QImage area = SettledImageArea(editor, file);
        const rapidjson::Document d = editor.Request("dump");
        const Json* view = MainImageWindow(d["window"]);
        if (!view || area.isNull()) return {};
        // The area picture starts at the view's own corner, so the view's screen position is
        // subtracted: screen x 500 in a view at 300 is column 200.
        const QPoint at = OnScreen(d, photo) - QPoint(ScreenX(*view), ScreenY(*view));
        return area.pixelColor(at);
    }

    static int SliderAt(const rapidjson::Document& d, const char* block, const char* row) {
        const Json* b = Block(d["window"], block);
        const Json* slider = b ? SliderOfRow(*b, row) : nullptr;
        EXPECT_NE(slider, nullptr) << block << " " << row;
        // The failure is already recorded above; -9999 lets the caller carry on without following
        // a null pointer.
        return slider ? Position(*slider) : -9999;
    }

    static std::string Shot(const char* name) {
        const char* dir = std::getenv("LUMIVUE_SHOT_DIR");
        return std::string(dir ? dir : "/tmp") + "/" + name;
    }
};

TEST_F(EditorPickersInput, WThenAClickOnAGreyPatchMakesItNeutralInOneStep) {
    std::unique_ptr<EditorProcess> editor;
    StartWithWarmPhoto(editor);
    const QColor before = ShownAt(*editor, home_.Path("before.png"), kGreyPatch.center());
    // Without a visible cast at the start, the neutral check at the end would prove nothing about
    // the picker.
    ASSERT_GT(before.red() - before.blue(), 40) << "the grey card shows warm before the picker";

    rapidjson::Document d = editor->Request("dump");
    const QPoint grey = OnScreen(d, kGreyPatch.center());
    ASSERT_TRUE(Xdo("key w"));
    editor->Request("idle");
    ASSERT_TRUE(Xdo("mousemove " + std::to_string(grey.x()) + " " + std::to_string(grey.y()) + " click 1"));
    // Row 0 is the state after the open and row 1 the pick, so a pick recorded as several steps
    // would give more than 2 rows.
    d = Await(*editor, [](const auto& d) { return Rows(d) == 2 && Idle(d); });
    ASSERT_EQ(Rows(d), 2) << "one step for the pick";
    EXPECT_EQ(Index(d), 1);
    const std::string text = d["state"]["history"][1]["text"].GetString();
    EXPECT_NE(text.find("White"), std::string::npos) << text;
    EXPECT_LT(SliderAt(d, "Basic", "Temperature"), 0) << "a warm cast is cooled";

    const QColor after = ShownAt(*editor, Shot("pickers_wb_after.png"), kGreyPatch.center());
    // The spread is the largest channel minus the smallest: 128, 131, 125 gives 6 and passes,
    // while the card's source colour would give 70.
    const int spread = std::max({after.red(), after.green(), after.blue()}) -
                       std::min({after.red(), after.green(), after.blue()});
    EXPECT_LE(spread, 8) << "the card shows grey: " << after.red() << " " << after.green() << " " << after.blue();

    // Ctrl+Z takes the step back.
    ASSERT_TRUE(Xdo("key ctrl+z"));
    // The wait is on the index, not the row count, because an undone step keeps its row for redo.
    d = Await(*editor, [](const auto& d) { return Index(d) == 0 && Idle(d); });
    EXPECT_EQ(SliderAt(d, "Basic", "Temperature"), 0);
    QuitDiscardingChanges(*editor);
}

TEST_F(EditorPickersInput, TheColourBlocksTargetedDragMovesTheRedRangeInOneStep) {
    std::unique_ptr<EditorProcess> editor;
    StartWithWarmPhoto(editor);
    rapidjson::Document d = OpenOnly(*editor, "Color");
    // block and button point into d, so d must not be assigned again until the button has been
    // clicked.
    const Json* block = Block(d["window"], "Color");
    ASSERT_NE(block, nullptr);
    const Json* button = FindWindow(*block, [](const Json& w) {
        return ClassEndsWith(w, "CImagePushButton") && w["id"].GetInt() == 1004 && w["visible"].GetBool();
    });
    ASSERT_NE(button, nullptr);
    const char* ranges[] = {"Red", "Orange", "Yellow", "Green", "Cyan", "Blue", "Purple", "Magenta"};
    int start[8];
    // The starting positions are recorded so that the checks compare against them instead of
    // assuming zero.
    for (int i = 0; i < 8; ++i) start[i] = SliderAt(d, "Color", ranges[i]);
    ASSERT_TRUE(Xdo("mousemove " + Centre(*button) + " click 1"));
    editor->Request("idle");

    const QPoint red = OnScreen(d, kRedPatch.center());
    ASSERT_TRUE(Xdo("mousemove " + std::to_string(red.x()) + " " + std::to_string(red.y()) + " mousedown 1"));
    // Thirty moves of one pixel upwards with the button held, ending at red.y() - 30; the whole
    // gesture must still make a single history row.
    for (int i = 1; i <= 30; ++i)
        ASSERT_TRUE(Xdo("mousemove " + std::to_string(red.x()) + " " + std::to_string(red.y() - i)));
    // Taken before the release, so the picture shows the drag in progress.
    EXPECT_TRUE(editor->Request("screenshot " + Shot("pickers_targeted_drag.png")).HasMember("ok"));
    ASSERT_TRUE(Xdo("mouseup 1"));
    d = Await(*editor, [](const auto& d) { return Rows(d) == 2 && Idle(d); });
    ASSERT_EQ(Rows(d), 2) << "one step for the drag";
    EXPECT_EQ(Index(d), 1);
    EXPECT_EQ(std::string(d["state"]["history"][1]["text"].GetString()), "Color: Red Hue");
    EXPECT_GT(SliderAt(d, "Color", "Red"), start[0]);
    // Starts at 1 because index 0 is Red, the one range that may move.
    for (int i = 1; i < 8; ++i) EXPECT_EQ(SliderAt(d, "Color", ranges[i]), start[i]) << ranges[i];

    ASSERT_TRUE(Xdo("key ctrl+z"));
    d = Await(*editor, [](const auto& d) { return Index(d) == 0 && Idle(d); });
    EXPECT_EQ(SliderAt(d, "Color", "Red"), start[0]) << "Ctrl+Z takes the drag back";
    QuitDiscardingChanges(*editor);
}

TEST_F(EditorPickersInput, TheLevelsHistogramIsFilledAfterAnOpenAndAfterAnEdit) {
    std::unique_ptr<EditorProcess> editor;
    StartWithWarmPhoto(editor);
    // Returns -1 when the block or its histogram is not found, so the checks for a count above 0
    // fail instead of following a null pointer.
    const auto levels_peak = [](const rapidjson::Document& d) {
        const Json* block = Block(d["window"], "Levels");
        const Json* h = block ? FindWindow(*block, [](const Json& w) { return ClassEndsWith(w, "CHistogramWnd"); })
                              : nullptr;
        return h ? (*h)["state"]["peak_count"].GetInt() : -1;
    };
    rapidjson::Document d = OpenOnly(*editor, "Levels");
    EXPECT_GT(levels_peak(d), 0) << "filled after the open";
    EXPECT_TRUE(editor->Request("screenshot " + Shot("pickers_levels.png")).HasMember("ok"));

    // An edit: the automatic white balance (Ctrl+W) moves the tones.
    const int opened = levels_peak(d);
    ASSERT_TRUE(Xdo("key ctrl+w"));
    d = Await(*editor, [](const auto& d) { return Rows(d) == 2 && Idle(d); });
    EXPECT_GT(levels_peak(d), 0);
    // A count above 0 alone would also pass with the histogram of the unedited photo, so the value
    // must differ as well.
    EXPECT_NE(levels_peak(d), opened) << "the histogram follows the edit";
    QuitDiscardingChanges(*editor);
}

}  // namespace
