// The placement of one watermark layer on its target: its rectangle, rotation centre,
// turned bounds, anchor points, tile copies, text line paths or shape path, and the
// shadow's offset and blur. Filled by the layer placement, the text layout and the shape
// builder; read by the layer renderers; owned by one render of one layer.
#pragma once

#include <memory>
#include <vector>

#include "platform/paint/gdiplus.h"

namespace WatermarkFrame {

struct WF_RECT {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const WF_RECT&) const = default;
};

struct WATERMARK_GEOMETRY {
    int short_side = 0;
    float cx = 0, cy = 0;   // centre of the bounds before rotation
    float rcx = 0, rcy = 0;  // rotation centre
    WF_RECT rect;            // the unturned layer
    WF_RECT bounds;          // box of the turned layer (text: with its margins)
    int anchors[9][2] = {};  // anchor points of the placed rectangle
    std::vector<WF_RECT> tiles;
    float outline_width = 0;
    std::vector<Gdiplus::GraphicsPath> line_paths;
    int mx = 0, my = 0;  // text margins
    std::unique_ptr<Gdiplus::GraphicsPath> path;
    int dx = 0, dy = 0;
    double blur_radius = 0;
    int margin = 0;
};

// Constructs the record empty (WFInitWatermarkGeometry) and frees its paths and tiles
// (WFFreeWatermarkGeometry).
void WFInitWatermarkGeometry(WATERMARK_GEOMETRY& geometry);
void WFFreeWatermarkGeometry(WATERMARK_GEOMETRY& geometry);

}  // namespace WatermarkFrame
