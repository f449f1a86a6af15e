#include "develop/triangulation/shapes.h"

namespace p2t {

void Triangle::MarkNeighbor(Triangle& t) {
    for (int i = 0; i < 3; ++i) {
        // Edge i of this triangle runs V(i+1) -> V(i+2); t holds it the other way.
        Point* a = points_[(i + 1) % 3];
        Point* b = points_[(i + 2) % 3];
        const int ia = t.Index(a), ib = t.Index(b);
        if (ia < 0 || ib < 0) continue;
        const int j = 3 - ia - ib;  // the vertex of t opposite the shared edge
        neighbors_[i] = &t;
        t.neighbors_[j] = this;
        return;
    }
}

void Triangle::Clear() {
    for (Triangle*& n : neighbors_) {
        if (!n) continue;
        for (Triangle*& back : n->neighbors_)
            if (back == this) back = nullptr;
        n = nullptr;
    }
}

}  // namespace p2t
