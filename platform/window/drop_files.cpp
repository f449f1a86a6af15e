/*
 * Keeps the paths and point of each live drop in a mutex-guarded map, keyed by a handle that is
 * the record's own address. MakeDropHandle adds a record, the queries look it up and DragFinish
 * erases it; handles are looked up, not dereferenced.
 */
#include "platform/window/drop_files.h"

#include <algorithm>
#include <cwchar>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

struct DropData {
    std::vector<std::wstring> paths;
    POINT point;
};

std::mutex g_mutex;
std::unordered_map<HDROP, std::unique_ptr<DropData>> g_drops;

// The caller must hold g_mutex for as long as it uses the result: DragFinish frees the record
// under the same lock.
DropData* Find(HDROP drop) {
    auto it = g_drops.find(drop);
    return it == g_drops.end() ? nullptr : it->second.get();
}

}  // namespace

namespace platform::window {

HDROP MakeDropHandle(std::vector<std::wstring> paths, POINT point) {
    auto data = std::make_unique<DropData>(DropData{std::move(paths), point});
    HDROP handle = reinterpret_cast<HDROP>(data.get());
    std::lock_guard<std::mutex> hold(g_mutex);
    g_drops[handle] = std::move(data);
    return handle;
}

}  // namespace platform::window

UINT DragQueryFile(HDROP drop, UINT index, wchar_t* buffer, UINT size) {
    std::lock_guard<std::mutex> hold(g_mutex);
    const DropData* data = Find(drop);
    if (!data) return 0;
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(data->paths.size());
    if (index >= data->paths.size()) return 0;
    const std::wstring& path = data->paths[index];
    if (!buffer) return static_cast<UINT>(path.size());
    if (size == 0) return 0;
    // Leaves room for the terminator: size 4 and a 10-character name copy 3. Size 0 must return
    // earlier, as size - 1 would wrap.
    const size_t n = std::min<size_t>(path.size(), size - 1);
    std::wmemcpy(buffer, path.data(), n);
    buffer[n] = 0;
    return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
    std::lock_guard<std::mutex> hold(g_mutex);
    const DropData* data = Find(drop);
    if (!data || !point) return FALSE;
    *point = data->point;
    return TRUE;
}

void DragFinish(HDROP drop) {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_drops.erase(drop);
}
