/*
 * Edits a number held as an integer count of units, through an inner text field that reports
 * pointer, wheel and key events to its owner as notifications. Typing arrives in OnTextChanged,
 * arrows and wheel in OnStep, and changes from linked controls in OnConnectedNotify; all three
 * clamp the value. The last two rewrite the field through FormatValueText, whereas typing leaves
 * the user's text alone until editing ends. Two flags guard the flow: updating_text marks the
 * control's own writes to the field, and destroying_ silences it during teardown.
 */
#include "ui/controls/value_edit.h"

#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "platform/paint/qt_text.h"
#include "platform/window/cursors.h"
#include "ui/controls/control_support.h"
#include "ui/controls/number_fields.h"
#include "utils/number_text.h"
#include "utils/text_format.h"

namespace LVCTRL {

namespace {

// A typed text as a number: digits, at most one decimal point ('.' or ','), a sign only
// in front. A text of only a sign and a point (or one of them) is 0. False for anything
// else.
bool ReadTypedNumber(const std::wstring& text, double& number) {
    const std::wstring typed = WithDecimalPoint(text);
    if (typed.empty()) return false;
    std::string ascii;
    int points = 0;
    bool digits = false;
    for (size_t i = 0; i < typed.size(); ++i) {
        const wchar_t c = typed[i];
        if (c == L'+' || c == L'-') {
            // A sign is accepted at index 0 only, so "5-" and "--5" fail.
            if (i != 0) return false;
        } else if (c == L'.') {
            if (++points > 1) return false;
        } else if (c >= L'0' && c <= L'9') {
            digits = true;
        } else {
            return false;
        }
        ascii += static_cast<char>(c);
    }
    // Reading a lone "-" as 0 lets the user go on to "-5" without the text being refused midway.
    if (!digits) {
        number = 0;
        return true;
    }
    // "5." and "-.5" are numbers here, as a user types them.
    if (ascii.back() == '.') ascii += '0';
    // Puts a zero before a point that has no digit in front: "-.5" becomes "-0.5" and ".5" becomes
    // "0.5".
    const size_t point = ascii.find('.');
    if (point != std::string::npos && (point == 0 || ascii[point - 1] < '0' || ascii[point - 1] > '9'))
        ascii.insert(point, 1, '0');
    return ReadDouble(ascii, number);
}

}  // namespace

// ---- the inner edit ----

void CValueEditCtrl::Tell(UINT code) {
    NMHDR hdr{};
    NotifyParent(&hdr, code);
}

void CValueEditCtrl::TellStep(int up, int wheel) {
    // OnNotify casts the header's address back to the whole structure, so hdr has to stay its
    // first member. The structure lives on the stack and is valid only during the call.
    VALUE_STEP_NMHDR step{{}, up, wheel};
    NotifyParent(&step.hdr, NM_LV_VALUEEDIT_STEP);
}

void CValueEditCtrl::OnMouseMove(UINT flags, CPoint point) {
    CEditDef::OnMouseMove(flags, point);
    // A leave request is used up once WM_MOUSELEAVE arrives, so it is made again on the next
    // entry. The flag also limits the enter notification to the first move.
    if (tracking || !m_hWnd) return;
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, m_hWnd, 0};
    TrackMouseEvent(&track);
    tracking = 1;
    Tell(NM_LV_VALUEEDIT_MOUSEENTER);
    RepaintNow(this);
}

void CValueEditCtrl::OnMouseLeave() {
    CEditDef::OnMouseLeave();
    tracking = 0;
    wheel_.Reset();
    Tell(NM_LV_VALUEEDIT_MOUSELEAVE);
    RepaintNow(this);
}

// While the field lacks the focus, the base handler is skipped, since its caret placement would
// undo the selection made here. Further clicks go to the base and place the caret.
void CValueEditCtrl::OnLButtonDown(UINT flags, CPoint point) {
    if (GetFocus() == this) {
        CEditDef::OnLButtonDown(flags, point);
        return;
    }
    // The first click selects the whole value, ready to be typed over.
    SetFocus();
    SetSel(0, -1);
    SendMessage(EM_SCROLLCARET);
}

