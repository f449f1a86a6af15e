// Message delivery: creation and destruction order, re-entrant SendMessage, posted
// messages (order, windows that are gone, coalesced repaints), timers, messages from
// other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/thread/message_queue.h"
#include "platform/window/tests/window_test_util.h"
#include "platform/window/wnd_internal.h"

namespace {

using namespace wtest;

TEST(Messages, CreationAndDestructionOrder) {
    Log().clear();
    Recorder top("top"), child("child");
    const std::vector<UINT> watched = {WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW,
                                       WM_DESTROY, WM_NCDESTROY};
    top.watch = child.watch = watched;
    ASSERT_TRUE(top.CreateTop({10, 10, 110, 60}));
    ASSERT_TRUE(child.CreateChild(&top, {0, 0, 20, 20}));
    EXPECT_EQ(Log(), (std::vector<std::string>{"top GETMINMAXINFO", "top NCCREATE", "top CREATE", "top SIZE", "top MOVE",
                                               "top SHOWWINDOW", "child NCCREATE", "child CREATE", "child SIZE",
                                               "child MOVE", "child SHOWWINDOW"}));
    Log().clear();
    const HWND old = child.m_hWnd;
    top.DestroyWindow();
    EXPECT_EQ(Log(), (std::vector<std::string>{"top DESTROY", "child DESTROY", "child NCDESTROY", "top NCDESTROY"}));
    EXPECT_EQ(child.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandle(old), nullptr);
    // The objects live on and make new windows with new handles.
    ASSERT_TRUE(top.CreateTop({10, 10, 110, 60}, WS_POPUP));
    EXPECT_NE(top.m_hWnd, old);
    top.DestroyWindow();
}

TEST(Messages, FailedCreationLeavesNoWindow) {
    Recorder top("top");
    top.answer[WM_CREATE] = -1;
    EXPECT_FALSE(top.CreateTop({0, 0, 10, 10}));
    EXPECT_EQ(top.m_hWnd, nullptr);
    Recorder orphan("orphan");
    EXPECT_FALSE(orphan.CreateChild(nullptr, {0, 0, 10, 10}));
}

TEST(Messages, OwnedWindowsGoBeforeTheirOwner) {
    Log().clear();
    Recorder owner("owner"), owned("owned");
    owner.watch = owned.watch = {WM_DESTROY};
    ASSERT_TRUE(owner.CreateTop({0, 0, 50, 50}));
    ASSERT_TRUE(owned.CreateTop({0, 0, 20, 20}, WS_POPUP, &owner));
    EXPECT_EQ(owned.GetParent(), &owner);
    owner.DestroyWindow();
    EXPECT_EQ(Log(), (std::vector<std::string>{"owned DESTROY", "owner DESTROY"}));
}

// A parent that lays out its child in WM_SIZE, and a child that tells the parent of its
// new size while that layout is running.
TEST(Messages, ReentrantSendDuringLayoutKeepsEachMessagesDefault) {
    Log().clear();
    Recorder parent("P"), child("C");
    parent.watch = {WM_SIZE, WM_NOTIFY, WM_USER + 1};
    child.watch = {WM_SIZE};
    ASSERT_TRUE(parent.CreateTop({0, 0, 200, 100}));
    ASSERT_TRUE(child.CreateChild(&parent, {0, 0, 10, 10}));
    LRESULT inner_default = -5;
    parent.on[WM_SIZE] = [&](WPARAM, LPARAM lp) {
        child.MoveWindow(0, 0, LOWORD(static_cast<uintptr_t>(lp)) / 2, 10);
        // After the nested messages the default still belongs to WM_SIZE.
        Log().push_back("P default after layout=" + std::to_string(parent.Default()));
    };
    child.on[WM_SIZE] = [&](WPARAM, LPARAM) {
        NMHDR hdr{child.m_hWnd, 1, 0x65};
        parent.SendMessage(WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&hdr));
        inner_default = parent.SendMessage(WM_USER + 1);
    };
    Log().clear();
    parent.MoveWindow(0, 0, 300, 100);
    EXPECT_EQ(Log(), (std::vector<std::string>{"P SIZE", "C SIZE", "P NOTIFY", "P USER+1", "P default after layout=0"}));
    EXPECT_EQ(inner_default, 0);
    RECT r{};
    child.GetClientRect(&r);
    EXPECT_EQ(r.right, 150);
    parent.DestroyWindow();
}

