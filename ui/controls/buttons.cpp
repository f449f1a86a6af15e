/*
 * Runs a button's press from mouse-down to click and paints its faces. A press sets `pressed` and
 * captures the mouse; the release goes through EndPress, which ends both, and then FinishClick,
 * which hands the focus on and sends BN_CLICKED. Losing the capture in between drops the press, so
 * no click follows. The derived OnRender methods call the base one first because it refreshes
 * `disabled`, which they read. Messages and focus changes run foreign handlers that may destroy
 * the window, so m_hWnd is tested again after them.
 */
#include "ui/controls/buttons.h"

#include "platform/window/cursors.h"
#include "platform/window/menu.h"
#include "ui/controls/control_messages.h"
#include "ui/controls/control_support.h"
#include "ui/controls/draw_helpers.h"

namespace LVCTRL {

namespace {

D2D1_RECT_F RectF(float l, float t, float r, float b) { return {l, t, r, b}; }

}  // namespace

// ---- the base ----

CBaseButton::CBaseButton(int hover) : hover_fill(hover) {}

BOOL CBaseButton::Create(const wchar_t* text, const RECT& rect, CWnd* parent, UINT id) {
    return CreateWndEx(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, rect, text, parent, id);
}

int CBaseButton::SetDefaultFocus() {
    // A target whose window does not exist counts as no target.
    if (focus_target && focus_target->m_hWnd) {
        focus_target->SetFocus();
        return 1;
    }
    return CD2DBaseWnd::SetDefaultFocus();
}

void CBaseButton::LayoutChildren(int cx, int cy, ThemeFontSet* font_set) {
    CD2DBaseWnd::LayoutChildren(cx, cy, font_set);
    const RECT client{0, 0, cx, cy};
    if (tooltip.m_hWnd) tooltip.SetToolRect(this, 1, &client);
}

D2D1_COLOR_F CBaseButton::ParentColor(const ThemeColorTable* colors) const {
    const auto* parent = dynamic_cast<const CBaseWnd*>(GetParent());
    const int64_t slot = parent ? parent->color_index : color_index;
    // An index that is negative or past the end of the table is replaced by 18, so the table must
    // hold at least 19 colours.
    return colors->data[slot >= 0 && slot < static_cast<int64_t>(colors->colors.size()) ? slot : 18];
}

int CBaseButton::Unit() { return DeviceUnit(ContextInUse()->dpi_x); }

void CBaseButton::OnLButtonDown(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonDown(flags, point);  // the focus rule
    if (!m_hWnd) return;
    pressed = 1;
    RepaintNow(this);
    // With the capture the release arrives here even after the pointer has left the button, which
    // is how a press can be dragged off and ended without a click.
    SetCapture();
}

bool CBaseButton::EndPress() {
    if (!pressed) return false;
    // Cleared before the capture goes: ReleaseCapture sends WM_CAPTURECHANGED at once, and
    // OnCaptureChanged then finds the press already ended. The return value still tells the caller
    // that there was one.
    pressed = 0;
    if (GetCapture() == this) ReleaseCapture();
    InvalidateRect(nullptr, FALSE);
    return true;
}

// The focus moves first, so the parent's click handler runs with the new focus in place. PtInRect
// leaves out the right and bottom edges: on a button 80 wide, x = 79 clicks and x = 80 does not.
void CBaseButton::FinishClick(bool was_pressed, CPoint point) {
    SetDefaultFocus();
    RECT client{};
    if (m_hWnd) GetClientRect(&client);
    // Only a press on the button makes a click: a release that ends a press elsewhere does not.
    if (was_pressed && m_hWnd && CRect(client).PtInRect(point)) NotifyParentCommand(this, BN_CLICKED);
}

void CBaseButton::OnLButtonUp(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonUp(flags, point);
    FinishClick(EndPress(), point);
}

void CBaseButton::OnLButtonDblClk(UINT flags, CPoint point) {
    // The second press of a double click: one more press, whose release is one more click.
    OnLButtonDown(flags, point);
}

void CBaseButton::OnCaptureChanged(CWnd* wnd) {
    CD2DBaseWnd::OnCaptureChanged(wnd);
    // When another window takes the mouse, the later release finds 0 here and EndPress reports no
    // press.
    pressed = 0;
    if (m_hWnd) InvalidateRect(nullptr, FALSE);
}

void CBaseButton::OnRButtonDown(UINT flags, CPoint point) {
    CD2DBaseWnd::OnRButtonDown(flags, point);
    NotifyParentHeader(this, NM_RCLICK);
}

BOOL CBaseButton::OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) {
    if (!hand_cursor) return CD2DBaseWnd::OnSetCursor(wnd, hit_test, message);
    SetCursor(LoadCursor(nullptr, IDC_HAND));
    return TRUE;
}

