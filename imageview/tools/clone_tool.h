// LVCTRL::IMGWND_TOOL::CCloneTool ("clone_tool") paints pixels taken from another
// place of the photo: Ctrl and a click pick the source point, then the brush paints
// and every painted pixel receives the content found at the same offset from the
// source point as the stroke has from its anchor. The preview shows a masked copy;
// when a stroke ends the owner applies it (ApplyStroke) as a clone or a heal, and the
// tool empties its canvas, so every stroke is one edit step.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "imageview/tools/brush_tool.h"

namespace LVCTRL::IMGWND_TOOL {

enum : int { CLONE_MODE_CLONE = 0, CLONE_MODE_HEAL = 1 };
// What ApplyStroke did.
enum class CloneResult { Nothing, Cloned, Healed, HealFellBackToClone };

class CCloneTool : public CBrushTool {
public:
    BRUSHINFO settings;          // size 30, feather 20, flow 100, opacity 100
    POINT source{-1, -1};        // image pixel; (-1, -1) none
    POINT anchor{INT32_MIN, INT32_MIN};  // the image pixel that corresponds to the source; none
    POINT source_cursor{-10, -10};       // client point where the source of the pixel under the pointer lies
    int32_t aligned = 1;
    int32_t mode = CLONE_MODE_CLONE;
    int32_t picking = 0;  // Ctrl held: a click sets the source
    HCURSOR pick_cursor = nullptr;  // shared resource cursor
    // Shows a message key to the user (an information box unless replaced).
    std::function<void(const wchar_t* key)> show_message;
    // The heal that fell back to a clone has been reported once.
    int heal_fallback_told = 0;

    CCloneTool();

    bool HasSource() const;
    bool HasAnchor() const { return anchor.x != INT32_MIN; }
    // Applies the painted canvas to `photo` (the photo the canvas was painted over)
    // into `out`, which holds a copy of it: a clone copies the photo at
    // p + (source - anchor) into every painted pixel p by the canvas's weight; a heal
    // blends that content into its surroundings, and falls back to the clone when the
    // healing engine cannot take the shape (the user is told once per tool). Only
    // pixels inside `changed` (image coordinates, when given) are written; it is
    // empty when nothing was.
    CloneResult ApplyStroke(const CImageDataInfo& photo, CImageDataInfo& out, RECT* changed = nullptr);
    // The same on `image` itself.
    CloneResult ApplyStroke(CImageDataInfo& image);

    // The preview's paint callback: a masked copy through the window's render function.
    static int PaintCallback(CBrushTool* tool, CImageDataInfo* target, CImageDataInfo* source,
                             CSelectedRegion* canvas, int x, int y);

    void OnImageSet() override;
    void Draw(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
              const ThemeColorTable* colors) override;
    int OnSetCursor(CPoint point) override;
    int OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnDrag(UINT flags, CPoint point) override;
    void OnStrokeBegin(POINT image_point) override;
    void OnStrokeEnd() override;
    void OnModifierKey(BYTE key, int down) override;

private:
    // The source cursor for an image point (rounded from a client point first).
    void UpdateSourceCursor(double image_x, double image_y);
    void UpdateSourceCursorFromClient(CPoint client);
    // The source cursor follows the pointer; the mark is painted again at its old and new
    // places only, so that a stroke's frames stay the only other paints.
    void MoveSourceCursor(CPoint client);
    // Empties the canvas after a stroke where it was painted; false when it must be
    // made anew (another size, or an edit region).
    bool ClearPaintedCanvas(CANVASDATA& d);

    std::mutex scratch_lock_;
    CImageDataInfo scratch_;  // the source's size and format, kept between calls
};

}  // namespace LVCTRL::IMGWND_TOOL
