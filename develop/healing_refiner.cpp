/*
 * Improves a finished triangulation by adding vertices in two passes over the triangle list, first
 * splitting segments and then placing circumcentres. For each new point, a cavity of triangles is
 * gathered into shared scratch vectors together with a tentative fan of replacements; the
 * insertion is then either committed or undone, and both ways empty the vectors for the next
 * point. The mark on a triangle means that it is in the cavity, and after a commit that it is
 * condemned. Condemned triangles stay in the list until the pass ends, so iterators and pointers
 * held by the pass remain usable.
 */
#include "develop/healing_refiner.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace p2t {
namespace {

constexpr double kTolerance = 1e-12;

inline double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

}  // namespace

CDT_Refiner::CDT_Refiner(CDT& cdt, std::list<ImageProcess::MESH_POINT>& inserted)
    : cdt_(cdt), map_(cdt.GetMap()), result_(cdt.GetTriangles()), inserted_(inserted) {
    for (auto it = map_.begin(); it != map_.end();) {
        if ((*it)->interior) {
            ++it;
            continue;
        }
        (*it)->Clear();
        cdt_.DeleteTriangle(*it);
        it = map_.erase(it);
    }
    // A mesh of 10 triangles allows 640 inserted points. The limit is tested before a circumcentre
    // is added, and points from split segments count towards it.
    limit_ = inserted_.size() + kInsertedPerTriangle * map_.size();
}

// An insertion cut short by an exception leaves nothing half-done behind.
CDT_Refiner::~CDT_Refiner() { ResetCavity(true); }

// Edge i lies opposite vertex i and runs from vertex i + 1 to i + 2. The inner side is the one
// with a positive cross product, so the triangles must share that orientation. All three flags are
// written even when an early one fails, as Walk reads them to choose its way.
bool CDT_Refiner::ContainsPoint(const Triangle& t, const Point& p, bool inside[3]) {
    bool all = true;
    for (int i = 0; i < 3; ++i) {
        const Point& a = *t.GetPoint((i + 1) % 3);
        const Point& b = *t.GetPoint((i + 2) % 3);
        inside[i] = Cross(b.x - a.x, b.y - a.y, p.x - a.x, p.y - a.y) >= -kTolerance;
        all = all && inside[i];
    }
    return all;
}

bool CDT_Refiner::InCircumcircle(const Point& p, const Triangle& t) {
    // The edge with p beyond it; p within the triangle is inside the circle
    // unless it is one of the vertices, which lie on it.
    int edge = -1;
    for (int i = 0; i < 3 && edge < 0; ++i) {
        const Point& a = *t.GetPoint((i + 1) % 3);
        const Point& b = *t.GetPoint((i + 2) % 3);
        if (Cross(b.x - a.x, b.y - a.y, p.x - a.x, p.y - a.y) < 0.0) edge = i;
    }
    if (edge < 0) {
        for (int i = 0; i < 3; ++i)
            if (t.GetPoint(i)->x == p.x && t.GetPoint(i)->y == p.y) return false;
        return true;
    }
    const Point& a = *t.GetPoint((edge + 1) % 3);
    const Point& b = *t.GetPoint((edge + 2) % 3);
    const Point& c = *t.GetPoint(edge);
    // Inside when the angles at p and at c sum to more than 180 degrees, that
    // is when cos(p) + cos(c) < 0.
    const double pax = a.x - p.x, pay = a.y - p.y, pbx = b.x - p.x, pby = b.y - p.y;
    const double cax = a.x - c.x, cay = a.y - c.y, cbx = b.x - c.x, cby = b.y - c.y;
    const double dot_p = pax * pbx + pay * pby;
    const double dot_c = cax * cbx + cay * cby;
    // Signs settle most cases: two obtuse angles exceed 180 degrees and two that are not obtuse
    // cannot. For a = (-1,0), b = (1,0), c = (0,1), dot_c is 0; p = (0,-0.5) has dot_p = -0.75 and
    // is inside, while p = (0,-1) has 0 and counts as outside.
    if (dot_p < 0.0 && dot_c < 0.0) return true;
    if (dot_p >= 0.0 && dot_c >= 0.0) return false;
    const double len_p = (pax * pax + pay * pay) * (pbx * pbx + pby * pby);
    const double len_c = (cax * cax + cay * cay) * (cbx * cbx + cby * cby);
    // The signs differ here, so comparing squares cross-multiplied by the lengths decides which
    // cosine is larger without roots or divisions.
    if (dot_p < 0.0) return dot_p * dot_p * len_c - dot_c * dot_c * len_p > kTolerance;
    return dot_c * dot_c * len_p - dot_p * dot_p * len_c > kTolerance;
}

