#include "watermark/ui/wf_canvas_geometry.h"

#include <cmath>
#include <limits>

#include "imageprocess/geometry.h"
#include "watermark/render/placement.h"

namespace WatermarkFrame {

namespace {

constexpr double kInsideTolerance = 1e-6;

bool OnAxis(double angle) {
    const double a = std::fabs(angle);
    return a == 0 || a == 90 || a == 180;
}

}  // namespace

void WFBuildLayerGeometry(WM_LAYER_GEOMETRY& g, const WATERMARK_GEOMETRY& placement, double angle, int ox, int oy,
                          const int anchor[2], int layer_anchor, int L) {
    g = WM_LAYER_GEOMETRY();
    g.angle = float(angle);
    g.cx = placement.rcx + float(ox);
    g.cy = placement.rcy + float(oy);
    // On an axis the turned rectangle is the bounding box itself.
    const WF_RECT& rect = OnAxis(angle) ? placement.bounds : placement.rect;
    for (int n = 0; n < 9; ++n) WFAnchorPoint(rect, n, g.points[n][0], g.points[n][1]);
    const int(&p)[9][2] = g.points;
    const double corners[4][2] = {
        {double(p[1][0]), double(p[1][1])},
        {double(p[3][0] + 1), double(p[3][1])},
        {double(p[5][0] + 1), double(p[5][1] + 1)},
        {double(p[7][0]), double(p[7][1] + 1)},
    };
    for (int i = 0; i < 4; ++i) {
        double x = corners[i][0], y = corners[i][1];
        if (!OnAxis(angle)) {
            CVector v(x - placement.rcx, y - placement.rcy);
            v.Rotate(angle * M_PI / 180);
            x = v.x + placement.rcx;
            y = v.y + placement.rcy;
        }
        g.corners[i][0] = float(x + ox);
        g.corners[i][1] = float(y + oy);
    }
    for (auto& point : g.points) point[0] += ox, point[1] += oy;
    for (int i = 0; i < 4; ++i) {
        const double x0 = g.corners[i][0], y0 = g.corners[i][1];
        const double x1 = g.corners[(i + 1) % 4][0], y1 = g.corners[(i + 1) % 4][1];
        g.edges[i][0] = y1 - y0;
        g.edges[i][1] = x0 - x1;
        g.edges[i][2] = y0 * x1 - y1 * x0;
    }
    g.anchor[0] = anchor[0], g.anchor[1] = anchor[1];
    const int index = layer_anchor >= 0 && layer_anchor < 9 ? layer_anchor : 0;
    g.marker[0] = g.points[index][0], g.marker[1] = g.points[index][1];
    if (angle != 0) {
        g.angle_zero = 0;
        if (WFPointInLayer(g, anchor[0], anchor[1])) {
            g.marker[0] = anchor[0], g.marker[1] = anchor[1];
        } else {
            // Where the line from the anchor to the layer's centre point enters the layer.
            const double ax = anchor[0], ay = anchor[1], dx = g.points[0][0] - ax, dy = g.points[0][1] - ay;
            double best = std::numeric_limits<double>::infinity();
            for (const auto& e : g.edges) {
                const double denominator = e[0] * dx + e[1] * dy;
                if (denominator == 0) continue;  // parallel
                const double t = -(e[0] * ax + e[1] * ay + e[2]) / denominator;
                const double x = ax + t * dx, y = ay + t * dy;
                const double distance = std::hypot(x - ax, y - ay);
                if (distance < best && WFPointInLayer(g, x, y)) {
                    best = distance;
                    g.marker[0] = int(std::nearbyint(x));
                    g.marker[1] = int(std::nearbyint(y));
                }
            }
        }
    }
    g.anchor_handle = {g.anchor[0] - L, g.anchor[1] - L, 2 * L + 1, 2 * L + 1};
    g.marker_handle = {g.marker[0] - L, g.marker[1] - L, 2 * L + 1, 2 * L + 1};
}

bool WFPointInLayer(const WM_LAYER_GEOMETRY& g, double x, double y) {
    for (const auto& e : g.edges)
        if (e[0] * x + e[1] * y + e[2] > kInsideTolerance) return false;
    return true;
}

int WFLayerAt(const std::vector<WM_LAYER_GEOMETRY>& layers, int x, int y) {
    for (int i = int(layers.size()) - 1; i >= 0; --i)
        if (WFPointInLayer(layers[size_t(i)], x, y)) return i;
    return -1;
}

}  // namespace WatermarkFrame
