#include "platform/window/mouse_hook.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform::input {

namespace {

struct Hooks {
    std::mutex mutex;
    std::vector<std::pair<int, MouseHook>> hooks;
    int next_id = 1;
};

Hooks& TheHooks() {
    static Hooks* hooks = new Hooks;
    return *hooks;
}

}  // namespace

int InstallMouseHook(MouseHook hook) {
    Hooks& h = TheHooks();
    std::lock_guard<std::mutex> hold(h.mutex);
    const int id = h.next_id++;
    h.hooks.insert(h.hooks.begin(), {id, std::move(hook)});
    return id;
}

void RemoveMouseHook(int id) {
    Hooks& h = TheHooks();
    std::lock_guard<std::mutex> hold(h.mutex);
    std::erase_if(h.hooks, [id](const auto& entry) { return entry.first == id; });
}

void CallMouseHooks(UINT message, POINT screen) {
    std::vector<std::pair<int, MouseHook>> hooks;
    {
        Hooks& h = TheHooks();
        std::lock_guard<std::mutex> hold(h.mutex);
        hooks = h.hooks;
    }
    for (const auto& [id, hook] : hooks) hook(message, screen);
}

}  // namespace platform::input
