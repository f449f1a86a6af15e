/*
 * Collects the pointer's path during a stroke and draws it as a half-transparent preview, leaving
 * the stroke itself to the base brush. A press stores the first point and begins the stroke, moves
 * add points and repaint, and the stroke's end calls Reset, which empties the path. Modifier keys
 * override the chosen mode; OnSetCursor works out the result, tells the owner and rebuilds the
 * cursor, and the key handlers go through it too.
 */
#include "imageview/tools/quick_select_tool.h"

#include <algorithm>
#include <cmath>

#include "imageview/tools/tool_support.h"
#include "platform/window/cursors.h"

namespace LVCTRL::IMGWND_TOOL {

CQuickSelectTool::CQuickSelectTool() {
    name = "quickselect_tool";
    eventMask = 0x2615E74 | 0x30C03;
    settings.feather = 0;
    current = &settings;
    SetPaintCallback(nullptr);
    // Round caps and joins make the thick preview line cover what a round brush would sweep.
    stroke_style_ = std::make_unique<platform::paint::D2DStrokeStyle>(D2D1_STROKE_STYLE_PROPERTIES{
        D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_LINE_JOIN_ROUND, 10.0f,
        D2D1_DASH_STYLE_SOLID, 0.0f});
}

void CQuickSelectTool::AddStrokePoint(POINT client) {
    // Skips a repeat of the latest point, so a press without movement stays a single point and is
    // drawn as a disc.
    if (client.x == last_stroke_point.x && client.y == last_stroke_point.y) return;
    stroke_points.push_back(client);
    last_stroke_point = client;
}

int CQuickSelectTool::ModeForKeys(bool ctrl, bool shift, bool alt) const {
    // The order decides when several keys are held: Ctrl with Shift intersects, Shift with Alt
    // adds.
    if (ctrl) return QUICKSELECT_INTERSECT;
    if (shift) return QUICKSELECT_ADD;
    if (alt) return QUICKSELECT_SUBTRACT;
    return mode;
}

void CQuickSelectTool::Reset() {
    CANVASDATA* d = GetCanvasData();
    // The edit region is set again only after painting or when the canvas is not valid; other
    // resets just clear the path.
    if (imageWnd && (d->painted || !d->canvas.IsValid())) {
        d->painted = 0;
        SetEditRegion(d->edit_region, 1);
    }
    stroke_points.clear();
    // A position no pointer has. Without it, a press exactly where the last stroke ended would be
    // dropped as a repeat.
    last_stroke_point = {INT32_MIN, INT32_MIN};
    if (imageWnd) imageWnd->Repaint(0, 0);
}

void CQuickSelectTool::Attach(CImageWnd* wnd) {
    CBrushTool::Attach(wnd);
    Reset();
}

void CQuickSelectTool::Draw(platform::paint::D2DRenderTarget* dc, int, int, const RECT*, ThemeFontSet*,
                            const ThemeColorTable* colors) {
    if (stroke_points.empty()) return;
    CImageWnd* w = imageWnd;
    const float left = float(w->origin_x), top = float(w->origin_y);
    // Keeps the preview inside the visible image when the brush overlaps its edge.
    dc->PushAxisAlignedClip({left, top, left + float(w->visible_width), top + float(w->visible_height)},
                            D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    SetBrush(w, colors, 5, 0.5f);
    const float r = float(radius * w->scale);
    const auto centre = [](POINT p) { return D2D1_POINT_2F{p.x + 0.5f, p.y + 0.5f}; };
    if (stroke_points.size() == 1) {
        // A dot with a radius below 3 scaled pixels is not drawn; lines have no such limit.
        if (r >= float(ScaledLength(w, 3))) dc->FillEllipse({centre(stroke_points[0]), r, r}, *w->brush);
    } else {
        platform::paint::D2DPathGeometry path;
        std::unique_ptr<platform::paint::D2DGeometrySink> sink;
        if (SUCCEEDED(path.Open(&sink))) {
            sink->BeginFigure(centre(stroke_points[0]), D2D1_FIGURE_BEGIN_HOLLOW);
            for (size_t i = 1; i < stroke_points.size(); ++i) sink->AddLine(centre(stroke_points[i]));
            sink->EndFigure(D2D1_FIGURE_END_OPEN);
            if (SUCCEEDED(sink->Close())) dc->DrawGeometry(path, *w->brush, 2 * r, stroke_style_.get());
        }
    }
    // Reached even when the geometry fails, since Direct2D needs each pushed clip popped.
    dc->PopAxisAlignedClip();
}

int CQuickSelectTool::OnSetCursor(CPoint) {
    if (!imageWnd || imageWnd->right_down) return 0;
    // The mode is frozen during a stroke, so pressing or releasing a key cannot change it halfway.
    if (!stroking) {
        const int next = ModeForKeys(::GetKeyState(VK_CONTROL) < 0, ::GetKeyState(VK_SHIFT) < 0,
                                     ::GetKeyState(VK_MENU) < 0);
        if (next != effective_mode) {
            effective_mode = next;
            SendNotice(QUICKSELECT_NOTICE_MODE, reinterpret_cast<LPARAM>(this));
        }
    }
    HCURSOR old = cursor_;
    cursor_ = CreateBrushCursor();
    imageWnd->SetToolCursor(cursor_);
    if (imageWnd->mouse_inside) ::SetCursor(cursor_);
    // The old cursor is destroyed only after the window has been given the new one.
    if (old && old != cursor_) ::DestroyCursor(old);
    return 1;
}

void CQuickSelectTool::RefreshCursorNow() {
    if (!imageWnd || !imageWnd->m_hWnd) return;
    POINT p = ::GetCursorPos();
    imageWnd->ScreenToClient(&p);
    OnSetCursor(CPoint(p));
}

int CQuickSelectTool::OnLButtonDown(UINT, CPoint point) {
    AddStrokePoint(point);
    BeginStroke(point);
    return 1;
}

void CQuickSelectTool::OnMouseMove(UINT, CPoint point) {
    if (!stroking) return;
    AddStrokePoint(point);
    imageWnd->Repaint(0, 0);
}

int CQuickSelectTool::OnMouseWheel(UINT flags, short delta, CPoint) {
    if (flags & (MK_SHIFT | MK_CONTROL)) return 0;
    // One step per wheel event, whatever the size of delta.
    settings.size = std::clamp(settings.size + (delta > 0 ? 1 : -1), 1, 20);
    UpdateBrushSize();
    SendNotice(BRUSH_NOTICE_SETTINGS, reinterpret_cast<LPARAM>(this));
    return 1;
}

int CQuickSelectTool::OnKeyDown(UINT key, UINT, UINT) {
    // A modifier key changes the mode and the cursor at once.
    RefreshCursorNow();
    if (key != VK_ESCAPE || stroking) return 0;
    // An owner that is not a CSubPanel gives null and is not told, but Escape still counts as
    // handled.
    if (auto* panel = dynamic_cast<CSubPanel*>(ownerWnd)) panel->NotifyParentClose();
    return 1;
}

int CQuickSelectTool::OnKeyUp(UINT, UINT, UINT) {
    // Releasing a key returns to `mode`, unless another modifier is still held.
    RefreshCursorNow();
    return 0;
}

void CQuickSelectTool::OnStrokeEnd() { Reset(); }

}  // namespace LVCTRL::IMGWND_TOOL
