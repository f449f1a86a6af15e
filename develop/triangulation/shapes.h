// The records of the constrained Delaunay triangulation: points given by the
// caller (the triangulation keeps pointers to them, never copies) and
// triangles with their neighbours and constrained-edge flags.
//
// A triangle's vertices V0, V1, V2 run counter-clockwise in a frame with y
// upwards: (V1 - V0) x (V2 - V0) > 0, where a x b = a.x b.y - a.y b.x. Edge i is
// the edge opposite Vi, from V(i+1) to V(i+2) (indices mod 3); neighbour i is
// the triangle across edge i (null where the triangulation ends); constrained i
// says that edge i is a segment of an input outline.
#pragma once

namespace p2t {

struct Point {
    double x = 0.0;
    double y = 0.0;

    Point() = default;
    Point(double x, double y) : x(x), y(y) {}
};

class Triangle {
public:
    Triangle(Point* a, Point* b, Point* c) : points_{a, b, c} {}
    Triangle(const Triangle&) = delete;
    Triangle& operator=(const Triangle&) = delete;

    Point* GetPoint(int i) const { return points_[i]; }
    Triangle* GetNeighbor(int i) const { return neighbors_[i]; }
    void SetNeighbor(int i, Triangle* t) { neighbors_[i] = t; }

    // Index of a vertex (by identity), -1 when it is not one.
    int Index(const Point* p) const {
        return p == points_[0] ? 0 : p == points_[1] ? 1 : p == points_[2] ? 2 : -1;
    }

    bool constrained_edge[3] = {false, false, false};
    // Inside the outline and outside every hole.
    bool interior = false;
    // Free for the algorithms that work on a finished triangulation.
    bool mark = false;

    // Links this triangle and t both ways across the edge they share; nothing
    // when they share no edge.
    void MarkNeighbor(Triangle& t);
    // Detaches the triangle from its neighbours (both ways); its vertices stay.
    void Clear();

private:
    Point* points_[3];
    Triangle* neighbors_[3] = {nullptr, nullptr, nullptr};
};

}  // namespace p2t
