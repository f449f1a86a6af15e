#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "develop/healing_apply.h"
#include "develop/healing_data.h"
#include "develop/healing_refiner.h"
#include "develop/tests/image_helpers.h"

namespace {

using ImageProcess::HEALING_DATA_ITEM;
using ImageProcess::MESH_POINT;

CONTOUR_SET Outline(std::vector<std::pair<double, double>> points,
                    std::vector<std::vector<std::pair<double, double>>> holes = {}) {
    CONTOUR_SET set;
    for (auto [x, y] : points) set.outline.push_back({x, y});
    for (auto& hole : holes) {
        set.holes.emplace_back();
        for (auto [x, y] : hole) set.holes.back().push_back({x, y});
    }
    return set;
}

bool HasPoint(const std::list<MESH_POINT>& points, double x, double y) {
    for (const MESH_POINT& p : points)
        if (p.x == x && p.y == y) return true;
    return false;
}

// Refinement of small outlines with known results.
TEST(HealingRefiner, KnownOutlines) {
    struct Case {
        const char* name;
        CONTOUR_SET set;
        std::vector<std::pair<double, double>> inserted;  // exactly these, in order
    } cases[] = {
        // Two right isosceles triangles, ratio 0.5: nothing to do.
        {"square", Outline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), {}},
        // The apex 4 from the base's midpoint lies inside its diametral
        // circle (radius 5): the base is split; the halves are well shaped.
        {"encroached_base", Outline({{0, 0}, {10, 0}, {5, 4}}), {{5, 0}}},
        // Exactly on the circle: not encroached, and a right triangle is fine.
        {"apex_on_circle", Outline({{0, 0}, {10, 0}, {5, 5}}), {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        HEALING_DATA_ITEM item;
        ASSERT_TRUE(item.BuildHealingMesh(c.set));
        ASSERT_EQ(item.inserted.size(), c.inserted.size());
        size_t k = 0;
        for (const MESH_POINT& p : item.inserted) {
            EXPECT_EQ(p.x, c.inserted[k].first);
            EXPECT_EQ(p.y, c.inserted[k].second);
            ++k;
        }
        EXPECT_EQ(item.point_count, c.set.outline.size() + c.inserted.size());
    }
}

TEST(HealingRefiner, SplitHalvesAreNeverSplitAgain) {
    // A flat triangle: its base is split at (8, 0); the halves bound the mesh
    // without a neighbour but are no longer segments.
    HEALING_DATA_ITEM item;
    ASSERT_TRUE(item.BuildHealingMesh(Outline({{0, 0}, {16, 0}, {8, 1}})));
    EXPECT_TRUE(HasPoint(item.inserted, 8, 0));
    EXPECT_FALSE(HasPoint(item.inserted, 4, 0));
    EXPECT_FALSE(HasPoint(item.inserted, 12, 0));
    for (const p2t::Triangle* t : item.triangulation->GetTriangles())
        for (int i = 0; i < 3; ++i) {
            const p2t::Point* a = t->GetPoint((i + 1) % 3);
            const p2t::Point* b = t->GetPoint((i + 2) % 3);
            if (a->y == 0 && b->y == 0) {
                EXPECT_FALSE(t->constrained_edge[i]);
                EXPECT_EQ(t->GetNeighbor(i), nullptr);
            }
        }
}

TEST(HealingRefiner, Predicates) {
    p2t::Point a(0, 0), b(4, 0), c(0, 4), d(4, 4);
    p2t::Triangle t(&a, &b, &c);
    bool inside[3];
    // A point on an edge is inside.
    EXPECT_TRUE(p2t::CDT_Refiner::ContainsPoint(t, p2t::Point(2, 2), inside));
    EXPECT_TRUE(p2t::CDT_Refiner::ContainsPoint(t, p2t::Point(2, 0), inside));
    EXPECT_FALSE(p2t::CDT_Refiner::ContainsPoint(t, p2t::Point(3, 3), inside));
    EXPECT_TRUE(inside[1] && inside[2] && !inside[0]);
    // The fourth corner of a square is on the circle: outside.
    EXPECT_FALSE(p2t::CDT_Refiner::InCircumcircle(d, t));
    EXPECT_TRUE(p2t::CDT_Refiner::InCircumcircle(p2t::Point(3.9, 3.9), t));
    EXPECT_FALSE(p2t::CDT_Refiner::InCircumcircle(p2t::Point(4.1, 4.1), t));
    EXPECT_TRUE(p2t::CDT_Refiner::InCircumcircle(p2t::Point(1, 1), t));  // inside the triangle
    EXPECT_FALSE(p2t::CDT_Refiner::InCircumcircle(a, t));                // a vertex
    // Encroachment: inside the diametral circle only.
    p2t::Point c0(0, 0), d0(10, 0);
    EXPECT_TRUE(p2t::CDT_Refiner::Encroaches(p2t::Point(5, 4), c0, d0));
    EXPECT_FALSE(p2t::CDT_Refiner::Encroaches(p2t::Point(5, 5), c0, d0));
}

TEST(HealingRefiner, HorizontalEdgeAtFirstVertexIsNeverBad) {
    // A needle: circumradius far beyond sqrt(2) x its shortest edge.
    p2t::Point a(0, 0), b(10, 0), c(5, 0.5);
    double x, y;
    p2t::Triangle flat_first(&a, &b, &c);  // V0V1 horizontal
    EXPECT_FALSE(p2t::CDT_Refiner::IsBadTriangle(flat_first, x, y));
    p2t::Triangle apex_first(&c, &a, &b);  // no horizontal edge at V0
    ASSERT_TRUE(p2t::CDT_Refiner::IsBadTriangle(apex_first, x, y));
    EXPECT_NEAR(x, 5.0, 1e-9);
    EXPECT_NEAR(y, (0.25 - 25.0) / 1.0, 1e-9);  // below the base: 5^2 + y^2 = (0.5 - y)^2
    // A vertical edge at V0 is handled exactly.
    p2t::Point e(0, 0), f(0, 10), g(-0.5, 5);
    p2t::Triangle vertical(&e, &g, &f);
    ASSERT_TRUE(p2t::CDT_Refiner::IsBadTriangle(vertical, x, y));
    EXPECT_NEAR(y, 5.0, 1e-9);
}

// Every refined mesh stays a valid triangulation of its piece: counter-
// clockwise, neighbours both ways, and its vertex count bounded.
TEST(HealingRefiner, TracedSelectionsGiveValidMeshes) {
    struct Case {
        const char* name;
        std::function<int(int, int)> mask;
    } cases[] = {
        {"disc", [](int x, int y) { return (x - 40) * (x - 40) + (y - 40) * (y - 40) < 900; }},
        {"ring",
         [](int x, int y) {
             const int r2 = (x - 40) * (x - 40) + (y - 40) * (y - 40);
             return r2 < 1200 && r2 > 200;
         }},
        {"thin_diagonal", [](int x, int y) { return std::abs(x - y) < 2 && x > 5 && x < 70; }},
        {"spiky", [](int x, int y) { return (x % 7 == 0 && y > 20) || (y > 50 && y < 60); }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSelectedRegion region;
        develop_test::MakeRegion(region, 0, 0, 80, 80,
                                 [&](int x, int y) { return c.mask(x, y) ? 65535 : 0; });
        std::list<CONTOUR_SET> sets;
        ASSERT_TRUE(region.TraceContours(sets));
        for (const CONTOUR_SET& set : sets) {
            HEALING_DATA_ITEM item;
            ASSERT_TRUE(item.BuildHealingMesh(set));
            size_t input = set.outline.size();
            for (const auto& h : set.holes) input += h.size();
            EXPECT_LE(item.inserted.size(), 64 * 2 * input);
            for (const p2t::Triangle* t : item.triangulation->GetTriangles()) {
                const p2t::Point &a = *t->GetPoint(0), &b = *t->GetPoint(1), &d = *t->GetPoint(2);
                EXPECT_GT((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x), 0.0);
                for (int i = 0; i < 3; ++i)
                    if (const p2t::Triangle* n = t->GetNeighbor(i)) {
                        bool back = false;
                        for (int j = 0; j < 3; ++j) back = back || n->GetNeighbor(j) == t;
                        EXPECT_TRUE(back);
                    }
            }
        }
    }
}

TEST(HealingMesh, BuildRefusesWhatCannotBeMeshed) {
    HEALING_DATA_ITEM item;
    EXPECT_FALSE(item.BuildHealingMesh(CONTOUR_SET{}));
    EXPECT_FALSE(item.BuildHealingMesh(Outline({{0, 0}, {5, 5}})));
    EXPECT_FALSE(item.BuildHealingMesh(Outline({{0, 0}, {4, 4}, {4, 0}, {0, 4}})));  // crossing
    EXPECT_EQ(item.triangulation, nullptr);
    EXPECT_EQ(item.point_count, 0u);
    // A hole of one point is a vertex.
    ASSERT_TRUE(item.BuildHealingMesh(Outline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{5, 5}}})));
    bool used = false;
    for (const p2t::Triangle* t : item.triangulation->GetTriangles())
        used = used || t->Index(&item.holes[0][0]) >= 0;
    EXPECT_TRUE(used);
}

