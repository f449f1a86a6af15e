// The watermark step shows and saves the photo in the colours of the Adjust step: on a
// fresh open with no design the canvas's photo is the main view's picture, and Save As
// with a 5 % frame writes the photo as the Adjust step's Save As does, both as the file
// holds it. For a PNG scene of saturated sky, dark hills and a red house, a dark magenta
// JPEG and the scene as a 16-bit TIFF, driven by the real keys.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/real_input_fixture.h"

namespace {

using namespace real_input;

const Json& Wm(const rapidjson::Document& d) { return d["state"]["watermark"]; }

bool CanvasSharp(const rapidjson::Document& d) {
    const Json& c = Wm(d)["canvas"];
    return c["shown"].GetBool() && c["frame_quality"].GetInt() == 1 && c["wm_quality"].GetInt() == 1 &&
           c["picture"][0].GetInt() > 0;
}

// Saturated blue sky, dark green hills and a red house, as 8-bit levels at (u, v) of
// the photo's width and height.
QColor Scene(double u, double v) {
    if (u >= 0.62 && u < 0.78 && v >= 0.5 && v < 0.7) return QColor(200, 35, 30);
    if (v < 0.43) return QColor(40 + int(45 * u), 100 + int(43 * v), 215);
    return QColor(35 + int(30 * u), 95 - int(34 * (v - 0.43)), 40 + int(15 * u));
}

QColor Magenta(double u, double v) { return QColor(110 + int(20 * u), 20 + int(10 * v), 95 + int(20 * v)); }

unsigned Level(const QColor& c, int channel) {
    return unsigned(channel == 0 ? c.red() : channel == 1 ? c.green() : c.blue());
}

// The mean of |a - b| over every sample of two pictures of one size.
double MeanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(x.size(), y.size());
    if (x.size() != y.size() || x.isNull()) return 255;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < 3 * x.width(); ++i) sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (3.0 * x.width() * x.height());
}

