/*
 * Runs p2t::CDT over outlines chosen to be awkward and checks each result by geometry or by a
 * known triangle count. Small generators return polylines by value, Shapes() combines them into
 * named inputs, and each test passes a Shape through Build, Triangulate and mostly the Checker.
 * The table test also draws each result. The triangulation works on pointers into the Shape's own
 * points, so a Shape has to stay in place and unchanged from Build until the last use of its
 * result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "develop/triangulation/tests/cdt_check.h"
#include "tests/support/png_dump.h"

namespace {

using cdt_test::Polyline;
using cdt_test::Shape;

// Walks the sides counter-clockwise when x0 < x1 and y0 < y1. Each side contributes its starting
// corner and per_side - 1 further points but not its end, which the next side adds, so no corner
// is repeated: per_side = 30 gives 120 points.
Polyline Rect(double x0, double y0, double x1, double y1, int per_side = 1) {
    Polyline p;
    const double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    for (int s = 0; s < 4; ++s)
        for (int k = 0; k < per_side; ++k) {
            const double t = double(k) / per_side;
            p.emplace_back(xs[s] + (xs[(s + 1) % 4] - xs[s]) * t,
                           ys[s] + (ys[(s + 1) % 4] - ys[s]) * t);
        }
    return p;
}

Polyline Regular(int n, double r, double cx = 0, double cy = 0) {
    Polyline p;
    for (int k = 0; k < n; ++k)
        p.emplace_back(cx + r * std::cos(2 * M_PI * k / n), cy + r * std::sin(2 * M_PI * k / n));
    return p;
}

Polyline Star(int n, double r0, double r1) {
    Polyline p;
    for (int k = 0; k < 2 * n; ++k) {
        // Even k takes r1 and odd k takes r0, so Star(9, 2, 10) has 18 vertices and starts with a
        // tip at (10, 0).
        const double r = k % 2 ? r0 : r1;
        p.emplace_back(r * std::cos(M_PI * k / n), r * std::sin(M_PI * k / n));
    }
    return p;
}

// Teeth of width 1 and height 10 on a base, every other column open.
Polyline Comb(int teeth) {
    Polyline p{{0, 0}, {2.0 * teeth - 1, 0}};
    // Goes back from the right, so the ring stays counter-clockwise: each tooth gives its top
    // right and top left corners, then the floor of the gap at height 1. The tooth at k = 0 has no
    // gap to its left, and the ring closes from (0, 10) to (0, 0).
    for (int k = teeth - 1; k >= 0; --k) {
        p.emplace_back(2.0 * k + 1, 10);
        p.emplace_back(2.0 * k, 10);
        if (k > 0) {
            p.emplace_back(2.0 * k, 1);
            p.emplace_back(2.0 * k - 1, 1);
        }
    }
    return p;
}

// A square spiral corridor one unit wide.
Polyline Spiral(int turns) {
    Polyline inner, outer;
    double x = 0, y = 0, len = 2;
    const int dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
    std::vector<std::pair<double, double>> path{{0, 0}};
    for (int k = 0; k < 4 * turns; ++k) {
        x += dx[k % 4] * len;
        y += dy[k % 4] * len;
        path.emplace_back(x, y);
        // Legs grow after every second one: 2, 2, 4, 4, 6, 6. Parallel arms are therefore 2 apart,
        // which leaves a gap of one unit between corridors one unit wide.
        if (k % 2) len += 2;
    }
    // Offset the path by half a unit to each side.
    for (size_t i = 0; i < path.size(); ++i) {
        const auto [px, py] = path[i];
        const auto [qx, qy] = path[std::min(i + 1, path.size() - 1)];
        const auto [rx, ry] = path[i ? i - 1 : 0];
        // t is the direction of the leg leaving the point and u that of the leg arriving. The last
        // point has no leaving leg and the first no arriving one, so each end uses its single leg
        // for both, which gives a square end.
        double tx = (i + 1 < path.size() ? qx - px : px - rx),
               ty = (i + 1 < path.size() ? qy - py : py - ry);
        double ux = (i ? px - rx : tx), uy = (i ? py - ry : ty);
        const double lt = std::hypot(tx, ty), lu = std::hypot(ux, uy);
        tx /= lt, ty /= lt, ux /= lu, uy /= lu;
        // Mitre of the two directions' left normals.
        const double nx = -(ty + uy), ny = tx + ux;
        // Scales the mitre so that its part along the leaving leg's normal is exactly half a unit.
        // On a straight end n has length 2 and the scale is 0.25; at a right-angle turn from +x to
        // +y, n = (-1, 1), the scale is 0.5 and the corner moves by (-0.5, 0.5).
        const double scale = 0.5 / (nx * -ty + ny * tx);
        outer.emplace_back(px + nx * scale, py + ny * scale);
        inner.emplace_back(px - nx * scale, py - ny * scale);
    }
    Polyline p(outer.begin(), outer.end());
    // One side forwards and the other backwards makes a single closed ring. The forward side lies
    // to the left of the path, so this outline runs clockwise, unlike the other generators' rings.
    p.insert(p.end(), inner.rbegin(), inner.rend());
    return p;
}

// Scales about the origin before shifting, so ox and oy are in the units of the result.
Polyline Scaled(Polyline p, double s, double ox = 0, double oy = 0) {
    for (auto& q : p) q = p2t::Point(ox + q.x * s, oy + q.y * s);
    return p;
}

// The grid of a quarter-pixel traced blob: a digital disc's outline.
Polyline PixelDisc(int r) {
    Polyline p;
    // Walk the boundary pixels of the disc x^2 + y^2 <= r^2 in order of angle,
    // as corner points of the pixel squares.
    std::vector<std::pair<double, std::pair<double, double>>> corners;
    for (int y = -r - 1; y <= r + 1; ++y)
        for (int x = -r - 1; x <= r + 1; ++x) {
            auto in = [&](int i, int j) { return i * i + j * j <= r * r; };
            if (!in(x, y)) continue;
            // Keeps only pixels with at least one of their four side neighbours outside the disc.
            if (in(x + 1, y) && in(x - 1, y) && in(x, y + 1) && in(x, y - 1)) continue;
            // The sort key is the angle of the pixel's centre, while the stored point is moved a
            // quarter unit outwards in x. Pixels at x = 0 move to -0.25.
            corners.push_back({std::atan2(y, x), {x + 0.25 * (x > 0 ? 1 : -1), double(y)}});
        }
    std::sort(corners.begin(), corners.end());
    for (const auto& c : corners) p.emplace_back(c.second.first, c.second.second);
    return p;
}

std::vector<Shape> Shapes() {
    std::vector<Shape> s;
    s.push_back({"square", {Rect(0, 0, 1, 1)}, {}});
    s.push_back({"regular64", {Regular(64, 10)}, {}});
    s.push_back({"star", {Star(9, 2, 10)}, {}});
    s.push_back({"comb", {Comb(12)}, {}});
    s.push_back({"spiral", {Spiral(6)}, {}});
    s.push_back({"square_hole", {Rect(0, 0, 10, 10), Rect(3, 3, 7, 7)}, {}});
    s.push_back({"many_holes",
                 {Rect(0, 0, 20, 20), Rect(2, 2, 5, 5), Regular(7, 2, 12, 5), Star(5, 1, 3)},
                 {}});
    // lines[3] is the star, the third hole after the outline at index 0; the scale of 1 only moves
    // it from the origin to (10, 14).
    s.back().lines[3] = Scaled(s.back().lines[3], 1, 10, 14);
    s.push_back(
        {"hole_vertex_on_outline_edge", {Rect(0, 0, 10, 10), {{0, 5}, {3, 4}, {3, 6}}}, {}});
    s.push_back(
        {"hole_sharing_outline_vertex", {Rect(0, 0, 10, 10), {{0, 0}, {4, 2}, {2, 4}}}, {}});
    // A point of the island is enclosed by three rings, an odd number, so it counts as interior
    // again.
    s.push_back({"island_in_hole", {Rect(0, 0, 12, 12), Rect(2, 2, 10, 10), Rect(4, 4, 8, 8)}, {}});
    s.push_back({"one_point_hole", {Rect(0, 0, 4, 4), {{2, 2}}}, {}});
    // The ring runs along its one segment and back, so a ray crosses it twice or not at all: the
    // slit forces constrained edges but removes no area.
    s.push_back({"two_point_slit", {Rect(0, 0, 4, 4), {{1, 1}, {3, 2}}}, {}});
    // The third point repeats a corner of the outline, and the fourth lies outside it and widens
    // the hull.
    s.push_back({"lone_points", {Rect(0, 0, 4, 4)}, {{1, 1}, {3, 2}, {0, 0}, {6, 1}}});
    s.push_back({"collinear_runs", {Rect(0, 0, 30, 7, 30)}, {}});
    s.push_back({"duplicate_points",
                 {{{0, 0}, {0, 0}, {5, 0}, {5, 0}, {5, 5}, {2, 5}, {2, 5}, {0, 5}, {0, 0}}},
                 {}});
    s.push_back(
        {"figure_eight", {{{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}, {0, 2}}}, {}});
    // The stretch between (3, 4) and (3, 6) is traversed in both directions and cancels out. The
    // unit square beside it becomes a hole: from (3.5, 3.5) a ray towards +x crosses x = 4 and x =
    // 6, an even count.
    s.push_back({"outline_touching_itself_on_an_edge",
                 {{{0, 0}, {6, 0}, {6, 6}, {3, 6}, {3, 3}, {4, 3}, {4, 4}, {3, 4}, {3, 6}, {0, 6}}},
                 {}});
    // Twelve integer points at distance exactly 5 from the origin, so the in-circle determinant of
    // any four of them is exactly 0; the lone point is the centre.
    s.push_back({"cocircular",
                 {{{5, 0},
                   {4, 3},
                   {3, 4},
                   {0, 5},
                   {-3, 4},
                   {-4, 3},
                   {-5, 0},
                   {-4, -3},
                   {-3, -4},
                   {0, -5},
                   {3, -4},
                   {4, -3}}},
                 {{0, 0}}});
    {
        Shape grid{"grid", {Rect(0, 0, 30, 30, 30)}, {}};
        for (int y = 1; y < 30; ++y)
            for (int x = 1; x < 30; ++x) grid.lone.emplace_back(x, y);
        s.push_back(grid);
    }
    s.push_back({"pixel_disc", {PixelDisc(40)}, {}});
    // At these magnitudes products of coordinates underflow to zero, and in the next shape they
    // overflow, so predicates give correct signs only on rescaled coordinates.
    s.push_back(
        {"tiny",
         {Scaled(Rect(0, 0, 10, 10), 1e-300), Scaled(Star(5, 1, 3), 1e-300, 5e-300, 5e-300)},
         {}});
    s.push_back({"huge", {Scaled(Star(7, 3, 10), 1e300), Scaled(Rect(-1, -1, 1, 1), 1e300)}, {}});
    // Doubles near 1e8 are about 1.5e-8 apart, so the circle of radius 1e-3 is rounded to a
    // visible grid of steps, some 67000 to the radius.
    s.push_back({"far_from_origin", {Scaled(Regular(40, 1), 1e-3, 1e8, -1e8)}, {}});
    return s;
}

// Draws the triangulation: interior triangles filled grey, edges dark,
// constrained edges red.
void Render(const std::string& name, p2t::CDT& cdt) {
    // The starting extremes must lie beyond every coordinate drawn; the largest here are about
    // 1e301.
    double x0 = 1e308, y0 = 1e308, x1 = -1e308, y1 = -1e308;
    for (const p2t::Triangle* t : cdt.GetMap())
        for (int i = 0; i < 3; ++i) {
            x0 = std::min(x0, t->GetPoint(i)->x), x1 = std::max(x1, t->GetPoint(i)->x);
            y0 = std::min(y0, t->GetPoint(i)->y), y1 = std::max(y1, t->GetPoint(i)->y);
        }
    const int size = 512;
    // One scale for both axes keeps proportions; the longer extent fills 504 pixels, leaving a
    // border of 4 on each side.
    const double s = (size - 8) / std::max(x1 - x0, y1 - y0);
    std::vector<uint8_t> rgb(size_t(size) * size * 3, 255);
    auto px = [&](double x) { return 4 + (x - x0) * s; };
    auto py = [&](double y) { return size - 4 - (y - y0) * s; };  // y upwards
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        if (x < 0 || y < 0 || x >= size || y >= size) return;
        uint8_t* p = &rgb[(size_t(y) * size + x) * 3];
        p[0] = r, p[1] = g, p[2] = b;
    };
    for (const p2t::Triangle* t : cdt.GetMap()) {
        if (!t->interior) continue;
        double ax = px(t->GetPoint(0)->x), ay = py(t->GetPoint(0)->y);
        double bx = px(t->GetPoint(1)->x), by = py(t->GetPoint(1)->y);
        double cx = px(t->GetPoint(2)->x), cy = py(t->GetPoint(2)->y);
        for (int y = int(std::min({ay, by, cy})); y <= int(std::max({ay, by, cy})); ++y)
            for (int x = int(std::min({ax, bx, cx})); x <= int(std::max({ax, bx, cx})); ++x) {
                auto e = [&](double ux, double uy, double vx, double vy) {
                    return (vx - ux) * (y + 0.5 - uy) - (vy - uy) * (x + 0.5 - ux);
                };
                const double e0 = e(ax, ay, bx, by), e1 = e(bx, by, cx, cy), e2 = e(cx, cy, ax, ay);
                // Either sign is accepted because flipping y reverses the winding on the canvas.
                if ((e0 <= 0 && e1 <= 0 && e2 <= 0) || (e0 >= 0 && e1 >= 0 && e2 >= 0))
                    put(x, y, 200, 200, 200);
            }
    }
    // Edges come after the fills, which would otherwise paint over them. An inner edge is drawn
    // once from each of its two triangles.
    for (const p2t::Triangle* t : cdt.GetMap())
        for (int i = 0; i < 3; ++i) {
            const p2t::Point* a = t->GetPoint((i + 1) % 3);
            const p2t::Point* b = t->GetPoint((i + 2) % 3);
            const bool c = t->constrained_edge[i];
            // The added 1 keeps steps above zero for edges shorter than a pixel and the samples
            // less than a pixel apart.
            const int steps = int(std::hypot(px(b->x) - px(a->x), py(b->y) - py(a->y))) + 1;
            for (int k = 0; k <= steps; ++k) {
                const double f = double(k) / steps;
                put(int(px(a->x + (b->x - a->x) * f)), int(py(a->y + (b->y - a->y) * f)),
                    c ? 220 : 60, c ? 0 : 60, c ? 0 : 60);
            }
        }
    test_support::WritePngRgb8("cdt_" + name, size, size, rgb);
}

TEST(ConstrainedDelaunay, TableOfOutlines) {
    // Iterating by reference matters: Build stores addresses of this element's points. The
    // temporary vector lives until the loop ends.
    for (Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        cdt_test::Built built = cdt_test::Build(shape);
        ASSERT_NO_THROW(built.cdt->Triangulate());
        // A fatal assertion inside Check returns only from Check, so a shape that fails there is
        // still drawn below.
        cdt_test::Checker(shape).Check(*built.cdt);
        EXPECT_FALSE(built.cdt->GetTriangles().empty());
        Render(shape.name, *built.cdt);
    }
}

// Interior counts where the answer is known.
TEST(ConstrainedDelaunay, KnownInteriors) {
    // With v distinct points, h of them on the hull, a full triangulation has 2v - 2 - h
    // triangles. For square_hole that is 16 - 2 - 4 = 10, of which 2 fill the hole, leaving 8
    // interior; for outside_point it is 10 - 2 - 5 = 3.
    struct Case {
        Shape shape;
        size_t interior;
        size_t map;
    } cases[] = {
        {{"square", {Rect(0, 0, 1, 1)}, {}}, 2, 2},
        {{"square_hole", {Rect(0, 0, 10, 10), Rect(3, 3, 7, 7)}, {}}, 8, 10},
        {{"one_point_hole", {Rect(0, 0, 4, 4), {{2, 2}}}, {}}, 4, 4},
        // A point outside the outline widens the hull, not the interior.
        {{"outside_point", {Rect(0, 0, 4, 4)}, {{8, 2}}}, 2, 3},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.shape.name);
        cdt_test::Built built = cdt_test::Build(c.shape);
        built.cdt->Triangulate();
        EXPECT_EQ(built.cdt->GetTriangles().size(), c.interior);
        EXPECT_EQ(built.cdt->GetMap().size(), c.map);
    }
}

TEST(ConstrainedDelaunay, HundredThousandRandomPoints) {
    Shape shape{"random100k", {Rect(0, 0, 1, 1)}, {}};
    // The fixed seed makes runs repeatable with the same standard library. The count below relies
    // on the points being distinct and strictly inside the square.
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 100000; ++i) shape.lone.emplace_back(u(rng), u(rng));
    cdt_test::Built built = cdt_test::Build(shape);
    ASSERT_NO_THROW(built.cdt->Triangulate());
    cdt_test::Checker(shape).Check(*built.cdt);
    // Euler: a triangulated square with n inner points has 2n + 2 triangles.
    EXPECT_EQ(built.cdt->GetTriangles().size(), 2u * 100000 + 2);
}

TEST(ConstrainedDelaunay, TriangulatingAgainStartsAfresh) {
    Shape shape{"again", {Rect(0, 0, 4, 4), Rect(1, 1, 2, 2)}, {}};
    cdt_test::Built built = cdt_test::Build(shape);
    built.cdt->Triangulate();
    // The size is copied before the second run replaces the map. Triangles left over from the
    // first run would raise the count and also trip the Checker's test for repeated directed
    // edges.
    const size_t first = built.cdt->GetMap().size();
    built.cdt->Triangulate();
    EXPECT_EQ(built.cdt->GetMap().size(), first);
    cdt_test::Checker(shape).Check(*built.cdt);
}

}  // namespace
