// Outlines that cannot be triangulated must be refused with the library's
// error, and random scribbles must either give a valid mesh or that error:
// never a crash, a hang or a broken mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "develop/triangulation/tests/cdt_check.h"

namespace {

using cdt_test::Shape;

TEST(ConstrainedDelaunayHostile, RefusedInputs) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Shape cases[] = {
        {"empty", {{}}, {}},
        {"one_point", {{{1, 1}}}, {}},
        {"two_points", {{{1, 1}, {2, 2}}}, {}},
        {"three_equal_points", {{{1, 1}, {1, 1}, {1, 1}}}, {}},
        {"collinear_outline", {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}}, {}},
        {"all_zero", {{{0, 0}, {0, 0}, {0, 0}}}, {}},
        {"not_a_number", {{{0, 0}, {1, 0}, {nan, 1}}}, {}},
        {"infinite", {{{0, 0}, {inf, 0}, {0, 1}}}, {}},
        {"infinite_lone_point", {{{0, 0}, {1, 0}, {0, 1}}}, {{-inf, 0}}},
        {"bow_tie", {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}, {}},
        {"hole_crossing_outline", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{2, 2}, {6, 2}, {6, 3}}}, {}},
        {"crossing_holes",
         {{{0, 0}, {9, 0}, {9, 9}, {0, 9}}, {{1, 1}, {5, 1}, {5, 5}}, {{4, 2}, {8, 2}, {8, 3}}},
         {}},
        {"scales_too_far_apart", {{{0, 0}, {1, 0}, {0, 1e-70}}}, {}},
    };
    for (Shape& shape : cases) {
        SCOPED_TRACE(shape.name);
        cdt_test::Built built = cdt_test::Build(shape);
        EXPECT_THROW(built.cdt->Triangulate(), p2t::TriangulationError);
        EXPECT_TRUE(built.cdt->GetMap().empty());
        EXPECT_TRUE(built.cdt->GetTriangles().empty());
    }
}

// Random polygons on a small integer grid: full of duplicate points, collinear
// runs, touching and crossing edges.
TEST(ConstrainedDelaunayHostile, RandomScribbles) {
    std::mt19937 rng(5);
    int built_ok = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::uniform_int_distribution<int> count(3, 12), coord(0, 6), holes(0, 2);
        Shape shape{"scribble " + std::to_string(round), {}, {}};
        const int lines = 1 + holes(rng);
        for (int l = 0; l < lines; ++l) {
            cdt_test::Polyline p;
            const int n = l == 0 ? count(rng) : count(rng) / 3;
            for (int k = 0; k < n; ++k) p.emplace_back(coord(rng), coord(rng));
            shape.lines.push_back(p);
        }
        cdt_test::Built built = cdt_test::Build(shape);
        try {
            built.cdt->Triangulate();
        } catch (const p2t::TriangulationError&) {
            ++refused;
            EXPECT_TRUE(built.cdt->GetMap().empty());
            continue;
        }
        ++built_ok;
        cdt_test::Checker(shape).Check(*built.cdt);
        if (testing::Test::HasFatalFailure()) return;
    }
    // Both outcomes occur, so both paths were exercised.
    EXPECT_GT(built_ok, 300);
    EXPECT_GT(refused, 300);
}

}  // namespace
