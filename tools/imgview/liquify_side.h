// imgview's liquify tool: what the application will do with it (switch it on from the
// tools panel's liquify button with its option panel below, apply the working image when
// it closes without Cancel, undo and redo strokes), with two buttons standing in for the
// application's Undo and Redo, the tool's state for scripts and its pictures.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "imageview/tools/liquify_panel.h"
#include "imageview/tools/tool_commands.h"
#include "ui/controls/buttons.h"
#include "ui/controls/window_dump.h"

class CGalleryPage;
namespace LVCTRL {
class CToolsPanel;
}

class LiquifySide {
public:
    LVCTRL::IMGWND_TOOL::CLiquifyTool tool;
    LVCTRL::CLiquifyPanel panel;
    LVCTRL::CTextPushButton undo, redo;  // "liquify_undo", "liquify_redo"
    int on = 0, applied = 0;

    // The stand-in buttons as children of the page; names them through `name`.
    bool Create(CWnd* page, LVCTRL::CImageWnd* image, LVCTRL::CToolsPanel* strip,
                const std::function<void(CWnd*, std::string)>& name);
    void Layout(int cx, int cy, int row);
    // Switches the tool on or off (the button's command); an Undo or Redo button's command
    // goes to the tool. False for other commands.
    bool Command(UINT id);
    // modified, stroke_number, changed_pixels (the working image against the opened one),
    // opened (1 when they are equal), the changed area in percent of the image window
    // (changed_left ... changed_bottom), brush_radius, mode, applied.
    std::vector<std::pair<std::string, LVCTRL::StateValue>> State() const;
    // A stroke across the photo, the pointer over it and the brush ring showing.
    void PrepareShot();

private:
    LVCTRL::CImageWnd* image_ = nullptr;
    LVCTRL::CToolsPanel* strip_ = nullptr;
    CImageDataInfo opened_;
};
