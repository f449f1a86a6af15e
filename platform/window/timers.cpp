// The windows' timers (SetTimer): one table for every window, run by Qt timers on
// each window's widget, or by the manual clock of the tests.
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/window/timer_clock.h"
#include "platform/window/ui_loop.h"
#include "platform/window/wnd_internal.h"

namespace platform::window {

namespace {

// The platform's bounds of a timer's period.
constexpr UINT kMinimumElapse = 10, kMaximumElapse = 0x7FFFFFFF;

// A window handle and an id together name a timer, and the table holds one entry for each pair. A
// qt_id of 0 means that no Qt timer is running for the entry.
struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    int qt_id;     // real clock
    uint64_t due;  // manual clock
};

struct Timers {
    std::vector<Timer> list;  // in the order they were started
    bool manual = false;
    uint64_t now = 0;  // the manual clock, in ms
};

Timers& All() {
    static Timers timers;
    return timers;
}

// Starts a whole period on the current clock: at manual time 100, a period of 30 comes due at 130.
// Clearing qt_id first keeps an id from before a clock switch from being matched or killed later.
// On the real clock it fails without a window or widget.
bool Arm(Timer& t) {
    Timers& all = All();
    t.qt_id = 0;
    if (all.manual) {
        t.due = all.now + t.elapse;
        return true;
    }
    CWnd* wnd = LookupWindow(t.hwnd);
    QWidget* widget = wnd ? wnd->GetWidget() : nullptr;
    if (widget) t.qt_id = widget->startTimer(static_cast<int>(t.elapse), Qt::CoarseTimer);
    return t.qt_id != 0;
}

void Disarm(const Timer& t) {
    CWnd* wnd = LookupWindow(t.hwnd);
    if (t.qt_id && wnd && wnd->GetWidget()) wnd->GetWidget()->killTimer(t.qt_id);
}

bool Stop(HWND hwnd, UINT_PTR id) {
    auto& list = All().list;
    auto it = std::find_if(list.begin(), list.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == list.end()) return false;
    Disarm(*it);
    list.erase(it);
    return true;
}

// Takes the handle and id by value because the handler may start or stop timers, which moves or
// removes the table's entries.
void Fire(HWND hwnd, UINT_PTR id) {
    MSG msg{hwnd, WM_TIMER, static_cast<WPARAM>(id), 0, MessageTime(), LastCursorPos()};
    WindowEvents::DispatchQueued(msg);
}

}  // namespace

void StopTimers(HWND hwnd) {
    auto& list = All().list;
    for (const Timer& t : list)
        if (t.hwnd == hwnd) Disarm(t);
    std::erase_if(list, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
}

bool FireQtTimer(CWnd* wnd, int qt_id) {
    for (const Timer& t : All().list) {
        if (t.hwnd != wnd->m_hWnd || t.qt_id != qt_id) continue;
        Fire(t.hwnd, t.id);
        // Leave at once: after the handler has run, the loop's position in the table may no longer
        // be valid. False tells the caller that the Qt timer is not from this table.
        return true;
    }
    return false;
}

void UseManualTimerClock(bool manual) {
    Timers& all = All();
    if (all.manual == manual) return;
    // Disarming needs the Qt ids, which Arm clears, and Arm reads the new mode; hence these three
    // steps in this order.
    for (const Timer& t : all.list) Disarm(t);
    all.manual = manual;
    for (Timer& t : all.list) Arm(t);
}

// With a period of 30 started at 0, advancing by 100 fires at 30, 60 and 90, leaves the clock at
// 100 and the next firing due at 120. Of timers due together, the one earlier in the table goes
// first.
void AdvanceTimerClock(UINT ms) {
    Timers& all = All();
    if (!all.manual) return;
    const uint64_t end = all.now + ms;
    for (;;) {
        // A handler may start and stop timers: look again after each one.
        auto next = std::min_element(all.list.begin(), all.list.end(),
                                     [](const Timer& a, const Timer& b) { return a.due < b.due; });
        if (next == all.list.end() || next->due > end) break;
        // The clock and the next due time are set before firing, so the handler sees the time at
        // which its timer came due, and `next` is not touched after the handler may have changed
        // the table.
        all.now = next->due;
        next->due += next->elapse;
        Fire(next->hwnd, next->id);
    }
    all.now = end;
}

DWORD TimerClockTicks() {
    const Timers& all = All();
    if (all.manual) return static_cast<DWORD>(all.now);
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace platform::window

// Setting an id that is already running replaces it and begins a new period. Periods are held
// within the bounds, so 1 becomes 10.
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*) {
    if (!m_hWnd) return 0;
    platform::window::Stop(m_hWnd, id);
    platform::window::Timer t{m_hWnd, id, std::clamp(elapse, platform::window::kMinimumElapse,
                                                     platform::window::kMaximumElapse),
                              0, 0};
    // Armed before it is stored, so that a timer that could not start never enters the table and
    // the stored copy carries its Qt id.
    if (!platform::window::Arm(t)) return 0;
    platform::window::All().list.push_back(t);
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) { return m_hWnd && platform::window::Stop(m_hWnd, id) ? TRUE : FALSE; }
