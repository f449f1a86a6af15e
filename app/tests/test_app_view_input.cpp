// The photo view as a user meets it, with the real pointer and keys: the before picture
// (Before|After and Show Before) is the opened photo as the after view shows it, the hand
// and zoom tool works in the main view (click, drag, wheel, Ctrl+wheel, arrows, plus and
// minus), and the pixel readout under the histogram follows the pointer over the photo.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/tests/real_input_fixture.h"

namespace {

using namespace real_input;

constexpr int kBeforeId = 1000, kMainId = 1001;
// The display-area bar's buttons.
constexpr int kSingleButton = 1000, kLeftRightButton = 1001, kShowBeforeButton = 1010;
constexpr int kZoomFit = 0, kZoomOneToOne = 2, kZoomStep = 3;
// A press this long after a click is a new press, not the second of a double click.
constexpr int kAfterClickMs = 700;

// The display area's image window of that id (the navigator's preview is another).
const Json* ImageWindowWithId(const Json& tree, int id) {
    const Json* area = FindWindow(tree, [](const Json& w) { return ClassEndsWith(w, "CImageDisplayArea"); });
    return area ? FindWindow(*area, [&](const Json& w) {
        return ClassEndsWith(w, "CImageWnd") && w["id"].GetInt() == id && w["visible"].GetBool();
    })
                : nullptr;
}

class EditorViewInput : public RealInputTest {
protected:
    void Start() {
        editor_ = std::make_unique<EditorProcess>(home_.Path(), std::vector<std::string>{}, LUMIVUE_BIN_DIR, true, "",
                                                  "xcb");
        ASSERT_TRUE(editor_->DumpWithWindow().IsObject());
        ASSERT_TRUE(Shell("xdotool search --sync --name 'ZN Lumivue' | head -1 | xargs -I{} xdotool windowfocus --sync {}"));
        FillScreen(*editor_);
    }

    rapidjson::Document Open(const std::string& path) {
        editor_->Request("file " + path);
        EXPECT_TRUE(Xdo("key ctrl+o"));
        return Await(*editor_, [&](const auto& d) {
            return std::string(d["state"]["open_file"].GetString()) == path && Idle(d) &&
                   d["state"].HasMember("main_view_photo");
        });
    }

    QImage Window(int id, const std::string& name) {
        return Settled([&] { return WindowOnScreen(*editor_, home_.Path(name), [&](const Json& t) {
                           return ImageWindowWithId(t, id);
                       }); },
                       200, 60);
    }

    static const Json& View(const rapidjson::Document& d) { return d["state"]["main_view"]; }
    rapidjson::Document Settle() {
        editor_->Request("idle");
        return Await(*editor_, Idle);
    }
    static std::string At(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }
    // The bar's button of that id, where the pointer presses it.
    std::string BarButton(int id) {
        const rapidjson::Document d = editor_->Request("dump");
        const Json* bar = FindWindow(d["window"], [](const Json& w) {
            return ClassEndsWith(w, "CIDAPanel") && w["visible"].GetBool();
        });
        const Json* button = bar ? FindWindow(*bar, [&](const Json& w) { return w["id"].GetInt() == id; }) : nullptr;
        EXPECT_NE(button, nullptr) << id;
        return button ? Centre(*button) : std::string("0 0");
    }

    std::unique_ptr<EditorProcess> editor_;
};

// Three photos as three cameras give them: 8-bit PNG, 16-bit TIFF and JPEG, each with
// shadows, mid-tones, highlights and colours.
std::string WritePhoto(TempFolder& home, int kind) {
    const int w = 960, h = 640;
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int band = x * 6 / w;
            const int v = 10 + y * 235 / h;
            QColor c;
            switch ((band + kind) % 6) {
            case 0: c = QColor(v, v, v); break;
            case 1: c = QColor(v, v * 3 / 4, v / 2); break;
            case 2: c = QColor(v / 3, v * 2 / 3, v); break;
            case 3: c = QColor(90 + x % 60, 140 + (x * y) % 50, 200 - y / 8); break;
            case 4: c = QColor(v, v / 4, v / 3); break;
            default: c = QColor(255 - v, 128, v); break;
            }
            image.setPixelColor(x, y, c);
        }
    if (kind == 1) {
        const std::string path = home.Path("camera_b.tif");
        EXPECT_TRUE(WriteRgbTiff(path, w, h, 16, 64, false, [&](int x, int y, int c) -> unsigned {
            const QColor p = image.pixelColor(x, y);
            return c == 0 ? p.red() : c == 1 ? p.green() : p.blue();
        }));
        return path;
    }
    const std::string path = home.Path(kind == 0 ? "camera_a.png" : "camera_c.jpg");
    EXPECT_TRUE(image.save(QString::fromStdString(path), kind == 0 ? "PNG" : "JPEG", 95));
    return path;
}

