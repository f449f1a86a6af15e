// What the window framework reads from the application (set once at start-up): its
// name (the title of every message box), the label width of slider rows, and the
// folder that holds the images built into the program.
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

// The folder of the program's images ("name[dpi].png", "bitmap_<id>.bmp"); by default
// the "skin" folder beside the executable.
void SetResourceFolder(const std::wstring& folder);
std::wstring GetResourceFolder();

}  // namespace LVCTRL
