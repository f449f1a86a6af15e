#include "utils/mouse_tracker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/window/mouse_hook.h"

using GS_INPUT::MouseTracker;

// POINT is a global type, so its comparison must be found there.
bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

namespace {

std::vector<POINT> Recorded(MouseTracker& t) {
    life_lock hold(&t.lock);
    return {t.points.begin(), t.points.begin() + static_cast<ptrdiff_t>(t.count)};
}

// Polls cond for up to ten seconds.
template <class Cond>
bool Eventually(Cond cond) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Feeds moves to new positions through the pointer hooks until the tracker
// records one (its hook is installed) or, with want false, until one is not
// recorded (its hook is removed).
bool HookInstalled(MouseTracker& t, bool want, int32_t& x) {
    return Eventually([&] {
        const uint64_t before = Recorded(t).size();
        platform::input::CallMouseHooks(WM_MOUSEMOVE, {++x, 0});
        return (Recorded(t).size() > before) == want;
    });
}

}  // namespace

TEST(MouseTracker, StartsEmptyAndBeginTrackRecordsOnlyTheStart) {
    MouseTracker t;
    EXPECT_EQ(t.count, 0u);
    EXPECT_EQ(t.last_x, MouseTracker::kNoPosition);
    EXPECT_EQ(t.last_y, MouseTracker::kNoPosition);
    EXPECT_FALSE(t.with_times);

    t.stroke_end.Set();
    EXPECT_TRUE(t.BeginTrack(-5, 7, false));
    EXPECT_EQ(Recorded(t), (std::vector<POINT>{{-5, 7}}));
    EXPECT_TRUE(t.moved);
    EXPECT_TRUE(t.tracking.IsSet());
    EXPECT_FALSE(t.stroke_end.IsSet());

    // A second stroke starts from nothing, however long the first one was.
    for (int i = 0; i < 10; ++i) t.AddPoint(i, i);
    t.BeginTrack(100, 200, true);
    EXPECT_EQ(Recorded(t), (std::vector<POINT>{{100, 200}}));
    EXPECT_EQ(t.deltas[0], 0);
}

