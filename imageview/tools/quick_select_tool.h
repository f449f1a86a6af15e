// LVCTRL::IMGWND_TOOL::CQuickSelectTool ("quickselect_tool") makes a regional mask from
// brush strokes: the user paints over part of an object with a hard brush, and when
// the stroke ends the owner selects every pixel whose colour lies within a tolerance
// of the colours under the stroke and adds it to, subtracts it from or intersects it
// with the edited mask. The tool paints the canvas (no paint callback) and draws the
// stroke's path; the selection is the owner's, from the canvas and these settings.
#pragma once

#include <memory>
#include <vector>

#include "imageview/tools/brush_tool.h"
#include "platform/paint/d2d_resources.h"

namespace LVCTRL::IMGWND_TOOL {

enum : int { QUICKSELECT_ADD = 0, QUICKSELECT_SUBTRACT = 1, QUICKSELECT_INTERSECT = 2 };
enum : int { QUICKSELECT_COMPARE_BOTH = 0, QUICKSELECT_COMPARE_LUMINANCE = 1, QUICKSELECT_COMPARE_COLOR = 2 };
// Sent when a held modifier key changed the mode of the next stroke.
constexpr int QUICKSELECT_NOTICE_MODE = 106;

class CQuickSelectTool : public CBrushTool {
public:
    std::vector<POINT> stroke_points;  // client points as the mouse reported them
    POINT last_stroke_point{INT32_MIN, INT32_MIN};
    int32_t mode = QUICKSELECT_ADD;
    int32_t effective_mode = QUICKSELECT_ADD;  // the mode, or the one a held modifier key chooses
    BRUSHINFO settings;  // size 20 (used in 1..20), feather 0
    int32_t compare_mode = QUICKSELECT_COMPARE_BOTH;
    int32_t tolerance = 20;  // 0..100
    int32_t opacity = 100;   // 1..100, the strength of the selected pixels
    int32_t contiguous = 1;

    CQuickSelectTool();

    // A point equal to the last one is ignored.
    void AddStrokePoint(POINT client);
    // The mode a modifier key state chooses: intersect with Ctrl, add with Shift,
    // subtract with Alt, else the panel's mode.
    int ModeForKeys(bool ctrl, bool shift, bool alt) const;

    void Reset() override;
    void Attach(CImageWnd* wnd) override;
    void Draw(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
              const ThemeColorTable* colors) override;
    int OnSetCursor(CPoint point) override;
    int OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    int OnMouseWheel(UINT flags, short delta, CPoint point) override;
    int OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    int OnKeyUp(UINT key, UINT repeat, UINT flags) override;
    void OnStrokeEnd() override;
    // The mode and the cursor again at once, for the pointer where it is now.
    void RefreshCursorNow();

private:
    std::unique_ptr<platform::paint::D2DStrokeStyle> stroke_style_;
};

}  // namespace LVCTRL::IMGWND_TOOL