struct Difference {
    double mean_luma_a = 0, mean_luma_b = 0;
    int checked = 0, off = 0;  // pixels with a channel more than the tolerance apart
};

// The two pictures over the photo's area (given in the first picture's pixels).
Difference Compare(const QImage& a, const QImage& b, const QRect& photo, int tolerance) {
    Difference r;
    for (int y = photo.top(); y <= photo.bottom(); ++y)
        for (int x = photo.left(); x <= photo.right(); ++x) {
            if (!a.rect().contains(x, y) || !b.rect().contains(x, y)) continue;
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            r.mean_luma_a += 0.299 * p.red() + 0.587 * p.green() + 0.114 * p.blue();
            r.mean_luma_b += 0.299 * q.red() + 0.587 * q.green() + 0.114 * q.blue();
            ++r.checked;
            if (std::abs(p.red() - q.red()) > tolerance || std::abs(p.green() - q.green()) > tolerance ||
                std::abs(p.blue() - q.blue()) > tolerance)
                ++r.off;
        }
    if (r.checked) r.mean_luma_a /= r.checked, r.mean_luma_b /= r.checked;
    return r;
}

// A fresh open shows the same picture before and after: side by side (Before|After) and
// in the main view while Show Before is held, for photos of three kinds.
TEST_F(EditorViewInput, TheBeforePictureIsTheOpenedPhotoAsTheAfterViewShowsIt) {
    Start();
    constexpr int kTolerance = 2;
    for (int kind = 0; kind < 3; ++kind) {
        const std::string photo = WritePhoto(home_, kind);
        SCOPED_TRACE(photo);
        rapidjson::Document d = Open(photo);

        ASSERT_TRUE(Xdo("mousemove " + BarButton(kLeftRightButton) + " click 1"));
        d = Await(*editor_, [](const auto& d) { return Idle(d) && ImageWindowWithId(d["window"], kBeforeId); });
        const QImage before = Settled([&] { return Window(kBeforeId, "before.png"); }, 150, 100);
        const QImage after = Settled([&] { return Window(kMainId, "after.png"); }, 150, 100);
        d = editor_->Request("dump");
        const Json* main = ImageWindowWithId(d["window"], kMainId);
        ASSERT_NE(main, nullptr);
        const Json& p = d["state"]["main_view_photo"];
        // The photo inside the main window, a pixel in from its edges; the before window
        // shows it at the same place of its own.
        const QRect area(p[0].GetInt() - ScreenX(*main) + 1, p[1].GetInt() - ScreenY(*main) + 1,
                         p[2].GetInt() - p[0].GetInt() - 2, p[3].GetInt() - p[1].GetInt() - 2);
        ASSERT_EQ(before.size(), after.size());
        Difference side = Compare(before, after, area, kTolerance);
        ASSERT_GT(side.checked, 10000);
        EXPECT_NEAR(side.mean_luma_a, side.mean_luma_b, 1.0) << "Before|After: mean luma before and after";
        EXPECT_LE(side.off, side.checked / 100) << "Before|After: pixels more than " << kTolerance << " levels apart";

        // Show Before, held on the bar's button in the single view.
        ASSERT_TRUE(Xdo("mousemove " + BarButton(kSingleButton) + " click 1"));
        d = Await(*editor_, [](const auto& d) { return Idle(d) && !ImageWindowWithId(d["window"], kBeforeId); });
        const QImage edited = Settled([&] { return Window(kMainId, "edited.png"); }, 150, 100);
        ASSERT_TRUE(Xdo("mousemove " + BarButton(kShowBeforeButton) + " mousedown 1"));
        // Held: the before picture once its frames have settled (a busy machine takes longer).
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const QImage shown_before = Settled([&] { return Window(kMainId, "shown_before.png"); }, 150, 100);
        ASSERT_TRUE(Xdo("mouseup 1"));
        d = editor_->Request("dump");
        const Json* single = ImageWindowWithId(d["window"], kMainId);
        const Json& q = d["state"]["main_view_photo"];
        const QRect whole(q[0].GetInt() - ScreenX(*single) + 1, q[1].GetInt() - ScreenY(*single) + 1,
                          q[2].GetInt() - q[0].GetInt() - 2, q[3].GetInt() - q[1].GetInt() - 2);
        EXPECT_NE(shown_before, QImage()) << "the button shows the before picture";
        Difference held = Compare(shown_before, edited, whole, kTolerance);
        ASSERT_GT(held.checked, 10000);
        EXPECT_NEAR(held.mean_luma_a, held.mean_luma_b, 1.0) << "Show Before: mean luma before and after";
        EXPECT_LE(held.off, held.checked / 100) << "Show Before: pixels more than " << kTolerance << " levels apart";
    }
}

