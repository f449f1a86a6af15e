/*
 * Turns a requested move of a layer's rectangle into the anchor that pins it at its new place.
 * WFMoveLayer limits the step so that the centre stays on the output, may add a snapping shift and
 * then calls itself once with snapping off, and leaves the final choice of points and offsets to
 * WFChooseAnchor. The layer is only read during this; the caller gets the anchor back and can
 * store it with WFSetLayerAnchor.
 */
#include "watermark/ui/wf_canvas_move.h"

#include <cmath>
#include <cstdlib>

#include "watermark/render/placement.h"

namespace WatermarkFrame {

namespace {

// A start value beyond ordinary canvas distances, so the first candidate replaces it, while
// std::abs of it still fits an int.
constexpr int kFar = 1 << 30;

DOCK_COORDS Dock(const WF_RECT& r, bool edges) {
    DOCK_COORDS d;
    d.rect = r;
    // A rectangle off the axes offers only its centre, as its unturned edges are not where the
    // turned layer shows its own.
    d.count = edges ? 3 : 1;
    for (int k = 0; k < d.count; ++k) WFAnchorPoint(r, k == 0 ? 0 : k == 1 ? 1 : 5, d.x[k], d.y[k]);
    return d;
}

// The comparison is exact: -90 and 180 pass, 90.1 and 270 do not.
bool OnAxis(double angle) {
    const double a = std::fabs(angle);
    return a == 0 || a == 90 || a == 180;
}

WF_RECT Moved(const WF_RECT& r, int dx, int dy) { return {r.x + dx, r.y + dy, r.w, r.h}; }

}  // namespace

WF_LAYER_ANCHOR WFLayerAnchorOf(const WATERMARK_SETTINGS& s) {
    return {s.anchor_mode, s.anchor_point, s.anchor_point_wm, s.offset_x, s.offset_y};
}

void WFSetLayerAnchor(WATERMARK_SETTINGS& s, const WF_LAYER_ANCHOR& a) {
    s.anchor_mode = a.mode;
    s.anchor_point = a.point;
    s.anchor_point_wm = a.point_wm;
    s.offset_x = a.offset_x;
    s.offset_y = a.offset_y;
}

WF_LAYER_ANCHOR WFChooseAnchor(const WF_MOVE_SPACE& space, const WATERMARK_SETTINGS& layer, const WF_RECT& placed) {
    const WF_RECT output{0, 0, space.width, space.height};
    const bool photo_points = !space.image_frame;
    const bool output_points = space.image_frame || !(space.photo == output);
    // The present anchor is the fallback, returned when the fixed indices leave no pair to
    // measure.
    WF_LAYER_ANCHOR best = WFLayerAnchorOf(layer);
    double best_distance = INFINITY;
    for (int j = 0; j < 9; ++j) {
        if (layer.anchor_point_wm_fixed && j != layer.anchor_point_wm) continue;
        int px, py;
        WFAnchorPoint(placed, j, px, py);
        for (int mode : {1, 0}) {
            if ((mode == 1 && !output_points) || (mode == 0 && !photo_points)) continue;
            for (int i = 0; i < 9; ++i) {
                if (layer.anchor_point_fixed && i != layer.anchor_point) continue;
                int ax, ay;
                WFAnchorPoint(mode == 1 ? output : space.photo, i, ax, ay);
                const double distance = std::hypot(double(px - ax), double(py - ay));
                // Strictly less, so the first of equal pairs stays: the lower own point, then the
                // output before the photo, then the lower reference point.
                if (distance < best_distance) {
                    best_distance = distance;
                    // With a unit of 1000, a point 30 pixels right of its reference gives offset_x
                    // 0.03. The lower limit of 1 keeps a zero unit from dividing.
                    const double unit = std::max(1, space.unit);
                    best = {mode, i, j, (px - ax) / unit, (py - ay) / unit};
                }
            }
        }
    }
    return best;
}

bool WFMoveLayer(const WF_MOVE_SPACE& space, const WATERMARK_SETTINGS& layer, const WF_RECT& R, int dx, int dy,
                 bool snap, bool key, WF_LAYER_ANCHOR& result, WF_SNAP_GUIDES& guides) {
    if (key && dx == 0 && dy == 0) return false;
    // The centre stays on the output.
    const int cx = R.x + R.w / 2, cy = R.y + R.h / 2;
    // With width 1000, a centre at 400 and dx 700, dx becomes 599 and the centre stops on pixel
    // 999.
    if (cx + dx < 0) dx = -cx;
    else if (cx + dx > space.width - 1) dx = space.width - 1 - cx;
    if (cy + dy < 0) dy = -cy;
    else if (cy + dy > space.height - 1) dy = space.height - 1 - cy;
    // Tested again because the limit above can reduce a key step at the border to nothing.
    if (key && dx == 0 && dy == 0) return false;
    const WF_RECT M = Moved(R, dx, dy);
    const WF_RECT output{0, 0, space.width, space.height};

    if (snap) {
        std::vector<DOCK_COORDS> candidates;
        for (const auto& [rect, on_axis] : space.others) candidates.push_back(Dock(rect, on_axis));
        if (!space.image_frame) candidates.push_back(Dock(space.photo, true));
        // Either the photo or the output is added in every case, so the candidate list is never
        // empty.
        if (space.image_frame || !(space.photo == output)) candidates.push_back(Dock(output, true));
        const DOCK_COORDS own = Dock(M, OnAxis(layer.rotate_angle));
        int best_dx = kFar, best_dy = kFar, guide_x = 0, guide_y = 0, kx = 0, ky = 0;
        const DOCK_COORDS *cand_x = nullptr, *cand_y = nullptr;
        for (int k = 0; k < own.count; ++k)
            for (const DOCK_COORDS& c : candidates)
                for (int l = 0; l < c.count; ++l) {
                    // An own edge meets the other's opposite edge beside it, not on it.
                    const int shift = k == 1 && l == 2 ? 1 : k == 2 && l == 1 ? -1 : 0;
                    const int ex = c.x[l] + shift, ey = c.y[l] + shift;
                    // On equal distances the later pair wins, so edges go before the centre and
                    // the output before the other layers.
                    if (std::abs(ex - own.x[k]) <= std::abs(best_dx)) {
                        best_dx = ex - own.x[k], guide_x = ex, cand_x = &c, kx = k;
                    }
                    if (std::abs(ey - own.y[k]) <= std::abs(best_dy)) {
                        best_dy = ey - own.y[k], guide_y = ey, cand_y = &c, ky = k;
                    }
                }
        guides.snapped_x = std::abs(best_dx) <= space.snap_distance;
        guides.snapped_y = std::abs(best_dy) <= space.snap_distance;
        if (!guides.snapped_x) best_dx = 0;
        if (!guides.snapped_y) best_dy = 0;
        if (guides.snapped_x || guides.snapped_y) {
            const WF_RECT N = Moved(M, best_dx, best_dy);
            if (guides.snapped_x) {
                // The guide runs one pixel outside the layer's own edge, or through its centre.
                guides.x = guide_x + (kx == 1 ? -1 : kx == 2 ? 1 : 0);
                guides.top = std::min(cand_x->rect.y, N.y) - 1;
                guides.bottom = std::max(cand_x->rect.y + cand_x->rect.h, N.y + N.h);
            }
            if (guides.snapped_y) {
                guides.y = guide_y + (ky == 1 ? -1 : ky == 2 ? 1 : 0);
                guides.left = std::min(cand_y->rect.x, N.x) - 1;
                guides.right = std::max(cand_y->rect.x + cand_y->rect.w, N.x + N.w);
            }
            // The sum is taken from R, not M, and passes the centre limit again. A key step of 1
            // that snaps back by 1 sums to 0 and returns false.
            return WFMoveLayer(space, layer, R, dx + best_dx, dy + best_dy, false, key, result, guides);
        }
    }

    result = WFChooseAnchor(space, layer, M);
    return !(key && result == WFLayerAnchorOf(layer));
}

}  // namespace WatermarkFrame
