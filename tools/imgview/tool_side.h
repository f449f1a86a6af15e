// imgview's --tool option: the global step's tools panel in a window beside the image
// window, with one tool switched on as the application would switch it (its button
// pressed, its option panel shown), what scripts check of the tools, and pictures of a
// tool at work.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/controls/window_dump.h"

class CGalleryPage;
class CWnd;
namespace LVCTRL {
class CImageWnd;
}

// NAME: crop (crop=W:H with a ratio chosen), straighten, lens, redeye, blemish, or panel
// (no tool on). The side window is named "side", the image window "image", the strip
// "strip"; null for an unknown name.
std::unique_ptr<CGalleryPage> OpenToolSide(const std::string& name, LVCTRL::CImageWnd* image, CWnd* beside);
// Creates a side window beside the viewer, on the screen.
bool OpenBeside(CGalleryPage* side, CWnd* beside, const wchar_t* title);
// The tools' state for scripts (on the side window): tool, crop_*, angle_hundredths,
// eyes, spots, operation, operation_width and operation_height.
std::vector<std::pair<std::string, LVCTRL::StateValue>> ToolSideState(CWnd* wnd);
// DIR/imgview-tool-<name>[-light]-<dpi>.png of the image window and
// DIR/imgview-tool-panel-<name>-<dpi>.png of the side window.
bool SaveToolShots(CGalleryPage* side, CWnd* image_page, const std::string& dir);