// A photo larger than the view: a click on it goes to 1:1 and back to fit, a drag pans,
// the wheel scrolls, Ctrl+wheel zooms about the pointer, arrows pan, plus and minus zoom.
TEST_F(EditorViewInput, TheHandAndZoomToolWorksInTheMainView) {
    const std::string photo = home_.Path("wide.png");
    {
        QImage image(3000, 2000, QImage::Format_RGB888);
        for (int y = 0; y < 2000; ++y)
            for (int x = 0; x < 3000; ++x) image.setPixelColor(x, y, QColor(x % 256, y % 256, (x + y) % 256));
        ASSERT_TRUE(image.save(QString::fromStdString(photo), "PNG"));
    }
    Start();
    rapidjson::Document d = Open(photo);
    ASSERT_EQ(View(d)["zoom_mode"].GetInt(), kZoomFit);
    const Json& p = d["state"]["main_view_photo"];
    const int cx = (p[0].GetInt() + p[2].GetInt()) / 2, cy = (p[1].GetInt() + p[3].GetInt()) / 2;

    // A click on the photo: 1:1.
    ASSERT_TRUE(Xdo("mousemove " + At(cx, cy) + " click 1"));
    d = Settle();
    ASSERT_EQ(View(d)["zoom_mode"].GetInt(), kZoomOneToOne) << "a click at fit goes to 1:1";
    EXPECT_DOUBLE_EQ(View(d)["scale"].GetDouble(), 1.0);

    // A drag pans: the photo follows the pointer (pressed after the double-click time).
    int sx = View(d)["scroll_x"].GetInt(), sy = View(d)["scroll_y"].GetInt();
    std::this_thread::sleep_for(std::chrono::milliseconds(kAfterClickMs));
    ASSERT_TRUE(Xdo("mousemove " + At(cx, cy) + " mousedown 1"));
    for (int i = 1; i <= 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(Xdo("mousemove " + At(cx - 12 * i, cy - 8 * i)));
    }
    ASSERT_TRUE(Xdo("mouseup 1"));
    d = Settle();
    EXPECT_EQ(View(d)["zoom_mode"].GetInt(), kZoomOneToOne) << "a drag is not a click";
    EXPECT_EQ(View(d)["scroll_x"].GetInt(), sx + 120);
    EXPECT_EQ(View(d)["scroll_y"].GetInt(), sy + 80);

    // The wheel scrolls 20 pixels a notch; with Shift sideways.
    sx = View(d)["scroll_x"].GetInt(), sy = View(d)["scroll_y"].GetInt();
    ASSERT_TRUE(Xdo("click 5"));
    d = Settle();
    EXPECT_EQ(View(d)["scroll_y"].GetInt(), sy + 20) << "wheel back scrolls down";
    ASSERT_TRUE(Xdo("click 4 click 4"));
    d = Settle();
    EXPECT_EQ(View(d)["scroll_y"].GetInt(), sy - 20) << "wheel forward scrolls up";
    ASSERT_TRUE(Xdo("keydown shift click 4 keyup shift"));
    d = Settle();
    EXPECT_EQ(View(d)["scroll_x"].GetInt(), sx - 20) << "Shift+wheel scrolls left";

    // Ctrl+wheel zooms about the pointer: one to one, then 2:1.
    ASSERT_TRUE(Xdo("keydown ctrl click 4 keyup ctrl"));
    d = Settle();
    EXPECT_EQ(View(d)["zoom_mode"].GetInt(), kZoomStep);
    EXPECT_DOUBLE_EQ(View(d)["scale"].GetDouble(), 2.0) << "Ctrl+wheel forward zooms in";
    ASSERT_TRUE(Xdo("keydown ctrl click 5 keyup ctrl"));
    d = Settle();
    EXPECT_DOUBLE_EQ(View(d)["scale"].GetDouble(), 1.0) << "Ctrl+wheel back zooms out";

    // Arrows pan by 20 pixels; plus and minus zoom (keypad and main keys).
    sx = View(d)["scroll_x"].GetInt(), sy = View(d)["scroll_y"].GetInt();
    ASSERT_TRUE(Xdo("key Right"));
    d = Settle();
    EXPECT_EQ(View(d)["scroll_x"].GetInt(), sx + 20) << "Right";
    ASSERT_TRUE(Xdo("key Down"));
    d = Settle();
    EXPECT_EQ(View(d)["scroll_y"].GetInt(), sy + 20) << "Down";
    ASSERT_TRUE(Xdo("key KP_Add"));
    d = Settle();
    EXPECT_DOUBLE_EQ(View(d)["scale"].GetDouble(), 2.0) << "keypad plus";
    ASSERT_TRUE(Xdo("key minus"));
    d = Settle();
    EXPECT_DOUBLE_EQ(View(d)["scale"].GetDouble(), 1.0) << "minus";
    ASSERT_TRUE(Xdo("key KP_Subtract"));
    d = Settle();
    EXPECT_DOUBLE_EQ(View(d)["scale"].GetDouble(), 0.5) << "keypad minus";
    ASSERT_TRUE(Xdo("key equal"));
    d = Settle();
    EXPECT_DOUBLE_EQ(View(d)["scale"].GetDouble(), 1.0) << "the plus key";

    // A click in the close view: back to fit.
    std::this_thread::sleep_for(std::chrono::milliseconds(kAfterClickMs));
    ASSERT_TRUE(Xdo("mousemove " + At(cx, cy) + " click 1"));
    d = Settle();
    EXPECT_EQ(View(d)["zoom_mode"].GetInt(), kZoomFit) << "a click at 1:1 goes back to fit";
}

