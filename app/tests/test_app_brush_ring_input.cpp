// The largest mask brush on a 2560x1440 screen, at 96 and 144 DPI, in the real program:
// its ring is too big for a cursor, so the window draws it under the pointer. On the
// screen grab the solid ring lies at the brush's radius all round the pointer, the
// feather's dashed ring further out, and nothing between; the lines are wider at 144 DPI.
// Skipped without an X display or xdotool.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <string>

#include "app/tests/real_input_fixture.h"

namespace {

using namespace real_input;

const QColor kField(110, 120, 130);

// Whether the screen pixel differs from the plain photo (a line of the ring or the cross).
bool Drawn(const QImage& shot, int x, int y) {
    const QColor c = shot.pixelColor(x, y);
    return std::abs(c.red() - kField.red()) + std::abs(c.green() - kField.green()) +
               std::abs(c.blue() - kField.blue()) > 30;
}

class BrushRingRealInput : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") || !Shell("command -v xdotool >/dev/null 2>&1"))
            GTEST_SKIP() << "needs an X display and xdotool";
    }
};

TEST_F(BrushRingRealInput, SizeHundredRingIsDrawnAtItsRadiusAtBothDpis) {
    int previous_width = 0;
    for (const int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        TempFolder home;
        // Size 100 with a half feather: the solid ring at an eighth of the screen's short
        // side (1440 / 8 = 180 pixels), the dashed one half as far again.
        home.WriteFile("settings.xml",
                       "<settings><show_help_startup>0</show_help_startup>"
                       "<mainwnd_rect x=\"0\" y=\"0\" width=\"2560\" height=\"1440\" maximized=\"0\"/>"
                       "<tool_options><mask_brush><brush><size>100</size><feather>50</feather>"
                       "</brush></mask_brush></tool_options></settings>");
        const std::string photo = home.Path("plain.png");
        QImage image(3000, 2000, QImage::Format_RGB888);
        image.fill(kField);
        ASSERT_TRUE(image.save(QString::fromStdString(photo), "PNG"));
        // Qt takes the logical DPI from here as from the desktop's Xft.dpi.
        ASSERT_EQ(setenv("QT_FONT_DPI", std::to_string(dpi).c_str(), 1), 0);
        EditorProcess editor(home.Path(), {}, LUMIVUE_BIN_DIR, true, "", "xcb");
        unsetenv("QT_FONT_DPI");
        ASSERT_TRUE(editor.DumpWithWindow().IsObject());
        ASSERT_TRUE(Shell("xdotool search --sync --name 'ZN Lumivue' | head -1 | xargs -I{} xdotool windowfocus --sync {}"));
        editor.Request("file " + photo);
        ASSERT_TRUE(Xdo("key ctrl+o"));
        AwaitDump(editor, [&](const auto& d) {
            return d["state"]["open_file"].GetString() == photo && d["state"].HasMember("main_view_photo") &&
                   d["dialog"].IsNull();
        });
        ASSERT_TRUE(Xdo("key F3"));
        AwaitDump(editor, [](const auto& d) { return d["state"]["edit_step"].GetInt() == 1; });
        ASSERT_TRUE(Xdo("key b"));
        rapidjson::Document d = AwaitDump(editor, [](const auto& d) { return d["state"]["tool_states"]["223"].GetInt() == 1; });
        const Json& p = d["state"]["main_view_photo"];
        const int cx = (p[0].GetInt() + p[2].GetInt()) / 2, cy = (p[1].GetInt() + p[3].GetInt()) / 2;
        ASSERT_GT(std::min(p[2].GetInt() - p[0].GetInt(), p[3].GetInt() - p[1].GetInt()), 600) << "room for the ring";
        // Two moves: the window sees the pointer arrive, then follow.
        ASSERT_TRUE(Xdo("mousemove " + std::to_string(cx - 5) + " " + std::to_string(cy) + " mousemove " +
                        std::to_string(cx) + " " + std::to_string(cy)));
        editor.Request("idle");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        editor.Request("idle");
        const std::string file = home.Path("screen.png");
        ASSERT_TRUE(editor.Request("screenshot " + file).HasMember("ok"));
        const QImage shot(QString::fromStdString(file));
        ASSERT_FALSE(shot.isNull());
        d = editor.Request("dump");
        const int ox = cx - ScreenX(d["window"]), oy = cy - ScreenY(d["window"]);

        // Along 24 rays from the pointer: the first drawn pixel past the cross's arms is
        // the solid ring at the radius; the ray's run of drawn pixels is the line's width.
        int solid = 0, width_sum = 0;
        for (int k = 0; k < 24; ++k) {
            const double a = k * 2 * M_PI / 24, ux = std::cos(a), uy = std::sin(a);
            const auto at = [&](double r) {
                return Drawn(shot, ox + int(std::lround(ux * r)), oy + int(std::lround(uy * r)));
            };
            int first = -1, last = -1;
            for (int r = 20; r < 240; ++r)
                if (at(r)) {
                    if (first < 0) first = r;
                    last = r;
                } else if (first >= 0) {
                    break;
                }
            EXPECT_NEAR(first, 180, 3) << "ray " << k;
            if (std::abs(first - 180) <= 3) ++solid, width_sum += last - first + 1;
            // Nothing between the rings.
            for (int r = 200; r <= 250; r += 5) EXPECT_FALSE(at(r)) << "ray " << k << " at " << r;
        }
        EXPECT_EQ(solid, 24);
        // Around the feather's circle: dashes and gaps by turns, at least eight of each.
        int dashes = 0, covered = 0;
        bool was = false;
        constexpr int kSteps = 2880;
        for (int i = 0; i <= kSteps; ++i) {
            const double a = i * 2 * M_PI / kSteps;
            bool on = false;
            for (int r = 266; r <= 274 && !on; ++r)
                on = Drawn(shot, ox + int(std::lround(std::cos(a) * r)), oy + int(std::lround(std::sin(a) * r)));
            if (i < kSteps) covered += on;
            if (i > 0 && on && !was) ++dashes;
            was = on;
        }
        EXPECT_GE(dashes, 8) << "the feather's dashes";
        EXPECT_GT(covered, kSteps / 4);
        EXPECT_LT(covered, kSteps * 3 / 4) << "dashes have gaps";
        if (previous_width) {
            EXPECT_GT(width_sum, previous_width) << "wider lines at the higher DPI";
        }
        previous_width = width_sum;

        editor.Request("command 107");
        EXPECT_EQ(editor.WaitExit(), 0);
    }
}

}  // namespace
