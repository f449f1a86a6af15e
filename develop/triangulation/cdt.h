// Constrained Delaunay triangulation of an outline with holes and lone points.
// The caller keeps its points alive for the life of the triangulation, which
// refers to them by pointer. Points at the same place are one vertex (the one
// given first); a segment that runs through another vertex is split there; the
// outline and the holes may touch each other. The interior is what an odd
// number of the given outlines encloses.
//
// Not thread-safe; separate triangulations may be built on separate threads.
#pragma once

#include <deque>
#include <list>
#include <vector>

#include "develop/triangulation/mesh_builder.h"
#include "develop/triangulation/shapes.h"

namespace p2t {

class CDT {
public:
    // The outer outline, a closed polygon (its last point joins its first).
    explicit CDT(const std::vector<Point*>& polyline);
    ~CDT();
    CDT(const CDT&) = delete;
    CDT& operator=(const CDT&) = delete;

    // A hole outline, closed like the outer one; one of two points is a slit.
    void AddHole(const std::vector<Point*>& polyline);
    // A vertex of the triangulation that belongs to no outline.
    void AddPoint(Point* point);

    // Builds the triangulation of the convex hull of every point, with every
    // outline segment as an edge. Throws TriangulationError (a
    // std::runtime_error) when the outline has fewer than three points, a
    // coordinate is not finite, the points span no area or differ in scale by
    // more than 2^200, or two segments cross; the triangulation is then empty.
    void Triangulate();

    // The interior triangles, in map order.
    std::vector<Triangle*>& GetTriangles() { return triangles_; }
    // Every triangle of the hull; the triangulation frees them all.
    std::list<Triangle*>& GetMap() { return map_; }

    // Triangles for algorithms that rework the map: made and released by the
    // triangulation, which owns them until it is destroyed or triangulates again.
    Triangle* NewTriangle(Point* a, Point* b, Point* c);
    void DeleteTriangle(Triangle* t);

private:
    void Clear();

    std::vector<std::vector<Point*>> polylines_;  // the outline, then the holes
    std::vector<Point*> lone_points_;
    std::list<Triangle*> map_;
    std::vector<Triangle*> triangles_;
    std::deque<Triangle> pool_;  // stable addresses; released ones are reused
    std::vector<Triangle*> released_;
};

}  // namespace p2t
