// The global right panel in a tall window over the recording application, with the
// blocks whose panel states are set expanded, and pointer input in a widget's pixels.
#pragma once

#include <string>
#include <vector>

#include "editor/panels/right_panel_global.h"
#include "editor/tests/panel_fixture.h"

class RightPanelTest : public PanelTest<CRightPanel_Global> {
protected:
    // The panel states of the navigator and the eight blocks at creation.
    virtual std::vector<int> States() const { return {1, 0, 1, 1, 0, 0, 1, 0, 0}; }

    void SetUp() override {
        const std::vector<int> states = States();
        for (size_t i = 0; i < states.size(); ++i) host.panel_states[i] = states[i];
        Open(320, 1600);
    }
    // A left-button drag in the window through the given points (the first is the press,
    // the last the release).
    static void PointerDrag(CWnd& wnd, const std::vector<QPoint>& points);
};
