// Facts about the machine and the calling thread that the system's scheduling
// decisions use.
#pragma once

#include <cstdint>

#include "platform/base/win_types.h"

namespace platform {

// Processors this process may run on (its affinity mask), at least 1; or the
// override when one is set.
unsigned GetProcessorCount();
// Replaces the processor count for the whole process (tests); 0 removes it.
void SetProcessorCountOverride(unsigned n);

// Bytes of physical memory available to this process without swapping: the
// system's available memory, lowered to the control group's headroom if smaller.
uint64_t GetAvailableMemory();

// Gives the calling thread a THREAD_PRIORITY_* level. The level is mapped to a nice
// value relative to the process's own; a change the process may not make (raising
// priority without privilege) is ignored. Levels that are not THREAD_PRIORITY_*
// values are ignored entirely.
void SetThreadPriorityLevel(int priority);
// The level last given to the calling thread (what a thread inherits for the
// threads it starts); THREAD_PRIORITY_NORMAL when none was given.
int GetThreadPriorityLevel();
// The nice offset a level maps to (0 for levels that are not THREAD_PRIORITY_*).
int NiceOffsetOfPriorityLevel(int priority);

// Records the calling thread as the UI thread (the application does this once,
// on its UI thread, at start-up).
void RecordUiThread();
// The recorded UI thread's id; 0 when none was recorded.
DWORD GetUiThreadId();

}  // namespace platform
