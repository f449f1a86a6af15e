/*
 * Copies or heals image pixels from a picked source point into what the brush painted. A Ctrl
 * press picks the source; a stroke's press point becomes the anchor, and source minus anchor is
 * the offset at which pixels are read. During the stroke PaintCallback previews the result on a
 * scratch image, and ApplyStroke writes the final pixels from the canvas. ApplyStroke has to run
 * before OnStrokeEnd empties the canvas for the next stroke. A new image or a new source drops the
 * anchor.
 */
#include "imageview/tools/clone_tool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "develop/healing_apply.h"
#include "develop/healing_data.h"
#include "imageprocess/copy_blend.h"
#include "imageprocess/mask_ops.h"
#include "imageview/tools/tool_support.h"
#include "platform/window/cursors.h"
#include "ui/framework/message_box.h"
#include "utils/dictionary.h"

namespace LVCTRL::IMGWND_TOOL {

CCloneTool::CCloneTool() {
    // The brush base reads its settings through current, so pointing it at this tool's own set
    // makes size 30 and feather 20 the starting values.
    name = "clone_tool";
    eventMask = 0x2615E74 | 0x1A0003;
    settings.size = 30;
    settings.feather = 20;
    current = &settings;
    rerender_after_stroke = 0;
    SetPaintCallback(&CCloneTool::PaintCallback);
    pick_cursor = ::LoadCursor(nullptr, MAKEINTRESOURCE(1105));
    show_message = [](const wchar_t* key) {
        ShowMessageBox(localization::dictionary::LookupText(key), MB_OK | MB_ICONINFORMATION, nullptr);
    };
}

// The upper bounds are exclusive: in an image 800 wide, x 799 is a source and 800 is not.
bool CCloneTool::HasSource() const {
    return imageWnd && source.x >= 0 && source.y >= 0 && source.x < imageWnd->image_width &&
           source.y < imageWnd->image_height;
}

// ---- applying a stroke ----

CloneResult CCloneTool::ApplyStroke(const CImageDataInfo& photo, CImageDataInfo& out, RECT* changed) {
    // Cleared first, so a caller that gets Nothing, or a stroke with no painted pixels, sees an
    // empty rectangle.
    if (changed) *changed = RECT{0, 0, 0, 0};
    const CSelectedRegion& canvas = GetCanvasData()->canvas;
    if (!canvas.IsValid() || !HasAnchor() || source.x < 0 || !photo.IsValid(true) || !out.IsValid(true) ||
        out.width != photo.width || out.height != photo.height)
        return CloneResult::Nothing;
    // With source (500, 300) and anchor (200, 100) the offset is (300, 200), so the painted pixel
    // (210, 120) reads from (510, 320).
    const int dx = source.x - anchor.x, dy = source.y - anchor.y;
    // The canvas covers the photo; the work covers what the stroke painted.
    const IntRect painted = RegionContentBounds(canvas);
    const int left = canvas.x + painted.left, top = canvas.y + painted.top;
    const int width = painted.right - painted.left, height = painted.bottom - painted.top;
    if (mode == CLONE_MODE_HEAL) {
        // Healing gets a mask cut down to the painted part but placed at its image position. An
        // empty canvas gives a 1 x 1 region instead, as there is no painted rectangle to copy.
        CSelectedRegion trimmed;
        const bool shaped = width > 0 ? trimmed.Create(left, top, width, height) &&
                                            ImageProcess::CopyImageRect(canvas.mask, trimmed.mask, 0, 0, painted.left,
                                                                        painted.top, width, height)
                                      : trimmed.Create(canvas.x, canvas.y, 1, 1);
        if (shaped) {
            auto data = ImageProcess::PrepareHealingData(trimmed, nullptr);
            if (data && !data->items.empty() && ImageProcess::ApplyHealing(out, photo, &photo, dx, dy, data.get())) {
                if (changed) *changed = RECT{left, top, left + width, top + height};
                return CloneResult::Healed;
            }
        }
    }
    // Reached in clone mode, and in heal mode when the trimmed mask, the healing data or the
    // healing itself failed. The canvas serves as the mask, so only painted pixels take the
    // source's values.
    if (width > 0) {
        ImageProcess::CopyImageRectMasked(photo, out, left, top, left + dx, top + dy, width, height, &canvas);
        if (changed) *changed = RECT{left, top, left + width, top + height};
    }
    if (mode != CLONE_MODE_HEAL) return CloneResult::Cloned;
    // The flag keeps the message to the first fallback; later ones are reported by the return
    // value alone.
    if (!heal_fallback_told) {
        heal_fallback_told = 1;
        if (show_message) show_message(L"IDS_IWT_HEAL_FELL_BACK");
    }
    return CloneResult::HealFellBackToClone;
}

CloneResult CCloneTool::ApplyStroke(CImageDataInfo& image) {
    // Reads come from a copy: the source and the painted area may overlap.
    CImageDataInfo original;
    original.CopyFrom(image);
    if (!original.IsValid(true)) return CloneResult::Nothing;
    return ApplyStroke(original, image);
}

// ---- preview ----

int CCloneTool::PaintCallback(CBrushTool* brush, CImageDataInfo* target, CImageDataInfo* source_image,
                              CSelectedRegion* canvas, int x, int y) {
    auto* tool = static_cast<CCloneTool*>(brush);
    CImageWnd* w = tool->imageWnd;
    if (!w || !source_image || !source_image->IsValid(true) || !tool->HasAnchor()) return 0;
    // The stroke thread and the window's render thread share one scratch image. The lock is held
    // until the target is rendered, because RenderPhoto still reads from scratch.
    std::lock_guard<std::mutex> hold(tool->scratch_lock_);
    CImageDataInfo& scratch = tool->scratch_;
    if (!scratch.Create(source_image->width, source_image->height, source_image->channels,
                        source_image->bytes_per_channel))
        return 0;
    // While the window is reduced, the source image and canvas are at display scale, so both
    // points are scaled too. At 0.25, source (1000, 400) and anchor (600, 400) become (250, 100)
    // and (150, 100), an offset of 100 pixels. At scale 1 and above they stay in image pixels.
    const double k = std::min(1.0, w->scale);
    POINT from = tool->source, to = tool->anchor;
    if (k < 1) {
        from = {int32_t(std::lrint(from.x * k)), int32_t(std::lrint(from.y * k))};
        to = {int32_t(std::lrint(to.x * k)), int32_t(std::lrint(to.y * k))};
    }
    const int m = tool->render_margin;
    // Scratch is filled only in the target's rectangle widened by twice the margin and clipped to
    // the image. With x 100 and m 8 it starts at 84; with x 10 it starts at 0.
    const int left = std::max(0, x - 2 * m), top = std::max(0, y - 2 * m);
    const int right = std::min(source_image->width, x + target->width + 2 * m);
    const int bottom = std::min(source_image->height, y + target->height + 2 * m);
    if (right <= left || bottom <= top) return 0;
    ImageProcess::CopyImageRect(*source_image, scratch, left, top, left, top, right - left, bottom - top);
    // Reads from the untouched source image, not from scratch, so overlapping source and painted
    // areas do not feed on themselves. Heal mode previews as a plain clone too; healing happens
    // only in ApplyStroke.
    ImageProcess::CopyImageRectMasked(*source_image, scratch, left, top, left + from.x - to.x, top + from.y - to.y,
                                      right - left, bottom - top, canvas);
    // Without a photo render function the cloned pixels are shown as they are.
    if (tool->RenderPhoto(target, &scratch, k, x, y)) return 1;
    return ImageProcess::CopyImageRect(scratch, *target, 0, 0, x, y, target->width, target->height) ? 1 : 0;
}

// ---- source cursor and mark ----

void CCloneTool::UpdateSourceCursor(double image_x, double image_y) {
    if (!imageWnd || !HasAnchor()) return;
    double cx = 0, cy = 0;
    // The mark keeps the pointer's distance from the anchor: a pointer 10 pixels right of the
    // anchor puts it 10 image pixels right of the source.
    imageWnd->ImageToClient(source.x + image_x - anchor.x, source.y + image_y - anchor.y, &cx, &cy);
    source_cursor = {int32_t(std::lrint(cx)), int32_t(std::lrint(cy))};
}

void CCloneTool::UpdateSourceCursorFromClient(CPoint client) {
    if (!imageWnd) return;
    double ix = 0, iy = 0;
    imageWnd->ClientToImage(client.x, client.y, &ix, &iy);
    UpdateSourceCursor(std::nearbyint(ix), std::nearbyint(iy));
}

void CCloneTool::MoveSourceCursor(CPoint client) {
    const POINT before = source_cursor;
    UpdateSourceCursorFromClient(client);
    // Without an anchor the cursor position does not change, so this return covers that case as
    // well as moves within one client pixel.
    if (!imageWnd || !imageWnd->m_hWnd || (before.x == source_cursor.x && before.y == source_cursor.y)) return;
    // The arms' reach and the wide pass's half width (Draw), and a pixel for smoothing.
    const int reach = int(std::ceil(DpiFactor(imageWnd) * 11.5)) + 1;
    // The old place is invalidated as well as the new one, or the previous mark would stay on
    // screen.
    for (const POINT at : {before, source_cursor}) {
        const RECT mark{at.x - reach, at.y - reach, at.x + reach + 1, at.y + reach + 1};
        imageWnd->InvalidateRect(&mark, FALSE);
    }
}

void CCloneTool::Draw(platform::paint::D2DRenderTarget* dc, int, int, const RECT*, ThemeFontSet*,
                      const ThemeColorTable* colors) {
    if (!imageWnd->mouse_inside || picking || source.x < 0) return;
    D2D1_POINT_2F at;
    // Before an anchor exists, and between unaligned strokes, the next stroke will start reading
    // at the source itself, so the mark rests there. The 0.5 puts it at the pixel's centre.
    // Otherwise it follows the pointer.
    if (!stroking && (!aligned || !HasAnchor())) {
        double cx = 0, cy = 0;
        imageWnd->ImageToClient(source.x + 0.5, source.y + 0.5, &cx, &cy);
        at = {float(cx), float(cy)};
    } else {
        if (!HasAnchor()) return;
        at = {float(source_cursor.x), float(source_cursor.y)};
    }
    // A ring with a cross: the place the brush copies from.
    const float k = float(DpiFactor(imageWnd)), r = 6 * k, arm = 10 * k;
    StrokeTwice(imageWnd, colors, {0, 0.6f, 3 * k}, {1, 1.0f, k}, [&](auto& b, float width) {
        dc->DrawEllipse(D2D1_ELLIPSE{at, r, r}, b, width);
        dc->DrawLine({at.x - arm, at.y}, {at.x - r, at.y}, b, width);
        dc->DrawLine({at.x + r, at.y}, {at.x + arm, at.y}, b, width);
        dc->DrawLine({at.x, at.y - arm}, {at.x, at.y - r}, b, width);
        dc->DrawLine({at.x, at.y + r}, {at.x, at.y + arm}, b, width);
    });
}

// ---- protocol ----

void CCloneTool::OnImageSet() {
    CBrushTool::OnImageSet();
    // Both points are coordinates in the previous image, so they are reset to their unset values.
    source = {-1, -1};
    anchor = {INT32_MIN, INT32_MIN};
}

int CCloneTool::OnSetCursor(CPoint point) {
    if (!picking) return CBrushTool::OnSetCursor(point);
    imageWnd->SetToolCursor(pick_cursor);
    return 1;
}

int CCloneTool::OnLButtonDown(UINT, CPoint point) {
    // Must come before the test of picking, which OnModifierKey changes when Ctrl goes down or up.
    PollModifierKeys();
    if (picking) {
        double ix = 0, iy = 0;
        imageWnd->ClientToImage(point.x, point.y, &ix, &iy);
        // The bounds are tested after rounding: in an image 800 wide, 799.7 becomes 800 and is
        // refused. A refused pick leaves the previous source in place.
        const double px = std::nearbyint(ix), py = std::nearbyint(iy);
        if (px < 0 || py < 0 || px >= imageWnd->image_width || py >= imageWnd->image_height) {
            if (show_message) show_message(L"IDS_IWT_CLONE_INVALID_SOURCE");
            return 0;
        }
        source = {int32_t(px), int32_t(py)};
        // Dropping the anchor makes the next stroke set a new offset, even in aligned mode.
        anchor = {INT32_MIN, INT32_MIN};
        imageWnd->Repaint(0, 0);
        return 1;
    }
    if (!HasSource()) {
        if (show_message) show_message(L"IDS_IWT_CLONE_NO_SOURCE");
        return 0;
    }
    BeginStroke(point);
    return 1;
}

void CCloneTool::OnMouseMove(UINT, CPoint point) {
    if (source.x < 0) return;
    MoveSourceCursor(point);
}

void CCloneTool::OnDrag(UINT, CPoint point) { MoveSourceCursor(point); }

void CCloneTool::OnStrokeBegin(POINT image_point) {
    // Take source (500, 300) and strokes starting at (200, 100) and then (260, 100). Aligned keeps
    // the first anchor, so the second stroke reads from (560, 300); unaligned anchors again and
    // reads from (500, 300).
    if (!HasAnchor() || !aligned) anchor = image_point;
    UpdateSourceCursor(image_point.x, image_point.y);
}

void CCloneTool::OnStrokeEnd() {
    CANVASDATA* d = GetCanvasData();
    // A valid canvas whose painted flag is already 0 is left as it is. Otherwise it is emptied in
    // place, or rebuilt from the edit region when that is not possible.
    if (!d->painted && d->canvas.IsValid()) return;
    d->painted = 0;
    if (!ClearPaintedCanvas(*d)) SetEditRegion(d->edit_region, 0);
}

bool CCloneTool::ClearPaintedCanvas(CANVASDATA& d) {
    // A new canvas for the whole photo after every stroke cost as much as applying
    // the stroke: the painted part of this one is cleared instead.
    CImageDataInfo& mask = d.canvas.mask;
    // Zeroing is right only for a canvas that starts out empty and matches the image. With an edit
    // region the canvas must go back to that region's mask, so false sends the caller to
    // SetEditRegion.
    if (d.edit_region || !d.canvas.IsValid() || !imageWnd || d.canvas.x != 0 || d.canvas.y != 0 ||
        mask.width != imageWnd->image_width || mask.height != imageWnd->image_height)
        return false;
    const IntRect painted = RegionContentBounds(d.canvas);
    // Mask pixels are 16 bits, hence two bytes each. Clearing goes row by row through GetPixelPtr,
    // so it touches only the painted columns.
    for (int y = painted.top; y < painted.bottom; ++y)
        std::memset(mask.GetPixelPtr(painted.left, y), 0, size_t(painted.right - painted.left) * 2);
    // The display copy is a scaled copy of the canvas: empty too.
    CImageDataInfo& shown = d.display_canvas.mask;
    if (d.display_canvas.IsValid())
        for (int y = 0; y < shown.height; ++y) std::memset(shown.GetPixelPtr(0, y), 0, size_t(shown.width) * 2);
    return true;
}

void CCloneTool::OnModifierKey(BYTE key, int down) {
    if (key != VK_CONTROL) return;
    // Set before the window checks, so a Ctrl press with the pointer outside still counts for the
    // next click.
    picking = down;
    if (!imageWnd || !imageWnd->mouse_inside) return;
    if (down) {
        imageWnd->SetToolCursor(pick_cursor);
        ::SetCursor(pick_cursor);
        // Draw skips the source mark while picking, so a repaint takes it off the screen.
        imageWnd->Repaint(0, 0);
    } else {
        // With picking already 0, this call takes the brush's branch and restores its cursor;
        // SetCursor then shows it without waiting for the mouse to move.
        OnSetCursor(CPoint(0, 0));
        ::SetCursor(cursor_);
    }
}

}  // namespace LVCTRL::IMGWND_TOOL
