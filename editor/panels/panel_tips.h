// Tooltips of the editing panels' buttons: the keyboard shortcut in brackets followed
// directly by the dictionary text, as the whole control's tip.
#pragma once

#include <string>

#include "ui/framework/base_wnd.h"

// "[" shortcut "]" and the key's text; the text alone for a null shortcut.
std::wstring ShortcutTip(const wchar_t* shortcut, const wchar_t* key);
// The control's whole client area shows the text as its tip (tool 1), kept as the
// control's tooltip text.
void SetControlTip(LVCTRL::CBaseWnd* control, const std::wstring& text);
