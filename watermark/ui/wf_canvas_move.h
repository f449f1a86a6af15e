// Moving the selected watermark layer on the canvas: its centre kept on the output, the
// snap of its centre and edges onto the other layers, the photo and the output (with the
// guides that show it), and the anchor (photo or output point, the layer's own point and
// the offsets) that puts it where it was dropped. Plain values, output pixels; UI thread.
#pragma once

#include <vector>

#include "watermark/render/wm_geometry.h"
#include "watermark/wf_model.h"

namespace WatermarkFrame {

// One object to snap to: a rectangle and its centre, left-top and right-bottom
// coordinates (count 1: the centre only).
struct DOCK_COORDS {
    WF_RECT rect;
    int x[3] = {}, y[3] = {};
    int count = 1;
};

// The guides of the last snapping move (output pixels, bottoms and rights exclusive).
struct WF_SNAP_GUIDES {
    int snapped_x = 0, snapped_y = 0;
    int x = 0, top = 0, bottom = 0;
    int y = 0, left = 0, right = 0;
};

// Where a layer is pinned.
struct WF_LAYER_ANCHOR {
    int mode = 0, point = 0, point_wm = 0;  // 0 photo, 1 output; anchor indices 0..8
    double offset_x = 0, offset_y = 0;      // units of the reference's short side
    bool operator==(const WF_LAYER_ANCHOR&) const = default;
};

WF_LAYER_ANCHOR WFLayerAnchorOf(const WATERMARK_SETTINGS& layer);
void WFSetLayerAnchor(WATERMARK_SETTINGS& layer, const WF_LAYER_ANCHOR& anchor);

struct WF_MOVE_SPACE {
    int width = 0, height = 0;  // the output
    WF_RECT photo;              // the visible photo area
    bool image_frame = false;
    int unit = 1;               // the selected layer's reference short side
    int snap_distance = 5;
    // The other layers' unturned rectangles, with whether each lies on an axis.
    std::vector<std::pair<WF_RECT, bool>> others;
};

// The layer's new anchor for its unturned rectangle `start` moved by (dx, dy), the
// centre kept on the output. With `snap`, the move first snaps to the nearest object
// within the distance and `guides` tells how. `key`: a keyboard step, which gives false
// when it moves nothing; a drag always gives true.
bool WFMoveLayer(const WF_MOVE_SPACE& space, const WATERMARK_SETTINGS& layer, const WF_RECT& start, int dx, int dy,
                 bool snap, bool key, WF_LAYER_ANCHOR& result, WF_SNAP_GUIDES& guides);

// The anchor that pins the rectangle where it lies: of the layer's points (its own fixed
// one only) and the output's and photo's points (the fixed one only), the nearest pair.
WF_LAYER_ANCHOR WFChooseAnchor(const WF_MOVE_SPACE& space, const WATERMARK_SETTINGS& layer, const WF_RECT& placed);

}  // namespace WatermarkFrame
