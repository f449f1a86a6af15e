#include "platform/window/mouse_hook.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform::input {

namespace {

// The lock is held while hooks run, so that once RemoveMouseHook returns the hook
// runs no more (its owner may then be destroyed); it is recursive so that a hook
// may install or remove hooks.
struct Hooks {
    std::recursive_mutex mutex;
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
    std::lock_guard<std::recursive_mutex> hold(h.mutex);
    const int id = h.next_id++;
    h.hooks.insert(h.hooks.begin(), {id, std::move(hook)});
    return id;
}

void RemoveMouseHook(int id) {
    Hooks& h = TheHooks();
    std::lock_guard<std::recursive_mutex> hold(h.mutex);
    std::erase_if(h.hooks, [id](const auto& entry) { return entry.first == id; });
}

void CallMouseHooks(UINT message, POINT screen) {
    Hooks& h = TheHooks();
    std::lock_guard<std::recursive_mutex> hold(h.mutex);
    const std::vector<std::pair<int, MouseHook>> hooks = h.hooks;
    for (const auto& [id, hook] : hooks) {
        const int wanted = id;
        const bool installed = std::any_of(h.hooks.begin(), h.hooks.end(),
                                           [wanted](const auto& entry) { return entry.first == wanted; });
        if (installed) hook(message, screen);  // not removed by a hook before it
    }
}

}  // namespace platform::input
