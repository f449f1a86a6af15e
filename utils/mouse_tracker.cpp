#include "utils/mouse_tracker.h"

#include <chrono>

#include "platform/window/mouse_hook.h"

namespace GS_INPUT {

namespace {

// Milliseconds of a monotonic clock; wraps, so only differences count.
int32_t NowMs() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<int32_t>(static_cast<uint32_t>(ms.count()));
}

}  // namespace

MouseTracker::~MouseTracker() { Stop(); }

bool MouseTracker::BeginTrack(int32_t x, int32_t y, bool times) {
    {
        life_lock hold(&lock);
        last_clock = 0;
        moved = false;
        count = 0;
        last_x = kNoPosition;
        last_y = kNoPosition;
        with_times = times;
        AddPoint(x, y);
    }
    stroke_end.Reset();
    tracking.Set();
    return true;
}

void MouseTracker::AddPoint(int32_t x, int32_t y) { AddPointAt(x, y, NowMs()); }

void MouseTracker::AddPointAt(int32_t x, int32_t y, int32_t clock_ms) {
    life_lock hold(&lock);
    // The last position is the newest recorded point once there is one.
    if (count > 0 && x == last_x && y == last_y) return;
    if (count == points.size()) points.resize(points.size() + kGrowth);
    if (with_times && deltas.size() != points.size()) deltas.resize(points.size());
    points[count] = {x, y};
    if (with_times) {
        if (count > 0)
            deltas[count - 1] = static_cast<int32_t>(static_cast<uint32_t>(clock_ms) -
                                                     static_cast<uint32_t>(last_clock));
        deltas[count] = 0;
        last_clock = clock_ms;
    }
    ++count;
    last_x = x;
    last_y = y;
    moved = true;
}

void MouseTracker::OnPointerMessage(UINT message, POINT screen) {
    if (message == WM_MOUSEMOVE) {
        AddPoint(screen.x, screen.y);
    } else if (message == WM_LBUTTONUP) {
        tracking.Reset();
        stroke_end.Set();
    }
}

DWORD MouseTracker::Run(void*) {
    // Each wait of 1 ms paces the loops.
    while (stop.Wait(1) != 0) {
        if (!tracking.IsSet() || stroke_end.IsSet()) continue;
        const int hook = platform::input::InstallMouseHook(
            [this](UINT message, POINT screen) { OnPointerMessage(message, screen); });
        // The hook runs on the thread that handles the input; this one only
        // waits for the stroke to end.
        while (stroke_end.Wait(1) != 0 && !stop.IsSet()) {
        }
        platform::input::RemoveMouseHook(hook);
    }
    return 0;
}

}  // namespace GS_INPUT