void CValueEditCtrl::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (key == VK_UP || key == VK_DOWN) {
        // The arrows step by one unit, 0.01 with two decimals, and the base does not see the key,
        // so the caret stays put.
        TellStep(key == VK_UP ? 1 : 0, 0);
        return;
    }
    CEditDef::OnKeyDown(key, repeat, flags);
}

void CValueEditCtrl::OnChar(UINT ch, UINT repeat, UINT flags) {
    // Enter and Escape send the same code. Escape does not bring back an earlier value, because
    // typing has already changed it.
    if (ch == 13 || ch == 27) {
        Tell(NM_LV_VALUEEDIT_CHAR);
        return;
    }
    CEditDef::OnChar(ch, repeat, flags);
}

BOOL CValueEditCtrl::OnMouseWheel(UINT, short delta, CPoint) {
    const int notches = wheel_.Add(delta);
    // The handle is tested before each step, since a step runs the owner's handlers and these may
    // destroy the window.
    for (int i = 0; i < std::abs(notches) && m_hWnd; ++i) TellStep(notches > 0 ? 1 : 0, 1);
    return TRUE;
}

BOOL CValueEditCtrl::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_MOUSEWHEEL && GetFocus() == this) {
        RECT r{};
        GetWindowRect(&r);
        // Handles the wheel here only with the focus in the field and the pointer over it;
        // returning TRUE ends the message's processing.
        if (CRect(r).PtInRect(msg->pt)) {
            WindowProc(msg->message, msg->wParam, msg->lParam);
            return TRUE;
        }
    }
    return CEditDef::PreTranslateMessage(msg);
}

// ---- the value edit ----

CValueEdit::CValueEdit() = default;

CValueEdit::~CValueEdit() {
    // While this class's handlers still run, and before the inner edit goes.
    if (m_hWnd) DestroyWindow();
}

BOOL CValueEdit::Create(int x, int y, int width, CWnd* parent, UINT id) {
    // The extended style lets Tab navigation reach the inner edit. The height of 16 is just a
    // starting size.
    return CreateWndEx(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT,
                       {x, y, x + width, y + 16}, nullptr, parent, id);
}

void CValueEdit::SetRange(double new_minimum, double new_maximum, double new_step, unsigned new_decimals) {
    StoreRange(new_minimum, new_maximum, new_step, new_decimals);
    // StoreRange has already repaired the range, so passing the stored fields through again
    // changes nothing in them; the call is there to clamp the value and refresh the text.
    SetRangeUnits(minimum, maximum, static_cast<unsigned>(step), static_cast<unsigned>(decimals));
}

void CValueEdit::SetRangeUnits(int new_minimum, int new_maximum, unsigned new_step, unsigned new_decimals) {
    StoreUnits(new_minimum, new_maximum, new_step, new_decimals);
    // The value stays a count of units and is not rescaled: 50 means 5.0 with one decimal and 0.50
    // after a change to two.
    value = Clamp(value);
    FormatValueText();
}

std::wstring CValueEdit::ValueText(int v) const {
    std::wstring shown = decimals == 0 ? localization::FormatText(L"%d", {v})
                                       : localization::FormatText(decimals == 1 ? L"%.1f" : L"%.2f", {v / scale});
    // Where negative values are possible, positive ones carry a plus sign: 25 shows as "+25" with
    // a minimum of -100, but as "25" with a minimum of 0. Zero has no sign.
    if (minimum < 0 && v > 0) shown.insert(0, 1, L'+');
    return shown;
}

void CValueEdit::FormatValueText() {
    text = ValueText(value);
    if (inner_edit.m_hWnd) {
        // Setting the text raises EN_CHANGE. Without the flag, OnTextChanged would read the text
        // back and tell the parent of a change the user did not make.
        updating_text = 1;
        inner_edit.SetWindowText(text);
        inner_edit.UpdateWindow();
        updating_text = 0;
        inner_edit.SetSel(0, -1);
        inner_edit.SendMessage(EM_SCROLLCARET);
    }
    // Runs even before the inner edit exists, so linked controls follow a range or value set
    // early.
    NotifyConnected(&value);
}