// The readout under the histogram: over the photo the pixel's position and colour, off it
// only the size.
TEST_F(EditorViewInput, ThePixelReadoutFollowsThePointerOverThePhoto) {
    const int w = 1200, h = 800;
    const int levels[4] = {40, 100, 160, 220};  // grey quadrants: the working space keeps grey
    const std::string photo = home_.Path("quadrants.png");
    {
        QImage image(w, h, QImage::Format_RGB888);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int v = levels[(x >= w / 2) + 2 * (y >= h / 2)];
                image.setPixelColor(x, y, QColor(v, v, v));
            }
        // An orange square in the middle: red above green above blue.
        for (int y = h / 2 - 40; y < h / 2 + 40; ++y)
            for (int x = w / 2 - 40; x < w / 2 + 40; ++x) image.setPixelColor(x, y, QColor(220, 140, 60));
        ASSERT_TRUE(image.save(QString::fromStdString(photo), "PNG"));
    }
    Start();
    rapidjson::Document d = Open(photo);
    const Json& p = d["state"]["main_view_photo"];
    const int x0 = p[0].GetInt(), y0 = p[1].GetInt(), x1 = p[2].GetInt(), y1 = p[3].GetInt();
    const auto value = [](const Json& readout, int i) { return std::atof(readout[i].GetString()); };
    enum { W, H, R, G, B, X, Y, HUE, S, L };

    const struct {
        double fx, fy;
        int level;  // -1: the orange square
    } points[] = {{0.2, 0.25, 40}, {0.8, 0.25, 100}, {0.3, 0.8, 160}, {0.7, 0.7, 220}, {0.5, 0.5, -1}};
    for (const auto& at : points) {
        SCOPED_TRACE(at.level);
        const int sx = x0 + int((x1 - x0) * at.fx), sy = y0 + int((y1 - y0) * at.fy);
        // Two moves: the readout follows the motion, not only the arrival.
        ASSERT_TRUE(Xdo("mousemove " + At(sx - 3, sy - 2) + " mousemove " + At(sx, sy)));
        const int ix = int(double(sx - x0) * w / (x1 - x0)), iy = int(double(sy - y0) * h / (y1 - y0));
        d = Await(*editor_, [&](const auto& d) {
            const Json& r = d["state"]["pixel_readout"];
            return std::string(r[X].GetString()) != "-" && std::abs(std::atoi(r[X].GetString()) - ix) <= 1 &&
                   std::abs(std::atoi(r[Y].GetString()) - iy) <= 1;
        });
        const Json& r = d["state"]["pixel_readout"];
        EXPECT_EQ(std::string(r[W].GetString()), std::to_string(w));
        EXPECT_EQ(std::string(r[H].GetString()), std::to_string(h));
        EXPECT_NEAR(std::atoi(r[X].GetString()), ix, 1);
        EXPECT_NEAR(std::atoi(r[Y].GetString()), iy, 1);
        if (at.level >= 0) {
            const double percent = at.level * 100.0 / 255.0;
            for (int c : {R, G, B, L}) EXPECT_NEAR(value(r, c), percent, 1.5) << c;
            EXPECT_NEAR(value(r, S), 0.0, 1.5);
        } else {
            EXPECT_GT(value(r, R), value(r, G));
            EXPECT_GT(value(r, G), value(r, B));
            EXPECT_GT(value(r, HUE), 10.0);
            EXPECT_LT(value(r, HUE), 50.0);
        }
    }
    // Off the photo (the margin above it), only the size remains.
    ASSERT_TRUE(Xdo("mousemove " + At((x0 + x1) / 2, y0 - 5)));
    d = Await(*editor_, [](const auto& d) { return std::string(d["state"]["pixel_readout"][X].GetString()) == "-"; });
    EXPECT_EQ(std::string(d["state"]["pixel_readout"][R].GetString()), "-");
    EXPECT_EQ(std::string(d["state"]["pixel_readout"][W].GetString()), std::to_string(w));
}