// Mean-value coordinates reproduce linear functions: with every outline point
// sampled, the weighted mean of the points is the point itself.
TEST(HealingMesh, BoundaryWeightsReproduceThePoint) {
    struct Case {
        int n;             // outline points on a circle of radius n / (2 pi)
        double x, y;       // the point, relative to the centre, as a share of the radius
        double tolerance;  // of the reproduced point, as a share of the radius
        size_t samples;    // expected sample count (0: fewer than n)
    } cases[] = {
        {24, 0.3, -0.2, 1e-5, 24},  // fewer than 32 points: one level, every point
        {31, 0.0, 0.0, 1e-5, 31},
        {320, 0.1, 0.05, 0.02, 0},  // far from the outline: coarse levels
        {320, 0.97, 0.0, 0.02, 0},  // near it: the walk comes down to single steps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const double r = c.n / (2 * M_PI);
        std::vector<MESH_POINT> outline;
        for (int k = 0; k < c.n; ++k)
            outline.emplace_back(r * std::cos(2 * M_PI * k / c.n),
                                 r * std::sin(2 * M_PI * k / c.n));
        std::vector<ImageProcess::HEALING_WEIGHT> weights;
        const p2t::Point x(c.x * r, c.y * r);
        const float sum = ImageProcess::ComputeBoundaryWeights(outline, x, weights);
        double mx = 0, my = 0, total = 0;
        for (const auto& w : weights) {
            EXPECT_GE(w.weight, 0.0f);
            mx += w.weight * w.point->x, my += w.weight * w.point->y, total += w.weight;
        }
        EXPECT_NEAR(sum, total, 1e-4 * total);
        EXPECT_NEAR(mx / total, x.x, c.tolerance * r);
        EXPECT_NEAR(my / total, x.y, c.tolerance * r);
        if (c.samples)
            EXPECT_EQ(weights.size(), c.samples);
        else
            EXPECT_LT(weights.size(), size_t(c.n));
        for (size_t k = 1; k < weights.size(); ++k)
            EXPECT_GT(weights[k].point, weights[k - 1].point);
    }
    // A hole of one point weighs nothing; an empty one gives nothing.
    std::vector<MESH_POINT> lone{{3, 3}};
    std::vector<ImageProcess::HEALING_WEIGHT> weights;
    EXPECT_EQ(ImageProcess::ComputeBoundaryWeights(lone, p2t::Point(0, 0), weights), 0.0f);
    EXPECT_EQ(ImageProcess::ComputeBoundaryWeights({}, p2t::Point(0, 0), weights), 0.0f);
    EXPECT_EQ(weights.size(), 1u);
}

