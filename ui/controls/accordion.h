// The accordion of the editing panels: titled sections, each a title bar (a triangle, the
// title, optionally an on/off switch) over a collapsible part holding one sub-panel, in a
// host that keeps them stacked. Heights travel upwards by notifications in the same turn:
// sub-panel -> collapsible part (NM_LV_SIZE_CHANGED) -> title panel (NM_LV_EXPANDED) ->
// host (NM_LV_TITLE_EXPANDED), which moves the sections below and resizes itself, and its
// own size notification reaches the scroll window around it.
#pragma once

#include <memory>
#include <vector>

#include "ui/controls/fixed_height_panel.h"
#include "ui/controls/split_line.h"
#include "ui/controls/subpanel.h"

namespace LVCTRL {

// The part under a title: open (as high as its sub-panel) or closed (zero height).
class CCollapsibleWnd : public CD2DBaseWnd {
public:
    CSplitLine line;
    int current = -1;
    std::vector<CSubPanel*> children;  // not owned
    int collapsed = 1;
    int in_layout = 0;  // the part resizes its child itself: the child's notification is ignored

    // Visible child "CollapsibleWnd", id 1000, across the parent at y, zero high; 0 when
    // the parent has no window.
    virtual BOOL Create(int y, CWnd* parent);
    // Creates the sub-panel inside (again when already there); the first becomes current
    // for good, later ones stay hidden and disabled. Its index, or -1.
    int AddChild(CSubPanel* panel);
    void Expand();
    void Collapse();
    CSubPanel* CurrentChild() const;

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;

protected:
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void NotifyParent(UINT code);
};

// One section: the title bar and its collapsible part.
class CAccordionTitlePanel : public CFixedHeightPanel {
public:
    int title_hover = 0, title_pressed = 0, switch_pressed = 0;
    int has_switch = 0;
    int switch_on = 1;
    int switch_hover = 0;
    RECT title_rect{}, text_rect{};
    RECT triangle{};  // position and size
    RECT switch_rect{};
    CTextLayoutCache title_layout;
    CCollapsibleWnd part;

    CAccordionTitlePanel(int left_side, int has_switch);

    // Visible child across the parent, metric 10 high at y, with the title as window text;
    // 0 when the parent has no window.
    virtual BOOL CreateTitle(int y, const wchar_t* title, CWnd* parent, UINT id);
    void SetSwitch(int on, int notify);
    // The part at metric 10; the panel as high as title and part.
    void FitToContent();

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    void GetToolTipText(UINT id) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnCaptureChanged(CWnd* wnd) override;

private:
    void RepaintTitle();
};

// Sections stacked one below the other, as high as all of them; section i has id 1000 + i.
class CAccordionPanelHost : public CFixedHeightPanel {
public:
    std::vector<std::unique_ptr<CAccordionTitlePanel>> sections;

    explicit CAccordionPanelHost(int left_side = 0) { this->left_side = left_side; }

    // Puts the sub-panel into a new section (or the given title panel, made with new; the
    // host owns it from here on) at the bottom, open. Its index, or -1 (stack unchanged).
    int AddPanel(CSubPanel* panel, const wchar_t* title, int has_switch, CAccordionTitlePanel* title_panel = nullptr);
    int GetPanelsHeight() const;
    // The sections after `index` (all for a negative one) one below the other; the host
    // as high as the stack.
    void RestackFrom(int index);

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    void DestroyChildren() override;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

}  // namespace LVCTRL
