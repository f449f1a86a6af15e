// imgview's --tool lasso|gradient|picker: the mask and colour tools on the image window,
// with the tool's option panel (the picker has none) in a window beside it, the
// application's part played by recording what the tools report; their state for scripts
// and pictures of them at work.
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

// The side window ("side", with "lasso_panel" or "gradient_panel"); null for another name.
std::unique_ptr<CGalleryPage> OpenMaskSide(const std::string& name, LVCTRL::CImageWnd* image, CWnd* beside);
// For scripts: tool; lasso_points, regions, region_{x,y,width,height,mode,peak},
// region_matches (the bounds are those the polygon's points call for) and
// region_cover_pm (its width in thousandths of the photo's); gradient_state,
// gradients, gradient_end, veil_start and veil_end (red of the veil, 0..255, a quarter of
// the way and beyond the end); hovers, picks and pick_exact (the last pick held the
// photo's own pixel under the pointer).
std::vector<std::pair<std::string, LVCTRL::StateValue>> MaskSideState(CWnd* wnd);
// DIR/imgview-tool-<name>[-radial]-<dpi>.png and DIR/imgview-tool-panel-<name>-<dpi>.png.
bool SaveMaskShots(CGalleryPage* side, CWnd* image_page, const std::string& dir);
