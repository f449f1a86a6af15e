// The UI thread's loop: the Qt application (its own high-DPI scaling off: the system
// scales by DPI itself), the queue of posted window messages, messages sent from
// other threads, thread messages posted to the UI thread, nested loops, and the
// application-wide PreTranslateMessage hook.
#pragma once

#include <functional>

#include "platform/window/wnd_types.h"

class QEventLoop;
class CWnd;

namespace platform::window {

// Makes the calling thread the UI thread: creates the Qt application (or adopts one
// that exists), its message queue (platform::PostThreadMessage to this thread is
// delivered through the loop) and the input translation. Once per process.
void InitializeUi(int& argc, char** argv);
// Runs the loop until PostQuitMessage; returns its exit code.
int RunMessageLoop();
// Handles what is waiting (posted messages, input, paints) without waiting.
void PumpMessages();

// Thread messages of the UI thread (hwnd null) that PreTranslateMessage did not eat.
void SetThreadMessageHandler(std::function<void(const MSG&)> handler);
// Runs for every queued message after the window chain's PreTranslateMessage (the
// application's accelerators); TRUE eats the message.
void SetPreTranslateHook(std::function<BOOL(MSG*)> hook);

// The application's main window: the owner of dialogs that name none while no modal
// dialog runs (DialogOwner).
void SetMainWindow(CWnd* wnd);
CWnd* GetMainWindow();

// A nested loop (modal dialogs, popups): Run returns Exit's result, or -1 when the
// application quits first (WM_QUIT, which ends every loop). Messages already queued
// when it starts are handled in it.
class ModalLoop {
public:
    ModalLoop();
    ~ModalLoop();
    int Run();
    void Exit(int result);
    bool IsRunning() const { return running_; }

private:
    QEventLoop* loop_;
    int result_ = 0;
    bool running_ = false;
    bool exit_requested_ = false;
};

}  // namespace platform::window

// Appends a message to the UI thread's queue for the window; from any thread.
// FALSE when the window does not exist. Messages come out in posting order; one
// whose window is gone by then is dropped. Its pointer position (MSG::pt) is the one
// when it was posted, or for a message from another thread when it comes out.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window's WindowProc; from another thread, waits until the UI thread has
// done so. 0 when the window does not exist.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The oldest queued message for the window (hwnd null: any window, or a thread
// message) numbered first..last (0, 0: any), removed with PM_REMOVE. UI thread only.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
// Ends RunMessageLoop (and any nested loop) with the code.
void PostQuitMessage(int exit_code);
BOOL IsWindow(HWND hwnd);