// For (0,0), (1,1), (4,-4) the bisectors are y = -x + 1 and y = x - 4, which meet at (2.5,-1.5).
// The squared radius is 8.5 and the shortest squared edge 2, so the ratio of 4.25 makes the
// triangle bad. The limit of 2 corresponds to a smallest angle of about 20.7 degrees.
bool CDT_Refiner::IsBadTriangle(const Triangle& t, double& cx, double& cy) {
    const Point &p0 = *t.GetPoint(0), &p1 = *t.GetPoint(1), &p2 = *t.GetPoint(2);
    const double m1 = -1.0 / ((p1.y - p0.y) / (p1.x - p0.x));
    const double m2 = -1.0 / ((p2.y - p0.y) / (p2.x - p0.x));
    const double b1 = (p0.y + p1.y) / 2 - m1 * (p0.x + p1.x) / 2;
    const double b2 = (p0.y + p2.y) / 2 - m2 * (p0.x + p2.x) / 2;
    const double slope = m2 - m1;
    // Parallel bisectors mean that the three points are collinear, and there is no circumcentre.
    if (slope == 0.0) return false;
    cx = (b1 - b2) / slope;
    cy = (b1 * m2 - b2 * m1) / slope;
    if (!std::isfinite(cx) || !std::isfinite(cy)) return false;
    auto length2 = [](const Point& a, const Point& b) {
        return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
    };
    const double shortest = std::min({length2(p0, p1), length2(p1, p2), length2(p2, p0)});
    const double radius2 = (cx - p0.x) * (cx - p0.x) + (cy - p0.y) * (cy - p0.y);
    return radius2 / shortest >= 2.0;
}

bool CDT_Refiner::Encroaches(const Point& a, const Point& c, const Point& d) {
    const double mx = (c.x + d.x) / 2, my = (c.y + d.y) / 2;
    const double half2 = ((c.x - d.x) * (c.x - d.x) + (c.y - d.y) * (c.y - d.y)) / 4;
    // For c = (0,0) and d = (4,0), half2 is 4: a = (2,1) is at squared distance 1 and encroaches,
    // a = (2,2) is at 4 and does not.
    return half2 - kTolerance >= (a.x - mx) * (a.x - mx) + (a.y - my) * (a.y - my);
}

// Only proposes the insertion: the fan is built but not linked, so the caller can still inspect
// the boundary and undo it. The scratch vectors must be empty on entry. Fewer than three boundary
// edges give no fan, and CommitInsertion then restores the cavity.
void CDT_Refiner::InsertPoint(Point* p, Triangle* start) {
    boundary_points_.push_back(start->GetPoint(1));
    GrowCavity(p, start);
    if (boundary_points_.size() <= 3) return;
    for (size_t i = 0; i + 1 < boundary_points_.size(); ++i) {
        Point* a = boundary_points_[i];
        Point* b = boundary_points_[i + 1];
        Triangle* t = cdt_.NewTriangle(p, a, b);
        new_triangles_.push_back(t);
        // Edge 0 lies opposite p, so it is the boundary edge a-b and takes over that edge's flag.
        t->constrained_edge[0] = boundary_flags_[i];
        t->interior = true;
        // The split segment itself, with p on it: no area.
        if (splitting_ && a == segment_start_ && b == segment_end_) t->mark = true;
    }
}

// Depth-first from the start triangle, so the boundary is met once around in
// the triangles' orientation, from the start's V1 back to it. Iterative: a
// cavity can hold many triangles.
void CDT_Refiner::GrowCavity(Point* p, Triangle* start) {
    struct Frame {
        Triangle* t;
        int first;  // first edge to visit
        int count;  // edges to visit: 3 for the start, 2 where entered
        int done;
    };
    std::vector<Frame> stack{{start, 0, 3, 0}};
    start->mark = true;
    cavity_.push_back(start);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.done == f.count) {
            stack.pop_back();
            continue;
        }
        // The frame is read and advanced before anything is pushed, because push_back may move the
        // frames and leave f dangling.
        Triangle* t = f.t;
        const int j = (f.first + f.done++) % 3;
        Point* e = t->GetPoint((j + 2) % 3);
        Triangle* n = t->GetNeighbor(j);
        // Entry i of the flags, outside and owners vectors describes the edge from boundary point
        // i to i + 1, so the four lists have to grow together.
        if (!n || t->constrained_edge[j]) {
            boundary_points_.push_back(e);
            boundary_flags_.push_back(t->constrained_edge[j]);
            outside_.push_back(nullptr);
            owners_.push_back(t);
        } else if (n->mark) {
            // Already in the cavity.
        } else if (InCircumcircle(*p, *n)) {
            n->mark = true;
            cavity_.push_back(n);
            // Starting at the edge opposite e and visiting two leaves out the edge just crossed
            // and keeps the boundary in order.
            const int a = n->Index(e);
            stack.push_back({n, a < 0 ? 0 : a, 2, 0});
        } else {
            boundary_points_.push_back(e);
            boundary_flags_.push_back(false);
            outside_.push_back(n);
            owners_.push_back(t);
        }
    }
}

