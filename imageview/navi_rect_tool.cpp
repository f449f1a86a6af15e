/*
 * Draws a double outline in the preview around the part the bound window shows, and turns presses
 * and drags into requests to move that part. The owner writes the fractions and calls UpdateRect,
 * which turns them into client pixels for Draw to use. While the whole picture is visible no
 * request is sent.
 */
#include "imageview/navi_rect_tool.h"

#include <cmath>

#include "imageview/image_wnd.h"
#include "platform/window/cursors.h"
#include "ui/controls/control_support.h"

namespace LVCTRL::IMGWND_TOOL {

namespace {
constexpr UINT kCursorCross = 1105;
}

CNaviRectTool::CNaviRectTool() {
    name = "navirect_tool";
    exclusive = 1;
    eventMask = IWT_DRAW | IWT_SCALE_CHANGED | IWT_VIEW_CHANGED | IWT_SET_CURSOR | IWT_LBUTTON | IWT_CLICK | IWT_DRAG;
}

void CNaviRectTool::UpdateRect() {
    CImageWnd* w = imageWnd;
    // The fractions may arrive before the tool is attached or a picture is set; they stay stored,
    // and a later scale or view change computes the outline.
    if (!w || !w->GetDisplayImage()) return;
    const int s = DeviceUnit(w->GetDpiForWindow());
    const float x = float(w->origin_x), y = float(w->origin_y);
    const float width = float(w->visible_width), height = float(w->visible_height);
    const float left = x + std::round(width * fx), top = y + std::round(height * fy);
    const float right = left + std::round(width * fwidth), bottom = top + std::round(height * fheight);
    // Direct2D centres a stroke on its edge. With s = 2 and left = 50 the white line lies at 49
    // and covers 48 to 50, the black one at 47 covers 46 to 48, so they touch without covering the
    // visible part.
    const float half = float(s / 2);
    const float in[4] = {left - half, top - half, right + half, bottom + half};
    for (int i = 0; i < 4; ++i) {
        inner[i] = in[i];
        outer[i] = in[i] + (i < 2 ? -float(s) : float(s));
    }
    w->Repaint(0, 0);
}

void CNaviRectTool::Draw(platform::paint::D2DRenderTarget* dc, int, int, const RECT*, ThemeFontSet*,
                         const ThemeColorTable*) {
    const float s = float(DeviceUnit(imageWnd->GetDpiForWindow()));
    auto& brush = *imageWnd->brush;
    brush.SetColor({1, 1, 1, 1});
    dc->DrawRectangle({inner[0], inner[1], inner[2], inner[3]}, brush, s);
    brush.SetColor({0, 0, 0, 1});
    dc->DrawRectangle({outer[0], outer[1], outer[2], outer[3]}, brush, s);
}

int CNaviRectTool::OnSetCursor(CPoint) {
    imageWnd->SetToolCursor(::LoadCursor(nullptr, MAKEINTRESOURCE(kCursorCross)));
    return 1;
}

void CNaviRectTool::MoveViewTo(CPoint point) {
    CImageWnd* w = imageWnd;
    double ix, iy;
    w->ClientToImage(point.x, point.y, &ix, &iy);
    const float at[2] = {float(ix / w->image_width), float(iy / w->image_height)};
    SendNotice(NOTICE_CENTRE, reinterpret_cast<LPARAM>(at));
}

int CNaviRectTool::OnLButtonDown(UINT, CPoint point) {
    if (!imageWnd->GetDisplayImage()) return 0;
    // The press is claimed even when there is nowhere to move.
    if (!WholeVisible()) MoveViewTo(point);
    return 1;
}

int CNaviRectTool::BeginDrag(UINT, CPoint) { return WholeVisible() ? 0 : 1; }

void CNaviRectTool::OnDrag(UINT, CPoint point) {
    // Tested again because the zoom can change after the drag began.
    if (imageWnd->GetDisplayImage() && !WholeVisible()) MoveViewTo(point);
}

}  // namespace LVCTRL::IMGWND_TOOL
