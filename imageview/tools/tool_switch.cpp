/*
 * Turns the on-image tools of the global step on and off, with at most one on at a time when all
 * switching goes through Toggle. Toggle looks the command up in tools_ and calls SwitchOn or
 * SwitchOff, which keep three things in step: the strip's button, the tool's attachment to the
 * image window and the flag in on_. A tool has to be registered with SetTool before its command
 * works. Results leave through the host's RunImageOperation.
 */
#include "imageview/tools/tool_switch.h"

#include "imageview/tools/blemish_tool.h"
#include "imageview/tools/croper.h"
#include "imageview/tools/lens_corrector.h"
#include "imageview/tools/redeye_tool.h"
#include "imageview/tools/straighten_tool.h"
#include "imageview/tools/tool_support.h"

namespace LVCTRL {

bool CGlobalToolSwitch::IsOn(UINT command) const {
    const auto it = on_.find(command);
    return it != on_.end() && it->second != 0;
}

UINT CGlobalToolSwitch::ActiveCommand() const {
    for (const auto& [command, on] : on_)
        if (on) return command;
    return 0;
}

bool CGlobalToolSwitch::Toggle(UINT command) {
    const auto it = tools_.find(command);
    // A command registered with a null tool is refused like an unknown one.
    if (it == tools_.end() || !it->second) return false;
    if (IsOn(command)) SwitchOff(command, it->second);
    else SwitchOn(command, it->second);
    return true;
}

void CGlobalToolSwitch::PressButton(UINT command, int pressed) {
    CToolsPanel* strip = host_->GetToolsPanel();
    if (!strip) return;
    for (size_t i = 0; i < strip->tools.size(); ++i) {
        if (strip->tools[i].command != command) continue;
        const bool is_pressed = strip->pressed_index == int64_t(i);
        // The last argument 0 keeps the strip from sending the command again, which could toggle
        // the tool straight back.
        if (pressed && !is_pressed) strip->SetToolPressed(int64_t(i), 1, 0);
        if (!pressed && is_pressed) strip->SetToolPressed(int64_t(i), 0, 0);
        return;
    }
}

void CGlobalToolSwitch::SwitchOn(UINT command, IImageWndTool* tool) {
    // One tool at a time, as the application's dispatcher switches the others off first.
    if (const UINT other = ActiveCommand(); other && other != command) Toggle(other);
    PressButton(command, 1);
    on_[command] = 1;
    if (command <= ID_LV_TOOL_LENS) host_->ForceSingleView(1);
    if (command == ID_LV_TOOL_REDEYE || command == ID_LV_TOOL_BLEMISH) tool->Reset();
    if (CImageWnd* wnd = host_->GetMainImageWnd()) wnd->AddTool(tool);
}

void CGlobalToolSwitch::SwitchOff(UINT command, IImageWndTool* tool) {
    PressButton(command, 0);
    CImageWnd* wnd = host_->GetMainImageWnd();
    const bool apply = !tool->cancelled;
    switch (command) {
    case ID_LV_TOOL_CROP: {
        if (wnd) wnd->RemoveTool(tool, 1);
        if (wnd) wnd->FlushRescale(0);
        auto* crop = static_cast<IMGWND_TOOL::CCroper*>(tool);
        const RECT& r = crop->crop_rect;
        // A crop covering the whole image changes nothing and starts no operation, for example 0,
        // 0, 4000, 3000 on a 4000 x 3000 image.
        const bool whole = wnd && r.left == 0 && r.top == 0 && r.right == wnd->image_width &&
                           r.bottom == wnd->image_height;
        if (apply && !whole) host_->RunImageOperation(IMGOP_CROP, tool);
        break;
    }
    case ID_LV_TOOL_STRAIGHTEN:
        if (wnd) wnd->FlushRescale(0);
        if (apply && static_cast<IMGWND_TOOL::CStraightenTool*>(tool)->angle != 0)
            host_->RunImageOperation(IMGOP_STRAIGHTEN, tool);
        if (wnd) wnd->RemoveTool(tool, 1);
        break;
    case ID_LV_TOOL_LENS: {
        if (wnd) wnd->FlushRescale(0);
        auto* lens = static_cast<IMGWND_TOOL::CLensCorrector*>(tool);
        // The correction is tested and handed over before Reset, so the host must have read what
        // it needs from the tool by the time RunImageOperation returns.
        if (apply && lens->HasCorrection()) host_->RunImageOperation(IMGOP_LENS, tool);
        tool->Reset();
        if (wnd) wnd->RemoveTool(tool, 1);
        break;
    }
    case ID_LV_TOOL_REDEYE:
    case ID_LV_TOOL_BLEMISH: {
        if (wnd) wnd->RemoveTool(tool, 0);
        const bool any = command == ID_LV_TOOL_REDEYE ? !static_cast<IMGWND_TOOL::CRedeyeTool*>(tool)->eyes.empty()
                                                      : !static_cast<IMGWND_TOOL::CBlemishTool*>(tool)->spots.empty();
        if (apply && any) host_->RunImageOperation(command == ID_LV_TOOL_REDEYE ? IMGOP_REDEYE : IMGOP_BLEMISH, tool);
        else IMGWND_TOOL::RenderOneFrame(wnd);
        break;
    }
    default: if (wnd) wnd->RemoveTool(tool, 1);
    }
    // Cleared last, so IsOn still reports the tool as on while the host runs inside
    // RunImageOperation.
    on_[command] = 0;
    if (command <= ID_LV_TOOL_LENS) host_->ForceSingleView(0);
}

}  // namespace LVCTRL