TEST(Messages, PostedMessagesKeepTheirOrderAndAreDroppedWhenTheWindowIsGone) {
    Log().clear();
    Recorder a("A"), b("B");
    a.watch = b.watch = {WM_USER + 1, WM_USER + 2};
    ASSERT_TRUE(a.CreateTop({0, 0, 10, 10}, WS_POPUP));
    ASSERT_TRUE(b.CreateTop({0, 0, 10, 10}, WS_POPUP));
    a.PostMessage(WM_USER + 1);
    b.PostMessage(WM_USER + 1);
    a.PostMessage(WM_USER + 2);
    const HWND gone = b.m_hWnd;
    b.PostMessage(WM_USER + 2);
    b.DestroyWindow();
    EXPECT_FALSE(PostMessage(gone, WM_USER + 1, 0, 0));
    EXPECT_EQ(SendMessage(gone, WM_USER + 1, 0, 0), 0);
    Pump();
    EXPECT_EQ(Log(), (std::vector<std::string>{"A USER+1", "A USER+2"}));
    a.DestroyWindow();
}

TEST(Messages, PeekMessageFindsAndRemovesQueuedMessages) {
    Recorder a("A"), b("B");
    ASSERT_TRUE(a.CreateTop({0, 0, 10, 10}, WS_POPUP));
    ASSERT_TRUE(b.CreateTop({0, 0, 10, 10}, WS_POPUP));
    a.PostMessage(WM_USER + 7, 1);
    b.PostMessage(WM_USER + 7, 2);
    a.PostMessage(WM_USER + 8, 3);
    MSG m{};
    EXPECT_TRUE(PeekMessage(&m, b.m_hWnd, WM_USER + 7, WM_USER + 7, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_TRUE(PeekMessage(&m, a.m_hWnd, WM_USER + 8, WM_USER + 8, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&m, a.m_hWnd, WM_USER + 8, WM_USER + 8, PM_REMOVE));
    EXPECT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a.m_hWnd);
    a.DestroyWindow();
    b.DestroyWindow();
}

TEST(Messages, TenDeferredRepaintsGiveOnePaint) {
    constexpr UINT kDeferredRepaint = WM_USER + 3;
    Recorder w("W");
    int handled = 0, paints = 0;
    w.on[kDeferredRepaint] = [&](WPARAM, LPARAM) {
        ++handled;
        MSG m;
        while (PeekMessage(&m, w.m_hWnd, kDeferredRepaint, kDeferredRepaint, PM_REMOVE)) {
        }
        w.InvalidateRect(nullptr, FALSE);
    };
    w.on[WM_PAINT] = [&](WPARAM, LPARAM) { ++paints; };
    ASSERT_TRUE(w.CreateTop({0, 0, 40, 40}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.GetFrameWidget()));
    Pump();
    paints = 0;
    for (int i = 0; i < 10; ++i) w.PostMessage(kDeferredRepaint);
    Pump();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(paints, 1);
    w.DestroyWindow();
}

// Timers run on the manual clock: their periods pass without waiting for them.
struct Timers : ::testing::Test {
    ManualTimerClock clock;
    Recorder w{"W"};
    std::vector<UINT_PTR> fired;
    void SetUp() override {
        w.on[WM_TIMER] = [this](WPARAM id, LPARAM) { fired.push_back(id); };
        ASSERT_TRUE(w.CreateTop({0, 0, 10, 10}, WS_POPUP));
    }
    size_t Count(UINT_PTR id) const { return static_cast<size_t>(std::count(fired.begin(), fired.end(), id)); }
};

TEST_F(Timers, FireWithTheirIdsEveryPeriodUntilKilled) {
    EXPECT_EQ(w.SetTimer(7, 200), 7u);
    EXPECT_EQ(w.SetTimer(1234, 350), 1234u);
    clock.Advance(199);
    EXPECT_TRUE(fired.empty());
    clock.Advance(501);  // 700 ms: 7 at 200, 400, 600; 1234 at 350, 700
    EXPECT_EQ(fired, (std::vector<UINT_PTR>{7, 1234, 7, 7, 1234}));
    EXPECT_TRUE(w.KillTimer(7));
    EXPECT_FALSE(w.KillTimer(7));
    fired.clear();
    clock.Advance(1000);  // 1234 at 1050, 1400
    EXPECT_EQ(Count(7), 0u);
    EXPECT_EQ(Count(1234), 2u);
    w.DestroyWindow();  // its timers go with it
    fired.clear();
    clock.Advance(1000);
    EXPECT_TRUE(fired.empty());
}

TEST_F(Timers, SettingARunningTimerRestartsIt) {
    w.SetTimer(1, 300);
    clock.Advance(200);
    w.SetTimer(1, 300);  // due 300 ms from now, and only once a period
    clock.Advance(299);
    EXPECT_EQ(Count(1), 0u);
    clock.Advance(1);
    EXPECT_EQ(Count(1), 1u);
    clock.Advance(600);
    EXPECT_EQ(Count(1), 3u);
    // A new period applies from now on.
    w.SetTimer(1, 100);
    clock.Advance(300);
    EXPECT_EQ(Count(1), 6u);
}

TEST_F(Timers, AHandlerThatStopsTimersStopsThemAtOnce) {
    w.on[WM_TIMER] = [this](WPARAM id, LPARAM) {
        fired.push_back(id);
        w.KillTimer(2);
        w.KillTimer(1);
    };
    w.SetTimer(1, 100);
    w.SetTimer(2, 100);
    clock.Advance(1000);
    EXPECT_EQ(fired, std::vector<UINT_PTR>{1});
}

TEST(TimerClock, TimersSwitchBetweenTheRealAndTheManualClock) {
    Recorder w("W");
    int fired = 0;
    w.on[WM_TIMER] = [&](WPARAM, LPARAM) { ++fired; };
    ASSERT_TRUE(w.CreateTop({0, 0, 10, 10}, WS_POPUP));
    w.SetTimer(3, 10);
    platform::window::UseManualTimerClock(true);
    QTest::qWait(40);  // the real clock no longer runs it
    EXPECT_EQ(fired, 0);
    platform::window::AdvanceTimerClock(10);
    EXPECT_EQ(fired, 1);
    platform::window::UseManualTimerClock(false);
    for (int i = 0; i < 500 && fired < 2; ++i) QTest::qWait(10);
    EXPECT_GE(fired, 2);
    w.DestroyWindow();
}

TEST(Messages, OtherThreadsSendAndPostToTheUiThread) {
    Recorder w("W");
    std::atomic<bool> on_ui{false};
    w.on[WM_USER + 20] = [&](WPARAM, LPARAM) { on_ui = platform::window::IsUiThread(); };
    w.answer[WM_USER + 20] = 42;
    ASSERT_TRUE(w.CreateTop({0, 0, 10, 10}, WS_POPUP));
    std::vector<UINT> thread_messages;
    platform::window::SetThreadMessageHandler([&](const MSG& m) { thread_messages.push_back(m.message); });
    const DWORD ui = platform::GetCurrentThreadId();
    const HWND hwnd = w.m_hWnd;
    std::atomic<LRESULT> sent{0};
    std::thread worker([&] {
        sent = SendMessage(hwnd, WM_USER + 20, 0, 0);
        platform::PostThreadMessage(ui, WM_USER + 30, 0, 0);
        PostMessage(hwnd, WM_USER + 21, 0, 0);
    });
    while (sent.load() == 0) platform::window::PumpMessages();
    worker.join();
    Pump();
    platform::window::SetThreadMessageHandler(nullptr);
    EXPECT_EQ(sent.load(), 42);
    EXPECT_TRUE(on_ui.load());
    EXPECT_EQ(thread_messages, std::vector<UINT>{WM_USER + 30});
    w.DestroyWindow();
}

}  // namespace
