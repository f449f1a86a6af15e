#include "platform/window/ui_loop.h"

#include <QApplication>
#include <QEventLoop>
#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/thread/message_queue.h"
#include "platform/thread/system_info.h"
#include "platform/window/control_style.h"
#include "platform/window/wnd_internal.h"

namespace platform::window {

namespace {

const QEvent::Type kWake = static_cast<QEvent::Type>(QEvent::User + 0x4C56);

// A message sent from another thread, answered on the UI thread.
struct SentCall {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    LRESULT result = 0;
};

struct Queued {
    MSG msg;
    std::shared_ptr<SentCall> sent;  // null for posted messages
    // Posted by another thread: the pointer position is the UI thread's to read, so the
    // message takes it when it comes out of the queue.
    bool cursor_pending = false;
};

// A message as it comes out of the queue.
MSG Unqueued(const Queued& q) {
    MSG msg = q.msg;
    if (q.cursor_pending) msg.pt = LastCursorPos();
    return msg;
}

struct Loop {
    std::mutex mutex;
    std::deque<Queued> queue;
    std::atomic<bool> wake_pending{false};
    QObject* pump = nullptr;
    std::function<void(const MSG&)> thread_handler;
    std::function<BOOL(MSG*)> pretranslate;
};

Loop& TheLoop() {
    static Loop* loop = new Loop;
    return *loop;
}

void Wake() {
    Loop& l = TheLoop();
    if (l.pump && !l.wake_pending.exchange(true)) QCoreApplication::postEvent(l.pump, new QEvent(kWake));
}

void Drain();

// Receives the wake-ups (its only events of a user type). It does not read the event: the
// posting thread made it, and Qt's queue, which hands it over, is not instrumented for the
// thread sanitizer.
class Pump : public QObject {
protected:
    void customEvent(QEvent*) override { Drain(); }
};

class InputFilter : public QObject {
protected:
    bool eventFilter(QObject* receiver, QEvent* e) override { return WindowEvents::FilterInput(receiver, e); }
};

bool Matches(const MSG& m, HWND hwnd, UINT first, UINT last) {
    return (!hwnd || m.hwnd == hwnd) && ((first == 0 && last == 0) || (m.message >= first && m.message <= last));
}

void HandleThreadMessage(MSG& msg) {
    if (msg.message == WM_QUIT) {
        QCoreApplication::exit(static_cast<int>(msg.wParam));
        return;
    }
    if (AppPreTranslate(&msg)) return;
    if (TheLoop().thread_handler) TheLoop().thread_handler(msg);
}

// Sent messages first, then thread messages, then the posted messages that were
// waiting when the loop woke (newer ones wait for the next turn, so a window that
// keeps posting does not starve input and painting).
void Drain() {
    Loop& l = TheLoop();
    l.wake_pending = false;
    for (;;) {
        std::shared_ptr<SentCall> call;
        MSG msg{};
        {
            std::lock_guard<std::mutex> hold(l.mutex);
            auto it = std::find_if(l.queue.begin(), l.queue.end(), [](const Queued& q) { return q.sent != nullptr; });
            if (it == l.queue.end()) break;
            call = it->sent;
            msg = it->msg;
            l.queue.erase(it);
        }
        const LRESULT r = ::SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
        std::lock_guard<std::mutex> hold(call->mutex);
        call->result = r;
        call->done = true;
        call->done_cv.notify_all();
    }
    platform::ThreadMessage tm;
    while (platform::PeekThreadMessage(tm, 0, 0, true)) {
        MSG msg{nullptr, tm.message, tm.wParam, tm.lParam, MessageTime(), LastCursorPos()};
        HandleThreadMessage(msg);
    }
    size_t count;
    {
        std::lock_guard<std::mutex> hold(l.mutex);
        count = l.queue.size();
    }
    for (size_t i = 0; i < count; ++i) {
        Queued q;
        {
            std::lock_guard<std::mutex> hold(l.mutex);
            if (l.queue.empty()) break;
            q = l.queue.front();
            l.queue.pop_front();
        }
        if (q.sent) {
            // Arrived meanwhile: answer it in the next turn, which comes at once.
            std::lock_guard<std::mutex> hold(l.mutex);
            l.queue.push_front(q);
            break;
        }
        MSG msg = Unqueued(q);
        if (LookupWindow(msg.hwnd)) WindowEvents::DispatchQueued(msg);
    }
    std::lock_guard<std::mutex> hold(l.mutex);
    if (!l.queue.empty()) Wake();
}

}  // namespace

bool IsUiThread() {
    const DWORD ui = platform::GetUiThreadId();
    return ui != 0 && ui == platform::GetCurrentThreadId();
}

void EnsureUi() {
    if (!qApp) {
        static int argc = 1;
        static char name[] = "lumivue";
        static char* argv[] = {name, nullptr};
        InitializeUi(argc, argv);
    }
}

DWORD MessageTime() {
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

bool AppPreTranslate(MSG* msg) {
    const auto& hook = TheLoop().pretranslate;
    return hook && hook(msg);
}

void DropQueuedMessages(HWND hwnd) {
    Loop& l = TheLoop();
    std::lock_guard<std::mutex> hold(l.mutex);
    std::erase_if(l.queue, [hwnd](const Queued& q) { return q.msg.hwnd == hwnd && !q.sent; });
}

void InitializeUi(int& argc, char** argv) {
    Loop& l = TheLoop();
    if (l.pump) return;
    // The system's own DPI logic scales; Qt must not scale a second time.
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    if (!qApp) new QApplication(argc, argv);
    // Qt took the whole locale from the environment: numbers keep '.' in files and edits.
    setlocale(LC_NUMERIC, "C");
    InstallControlStyle();
    platform::RecordUiThread();
    platform::CreateMessageQueue();
    platform::SetMessageQueueWaker(Wake);
    l.pump = new Pump;
    qApp->installEventFilter(new InputFilter);
    QObject::connect(qApp, &QApplication::focusChanged, [](QWidget* old_widget, QWidget* now) {
        WindowEvents::FocusChanged(old_widget, now);
    });
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState state) {
        WindowEvents::ApplicationActive(state == Qt::ApplicationActive);
    });
}

