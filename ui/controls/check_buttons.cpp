/*
 * Keeps the check state of radio buttons and check boxes and paints it as an image, a text, or a
 * box with a text. A mouse press changes the state through SetCheck, which repaints and, when a
 * radio button goes on, switches the rest of its group off; the parent is told at the press, not
 * at the release. SetCheck itself sends the parent nothing. The derived OnRender methods first
 * call the base one, so `disabled` is fresh when they pick colours or images.
 */
#include "ui/controls/check_buttons.h"

#include "platform/window/cursors.h"
#include "ui/controls/control_support.h"
#include "ui/controls/draw_helpers.h"

namespace LVCTRL {

// ---- the base ----

CCheckButton::CCheckButton(int button_kind, int hover, int checked_face)
    : kind(button_kind), hover_fill(hover), checked_fill(checked_face) {}

BOOL CCheckButton::Create(const wchar_t* text, const RECT& rect, CWnd* parent, UINT id) {
    return CreateWndEx(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, rect, text, parent, id);
}

BOOL CCheckButton::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(font_set, colors)) return FALSE;
    // The state starts at 0 here, so a check set before this call is lost; set it afterwards.
    checked = 0;
    return TRUE;
}

int CCheckButton::SetCheck(int state) {
    const int previous = checked;
    // An unchanged state costs no repaint.
    if (state == checked) return previous;
    checked = state;
    RepaintNow(this);
    // Only a radio button going on touches its siblings. The SetCheck(0) calls made below return
    // here, so they do not walk the group again.
    if (kind != 1 || !state || !m_hWnd) return previous;
    // The group: the siblings after this button up to the next WS_GROUP window, and those
    // before it back to (and with) the one that has WS_GROUP.
    const auto turn_off = [](CWnd* w) {
        auto* radio = dynamic_cast<CCheckButton*>(w);
        if (radio && radio->kind == 1) radio->SetCheck(0);
    };
    for (CWnd* w = GetWindow(GW_HWNDNEXT); w && !(w->GetStyle() & WS_GROUP); w = w->GetWindow(GW_HWNDNEXT)) turn_off(w);
    // The style is tested before each step back, so the group's first button is still switched off
    // and the walk ends on it. With A (WS_GROUP), B, C, D (WS_GROUP) and C going on, the forward
    // walk stops at D and this one clears B, then A. If A itself goes on, this loop does not run.
    for (CWnd* w = this; w && !(w->GetStyle() & WS_GROUP);) {
        w = w->GetWindow(GW_HWNDPREV);
        if (w) turn_off(w);
    }
    return previous;
}

void CCheckButton::SetToolTipText(const wchar_t* text) {
    tooltip_text = text ? text : L"";
    if (!tooltip.m_hWnd) return;
    RECT client{};
    GetClientRect(&client);
    // The old tool is removed first so that id 1 is registered once. LPSTR_TEXTCALLBACKW makes the
    // tooltip ask for its text when it is shown, so later changes of `tooltip_text` need no new
    // tool.
    tooltip.DelTool(this, 1);
    tooltip.AddTool(this, LPSTR_TEXTCALLBACKW, &client, 1);
}

void CCheckButton::LayoutChildren(int cx, int cy, ThemeFontSet* font_set) {
    CD2DBaseWnd::LayoutChildren(cx, cy, font_set);
    const RECT client{0, 0, cx, cy};
    // The tooltip keeps the rectangle it was last given, so each new size has to be passed on.
    if (tooltip.m_hWnd) tooltip.SetToolRect(this, 1, &client);
}

int CCheckButton::Unit() { return DeviceUnit(ContextInUse()->dpi_x); }

void CCheckButton::OnLButtonDown(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonDown(flags, point);  // the focus rule
    // A press on a radio button that is already on changes nothing and sends no click; it can only
    // go off through another button of its group or a direct SetCheck.
    if (!m_hWnd || (kind == 1 && checked)) return;
    SetCheck(kind == 1 ? 1 : !checked);
    // Sent after the state has changed, so the parent's handler reads the new `checked`.
    NotifyParentCommand(this, BN_CLICKED);
}

