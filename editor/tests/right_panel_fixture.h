// The global right panel in a tall window over the recording application, with the
// blocks whose panel states are set expanded, and pointer input in a widget's pixels.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "editor/panels/right_panel_global.h"
#include "editor/tests/fake_editor_host.h"
#include "platform/window/tests/window_test_util.h"
#include "platform/window/timer_clock.h"

class RightPanelTest : public ::testing::Test {
protected:
    FakeEditorHost host;
    LVCTRL::CD2DBaseWnd top;
    CRightPanel_Global panel{&host};

    // The panel states of the navigator and the eight blocks at creation.
    virtual std::vector<int> States() const { return {1, 0, 1, 1, 0, 0, 1, 0, 0}; }

    void SetUp() override {
        platform::window::UseManualTimerClock(true);
        const std::vector<int> states = States();
        for (size_t i = 0; i < states.size(); ++i) host.panel_states[i] = states[i];
        ASSERT_TRUE(top.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, 320, 1600}, L"host", nullptr, 0));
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
    std::vector<std::string> Steps() const { return host.Entries("step"); }
    // The text and value text of the history's last row.
    std::pair<std::string, std::string> LastRow() const;
    // A left-button drag in the window through the given points (the first is the press,
    // the last the release).
    static void PointerDrag(CWnd& wnd, const std::vector<QPoint>& points);
};
