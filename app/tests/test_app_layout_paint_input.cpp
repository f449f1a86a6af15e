// A layout change repaints what it uncovers: after the side panels hide or show (their bar
// clicked with the real pointer, or the View menu), the screen is what a full repaint of
// every window shows, the photo fitted into its new area. Skipped without an X display
// or xdotool.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <memory>
#include <string>

#include "app/tests/real_input_fixture.h"

namespace {

using namespace real_input;

class EditorLayoutPaint : public RealInputTest {
protected:
    // The main window as the screen shows it, once it stops changing.
    QImage Screen(EditorProcess& editor) {
        return Settled([&] { return WindowOnScreen(editor, home_.Path("screen.png"), [](const Json& tree) { return &tree; }); },
                       150, 60);
    }
    // The pixels that differ between two pictures of the same size.
    static int Differences(const QImage& a, const QImage& b) {
        if (a.size() != b.size()) return a.width() * a.height() + 1;
        int count = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
        return count;
    }
    static int BarState(const rapidjson::Document& d, const std::string& bar) {
        const Json* w = FindWindow(d["window"], [&](const Json& w) {
            return ClassEndsWith(w, "CDockableBar") && bar == w["text"].GetString();
        });
        return w ? (*w)["state"]["state"].GetInt() : -1;
    }
};

TEST_F(EditorLayoutPaint, HidingOrShowingASidePanelLeavesNothingStale) {
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    FillScreen(*editor);
    const struct {
        const char* how;
        std::function<void()> toggle;
    } cases[] = {
        {"the left bar clicked",
         [&] {
             const rapidjson::Document d = editor->Request("dump");
             const Json* bar = VisibleWindow(d["window"], "CDockableBar", "LeftBar");
             ASSERT_NE(bar, nullptr);
             ASSERT_TRUE(Xdo("mousemove " + Centre(*bar) + " click 1"));
         }},
        {"View > side panels", [&] { editor->Request("command 312"); }},
    };
    for (const auto& c : cases)
        for (const int pinned : {0, 2}) {
            SCOPED_TRACE(std::string(c.how) + (pinned ? ", shown again" : ", hidden"));
            const rapidjson::Document before = Await(*editor, [](const auto& d) { return Idle(d); });
            const int width_before = Width(*MainImageWindow(before["window"]));
            c.toggle();
            const rapidjson::Document after =
                Await(*editor, [&](const auto& d) { return BarState(d, "LeftBar") == pinned && Idle(d); });
            ASSERT_EQ(BarState(after, "LeftBar"), pinned);
            const int width_after = Width(*MainImageWindow(after["window"]));
            if (pinned) EXPECT_LT(width_after, width_before);
            else EXPECT_GT(width_after, width_before);
            const QImage shown = Screen(*editor);
            editor->Request("repaint");
            const QImage repainted = Screen(*editor);
            const int differences = Differences(shown, repainted);
            EXPECT_EQ(differences, 0) << "pixels left stale";
            if (differences) {
                shown.save(QString::fromStdString(std::string(LUMIVUE_BIN_DIR) + "/../stale-shown.png"));
                repainted.save(QString::fromStdString(std::string(LUMIVUE_BIN_DIR) + "/../stale-repainted.png"));
            }
        }
    editor->Request("command 107");
    EXPECT_EQ(editor->WaitExit(), 0);
}

}  // namespace