// A picture as area means over a coarse grid: two views of one photo at different
// reductions compare cell by cell.
QImage Cells(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    return rgb.scaled(45, 30, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

class WatermarkColours : public RealInputTest {
protected:
    // The screen area (x, y, width, height) of the screenshot of the main window.
    QImage ScreenArea(const std::string& file, int x, int y, int w, int h) {
        editor_->Request("idle");
        const rapidjson::Document d = editor_->Request("dump");
        EXPECT_TRUE(editor_->Request("screenshot " + file).HasMember("ok"));
        const QImage shot(QString::fromStdString(file));
        EXPECT_FALSE(shot.isNull());
        return shot.copy(x - ScreenX(d["window"]), y - ScreenY(d["window"]), w, h);
    }

    // The photo in the main view, once its sharp frame has landed.
    QImage MainViewPhoto() {
        return Settled(
            [&] {
                const rapidjson::Document d = editor_->Request("dump");
                const Json& r = d["state"]["main_view_photo"];
                return ScreenArea(home_.Path("view.png"), r[0].GetInt(), r[1].GetInt(), r[2].GetInt() - r[0].GetInt(),
                                  r[3].GetInt() - r[1].GetInt());
            },
            150, 100);
    }

    // The photo on the canvas: its picture is drawn in the middle of the window.
    QImage CanvasPhoto() {
        return Settled(
            [&] {
                const rapidjson::Document d = editor_->Request("dump");
                const Json* canvas = FindWindow(d["window"], [](const Json& w) {
                    return ClassEndsWith(w, "CWFCanvas") && w["visible"].GetBool();
                });
                EXPECT_NE(canvas, nullptr);
                if (!canvas) return QImage();
                const int w = Wm(d)["canvas"]["picture"][0].GetInt(), h = Wm(d)["canvas"]["picture"][1].GetInt();
                return ScreenArea(home_.Path("canvas.png"), ScreenX(*canvas) + (Width(*canvas) - w) / 2,
                                  ScreenY(*canvas) + (Height(*canvas) - h) / 2, w, h);
            },
            150, 100);
    }

    // Save As to `path` with the options dialog's defaults.
    QImage SaveAs(const std::string& path) {
        editor_->Request("file " + path);
        EXPECT_TRUE(Xdo("key ctrl+shift+s"));
        Await(*editor_, [](const auto& d) { return d["dialog"].IsObject(); });
        PressSaveOptionsSave(*editor_);
        Await(*editor_, [&](const auto& d) { return Idle(d) && std::filesystem::exists(path); });
        return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB888);
    }

    std::unique_ptr<EditorProcess> editor_;
};

TEST_F(WatermarkColours, TheCanvasAndTheFramedSaveShowThePhotoAsTheAdjustStepDoes) {
    struct Case {
        const char* name;
        int width, height;
        QColor (*colour)(double u, double v);
    };
    // The PNG is larger than the screen: the main view and the canvas both show it reduced.
    const Case cases[] = {{"scene.png", 2400, 1600, Scene}, {"magenta.jpg", 800, 600, Magenta},
                          {"scene16.tif", 900, 600, Scene}};
    const std::string design = home_.Path("frame.xml");
    home_.WriteFile("frame.xml",
                    "<watermark_model><frame type=\"simple\"><simple_frame><frames t=\"50\" b=\"50\" l=\"50\" r=\"50\" "
                    "link=\"15\"/></simple_frame></frame></watermark_model>");
    // Each photo as the file holds it (the JPEG as decoded).
    std::vector<QImage> files;
    for (const Case& c : cases) {
        const std::string photo = home_.Path(c.name);
        const auto colour = [&](int x, int y) { return c.colour(double(x) / c.width, double(y) / c.height); };
        QImage file(c.width, c.height, QImage::Format_RGB888);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) file.setPixelColor(x, y, colour(x, y));
        if (photo.ends_with(".tif")) {
            ASSERT_TRUE(WriteRgbTiff(photo, c.width, c.height, 16, 16, false,
                                     [&](int x, int y, int ch) { return Level(colour(x, y), ch); }));
        } else {
            ASSERT_TRUE(file.save(QString::fromStdString(photo), nullptr, 95));
            file = QImage(QString::fromStdString(photo)).convertToFormat(QImage::Format_RGB888);
        }
        files.push_back(file);
    }

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const QImage& file = files[i];
        SCOPED_TRACE(c.name);
        const std::string photo = home_.Path(c.name);

        // A new run for each photo: the design stays with the program from photo to photo.
        editor_ = std::make_unique<EditorProcess>(home_.Path(), std::vector<std::string>{}, LUMIVUE_BIN_DIR, true, "",
                                                  "xcb");
        ASSERT_TRUE(editor_->DumpWithWindow().IsObject());
        ASSERT_TRUE(
            Shell("xdotool search --sync --name 'ZN Lumivue' | head -1 | xargs -I{} xdotool windowfocus --sync {}"));
        FillScreen(*editor_);
        OpenWithKeys(*editor_, photo);
        const QImage view = MainViewPhoto();
        ASSERT_FALSE(view.isNull());
        const QImage adjusted = SaveAs(home_.Path(std::string("adjusted-") + c.name + ".png"));
        ASSERT_EQ(adjusted.size(), QSize(c.width, c.height));
        EXPECT_LE(MeanDifference(adjusted, file), 2.0) << "the Adjust step's save is not the file";

        // F4 on a fresh open: no design, the photo alone.
        ASSERT_TRUE(Xdo("key F4"));
        rapidjson::Document d =
            Await(*editor_, [](const auto& d) { return d["state"]["edit_step"].GetInt() == 2 && CanvasSharp(d); });
        ASSERT_TRUE(CanvasSharp(d));
        const QImage canvas = CanvasPhoto();
        ASSERT_FALSE(canvas.isNull());
        EXPECT_LE(MeanDifference(Cells(canvas), Cells(view)), 2.0) << "the canvas is not the main view's picture";

        // A 5 % frame all round: the photo inside keeps its size and its pixels.
        const int version = Wm(d)["canvas"]["frame_version"].GetInt();
        ASSERT_TRUE(editor_->Request("wf_model " + design).HasMember("ok"));
        d = Await(*editor_, [&](const auto& d) {
            return Wm(d)["canvas"]["frame_version"].GetInt() > version && CanvasSharp(d) && Idle(d);
        });
        const int fw = Wm(d)["framed_size"][0].GetInt(), fh = Wm(d)["framed_size"][1].GetInt();
        const int margin = (std::min(c.width, c.height) * 50 + 500) / 1000;
        ASSERT_EQ(fw, c.width + 2 * margin);
        ASSERT_EQ(fh, c.height + 2 * margin);
        const QImage framed = SaveAs(home_.Path(std::string("framed-") + c.name + ".png"));
        ASSERT_EQ(framed.size(), QSize(fw, fh));
        const QImage inside = framed.copy(margin, margin, c.width, c.height);
        EXPECT_LE(MeanDifference(inside, adjusted), 1.0) << "the framed photo is not the Adjust step's save";
        EXPECT_LE(MeanDifference(inside, file), 2.0) << "the framed photo is not the file";
        editor_->Request("command 107");
        EXPECT_EQ(editor_->WaitExit(), 0);
    }
}

}  // namespace
