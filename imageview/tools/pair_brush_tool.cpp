/*
 * Keeps two brush sets in one tool and switches by pointing `current` at one of them, then
 * updating the brush size and sending the owner a settings notice.
 */
#include "imageview/tools/pair_brush_tool.h"

namespace LVCTRL::IMGWND_TOOL {

CPairBrushTool::CPairBrushTool() {
    name = "pair_brush";
    eventMask = 0x2615E74 | IWT_TIMER;
    eraser.erase = 1;
    current = &paint_brush;
    apply_in_preview = 0;
}

void CPairBrushTool::SelectBrush() {
    current = &paint_brush;
    UpdateBrushSize();
    SendNotice(BRUSH_NOTICE_SETTINGS, reinterpret_cast<LPARAM>(this));
}

void CPairBrushTool::SelectEraser() {
    current = &eraser;
    UpdateBrushSize();
    SendNotice(BRUSH_NOTICE_SETTINGS, reinterpret_cast<LPARAM>(this));
}

void CPairBrushTool::OnModifierKey(BYTE key, int down) {
    if (key == VK_SHIFT) {
        // Only Shift goes on to the base class; Alt is used up here, and other keys are ignored.
        CBrushTool::OnModifierKey(key, down);
    } else if (key == VK_MENU) {
        // Held Alt swaps to the other set; releasing it swaps back.
        if (current == &paint_brush) SelectEraser();
        else SelectBrush();
    }
}

}  // namespace LVCTRL::IMGWND_TOOL