BOOL CValueEdit::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(font_set, colors)) return FALSE;
    RECT client{};
    GetClientRect(&client);
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP | ES_RIGHT | ES_AUTOHSCROLL |
                        ES_WANTRETURN;
    if (!inner_edit.Create(style, {1, 1, client.right - 1, client.bottom - 1}, this, kInnerEditId)) return FALSE;
    inner_edit.SetFont(&font_set->gdi_fonts[4]);
    inner_edit.SetLimitText(9);
    // The field takes the focus in its own button-down handling, which selects the whole
    // value: the toolkit giving it the focus on the press first made every first click
    // a second one that placed the caret.
    if (QWidget* widget = inner_edit.GetWidget()) widget->setFocusPolicy(Qt::TabFocus);
    // Shows a value and range that were set before the window existed.
    FormatValueText();
    return TRUE;
}

void CValueEdit::LayoutChildren(int cx, int cy, ThemeFontSet* font_set) {
    CD2DBaseWnd::LayoutChildren(cx, cy, font_set);
    if (!inner_edit.m_hWnd) return;
    // The inner edit leaves a frame of d pixels on each side, where the control itself stays
    // visible.
    const int d = DeviceUnit(ContextInUse()->dpi_x);
    inner_edit.MoveWindow(d, d, cx - 2 * d, cy - 2 * d, TRUE);
    inner_edit.SetFont(&font_set->gdi_fonts[4]);
}

void CValueEdit::OnDestroy() {
    // Set before the base tears the windows down, because the inner edit may lose the focus on the
    // way and would otherwise trigger reformatting and notifications.
    destroying_ = 1;
    CD2DBaseWnd::OnDestroy();
}

// ---- editing ----

void CValueEdit::NotifyParent(UINT code) {
    if (!destroying_) NotifyParentHeader(this, code);
}

void CValueEdit::SetColorIndex(int64_t index) {
    if (color_index == index) return;
    color_index = index;
    if (IsWindowVisible()) InvalidateRect(nullptr, FALSE);
}

void CValueEdit::OnTextChanged() {
    const std::wstring typed = inner_edit.GetWindowText();
    if (updating_text) return;
    double number = 0;
    // Text that is not a number leaves the last value in force.
    if (!ReadTypedNumber(typed, number)) return;
    // The field is not rewritten here, so the caret stays where the user types. With a maximum of
    // 100, typing "250" sets the value to 100 while the field shows "250" until editing ends. The
    // clamp in double keeps the cast within range.
    value = Clamp(static_cast<long long>(std::clamp(std::nearbyint(number * scale), double(INT_MIN), double(INT_MAX))));
    NotifyConnected(&value);
    NotifyParent(NM_LV_VALUE_CHANGED);
}

void CValueEdit::OnStep(const VALUE_STEP_NMHDR* step_hdr) {
    // The wheel moves by the range's step, an arrow key by one unit. With a step of 10, a wheel
    // step down from 5 stops at 0 and the next one goes to -10.
    const long long amount = step_hdr->wheel ? step : 1;
    value = StepAcrossZero(value, step_hdr->up ? amount : -amount);
    FormatValueText();
    NotifyParent(NM_LV_VALUE_CHANGED);
}

void CValueEdit::OnEditingStarted() {
    SetColorIndex(28);
    inner_edit.SetSel(0, -1);
    inner_edit.SendMessage(EM_SCROLLCARET);
    RepaintNow(this);
    NotifyParent(NM_LV_VALUE_SETFOCUS);
}

void CValueEdit::OnEditingEnded() {
    // During teardown neither the parent nor the text is touched.
    if (destroying_) return;
    const auto* parent = dynamic_cast<CBaseWnd*>(GetParent());
    SetColorIndex(parent ? parent->color_index : 18);
    // Replaces what was typed by the formatted value, so clamped or unreadable input disappears
    // before the parent hears that editing ended.
    FormatValueText();
    RepaintNow(this);
    NotifyParent(NM_LV_VALUE_KILLFOCUS);
}

BOOL CValueEdit::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kInnerEditId && reinterpret_cast<HWND>(lParam) == inner_edit.m_hWnd) {
        switch (HIWORD(wParam)) {
        case EN_SETFOCUS: OnEditingStarted(); return TRUE;
        case EN_KILLFOCUS: OnEditingEnded(); return TRUE;
        case EN_CHANGE: OnTextChanged(); return TRUE;
        default: break;
        }
    }
    return CD2DBaseWnd::OnCommand(wParam, lParam);
}

