// Constraint segments and the interior. A missing segment is forced in by
// flipping the edges it crosses (each flip that leaves an edge still crossing
// puts it back in the queue; Sloan 1993 shows this ends), then the edges made
// on the way are flipped back towards Delaunay wherever the segment allows.
#include <deque>

#include "develop/triangulation/mesh_builder.h"
#include "develop/triangulation/predicates.h"

namespace p2t::detail {
namespace {

inline int Sign(double v) { return (v > 0.0) - (v < 0.0); }

}  // namespace

bool MeshBuilder::FindEdge(int a, int b, int& t, int& edge) const {
    const int first = vertex_triangle_[a];
    int cur = first;
    // Around a, counter-clockwise: the next triangle shares the edge a - v[k+2].
    do {
        const MeshTriangle& m = tris_[cur];
        const int k = m.v[0] == a ? 0 : m.v[1] == a ? 1 : 2;
        if (m.v[(k + 1) % 3] == b) {
            t = cur;
            edge = (k + 2) % 3;
            return true;
        }
        cur = m.n[(k + 1) % 3];
    } while (cur != first);
    return false;
}

void MeshBuilder::Flip(int t1, int i) {
    MeshTriangle& m1 = tris_[t1];
    const int p1 = m1.v[i], u = m1.v[(i + 1) % 3], w = m1.v[(i + 2) % 3];
    const int t2 = m1.n[i];
    MeshTriangle& m2 = tris_[t2];
    const int j = m2.v[0] == u ? 1 : m2.v[1] == u ? 2 : 0;  // u sits at j + 2
    const int p2 = m2.v[j];
    auto bit = [](uint8_t bits, int k) { return uint8_t((bits >> k) & 1); };
    const int a = m1.n[(i + 1) % 3], b = m1.n[(i + 2) % 3];
    const int c = m2.n[(j + 1) % 3], d = m2.n[(j + 2) % 3];
    const uint8_t ca = bit(m1.constrained, (i + 1) % 3), cb = bit(m1.constrained, (i + 2) % 3);
    const uint8_t cc = bit(m2.constrained, (j + 1) % 3), cd = bit(m2.constrained, (j + 2) % 3);
    const uint8_t oa = bit(m1.odd, (i + 1) % 3), ob = bit(m1.odd, (i + 2) % 3);
    const uint8_t oc = bit(m2.odd, (j + 1) % 3), od = bit(m2.odd, (j + 2) % 3);
    // t1 = (p1, u, p2), t2 = (p2, w, p1); the new diagonal is edge 1 of both.
    m1 = MeshTriangle{{p1, u, p2}, {c, t2, b}, uint8_t(cc | cb << 2), uint8_t(oc | ob << 2), false};
    m2 = MeshTriangle{{p2, w, p1}, {a, t1, d}, uint8_t(ca | cd << 2), uint8_t(oa | od << 2), false};
    ReplaceNeighbor(a, t1, t2);
    ReplaceNeighbor(c, t2, t1);
    vertex_triangle_[u] = vertex_triangle_[p1] = vertex_triangle_[p2] = t1;
    vertex_triangle_[w] = t2;
}

void MeshBuilder::MarkSegment(int a, int b) {
    int t, e;
    if (!FindEdge(a, b, t, e)) throw TriangulationError("Triangulate - segment lost");
    MeshTriangle& m = tris_[t];
    const int other = m.n[e];
    MeshTriangle& o = tris_[other];
    const int f = o.v[0] == a ? 1 : o.v[1] == a ? 2 : 0;  // edge b -> a of the other side
    m.constrained |= uint8_t(1 << e);
    o.constrained |= uint8_t(1 << f);
    m.odd ^= uint8_t(1 << e);
    o.odd ^= uint8_t(1 << f);
}

// The edges the open segment a-b crosses, in order from a, each as (left,
// right) of a -> b. Stops early with `collinear` set to a vertex lying on the
// segment. Throws when a crossed edge is itself a segment.
void MeshBuilder::CollectCrossings(int a, int b, std::vector<std::pair<int, int>>& crossings,
                                   int& collinear) const {
    collinear = -1;
    auto on_segment = [&](int v) {
        if (v == infinite_ || Orient(a, b, v) != 0.0) return false;
        return (x_[v] - x_[a]) * (x_[b] - x_[a]) + (y_[v] - y_[a]) * (y_[b] - y_[a]) > 0.0;
    };
    // The triangle at a whose opposite edge the segment leaves through.
    const int first = vertex_triangle_[a];
    int cur = first, left = -1, right = -1;
    do {
        const MeshTriangle& m = tris_[cur];
        const int k = m.v[0] == a ? 0 : m.v[1] == a ? 1 : 2;
        const int u = m.v[(k + 1) % 3], w = m.v[(k + 2) % 3];
        if (on_segment(u)) {
            collinear = u;
            return;
        }
        if (u != infinite_ && w != infinite_ && Orient(a, b, u) < 0.0 && Orient(a, b, w) > 0.0) {
            left = w;
            right = u;
            break;
        }
        cur = m.n[(k + 1) % 3];
    } while (cur != first);
    if (left < 0) throw TriangulationError("Triangulate - segment leaves the hull");
    for (;;) {
        int t, e;
        if (!FindEdge(left, right, t, e)) throw TriangulationError("Triangulate - broken mesh");
        if (tris_[t].constrained & (1 << e))
            throw TriangulationError("Triangulate - constrained edges intersect");
        crossings.emplace_back(left, right);
        const int x = tris_[t].v[e];  // beyond the edge, seen from a
        if (x == b) return;
        if (x == infinite_) throw TriangulationError("Triangulate - segment leaves the hull");
        const int side = Sign(Orient(a, b, x));
        if (side == 0) {
            collinear = x;
            return;
        }
        (side > 0 ? left : right) = x;
    }
}

void MeshBuilder::InsertSegment(int a, int b) {
    if (a == b) return;
    int t, e;
    if (FindEdge(a, b, t, e)) {
        MarkSegment(a, b);
        return;
    }
    std::vector<std::pair<int, int>> crossings;
    int collinear;
    CollectCrossings(a, b, crossings, collinear);
    if (collinear >= 0) {
        InsertSegment(a, collinear);
        InsertSegment(collinear, b);
        return;
    }
    std::deque<std::pair<int, int>> queue(crossings.begin(), crossings.end());
    std::vector<std::pair<int, int>> made;
    // Every crossing edge leaves the quadrilateral of its two triangles; a
    // flip is only possible where that quadrilateral is convex.
    size_t idle = 0;
    while (!queue.empty()) {
        const auto [u, w] = queue.front();
        queue.pop_front();
        if (!FindEdge(u, w, t, e)) throw TriangulationError("Triangulate - broken mesh");
        const MeshTriangle& m1 = tris_[t];
        const int p1 = m1.v[e];
        const MeshTriangle& m2 = tris_[m1.n[e]];
        const int p2 = m2.v[0] == u ? 1 : m2.v[1] == u ? 2 : 0;
        const int q = m2.v[p2];
        const int su = Sign(Orient(p1, q, u)), sw = Sign(Orient(p1, q, w));
        if (su * sw >= 0) {
            queue.emplace_back(u, w);
            if (++idle > 2 * queue.size() + 2) throw TriangulationError("Triangulate - no flip");
            continue;
        }
        idle = 0;
        Flip(t, e);
        if (Sign(Orient(a, b, p1)) * Sign(Orient(a, b, q)) < 0)
            queue.emplace_back(p1, q);
        else
            made.emplace_back(p1, q);
    }
    MarkSegment(a, b);
    RestoreDelaunay(made, a, b);
}

// Lawson's flips from the given edges outwards, never across a segment or the
// hull.
void MeshBuilder::RestoreDelaunay(std::vector<std::pair<int, int>>& edges, int a, int b) {
    while (!edges.empty()) {
        const auto [u, w] = edges.back();
        edges.pop_back();
        if ((u == a && w == b) || (u == b && w == a)) continue;
        int t, e;
        if (!FindEdge(u, w, t, e)) continue;
        const MeshTriangle& m1 = tris_[t];
        if ((m1.constrained & (1 << e)) || IsGhost(t) || IsGhost(m1.n[e])) continue;
        const MeshTriangle& m2 = tris_[m1.n[e]];
        const int p1 = m1.v[e];
        const int p2 = m2.v[m2.v[0] == u ? 1 : m2.v[1] == u ? 2 : 0];
        if (InCircle(x_[p1], y_[p1], x_[u], y_[u], x_[w], y_[w], x_[p2], y_[p2]) <= 0.0) continue;
        Flip(t, e);
        edges.emplace_back(u, p1);
        edges.emplace_back(p1, w);
        edges.emplace_back(w, p2);
        edges.emplace_back(p2, u);
    }
}

void MeshBuilder::MarkInterior() {
    std::vector<int8_t> parity(tris_.size(), -1);
    std::vector<int> queue;
    for (int t = 0; t < int(tris_.size()); ++t)
        if (IsLive(t) && IsGhost(t)) {
            parity[t] = 0;
            queue.push_back(t);
        }
    for (size_t k = 0; k < queue.size(); ++k) {
        const int t = queue[k];
        const MeshTriangle& m = tris_[t];
        for (int i = 0; i < 3; ++i) {
            const int nb = m.n[i];
            const int8_t p = int8_t(parity[t] ^ ((m.odd >> i) & 1));
            if (parity[nb] < 0) {
                parity[nb] = p;
                queue.push_back(nb);
            } else if (parity[nb] != p) {
                throw TriangulationError("Triangulate - outlines do not close");
            }
        }
    }
    for (int t = 0; t < int(tris_.size()); ++t)
        if (IsLive(t)) tris_[t].interior = !IsGhost(t) && parity[t] == 1;
}

}  // namespace p2t::detail
