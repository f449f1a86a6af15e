// Checks a finished triangulation against its input: every triangle counter-
// clockwise, neighbours linked both ways, every input segment made of
// constrained edges, every other inner edge locally Delaunay, the hull
// covered, and the interior flag equal to the even-odd rule of the outlines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "develop/triangulation/cdt.h"
#include "develop/triangulation/predicates.h"

namespace cdt_test {

using Polyline = std::vector<p2t::Point>;

// Owns the points of one input: the outline first, then the holes, then lone points.
struct Shape {
    std::string name;
    std::vector<Polyline> lines;  // [0] outline, then holes
    std::vector<p2t::Point> lone;
};

class Checker {
public:
    explicit Checker(const Shape& shape) : shape_(shape) {
        double largest = 0;
        for (const auto& line : shape.lines)
            for (const auto& p : line)
                largest = std::max({largest, std::fabs(p.x), std::fabs(p.y)});
        for (const auto& p : shape.lone)
            largest = std::max({largest, std::fabs(p.x), std::fabs(p.y)});
        shift_ = largest > 0 ? -std::ilogb(largest) : 0;
    }

    double Orient(const p2t::Point& a, const p2t::Point& b, const p2t::Point& c) const {
        return p2t::Orient2d(S(a.x), S(a.y), S(b.x), S(b.y), S(c.x), S(c.y));
    }

    void Check(p2t::CDT& cdt) const {
        const auto& map = cdt.GetMap();
        ASSERT_FALSE(map.empty()) << shape_.name;
        std::set<const p2t::Triangle*> in_map(map.begin(), map.end());
        // (from, to) -> triangle holding the directed edge
        std::map<std::pair<const p2t::Point*, const p2t::Point*>, const p2t::Triangle*> edges;
        size_t interior = 0;
        for (const p2t::Triangle* t : map) {
            const p2t::Point &a = *t->GetPoint(0), &b = *t->GetPoint(1), &c = *t->GetPoint(2);
            ASSERT_GT(Orient(a, b, c), 0.0) << shape_.name << ": triangle not counter-clockwise";
            for (int i = 0; i < 3; ++i) {
                const auto key = std::make_pair(t->GetPoint((i + 1) % 3), t->GetPoint((i + 2) % 3));
                ASSERT_TRUE(edges.emplace(key, t).second) << shape_.name << ": edge twice";
            }
            if (t->interior) ++interior;
        }
        for (const p2t::Triangle* t : map) {
            for (int i = 0; i < 3; ++i) {
                const p2t::Point* from = t->GetPoint((i + 1) % 3);
                const p2t::Point* to = t->GetPoint((i + 2) % 3);
                const auto back = edges.find({to, from});
                const p2t::Triangle* n = t->GetNeighbor(i);
                if (back == edges.end()) {
                    ASSERT_EQ(n, nullptr) << shape_.name << ": neighbour without shared edge";
                    CheckHullEdge(*from, *to);
                    continue;
                }
                ASSERT_EQ(n, back->second) << shape_.name << ": neighbour not linked";
                ASSERT_TRUE(in_map.count(n));
                const int j = n->Index(from) == -1 ? -1 : 3 - n->Index(from) - n->Index(to);
                ASSERT_EQ(n->GetNeighbor(j), t) << shape_.name << ": neighbour one way only";
                ASSERT_EQ(n->constrained_edge[j], t->constrained_edge[i]) << shape_.name;
                if (!t->constrained_edge[i]) {
                    const p2t::Point& o = *n->GetPoint(j);
                    const p2t::Point &a = *t->GetPoint(0), &b = *t->GetPoint(1),
                                     &c = *t->GetPoint(2);
                    ASSERT_LE(p2t::InCircle(S(a.x), S(a.y), S(b.x), S(b.y), S(c.x), S(c.y), S(o.x),
                                            S(o.y)),
                              0.0)
                        << shape_.name << ": unconstrained edge not locally Delaunay";
                }
            }
            CheckInterior(*t);
        }
        CheckSegments(edges);
        size_t listed = 0;
        for (const p2t::Triangle* t : cdt.GetTriangles()) {
            ASSERT_TRUE(t->interior);
            ++listed;
        }
        EXPECT_EQ(listed, interior) << shape_.name;
    }

private:
    double S(double v) const { return std::ldexp(v, shift_); }

