/*
 * Builds a control's tip text from an optional shortcut and a dictionary string, and attaches it
 * to the control.
 */
#include "editor/panels/panel_tips.h"

#include "utils/dictionary.h"

std::wstring ShortcutTip(const wchar_t* shortcut, const wchar_t* key) {
    const wchar_t* text = localization::dictionary::LookupText(key);
    std::wstring tip = shortcut ? L"[" + std::wstring(shortcut) + L"]" : std::wstring();
    return tip + (text ? text : L"");
}

void SetControlTip(LVCTRL::CBaseWnd* control, const std::wstring& text) {
    control->tooltip_text = text;
    // The text is stored even without windows; the tip itself is added only once control and
    // tooltip window both exist.
    if (!control->m_hWnd || !control->tooltip.m_hWnd) return;
    RECT client{};
    control->GetClientRect(&client);
    control->tooltip.AddTool(control, text.c_str(), &client, 1);
}
