// A viewport on one tall content window with a slim vertical scroll bar at the left or
// right: it follows every height change of the content, keeps a short empty tail below
// it, shows thin hint strips at the top and bottom while there is more content above or
// below, and scrolls for a wheel turned anywhere over the content (unless a focused
// slider or value edit inside takes the wheel first).
#pragma once

#include "ui/controls/accordion.h"
#include "ui/controls/scroll_bar.h"

namespace LVCTRL {

class CScrollWnd_HintWnd : public CD2DBaseWnd {
public:
    int top = 0;
    int arrow = 1;

    // Hidden child "TopWnd" or "BottomWnd" at x, 0, width wide and 6 pixels (scaled) high.
    virtual BOOL Create(int x, int width, int top, CWnd* parent, UINT id);
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
};

class CScrollWnd_TailWnd : public CD2DBaseWnd {
public:
    // Visible child "TailWnd" at x, 0, width wide and 2 x metric 5 high.
    virtual BOOL Create(int x, int width, CWnd* parent, UINT id);
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
};

class CScrollWnd : public CD2DBaseWnd {
public:
    int bar_left = 0;
    CNoArrowScrollBar scroll_bar;         // id 1004: holds the position
    CFixedHeightPanel* content = nullptr;  // id 1003, not owned
    CScrollWnd_HintWnd top_hint, bottom_hint;  // ids 1000, 1001
    CScrollWnd_TailWnd tail;                   // id 1002
    int persistent_hint = 0;  // the bottom hint always shows; its arrow tells whether there is more

    CScrollWnd(int bar_left, int persistent_hint) : bar_left(bar_left), persistent_hint(persistent_hint) {}

    // Visible child "ScrollWnd".
    virtual BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    // The content, created here (a content that already has a window is refused: 0); the
    // previous content's window is destroyed.
    BOOL SetContentWnd(CFixedHeightPanel* content);
    // Scrolls so that the screen range top..bottom shows, its top first when it does not fit.
    void EnsureVisible(int top, int bottom);

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnVScroll(UINT code, UINT pos, CWnd* bar) override;

    int StripLeft(ThemeFontSet* fs) const { return bar_left ? fs->metrics[2] + fs->metrics[1] : 0; }
    int StripWidth(ThemeFontSet* fs) const { return client_size[0] - fs->metrics[2] - fs->metrics[1]; }

private:
    int TailHeight() { return 2 * ContextInUse()->font_set->metrics[5]; }
    bool ContentReady() const { return content && content->m_hWnd; }
};

// A scroll window whose content is an accordion of sub-panels.
class CScrollAccordionPanelHost : public CScrollWnd {
public:
    CAccordionPanelHost accordion;

    CScrollAccordionPanelHost(int left_side, int persistent_hint)
        : CScrollWnd(left_side, persistent_hint), accordion(left_side) {}

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
};

}  // namespace LVCTRL
