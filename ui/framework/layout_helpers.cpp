/*
 * Places and sizes controls in pixels taken from the metrics of the font set that belongs to the
 * window's DPI context, so the same call gives a larger layout on a denser screen. Row helpers
 * take a position and return the next free one, which lets callers chain them down or across a
 * panel. Fitting is left to the control when it is one of the framework's text controls and is
 * otherwise measured here. The taskbar functions are separate: they record the last progress shown
 * and send it to the desktop over D-Bus.
 */
#include "ui/framework/layout_helpers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#include <cmath>

#include "platform/window/controls.h"
#include "platform/window/monitors.h"
#include "ui/framework/base_wnd.h"
#include "ui/framework/dpi_context.h"

namespace {

ThemeFontSet* FontSetOf(CWnd* wnd) { return GetWndDpiContext(wnd)->font_set; }

bool HasWindow(CWnd* wnd) { return wnd && wnd->m_hWnd; }

// The window's rectangle in the coordinates MoveWindow expects: the parent's client area for a
// child, the screen for other windows.
RECT RectInParent(CWnd* wnd) {
    RECT r{};
    wnd->GetWindowRect(&r);
    if (CWnd* parent = (wnd->GetStyle() & WS_CHILD) ? wnd->GetParent() : nullptr) parent->ScreenToClient(&r);
    return r;
}

// Places a text button at (x, y) with the row height, zero width, then fitted.
int PlaceFitted(CWnd* button, int x, int y, int h, BOOL keep_left) {
    // With zero width both edges lie at x, so the fit grows the button to the right of x when the
    // left edge is kept and to the left of x otherwise.
    button->MoveWindow(x, y, 0, h, TRUE);
    auto* text = dynamic_cast<LVCTRL::CTextCtrlBase*>(button);
    return text ? text->FitToText(FontSetOf(button), keep_left, 0, 0xFFFF) : 0;
}

TaskbarProgress g_progress{0, 1, false};

}  // namespace

int LayoutSliderRow(CWnd* label, CWnd* slider, CWnd* value_edit, int y, int width) {
    if (!HasWindow(label) || !HasWindow(slider) || !HasWindow(value_edit)) return y;
    const ThemeFontSet* fs = FontSetOf(label);
    const int h = fs->metrics[3], g = fs->metrics[4], i = fs->metrics[5], l = fs->metrics[8], e = fs->metrics[9];
    label->MoveWindow(i, y, l, h, TRUE);
    // Two gaps after the label, one before the edit. With width 300, i 10, l 60, g 5 and e 40, the
    // label spans 10 to 70, the slider 80 to 245 and the edit 250 to 290.
    const int slider_left = i + l + 2 * g;
    slider->MoveWindow(slider_left, y, width - e - i - slider_left - g, h, TRUE);
    value_edit->MoveWindow(width - e - i, y, e, h, TRUE);
    return y + h + g;
}

BOOL ShowSliderRow(CWnd* label, CWnd* slider, CWnd* value_edit, int show) {
    if (!HasWindow(label)) return FALSE;
    // The label alone stands for the state of the row. When it already matches, the slider and
    // edit are not touched.
    const bool visible = (label->GetStyle() & WS_VISIBLE) != 0;
    if ((show > 0) == visible) return FALSE;
    const int command = show > 0 ? SW_SHOW : SW_HIDE;
    for (CWnd* w : {label, slider, value_edit})
        if (HasWindow(w)) w->ShowWindow(command);
    return TRUE;
}

int LayoutCheckPairLeft(CWnd* button1, CWnd* button2, int y, int x) {
    if (!HasWindow(button1) || !HasWindow(button2)) return x;
    const int h = FontSetOf(button1)->metrics[3];
    const int w1 = PlaceFitted(button1, x, y, h, TRUE);
    const int w2 = PlaceFitted(button2, x + w1, y, h, TRUE);
    return x + w1 + w2;
}

int LayoutCheckPairRight(CWnd* button1, CWnd* button2, int y, int x_right) {
    if (!HasWindow(button1) || !HasWindow(button2)) return x_right;
    const int h = FontSetOf(button1)->metrics[3];
    // The right button is placed first, because its fitted width decides where the left one must
    // end.
    const int w2 = PlaceFitted(button2, x_right, y, h, FALSE);
    const int w1 = PlaceFitted(button1, x_right - w2, y, h, FALSE);
    return x_right - w2 - w1;
}

void SetWindowClientSize(CWnd* wnd, int cx, int cy) {
    if (!HasWindow(wnd)) return;
    RECT window{}, client{};
    wnd->GetWindowRect(&window);
    wnd->GetClientRect(&client);
    const HMONITOR before = MonitorFromRect(&window, MONITOR_DEFAULTTONEAREST);
    // A client rectangle starts at 0, so its right and bottom are the present client size. The
    // outer edges move by the difference, which keeps the borders as they are: from client width
    // 200 to 260, the right edge moves by 60.
    RECT r{window.left, window.top, window.right + (cx - client.right), window.bottom + (cy - client.bottom)};
    if (MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST) != before) {
        const int w = r.right - r.left, h = r.bottom - r.top;
        // Shifts the new rectangle so that its centre falls on the old one. A window from 100 to
        // 300 that grows to 400 wide gets left = floor(199.5 - 299.5 + 100) = 0, so it spans 0 to
        // 400, still centred on 200.
        r.left = static_cast<LONG>(std::floor((window.left + window.right - 1) / 2.0 - (r.left + r.right - 1) / 2.0 + r.left));
        r.top = static_cast<LONG>(std::floor((window.top + window.bottom - 1) / 2.0 - (r.top + r.bottom - 1) / 2.0 + r.top));
        r.right = r.left + w;
        r.bottom = r.top + h;
    }
    // Converted only now, since the monitor tests above need screen coordinates.
    if (CWnd* parent = (wnd->GetStyle() & WS_CHILD) ? wnd->GetParent() : nullptr) parent->ScreenToClient(&r);
    wnd->MoveWindow(&r, TRUE);
}