void CCheckButton::OnLButtonDblClk(UINT flags, CPoint point) {
    // The second press of a double click: one more press (a check box toggles back).
    OnLButtonDown(flags, point);
}

BOOL CCheckButton::OnSetCursor(CWnd*, UINT, UINT) {
    SetCursor(LoadCursor(nullptr, IDC_HAND));
    return TRUE;
}

void CCheckButton::OnMouseEnter(UINT flags, CPoint point) {
    CD2DBaseWnd::OnMouseEnter(flags, point);
    RepaintNow(this);
}

void CCheckButton::OnMouseLeave() {
    CD2DBaseWnd::OnMouseLeave();
    RepaintNow(this);
}

void CCheckButton::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                            ThemeFontSet* font_set, const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, font_set, colors);
    disabled = IsDisabledInTree(this) ? 1 : 0;
    DrawButtonFills(dc, brush.get(), colors, cx, cy, Unit(), checked_fill && checked, disabled, hover_fill && mouse_inside);
}

// ---- the image radio button ----

CImageRadioButton::CImageRadioButton() : CImageFaced<CCheckButton>(1, 0, 0) { veil = 1; }

BOOL CImageRadioButton::Create(const wchar_t* image_name, const RECT& rect, CWnd* parent, UINT id) {
    // The images are loaded before the window is created, so its first paint already has them. The
    // image name also becomes the window text.
    LoadButtonImages(image_name, &normal_image, &hot_image);
    checked_image = LoadCheckButtonImages(image_name);
    return CImageFaced<CCheckButton>::Create(image_name, rect, parent, id);
}

void CImageRadioButton::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                                 ThemeFontSet* font_set, const ThemeColorTable* colors) {
    CImageFaced<CCheckButton>::OnRender(dc, cx, cy, update, font_set, colors);
    CDpiAwareImage* image = normal_image;
    // Checked goes before hover, so a checked button does not change its image under the pointer.
    // A disabled one shows the normal image even when checked.
    if (!disabled) image = checked ? checked_image : (mouse_inside ? hot_image : normal_image);
    image_renderer.Draw(dc, image, static_cast<int>(ContextInUse()->dpi_x), cx, cy, press_shift && checked ? 1 : 0);
}

// ---- the text radio button ----

UINT CTextRadioButton::GetDrawTextFlags() {
    // DT_VCENTER works only together with DT_SINGLELINE, so wrapped text starts at the top.
    return DT_CENTER | DT_END_ELLIPSIS | DT_NOPREFIX | (multi_line ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER));
}

void CTextRadioButton::GetHorzTextMargins(int margins[2], ThemeFontSet* font_set) {
    // Space at the sides is needed only when a fill can appear behind the text; without one the
    // text may use the full width.
    margins[0] = margins[1] = (hover_fill || checked_fill) ? font_set->metrics[5] : 0;
}

void CTextRadioButton::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                                ThemeFontSet* font_set, const ThemeColorTable* colors) {
    CCheckButton::OnRender(dc, cx, cy, update, font_set, colors);
    const std::wstring text = GetWindowText();
    int margins[2];
    GetHorzTextMargins(margins, font_set);
    const D2D1_RECT_F rect{float(margins[0]), 0, float(cx - margins[1]), float(cy)};
    // On the checked fill the text takes the window's background colour and goes without a shadow,
    // as if cut out of the face. Disabled wins over this in the choice of colour.
    const bool cut_out = checked && checked_fill;
    const D2D1_COLOR_F color = disabled  ? colors->data[43]
                               : cut_out ? BackgroundColor()
                                         : colors->data[checked || mouse_inside ? 42 : 41];
    layout_cache.prefix = 0;
    if (disabled || cut_out) {
        DrawTextLayoutColor(&layout_cache, dc, text.c_str(), font_index, GetDrawTextFlags(), &rect, &color, font_set, FALSE);
    } else {
        DrawShadowedTextColor(&layout_cache, dc, text.c_str(), font_index, GetDrawTextFlags(), &rect, &color, font_set,
                              colors);
    }
}