    // Nothing may lie beyond an edge of the hull.
    void CheckHullEdge(const p2t::Point& from, const p2t::Point& to) const {
        auto check = [&](const p2t::Point& p) {
            ASSERT_GE(Orient(from, to, p), 0.0) << shape_.name << ": point outside the hull";
        };
        for (const auto& line : shape_.lines)
            for (const auto& p : line) check(p);
        for (const auto& p : shape_.lone) check(p);
    }

    // Even-odd rule at the centroid, by crossings of a ray towards +x.
    void CheckInterior(const p2t::Triangle& t) const {
        const p2t::Point &a = *t.GetPoint(0), &b = *t.GetPoint(1), &c = *t.GetPoint(2);
        const p2t::Point m((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3);
        if (!(Orient(a, b, m) > 0 && Orient(b, c, m) > 0 && Orient(c, a, m) > 0))
            return;  // too thin for a centroid in floating point
        bool inside = false;
        for (const auto& line : shape_.lines) {
            for (size_t i = 0; i < line.size(); ++i) {
                const p2t::Point& p = line[i];
                const p2t::Point& q = line[(i + 1) % line.size()];
                if ((p.y > m.y) == (q.y > m.y)) continue;
                const p2t::Point& lo = p.y < q.y ? p : q;
                const p2t::Point& hi = p.y < q.y ? q : p;
                if (Orient(lo, hi, m) > 0) inside = !inside;  // edge to the right of m
            }
        }
        ASSERT_EQ(t.interior, inside)
            << shape_.name << ": interior marked wrong at (" << m.x << ", " << m.y << ")";
    }

    // Each input segment is covered by constrained edges through the vertices
    // that lie on it. The triangulation keeps one point per place, so input
    // points are matched to vertices by place.
    template <class Edges>
    void CheckSegments(const Edges& edges) const {
        std::map<std::pair<double, double>, const p2t::Point*> vertex_at;
        for (const auto& [key, t] : edges) vertex_at[{key.first->x, key.first->y}] = key.first;
        auto constrained = [&](const p2t::Point* a, const p2t::Point* b) {
            auto it = edges.find({a, b});
            if (it == edges.end()) it = edges.find({b, a});  // a hull edge has one side
            if (it == edges.end()) return false;
            std::tie(a, b) = it->first;
            const p2t::Triangle* t = it->second;
            return bool(t->constrained_edge[3 - t->Index(a) - t->Index(b)]);
        };
        for (const auto& line : shape_.lines) {
            if (line.size() < 2) continue;
            for (size_t i = 0; i < line.size(); ++i) {
                const p2t::Point& p = line[i];
                const p2t::Point& q = line[(i + 1) % line.size()];
                if (p.x == q.x && p.y == q.y) continue;
                const p2t::Point* vp = vertex_at.at({p.x, p.y});
                const p2t::Point* vq = vertex_at.at({q.x, q.y});
                if (constrained(vp, vq)) continue;  // the common case: one edge
                std::vector<std::pair<double, const p2t::Point*>> on;
                for (const auto& [place, v] : vertex_at) {
                    if (Orient(p, q, *v) != 0) continue;
                    const double s = (S(v->x) - S(p.x)) * (S(q.x) - S(p.x)) +
                                     (S(v->y) - S(p.y)) * (S(q.y) - S(p.y));
                    const double e = (S(v->x) - S(q.x)) * (S(p.x) - S(q.x)) +
                                     (S(v->y) - S(q.y)) * (S(p.y) - S(q.y));
                    if (s >= 0 && e >= 0) on.emplace_back(s, v);
                }
                std::sort(on.begin(), on.end());
                ASSERT_GT(on.size(), 2u) << shape_.name << ": segment not an edge";
                for (size_t k = 0; k + 1 < on.size(); ++k)
                    ASSERT_TRUE(constrained(on[k].second, on[k + 1].second))
                        << shape_.name << ": segment not a constrained edge";
            }
        }
    }

    const Shape& shape_;
    int shift_ = 0;
};

// Builds the triangulation of a shape (pointers into the shape's own points).
struct Built {
    std::vector<std::vector<p2t::Point*>> pointers;
    std::unique_ptr<p2t::CDT> cdt;
};

inline Built Build(Shape& shape) {
    Built b;
    for (auto& line : shape.lines) {
        b.pointers.emplace_back();
        for (auto& p : line) b.pointers.back().push_back(&p);
    }
    b.cdt = std::make_unique<p2t::CDT>(b.pointers[0]);
    for (size_t h = 1; h < b.pointers.size(); ++h) b.cdt->AddHole(b.pointers[h]);
    for (auto& p : shape.lone) b.cdt->AddPoint(&p);
    return b;
}

}  // namespace cdt_test
