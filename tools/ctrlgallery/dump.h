// The gallery's window tree as JSON (ui/controls/window_dump.h) with the page's names.
#pragma once

#include <string>

#include "ui/controls/window_dump.h"

class CGalleryPage;
class CWnd;

using LVCTRL::ControlState;
using LVCTRL::ControlStateExtension;
using LVCTRL::SetControlStateExtension;
using LVCTRL::StateField;
using LVCTRL::StateValue;

// The tree under (and with) the top-level window; FALSE when the file cannot be written.
bool WriteWindowDump(CWnd* top, const CGalleryPage* page, const std::string& path);
