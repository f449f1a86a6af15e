#include "platform/thread/message_queue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/thread/thread_internal.h"

namespace platform {
namespace {

struct Queue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<ThreadMessage> items;
    std::function<void()> waker;
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<DWORD, std::shared_ptr<Queue>> queues;
};

// Never destroyed: threads may still post while the process exits.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

std::atomic<DWORD> g_next_id{1};

std::shared_ptr<Queue> FindQueue(DWORD id) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.mutex);
    auto it = r.queues.find(id);
    return it == r.queues.end() ? nullptr : it->second;
}

// The calling thread's id, apart from its queue: a thread-local with a destructor registers
// it at the first use, which allocates, and the C library ends the process when that fails.
// The out-of-memory handler asks for the id on any thread.
thread_local DWORD t_id = 0;

// The calling thread's queue, which leaves the registry when the thread ends (t_id,
// without a destructor, is still there then).
struct CurrentQueueHolder {
    std::shared_ptr<Queue> queue;
    ~CurrentQueueHolder() {
        if (queue) internal::DestroyMessageQueueOf(t_id);
    }
};
thread_local CurrentQueueHolder t_queue;

Queue& CurrentQueue() {
    CreateMessageQueue();
    return *t_queue.queue;
}

bool Matches(UINT message, UINT first, UINT last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

// The oldest message in range; end() when none. Caller holds the queue's mutex.
std::deque<ThreadMessage>::iterator FindMessage(Queue& q, UINT first, UINT last) {
    for (auto it = q.items.begin(); it != q.items.end(); ++it) {
        if (Matches(it->message, first, last)) return it;
    }
    return q.items.end();
}

}  // namespace

namespace internal {

DWORD NewThreadId() {
    return g_next_id.fetch_add(1, std::memory_order_relaxed);
}

void CreateMessageQueueFor(DWORD id) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.mutex);
    auto& slot = r.queues[id];
    if (!slot) slot = std::make_shared<Queue>();
}

void DestroyMessageQueueOf(DWORD id) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.mutex);
    r.queues.erase(id);
}

void AdoptThreadId(DWORD id) {
    t_id = id;
    t_queue.queue = FindQueue(id);
}

void DestroyCurrentMessageQueue() {
    if (!t_queue.queue) return;
    DestroyMessageQueueOf(t_id);
    t_queue.queue.reset();
}

}  // namespace internal

DWORD GetCurrentThreadId() {
    if (t_id == 0) t_id = internal::NewThreadId();
    return t_id;
}

void CreateMessageQueue() {
    if (t_queue.queue) return;
    const DWORD id = GetCurrentThreadId();
    internal::CreateMessageQueueFor(id);
    t_queue.queue = FindQueue(id);
}

void SetMessageQueueWaker(std::function<void()> waker) {
    Queue& q = CurrentQueue();
    std::lock_guard<std::mutex> hold(q.mutex);
    q.waker = std::move(waker);
}

bool PostThreadMessage(DWORD thread_id, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<Queue> q = FindQueue(thread_id);
    if (!q) return false;
    std::function<void()> waker;
    {
        std::lock_guard<std::mutex> hold(q->mutex);
        q->items.push_back(ThreadMessage{message, wParam, lParam});
        waker = q->waker;
    }
    q->arrived.notify_all();
    if (waker) waker();
    return true;
}

bool PeekThreadMessage(ThreadMessage& out, UINT first, UINT last, bool remove) {
    Queue& q = CurrentQueue();
    std::lock_guard<std::mutex> hold(q.mutex);
    auto it = FindMessage(q, first, last);
    if (it == q.items.end()) return false;
    out = *it;
    if (remove) q.items.erase(it);
    return true;
}

bool GetThreadMessage(ThreadMessage& out, UINT first, UINT last) {
    Queue& q = CurrentQueue();
    std::unique_lock<std::mutex> hold(q.mutex);
    std::deque<ThreadMessage>::iterator it;
    q.arrived.wait(hold, [&] { return (it = FindMessage(q, first, last)) != q.items.end(); });
    out = *it;
    q.items.erase(it);
    return out.message != WM_QUIT;
}

int WaitThreadMessage(int timeout_ms) {
    Queue& q = CurrentQueue();
    std::unique_lock<std::mutex> hold(q.mutex);
    auto waiting = [&] { return !q.items.empty(); };
    if (timeout_ms < 0) {
        q.arrived.wait(hold, waiting);
        return 0;
    }
    return q.arrived.wait_for(hold, std::chrono::milliseconds(timeout_ms), waiting) ? 0 : 1;
}

}  // namespace platform
