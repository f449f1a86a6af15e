// The gallery's window tree as JSON: for every window its class, id, name, rectangle
// (in its parent's client area and on the screen), visibility, enabling, text and
// tooltip, and the state of each control.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

class CGalleryPage;
class CWnd;

// A control's state: named numbers and texts; empty for windows that are no control.
using StateValue = std::variant<long long, std::string>;
std::vector<std::pair<std::string, StateValue>> ControlState(CWnd* wnd);
// The state of windows the gallery's own list does not know (a program that plays
// gallery scripts on windows of its own gives it).
using ControlStateExtension = std::vector<std::pair<std::string, StateValue>> (*)(CWnd* wnd);
void SetControlStateExtension(ControlStateExtension extension);
// A field of the state, "text" (the window text) or "enabled" (1 or 0), as text; false
// when there is none.
bool StateField(CWnd* wnd, const std::string& field, std::string& value);

// The tree under (and with) the top-level window; FALSE when the file cannot be written.
bool WriteWindowDump(CWnd* top, const CGalleryPage* page, const std::string& path);
