// What the window framework reads from the application (set once at start-up): its
// name (the title of every message box) and the label width of slider rows.
#pragma once

#include <string>

namespace LVCTRL {

void SetAppName(const std::wstring& name);
// "ZN Lumivue" until the application sets its name.
const std::wstring& GetAppName();

// 96-DPI pixels; 70 unless set; values not above 0 are ignored, larger than 100 cut.
// A font set reads it once, when it is built.
void SetLabelWidth(int width);
int GetLabelWidth();

}  // namespace LVCTRL
