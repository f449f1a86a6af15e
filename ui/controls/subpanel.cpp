/*
 * Gives option panels their height handling, help button, command buttons and closing message, and
 * lets adjusting panels see a drag or an edit as one begin, change and end sequence. Height
 * changes travel up to the outermost nested panel, and requests from other threads come back
 * through a posted message. In the adjusting panel, slider scrolls and value edit notifications
 * meet in Begin, Change and End, which share the adjusting flag and the start value. Derived
 * panels supply the content by overriding the virtual hooks and fill button_list before Create.
 */
#include "ui/controls/subpanel.h"

#include "platform/thread/message_queue.h"
#include "platform/thread/system_info.h"
#include "ui/controls/control_messages.h"
#include "ui/controls/panel_messages.h"
#include "ui/controls/slider_row.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"

namespace LVCTRL {

namespace {

constexpr wchar_t kEllipsis = L'\u2026';
SubPanelHelpFunc g_help_func = nullptr;

// Indexed by id - ID_LV_SUBPANEL_RESET, so the order must follow the ids 2000 to 2003: 2002 gives
// index 2, the Cancel caption.
constexpr const wchar_t* kCaptionKeys[4] = {L"IDS_RESET", L"IDS_APPLY", L"IDS_CANCEL", L"IDS_CLOSE"};

bool OnOtherThread() {
    const DWORD ui = platform::GetUiThreadId();
    // An id of 0 counts as the same thread, so the height is then updated directly rather than
    // posted.
    return ui != 0 && ui != platform::GetCurrentThreadId();
}

// The value an adjustment compares: a value edit's value, or the position of a slider
// that stands alone (it has no value edit to read).
int ControlValue(CWnd* control) {
    if (auto* edit = dynamic_cast<CValueEdit*>(control)) return edit->value;
    if (auto* slider = dynamic_cast<CSlider*>(control)) return slider->position;
    return 0;
}

}  // namespace

void SetSubPanelHelpFunc(SubPanelHelpFunc func) { g_help_func = func; }

BOOL CSubPanel::Create(int x, int y, int width, int, CWnd* parent) {
    // The font set comes from the parent because the panel has no window yet; GetHeight later uses
    // the panel's own context.
    const int height = CalcHeight(GetWndDpiContext(parent)->font_set);
    created = 0;
    return CreateWndEx(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT,
                       {x, y, x + width, y + height}, L"SubPanel", parent, 1000);
}

int CSubPanel::GetHeight() { return CalcHeight(ContextInUse()->font_set); }

int CSubPanel::CalcHeight(ThemeFontSet*) { return 100; }

BOOL CSubPanel::CreateHelpButton() {
    if (!help_button.Create(L"subpanel_help", {0, 0, 1, 1}, this, ID_LV_SUBPANEL_HELP)) return FALSE;
    const std::wstring tip = std::wstring(localization::dictionary::LookupText(L"IDS_HELP")) + kEllipsis;
    RECT client{};
    help_button.GetClientRect(&client);
    if (help_button.tooltip.m_hWnd) help_button.tooltip.AddTool(&help_button, tip.c_str(), &client, 1);
    return TRUE;
}

BOOL CSubPanel::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(font_set, colors)) return FALSE;
    font_index = 3;
    if (help_corner != HELP_CORNER_NONE) CreateHelpButton();
    const int row = font_set->metrics[3];
    for (UINT id : button_list) {
        // Keeps the subtraction below within the four array slots; other ids in the list get no
        // button.
        if (id < ID_LV_SUBPANEL_RESET || id > ID_LV_SUBPANEL_CLOSE) continue;
        const int i = static_cast<int>(id - ID_LV_SUBPANEL_RESET);
        command_buttons[i].Create(localization::dictionary::LookupText(kCaptionKeys[i]), {0, 0, 1, row}, this, id);
    }
    if (button_list.size() > 1) separators[0].Create(this, 0, 0, 0);
    if (button_list.size() > 2) separators[1].Create(this, 0, 0, 0);
    return TRUE;
}

