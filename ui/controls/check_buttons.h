// Two-state buttons: a check box (kind 0) toggles at each press, a radio button (kind 1)
// turns on at a press and turns the other radio buttons of its group off (the siblings
// from the previous WS_GROUP window up to the next one). The parent gets WM_COMMAND (id,
// BN_CLICKED) at the press that changed the state; the second press of a double click is
// one more press.
#pragma once

#include <memory>

#include "ui/controls/button_image.h"
#include "ui/framework/d2d_window.h"

namespace LVCTRL {

class CCheckButton : public CD2DBaseWnd {
public:
    int kind;          // 0 check box, 1 radio button
    int hover_fill;    // the face in theme colour 35 while the pointer is over it
    int checked_fill;  // the face in theme colour 41 while checked (an outline in 43 when disabled)
    int checked = 0;
    int disabled = 0;  // at each paint: the button or an enclosing child window is disabled

    CCheckButton(int kind, int hover_fill, int checked_fill);

    // WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, the text as window name.
    virtual BOOL Create(const wchar_t* text, const RECT& rect, CWnd* parent, UINT id);
    // The previous state; repaints; a radio button turned on turns its group's others
    // off. Sends nothing.
    virtual int SetCheck(int state);
    virtual int GetCheck() const { return checked; }
    // The tooltip text over the whole button (tool 1).
    void SetToolTipText(const wchar_t* text);

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    void OnMouseEnter(UINT flags, CPoint point) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) override;
    void OnMouseLeave() override;

    // One device unit of the window's DPI.
    int Unit();
};

// A radio button of per-DPI images: normal, hot under the pointer and checked.
class CImageRadioButton : public CImageFaced<CCheckButton> {
public:
    CDpiAwareImage* checked_image = nullptr;  // not owned

    CImageRadioButton();

    // "btn_<name>", "btn_<name>_hot" and "btn_<name>_chk" (or the hot image without one),
    // then the window, with the image name as window name.
    BOOL Create(const wchar_t* image_name, const RECT& rect, CWnd* parent, UINT id) override;

    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
};

// A radio button with a caption, drawn as a filled tab while on.
class CTextRadioButton : public CCheckButton {
public:
    CTextRadioButton() : CCheckButton(1, 1, 1) {}

    UINT GetDrawTextFlags() override;
    void GetHorzTextMargins(int margins[2], ThemeFontSet* font_set) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
};

// A drawn check box beside a caption.
class CTextCheckButton : public CCheckButton {
public:
    int box_left = 1;  // 0: the box on the right, the caption right-aligned before it
    std::unique_ptr<platform::paint::D2DStrokeStyle> check_stroke;

    CTextCheckButton() : CCheckButton(0, 0, 0) {}

    UINT GetDrawTextFlags() override;
    void GetHorzTextMargins(int margins[2], ThemeFontSet* font_set) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
};

}  // namespace LVCTRL