int CalcCtrlTextWidth(CWnd* ctrl, const wchar_t* text, CFont* font, int padding) {
    if (!HasWindow(ctrl)) return 0;
    CDC dc;
    CFont* use = font ? font : ctrl->GetFont();
    if (use) dc.SelectObject(use);
    const std::wstring own = text ? std::wstring(text) : ctrl->GetWindowText();
    return static_cast<int>(dc.GetTextExtent(own).cx) + 2 * padding + (ctrl->IsWindowEnabled() ? 1 : 0);
}

int FitCtrlToText(CWnd* ctrl, int padding, BOOL keep_left) {
    if (!HasWindow(ctrl)) return 0;
    if (auto* text = dynamic_cast<LVCTRL::CTextCtrlBase*>(ctrl))
        return text->FitToText(FontSetOf(ctrl), keep_left, 0, 0xFFFF);
    CWnd* parent = ctrl->GetParent();
    CFont* font = ctrl->GetFont();
    // A control without a font of its own is measured with its parent's.
    if (!font && parent) font = parent->GetFont();
    const int w = CalcCtrlTextWidth(ctrl, nullptr, font, padding);
    RECT r = RectInParent(ctrl);
    RECT parent_client{};
    if (parent) parent->GetClientRect(&parent_client);
    if (keep_left) {
        // The control is cut at the parent's right edge, but the returned width is not: with w
        // 120, left 50 and a parent 150 wide, the control becomes 100 wide and 120 is returned.
        r.right = r.left + std::min<int>(w, std::max<int>(0, parent_client.right - r.left));
    } else {
        // The left edge stops at 0: with w 120 and right 80, the control spans 0 to 80.
        r.left = r.right - std::min<int>(w, std::max<int>(0, r.right));
    }
    ctrl->MoveWindow(&r, TRUE);
    return w;
}

void SetWndTreeFont(CWnd* wnd, BOOL combo_item_height) {
    if (!HasWindow(wnd)) return;
    ThemeFontSet* fs = FontSetOf(wnd);
    if (auto* combo = dynamic_cast<CComboBox*>(wnd); combo && combo_item_height) {
        combo->SetFont(&fs->gdi_fonts[5], TRUE);
        combo->SendMessage(CB_SETITEMHEIGHT, 0, fs->metrics[15]);
    } else if (dynamic_cast<CButton*>(wnd) && (wnd->GetStyle() & BS_TYPEMASK) == BS_GROUPBOX) {
        wnd->SetFont(&fs->gdi_fonts[6], TRUE);
    } else {
        wnd->SetFont(&fs->gdi_fonts[5], TRUE);
    }
    // Passes TRUE whatever the caller gave, so the flag holds back the item height only for the
    // window the call started with.
    for (CWnd* child : wnd->GetChildren()) SetWndTreeFont(child, TRUE);
}

int FitComboDropWidth(CWnd* combo_wnd) {
    auto* combo = dynamic_cast<CComboBox*>(combo_wnd);
    if (!combo || !combo->m_hWnd) return 0;
    RECT r{};
    combo->GetWindowRect(&r);
    // Starts from the combo's own width, so the list is never set narrower than the box, even with
    // no items.
    int width = r.right - r.left;
    CDC dc;
    if (CFont* font = combo->GetFont()) dc.SelectObject(font);
    const int gap = FontSetOf(combo)->metrics[4];
    for (int i = 0; i < combo->GetCount(); ++i) {
        std::wstring text;
        combo->GetLBText(i, text);
        width = std::max<int>(width, static_cast<int>(dc.GetTextExtent(text).cx) + gap);
    }
    combo->SetDroppedWidth(static_cast<UINT>(width));
    return width;
}

namespace {

// The desktop's launcher entry takes its progress from this signal.
void SendLauncherUpdate(const QVariantMap& properties) {
    // The session bus is looked up for each update and the signal is sent without waiting for an
    // answer.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;  // no desktop to tell; tried again next time
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/zn/lumivue"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    signal << QStringLiteral("application://zn-lumivue.desktop") << properties;
    bus.send(signal);
}

}  // namespace

void SetTaskbarProgress(int position, int maximum, BOOL error) {
    // Keeps the division below away from zero. The position is then held in range: 150 of 100 is
    // stored as 100 and sent as 1.0.
    if (maximum < 1) maximum = 1;
    position = std::clamp(position, 0, maximum);
    g_progress = {position, maximum, error != 0};
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), static_cast<double>(position) / maximum);
    properties.insert(QStringLiteral("progress-visible"), true);
    properties.insert(QStringLiteral("urgent"), error != 0);
    SendLauncherUpdate(properties);
}

void ClearTaskbarProgress() {
    // A maximum of 0 marks the cleared state; SetTaskbarProgress stores at least 1, so the two
    // can't be confused.
    g_progress = {0, 0, false};
    QVariantMap properties;
    properties.insert(QStringLiteral("progress-visible"), false);
    properties.insert(QStringLiteral("urgent"), false);
    SendLauncherUpdate(properties);
}

TaskbarProgress LastTaskbarProgress() { return g_progress; }
