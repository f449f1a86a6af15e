// The views that follow the photo while it is edited, driven by the real pointer and keys:
// the histogram during a slow Exposure drag (before the release, at most ten refreshes a
// second) and the navigator's picture after the automatic white balance and its undo.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/tests/real_input_fixture.h"

namespace {

using namespace real_input;

// Both tests follow the same pattern: real input through xdotool, a wait on the editor's dump
// until the expected state shows, then assertions on the state that was reached. The histogram is
// compared by its digest and the navigator by pixels grabbed from the screen.
class EditorLiveViewsInput : public RealInputTest {
protected:
    static std::string HistogramDigest(const rapidjson::Document& d) {
        // A missing member becomes an empty string, which lets the first wait of the drag test use
        // empty() to mean that no histogram has been reported yet.
        return d["state"].HasMember("histogram_digest") ? d["state"]["histogram_digest"].GetString() : "";
    }

    // Waits until the navigator's preview stops changing (it follows after a pause).
    static QImage SettledNavigator(EditorProcess& editor, const std::string& file) {
        // The search goes through the visible navigator panel first because the main view is a
        // CImageWnd as well and could otherwise be the one found.
        const auto navigator = [&] {
            return WindowOnScreen(editor, file, [](const Json& tree) {
                const Json* body = FindWindow(tree, [](const Json& w) {
                    return ClassEndsWith(w, "CNaviSubPanel") && w["visible"].GetBool();
                });
                return body ? FindWindow(*body, [](const Json& w) { return ClassEndsWith(w, "CImageWnd"); }) : nullptr;
            });
        };
        return Settled(navigator, 700, 60);
    }
};

TEST_F(EditorLiveViewsInput, TheHistogramFollowsASlowExposureDragBeforeTheRelease) {
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    FillScreen(*editor);
    rapidjson::Document d = Await(*editor, [](const auto& d) { return Idle(d) && !HistogramDigest(d).empty(); });
    const std::string opened = HistogramDigest(d);
    // The counter is not reset for a drag, so its value from before the press is kept and
    // subtracted later.
    const int counted_before = d["state"]["live_histograms"].GetInt();

    const Json* slider = SliderOfRow(d["window"], "Exposure");
    ASSERT_NE(slider, nullptr);
    const int y = ScreenY(*slider) + Height(*slider) / 2;
    // thumb_x counts from the slider's left edge, so adding the slider's screen position makes the
    // press land on the thumb itself.
    int x = ScreenX(*slider) + (*slider)["state"]["thumb_x"].GetInt();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1"));
    // A slow hand: a pixel at a time, pausing between moves.
    for (int step = 0; step < 12; ++step) {
        ASSERT_TRUE(Xdo("mousemove " + std::to_string(++x) + " " + std::to_string(y)));
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
    // Still held: the histogram shows the brighter frames already.
    d = Await(*editor, [&](const auto& d) { return HistogramDigest(d) != opened; });
    // The clock is read after the dump that carries the counter, so the measured time is never
    // shorter than the time in which the counted refreshes happened.
    const double held_for = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NE(HistogramDigest(d), opened) << "the histogram changed during the drag";
    EXPECT_EQ(Rows(d), 1) << "no step before the release";
    EXPECT_GT(d["state"]["image"]["exposure"].GetDouble(), 0.0);
    const int counted = d["state"]["live_histograms"].GetInt() - counted_before;
    EXPECT_GE(counted, 1);
    // A drag held for 1.5 s allows int(15.0) + 1 = 16 refreshes; the extra one covers a refresh
    // right at the start of the interval.
    EXPECT_LE(counted, int(held_for * 10) + 1) << "at most ten a second over " << held_for << " s";

    ASSERT_TRUE(Xdo("mouseup 1"));
    d = Await(*editor, [](const auto& d) { return Rows(d) == 2 && Idle(d); });
    EXPECT_NE(HistogramDigest(d), opened) << "the step's histogram is the brighter photo's";
    ASSERT_TRUE(Xdo("key ctrl+z"));
    // The wait is on the index, which undo moves back to the opened photo's row 0.
    d = Await(*editor, [](const auto& d) { return Index(d) == 0 && Idle(d); });
    EXPECT_EQ(HistogramDigest(d), opened) << "undo shows the opened photo's histogram again";
    QuitDiscardingChanges(*editor);
}

TEST_F(EditorLiveViewsInput, TheNavigatorFollowsTheAutomaticWhiteBalanceAndItsUndo) {
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    FillScreen(*editor);
    const QImage opened = SettledNavigator(*editor, home_.Path("navigator_opened.png"));
    // A null image would differ from a real one and let the comparison after the white balance
    // pass without proving anything.
    ASSERT_FALSE(opened.isNull());

    ASSERT_TRUE(Xdo("key ctrl+w"));
    Await(*editor, [](const auto& d) { return Rows(d) == 2 && Idle(d); });
    const QImage balanced = SettledNavigator(*editor, home_.Path("navigator_balanced.png"));
    EXPECT_NE(balanced, opened) << "the navigator shows the new colours";

    ASSERT_TRUE(Xdo("key ctrl+z"));
    Await(*editor, [](const auto& d) { return Index(d) == 0 && Idle(d); });
    EXPECT_EQ(SettledNavigator(*editor, home_.Path("navigator_undone.png")), opened)
        << "and the opened colours after the undo";
    QuitDiscardingChanges(*editor);
}

}  // namespace