int RunMessageLoop() {
    EnsureUi();
    return QApplication::exec();
}

void PumpMessages() {
    EnsureUi();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

namespace {
HWND g_main_window = nullptr;
}

void SetMainWindow(CWnd* wnd) { g_main_window = wnd ? wnd->m_hWnd : nullptr; }
CWnd* GetMainWindow() { return LookupWindow(g_main_window); }

void SetThreadMessageHandler(std::function<void(const MSG&)> handler) {
    TheLoop().thread_handler = std::move(handler);
}

void SetPreTranslateHook(std::function<BOOL(MSG*)> hook) { TheLoop().pretranslate = std::move(hook); }

ModalLoop::ModalLoop() : loop_(new QEventLoop) {}
ModalLoop::~ModalLoop() { delete loop_; }

int ModalLoop::Run() {
    if (running_) return result_;
    running_ = true;
    if (!exit_requested_) {
        // The loop that was handling messages waits for this one: the messages it had not
        // reached yet are this loop's to handle.
        Wake();
        loop_->exec(QEventLoop::DialogExec);
    }
    running_ = false;
    // Not ended by Exit: the application quits (WM_QUIT).
    const int result = exit_requested_ ? result_ : -1;
    exit_requested_ = false;
    return result;
}

void ModalLoop::Exit(int result) {
    result_ = result;
    exit_requested_ = true;
    loop_->exit(result);
}

}  // namespace platform::window

using namespace platform::window;

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!LookupWindow(hwnd)) return FALSE;
    const bool ui = IsUiThread();
    const MSG msg{hwnd, message, wParam, lParam, MessageTime(), ui ? LastCursorPos() : POINT{}};
    Loop& l = TheLoop();
    {
        std::lock_guard<std::mutex> hold(l.mutex);
        l.queue.push_back({msg, nullptr, !ui});
    }
    Wake();
    return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsUiThread() || platform::GetUiThreadId() == 0) {
        CWnd* wnd = LookupWindow(hwnd);
        return wnd ? WindowEvents::Deliver(wnd, message, wParam, lParam) : 0;
    }
    if (!LookupWindow(hwnd)) return 0;
    auto call = std::make_shared<SentCall>();
    Loop& l = TheLoop();
    {
        std::lock_guard<std::mutex> hold(l.mutex);
        l.queue.push_back({MSG{hwnd, message, wParam, lParam, MessageTime(), POINT{}}, call, true});
    }
    Wake();
    std::unique_lock<std::mutex> wait(call->mutex);
    call->done_cv.wait(wait, [&] { return call->done; });
    return call->result;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
    Loop& l = TheLoop();
    {
        std::lock_guard<std::mutex> hold(l.mutex);
        for (auto it = l.queue.begin(); it != l.queue.end(); ++it) {
            if (it->sent || !Matches(it->msg, hwnd, first, last)) continue;
            if (msg) *msg = Unqueued(*it);
            if (remove & PM_REMOVE) l.queue.erase(it);
            return TRUE;
        }
    }
    if (hwnd) return FALSE;
    platform::ThreadMessage tm;
    if (!platform::PeekThreadMessage(tm, first, last, (remove & PM_REMOVE) != 0)) return FALSE;
    if (msg) *msg = MSG{nullptr, tm.message, tm.wParam, tm.lParam, MessageTime(), LastCursorPos()};
    return TRUE;
}

void PostQuitMessage(int exit_code) {
    platform::PostThreadMessage(platform::GetCurrentThreadId(), WM_QUIT, static_cast<WPARAM>(exit_code), 0);
}
