// A layout change repaints what it uncovers: after the edge panels hide or show (their bar
// clicked with the real pointer, or the View menu), after a peeking panel goes and after a
// tool's option panel closes, the screen is what a full repaint of every window shows.
// The screen is taken from the X server, the pointer left where the action left it.
// Skipped without an X display or xdotool.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/tests/real_input_fixture.h"

namespace {

using namespace real_input;

class EditorLayoutPaint : public RealInputTest {
protected:
    // The pictures go to a folder of their own, made before the start: a new file beside
    // the photo would get its thumbnail in the folder browser between two pictures.
    void SetUp() override {
        RealInputTest::SetUp();
        std::filesystem::create_directories(home_.Path("shots"));
    }
    // The main window as the screen shows it, once it stops changing.
    QImage Screen(EditorProcess& editor) {
        return Settled(
            [&] { return WindowOnScreen(editor, home_.Path("shots/screen.png"), [](const Json& tree) { return &tree; }); },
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
    // The screen as shown equals the screen after every window painted itself whole.
    void ExpectNothingStale(EditorProcess& editor) {
        const QImage shown = Screen(editor);
        editor.Request("repaint");
        const QImage repainted = Screen(editor);
        const int differences = Differences(shown, repainted);
        EXPECT_EQ(differences, 0) << "pixels left stale";
        if (differences) {
            shown.save(QString::fromStdString(std::string(LUMIVUE_BIN_DIR) + "/../stale-shown.png"));
            repainted.save(QString::fromStdString(std::string(LUMIVUE_BIN_DIR) + "/../stale-repainted.png"));
        }
    }
    static int BarState(const rapidjson::Document& d, const std::string& bar) {
        const Json* w = FindWindow(d["window"], [&](const Json& w) {
            return ClassEndsWith(w, "CDockableBar") && bar == w["text"].GetString();
        });
        return w ? (*w)["state"]["state"].GetInt() : -1;
    }
};

TEST_F(EditorLayoutPaint, HidingOrShowingAnEdgePanelLeavesNothingStale) {
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    FillScreen(*editor);
    const auto click_bar = [&](const char* bar) {
        const rapidjson::Document d = editor->Request("dump");
        const Json* found = VisibleWindow(d["window"], "CDockableBar", bar);
        ASSERT_NE(found, nullptr);
        ASSERT_TRUE(PressApart(Centre(*found), "click 1"));
    };
    const struct {
        const char* how;
        const char* bar;
        std::function<void()> toggle;
    } cases[] = {
        {"the left bar clicked", "LeftBar", [&] { click_bar("LeftBar"); }},
        {"View > side panels", "LeftBar", [&] { editor->Request("command 312"); }},
        {"the top bar clicked", "TopBar", [&] { click_bar("TopBar"); }},
    };
    const auto area = [](const rapidjson::Document& d) {
        const Json* view = MainImageWindow(d["window"]);
        return view ? Width(*view) * Height(*view) : 0;
    };
    for (const auto& c : cases)
        for (const int pinned : {0, 2}) {
            SCOPED_TRACE(std::string(c.how) + (pinned ? ", shown again" : ", hidden"));
            const int area_before = area(Await(*editor, [](const auto& d) { return Idle(d); }));
            c.toggle();
            const rapidjson::Document after =
                Await(*editor, [&](const auto& d) { return BarState(d, c.bar) == pinned && Idle(d); });
            ASSERT_EQ(BarState(after, c.bar), pinned);
            if (pinned) EXPECT_LT(area(after), area_before);
            else EXPECT_GT(area(after), area_before);
            ExpectNothingStale(*editor);
        }
    editor->Request("command 107");
    EXPECT_EQ(editor->WaitExit(), 0);
}

// Windows that kept their place: the photo under a side panel that peeked (above the view's
// bar) and went, the mask panel's rows that moved up when the mask brush's option panel closed.
TEST_F(EditorLayoutPaint, APanelThatGoesFromAboveTheWindowsLeavesNothingStale) {
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    FillScreen(*editor);
    rapidjson::Document d = editor->Request("dump");
    const Json* bar = VisibleWindow(d["window"], "CDockableBar", "LeftBar");
    ASSERT_NE(bar, nullptr);
    const std::string on_bar = Centre(*bar);
    ASSERT_TRUE(Xdo("mousemove " + on_bar + " click 1"));
    d = Await(*editor, [](const auto& d) { return BarState(d, "LeftBar") == 0 && Idle(d); });
    const std::string on_photo = Centre(*MainImageWindow(d["window"]));
    {
        SCOPED_TRACE("the left panel peeked and went");
        ASSERT_TRUE(Xdo("mousemove " + on_photo + " sleep 0.3 mousemove " + on_bar));
        d = Await(*editor, [](const auto& d) { return BarState(d, "LeftBar") == 1 && Idle(d); });
        ASSERT_EQ(BarState(d, "LeftBar"), 1);
        // It lies over the photo but stops above the view's bar, which stays usable.
        const Json* panel = VisibleWindow(d["window"], "CLeftPanel", "LeftPanel");
        const Json* view_bar = VisibleWindow(d["window"], "CIDAPanel", "IDAPanel");
        ASSERT_TRUE(panel && view_bar);
        EXPECT_LE(ScreenY(*panel) + Height(*panel), ScreenY(*view_bar));
        ASSERT_TRUE(Xdo("mousemove " + on_photo));
        d = Await(*editor, [](const auto& d) { return BarState(d, "LeftBar") == 0 && Idle(d); });
        ASSERT_EQ(BarState(d, "LeftBar"), 0);
        ExpectNothingStale(*editor);
    }
    {
        SCOPED_TRACE("the mask brush switched off");
        ASSERT_TRUE(Xdo("key F3"));
        Await(*editor, [](const auto& d) { return d["state"]["edit_step"].GetInt() == 1 && Idle(d); });
        for (const int on : {1, 0}) {
            ASSERT_TRUE(Xdo("key b"));
            d = Await(*editor, [&](const auto& d) { return d["state"]["tool_states"]["223"].GetInt() == on && Idle(d); });
            ASSERT_EQ(d["state"]["tool_states"]["223"].GetInt(), on);
            // A stroke: the mask panel's rows update while the option panel is open.
            if (on) {
                const int rows = Rows(d);
                ASSERT_TRUE(Xdo("mousedown 1 mousemove_relative 60 0 mousemove_relative 30 30 mouseup 1"));
                Await(*editor, [&](const auto& d) { return Rows(d) == rows + 1 && Idle(d); });
            }
        }
        ExpectNothingStale(*editor);
    }
    QuitDiscardingChanges(*editor);
}

}  // namespace
