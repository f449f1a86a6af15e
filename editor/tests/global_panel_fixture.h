// The global right panel in a window over the recording application, with the ways a
// slider reports a gesture, for the panel suites.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "editor/panels/right_panel_global.h"
#include "editor/tests/fake_editor_host.h"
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

class GlobalPanelTest : public ::testing::Test {
protected:
    FakeEditorHost host;
    LVCTRL::CD2DBaseWnd top;
    CRightPanel_Global panel{&host};

    void SetUp() override {
        platform::window::UseManualTimerClock(true);
        ASSERT_TRUE(top.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, 320, 900}, L"host", nullptr, 0));
        ASSERT_TRUE(panel.Create(&top, 1));
        panel.ShowWindow(SW_SHOW);
        host.log.clear();
    }
    void TearDown() override {
        if (top.m_hWnd) top.DestroyWindow();
        platform::window::UseManualTimerClock(false);
    }
    std::vector<std::string> Steps() const { return host.Entries("step"); }
    std::pair<std::string, std::string> LastRow() const { return LastHistoryRow(host); }
};
