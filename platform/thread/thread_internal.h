// Hooks between NativeThread and the message-queue registry: a new thread gets its
// id and queue from its creator, so both exist before the thread runs.
#pragma once

#include "platform/base/win_types.h"

namespace platform::internal {

// A fresh thread id (never 0, never reused).
DWORD NewThreadId();
// Creates an empty queue registered under id.
void CreateMessageQueueFor(DWORD id);
// Removes the queue registered under id, if any.
void DestroyMessageQueueOf(DWORD id);
// Makes id the calling thread's id and binds it to that id's queue.
void AdoptThreadId(DWORD id);
// Removes the calling thread's queue; later posts to it fail.
void DestroyCurrentMessageQueue();

}  // namespace platform::internal