void CBaseButton::OnMouseEnter(UINT flags, CPoint point) {
    CD2DBaseWnd::OnMouseEnter(flags, point);
    InvalidateRect(nullptr, FALSE);
}

void CBaseButton::OnMouseLeave() {
    CD2DBaseWnd::OnMouseLeave();
    InvalidateRect(nullptr, FALSE);
}

void CBaseButton::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                           ThemeFontSet*, const ThemeColorTable* colors) {
    // Looked up at each paint, since disabling an enclosing window sends this one no WM_ENABLE.
    disabled = IsDisabledInTree(this) ? 1 : 0;
    pressed_look = pressed;
    brush->SetColor(ParentColor(colors));
    dc->FillRectangle(RectF(float(update->left), float(update->top), float(update->right), float(update->bottom)), *brush);
    DrawButtonFills(dc, brush.get(), colors, cx, cy, Unit(), pressed_fill && pressed, disabled, hover_fill && mouse_inside);
}

// ---- the bevelled push button ----

UINT CPushButton::GetDrawTextFlags() {
    // A push button's caption sits in the middle of its face.
    return CBaseButton::GetDrawTextFlags() | DT_CENTER;
}

void CPushButton::GetHorzTextMargins(int margins[2], ThemeFontSet* font_set) {
    margins[0] = margins[1] = font_set->metrics[11];
    // Room for the arrow and the gap beside it, the same two measures OnRender places the arrow
    // with.
    if (drop_down) margins[1] = font_set->ScaleX(8) + font_set->metrics[4];
}

void CPushButton::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                           ThemeFontSet* font_set, const ThemeColorTable* colors) {
    CBaseButton::OnRender(dc, cx, cy, update, font_set, colors);
    const int du = Unit();
    const float d = static_cast<float>(du), w = static_cast<float>(cx), h = static_cast<float>(cy);
    // The whole-number division puts the seam between the two halves of the face on a pixel edge:
    // a height of 25 gives 12.
    const float half = static_cast<float>(cy / 2);
    brush->SetColor(ParentColor(colors));
    dc->FillRectangle(RectF(0, 0, w, h), *brush);
    brush->SetColor(colors->data[38]);
    dc->FillRectangle(RectF(d, d, w - d, half), *brush);
    brush->SetColor(colors->data[39]);
    dc->FillRectangle(RectF(d, half, w - d, h - d), *brush);

    D2D1_RECT_F text_rect = RectF(d, 0, w - d, h - 2 * d);
    const float m = static_cast<float>(font_set->metrics[4]);
    const float arrow = static_cast<float>(font_set->ScaleX(8));
    // With w 100, h 24, d 1, arrow 8 and m 4 the square runs from 87 to 95 across and from 8 to 16
    // down, and the caption then ends at 87.
    const D2D1_RECT_F arrow_rect{w - d - arrow - m, (h - 2 * d - arrow) / 2 + d, w - d - m, (h - 2 * d - arrow) / 2 + d + arrow};
    // The caption ends where the arrow begins, so a button fitted to it keeps them apart.
    if (drop_down) text_rect.right = arrow_rect.left;
    // -1 keeps the two-tone face. Disabled goes before pressed and pressed before hover; a pressed
    // caption also moves one unit right and down.
    int fill = -1, text_color = 41;
    if (disabled) {
        fill = 36;
    } else if (pressed) {
        fill = 35;
        text_color = 42;
        text_rect = RectF(text_rect.left + d, text_rect.top + d, text_rect.right + d, text_rect.bottom + d);
    } else if (mouse_inside) {
        fill = 34;
        text_color = 42;
    }
    if (fill >= 0) {
        brush->SetColor(colors->data[fill]);
        dc->FillRectangle(RectF(d, d, w - d, h - d), *brush);
    }
    const std::wstring text = GetWindowText();
    const UINT flags = GetDrawTextFlags();
    layout_cache.prefix = (flags & DT_NOPREFIX) ? 0 : 1;
    DrawTextLayoutColor(&layout_cache, dc, text.c_str(), font_index, flags, &text_rect, &colors->data[text_color], font_set,
                        FALSE);
    if (drop_down) FillArrowTriangleColor(dc, colors->data[text_color], arrow_rect, 3);
    // The bevel: colour 29 along the top and left, 31 along the bottom and right, one unit inside
    // the outline. A disabled button stays flat.
    if (!disabled) {
        brush->SetColor(colors->data[29]);
        dc->FillRectangle(RectF(2 * d, d, w - d, 2 * d), *brush);
        dc->FillRectangle(RectF(d, d, 2 * d, h - 2 * d), *brush);
        brush->SetColor(colors->data[31]);
        dc->FillRectangle(RectF(d, h - 2 * d, w - 2 * d, h - d), *brush);
        dc->FillRectangle(RectF(w - 2 * d, 2 * d, w - d, h - d), *brush);
    }
    const bool at_96 = ContextInUse()->dpi_x == 96;
    const float ow = at_96 ? w - 1 : w, oh = at_96 ? h - 1 : h;
    brush->SetColor(colors->data[28]);
    // A stroke lies half on each side of its path, so the inset of half a unit keeps the left and
    // top lines fully inside the window.
    dc->DrawRectangle(RectF(d / 2, d / 2, ow - d / 2, oh - d / 2), *brush, d);
}

