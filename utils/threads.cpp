#include "utils/threads.h"

#include <new>

#include "platform/thread/message_queue.h"

namespace GS_THREAD {

bool basic_thread::IsRunning() { return start.IsSet() && !done.IsSet(); }

void basic_thread::Stop() {
    if (!IsRunning()) return;
    stop.Set();
    done.Wait(-1);
}

bool basic_thread::Start(void* param, int priority) {
    if (!PrepareStart()) return false;
    start.Reset();
    stop.Reset();
    done.Reset();
    START_BLOCK* block = new (std::nothrow) START_BLOCK{this, param};
    if (!block) return false;
    return BeginThread(block, priority);
}

DWORD basic_thread::Run(void*) { return 0; }

DWORD basic_thread::ThreadRoutine(START_BLOCK* block) {
    // Posts to this thread must succeed from here on.
    platform::CreateMessageQueue();
    basic_thread* self = block->thread;
    DWORD result = 0;
    // Each IsSet waits up to 1 ms when clear, which paces this loop.
    for (;;) {
        if (self->start.IsSet()) {
            result = self->Run(block->param);
            break;
        }
        if (self->stop.IsSet()) break;
    }
    // Read before done is set: from then on the owner may destroy the object.
    const bool delete_self = self->auto_delete;
    self->done.Set();
    if (delete_self) delete self;
    delete block;
    return result;
}

int win32_thread::KeptPriority(int priority) {
    switch (priority) {
        case THREAD_PRIORITY_LOWEST:
        case THREAD_PRIORITY_BELOW_NORMAL:
        case THREAD_PRIORITY_ABOVE_NORMAL:
        case THREAD_PRIORITY_HIGHEST:
            return priority;
        default:
            return THREAD_PRIORITY_NORMAL;
    }
}

win32_thread::~win32_thread() {
    if (handle_.IsCurrent() || abandoned_.IsCurrent()) {
        handle_.Detach();
        abandoned_.Detach();
        return;
    }
    Stop();
    handle_.Join();
}

bool win32_thread::IsRunning() { return handle_.IsHeld() && handle_.Wait(0) == 1; }

void win32_thread::Stop() {
    if (IsRunning()) {
        stop.Set();
        handle_.Join();
        thread_id = 0;
    }
    // A terminated thread still runs this object's code until it sees stop.
    abandoned_.Join();
}

void win32_thread::Terminate() {
    if (IsRunning()) {
        stop.Set();
        abandoned_ = std::move(handle_);
    } else {
        handle_.Join();
    }
    thread_id = 0;
}

bool win32_thread::PrepareStart() {
    if (IsRunning()) return false;
    abandoned_.Join();  // stop is still set for it
    handle_.Join();
    thread_id = 0;
    return true;
}

bool win32_thread::BeginThread(START_BLOCK* block, int requested) {
    thread_id = 0;
    priority = KeptPriority(requested);
    if (!handle_.Start([block] { return ThreadRoutine(block); }, priority)) {
        delete block;
        return false;
    }
    thread_id = handle_.Id();
    return true;
}

}  // namespace GS_THREAD
