/*
 * Draws static text according to a stored style word. Create keeps the style, GetDrawTextFlags
 * turns its low word into DT_ flags, and OnRender combines these with a colour picked from the
 * disabled and hot states.
 */
#include "ui/controls/label.h"

#include "platform/window/control_constants.h"
#include "ui/controls/control_support.h"
#include "ui/framework/theme_colors.h"

namespace LVCTRL {

CLabel::CLabel(int multi_line_text) { multi_line = multi_line_text; }

BOOL CLabel::Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // Stored before the window is made, so the style is already in place for calls that arrive
    // during creation; a failure resets it.
    style_word = style;
    const DWORD window_style = (style & 0xFFFF0000) | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    if (CreateWndEx(window_style, 0, rect, text, parent, id)) return TRUE;
    style_word = 0;
    return FALSE;
}

UINT CLabel::GetDrawTextFlags() {
    // Without a window the style word is not consulted and the base class decides.
    if (!m_hWnd) return CD2DBaseWnd::GetDrawTextFlags();
    const DWORD s = style_word & 0xFFFF;
    UINT flags = 0;
    if (s & 0xC000) flags |= DT_WORD_ELLIPSIS | DT_SINGLELINE;
    if (s & 0x8000) flags |= DT_PATH_ELLIPSIS | DT_SINGLELINE;
    if (s & SS_ENDELLIPSIS) flags |= DT_END_ELLIPSIS | DT_SINGLELINE;
    flags |= multi_line ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER);
    if (s & SS_NOPREFIX) flags |= DT_NOPREFIX;
    // The low five bits hold one type value, not separate flags, so they are compared for
    // equality.
    if ((s & 0x1F) == SS_RIGHT) flags |= DT_RIGHT;
    else if ((s & 0x1F) == SS_CENTER) flags |= DT_CENTER;
    if (s & SS_CENTERIMAGE) flags |= DT_VCENTER;
    return flags;
}

void CLabel::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                      const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, font_set, colors);
    const bool disabled = IsDisabledInTree(this);
    const D2D1_COLOR_F& color = colors->data[disabled ? DisabledTextSlot(*colors, BackgroundColor()) : (hot ? 42 : 41)];
    const std::wstring shown = GetWindowText();
    const UINT flags = GetDrawTextFlags();
    // Keeps the cached layout's handling of '&' in step with the flags used for drawing.
    layout_cache.prefix = (flags & DT_NOPREFIX) ? 0 : 1;
    const D2D1_RECT_F rect{0, 0, static_cast<float>(cx), static_cast<float>(cy)};
    // Disabled text is drawn without the shadow, and not at all when empty.
    if (!disabled)
        DrawShadowedTextColor(&layout_cache, dc, shown.c_str(), font_index, flags, &rect, &color, font_set, colors);
    else if (!shown.empty())
        DrawTextLayoutColor(&layout_cache, dc, shown.c_str(), font_index, flags, &rect, &color, font_set, FALSE);
}

void CLabel::SetHot(int on) {
    if (hot == on) return;
    hot = on;
    RepaintNow(this);
}

}  // namespace LVCTRL
