#include "watermark/ui/wf_canvas_geometry.h"

#include <algorithm>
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

void WFPlaceLayerIcons(WM_LAYER_GEOMETRY& g, const WATERMARK_GEOMETRY& placement, int ox, int oy, int A, int G,
                       int client_w, int client_h) {
    const double w = placement.rect.w, h = placement.rect.h;
    const bool above = w >= h;
    const double D = (A + (above ? h : w)) / 2 + G;
    CVector v1 = above ? CVector(0, -D) : CVector(D, 0);
    CVector v2 = above ? CVector(0, D) : CVector(-D, 0);
    CVector t = above ? CVector(1, 0) : CVector(0, 1);
    if (g.angle != 0) {
        const double radians = g.angle * M_PI / 180;
        v1.Rotate(radians);
        v2.Rotate(radians);
        t.Rotate(radians);
    }
    const double step = (G + A) / 2.0;
    const auto pair = [&](const CVector& v, WF_RECT& zoom, WF_RECT& rotate) {
        const double x = placement.rcx + v.x, y = placement.rcy + v.y;
        zoom = {int(std::nearbyint(x - step * t.x)) - A / 2 + ox, int(std::nearbyint(y - step * t.y)) - A / 2 + oy, A, A};
        rotate = {int(std::nearbyint(x + step * t.x)) - A / 2 + ox, int(std::nearbyint(y + step * t.y)) - A / 2 + oy, A,
                  A};
    };
    const auto inside = [&](const WF_RECT& r) { return r.x >= 0 && r.x + A <= client_w && r.y >= 0 && r.y + A <= client_h; };
    pair(v1, g.zoom_icon, g.rotate_icon);
    if (inside(g.zoom_icon) && inside(g.rotate_icon)) return;
    WF_RECT zoom, rotate;
    pair(v2, zoom, rotate);
    if (inside(zoom) && inside(rotate)) {
        g.zoom_icon = zoom;
        g.rotate_icon = rotate;
        return;
    }
    // Neither side fits: the first pair moves in by the least, its left and top edges
    // winning when the pair is larger than the client.
    const int left = std::min(g.zoom_icon.x, g.rotate_icon.x), top = std::min(g.zoom_icon.y, g.rotate_icon.y);
    const int right = std::max(g.zoom_icon.x, g.rotate_icon.x) + A, bottom = std::max(g.zoom_icon.y, g.rotate_icon.y) + A;
    int dx = right > client_w ? client_w - right : 0, dy = bottom > client_h ? client_h - bottom : 0;
    if (left + dx < 0) dx = -left;
    if (top + dy < 0) dy = -top;
    for (WF_RECT* r : {&g.zoom_icon, &g.rotate_icon}) r->x += dx, r->y += dy;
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