BOOL CValueEdit::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == kInnerEditId && hdr->hwndFrom == inner_edit.m_hWnd) {
        switch (hdr->code) {
        case NM_LV_VALUEEDIT_MOUSEENTER:
            // Linked controls light up together with this one while the pointer is over the field.
            SetHot(1);
            SetLinksHot(1);
            return TRUE;
        case NM_LV_VALUEEDIT_MOUSELEAVE:
            SetHot(0);
            SetLinksHot(0);
            return TRUE;
        case NM_LV_VALUEEDIT_STEP: OnStep(reinterpret_cast<const VALUE_STEP_NMHDR*>(hdr)); return TRUE;
        case NM_LV_VALUEEDIT_CHAR:
            SetDefaultFocus();
            // Enter ends editing even where no window takes the default focus.
            if (GetFocus() == &inner_edit) SetFocus();
            return TRUE;
        default: break;
        }
    }
    return CD2DBaseWnd::OnNotify(wParam, lParam, result);
}

// ---- look ----

HBRUSH CValueEdit::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color) {
    if (wnd != &inner_edit) return CD2DBaseWnd::OnCtlColor(dc, wnd, ctl_color);
    const ThemeColorTable& colors = ContextInUse()->monitor_info->colors;
    const D2D1_COLOR_F own = BackgroundColor();
    const COLORREF own_color = ColorFToColorRef(&own);
    const auto color = [&](int slot) { return ColorFToColorRef(&colors.data[slot]); };
    const bool disabled = IsDisabledInTree(this);
    if (!focus_brush.IsCreated()) focus_brush.CreateSolidBrush(color(23));
    if (!hot_brush.IsCreated()) hot_brush.CreateSolidBrush(color(22));
    // Unlike the other two brushes, this one is set on every call, as it follows the control's
    // current background.
    normal_brush.CreateSolidBrush(own_color);
    COLORREF text_color = color(41), back = own_color;
    CBrush* brush = &normal_brush;
    // The order ranks the states: disabled wins over focus, and focus over hover. The text's
    // background and the brush change together, or the area behind the characters would differ
    // from the rest of the field.
    if (disabled) {
        text_color = color(DisabledTextSlot(colors, own));
    } else if (GetFocus() == &inner_edit) {
        text_color = color(0);
        back = color(23);
        brush = &focus_brush;
    } else if (hot) {
        text_color = color(42);
        back = color(22);
        brush = &hot_brush;
    }
    if (dc) {
        dc->SetTextColor(text_color);
        dc->SetBkColor(back);
        dc->SelectObject(&ContextInUse()->font_set->gdi_fonts[4]);
    }
    // The field paints with the brush after this returns, so it has to be a member and not a
    // local.
    return brush;
}

BOOL CValueEdit::OnSetCursor(CWnd*, UINT, UINT) {
    // The hand marks a field whose next click selects the whole value; the I-beam marks one where
    // a click places the caret.
    SetCursor(LoadCursor(nullptr, GetFocus() == &inner_edit ? IDC_IBEAM : IDC_HAND));
    return TRUE;
}

void CValueEdit::OnEnable(BOOL enable) {
    CD2DBaseWnd::OnEnable(enable);  // the control and its windows repaint
    // The repaint makes the field ask OnCtlColor again and take the colours of its new state.
    if (inner_edit.m_hWnd) inner_edit.InvalidateRect(nullptr, FALSE);
}

// ---- links ----

int CValueEdit::OnConnectedNotify(IConnectedCtrl*, int code, int* received) {
    if (code != CC_VALUE_CHANGED || !received) return 0;
    const int clamped = Clamp(*received);
    // Stops the echo between linked controls: FormatValueText announces the value again, and a
    // control that already holds it ends the round here. The parent is not told of changes that
    // arrive this way.
    if (clamped == value) return 0;
    value = clamped;
    FormatValueText();
    return 0;
}

void CValueEdit::SetHot(int on) {
    if (hot == on) return;
    hot = on;
    RepaintNow(this);
    // The field takes its hover colours from OnCtlColor, so it needs a repaint of its own.
    RepaintNow(&inner_edit);
}

}  // namespace LVCTRL
