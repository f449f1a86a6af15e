// What the common dialogs share as they build their controls in code: the dictionary
// text of a key, and the styles of the standard controls they create.
#pragma once

#include <string>

#include "platform/window/control_constants.h"
#include "platform/window/wnd_constants.h"
#include "utils/dictionary.h"

namespace LVCTRL {

inline std::wstring DictText(const wchar_t* key) {
    const wchar_t* text = localization::dictionary::LookupText(key);
    return text ? text : L"";
}

constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
constexpr DWORD kLabelStyle = kChildStyle | SS_CENTERIMAGE;  // plus SS_LEFT / SS_RIGHT
constexpr DWORD kListStyle = kChildStyle | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD kEditStyle = kChildStyle | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kCheckStyle = kChildStyle | WS_TABSTOP | BS_AUTOCHECKBOX;

}  // namespace LVCTRL
