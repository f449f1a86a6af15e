// A host for the controls' message-sequence tests: a top-level framework window at a
// chosen DPI holding the landed recorder, which logs what its children send as
// "HSCROLL code pos", "NOTIFY id code" or "COMMAND id code" (pos: the message's signed
// 16-bit field), and pointer input sent the way Qt delivers it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include "platform/window/tests/window_test_util.h"
#include "ui/framework/d2d_window.h"

namespace ctest {

using wtest::Log;

class Host : public ::testing::Test {
protected:
    LVCTRL::CD2DBaseWnd top;
    wtest::Recorder panel{"panel"};

    // The host at dpi (96 or more), the panel filling it.
    void Open(UINT dpi = 96, SIZE size = {400, 200}) {
        ASSERT_TRUE(top.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, size.cx, size.cy}, L"host", nullptr, 0));
        if (dpi != 96) {
            RECT r{0, 0, size.cx, size.cy};
            top.SendMessage(WM_DPICHANGED, MAKEWPARAM(static_cast<WORD>(dpi), static_cast<WORD>(dpi)),
                            reinterpret_cast<LPARAM>(&r));
        }
        panel.watch = {WM_COMMAND, WM_NOTIFY, WM_HSCROLL, WM_VSCROLL};
        panel.on[WM_COMMAND] = [](WPARAM wp, LPARAM) {
            Log().back() = "COMMAND " + std::to_string(LOWORD(wp)) + " " + std::to_string(HIWORD(wp));
        };
        panel.on[WM_NOTIFY] = [](WPARAM, LPARAM lp) {
            const auto* h = reinterpret_cast<const NMHDR*>(lp);
            Log().back() = "NOTIFY " + std::to_string(h->idFrom) + " " + std::to_string(static_cast<int>(h->code));
        };
        for (UINT m : {WM_HSCROLL, WM_VSCROLL})
            panel.on[m] = [m](WPARAM wp, LPARAM) {
                Log().back() = std::string(m == WM_HSCROLL ? "HSCROLL " : "VSCROLL ") + std::to_string(LOWORD(wp)) +
                               " " + std::to_string(static_cast<short>(HIWORD(wp)));
            };
        ASSERT_TRUE(panel.CreateChild(&top, {0, 0, size.cx, size.cy}, 1));
        Log().clear();
    }
    void TearDown() override {
        if (top.m_hWnd) top.DestroyWindow();
        Log().clear();
    }
};

// Only the entries that start with the prefix (the notifications, without the
// recorder's other lines).
inline std::vector<std::string> Entries(const std::string& prefix = "") {
    std::vector<std::string> out;
    for (const std::string& e : Log())
        if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
}

using Seq = std::vector<std::string>;

}  // namespace ctest