TEST(HealingMesh, PackBarycentric) {
    const p2t::Point a(0, 0), b(8, 0), c(0, 8);
    auto unpack = [](uint32_t w) {
        return std::array<uint32_t, 3>{w & 1023, (w >> 10) & 1023, (w >> 20) & 1023};
    };
    // Bits 0-9 hold the weight of C (the triangle's vertex 0).
    EXPECT_EQ(unpack(ImageProcess::PackBarycentric(a, b, c, c)),
              (std::array<uint32_t, 3>{512, 0, 0}));
    EXPECT_EQ(unpack(ImageProcess::PackBarycentric(a, b, c, b)),
              (std::array<uint32_t, 3>{0, 512, 0}));
    EXPECT_EQ(unpack(ImageProcess::PackBarycentric(a, b, c, a)),
              (std::array<uint32_t, 3>{0, 0, 512}));
    // On the edge A-B: no weight for C; the middle of it: halves.
    EXPECT_EQ(unpack(ImageProcess::PackBarycentric(a, b, c, p2t::Point(4, 0))),
              (std::array<uint32_t, 3>{0, 256, 256}));
    const auto inner = unpack(ImageProcess::PackBarycentric(a, b, c, p2t::Point(2, 3)));
    EXPECT_NEAR(inner[0] + inner[1] + inner[2], 512u, 2u);
    EXPECT_EQ(ImageProcess::PackBarycentric(a, b, c, p2t::Point(5, 5)), 0u);         // outside
    EXPECT_EQ(ImageProcess::PackBarycentric(c, b, a, p2t::Point(1, 1)) != 0, true);  // either turn
    EXPECT_EQ(ImageProcess::PackBarycentric(a, b, p2t::Point(16, 0), a), 0u);        // no area
}

void Progress(int done, int total);
std::vector<std::pair<int, int>> g_progress;
void Progress(int done, int total) { g_progress.emplace_back(done, total); }