// ---- the text check box ----

UINT CTextCheckButton::GetDrawTextFlags() {
    return DT_END_ELLIPSIS | DT_NOPREFIX | (box_left ? DT_LEFT : DT_RIGHT) |
           (multi_line ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER));
}

void CTextCheckButton::GetHorzTextMargins(int margins[2], ThemeFontSet* font_set) {
    // The box and its gap take space on one side only: with c 12 and m 4 the margins are 16 and 0
    // for a box on the left. OnRender computes its text rectangle from the same sum, so both must
    // change together.
    const int c = font_set->ScaleX(12), m = font_set->metrics[4];
    margins[box_left ? 0 : 1] = c + m;
    margins[box_left ? 1 : 0] = 0;
}

void CTextCheckButton::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                                ThemeFontSet* font_set, const ThemeColorTable* colors) {
    CCheckButton::OnRender(dc, cx, cy, update, font_set, colors);
    const int c = font_set->ScaleX(12), u = Unit(), m = font_set->metrics[4];
    const float cf = static_cast<float>(c), uf = static_cast<float>(u);
    const float x = static_cast<float>(box_left ? 0 : cx - c), y = static_cast<float>((cy - c) / 2 + u);
    // The inset of half a unit puts the stroke's edges on whole pixels. With cy 20, c 12, u 1 and
    // the box on the left, y is 5 and the path runs from 0.5 to 11.5 across and from 5.5 to 16.5
    // down.
    const D2D1_RECT_F box{x + uf / 2, y + uf / 2, x + cf - uf / 2, y + cf - uf / 2};
    const int line_color = disabled ? 43 : (mouse_inside ? 42 : 41);
    // The shadow is the same outline one unit right and down. It is drawn first so that the box
    // lies over it.
    if (!disabled) {
        brush->SetColor(colors->data[44]);
        dc->DrawRectangle({box.left + uf, box.top + uf, box.right + uf, box.bottom + uf}, *brush, uf);
    }
    brush->SetColor(colors->data[line_color]);
    dc->DrawRectangle(box, *brush, uf);
    if (checked) {
        // Made at the first tick and reused by later paints. The round caps close the corner where
        // the two separate lines meet.
        if (!check_stroke)
            check_stroke = std::make_unique<platform::paint::D2DStrokeStyle>(D2D1_STROKE_STYLE_PROPERTIES{
                D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_FLAT, D2D1_LINE_JOIN_MITER, 10.0f,
                D2D1_DASH_STYLE_SOLID, 0.0f});
        const float stroke = static_cast<float>(font_set->ScaleX(2));
        brush->SetColor(colors->data[disabled ? 41 : 42]);
        // The points are fractions of the box, so the tick scales with it: with x 0, y 5 and c 12
        // it goes from (3, 11) down to (6, 12.8) and up to (8.4, 7.4).
        const D2D1_POINT_2F a{x + 0.25f * cf, y + 0.5f * cf}, b{x + 0.5f * cf, y + 0.65f * cf}, e{x + 0.7f * cf, y + 0.2f * cf};
        dc->DrawLine(a, b, *brush, stroke, check_stroke.get());
        dc->DrawLine(b, e, *brush, stroke, check_stroke.get());
    }
    const std::wstring text = GetWindowText();
    const D2D1_RECT_F rect = box_left ? D2D1_RECT_F{float(c + m), 0, float(cx), float(cy)}
                                      : D2D1_RECT_F{0, 0, float(cx - m - c), float(cy)};
    const D2D1_COLOR_F& color = colors->data[line_color];
    layout_cache.prefix = 0;
    // Disabled text has no shadow, like the disabled box above.
    if (disabled)
        DrawTextLayoutColor(&layout_cache, dc, text.c_str(), font_index, GetDrawTextFlags(), &rect, &color, font_set, FALSE);
    else
        DrawShadowedTextColor(&layout_cache, dc, text.c_str(), font_index, GetDrawTextFlags(), &rect, &color, font_set,
                              colors);
}

}  // namespace LVCTRL