void CSubPanel::LayoutChildren(int cx, int cy, ThemeFontSet* font_set) {
    if (!help_button.m_hWnd) return;
    const int side = font_set->metrics[3], inset = font_set->metrics[5];
    const bool right = help_corner == HELP_CORNER_TOP_RIGHT || help_corner == HELP_CORNER_BOTTOM_RIGHT;
    const bool bottom = help_corner == HELP_CORNER_BOTTOM_LEFT || help_corner == HELP_CORNER_BOTTOM_RIGHT;
    // With a panel of 300 by 100, a side of 24 and an inset of 6, the bottom right corner puts the
    // button at 270, 70.
    help_button.MoveWindow(right ? cx - inset - side : inset, bottom ? cy - inset - side : inset, side, side, TRUE);
}

void CSubPanel::LayoutCommandButtons(int y, int right, BOOL reversed) {
    ThemeFontSet* fs = ContextInUse()->font_set;
    const int row = fs->metrics[3], gap = fs->metrics[5], line = fs->metrics[14];
    const size_t n = button_list.size();
    int x = right;
    size_t separator = 0;
    for (size_t k = 0; k < n; ++k) {
        const UINT id = button_list[reversed ? n - 1 - k : k];
        if (id < ID_LV_SUBPANEL_RESET || id > ID_LV_SUBPANEL_CLOSE) continue;
        CTextPushButton& button = command_buttons[id - ID_LV_SUBPANEL_RESET];
        if (!button.m_hWnd) continue;
        // The row is built from right to left, and no separator precedes the first list entry.
        // With x at 200, a line of 2 and a gap of 6, the separator covers 192 to 194 and the next
        // button's right edge is 186.
        if (k > 0 && separator < 2 && separators[separator].m_hWnd) {
            CSplitVLine& s = separators[separator++];
            s.MoveWindow(x - line - gap, y, line, s.height, TRUE);
            x -= line + 2 * gap;
        }
        // The width depends on the caption, so the button starts at zero width, is fitted, and its
        // resulting left edge is read back as the limit for the next one.
        button.MoveWindow(x, y, 0, row, TRUE);
        FitCtrlToText(&button, 0, FALSE);
        RECT r{};
        button.GetWindowRect(&r);
        ScreenToClient(&r);
        x = r.left;
    }
}

void CSubPanel::ShowHelpButton() {
    if (help_corner != HELP_CORNER_BOTTOM_LEFT) {
        help_corner = HELP_CORNER_BOTTOM_LEFT;
        // Before the children exist nothing is made here: CreateChildren creates the button from
        // the corner set above.
        if (created && !help_button.m_hWnd) CreateHelpButton();
        if (m_hWnd) LayoutChildren(client_size[0], client_size[1], ContextInUse()->font_set);
    }
    // The function is copied at this moment, so SetSubPanelHelpFunc has to run earlier; a later
    // change does not reach this panel.
    help_callback = help_corner != HELP_CORNER_NONE ? g_help_func : nullptr;
}

void CSubPanel::NotifyParentClose() {
    if (CWnd* parent = m_hWnd ? GetParent() : nullptr)
        parent->SendMessage(WM_LV_SUBPANEL_DONE, GetDlgCtrlID(), reinterpret_cast<LPARAM>(m_hWnd));
}

void CSubPanel::OnCancelPanel() {
    // The flag must be set first, because NotifyParentClose sends its message synchronously and
    // the parent may look at the tool while handling it.
    if (ISubPanelTool* tool = GetTool()) tool->cancelled = 1;
    NotifyParentClose();
}

