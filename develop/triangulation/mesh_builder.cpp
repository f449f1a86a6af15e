// Incremental Delaunay triangulation with ghost triangles. Vertices are
// inserted in the order of a Hilbert curve through their bounding box, so each
// point location walks only a few triangles from the previous insertion.
#include "develop/triangulation/mesh_builder.h"

#include <algorithm>
#include <cmath>

#include "develop/triangulation/predicates.h"

namespace p2t::detail {
namespace {

// Position of (x, y), both 0..65535, along a Hilbert curve over that square.
uint64_t HilbertIndex(uint32_t x, uint32_t y) {
    uint64_t d = 0;
    for (uint32_t s = 1u << 15; s > 0; s >>= 1) {
        const uint32_t rx = (x & s) ? 1 : 0;
        const uint32_t ry = (y & s) ? 1 : 0;
        d += uint64_t(s) * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x = 65535 - x;
                y = 65535 - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

std::vector<int> HilbertOrder(const std::vector<double>& x, const std::vector<double>& y) {
    const auto [xmin, xmax] = std::minmax_element(x.begin(), x.end());
    const auto [ymin, ymax] = std::minmax_element(y.begin(), y.end());
    const double sx = *xmax > *xmin ? 65535.0 / (*xmax - *xmin) : 0.0;
    const double sy = *ymax > *ymin ? 65535.0 / (*ymax - *ymin) : 0.0;
    std::vector<std::pair<uint64_t, int>> keys(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        const auto qx = static_cast<uint32_t>(std::clamp((x[i] - *xmin) * sx, 0.0, 65535.0));
        const auto qy = static_cast<uint32_t>(std::clamp((y[i] - *ymin) * sy, 0.0, 65535.0));
        keys[i] = {HilbertIndex(qx, qy), int(i)};
    }
    std::sort(keys.begin(), keys.end());
    std::vector<int> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].second;
    return order;
}

}  // namespace

MeshBuilder::MeshBuilder(std::vector<double> x, std::vector<double> y)
    : x_(std::move(x)), y_(std::move(y)), infinite_(int(x_.size())) {
    vertex_triangle_.assign(x_.size() + 1, -1);
    fan_.assign(x_.size() + 1, -1);
    // A triangulation of n points has at most 2n triangles and ghosts; an
    // insertion makes its new triangles before it frees the cavity.
    tris_.reserve(2 * x_.size() + 64);
    stamp_.reserve(2 * x_.size() + 64);
}

double MeshBuilder::Orient(int a, int b, int c) const {
    return Orient2d(x_[a], y_[a], x_[b], y_[b], x_[c], y_[c]);
}

bool MeshBuilder::Conflicts(int t, int p) const {
    const MeshTriangle& m = tris_[t];
    for (int k = 0; k < 3; ++k) {
        if (m.v[k] != infinite_) continue;
        // The ghost's real edge, with the outside of the hull on its left.
        const int a = m.v[(k + 1) % 3], b = m.v[(k + 2) % 3];
        const double o = Orient(a, b, p);
        if (o != 0.0) return o > 0.0;
        // On the line of the edge: only the open edge itself.
        const double dot = (x_[p] - x_[a]) * (x_[b] - x_[a]) + (y_[p] - y_[a]) * (y_[b] - y_[a]);
        const double dot2 = (x_[p] - x_[b]) * (x_[a] - x_[b]) + (y_[p] - y_[b]) * (y_[a] - y_[b]);
        return dot > 0.0 && dot2 > 0.0;
    }
    return InCircle(x_[m.v[0]], y_[m.v[0]], x_[m.v[1]], y_[m.v[1]], x_[m.v[2]], y_[m.v[2]], x_[p],
                    y_[p]) > 0.0;
}

int MeshBuilder::NewTriangle(int a, int b, int c) {
    int t;
    if (!free_.empty()) {
        t = free_.back();
        free_.pop_back();
    } else {
        t = int(tris_.size());
        tris_.emplace_back();
        stamp_.push_back(0);
    }
    tris_[t] = MeshTriangle{{a, b, c}, {-1, -1, -1}, 0, 0, false};
    for (int v : {a, b, c}) vertex_triangle_[v] = t;
    return t;
}

void MeshBuilder::FreeTriangle(int t) {
    tris_[t].v[0] = tris_[t].v[1] = tris_[t].v[2] = -1;
    free_.push_back(t);
}

void MeshBuilder::ReplaceNeighbor(int t, int old_neighbor, int new_neighbor) {
    for (int& n : tris_[t].n)
        if (n == old_neighbor) {
            n = new_neighbor;
            return;
        }
}

// A visibility walk, entering each triangle's edges from a varying first edge
// so that it cannot circle. Ends in the real triangle that holds p (on its
// boundary counts) or in the ghost beyond the hull edge that p lies outside.
int MeshBuilder::Locate(int p) const {
    int t = last_;
    for (;;) {
        const MeshTriangle& m = tris_[t];
        random_ ^= random_ << 13;
        random_ ^= random_ >> 17;
        random_ ^= random_ << 5;
        const int first = int(random_ % 3);
        int next = -1;
        for (int j = 0; j < 3 && next < 0; ++j) {
            const int i = (first + j) % 3;
            if (Orient(m.v[(i + 1) % 3], m.v[(i + 2) % 3], p) < 0.0) next = m.n[i];
        }
        if (next < 0) return t;
        if (IsGhost(next)) return next;
        t = next;
    }
}

void MeshBuilder::InsertVertex(int p) {
    const int start = Locate(p);
    ++stamp_value_;
    cavity_.clear();
    stack_.clear();
    boundary_t_.clear();
    boundary_e_.clear();
    stamp_[start] = stamp_value_;
    stack_.push_back(start);
    while (!stack_.empty()) {
        const int t = stack_.back();
        stack_.pop_back();
        cavity_.push_back(t);
        for (int i = 0; i < 3; ++i) {
            const int nb = tris_[t].n[i];
            if (stamp_[nb] == stamp_value_) continue;
            if (Conflicts(nb, p)) {
                stamp_[nb] = stamp_value_;
                stack_.push_back(nb);
            } else {
                boundary_t_.push_back(t);
                boundary_e_.push_back(i);
            }
        }
    }
    // One new triangle (a, b, p) per boundary edge a -> b; the cavity is star-
    // shaped from p, so these are counter-clockwise.
    const size_t count = boundary_t_.size();
    std::vector<int>& created = stack_;
    for (size_t k = 0; k < count; ++k) {
        const MeshTriangle& old = tris_[boundary_t_[k]];
        const int e = boundary_e_[k];
        const int a = old.v[(e + 1) % 3], b = old.v[(e + 2) % 3], outside = old.n[e];
        const int nt = NewTriangle(a, b, p);
        tris_[nt].n[2] = outside;
        ReplaceNeighbor(outside, boundary_t_[k], nt);
        fan_[a] = nt;
        created.push_back(nt);
    }
    for (int nt : created) {
        // Edge 0 (b -> p) is edge 1 (p -> b) of the triangle that starts at b.
        const int other = fan_[tris_[nt].v[1]];
        tris_[nt].n[0] = other;
        tris_[other].n[1] = nt;
    }
    for (int t : cavity_) FreeTriangle(t);
    for (int nt : created) {
        const MeshTriangle& m = tris_[nt];
        for (int v : m.v) vertex_triangle_[v] = nt;
        if (!IsGhost(nt)) last_ = nt;
    }
}

void MeshBuilder::BuildDelaunay() {
    const int n = infinite_;
    if (n < 3) throw TriangulationError("Triangulate - fewer than three distinct points");
    const std::vector<int> order = HilbertOrder(x_, y_);
    // The first triangle: the first two points and the first one off their line.
    const int a = order[0], b = order[1];
    size_t third = 2;
    while (third < order.size() && Orient(a, b, order[third]) == 0.0) ++third;
    if (third == order.size()) throw TriangulationError("Triangulate - all points are collinear");
    int c = order[third];
    int v0 = a, v1 = b;
    if (Orient(a, b, c) < 0.0) std::swap(v0, v1);
    const int t = NewTriangle(v0, v1, c);
    // Ghosts beyond each edge: real edge reversed, the infinite vertex last.
    const int g0 = NewTriangle(c, v1, infinite_);   // beyond edge 0 (v1 -> c)
    const int g1 = NewTriangle(v0, c, infinite_);   // beyond edge 1 (c -> v0)
    const int g2 = NewTriangle(v1, v0, infinite_);  // beyond edge 2 (v0 -> v1)
    tris_[t].n[0] = g0;
    tris_[t].n[1] = g1;
    tris_[t].n[2] = g2;
    tris_[g0].n[2] = t;
    tris_[g1].n[2] = t;
    tris_[g2].n[2] = t;
    // Around the infinite vertex: ghost edges v -> infinite and infinite -> v.
    tris_[g0].n[0] = g2;  // v1 -> inf
    tris_[g2].n[1] = g0;  // inf -> v1
    tris_[g0].n[1] = g1;  // inf -> c
    tris_[g1].n[0] = g0;  // c -> inf
    tris_[g1].n[1] = g2;  // inf -> v0
    tris_[g2].n[0] = g1;  // v0 -> inf
    vertex_triangle_[v0] = vertex_triangle_[v1] = vertex_triangle_[c] = t;
    last_ = t;
    for (size_t k = 2; k < order.size(); ++k)
        if (k != third) InsertVertex(order[k]);
}

}  // namespace p2t::detail
