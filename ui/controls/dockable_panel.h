// The edge panels of the panel host: each holds several pages (content windows) of which
// one shows at a time, and a resizable one can be made wider or taller by dragging its
// inner edge, within its limits. After every change of its size or visibility it asks the
// host to lay out again (NM_LV_BAR_CHANGED). The three-part page stacks fixed panels at
// its top and bottom around a scrolling accordion.
#pragma once

#include <vector>

#include "ui/controls/no_scroll_panel_host.h"
#include "ui/controls/scroll_wnd.h"

namespace LVCTRL {

enum DOCK_EDGE { DOCK_TOP, DOCK_BOTTOM, DOCK_LEFT, DOCK_RIGHT };

class CDockablePanelChild;

// The bracket along the inner edge of a top or bottom bar or panel: a line p thick, m0
// from the inner edge (the bottom when inner_at_bottom), from k to cx - k, with ticks at
// both ends reaching to the inner edge.
void FillEdgeBracket(platform::paint::D2DRenderTarget* dc, platform::paint::D2DSolidColorBrush& brush, int cx, int cy,
                     bool inner_at_bottom, int m0, int p, int k);

class CDockablePanel : public CD2DBaseWnd {
public:
    int edge = DOCK_TOP;
    int resizable = 0;
    int dragging = 0;  // the inner edge is being dragged (the bar reads it)
    POINT press_point{0, 0};
    std::vector<CDockablePanelChild*> children;  // owned by the derived panel
    int current = -1;
    UINT next_child_id = 1000;
    // Limits: min_track and max_track of the base, in 96-DPI pixels (width for a side
    // panel, height for a top or bottom one).

    // Hidden child named and numbered after the edge ("TopPanel" 1004 .. "RightPanel" 1007),
    // GetDefaultSize across.
    virtual BOOL Create(CWnd* parent, int edge, int resizable);
    // The width (side panels) or height at the font set's DPI.
    virtual int GetDefaultSize(ThemeFontSet* font_set);

    // The strip along the inner edge that can be dragged, in client coordinates.
    void GetEdgeRect(RECT* rect);
    // Shows page index (created on first use, ids from 1000), hiding the current one; -1
    // shows none; an index past the pages changes nothing. Returns the current index.
    int ShowChild(int index);
    // After a DPI change: a resizable panel scales its size (within its limits), a fixed one
    // takes its default size for the new DPI.
    void RescaleForDpi(ThemeFontSet* previous);
    // Along the inner axis: the size, its scaled limits.
    int MinSize(ThemeFontSet* fs) const;
    int MaxSize(ThemeFontSet* fs) const;
    bool Horizontal() const { return edge == DOCK_LEFT || edge == DOCK_RIGHT; }

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

protected:
    BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnCaptureChanged(CWnd* wnd) override;
    void OnShowWindow(BOOL show, UINT status) override;
    void OnWindowPosChanged(WINDOWPOS* pos) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    void EndDrag();
    void NotifyChanged();
};

// A page of an edge panel: it fits itself into the panel, leaving the inner edge free.
class CDockablePanelChild : public CD2DBaseWnd {
public:
    virtual BOOL Create(CWnd* parent, UINT id) = 0;
    // Each time the panel shows this page.
    virtual void OnActivate() {}
    void FitToPanel();
};

// A page of three parts: fixed panels at the top (id 1000) and bottom (1001), a
// scrolling accordion between (1002).
class CDockablePanelChild_3Part : public CDockablePanelChild {
public:
    CNoScrollPanelHost top_part;
    CNoScrollPanelHost bottom_part;
    CScrollAccordionPanelHost middle_part;

    CDockablePanelChild_3Part(int left_side, int persistent_hint)
        : top_part(left_side), bottom_part(left_side), middle_part(left_side, persistent_hint) {}

    // Hidden child "DockablePanelChild" over the parent's client area.
    BOOL Create(CWnd* parent, UINT id) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void OnCreated(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void PlaceMiddle();
};

}  // namespace LVCTRL
