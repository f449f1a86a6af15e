/*
 * Turns a layer's relative settings into pixel geometry for a W x H target. The order of steps
 * matters: the rectangle is sized in local coordinates, moved so that its anchor point meets the
 * reference's, and pulled back until its centre lies on the image; the turned bounds and the tile
 * grid are then derived from the moved rectangle. Pictures are looked up in the cache, while text
 * and shapes get their size by building their paths into the same geometry. The shadow depends on
 * the reference's short side, not on the layer's size.
 */
#include "watermark/render/placement.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "imageprocess/geometry.h"
#include "watermark/render/drawing.h"
#include "watermark/render/image_cache.h"
#include "watermark/render/text_layout.h"

namespace WatermarkFrame {

namespace {

// Halves round to even in the default rounding mode, so 25.5 gives 26 and 24.5 gives 24. The clamp
// to a quarter of the int range leaves room to add a few results without overflow.
int Rint(double v) { return int(std::clamp(std::nearbyint(v), double(INT_MIN / 4), double(INT_MAX / 4))); }

// The line a*X + b*Y + c = 0 along one image edge; the sum is positive on the outer side. The
// small tolerance lets a point on the edge count as inside despite rounding.
struct EdgeLine {
    double a, b, c;
    bool Outside(double X, double Y) const { return a * X + b * Y + c > 0.000001; }
};

}  // namespace

// An index outside 0 to 8 falls back to the centre. Right and bottom are the last pixel inside,
// not one past it: x = 0 and w = 100 give 0, 50 and 99.
void WFAnchorPoint(const WF_RECT& r, int n, int& x, int& y) {
    static const int kx[9] = {1, 0, 1, 2, 2, 2, 1, 0, 0};  // 0 left, 1 middle, 2 right
    static const int ky[9] = {1, 0, 0, 0, 1, 2, 2, 2, 1};
    if (n < 0 || n > 8) n = 0;
    x = kx[n] == 0 ? r.x : kx[n] == 1 ? r.x + r.w / 2 : r.x + r.w - 1;
    y = ky[n] == 0 ? r.y : ky[n] == 1 ? r.y + r.h / 2 : r.y + r.h - 1;
}

void WFLayoutWatermarkLayer(WATERMARK_GEOMETRY& g, int W, int H, const WATERMARK_LAYER& layer,
                            const CWFImageCache& cache, const ImageProcess::ColorProfile::Profile* profile, int,
                            const WF_RECT* reference) {
    const WF_RECT whole{0, 0, W, H};
    const WF_RECT ref = reference ? *reference : whole;
    const int s = std::min(ref.w, ref.h);
    g.short_side = s;
    const double gs = std::clamp(layer.scale, 0.01, 1.0);
    WF_RECT r;
    if (layer.type == 0) {
        const CImageDataInfo& pic = cache.Find(layer.file, profile).Pixels();
        // An empty picture counts as 1 x 1, which keeps the divisions below defined.
        const double pw = std::max(1, pic.width), ph = std::max(1, pic.height);
        double k;
        // Mode 1 fits the picture inside the target and mode 2 covers it, both against W x H and
        // not the reference. A 400 x 400 picture on 3000 x 2000 gets k = 5 in mode 1 and k = 7.5
        // in mode 2.
        if (layer.scale_mode == 1) k = pw / ph >= double(W) / H ? W / pw : H / ph;
        else if (layer.scale_mode == 2) k = pw / ph < double(W) / H ? W / pw : H / ph;
        else k = s * gs / std::min(pw, ph);
        const double cap = double(kMaxLayerSideFactor) * std::max(W, H);
        if (std::max(pw, ph) * k > cap) k = cap / std::max(pw, ph);
        r = {0, 0, std::max(1, Rint(pw * k)), std::max(1, Rint(ph * k))};
    } else if (layer.type == 1) {
        float L = float(gs * s);
        if (layer.scale_mode == 1 || layer.scale_mode == 2) {
            float size[2];
            // The block grows in proportion to its line pitch, so one measurement at size 100
            // gives the pitch that fills a side: side * t / u. The side along the text is reduced
            // by one pixel because WFLayoutTextPaths adds one there. If nothing can be measured, L
            // stays 0 and the layout returns an empty rectangle.
            const float t = WFMeasureTextBlock(size, layer, 100.f);
            const float u = size[0], v = size[1];
            L = 0;
            if (t > 0 && u > 0 && v > 0) {
                const bool wide = u / v >= float(W) / H;
                const bool by_width = layer.scale_mode == 1 ? wide : !wide;
                if (!layer.vertical) L = by_width ? (W - 1) * t / u : H * t / v;
                else L = by_width ? W * t / u : (H - 1) * t / v;
            }
        }
        r = WFLayoutTextPaths(layer, L, g);
    } else {
        r = WFBuildShapePath(layer, gs * s, W, H, g);
    }

    const WF_RECT anchor_ref = layer.anchor_mode == 1 ? whole : ref;
    int Rx, Ry, Px, Py;
    WFAnchorPoint(anchor_ref, layer.anchor_point, Rx, Ry);
    WFAnchorPoint(r, layer.anchor_point_wm, Px, Py);
    // Offsets are shares of the reference's short side, even for a layer anchored to the whole
    // image.
    const int ox = Rint(s * layer.offset_x), oy = Rint(s * layer.offset_y);
    // The layer's own anchor point is subtracted because r is still in local coordinates. With
    // both points at 5, a 300 x 200 picture on 3000 x 2000 moves right by 2999 - 299 = 2700 and
    // ends at the last column.
    r.x += Rx + ox - Px;
    r.y += Ry + oy - Py;
    for (int n = 0; n < 9; ++n) WFAnchorPoint(r, n, g.anchors[n][0], g.anchors[n][1]);
    int cx, cy;
    WFAnchorPoint(r, 0, cx, cy);
    r.x += std::clamp(cx, 0, std::max(0, W - 1)) - cx;
    r.y += std::clamp(cy, 0, std::max(0, H - 1)) - cy;
    g.rect = r;

    // Text ink can stick out of its rectangle. Equal margins on opposite sides take it in without
    // moving the centre.
    WF_RECT b = layer.type == 1 ? WF_RECT{r.x - g.mx, r.y - g.my, r.w + 2 * g.mx, r.h + 2 * g.my} : r;
    const double ccx = b.x + b.w * 0.5, ccy = b.y + b.h * 0.5;
    g.cx = g.rcx = float(ccx);
    g.cy = g.rcy = float(ccy);
    const double a = layer.rotate_angle;
    if (std::fabs(a) == 90) {
        // A quarter turn swaps the sides about the same centre. Rounding the new corner can shift
        // that centre by half a pixel, so rcx and rcy are taken from the rounded rectangle; they
        // read the old sides and must be set before b is replaced.
        const WF_RECT turned{Rint(ccx - b.h * 0.5), Rint(ccy - b.w * 0.5), b.h, b.w};
        g.rcx = float(b.h * 0.5f + turned.x);
        g.rcy = float(b.w * 0.5f + turned.y);
        b = turned;
    } else if (a != 0 && std::fabs(a) != 180) {
        double minx = 0, maxx = 0, miny = 0, maxy = 0;
        const double hx = b.w * 0.5, hy = b.h * 0.5;
        const double corners[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
        for (int i = 0; i < 4; ++i) {
            CVector v(corners[i][0], corners[i][1]);
            v.Rotate(-a * M_PI / 180);
            const double X = std::floor(v.x), Y = std::floor(v.y);
            minx = i ? std::min(minx, X) : X;
            maxx = i ? std::max(maxx, X) : X;
            miny = i ? std::min(miny, Y) : Y;
            maxy = i ? std::max(maxy, Y) : Y;
        }
        // The extra pixel on both sides makes up for the floors above. A 100 x 100 box at 45
        // degrees reaches 70.7 from its centre, floored to -71 and 70, which gives a width of 143.
        b = {Rint(minx + ccx) - 1, Rint(miny + ccy) - 1, int(maxx - minx) + 2, int(maxy - miny) + 2};
    }
    g.bounds = b;

    g.tiles.clear();
    if (layer.tile_enable && layer.scale_mode == 0 && r.w > 0 && r.h > 0) {
        // The gap is a share of the longer side and is the same on both axes: 300 x 200 at 0.5
        // gives a gap of 150 and steps of 450 and 350.
        const int sp = std::max(0, int(std::ceil(std::max(r.w, r.h) * std::clamp(layer.tile_spacing, 0.0, 1.0))));
        const long long sx = (long long)r.w + sp, sy = (long long)r.h + sp;
        // The image's corners are turned about the layer's centre into the frame where the tiles
        // stand upright, so the grid can be walked in plain rows and columns. Their order fixes
        // the sign that EdgeLine::Outside relies on.
        double q[4][2] = {{0, 0}, {double(W), 0}, {double(W), double(H)}, {0, double(H)}};
        for (auto& p : q) {
            CVector v(p[0] - ccx, p[1] - ccy);
            v.Rotate(-a * M_PI / 180);
            p[0] = v.x + ccx;
            p[1] = v.y + ccy;
        }
        EdgeLine lines[4];
        for (int i = 0; i < 4; ++i) {
            const double x1 = q[i][0], y1 = q[i][1], x2 = q[(i + 1) % 4][0], y2 = q[(i + 1) % 4][1];
            lines[i] = {y2 - y1, x1 - x2, y1 * x2 - y2 * x1};
        }
        const int left = g.anchors[8][0], right = g.anchors[4][0], top = g.anchors[2][1], bottom = g.anchors[6][1];
        // Column and row 0 are the layer itself. With its right edge at 1649, an image corner at 0
        // and a step of 450, floor(1649 / 450) = 3 columns are needed on the left.
        long long c0 = 0, c1 = 0, r0 = 0, r1 = 0;
        for (const auto& p : q) {
            if (ccx > p[0]) c0 = std::min<long long>(c0, -(long long)std::floor((right - p[0]) / sx));
            else c1 = std::max<long long>(c1, (long long)std::floor((p[0] - left) / sx));
            if (ccy > p[1]) r0 = std::min<long long>(r0, -(long long)std::floor((bottom - p[1]) / sy));
            else r1 = std::max<long long>(r1, (long long)std::floor((p[1] - top) / sy));
        }
        // A grid beyond this many cells (a pixel-sized layer on a huge target) is not
        // walked: the layer is drawn once.
        if ((r1 - r0 + 1) * (c1 - c0 + 1) > kMaxTileCells) r1 = r0 - 1;
        for (long long row = r0; row <= r1; ++row) {
            for (long long col = c0; col <= c1; ++col) {
                if (row == 0 && col == 0) continue;
                const double L = r.x + col * sx, T = r.y + row * sy;
                const double R = L + r.w - 1, B = T + r.h - 1;
                const double corners[4][2] = {{L, T}, {R, T}, {R, B}, {L, B}};
                bool keep = false;
                for (const auto& c : corners) {
                    bool outside = false;
                    for (const EdgeLine& e : lines) outside = outside || e.Outside(c[0], c[1]);
                    if (!outside) {
                        keep = true;
                        break;
                    }
                }
                // A tile with no corner on the image can still overlap it, for example when it is
                // larger than the image. Two crossings of an edge's line with the tile's sides
                // keep it; the line has no ends, so a tile just past an image corner may be kept
                // too.
                for (int i = 0; !keep && i < 4; ++i) {
                    const EdgeLine& e = lines[i];
                    int hits = 0;
                    auto count = [&](double X, double Y) {
                        if (L - 1 < X && X < L + r.w && T - 1 < Y && Y < T + r.h) ++hits;
                    };
                    // Crossings with the lines y = T, x = R, y = B, x = L.
                    for (double Y : {T, B})
                        if (e.a != 0) count(-(e.b * Y + e.c) / e.a, Y);
                    for (double X : {R, L})
                        if (e.b != 0) count(X, -(e.a * X + e.c) / e.b);
                    keep = hits >= 2;
                }
                // Tiles are stored upright, with the layer's rotation not applied.
                if (keep) g.tiles.push_back({int(L), int(T), r.w, r.h});
            }
        }
    }

    if (layer.shadow_enable) {
        g.blur_radius = s * layer.shadow.radius;
        g.margin = int(std::ceil(g.blur_radius));
        // The angle is in degrees and y grows downwards, so 0 points right and 90 points down. A
        // distance of 20 at 45 degrees gives dx = dy = 14.
        const double d = s * layer.shadow.offset, phi = layer.shadow.angle * M_PI / 180;
        g.dx = Rint(std::cos(phi) * d);
        g.dy = Rint(std::sin(phi) * d);
    }
}

}  // namespace WatermarkFrame
