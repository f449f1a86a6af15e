// imgview's --tool option for the brush tools: brush, pair_brush (the mask brush, whose
// paint callback brightens by one stop through the painted mask), clone (with its
// panel; a stroke is applied to the photo as the application would) and quickselect
// (its path drawn while a stroke runs).
// A side window holds the tool's panel; scripts read the painted mask's state.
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

// Null for a name that is not a brush tool.
std::unique_ptr<CGalleryPage> OpenBrushSide(const std::string& name, LVCTRL::CImageWnd* image, CWnd* beside);
// On the side window: strokes, mask_pixels, and along the line a script drags (25% to
// 75% of the image window at half its height) mask_on_path_min and mask_off_path_max;
// clone_* of the clone tool.
std::vector<std::pair<std::string, LVCTRL::StateValue>> BrushSideState(CWnd* wnd);
// DIR/imgview-tool-<name>-<dpi>.png of the image window after a scripted stroke, and
// DIR/imgview-tool-panel-<name>-<dpi>.png of the side window.
bool SaveBrushShots(CGalleryPage* side, CWnd* image_page, const std::string& dir);
