// The regional step's mask brush as the application owns it: the pair brush ("pair_brush",
// paint and erase sets, the paint set current at start) whose live frames are developed by
// the render bridge with the canvas in place of the current mask's region, whose canvas
// follows the current mask, and whose two sets come from and go back to settings.xml.
#pragma once

#include <functional>
#include <memory>

#include "imageview/tools/pair_brush_tool.h"

class CRenderBridge;
struct EDIT_STATE;

namespace LVCTRL {

struct ToolOptions;

class CMaskBrushTool final : public IMGWND_TOOL::CPairBrushTool {
public:
    // The edit state whose current mask the brush paints (null: none, no photo).
    using StateQuery = std::function<const EDIT_STATE*()>;

    CMaskBrushTool(CRenderBridge& bridge, StateQuery state);

    // The paint set and the eraser from the record, each value clamped to its range; the
    // paint set is current afterwards.
    void ApplyOptions(const ToolOptions& options);
    void StoreOptions(ToolOptions& options) const;

    // While the brush is on a window: when its canvas holds another region than the
    // current mask's, the canvas becomes that mask's region (re-rendered on request).
    // Nothing without a current mask. True when the region is the stroke just recorded
    // from the canvas: the window shows it already, and without `rerender` its
    // full-quality frame follows once the view has been still.
    bool SyncToCurrentMask(bool rerender);

    // Attached to a window of the display area, the brush renders the photo as the area
    // does, and its canvas starts from the current mask's region.
    void Attach(CImageWnd* wnd) override;
    void Detach() override;
    void OnStrokeBegin(POINT image_point) override;
    void OnStrokeEnd() override;

private:
    CRenderBridge& bridge_;
    StateQuery state_;
    // The region the canvas was made from, held so that its address is never reused by
    // another region while the canvas refers to it.
    std::shared_ptr<CSelectedRegion> bound_;
};

}  // namespace LVCTRL
