// Records the pointer's path during a brush or liquify stroke at the rate the
// input arrives, independently of how fast the image window handles its own
// mouse messages: while a stroke is tracked, a pointer hook appends every new
// screen position, optionally with the milliseconds between positions.
//
// The owner starts the thread (Start(this, THREAD_PRIORITY_HIGHEST), then sets
// `start`), calls BeginTrack when a stroke begins and reads the points under
// `lock`. Within about a millisecond the thread installs the hook; releasing the
// left button (or the owner setting stroke_end) ends the stroke and the thread
// removes the hook. The points stay until the next BeginTrack.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/win_types.h"
#include "utils/locks.h"
#include "utils/threads.h"

namespace GS_INPUT {

class MouseTracker : public GS_THREAD::win32_thread {
public:
    static constexpr int32_t kNoPosition = INT32_MIN;  // last_x/last_y before any point
    static constexpr size_t kGrowth = 1024;            // the arrays grow by this many entries

    // Everything below is guarded by lock. points.size() is the array's length;
    // the first `count` entries are recorded.
    win32_lock lock;
    std::vector<POINT> points;
    uint64_t count = 0;
    bool moved = false;  // set whenever a position was added
    int32_t last_x = kNoPosition;
    int32_t last_y = kNoPosition;
    bool with_times = false;
    // deltas[i]: milliseconds from position i to position i + 1; the newest
    // position's entry is 0. As long as points while with_times.
    std::vector<int32_t> deltas;
    int32_t last_clock = 0;  // time of the newest position

    win32_signal tracking;    // set while a stroke is to be tracked
    win32_signal stroke_end;  // set when the left button is released (or by the owner)

    MouseTracker() = default;
    // Stops the thread (which removes a hook it holds).
    ~MouseTracker() override;

    // Starts a stroke at (x, y): no points, then the starting point; stroke_end
    // cleared and tracking set. Always true.
    bool BeginTrack(int32_t x, int32_t y, bool times);

    // Appends a position taken now; a repeat of the newest position is skipped.
    void AddPoint(int32_t x, int32_t y);
    // The same with the time given in milliseconds.
    void AddPointAt(int32_t x, int32_t y, int32_t clock_ms);

    // Installs the hook for each stroke and removes it when the stroke ends;
    // returns 0 once stop is set.
    DWORD Run(void* param) override;

private:
    void OnPointerMessage(UINT message, POINT screen);
};

}  // namespace GS_INPUT
