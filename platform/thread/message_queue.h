// Per-thread message queues addressed by the system's thread ids.
//
// A thread owns at most one queue; it is created by CreateMessageQueue (or by the
// first Peek/Get/Wait on that thread) and removed when the thread ends. Threads
// started through platform::NativeThread own theirs before their body runs, so
// posting to them succeeds as soon as their id is known. Messages come out in the
// order they were posted. lParam/wParam are carried as they are: a pointer posted
// in them belongs to the receiver once the post succeeds. Messages still queued
// when the thread ends are dropped unread.
#pragma once

#include <functional>

#include "platform/base/win_types.h"

namespace platform {

struct ThreadMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The calling thread's id: never 0, never reused within the process.
DWORD GetCurrentThreadId();

// Creates the calling thread's queue if it has none.
void CreateMessageQueue();

// Makes `waker` run after every post to the calling thread's queue, on the posting
// thread (a thread that waits in an event loop of its own, the UI thread, wakes
// that loop with it). Creates the queue if needed; an empty function removes it.
void SetMessageQueueWaker(std::function<void()> waker);

// Appends a message to the queue of thread_id; false when that thread has no queue.
bool PostThreadMessage(DWORD thread_id, UINT message, WPARAM wParam, LPARAM lParam);

// Looks at the calling thread's queue for the oldest message numbered first..last
// (0, 0: any message); copies it to out and removes it when remove is true. False
// when there is none.
bool PeekThreadMessage(ThreadMessage& out, UINT first, UINT last, bool remove);

// Waits without limit for a message numbered first..last (0, 0: any) on the calling
// thread's queue and removes it. Returns false when that message is WM_QUIT.
bool GetThreadMessage(ThreadMessage& out, UINT first, UINT last);

// Waits until the calling thread's queue holds a message: 0 a message is waiting,
// 1 timed out. A negative time-out waits without limit.
int WaitThreadMessage(int timeout_ms);

}  // namespace platform