void CPushButton::OnLButtonUp(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonUp(flags, point);
    // The press ends before the menu opens, because the menu takes the mouse capture for itself.
    // CBaseButton::OnLButtonUp is left out above, as it would send the click ahead of the menu.
    const bool was_pressed = EndPress();
    CWnd* parent = GetParent();
    if (drop_down && was_pressed && parent) {
        CMenu menu;
        if (menu.CreatePopupMenu()) {
            // SendMessage returns only after the parent has filled the menu. The menu is a local
            // object, so the parent must not keep the pointer.
            parent->SendMessage(WM_LV_BUTTON_FILLMENU, 0, reinterpret_cast<LPARAM>(&menu));
            if (m_hWnd && menu.GetMenuItemCount() > 0) {
                RECT r{};
                GetWindowRect(&r);
                // TPM_RETURNCMD makes the call return the chosen id instead of posting WM_COMMAND,
                // and 0 when the menu is closed without a choice. The menu's right edge lines up
                // with the button's.
                const UINT command = static_cast<UINT>(
                    menu.TrackPopupMenu(TPM_VERPOSANIMATION | TPM_RETURNCMD | TPM_RIGHTALIGN, r.right, r.bottom, this));
                if (command > 0 && m_hWnd) parent->SendMessage(WM_LV_BUTTON_MENUCMD, command, 0);
            }
        }
        if (!m_hWnd) return;
    }
    // The click comes after the menu whether or not something was chosen, and is judged by the
    // point of the original release.
    FinishClick(was_pressed, point);
}

// ---- the flat text button ----

UINT CTextPushButton::GetDrawTextFlags() {
    // Without a window there is no style to read.
    if (!m_hWnd) return CBaseButton::GetDrawTextFlags();
    const DWORD style = GetStyle();
    constexpr DWORD kTop = 0x400, kBottom = 0x800;  // BS_TOP, BS_BOTTOM
    // BS_CENTER is BS_LEFT and BS_RIGHT together, so it serves as the mask: one bit alone picks a
    // side, both or neither mean centred. The vertical pair works the same way.
    const DWORD h = style & BS_CENTER, v = style & (kTop | kBottom);
    UINT flags = DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX;
    flags |= h == BS_LEFT ? DT_LEFT : (h == BS_RIGHT ? DT_RIGHT : DT_CENTER);
    flags |= v == kTop ? DT_TOP : (v == kBottom ? DT_BOTTOM : DT_VCENTER);
    return flags;
}

void CTextPushButton::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                               ThemeFontSet* font_set, const ThemeColorTable* colors) {
    CBaseButton::OnRender(dc, cx, cy, update, font_set, colors);
    const std::wstring text = GetWindowText();
    if (text.empty()) return;
    const UINT flags = GetDrawTextFlags();
    D2D1_RECT_F rect{0, 0, static_cast<float>(cx), static_cast<float>(cy)};
    // Emphasis needs both the cache's prefix setting and the flags without DT_NOPREFIX to get its
    // underlines. The disabled colour 43 wins over the accent 45.
    if (disabled || emphasis) {
        layout_cache.prefix = emphasis ? 1 : 0;
        DrawTextLayoutColor(&layout_cache, dc, text.c_str(), font_index, emphasis ? (flags & ~DT_NOPREFIX) : flags, &rect,
                            &colors->data[disabled ? 43 : 45], font_set, FALSE);
        return;
    }
    // All four edges move by one pixel, so the text shifts without being laid out in a smaller
    // width.
    if (pressed) rect = {1, 1, rect.right + 1, rect.bottom + 1};
    layout_cache.prefix = 0;
    DrawShadowedTextColor(&layout_cache, dc, text.c_str(), font_index, flags, &rect,
                          &colors->data[pressed || mouse_inside ? 42 : 41], font_set, colors);
}

}  // namespace LVCTRL
