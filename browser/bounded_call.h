// Work that may hang on a dead mount (a rename, a move to the trash), kept off the UI
// thread: it runs on a thread of its own and the caller waits a short while for it. Work
// that takes longer goes on by itself, and its end is reported from its thread.
#pragma once

#include <chrono>
#include <functional>

namespace LVCTRL {

// True when work ended within limit (its effects are there). False when it goes on: late
// then runs on the work's thread once it has ended (exactly one of the two happens). A
// thread that cannot start runs work here and returns true.
bool RunWithin(std::function<void()> work, std::chrono::milliseconds limit, std::function<void()> late);

}  // namespace LVCTRL
