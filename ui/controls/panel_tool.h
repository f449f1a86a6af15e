// What an option panel knows of the on-image tool it edits: the flag its Cancel
// command sets. Every image-window tool is one (imageview's IImageWndTool).
#pragma once

namespace LVCTRL {

class IPanelTool {
public:
    virtual ~IPanelTool() = default;
    int cancelled = 0;  // set by a panel that cancels; reset when the tool is attached
};

}  // namespace LVCTRL
