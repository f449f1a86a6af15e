// The frame of the editor's main window: four thin bars along its edges, each holding an
// edge panel, around a centre area that shows one of several named centre windows. A click
// on a bar pins its panel open or hides it; the pointer resting on the bar of a hidden
// panel shows it for a while (peek) until the pointer has left bar and panel. A pinned
// panel takes space from the centre; a peeking one lies over it (a side panel above the
// centre's own bar).
#pragma once

#include <map>
#include <string>

#include "ui/controls/dockable_panel.h"

namespace LVCTRL {

enum DOCK_BAR_STATE { DOCK_BAR_HIDDEN, DOCK_BAR_PEEK, DOCK_BAR_PINNED };

class CDockableBar : public CD2DBaseWnd {
public:
    static constexpr UINT_PTR kPeekTimer = 100;  // 500 ms

    int edge = DOCK_TOP;
    int state = DOCK_BAR_HIDDEN;
    CWnd* panel = nullptr;  // not owned

    // Visible child "TopBar", "BottomBar", "LeftBar" or "RightBar".
    virtual BOOL Create(CWnd* parent, UINT id, int edge);
    // The previous panel; the new one goes just below the bar in the z-order.
    CWnd* SetPanel(CWnd* panel);
    void ShowPanel();
    void HidePanel();

    void OnMouseEnter(UINT flags, CPoint point) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnTimer(UINT_PTR id) override;

private:
    // The peek stays: a window inside the panel holds the capture, the cursor is over bar
    // or panel, or the panel's edge is being dragged.
    bool PeekHolds();
    void Repaint();
};

class CPanelHost : public CD2DBaseWnd {
public:
    CDockableBar top_bar, bottom_bar, left_bar, right_bar;  // ids 1000-1003
    std::map<std::wstring, CWnd*> center_wnds;
    CWnd* current_center = nullptr;
    int in_relayout = 0;
    int layout_suspended = 0;  // set by the owner around a batch of ShowPanel / HidePanel

    // Window "PanelHost" with the style plus WS_CLIPSIBLINGS | WS_CLIPCHILDREN.
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // The owner's centre windows and edge panels; 0 from the first fails the creation.
    virtual BOOL CreateCenterWnds() { return TRUE; }
    virtual BOOL CreateEdgePanels() { return TRUE; }

    // Registers a centre window under a name (replacing the entry); the first becomes current.
    BOOL AddCenterWnd(CWnd* wnd, const wchar_t* name);
    BOOL ShowCenterWnd(const wchar_t* name);
    // Places bars, panels and the current centre window; guarded against re-entry.
    void RecalcLayout();
    // The bar thickness: 18 pixels at 96 DPI, scaled.
    int BarSize() const;
    // The height of the strip along the bottom of the current centre window (its own bar)
    // that a side panel lying over the centre leaves uncovered; none here.
    virtual int CenterBarHeight() { return 0; }

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

}  // namespace LVCTRL
