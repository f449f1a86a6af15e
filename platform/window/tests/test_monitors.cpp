// Monitors of a simulated two-screen desktop: lookup by rectangle and point, work
// areas, DPI and profiles, and a window that moves to a screen of another DPI.
#include <gtest/gtest.h>

#include "platform/window/monitors.h"
#include "platform/window/tests/window_test_util.h"

namespace {

using namespace wtest;

// Checks the monitor functions against two simulated screens: a primary one of 1920 x 1080 at 96
// DPI and, directly to its right, one of 2560 x 1440 at 144 DPI. The fixture installs that list
// before each test and puts an empty one in its place afterwards, because the list outlives a
// test. One test queries the monitors through their handles; the other moves a window across the
// border at x = 1920 and follows its DPI.
struct TwoScreens : ::testing::Test {
    void SetUp() override {
        platform::window::SetSimulatedMonitors({
            {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, L"left", {}, true},
            {{1920, 0, 4480, 1440}, {1920, 0, 4480, 1400}, 144, L"right", {1, 2, 3}, false},
        });
    }
    void TearDown() override { platform::window::SetSimulatedMonitors({}); }
};

TEST_F(TwoScreens, LookupByRectangleAndPoint) {
    const auto monitors = EnumDisplayMonitors();
    ASSERT_EQ(monitors.size(), 2u);
    // The handles come in the order of the simulated list, so index 0 is the primary screen.
    const HMONITOR left = monitors[0], right = monitors[1];
    struct Case {
        RECT rect;
        DWORD flags;
        HMONITOR expected;
    } cases[] = {
        {{100, 100, 200, 200}, MONITOR_DEFAULTTONULL, left},
        {{1800, 100, 2100, 200}, MONITOR_DEFAULTTONULL, right},  // the larger overlap
        {{1850, 100, 1950, 200}, MONITOR_DEFAULTTONULL, left},   // a tie keeps the first
        {{5000, 100, 5100, 200}, MONITOR_DEFAULTTONULL, nullptr},
        {{5000, 100, 5100, 200}, MONITOR_DEFAULTTONEAREST, right},
        {{5000, 100, 5100, 200}, MONITOR_DEFAULTTOPRIMARY, left},
        {{3000, 50, 3000, 50}, MONITOR_DEFAULTTONULL, right},     // an empty rectangle is its point
    };
    // The screen holding more of the rectangle wins: from x = 1800 to 2100, 120 columns lie on the
    // left screen and 180 on the right.
    for (const Case& c : cases) EXPECT_EQ(MonitorFromRect(&c.rect, c.flags), c.expected);
    EXPECT_EQ(MonitorFromPoint(POINT{2000, 10}, MONITOR_DEFAULTTONULL), right);
    MONITORINFOEXW info{};
    ASSERT_TRUE(GetMonitorInfoW(right, &info));
    EXPECT_EQ(info.rcWork.bottom, 1400);
    EXPECT_EQ(info.dwFlags, 0u);
    EXPECT_EQ(std::wstring(info.szDevice), L"right");
    UINT x = 0, y = 0;
    EXPECT_EQ(GetDpiForMonitor(right, &x, &y), S_OK);
    EXPECT_EQ(x, 144u);
    // A handle outside the list fails but still writes 96, replacing the 144 that the call before
    // left in x.
    EXPECT_EQ(GetDpiForMonitor(reinterpret_cast<HMONITOR>(0x5), &x, &y), E_FAIL);
    EXPECT_EQ(x, 96u);
    EXPECT_EQ(GetDpiForMonitor(right, nullptr, &y), E_INVALIDARG);
    EXPECT_FALSE(GetMonitorInfoW(reinterpret_cast<HMONITOR>(0x5), &info));
    EXPECT_EQ(platform::window::GetMonitorIccProfile(right), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(platform::window::GetMonitorIccProfile(left).empty());
}

TEST_F(TwoScreens, AWindowMovedToAScreenOfAnotherDpiGetsDpiChanged) {
    Recorder w("W");
    w.watch = {WM_DPICHANGED};
    RECT suggested{};
    WPARAM dpi = 0;
    w.on[WM_DPICHANGED] = [&](WPARAM wp, LPARAM lp) {
        dpi = wp;
        // The RECT belongs to the sender of the message, so it is copied while the handler runs.
        suggested = *reinterpret_cast<RECT*>(lp);
    };
    ASSERT_TRUE(w.CreateTop({100, 100, 500, 400}));
    EXPECT_EQ(w.GetDpiForWindow(), 96u);
    Log().clear();
    w.MoveWindow(1000, 100, 400, 300);  // same screen
    EXPECT_TRUE(Log().empty());
    w.MoveWindow(2500, 100, 400, 300);
    ASSERT_EQ(Log(), std::vector<std::string>{"W DPICHANGED"});
    EXPECT_EQ(LOWORD(dpi), 144);
    EXPECT_EQ(HIWORD(dpi), 144);
    // The position is kept and the size scaled by 144 / 96: 400 x 300 becomes 600 x 450.
    EXPECT_EQ(suggested.left, 2500);
    EXPECT_EQ(suggested.right - suggested.left, 600);
    EXPECT_EQ(suggested.bottom - suggested.top, 450);
    EXPECT_EQ(w.GetDpiForWindow(), 144u);
    w.DestroyWindow();
}

}  // namespace
