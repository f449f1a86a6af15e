// The push buttons: every button is a Direct2D window of its own. A click is a press and
// a release on the button: the parent gets WM_COMMAND (id, BN_CLICKED) at the release
// over it; the second press of a double click is a press like the first (one click, not
// two or three); a right press sends WM_NOTIFY NM_RCLICK.
#pragma once

#include "ui/framework/d2d_window.h"

namespace LVCTRL {

class CBaseButton : public CD2DBaseWnd {
public:
    int disabled = 0;      // at each paint: the button or an enclosing child window is disabled
    int pressed_look = 0;  // at each paint: pressed
    int hover_fill;        // the face in theme colour 35 while the pointer is over it
    int pressed_fill = 0;  // the face in theme colour 41 while pressed
    int hand_cursor = 1;
    CWnd* focus_target = nullptr;  // takes the keyboard focus when the button hands it on
    int pressed = 0;               // the left button went down on the button; the mouse is captured

    explicit CBaseButton(int hover_fill = 0);

    // WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, the text as window name.
    virtual BOOL Create(const wchar_t* text, const RECT& rect, CWnd* parent, UINT id);

    // The focus target when it has a window, else the parent's default focus.
    int SetDefaultFocus() override;
    // Tool 1 of the tooltip keeps covering the button.
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    void OnMouseEnter(UINT flags, CPoint point) override;
    // The parent's colour, the pressed and the hover fills.
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnCaptureChanged(CWnd* wnd) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) override;
    void OnMouseLeave() override;

    // Ends a press (capture, look); whether there was one.
    bool EndPress();
    // Hands the focus on, then sends the click when the press was the button's and the
    // release lies over it.
    void FinishClick(bool was_pressed, CPoint point);
    // The parent's background (its colour index when it is a framework window), else the own.
    D2D1_COLOR_F ParentColor(const ThemeColorTable* colors) const;
    // One device unit of the window's DPI.
    int Unit();
};

// A bevelled text button, optionally with a drop-down menu that the parent fills.
class CPushButton : public CBaseButton {
public:
    int drop_down = 0;  // a click first opens the parent's menu; a down arrow is drawn

    CPushButton() : CBaseButton(0) {}

    UINT GetDrawTextFlags() override;
    void GetHorzTextMargins(int margins[2], ThemeFontSet* font_set) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

protected:
    void OnLButtonUp(UINT flags, CPoint point) override;
};

// A flat text button: shadowed text, or text in the accent colour with emphasis.
class CTextPushButton : public CBaseButton {
public:
    int emphasis = 0;  // text in theme colour 45 with '&' underlines, no shadow

    CTextPushButton() : CBaseButton(0) {}

    UINT GetDrawTextFlags() override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
};

}  // namespace LVCTRL