TEST(HealingMesh, PrepareTwoBlobs) {
    CSelectedRegion region;
    auto blob = [](int x, int y, int cx, int cy) {
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) < 100;
    };
    develop_test::MakeRegion(region, 5, 7, 60, 30, [&](int x, int y) {
        return blob(x, y, 20, 20) || blob(x, y, 50, 22) ? 65535 : 0;
    });
    g_progress.clear();
    auto data = ImageProcess::PrepareHealingData(region, Progress);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->items.size(), 2u);
    std::vector<std::pair<int, int>> expect;
    for (int k = 1; k <= 7; ++k) expect.emplace_back(k, 7);
    EXPECT_EQ(g_progress, expect);
    uint64_t points = 0;
    std::vector<std::set<const p2t::Triangle*>> owned;
    for (const auto& item : data->items) {
        points += item.point_count;
        owned.emplace_back(item.triangulation->GetTriangles().begin(),
                           item.triangulation->GetTriangles().end());
        EXPECT_EQ(item.weights.size(), item.inserted.size());
    }
    EXPECT_EQ(data->values.size(), points);
    ASSERT_EQ(data->pixels.size(), size_t(60 * 30));
    // Every selected pixel is covered, by a triangle of its own blob.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) {
            const auto& e = data->pixels[size_t(y) * 60 + x];
            const bool first = blob(x + 5, y + 7, 20, 20), second = blob(x + 5, y + 7, 50, 22);
            if (!first && !second) {
                EXPECT_EQ(e.triangle, nullptr);
                continue;
            }
            ASSERT_NE(e.triangle, nullptr) << x << "," << y;
            EXPECT_TRUE(owned[first ? 0 : 1].count(e.triangle));
            EXPECT_NEAR((e.weights & 1023) + ((e.weights >> 10) & 1023) + (e.weights >> 20), 512,
                        2);
        }
}

TEST(HealingMesh, PrepareRefusals) {
    CSelectedRegion empty_region;
    EXPECT_EQ(ImageProcess::PrepareHealingData(empty_region, nullptr), nullptr);
    CSelectedRegion zero;
    develop_test::MakeRegion(zero, 0, 0, 10, 10, [](int, int) { return 0; });
    EXPECT_EQ(ImageProcess::PrepareHealingData(zero, nullptr), nullptr);
    // A progress function may abandon the preparation by throwing.
    CSelectedRegion one;
    develop_test::MakeRegion(one, 0, 0, 10, 10,
                             [](int x, int y) { return x > 2 && y > 2 ? 1 : 0; });
    EXPECT_EQ(ImageProcess::PrepareHealingData(one, [](int, int) { throw 1; }), nullptr);
    // A single pixel still meshes (an outline of eight points, no inserted vertex).
    CSelectedRegion dot;
    develop_test::MakeRegion(dot, 0, 0, 5, 5,
                             [](int x, int y) { return x == 2 && y == 2 ? 9 : 0; });
    auto data = ImageProcess::PrepareHealingData(dot, nullptr);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->items.size(), 1u);
    EXPECT_NE(data->pixels[2 * 5 + 2].triangle, nullptr);
}

}  // namespace

namespace {

// Ragged selections, as a brush or a colour selection leaves them: noise
// thresholded into many pieces with holes, islands in holes and pieces that
// touch at corners. Every piece meshes, every selected pixel is covered, and
// healing them stays within the image.
TEST(HealingMesh, RaggedSelectionsAreFullyCovered) {
    std::mt19937 rng(21);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        std::uniform_real_distribution<double> phase(0, 6.3), freq(0.15, 0.6);
        const double f1 = freq(rng), f2 = freq(rng), p1 = phase(rng), p2 = phase(rng);
        std::uniform_int_distribution<int> noise(0, 99);
        std::vector<int> salt(72 * 56);
        for (int& s : salt) s = noise(rng);
        auto selected = [&](int x, int y) {
            const double v =
                std::sin(x * f1 + p1) * std::cos(y * f2 + p2) + 0.5 * std::sin((x + y) * f2 * 0.7);
            return v > 0.2 || salt[(y - 4) * 72 + (x - 4)] < 3;
        };
        CSelectedRegion region;
        develop_test::MakeRegion(region, 4, 4, 72, 56,
                                 [&](int x, int y) { return selected(x, y) ? 40000 : 0; });
        std::list<CONTOUR_SET> sets;
        ASSERT_TRUE(region.TraceContours(sets));
        auto data = ImageProcess::PrepareHealingData(region, nullptr);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->items.size(), sets.size());
        for (int y = 0; y < 56; ++y)
            for (int x = 0; x < 72; ++x)
                if (selected(x + 4, y + 4)) {
                    ASSERT_NE(data->pixels[size_t(y) * 72 + x].triangle, nullptr) << x << "," << y;
                }
        CImageDataInfo picture, out;
        develop_test::Fill(picture, 80, 64, 3, 1, [](int x, int y, int c) {
            return 128 + 100 * develop_test::Texture(x, y, c) - 50;
        });
        out.CopyFrom(picture);
        ASSERT_TRUE(ImageProcess::ApplyHealing(out, picture, &picture, 7, -5, data.get()));
        ASSERT_TRUE(ImageProcess::ApplyHealing(out, picture, nullptr, 0, 0, data.get()));
    }
}

}  // namespace
