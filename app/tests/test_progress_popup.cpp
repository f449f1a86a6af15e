// The wait for the worker and its popup: short jobs show nothing, long ones show a
// moving bar over the centre window with the main window disabled, and the waiting
// thread sleeps.
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>

#include "app/tests/worker_fakes.h"
#include "app/jobs/worker_wait.h"
#include "platform/window/timer_clock.h"
#include "platform/window/ui_loop.h"

using namespace LVCTRL;

namespace {

constexpr UINT kJobTick = WM_APP + 1;  // the fake job's report to the UI thread
constexpr UINT kJobEnd = WM_APP + 2;

// A main window that counts how often it was disabled.
class MainWnd : public CBaseWnd {
public:
    int disabled = 0;
    void OnEnable(BOOL enable) override {
        CBaseWnd::OnEnable(enable);
        if (!enable) ++disabled;
    }
};

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

TEST(ProgressGeometry, PopupRectangles) {
    struct Case {
        const char* name;
        UINT dpi;
        RECT centre;
        int min_side;
        RECT popup;
    };
    const Case cases[] = {
        {"300 wide at 96 DPI", 96, {100, 50, 400, 250}, 10, {115, 140, 385, 160}},
        {"20 wide keeps the minimum", 96, {100, 50, 120, 250}, 10, {115, 140, 125, 160}},
        {"144 DPI", 144, {0, 0, 300, 200}, 15, {23, 85, 277, 115}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RECT r = ProgressPopupRect(c.centre, *GetThemeFontSet(c.dpi, c.dpi), c.min_side);
        EXPECT_EQ(r.left, c.popup.left);
        EXPECT_EQ(r.top, c.popup.top);
        EXPECT_EQ(r.right, c.popup.right);
        EXPECT_EQ(r.bottom, c.popup.bottom);
    }
}

TEST(ProgressGeometry, BarShares) {
    struct Case {
        PROGRESS_VALUES values;
        int width;  // client width; inset 6
        int right;
    };
    const Case cases[] = {
        {{0, 1, 1, 1}, 212, 6},
        {{50, 100, 2, 4}, 212, 81},  // (0.5 + 1) / 4 = 37.5 % of 200
        {{1, 1, 4, 4}, 212, 206},    // full
        {{1, 3, 1, 1}, 212, 73},     // 66.67 rounds to 67
        {{1, 2, 1, 1}, 17, 8},       // 2.5 of 5: the tie goes to the even 2
        {{3, 4, 1, 2}, 18, 8},       // 2.25 of 6 rounds down
    };
    for (const Case& c : cases) EXPECT_EQ(ProgressBarRight(c.values, c.width, 6), c.right);
}

TEST(ProgressState, StartAndSteps) {
    StartProgress(0);
    EXPECT_EQ(ReadProgress().steps, 1);
    StartProgress(-3);
    EXPECT_EQ(ReadProgress().steps, 1);
    StartProgress(4);
    SetProgressPosition(7, 9);
    EXPECT_EQ(NextProgressStep(), 2);
    const PROGRESS_VALUES v = ReadProgress();
    EXPECT_EQ(v.position, 0);
    EXPECT_EQ(v.part, 9);
    EXPECT_EQ(v.steps, 4);
    SetProgressDone();
    EXPECT_TRUE(IsProgressDone());
    StartProgress(2);  // a new job clears a stale flag
    EXPECT_FALSE(IsProgressDone());
    EXPECT_FALSE(WaitProgressDone(0));
}

class WaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(main.CreateWnd(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 50, 650, 450}, L"Main", nullptr, 0));
        waiter.SetWindows(&main, nullptr);
        ASSERT_TRUE(worker.CreateThread());
        ui_thread = platform::GetCurrentThreadId();
    }
    void TearDown() override {
        platform::window::SetThreadMessageHandler(nullptr);
        platform::window::UseManualTimerClock(false);
        worker.Stop(CImageProcessThread::kStopLimitMs);
        main.DestroyWindow();
    }
    // Posts an image job that runs `job` on the worker, and waits for it.
    void RunJob(std::function<void()> job, int steps, unsigned wait_ms) {
        worker.SetImageJobHandler([job = std::move(job)](UINT, WPARAM, LPARAM, win32_lock&) { job(); });
        ASSERT_TRUE(waiter.RunOnWorker(worker, WM_LV_WORKER_RENDER_OUTPUT, 0, nullptr, steps, wait_ms));
    }

    MainWnd main;
    CWorkerWait waiter;
    CWorkThread worker;
    DWORD ui_thread = 0;
};

TEST_F(WaitTest, AShortJobShowsNothing) {
    bool popup_seen = false;
    platform::window::SetThreadMessageHandler([&](const MSG&) { popup_seen = waiter.Popup().m_hWnd != nullptr; });
    RunJob([this] { platform::PostThreadMessage(ui_thread, kJobTick, 0, 0); }, 1, kRequestWaitMs);
    platform::window::PumpMessages();
    EXPECT_TRUE(IsProgressDone());
    EXPECT_FALSE(popup_seen);
    EXPECT_EQ(waiter.Popup().m_hWnd, nullptr);
    EXPECT_EQ(main.disabled, 0);
    EXPECT_TRUE(main.IsWindowEnabled());
}

