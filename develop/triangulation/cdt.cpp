#include "develop/triangulation/cdt.h"

#include <algorithm>
#include <cmath>
#include <numeric>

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

void CDT::Clear() {
    for (Triangle* t : map_) delete t;
    map_.clear();
    triangles_.clear();
}

void CDT::Triangulate() {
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
    const int shift = -std::ilogb(largest);
    for (const Point* p : points)
        for (double v : {p->x, p->y})
            if (v != 0.0 && std::fabs(std::ldexp(v, shift)) < kSmallestScaled)
                throw TriangulationError("Triangulate - coordinates differ too much in scale");

    // One vertex per place, represented by the first point given there.
    std::vector<int> order(points.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return points[a]->x < points[b]->x ||
               (points[a]->x == points[b]->x && points[a]->y < points[b]->y);
    });
    std::vector<int> vertex_of(points.size());
    std::vector<Point*> vertex_point;
    std::vector<double> xs, ys;
    for (size_t k = 0; k < order.size(); ++k) {
        const Point* p = points[order[k]];
        if (k == 0 || p->x != points[order[k - 1]]->x || p->y != points[order[k - 1]]->y) {
            vertex_point.push_back(points[order[k]]);
            xs.push_back(std::ldexp(p->x, shift));
            ys.push_back(std::ldexp(p->y, shift));
        }
        vertex_of[order[k]] = int(vertex_point.size()) - 1;
    }

    detail::MeshBuilder mesh(std::move(xs), std::move(ys));
    mesh.BuildDelaunay();
    size_t base = 0;
    for (const auto& line : polylines_) {
        const size_t n = line.size();
        if (n >= 2)
            for (size_t i = 0; i < n; ++i)
                mesh.InsertSegment(vertex_of[base + i], vertex_of[base + (i + 1) % n]);
        base += n;
    }
    mesh.MarkInterior();

    // The triangles of the hull, with the caller's points.
    const auto& tris = mesh.Triangles();
    std::vector<Triangle*> made(tris.size(), nullptr);
    try {
        for (size_t t = 0; t < tris.size(); ++t) {
            if (!mesh.IsLive(int(t)) || mesh.IsGhost(int(t))) continue;
            const detail::MeshTriangle& m = tris[t];
            Triangle* tri =
                new Triangle(vertex_point[m.v[0]], vertex_point[m.v[1]], vertex_point[m.v[2]]);
            made[t] = tri;
            map_.push_back(tri);
            for (int i = 0; i < 3; ++i) tri->constrained_edge[i] = (m.constrained >> i) & 1;
            tri->interior = m.interior;
        }
    } catch (...) {
        Clear();
        throw;
    }
    for (size_t t = 0; t < tris.size(); ++t) {
        if (!made[t]) continue;
        for (int i = 0; i < 3; ++i) made[t]->SetNeighbor(i, made[tris[t].n[i]]);
        if (made[t]->interior) triangles_.push_back(made[t]);
    }
}

}  // namespace p2t