void CSubPanel::UpdateHeight() {
    if (!m_hWnd) return;
    if (OnOtherThread()) {
        // WindowProc receives this on the thread that owns the window and calls UpdateHeight again
        // there.
        PostMessage(WM_LV_UPDATE_HEIGHT);
        return;
    }
    CSubPanel* outermost = nullptr;
    // Climbs only while each parent is itself a sub-panel. The last one found has no sub-panel
    // above it, so the call passed on to it does not go further up.
    for (CWnd* p = GetParent(); auto* sub = dynamic_cast<CSubPanel*>(p); p = p->GetParent()) outermost = sub;
    if (outermost) return outermost->UpdateHeight();
    const int h = GetHeight();
    RECT r{};
    GetWindowRect(&r);
    if (CWnd* parent = GetParent()) parent->ScreenToClient(&r);
    if (r.bottom - r.top != h) {
        MoveWindow(r.left, r.top, r.right - r.left, h, TRUE);
    } else if (IsWindowVisible()) {
        InvalidateRect(nullptr, FALSE);
        UpdateWindow();
    }
}

LRESULT CSubPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LV_UPDATE_HEIGHT) {
        UpdateHeight();
        return 0;
    }
    return CD2DBaseWnd::WindowProc(message, wParam, lParam);
}

BOOL CSubPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case ID_LV_SUBPANEL_HELP:
        if (help_callback) help_callback(this);
        return TRUE;
    case ID_LV_SUBPANEL_CANCEL: OnCancelPanel(); return TRUE;
    case ID_LV_SUBPANEL_CLOSE:
    // Both commands only report that the panel is done. Reset has no case here and goes to the
    // base class unless a derived panel handles it.
    case ID_LV_SUBPANEL_APPLY: NotifyParentClose(); return TRUE;
    default: return CD2DBaseWnd::OnCommand(wParam, lParam);
    }
}

// ---- the adjusting sub-panel ----

void CAdjustSubPanel::RefreshState() {
    if (!m_hWnd) return;
    // Visibility is settled first, so that a height that depends on the visible rows is computed
    // from their new state.
    UpdateRowVisibility();
    if (client_size[1] != GetHeight()) UpdateHeight();
}

void CAdjustSubPanel::Begin(CWnd* control, int value) {
    start_value = value;
    adjusting = 1;
    OnBeginAdjust(control);
}

void CAdjustSubPanel::End(CWnd* control, int value) {
    adjusting = 0;
    // Compares only the two ends: a value dragged from 20 to 35 and back to 20 reports 0, although
    // OnValueChanged ran in between.
    OnEndAdjust(control, start_value != value);
}

void CAdjustSubPanel::Change(CWnd* control) {
    if (control) OnValueChanged(control);
    RefreshState();
    OnAdjusted();
}

BOOL CAdjustSubPanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    CWnd* control = hdr ? GetDlgItem(static_cast<int>(hdr->idFrom)) : nullptr;
    if (hdr) {
        switch (hdr->code) {
        case NM_LV_VALUE_SETFOCUS:
            // An adjustment already running keeps its start value; beginning again would lose the
            // value to compare with at the end.
            if (!adjusting && control) Begin(control, ControlValue(control));
            break;
        case NM_LV_VALUE_KILLFOCUS:
            if (adjusting) End(control, ControlValue(control));
            break;
        case NM_LV_VALUE_CHANGED: Change(control); break;
        default: break;
        }
    }
    return CSubPanel::OnNotify(wParam, lParam, result);
}

void CAdjustSubPanel::OnHScroll(UINT code, UINT pos, CWnd* scroll_bar) {
    if (!created) return CSubPanel::OnHScroll(code, pos, scroll_bar);
    auto* slider = dynamic_cast<CSlider*>(scroll_bar);
    if (!slider) return CSubPanel::OnHScroll(code, pos, scroll_bar);
    // A slider without a value edit beside it is its own control.
    CWnd* paired = GetSliderRowEdit(slider);
    if (!paired) paired = slider;
    // The first track message carries the value before the press, so it only begins the
    // adjustment. From 20, a drag to 35 runs Begin with 20, Change for the moves, then End with 35
    // and changed set. `pos` is not used for the value because its 16 bits can wrap.
    if (code == TB_ENDTRACK) {
        if (adjusting) End(paired, ControlValue(paired));
    } else if (adjusting) {
        Change(paired);
    } else {
        Begin(paired, ControlValue(paired));
    }
}

}  // namespace LVCTRL
