// Processed files reach the batch dialog's window from a task thread in the order they
// were posted, each as a path the handler frees; a window that is gone drops nothing
// that leaks.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <thread>

#include "batch/ui/file_done_poster.h"
#include "platform/window/wnd.h"

namespace {

class Receiver : public CWnd {
public:
    std::vector<std::wstring> paths;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == LVCTRL::WM_LV_BATCH_FILEDONE) {
            paths.push_back(LVCTRL::TakeFileDonePath(lParam));
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(BatchFileDone, PathsArriveInOrderFromATaskThread) {
    Receiver window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, nullptr, WS_POPUP, {0, 0, 20, 20}, nullptr, 0));
    LVCTRL::CBatchFileDonePoster poster(window.m_hWnd);
    std::vector<std::wstring> sent;
    for (int i = 0; i < 200; ++i) sent.push_back(L"/photos/in/IMG_" + std::to_wstring(i) + L".jpg");
    std::thread task([&] {
        for (const std::wstring& path : sent) poster.FileDone(path);
    });
    task.join();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (window.paths.size() < sent.size() && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(window.paths, sent);

    // Posted to a window that is gone: refused, and the path freed by the poster (the
    // sanitizer runs would report a leak).
    const HWND gone = window.m_hWnd;
    window.DestroyWindow();
    LVCTRL::CBatchFileDonePoster late(gone);
    late.FileDone(L"/photos/in/late.jpg");
}

}  // namespace
