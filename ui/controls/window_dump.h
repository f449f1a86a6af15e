// A window tree as JSON, for test scripts and the automation hook: for every window its
// class, id, name, rectangle (in its parent's client area and on the screen),
// visibility, enabling, text and tooltip, and the state of each control.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class CWnd;

namespace LVCTRL {

// A control's state: named numbers and texts; empty for windows that are no control.
using StateValue = std::variant<long long, std::string>;
std::vector<std::pair<std::string, StateValue>> ControlState(CWnd* wnd);
// The state of windows this list does not know (a program that plays scripts on windows
// of its own gives it).
using ControlStateExtension = std::vector<std::pair<std::string, StateValue>> (*)(CWnd* wnd);
void SetControlStateExtension(ControlStateExtension extension);
// A field of the state, "text" (the window text) or "enabled" (1 or 0), as text; false
// when there is none.
bool StateField(CWnd* wnd, const std::string& field, std::string& value);

// The window's C++ class, demangled ("LVCTRL::CValueEditCtrl").
std::string WindowClassName(const CWnd* wnd);

// The name a caller gives a window (empty: none).
using WindowNamer = std::function<std::string(CWnd*)>;
// The tree under (and with) the window as one JSON object.
std::string WindowTreeJson(CWnd* top, const WindowNamer& name_of);

}  // namespace LVCTRL
