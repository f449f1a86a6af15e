// LVCTRL::IMGWND_TOOL::CPairBrushTool ("pair_brush"), the mask brush of the regional
// step: the brush of brush_tool.h with a paint set and an eraser set; holding Alt
// swaps them, Shift paints with the auto mask.
#pragma once

#include "imageview/tools/brush_tool.h"

namespace LVCTRL::IMGWND_TOOL {

class CPairBrushTool : public CBrushTool {
public:
    BRUSHINFO paint_brush;
    BRUSHINFO eraser;

    CPairBrushTool();

    void SelectBrush();
    void SelectEraser();
    void OnModifierKey(BYTE key, int down) override;
};

}  // namespace LVCTRL::IMGWND_TOOL
