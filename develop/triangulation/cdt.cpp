/*
 * Turns the caller's outlines, holes and lone points into a constrained Delaunay triangulation
 * made of the caller's own points. Triangulate checks the input, scales it, merges equal points
 * into vertices and hands index arrays to MeshBuilder, which must build the mesh, take the
 * segments and mark the interior in that order. The live, non-ghost triangles are then copied into
 * pooled Triangle objects, listed in map_, with the interior ones also in triangles_.
 */
#include "develop/triangulation/cdt.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace p2t {
namespace {

// Predicates stay exact while products of up to four coordinate differences
// neither overflow nor reach the subnormal range: with the largest coordinate
// scaled to about 1, every other non-zero one must be above this.
constexpr double kSmallestScaled = 0x1p-200;

}  // namespace

CDT::CDT(const std::vector<Point*>& polyline) { polylines_.push_back(polyline); }

CDT::~CDT() { Clear(); }

void CDT::AddHole(const std::vector<Point*>& polyline) { polylines_.push_back(polyline); }

void CDT::AddPoint(Point* point) { lone_points_.push_back(point); }

// Keeps the input outlines and points, so Triangulate can run again; every Triangle pointer handed
// out earlier becomes invalid.
void CDT::Clear() {
    map_.clear();
    triangles_.clear();
    released_.clear();
    pool_.clear();
}

Triangle* CDT::NewTriangle(Point* a, Point* b, Point* c) {
    if (released_.empty()) return &pool_.emplace_back(a, b, c);
    Triangle* t = released_.back();
    released_.pop_back();
    t->~Triangle();
    return new (t) Triangle(a, b, c);
}

// The object stays constructed until NewTriangle reuses its slot or the pool is cleared, so each
// is destroyed once. map_ and triangles_ are not touched.
void CDT::DeleteTriangle(Triangle* t) { released_.push_back(t); }

void CDT::Triangulate() {
    // Clearing first leaves the result empty if a check or the mesh building throws.
    Clear();
    if (polylines_[0].size() < 3)
        throw TriangulationError("Triangulate - an outline needs three points");
    std::vector<Point*> points;
    for (const auto& line : polylines_) points.insert(points.end(), line.begin(), line.end());
    points.insert(points.end(), lone_points_.begin(), lone_points_.end());
    if (std::find(points.begin(), points.end(), nullptr) != points.end())
        throw TriangulationError("Triangulate - missing point");

    // Scale by a power of two, which changes no predicate's sign.
    double largest = 0.0;
    for (const Point* p : points) {
        if (!std::isfinite(p->x) || !std::isfinite(p->y))
            throw TriangulationError("Triangulate - coordinate not finite");
        largest = std::max({largest, std::fabs(p->x), std::fabs(p->y)});
    }
    if (largest == 0.0) throw TriangulationError("Triangulate - all points are collinear");
    // Brings the largest magnitude into [1, 2): for 1000, ilogb is 9 and 1000 / 512 is about 1.95.
    // Zero was ruled out above, as ilogb has no useful value for it.
    const int shift = -std::ilogb(largest);
    for (const Point* p : points)
        for (double v : {p->x, p->y})
            if (v != 0.0 && std::fabs(std::ldexp(v, shift)) < kSmallestScaled)
                throw TriangulationError("Triangulate - coordinates differ too much in scale");

    // One vertex per place, represented by the first point given there.
    struct Place {
        double x, y;
        int index;
    };
    std::vector<Place> places(points.size());
    for (size_t i = 0; i < points.size(); ++i) places[i] = {points[i]->x, points[i]->y, int(i)};
    // Index breaks ties, so the earliest given point leads each run of equal places.
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
        return a.x < b.x || (a.x == b.x && (a.y < b.y || (a.y == b.y && a.index < b.index)));
    });
    // Maps input index to vertex: (1,1), (0,0), (1,1) sort as 1, 0, 2 and give {1, 0, 1}.
    std::vector<int> vertex_of(points.size());
    std::vector<Point*> vertex_point;
    std::vector<double> xs, ys;
    vertex_point.reserve(places.size());
    xs.reserve(places.size());
    ys.reserve(places.size());
    for (size_t k = 0; k < places.size(); ++k) {
        const Place& p = places[k];
        if (k == 0 || p.x != places[k - 1].x || p.y != places[k - 1].y) {
            vertex_point.push_back(points[p.index]);
            xs.push_back(std::ldexp(p.x, shift));
            ys.push_back(std::ldexp(p.y, shift));
        }
        vertex_of[p.index] = int(vertex_point.size()) - 1;
    }

    detail::MeshBuilder mesh(std::move(xs), std::move(ys));
    mesh.BuildDelaunay();
    // Offset of the current line in points, which holds the lines in this same order.
    size_t base = 0;
    for (const auto& line : polylines_) {
        const size_t n = line.size();
        // A two-point line inserts its segment twice, so the edge is constrained but its crossing
        // parity stays even.
        if (n >= 2)
            for (size_t i = 0; i < n; ++i)
                mesh.InsertSegment(vertex_of[base + i], vertex_of[base + (i + 1) % n]);
        base += n;
    }
    mesh.MarkInterior();

    // The triangles of the hull, with the caller's points.
    const auto& tris = mesh.Triangles();
    // Parallel to tris; ghosts and free slots stay null, so a hull edge gets a null neighbour.
    std::vector<Triangle*> made(tris.size(), nullptr);
    try {
        for (size_t t = 0; t < tris.size(); ++t) {
            if (!mesh.IsLive(int(t)) || mesh.IsGhost(int(t))) continue;
            const detail::MeshTriangle& m = tris[t];
            Triangle* tri =
                NewTriangle(vertex_point[m.v[0]], vertex_point[m.v[1]], vertex_point[m.v[2]]);
            made[t] = tri;
            map_.push_back(tri);
            for (int i = 0; i < 3; ++i) tri->constrained_edge[i] = (m.constrained >> i) & 1;
            tri->interior = m.interior;
        }
    } catch (...) {
        Clear();
        throw;
    }
    // A second pass, because a neighbour may come later in tris than the triangle itself.
    for (size_t t = 0; t < tris.size(); ++t) {
        if (!made[t]) continue;
        for (int i = 0; i < 3; ++i) made[t]->SetNeighbor(i, made[tris[t].n[i]]);
        if (made[t]->interior) triangles_.push_back(made[t]);
    }
}

}  // namespace p2t
