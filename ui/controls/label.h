// The static text of the option panels, drawn with a one-unit shadow and highlighted
// together with its row's slider and value edit.
#pragma once

#include "ui/controls/connected_ctrl.h"
#include "ui/framework/d2d_window.h"

namespace LVCTRL {

class CLabel : public IConnectedCtrl, public CD2DBaseWnd {
public:
    DWORD style_word = 0;  // the style given to Create; its low word carries the SS_ alignment bits

    explicit CLabel(int multi_line = 0);

    // The window takes the style's high word; FALSE (style word 0) when it cannot be made.
    virtual BOOL Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // From the style word once the window exists: SS_ENDELLIPSIS and its path form trim on
    // one line, SS_RIGHT / SS_CENTER align, SS_CENTERIMAGE centres vertically, SS_NOPREFIX
    // shows '&' as it is.
    UINT GetDrawTextFlags() override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
    void SetHot(int on) override;
};

}  // namespace LVCTRL