TEST_F(WaitTest, ALongJobShowsAMovingBarOverADisabledWindow) {
    platform::window::UseManualTimerClock(true);
    constexpr int kSteps = 3;
    std::binary_semaphore gate(0);
    struct Seen {
        bool popup;
        bool main_enabled;
        int bar_right;
        RECT rect;
    };
    std::vector<Seen> seen;
    platform::window::SetThreadMessageHandler([&](const MSG& msg) {
        if (msg.message == kJobEnd) {
            // The popup closes at the first timer tick after the done flag.
            WaitProgressDone(20000);
            platform::window::AdvanceTimerClock(CProgressWnd::kTimerPeriodMs);
            return;
        }
        if (msg.message != kJobTick) return;
        platform::window::AdvanceTimerClock(CProgressWnd::kTimerPeriodMs);
        platform::window::PumpMessages();
        CProgressWnd& popup = waiter.Popup();
        RECT r{};
        if (popup.m_hWnd) popup.GetWindowRect(&r);
        seen.push_back({popup.m_hWnd != nullptr, main.IsWindowEnabled() != FALSE,
                        ProgressBarRight(popup.shown, popup.client_rect.right, 6), r});
        gate.release();
    });
    RunJob(
        [&] {
            for (int step = 1; step <= kSteps; ++step) {
                SetProgressStep(step);
                SetProgressPosition(1, 2);
                platform::PostThreadMessage(ui_thread, kJobTick, 0, 0);
                gate.acquire();
            }
            platform::PostThreadMessage(ui_thread, kJobEnd, 0, 0);
        },
        kSteps, kRequestWaitMs);

    ASSERT_EQ(seen.size(), static_cast<size_t>(kSteps));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(seen[i].popup);
        EXPECT_FALSE(seen[i].main_enabled);
        if (i > 0) {
            EXPECT_GT(seen[i].bar_right, seen[i - 1].bar_right);
        }
    }
    // Over the main window's centre, 20 pixels high, 15 in from each side.
    RECT frame{};
    main.GetWindowRect(&frame);
    EXPECT_EQ(seen[0].rect.left, frame.left + 15);
    EXPECT_EQ(seen[0].rect.right, frame.right - 15);
    EXPECT_EQ(seen[0].rect.bottom - seen[0].rect.top, 20);
    EXPECT_EQ(waiter.Popup().m_hWnd, nullptr);
    EXPECT_TRUE(main.IsWindowEnabled());
    EXPECT_EQ(main.disabled, 1);
    EXPECT_FALSE(IsProgressDone()) << "the popup's end resets the shared state";
}

TEST_F(WaitTest, AStepBeyondTheCountShowsAFullBar) {
    platform::window::UseManualTimerClock(true);
    std::binary_semaphore gate(0);
    PROGRESS_VALUES shown{};
    platform::window::SetThreadMessageHandler([&](const MSG& msg) {
        if (msg.message == kJobEnd) {
            WaitProgressDone(20000);
            platform::window::AdvanceTimerClock(CProgressWnd::kTimerPeriodMs);
            return;
        }
        platform::window::AdvanceTimerClock(CProgressWnd::kTimerPeriodMs);
        platform::window::PumpMessages();
        shown = waiter.Popup().shown;
        gate.release();
    });
    RunJob(
        [&] {
            SetProgressStep(5);
            SetProgressPosition(-4, 0);
            platform::PostThreadMessage(ui_thread, kJobTick, 0, 0);
            gate.acquire();
            platform::PostThreadMessage(ui_thread, kJobEnd, 0, 0);
        },
        2, kRequestWaitMs);
    EXPECT_EQ(shown.step, 2);
    EXPECT_EQ(shown.part, 1);
    EXPECT_EQ(shown.position, 1);
}

TEST_F(WaitTest, SendersRunTheirRequestsThroughTheWait) {
    CSelectedRegion source;
    ASSERT_TRUE(source.Create(0, 0, 8, 8));
    reinterpret_cast<uint16_t*>(source.mask.GetPixelPtr(4, 4))[0] = 65535;
    CSelectedRegion target;
    worker.FeatherRegion(source, target, 2.0, false, waiter);
    ASSERT_TRUE(target.IsValid());
    EXPECT_EQ(target.mask.width, 8);
    EXPECT_LT(reinterpret_cast<uint16_t*>(target.mask.GetPixelPtr(4, 4))[0], 65535) << "blurred";

    // A worker that is not running takes nothing: the sender does not wait forever.
    ASSERT_TRUE(worker.Stop(CImageProcessThread::kStopLimitMs));
    CSelectedRegion untouched;
    worker.FeatherRegion(source, untouched, 2.0, false, waiter);
    EXPECT_FALSE(untouched.IsValid());
    int request = 0;
    EXPECT_FALSE(waiter.RunOnWorker(worker, WM_LV_WORKER_RENDER_OUTPUT, 0, &request, 1, kRequestWaitMs));
    EXPECT_EQ(main.disabled, 0);
}

