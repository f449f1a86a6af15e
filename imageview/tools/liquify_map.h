// The liquify tool's arithmetic, free of windows and threads: the brush kernels of the
// six modes, the displacement map (for every pixel, where in the original its colour
// comes from), one brush application on the map, the map sampled between its cells,
// and the changed pixels re-sampled from the original into the working image.
#pragma once

#include <climits>
#include <utility>
#include <cstdint>
#include <vector>

#include "imageprocess/image_buffer.h"
#include "platform/base/win_types.h"

namespace LVCTRL::IMGWND_TOOL {

enum LiquifyMode : int {
    LIQUIFY_FORWARD_WARP = 0,
    LIQUIFY_PUSH_LEFT = 1,
    LIQUIFY_BLOAT = 2,
    LIQUIFY_PUCKER = 3,
    LIQUIFY_TWIRL = 4,
    LIQUIFY_RECONSTRUCT = 5,
};
constexpr int kLiquifyModes = 6;

struct LIQUIFY_BRUSH_SETTINGS {
    int32_t size = 20;      // 1-100
    int32_t density = 50;   // 0-100
    int32_t pressure = 50;  // 1-100
    int32_t rate = 50;      // 0-100
};

// The settings group of a mode: 0 for modes 0 and 1, 1 for 2-4, 2 for reconstruct.
int LiquifyGroupOf(int mode);

// Source position of one map cell, in image pixels.
struct LiquifyCell {
    float x = 0, y = 0;
};

// The map's side for an image side: 20 floor(side / 20) + 21, or side itself when
// side mod 20 is 1, so that side - 1 is a multiple of 20 (grid corners for every step
// that divides 20 stay inside).
int LiquifyPaddedSide(int side);

// The n x n kernel (n = 2r + 1, rows by y, columns by x) of a mode; image_radius is
// the brush radius in image pixels (it scales bloat, pucker and twirl at rate 0);
// reverse turns the twirl clockwise.
std::vector<LiquifyCell> BuildLiquifyKernel(int mode, int r, double image_radius, const LIQUIFY_BRUSH_SETTINGS& s,
                                            bool reverse);

// The map interpolated at (x, y) over the grid of step k (1: every cell); corners
// beyond the map are mirrored back into it. Any point, however far or not a number,
// gives a defined result.
LiquifyCell SampleLiquifyMap(const LiquifyCell* map, int pw, int ph, double x, double y, int k);

// The bilinear sample of an 8- or 16-bit image at (x, y), edges mirrored, into one pixel.
void SampleLiquifyPixel(const CImageDataInfo& image, double x, double y, uint8_t* out);

// The image's map with its changed mask and the rectangle still to be rendered.
class LiquifyMap {
public:
    int width = 0, height = 0;  // the image
    int pw = 0, ph = 0;         // the padded map
    std::vector<LiquifyCell> cells;
    std::vector<uint8_t> changed;  // 0 or 0xFF per cell
    RECT dirty{INT_MAX, INT_MAX, INT_MIN, INT_MIN};  // right and bottom exclusive

    // Identity map for an image; false (and empty) when the sizes are unusable or
    // memory is short.
    bool Create(int image_width, int image_height);
    void Clear();
    bool Empty() const { return cells.empty(); }
    // Every cell back to (column, row), nothing changed or dirty.
    void SetIdentity();
    bool DirtyEmpty() const { return dirty.left >= dirty.right || dirty.top >= dirty.bottom; }
    void ClearDirty() { dirty = {INT_MAX, INT_MAX, INT_MIN, INT_MIN}; }

    // One brush application centred on image point (cx, cy) with the kernel of radius r
    // on the grid of step k; `push` is the stroke's direction, used by forward warp and
    // push left. False when the brush block lies off the map.
    bool Apply(int cx, int cy, int mode, const std::vector<LiquifyCell>& kernel, int r, int k, LiquifyCell push);

    // Fills the changed cells of the dirty rectangle that lie off the grid of step k
    // from the grid cells, then re-samples the changed pixels of the working image from
    // the original (same size, channels and depth; 8- or 16-bit) and clears the mask of
    // the rectangle. Returns the rectangle re-sampled, clipped to the image (empty when
    // nothing was); the dirty rectangle is then empty.
    RECT Render(const CImageDataInfo& original, CImageDataInfo& working, int k);

private:
    std::vector<std::pair<size_t, LiquifyCell>> pending_;
};

}  // namespace LVCTRL::IMGWND_TOOL
