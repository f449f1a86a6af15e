// The global right panel in a window over the recording application, for the panel suites.
#pragma once

#include <string>
#include <vector>

#include "editor/panels/right_panel_global.h"
#include "editor/tests/panel_fixture.h"

class GlobalPanelTest : public PanelTest<CRightPanel_Global> {
protected:
    void SetUp() override { Open(320, 900); }
};
