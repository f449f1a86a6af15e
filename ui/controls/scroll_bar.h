// The slim scroll bars of the panel hosts: a pill-shaped thumb on a plain track, without
// arrows, dragged, paged by pressing the track (repeating every 100 ms) and moved by the
// wheel; and the filler that stands where a host has no bar. The bar reports to its
// parent with WM_VSCROLL (sides 0, 1) or WM_HSCROLL (sides 2, 3): wParam = (low 16 bits
// of the position) << 16 | SB_THUMBTRACK or SB_ENDSCROLL, lParam = the bar's window.
// The field wraps beyond 65535: receivers read the bar's `position`.
#pragma once

#include <memory>

#include "platform/window/wheel_notches.h"
#include "ui/framework/d2d_window.h"

namespace LVCTRL {

class CNoArrowScrollBar : public CD2DBaseWnd {
public:
    static constexpr UINT_PTR kRepeatTimer = 100;  // paging while the track is held, 100 ms
    static constexpr UINT_PTR kWheelTimer = 101;   // the end of wheel scrolling, 500 ms

    int side = 0;  // the owner's edge: 0 left, 1 right (vertical), 2 top, 3 bottom (horizontal)
    int minimum = 0;
    int total = 1;     // the scrolled range, at least 1
    int page = 1;      // the visible part, 1 .. total
    int position = 0;  // the first visible unit, 0 .. total - page
    int min_thumb_length = 1;
    float scale = 1.0f;  // pixels per unit
    float thumb_length = 1.0f;
    float thumb_offset = 0.0f;  // from the track's start
    bool tracking = false;      // pressed on the bar, the mouse captured
    bool dragging_thumb = false;
    float grab_offset = 0.0f;

    CNoArrowScrollBar();

    // Window name "ScrollBar".
    virtual BOOL Create(int side, const RECT& rect, CWnd* parent, UINT id);
    // total and page at least 1, the page at most the total; the position kept within
    // 0 .. total - page. 1 without doing anything when nothing changes; 0 without a window;
    // else the metrics are recomputed, SB_THUMBTRACK with the position goes to the parent
    // and the bar repaints.
    int SetScrollRange(int minimum, int total, int page);
    // The position within the range; a changed one is reported (SB_THUMBTRACK) and drawn.
    int SetScrollPos(int position);

    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnCaptureChanged(CWnd* wnd) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;

private:
    bool Vertical() const { return side < 2; }
    void UpdateMetrics();
    // The pointer's coordinate along the track, from a client point or the cursor.
    float Along(CPoint point) const { return static_cast<float>(Vertical() ? point.y : point.x); }
    float CursorAlong() const;
    void Notify(UINT code);
    void EndTracking();
    platform::window::WheelNotches wheel_;  // whole notches, from touchpads too
};

// Fills the strip along one edge of a host where a scroll bar would be.
class CScrollBarPlaceHolder : public CD2DBaseWnd {
public:
    int side = 0;  // as the scroll bar's
    std::shared_ptr<platform::paint::D2DBitmapBrush> checker_brush;

    // Window name "ScrollBarPlaceHolder", control id 0xFFFF, docked at once.
    virtual BOOL Create(int side, CWnd* parent);
    // Along the side of the parent's client area, the scroll bars' thickness wide.
    void DockToParentEdge();

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void DiscardDeviceResources() override;
    void OnMonitorProfileChanged(CWICColorContext* monitor_context) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

private:
    int checker_unit_ = 0;
};

}  // namespace LVCTRL
