// What the on-image tools share: the DPI factor of their window, the outline drawn
// twice (a dark wide pass under a light narrow one) so that it shows on any photo,
// a shade of everything but one rectangle, the one-frame preview cycle, and Escape
// handing the tool's owner panel its cancel.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "imageview/image_wnd.h"
#include "platform/paint/d2d_resources.h"

class CMenu;

namespace LVCTRL::IMGWND_TOOL {

// round(DPI / 96) of the window, at least 1.
int DpiFactor(const CImageWnd* wnd);
// round(n * DPI / 96).
int ScaledLength(const CImageWnd* wnd, int n);

// One pass of a two-pass outline: colour slot, its alpha, and the line width.
struct Pass {
    int slot;
    float alpha;
    float width;
};
void SetBrush(CImageWnd* wnd, const ThemeColorTable* colors, int slot, float alpha);
template <typename Shape>
void StrokeTwice(CImageWnd* wnd, const ThemeColorTable* colors, const Pass& wide, const Pass& narrow, Shape draw) {
    for (const Pass& p : {wide, narrow}) {
        SetBrush(wnd, colors, p.slot, p.alpha);
        draw(*wnd->brush, p.width);
    }
}

// The client rectangle with the inner rectangle cut out.
std::shared_ptr<platform::paint::D2DPathGeometry> MakeShade(const D2D1_RECT_F& client, const D2D1_RECT_F& inner);

// Begins, updates and ends a live preview when the window holds a display and a
// source image, so that one frame shows the tool's current state.
void RenderOneFrame(CImageWnd* wnd);

// A panel's slider in the tool's live preview: the end of a scroll ends the preview;
// any other scroll, unless `quiet` (the panel sets its own controls), begins it and
// applies the value.
void PreviewScroll(CImageWnd* wnd, UINT code, bool quiet, const std::function<void()>& apply);
// A panel's value edit: taking the focus begins the preview, losing it ends it, a
// changed value is applied. Whether the code was one of the three.
bool PreviewValueEdit(CImageWnd* wnd, UINT code, const std::function<void()>& apply);

// A tool's context menu at a client point of its window, *menu_open set while it is
// shown; the chosen id, 0 when none.
UINT TrackToolMenu(CImageWnd* wnd, CMenu& menu, POINT point, int* menu_open);

// The context menu of a tool that places marks (red eyes, blemish spots): Apply when
// offered, Reset, and over a mark a separator and Delete.
enum : UINT { MARK_MENU_APPLY = 1, MARK_MENU_RESET = 2, MARK_MENU_DELETE = 3 };
void BuildMarkMenu(CMenu& menu, bool with_apply, bool over_mark);
// That menu at a client point of the tool's window; the chosen id, 0 when none.
UINT TrackMarkMenu(CImageWnd* wnd, POINT point, bool with_apply, bool over_mark, int* menu_open);

// Runs the window's cursor choice again (a modifier key changed a tool's cursor).
void RefreshWindowCursor(CImageWnd* wnd);

// Escape from a tool with nothing under way: its owner panel is done (closes without
// cancelling). Whether the key was Escape and the owner a panel.
bool DoneOnEscape(IImageWndTool* tool, UINT key);

// Escape from a tool: its owner panel cancels (the tool flagged, the panel closed).
// Whether the key was Escape.
bool CancelOnEscape(IImageWndTool* tool, UINT key);

}  // namespace LVCTRL::IMGWND_TOOL

namespace LVCTRL::IMGWND_TOOL {

// The cursor of a round tool: a ring of radius g (a wide pass in theme colour 2 under a
// narrow one in colour 1) with a cross of half-length 7e + 0.5 at its centre when g is at
// least 32e, e the DPI factor (DPI / 96); only the cross when the ring would not fit in
// two thirds of the smaller side of the monitor. The hot spot is the centre.
HCURSOR MakeRingCursor(double g, double e, int monitor_side, const ThemeColorTable* colors);

// A square cursor of premultiplied BGRA pixels drawn by coverage, its hot spot the centre.
struct CursorPixels {
    int side;
    std::vector<uint8_t> pixels;

    explicit CursorPixels(int side) : side(side), pixels(size_t(side) * side * 4, 0) {}
    // Source-over of a colour at a coverage (clamped to 0..1) onto pixel (x, y).
    void Blend(int x, int y, const D2D1_COLOR_F& colour, double coverage);
    HCURSOR Make() const;
};

}  // namespace LVCTRL::IMGWND_TOOL
