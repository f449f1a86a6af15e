// The working form of the triangulation (internal to the library): triangles
// as index triples in one array, with an extra "infinite" vertex so that every
// edge of the convex hull has a ghost triangle beyond it and the mesh has no
// border to special-case. Vertices are inserted one by one (Bowyer-Watson),
// constraint segments are then forced in by edge flips and the Delaunay
// property restored around them (Sloan's method), and the interior is found by
// the parity of constraint crossings. All decisions use the exact predicates.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace p2t {

// Raised by the triangulation for input it cannot triangulate.
class TriangulationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

struct MeshTriangle {
    int v[3];             // vertex indices, counter-clockwise; -1 marks a free slot
    int n[3];             // neighbour across edge i (opposite v[i])
    uint8_t constrained;  // bit i: edge i is an input segment
    uint8_t odd;          // bit i: edge i is an input segment an odd number of times
    bool interior;
};

class MeshBuilder {
public:
    // Distinct, finite vertices, scaled so that no product of coordinates
    // overflows or underflows.
    MeshBuilder(std::vector<double> x, std::vector<double> y);

    // The Delaunay triangulation of every vertex. Throws when the vertices do
    // not span an area.
    void BuildDelaunay();
    // Makes the segment a-b an edge and marks it. A segment running through
    // further vertices is marked piece by piece; one crossing an earlier
    // segment throws.
    void InsertSegment(int a, int b);
    // A triangle is interior when an odd number of segments separate it from
    // the outside of the hull.
    void MarkInterior();

    int Infinite() const { return infinite_; }
    const std::vector<MeshTriangle>& Triangles() const { return tris_; }
    bool IsLive(int t) const { return tris_[t].v[0] >= 0; }
    bool IsGhost(int t) const {
        const MeshTriangle& m = tris_[t];
        return m.v[0] == infinite_ || m.v[1] == infinite_ || m.v[2] == infinite_;
    }

private:
    double Orient(int a, int b, int c) const;
    // The Bowyer-Watson cavity test: p inside the circumcircle of a real
    // triangle, or beyond (or on the open hull edge of) a ghost triangle.
    bool Conflicts(int t, int p) const;
    int Locate(int p) const;
    void InsertVertex(int p);
    int NewTriangle(int a, int b, int c);
    void FreeTriangle(int t);
    void ReplaceNeighbor(int t, int old_neighbor, int new_neighbor);
    // The triangle whose edge `edge` runs from a to b.
    bool FindEdge(int a, int b, int& t, int& edge) const;
    void Flip(int t, int edge);
    void MarkSegment(int a, int b);
    void CollectCrossings(int a, int b, std::vector<std::pair<int, int>>& crossings,
                          int& collinear) const;
    void RestoreDelaunay(std::vector<std::pair<int, int>>& edges, int a, int b);

    std::vector<double> x_, y_;
    int infinite_;
    std::vector<MeshTriangle> tris_;
    std::vector<int> free_;
    std::vector<int> vertex_triangle_;  // one triangle at each vertex
    int last_ = -1;                     // a real triangle near the last insertion
    mutable uint32_t random_ = 2463534242u;

    // Scratch of one insertion.
    std::vector<int> cavity_, stack_, boundary_t_, boundary_e_, fan_, stamp_;
    int stamp_value_ = 0;
};

}  // namespace detail
}  // namespace p2t
