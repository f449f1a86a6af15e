/*
 * Keeps a client-pixel copy of each hot rectangle, finds the first copy under the pointer, and
 * lets the cursor, click and drawing handlers act on that one index. The copies come from the
 * window's view transform, so scale and view changes rebuild them. An owner that changes hot_rects
 * calls UpdateWindowRects itself, because nothing in the tool watches the list.
 */
#include "imageview/hot_area_tool.h"

#include <cmath>

#include "imageview/image_wnd.h"
#include "platform/window/cursors.h"

namespace LVCTRL::IMGWND_TOOL {

CRect ImageRectToClient(const CImageWnd& wnd, const RECT& r) {
    double l, t, rr, b;
    wnd.ImageToClient(r.left, r.top, &l, &t);
    wnd.ImageToClient(r.right, r.bottom, &rr, &b);
    return CRect(int(std::lround(l)), int(std::lround(t)), int(std::lround(rr)), int(std::lround(b)));
}

CHotAreaTool::CHotAreaTool() {
    name = "hotarea_tool";
    eventMask = IWT_DRAW | IWT_SCALE_CHANGED | IWT_VIEW_CHANGED | IWT_SET_CURSOR | IWT_LBUTTON | IWT_MOUSE_MOVE;
}

void CHotAreaTool::UpdateWindowRects() {
    client_rects.clear();
    if (!imageWnd) return;
    for (const CRect& r : hot_rects) client_rects.push_back(ImageRectToClient(*imageWnd, r));
}

void CHotAreaTool::OnMouseMove(UINT, CPoint point) {
    int64_t index = -1;
    // Where rectangles overlap, the lowest index wins, as the search stops at the first hit.
    for (size_t i = 0; i < client_rects.size() && index < 0; ++i)
        if (client_rects[i].PtInRect(point)) index = int64_t(i);
    // A move that stays in one rectangle, or outside them all, paints nothing.
    if (index == hot_index) return;
    hot_index = index;
    imageWnd->Invalidate(FALSE);
    imageWnd->UpdateWindow();
    if (CImageWnd* linked = imageWnd->linked_wnd; linked && linked->m_hWnd) linked->Invalidate(FALSE);
}

int CHotAreaTool::OnSetCursor(CPoint) {
    if (hot_index < 0) return 0;
    imageWnd->SetToolCursor(::LoadCursor(nullptr, IDC_HAND));
    return 1;
}

int CHotAreaTool::OnLButtonUp(UINT, CPoint) {
    if (hot_index < 0) return 0;
    SendNotice(NOTICE_CLICKED, reinterpret_cast<LPARAM>(&hot_index));
    return 1;
}

void CHotAreaTool::Draw(platform::paint::D2DRenderTarget* dc, int, int, const RECT*, ThemeFontSet*,
                        const ThemeColorTable* colors) {
    if (hot_index < 0 || size_t(hot_index) >= client_rects.size()) return;
    const CRect& r = client_rects[size_t(hot_index)];
    D2D1_COLOR_F lit = colors->data[1];
    // An eighth of the theme colour's opacity lets the picture show through.
    lit.a *= 0.125f;
    imageWnd->brush->SetColor(lit);
    dc->FillRectangle({float(r.left), float(r.top), float(r.right), float(r.bottom)}, *imageWnd->brush);
}

}  // namespace LVCTRL::IMGWND_TOOL
