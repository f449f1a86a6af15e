// Where each watermark layer lies on the canvas, in client pixels: its nine anchor points,
// its turned quadrilateral with the edge lines that test a point against it, the link
// from its anchor on the photo or the frame to the layer, and the handles at both ends.
// Plain values built on the UI thread from the layers' placements.
#pragma once

#include <vector>

#include "watermark/render/wm_geometry.h"

namespace WatermarkFrame {

struct WM_LAYER_GEOMETRY {
    float angle = 0;
    float cx = 0, cy = 0;                 // the placement's centre in the client
    int points[9][2] = {};                // anchor points of the layer
    float corners[4][2] = {};             // left-top, right-top, right-bottom, left-bottom
    double edges[4][3] = {};              // a, b, c of the lines 0-1, 1-2, 2-3, 3-0
    int anchor[2] = {};                   // on the photo or the output
    int marker[2] = {};                   // where the link meets the layer
    WF_RECT anchor_handle, marker_handle;
    int angle_zero = 1;
    WF_RECT zoom_icon, rotate_icon;       // beside the layer, inside the client
    WF_RECT rect, bounds;                 // the unturned layer and its turned box, output pixels
    int unit = 0;                         // the offsets' unit: the reference's short side
};

// The layer's canvas geometry from its placement on the output, the output's top-left in
// the client (ox, oy), its rotation, the anchor point in client pixels, the layer's own
// anchor index and the handles' radius.
void WFBuildLayerGeometry(WM_LAYER_GEOMETRY& g, const WATERMARK_GEOMETRY& placement, double angle, int ox, int oy,
                          const int anchor[2], int layer_anchor, int handle_radius);

// The zoom and rotate icons (icon x icon pixels, gap apart) beside the layer: above it
// when it is wider than tall, else at its right, turned with it; on the other side when
// one would leave the client (client_w x client_h), else pushed inside.
void WFPlaceLayerIcons(WM_LAYER_GEOMETRY& g, const WATERMARK_GEOMETRY& placement, int ox, int oy, int icon, int gap,
                       int client_w, int client_h);

// Whether the point lies in the layer's quadrilateral (its edges, 1e-6 tolerance).
bool WFPointInLayer(const WM_LAYER_GEOMETRY& g, double x, double y);

// The topmost layer under the point (the last in drawing order), -1 for none.
int WFLayerAt(const std::vector<WM_LAYER_GEOMETRY>& layers, int x, int y);

}  // namespace WatermarkFrame
