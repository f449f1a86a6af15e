// The clock of the windows' timers (SetTimer). It is the real clock, on which Qt
// runs them; a test can put a manual clock in its place, on which no timer fires
// until the test moves the time on, so that timers of hundreds of milliseconds are
// tested without waiting for them. UI thread only.
#pragma once

#include "platform/window/wnd_types.h"

namespace platform::window {

// Switches between the manual clock (true) and the real one; timers that run go on
// running on the new clock, each due one whole period after the switch.
void UseManualTimerClock(bool manual);
// Moves the manual clock on by `ms`: each timer fires (WM_TIMER, as a queued
// message) every time it comes due on the way, in the order they come due.
void AdvanceTimerClock(UINT ms);
// Milliseconds on the timers' clock (a steady count from an arbitrary start; on the
// manual clock, the time the test has moved it on): what throttles measure with.
DWORD TimerClockTicks();

}  // namespace platform::window