TEST(MouseTracker, RepeatsOfTheNewestPositionAreSkipped) {
    struct Case {
        const char* name;
        bool times;
        std::vector<POINT> moves;  // after BeginTrack at (0, 0)
        std::vector<POINT> want;
    };
    const Case cases[] = {
        {"start repeated", false, {{0, 0}, {0, 0}}, {{0, 0}}},
        {"same place twice in a row", false, {{3, 4}, {3, 4}}, {{0, 0}, {3, 4}}},
        {"back to an earlier place", false, {{3, 4}, {0, 0}}, {{0, 0}, {3, 4}, {0, 0}}},
        {"same place twice with times", true, {{3, 4}, {3, 4}, {5, 4}}, {{0, 0}, {3, 4}, {5, 4}}},
        {"x differs only", true, {{1, 0}, {2, 0}}, {{0, 0}, {1, 0}, {2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MouseTracker t;
        t.BeginTrack(0, 0, c.times);
        for (const POINT& p : c.moves) t.AddPoint(p.x, p.y);
        EXPECT_EQ(Recorded(t), c.want);
        EXPECT_EQ(t.last_x, c.want.back().x);
        EXPECT_EQ(t.last_y, c.want.back().y);
    }
}

TEST(MouseTracker, DeltasAreTheTimeToTheNextPosition) {
    MouseTracker t;
    t.BeginTrack(0, 0, true);
    t.AddPointAt(0, 0, 5);  // a skipped repeat leaves the times alone
    t.AddPointAt(10, 0, 1000);
    t.AddPointAt(20, 0, 1016);
    t.AddPointAt(30, 0, 1040);
    ASSERT_EQ(t.count, 4u);
    EXPECT_EQ(t.deltas[1], 16);
    EXPECT_EQ(t.deltas[2], 24);
    EXPECT_EQ(t.deltas[3], 0);
    EXPECT_EQ(t.last_clock, 1040);

    // Across the clock's wrap the difference still counts.
    t.AddPointAt(40, 0, INT32_MAX);
    t.AddPointAt(50, 0, INT32_MIN + 9);
    EXPECT_EQ(t.deltas[4], 10);

    // Without times no deltas are kept.
    MouseTracker plain;
    plain.BeginTrack(0, 0, false);
    plain.AddPoint(1, 1);
    EXPECT_TRUE(plain.deltas.empty());
}

TEST(MouseTracker, ArraysGrowByWholeStepsKeepingTheirContents) {
    MouseTracker t;
    t.BeginTrack(0, 0, true);
    EXPECT_EQ(t.points.size(), 1024u);
    for (int32_t i = 1; i < 1024; ++i) t.AddPointAt(i, -i, i * 2);
    EXPECT_EQ(t.points.size(), 1024u);

    t.AddPointAt(1024, -1024, 2048);  // the 1025th point
    ASSERT_EQ(t.count, 1025u);
    EXPECT_EQ(t.points.size(), 2048u);
    EXPECT_EQ(t.deltas.size(), 2048u);
    for (int32_t i = 0; i < 1025; ++i) {
        ASSERT_EQ(t.points[i].x, i);
        ASSERT_EQ(t.points[i].y, -i);
        if (i > 1) {  // the start point was timed by the clock
            ASSERT_EQ(t.deltas[i - 1], 2) << i;
        }
    }
    EXPECT_EQ(t.deltas[1024], 0);

    // Turning times on for a later stroke sizes the deltas to the points.
    MouseTracker u;
    u.BeginTrack(0, 0, false);
    for (int32_t i = 1; i < 1500; ++i) u.AddPoint(i, 0);
    u.BeginTrack(0, 0, true);
    EXPECT_EQ(u.deltas.size(), u.points.size());
}

TEST(MouseTracker, TheThreadHooksThePointerForEachStroke) {
    MouseTracker t;
    ASSERT_TRUE(t.Start(&t, THREAD_PRIORITY_HIGHEST));
    t.start.Set();

    // Before a stroke nothing is hooked.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    platform::input::CallMouseHooks(WM_MOUSEMOVE, {1, 1});
    EXPECT_TRUE(Recorded(t).empty());

    t.BeginTrack(0, 0, true);
    int32_t x = 0;
    ASSERT_TRUE(HookInstalled(t, true, x));
    const uint64_t recorded = Recorded(t).size();
    platform::input::CallMouseHooks(WM_LBUTTONDOWN, {x, 0});  // not a move
    platform::input::CallMouseHooks(WM_MOUSEMOVE, {x, 0});    // a repeat
    EXPECT_EQ(Recorded(t).size(), recorded);

    // Releasing the left button ends the stroke and the hook goes away.
    platform::input::CallMouseHooks(WM_LBUTTONUP, {x, 0});
    EXPECT_TRUE(t.stroke_end.IsSet());
    EXPECT_FALSE(t.tracking.IsSet());
    ASSERT_TRUE(HookInstalled(t, false, x));
    const std::vector<POINT> kept = Recorded(t);
    EXPECT_EQ(kept.front(), (POINT{0, 0}));

    // The next stroke starts from nothing and is hooked again.
    t.BeginTrack(500, 500, false);
    EXPECT_EQ(Recorded(t).size(), 1u);
    ASSERT_TRUE(HookInstalled(t, true, x));

    // The owner may end a stroke itself.
    t.stroke_end.Set();
    ASSERT_TRUE(HookInstalled(t, false, x));

    t.Stop();
    EXPECT_FALSE(t.IsRunning());
}

TEST(MouseTracker, DestroyingItDuringAStrokeRemovesTheHook) {
    auto t = std::make_unique<MouseTracker>();
    ASSERT_TRUE(t->Start(t.get(), THREAD_PRIORITY_HIGHEST));
    t->start.Set();
    t->BeginTrack(0, 0, false);
    int32_t x = 0;
    ASSERT_TRUE(HookInstalled(*t, true, x));
    t.reset();
    // Would reach the destroyed tracker if its hook were still installed.
    platform::input::CallMouseHooks(WM_MOUSEMOVE, {x + 1, 0});
}
