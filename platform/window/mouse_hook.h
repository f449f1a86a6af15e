// A process-wide hook that sees every pointer message of every window before the
// window does, with the pointer's screen position (Linux has no system-wide pointer
// hook; the window layer calls the hooks for the input of this process's windows).
// Qt-free: the shared utilities install hooks here.
#pragma once

#include <functional>

#include "platform/base/win_types.h"
#include "platform/window/wnd_constants.h"

namespace platform::input {

// message: WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP and the other button messages.
using MouseHook = std::function<void(UINT message, POINT screen)>;

// Hooks run on the thread that handles the input (the UI thread), newest first;
// a hook must return at once. Returns the hook's id (never 0).
int InstallMouseHook(MouseHook hook);
// Once this returns, the hook no longer runs (a call in progress on another
// thread is waited for).
void RemoveMouseHook(int id);
void CallMouseHooks(UINT message, POINT screen);

}  // namespace platform::input
