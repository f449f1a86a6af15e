// The process-wide table of window handles. Numbers are never reused, so a
// message to a window that is gone finds nothing and is dropped.
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "platform/window/ui_loop.h"
#include "platform/window/wnd_internal.h"

namespace platform::window {

namespace {

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<uintptr_t, CWnd*> windows;
    std::unordered_map<const CWnd*, HWND> handles;
    // Starts above 0, which means no window, and above small special values such as HWND_BOTTOM
    // (1). Handles run 0x10000, 0x10004, 0x10008.
    uintptr_t next = 0x10000;
};

HandleTable& Table() {
    // Never deleted, so windows destroyed during static destruction at exit still find the table
    // and its mutex.
    static HandleTable* table = new HandleTable;
    return *table;
}

}  // namespace

HWND RegisterWindowHandle(CWnd* wnd) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    const uintptr_t h = t.next;
    t.next += 4;
    // Both maps change under one lock, so a lookup from another thread never sees a window in only
    // one direction.
    t.windows[h] = wnd;
    t.handles[wnd] = reinterpret_cast<HWND>(h);
    return reinterpret_cast<HWND>(h);
}

void UnregisterWindowHandle(HWND hwnd) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    auto it = t.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == t.windows.end()) return;
    // Must come before the next erase, which invalidates the iterator this key is read from.
    t.handles.erase(it->second);
    t.windows.erase(it);
}

HWND HandleOf(const CWnd* wnd) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    // The pointer serves only as a key and is not dereferenced.
    auto it = t.handles.find(wnd);
    return it == t.handles.end() ? nullptr : it->second;
}

CWnd* LookupWindow(HWND hwnd) {
    if (!hwnd) return nullptr;
    HandleTable& t = Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    auto it = t.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == t.windows.end() ? nullptr : it->second;
}

}  // namespace platform::window

BOOL IsWindow(HWND hwnd) { return platform::window::LookupWindow(hwnd) ? TRUE : FALSE; }
