// The folder of the images built into the program: "name[dpi].png" at every DPI step
// (buttons, icons, skin images, cursors) and "bitmap_<id>.bmp"; by default the "skin"
// folder beside the executable.
#pragma once

#include <string>

namespace platform::window {

// The DPI steps images come in.
inline constexpr int kImageDpiSteps[] = {96, 120, 144, 168, 192, 240, 288};

// An empty folder goes back to the default.
void SetResourceFolder(const std::wstring& folder);
std::wstring GetResourceFolder();

}  // namespace platform::window
