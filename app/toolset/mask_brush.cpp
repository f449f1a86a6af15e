// The application's mask brush; see mask_brush.h.
#include "app/toolset/mask_brush.h"

#include "app/render/render_bridge.h"
#include "app/settings/settings_record.h"
#include "editor/edit_state.h"
#include "imageview/display_area.h"
#include "imageview/tools/tool_support.h"

namespace LVCTRL {

namespace {

using IMGWND_TOOL::CBrushTool;

// How long the view stays still before the full-quality frame of a recorded stroke, as
// after a zoom or a scroll.
constexpr UINT kStillMs = 250;

CBrushTool::BRUSHINFO ToBrush(const BrushSettings& s, int32_t erase, int32_t opacity) {
    CBrushTool::BRUSHINFO b;
    b.size = s.size;
    b.feather = s.feather;
    b.flow = s.flow;
    b.opacity = opacity;
    b.auto_mask = s.autoMask ? 1 : 0;
    b.erase = erase;
    return b;
}

BrushSettings FromBrush(const CBrushTool::BRUSHINFO& b, int opacity) {
    return {b.size, b.feather, b.flow, opacity, b.auto_mask != 0};
}

}  // namespace

CMaskBrushTool::CMaskBrushTool(CRenderBridge& bridge, StateQuery state) : bridge_(bridge), state_(std::move(state)) {
    eventMask |= IWT_TIMER;
    SetPaintCallback([this](CBrushTool* tool, CImageDataInfo* target, CImageDataInfo* source, CSelectedRegion* canvas,
                            int x, int y) -> int {
        const CImageWnd* wnd = tool->imageWnd;
        if (!target || !source || !wnd) return 0;
        return bridge_.RenderMaskBrushPreview(*target, *source, canvas, wnd->scale, x, y) ? 1 : 0;
    });
    current = &paint_brush;  // the eraser is off at start
    // A recorded stroke re-renders the main view through the document's change; OnStrokeEnd
    // renders only when nothing was recorded.
    rerender_after_stroke = 0;
}

void CMaskBrushTool::ApplyOptions(const ToolOptions& options) {
    paint_brush = ToBrush(options.maskBrush, 0, options.maskBrush.opacity);
    // The eraser's opacity is not stored: it keeps its own.
    eraser = ToBrush(options.maskEraser, 1, eraser.opacity);
    current = &paint_brush;
    UpdateBrushSize();
}

void CMaskBrushTool::StoreOptions(ToolOptions& options) const {
    options.maskBrush = FromBrush(paint_brush, paint_brush.opacity);
    options.maskEraser = FromBrush(eraser, options.maskEraser.opacity);
}

bool CMaskBrushTool::SyncToCurrentMask(bool rerender) {
    if (!imageWnd || !state_) return false;
    const EDIT_STATE* state = state_();
    const MASK_ITEM* mask = state ? state->FindMask(state->current_mask) : nullptr;
    if (!mask) return false;
    CANVASDATA* canvas = GetCanvasData();
    if (!canvas || (canvas->canvas.IsValid() && canvas->edit_region == mask->region.get())) return false;
    bound_ = mask->region;
    bool shown = false;
    if (IsCanvasCopy(mask->region)) {
        // The stroke just recorded: the canvas already holds this region. The display
        // canvas takes the copy the main view renders with, so the next stroke's frames
        // match the pixels around them.
        const double scale = imageWnd->scale;
        std::shared_ptr<const CSelectedRegion> scaled =
            imageWnd->reduced ? bridge_.ScaledRegion(mask->number, mask->region, scale) : nullptr;
        AdoptEditRegion(bound_.get(), scaled.get());
        if (rerender) IMGWND_TOOL::RenderOneFrame(imageWnd);
        else if (imageWnd->m_hWnd) imageWnd->SetTimer(IDT_IMGWND_RERENDER, kStillMs);
        shown = true;
    } else {
        SetEditRegion(bound_.get(), rerender ? 1 : 0);
    }
    canvas->painted = 0;
    return shown;
}

void CMaskBrushTool::OnStrokeBegin(POINT image_point) {
    CPairBrushTool::OnStrokeBegin(image_point);
    // A full-quality frame due now would draw the view without the canvas over what the
    // stroke paints; the stroke's end renders or asks for one again.
    if (imageWnd && imageWnd->m_hWnd) imageWnd->KillTimer(IDT_IMGWND_RERENDER);
}

void CMaskBrushTool::OnStrokeEnd() {
    CPairBrushTool::OnStrokeEnd();
    // Not recorded (no mask, no memory): the view drops the stroke's live frames.
    const CANVASDATA* canvas = GetCanvasData();
    if (imageWnd && !(canvas && canvas->edit_region == bound_.get() && IsCanvasCopy(bound_)))
        IMGWND_TOOL::RenderOneFrame(imageWnd);
}

void CMaskBrushTool::Attach(CImageWnd* wnd) {
    // The editor's image windows render through their display area.
    if (auto* area = wnd ? dynamic_cast<CImageDisplayArea*>(wnd->GetParent()) : nullptr)
        render_function = area->render_callback;
    CPairBrushTool::Attach(wnd);
    bound_.reset();
    SyncToCurrentMask(true);
    UpdateBrushSize();
}

void CMaskBrushTool::Detach() {
    CPairBrushTool::Detach();
    bound_.reset();
}

}  // namespace LVCTRL