// A photo named at the start opens into the window at the size it is shown at: the main
// view reduces it once (each reduction reads the whole photo), not first for the window's
// size before it was maximised and again after.
TEST_F(EditorViewInput, APhotoGivenAtTheStartIsReducedOnceForTheShownWindow) {
    const std::string photo = home_.Path("start.png");
    {
        QImage image(3000, 2000, QImage::Format_RGB888);
        image.fill(QColor(120, 150, 90));
        ASSERT_TRUE(image.save(QString::fromStdString(photo), "PNG"));
    }
    EditorProcess editor(home_.Path(), {photo}, LUMIVUE_BIN_DIR, true, "", "xcb");
    const rapidjson::Document d = AwaitDump(editor, [](const auto& d) {
        return d["window"].IsObject() && d["state"]["edit_step"].GetInt() == 0 && d["state"]["main_view_frames"].GetInt() > 0 &&
               d["dialog"].IsNull() && d["window"]["enabled"].GetBool();
    });
    ASSERT_EQ(d["state"]["edit_step"].GetInt(), 0) << "the photo opened";
    EXPECT_GT(Width(d["window"]), 1200) << "the window is maximised";
    // A second reduction would come from the rescale thread just after the first frame.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(editor.Request("dump")["state"]["main_view"]["reductions"].GetInt(), 1);
}

}  // namespace