// One job at a time: a sender inside another job's wait (a message handled in the popup's
// nested loop) is refused, and the first sender returns only once its own job is done.
TEST_F(WaitTest, AJobAskedForInsideAnotherJobsWaitIsRefused) {
    std::binary_semaphore inside(0);
    std::atomic<bool> finished{false};
    bool inner_taken = false;
    bool busy_inside = false;
    std::vector<std::wstring> names;
    std::vector<ImageFile::IMAGE_FILE_DATA> records;
    FILE_INFO_REQUEST inner;  // outlives both waits, whatever happens to it
    inner.names = &names;
    inner.records = &records;
    platform::window::SetThreadMessageHandler([&](const MSG& msg) {
        if (msg.message != kJobTick) return;
        inside.release();
        busy_inside = waiter.Busy();
        inner_taken = waiter.RunOnWorker(worker, WM_LV_WORKER_READ_FILE_INFO, 0, &inner, 1, 0);
    });
    RunJob(
        [&] {
            platform::PostThreadMessage(ui_thread, kJobTick, 0, 0);
            inside.acquire();
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            finished = true;
        },
        1, 0);
    EXPECT_TRUE(busy_inside);
    EXPECT_FALSE(inner_taken);
    EXPECT_TRUE(finished) << "the first sender returned while the worker still held its request";
    EXPECT_FALSE(waiter.Busy());
    EXPECT_TRUE(main.IsWindowEnabled());
    // The next job after it is taken.
    EXPECT_TRUE(waiter.RunOnWorker(worker, WM_LV_WORKER_READ_FILE_INFO, 0, &inner, 1, kRequestWaitMs));
}

// What runs once a job is over, after the wait and never inside it.
TEST_F(WaitTest, TheJobEndHandlerRunsAfterTheWait) {
    std::vector<bool> busy_at_end;
    waiter.SetJobEndHandler([&] { busy_at_end.push_back(waiter.Busy()); });
    RunJob([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }, 1, 0);
    RunJob([] {}, 1, kRequestWaitMs);
    EXPECT_EQ(busy_at_end, (std::vector<bool>{false, false}));
    waiter.SetJobEndHandler(nullptr);
}

TEST_F(WaitTest, TheWaitingThreadSleeps) {
    const double before = ThreadCpuSeconds();
    RunJob([] { std::this_thread::sleep_for(std::chrono::seconds(5)); }, 1, kRequestWaitMs);
    const double used = ThreadCpuSeconds() - before;
    EXPECT_TRUE(IsProgressDone() || waiter.Popup().m_hWnd == nullptr);
    EXPECT_LT(used, 0.5) << "processor time of the UI thread during a 5-s job";
    EXPECT_TRUE(main.IsWindowEnabled());
}

// A quit (the program is ending) during a job that hangs (a load from a dead mount): the
// wait gives the job the worker's stop limit and then hands over to the abandon handler,
// which ends the process in the program; it does not spin on. Its own suite: once the
// quit is handled, no nested loop of this process runs again.
TEST(WaitQuit, AHungJobIsAbandonedAfterTheStopLimit) {
    MainWnd main;
    ASSERT_TRUE(main.CreateWnd(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 50, 650, 450}, L"Main", nullptr, 0));
    CWorkerWait waiter;
    waiter.SetWindows(&main, nullptr);
    CWorkThread worker;
    ASSERT_TRUE(worker.CreateThread());
    const DWORD ui_thread = platform::GetCurrentThreadId();
    std::binary_semaphore hung(0);
    std::atomic<bool> abandoned_while_running{false};
    std::atomic<bool> job_running{false};
    worker.SetImageJobHandler([&](UINT, WPARAM, LPARAM, win32_lock&) {
        job_running = true;
        platform::PostThreadMessage(ui_thread, WM_QUIT, 0, 0);
        hung.acquire();
        job_running = false;
    });
    waiter.SetAbandonHandler([&] {
        abandoned_while_running = job_running.load();
        hung.release();  // the process would end here; the test lets the job go instead
    });
    // Should the wait spin on, the job is let go after a while so that the test ends.
    std::binary_semaphore returned(0);
    std::thread watchdog([&] {
        if (!returned.try_acquire_for(std::chrono::seconds(20))) hung.release();
    });
    EXPECT_TRUE(waiter.RunOnWorker(worker, WM_LV_WORKER_RENDER_OUTPUT, 0, nullptr, 1, 0));
    returned.release();
    EXPECT_TRUE(abandoned_while_running) << "the wait did not give up on the hung job";
    EXPECT_TRUE(IsProgressDone() || !job_running);
    watchdog.join();
    worker.Stop(CImageProcessThread::kStopLimitMs);
    main.DestroyWindow();
}

}  // namespace
