// The global step's switched tools, each with its option panel as its owner, under its
// command and name: the one list that every holder of these tools builds from. A holder
// may put its own subclass in the red-eye and blemish slots (the editor hears of every
// edit to their marks that way).
#pragma once

#include <string>

#include "imageview/tools/blemish_panel.h"
#include "imageview/tools/crop_panel.h"
#include "imageview/tools/lens_panel.h"
#include "imageview/tools/redeye_panel.h"
#include "imageview/tools/straighten_panel.h"
#include "imageview/tools/tool_switch.h"

namespace LVCTRL {

template <class RedeyeTool = IMGWND_TOOL::CRedeyeTool, class BlemishTool = IMGWND_TOOL::CBlemishTool,
          class RedeyePanel = CRedeyePanel, class BlemishPanel = CBlemishPanel>
struct GlobalTools {
    IMGWND_TOOL::CCroper crop;
    IMGWND_TOOL::CStraightenTool straighten;
    IMGWND_TOOL::CLensCorrector lens;
    RedeyeTool redeye;
    BlemishTool blemish;
    CCropPanel crop_panel;
    CStraightenPanel straighten_panel;
    CLensCorrectorPanel lens_panel;
    RedeyePanel redeye_panel;
    BlemishPanel blemish_panel;

    GlobalTools() {
        ForEach([](UINT, const char*, auto& tool, auto& panel) {
            panel.tool = &tool;
            tool.ownerWnd = &panel;
        });
    }
    // The panels point at the tools and the tools at the panels.
    GlobalTools(const GlobalTools&) = delete;
    GlobalTools& operator=(const GlobalTools&) = delete;

    // f(command, name, tool, panel) for each tool, in command order.
    template <class F>
    void ForEach(F&& f) {
        f(ID_LV_TOOL_CROP, "crop", crop, crop_panel);
        f(ID_LV_TOOL_STRAIGHTEN, "straighten", straighten, straighten_panel);
        f(ID_LV_TOOL_LENS, "lens", lens, lens_panel);
        f(ID_LV_TOOL_REDEYE, "redeye", redeye, redeye_panel);
        f(ID_LV_TOOL_BLEMISH, "blemish", blemish, blemish_panel);
    }

    // Every tool into the switch under its command.
    void AddTo(CGlobalToolSwitch& toggles) {
        ForEach([&](UINT command, const char*, auto& tool, auto&) { toggles.SetTool(command, &tool); });
    }

    // The option panel of the command's tool; null for any other command.
    CSubPanel* PanelOf(UINT command) {
        CSubPanel* found = nullptr;
        ForEach([&](UINT c, const char*, auto&, auto& panel) {
            if (c == command) found = &panel;
        });
        return found;
    }

    // The command of the tool with the name; 0 for any other name.
    UINT CommandOf(const std::string& name) {
        UINT found = 0;
        ForEach([&](UINT c, const char* n, auto&, auto&) {
            if (name == n) found = c;
        });
        return found;
    }
};

}  // namespace LVCTRL
