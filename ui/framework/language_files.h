// The dictionaries of one language folder, loaded in a fixed order with English
// fallbacks, and the texts composed from dictionary texts and keys: key names,
// shortcut texts such as Ctrl+Shift+S, menu captions with an ellipsis or accelerator.
#pragma once

#include <string>

#include "platform/base/win_types.h"

// com.lc, lvctrl.lc, wm.lc, app.lc of the folder, each replaced by its English
// fallback (en_com.lc, en_lvctrl.lc, en_wm.lc, en.lc) when it cannot be loaded. Throws
// an empty C string when a file and its fallback both fail (not for wm).
void LoadLanguageFiles(const wchar_t* folder);
// The dictionary's name for the keys it names, else the desktop's name of the key.
std::wstring GetKeyDisplayName(UINT virtual_key);
// "M1+M2+KEY": the key's name in upper case after the modifiers that are given.
std::wstring FormatShortcutText(UINT key, UINT modifier1, UINT modifier2);
std::wstring FormatMenuText(const std::wstring& text, BOOL ellipsis);
// The menu text, a tab and the accelerator (no tab for an empty accelerator).
std::wstring FormatMenuTextWithAccel(const std::wstring& text, const wchar_t* accelerator, BOOL ellipsis);
// The text followed by U+2026.
std::wstring AppendEllipsis(const std::wstring& text);
// Writes the help-tip icon (the resource image "icon_help_tip[96]") to the path; FALSE
// when a file there cannot be removed, the image is missing or the file cannot be written.
BOOL WriteHelpTipIconFile(const wchar_t* path);