void CDT_Refiner::CommitInsertion() {
    if (new_triangles_.empty()) {
        ResetCavity(true);  // nothing replaces the cavity: keep it
        return;
    }
    for (Triangle* t : cavity_) t->Clear();
    const size_t n = new_triangles_.size();
    for (size_t i = 0; i < n; ++i) {
        Triangle* t = new_triangles_[i];
        if (t->mark) continue;
        Triangle* previous = new_triangles_[(i + n - 1) % n];
        // Neighbours in the fan share the edge from p to a boundary point, and the modulo joins
        // the first triangle to the last. A marked one has no area and stays unlinked.
        if (!previous->mark) t->MarkNeighbor(*previous);
        if (outside_[i]) t->MarkNeighbor(*outside_[i]);
    }
    // Appended at the end, the new triangles are reached later by the pass that is running in
    // Refine.
    map_.insert(map_.end(), new_triangles_.begin(), new_triangles_.end());
    new_triangles_.clear();
    ResetCavity(false);
}

void CDT_Refiner::ResetCavity(bool undo) {
    if (undo) {
        // Without undo the marks stay, which is what condemns the replaced triangles.
        for (Triangle* t : cavity_) t->mark = false;
        for (Triangle* t : new_triangles_) cdt_.DeleteTriangle(t);
    }
    boundary_points_.clear();
    boundary_flags_.clear();
    outside_.clear();
    owners_.clear();
    cavity_.clear();
    new_triangles_.clear();
}

void CDT_Refiner::SplitSegment(Point* c, Point* d, Triangle* owner) {
    // The list never moves its elements, so triangles can keep the address of the new point.
    inserted_.emplace_back((c->x + d->x) / 2, (c->y + d->y) / 2);
    splitting_ = true;
    segment_start_ = c;
    segment_end_ = d;
    InsertPoint(&inserted_.back(), owner);
    CommitInsertion();
    splitting_ = false;
}

// From a triangle towards p across the first edge that has p beyond it. The
// mesh is not Delaunay everywhere, so the walk is bounded rather than trusted
// to end.
Triangle* CDT_Refiner::Walk(Triangle* from, const Point& p) const {
    Triangle* t = from;
    bool inside[3];
    for (size_t steps = 0; steps <= map_.size(); ++steps) {
        if (ContainsPoint(*t, p, inside)) return t;
        Triangle* next = nullptr;
        for (int i = 0; i < 3 && !next; ++i)
            if (!inside[i]) next = t->GetNeighbor(i);
        if (!next) return nullptr;
        t = next;
    }
    return nullptr;
}

void CDT_Refiner::DeleteCondemned() {
    for (auto it = map_.begin(); it != map_.end();) {
        if (!(*it)->mark) {
            ++it;
            continue;
        }
        (*it)->Clear();
        cdt_.DeleteTriangle(*it);
        it = map_.erase(it);
    }
}

void CDT_Refiner::Refine() {
    if (map_.empty()) return;
    // Segments with the opposite vertex inside their diametral circle.
    for (auto it = map_.begin(); it != map_.end(); ++it) {
        Triangle* t = *it;
        if (t->mark) continue;
        for (int i = 0; i < 3; ++i) {
            Point* c = t->GetPoint((i + 1) % 3);
            Point* d = t->GetPoint((i + 2) % 3);
            if (t->constrained_edge[i] && Encroaches(*t->GetPoint(i), *c, *d)) {
                SplitSegment(c, d, t);
                break;
            }
        }
    }
    DeleteCondemned();

    // Triangles whose circumradius is large against their shortest edge.
    for (auto it = map_.begin(); it != map_.end(); ++it) {
        Triangle* t = *it;
        if (t->mark) continue;
        double cx, cy;
        if (!IsBadTriangle(*t, cx, cy)) continue;
        if (inserted_.size() >= limit_) continue;
        inserted_.emplace_back(cx, cy);
        Point* centre = &inserted_.back();
        for (;;) {
            // The search is repeated after each split, since the split may have replaced the
            // triangle that held the centre.
            Triangle* found = Walk(t, *centre);
            if (!found) break;  // beyond the domain: the point stays unmeshed
            InsertPoint(centre, found);
            size_t encroached = boundary_flags_.size();
            for (size_t i = 0; i < boundary_flags_.size() && encroached == boundary_flags_.size();
                 ++i)
                if (boundary_flags_[i] &&
                    Encroaches(*centre, *boundary_points_[i], *boundary_points_[i + 1]))
                    encroached = i;
            if (encroached == boundary_flags_.size()) {
                CommitInsertion();
                break;
            }
            // These are copied out first because ResetCavity empties the vectors. The owner itself
            // survives, as undoing only unmarks it.
            Point* c = boundary_points_[encroached];
            Point* d = boundary_points_[encroached + 1];
            Triangle* owner = owners_[encroached];
            ResetCavity(true);
            SplitSegment(c, d, owner);
            // The split has replaced t, so its centre is given up; the triangles in its place are
            // examined later in the pass.
            if (t->mark) break;
        }
    }
    DeleteCondemned();
    result_.assign(map_.begin(), map_.end());
}

}  // namespace p2t
