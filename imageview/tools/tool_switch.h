// The toggle commands of the global step's on-image tools (215 crop ... 219 blemish).
// Switching a tool on presses its button in the tools panel and attaches it to the
// main image window; switching it off releases the button, detaches the tool and,
// unless it was cancelled and when it holds a change, hands its result to the
// application as an image operation. The application implements IToolSwitchHost.
#pragma once

#include <map>

#include "imageview/image_wnd.h"
#include "imageview/tools/tool_commands.h"
#include "imageview/tools/tools_panel.h"

namespace LVCTRL {

// The image operations the tools' commands end in.
enum : int { IMGOP_CROP = 6, IMGOP_STRAIGHTEN = 7, IMGOP_LENS = 8, IMGOP_REDEYE = 9, IMGOP_BLEMISH = 10 };

class IToolSwitchHost {
public:
    virtual ~IToolSwitchHost() = default;
    virtual CImageWnd* GetMainImageWnd() = 0;
    virtual CToolsPanel* GetToolsPanel() = 0;
    // Runs image operation `operation` on the worker with what it reads of `tool`.
    virtual void RunImageOperation(int operation, IImageWndTool* tool) = 0;
    // Crop, straighten and lens show the single view without tags while they are on.
    virtual void ForceSingleView(int /*on*/) {}
};

class CGlobalToolSwitch {
public:
    explicit CGlobalToolSwitch(IToolSwitchHost* host) : host_(host) {}

    void SetTool(UINT command, IImageWndTool* tool) { tools_[command] = tool; }
    // Switches the command's tool on or off; false for a command it does not know.
    bool Toggle(UINT command);
    bool IsOn(UINT command) const;
    // The command of the tool that is on, 0 when none.
    UINT ActiveCommand() const;

private:
    void SwitchOn(UINT command, IImageWndTool* tool);
    void SwitchOff(UINT command, IImageWndTool* tool);
    void PressButton(UINT command, int pressed);

    IToolSwitchHost* host_;
    std::map<UINT, IImageWndTool*> tools_;
    std::map<UINT, int> on_;
};

}  // namespace LVCTRL
