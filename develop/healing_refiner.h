// Delaunay refinement of a healing mesh: splits outline segments that a vertex
// encroaches upon, then inserts the circumcentre of every triangle whose
// circumradius is at least sqrt(2) times its shortest edge (splitting a segment
// instead where that centre would encroach upon one). Insertion replaces the
// cavity of triangles whose circumcircles hold the new point (Bowyer-Watson).
// The new vertices are appended to the caller's list; the new triangles to the
// triangulation's map, which the refiner leaves holding exactly the interior
// triangles, as is then the triangulation's result list.
#pragma once

#include <cstddef>
#include <list>
#include <vector>

#include "develop/healing_data.h"
#include "develop/triangulation/cdt.h"

namespace p2t {

class CDT_Refiner {
public:
    // Borrows the triangulation's lists and the vertex list, and deletes every
    // triangle that is not interior.
    CDT_Refiner(CDT& cdt, std::list<ImageProcess::MESH_POINT>& inserted);
    virtual ~CDT_Refiner();
    CDT_Refiner(const CDT_Refiner&) = delete;
    CDT_Refiner& operator=(const CDT_Refiner&) = delete;

    void Refine();

    // The point lies inside the triangle or within 1e-12 (unnormalised) of an
    // edge; inside[i] tells it for edge i alone.
    static bool ContainsPoint(const Triangle& t, const Point& p, bool inside[3]);
    // The point lies strictly inside the triangle's circumcircle, by the angles
    // the triangle's edge facing p subtends at p and at the opposite vertex.
    static bool InCircumcircle(const Point& p, const Triangle& t);
    // The triangle's circumradius is at least sqrt(2) times its shortest edge;
    // gives the circumcentre. The centre comes from the perpendicular bisectors
    // at V0 in slope form, so a horizontal edge at V0 never makes a bad triangle.
    static bool IsBadTriangle(const Triangle& t, double& cx, double& cy);
    // a lies inside the diametral circle of segment c-d (not on it).
    static bool Encroaches(const Point& a, const Point& c, const Point& d);

    // The refinement stops adding circumcentres beyond this many inserted
    // vertices per triangle of the initial mesh, so that small input angles
    // cannot make it run on without end.
    static constexpr size_t kInsertedPerTriangle = 64;

private:
    void InsertPoint(Point* p, Triangle* start);
    void GrowCavity(Point* p, Triangle* start);
    void CommitInsertion();
    void ResetCavity(bool undo);
    void SplitSegment(Point* c, Point* d, Triangle* owner);
    Triangle* Walk(Triangle* from, const Point& p) const;
    void DeleteCondemned();

    CDT& cdt_;
    std::list<Triangle*>& map_;
    std::vector<Triangle*>& result_;
    std::list<ImageProcess::MESH_POINT>& inserted_;
    size_t limit_ = 0;

    std::vector<Point*> boundary_points_;  // first point repeated at the end
    std::vector<bool> boundary_flags_;
    std::vector<Triangle*> outside_;
    std::vector<Triangle*> owners_;
    std::vector<Triangle*> cavity_;
    std::vector<Triangle*> new_triangles_;
    bool splitting_ = false;
    Point* segment_start_ = nullptr;
    Point* segment_end_ = nullptr;
};

}  // namespace p2t
