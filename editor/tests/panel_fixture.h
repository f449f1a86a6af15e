// An editing panel in a window over the recording application, for the panel suites:
// the window and the panel made by Open, destroyed after each test, the timers on the
// manual clock; and the small helpers the suites share (narrow texts, a slider gesture,
// the history's last row).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "editor/tests/fake_editor_host.h"
#include "platform/window/tests/window_test_util.h"
#include "platform/window/timer_clock.h"
#include "ui/controls/control_support.h"
#include "utils/text_functions.h"

inline std::string Narrow(const std::wstring& text) {
    std::string out;
    WideToUtf8(text, out);
    return out;
}

// A slider gesture exactly as the slider reports one: a first thumb-track at the press,
// one per new position, the end track at the release.
inline void Drag(LVCTRL::CSlider& slider, const std::vector<int>& positions) {
    NotifyParentScroll(&slider, WM_HSCROLL, TB_THUMBTRACK, slider.position);
    for (int p : positions) {
        slider.SetPos(p);
        NotifyParentScroll(&slider, WM_HSCROLL, TB_THUMBTRACK, slider.position);
    }
    NotifyParentScroll(&slider, WM_HSCROLL, TB_ENDTRACK, slider.position);
}

// The text and value text of the history's last row.
inline std::pair<std::string, std::string> LastHistoryRow(const FakeEditorHost& host) {
    std::wstring text, value;
    const ISingleSelectListItem* item = host.history.GetItem(host.history.GetCount() - 1);
    item->GetText(text);
    item->GetValueText(value);
    return {Narrow(text), Narrow(value)};
}

// Public: the tables of cases act on the fixtures through lambdas.
template <class Panel>
class PanelTest : public ::testing::Test {
public:
    FakeEditorHost host;
    LVCTRL::CD2DBaseWnd top;
    Panel panel{&host};

    std::pair<std::string, std::string> LastRow() const { return LastHistoryRow(host); }
    std::vector<std::string> Steps() const { return host.Entries(step_entry); }

    // One gesture's outcome when it began with `rows` history rows: it recorded `steps`,
    // a row each, the last reading `row_texts`, and it began and ended once.
    void ExpectGesture(int64_t rows, const std::vector<std::string>& steps,
                       const std::pair<std::string, std::string>& row_texts, const std::string& name) const {
        EXPECT_EQ(Steps(), steps) << name;
        EXPECT_EQ(host.history.GetCount(), rows + static_cast<int64_t>(steps.size())) << name;
        if (!steps.empty()) {
            EXPECT_EQ(LastRow(), row_texts) << name;
        }
        EXPECT_EQ(host.Entries("begin").size(), 1u) << name;
        EXPECT_EQ(host.Entries("end").size(), 1u) << name;
    }

protected:
    const char* step_entry = "step";  // how the log names a history step of this page

    // The window (width x height at the screen's origin) and the panel in it, laid out,
    // with the focus on the window; the log starts empty.
    void Open(int width, int height) {
        platform::window::UseManualTimerClock(true);
        ASSERT_TRUE(top.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, width, height}, L"host", nullptr, 0));
        ASSERT_TRUE(panel.Create(&top, 1));
        panel.ShowWindow(SW_SHOW);
        wtest::Pump();
        // A value edit that took the focus holds a gesture open until it loses it.
        top.SetFocus();
        wtest::Pump();
        host.log.clear();
    }
    void TearDown() override {
        if (top.m_hWnd) top.DestroyWindow();
        platform::window::UseManualTimerClock(false);
    }
};
