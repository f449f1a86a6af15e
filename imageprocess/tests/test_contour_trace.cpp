/*
 * Checks how a selection mask is traced into polygons. Small masks are drawn as rows of text,
 * written into a CSelectedRegion and traced into a list of sets, each holding one outline and its
 * holes. Fixed shapes are compared point by point or by their set and hole counts, while random
 * masks are checked through properties, using a winding test that does not depend on the tracer.
 * The remaining tests cover a region without a mask, a list that already has entries, and the
 * limit on the number of pieces.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "imageprocess/mask_ops.h"

namespace {

using Outline = std::vector<CONTOUR_POINT>;

// A region from rows of text: '#' selected, anything else not.
void MakeRegion(CSelectedRegion& r, int x, int y, const std::vector<std::string>& rows) {
    // The first row sets the width, so there must be at least one row and no later row may be
    // longer. A failed assertion leaves just this helper; the calling test carries on.
    ASSERT_TRUE(r.Create(x, y, int(rows[0].size()), int(rows.size())));
    for (size_t j = 0; j < rows.size(); ++j)
        for (size_t i = 0; i < rows[j].size(); ++i)
            *reinterpret_cast<uint16_t*>(r.mask.GetPixelPtr(int(i), int(j))) =
                rows[j][i] == '#' ? 40000 : 0;
}

std::list<CONTOUR_SET> Trace(const CSelectedRegion& r) {
    std::list<CONTOUR_SET> sets;
    EXPECT_TRUE(const_cast<CSelectedRegion&>(r).TraceContours(sets));
    return sets;
}

void ExpectOutline(const Outline& got, const Outline& expect) {
    // Stops before the loop could index past the shorter list. The comparison is by position, so
    // the starting point and the direction of the outline matter as well as its shape.
    ASSERT_EQ(got.size(), expect.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_DOUBLE_EQ(got[i].x, expect[i].x) << "point " << i;
        EXPECT_DOUBLE_EQ(got[i].y, expect[i].y) << "point " << i;
    }
}

// Twice the signed area; positive for clockwise on screen (y down).
double Area2(const Outline& o) {
    double a = 0;
    // Shoelace sum in which j trails i and starts at the last point, which closes the polygon. The
    // single-pixel outline below gives 0.75 + 0.75 + 0.5625 + 0.5625 = 2.625, positive and so
    // clockwise.
    for (size_t i = 0, j = o.size() - 1; i < o.size(); j = i++)
        a += o[j].x * o[i].y - o[i].x * o[j].y;
    return a;
}

// Winding number of the polygon around a pixel centre (never on an edge here:
// edges run on quarter-pixel offsets), non-zero inside.
bool Inside(const Outline& polygon, double px, double py) {
    int winding = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const CONTOUR_POINT& a = polygon[i];
        const CONTOUR_POINT& b = polygon[(i + 1) % polygon.size()];
        const double side = (b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y);
        // Counts the edges that cross the horizontal ray to the right of the point, plus for
        // downward on screen and minus for upward. Including one end of the y range and excluding
        // the other makes a vertex lying exactly on the ray count once.
        if (a.y <= py && b.y > py && side > 0) ++winding;
        if (a.y > py && b.y <= py && side < 0) --winding;
    }
    return winding != 0;
}

TEST(TraceContours, SinglePixel) {
    CSelectedRegion r;
    MakeRegion(r, 0, 0, {"#"});
    const std::list<CONTOUR_SET> sets = Trace(r);
    ASSERT_EQ(sets.size(), 1u);
    // Points are the centres of the bordering background pixels, moved a quarter pixel towards the
    // selection: (0, -1) becomes (0, -0.75). The starting point, left of the first selected pixel,
    // stays unmoved at (-1, 0).
    ExpectOutline(sets.front().outline, {{-1, 0}, {0, -0.75}, {0.75, 0}, {0, 0.75}});
    EXPECT_TRUE(sets.front().holes.empty());
}

TEST(TraceContours, PointsAreInImageCoordinates) {
    CSelectedRegion r;
    MakeRegion(r, 10, 20, {"..", ".#"});
    const std::list<CONTOUR_SET> sets = Trace(r);
    ASSERT_EQ(sets.size(), 1u);
    // The selected pixel is at (1, 1) in the mask and the region starts at (10, 20), so the
    // outline surrounds image pixel (11, 21).
    ExpectOutline(sets.front().outline, {{10, 21}, {11, 20.25}, {11.75, 21}, {11, 21.75}});
}

TEST(TraceContours, SquareWithAHole) {
    CSelectedRegion r;
    MakeRegion(r, 0, 0, {"#####", "#...#", "#...#", "#...#", "#####"});
    const std::list<CONTOUR_SET> sets = Trace(r);
    ASSERT_EQ(sets.size(), 1u);
    const CONTOUR_SET& set = sets.front();
    // Five background pixels along each of the four sides; the diagonal corner pixels are stepped
    // over.
    ASSERT_EQ(set.outline.size(), 20u);
    EXPECT_DOUBLE_EQ(set.outline[0].x, -1);
    EXPECT_DOUBLE_EQ(set.outline[0].y, 0);
    ASSERT_EQ(set.holes.size(), 1u);
    ExpectOutline(
        set.holes[0],
        {{1, 1}, {0.75, 2}, {0.75, 3}, {2, 3.25}, {3, 3.25}, {3.25, 2}, {3.25, 1}, {2, 0.75}});
    EXPECT_GT(Area2(set.outline), 0) << "outlines run clockwise on screen";
    EXPECT_LT(Area2(set.holes[0]), 0) << "holes run counter-clockwise";
}

struct PiecesCase {
    const char* name;
    std::vector<std::string> rows;
    std::vector<size_t> holes;  // hole count of each set, in the order found
};

TEST(TraceContours, PiecesAndHoles) {
    // The length of each holes list is also the expected number of sets. Pixels that touch at a
    // corner form one piece, and a single background pixel between them is enough to separate two.
    // The island case expects one set with two holes, not a second set for the island.
    const PiecesCase cases[] = {
        {"two pixels apart", {"#..#"}, {0, 0}},
        {"touching at a corner", {"#.", ".#"}, {0}},
        {"one background pixel between", {"#.#"}, {0, 0}},
        {"blocks one column apart", {"##.##", "##.##", "##.##"}, {0, 0}},
        {"u shape with a one-pixel notch", {"#.#", "#.#", "###"}, {0}},
        {"island one pixel inside a hole",
         {"#######", "#.....#", "#.###.#", "#.#.#.#", "#.###.#", "#.....#", "#######"},
         {2}},
        {"one-pixel hole", {"###", "#.#", "###"}, {1}},
        {"two holes", {"#####", "#.#.#", "#####"}, {2}},
        {"staircase", {"#...", ".#..", "..#.", "...#"}, {0}},
        {"piece below another", {"###", "...", "###"}, {0, 0}},
        {"bay holding a piece one pixel away",
         {"#####", "#....", "#.#..", "#....", "#####"},
         {0, 0}},
        {"one-pixel bay down-left of the first pixel", {"..#", "#.#", "###"}, {0}},
        {"piece down-left of the first pixel", {"..#.", "#.##"}, {0, 0}},
    };
    for (const PiecesCase& c : cases) {
        CSelectedRegion r;
        MakeRegion(r, 0, 0, c.rows);
        const std::list<CONTOUR_SET> sets = Trace(r);
        ASSERT_EQ(sets.size(), c.holes.size()) << c.name;
        size_t k = 0;
        for (const CONTOUR_SET& set : sets) {
            EXPECT_EQ(set.holes.size(), c.holes[k++]) << c.name;
            // A hole starts on an unmoved pixel centre, such as (1, 1) in the square above, which
            // is the kind of point Inside expects.
            for (const Outline& hole : set.holes)
                EXPECT_TRUE(Inside(set.outline, hole[0].x, hole[0].y))
                    << c.name << ": hole outside";
        }
    }
}

TEST(TraceContours, RefusesARegionWithoutMask) {
    CSelectedRegion r;
    std::list<CONTOUR_SET> sets;
    EXPECT_FALSE(r.TraceContours(sets));
    EXPECT_TRUE(sets.empty());
}

TEST(TraceContours, AppendsToTheList) {
    CSelectedRegion r;
    MakeRegion(r, 0, 0, {"#"});
    // Two empty sets already stand in the list; the traced one must come after them and leave them
    // as they were.
    std::list<CONTOUR_SET> sets(2);
    ASSERT_TRUE(r.TraceContours(sets));
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_TRUE(sets.front().outline.empty());
    EXPECT_EQ(sets.back().outline.size(), 4u);
}

// Piece labels are 16 bits: past 32766 pieces the tracing stops with false and
// keeps the pieces found so far.
TEST(TraceContours, StopsAtThePieceLimit) {
    CSelectedRegion r;
    ASSERT_TRUE(r.Create(0, 0, 363, 363));
    // Every second pixel in both directions gives 182 * 182 = 33124 isolated pieces, more than the
    // limit. The mask value 1 shows that the smallest non-zero weight already counts as selected.
    for (int j = 0; j < 363; j += 2)
        for (int i = 0; i < 363; i += 2) *reinterpret_cast<uint16_t*>(r.mask.GetPixelPtr(i, j)) = 1;
    std::list<CONTOUR_SET> sets;
    EXPECT_FALSE(r.TraceContours(sets));
    EXPECT_EQ(sets.size(), 32766u);
}

// Random masks: every outline is a chain of neighbouring background pixels, every
// selected pixel lies inside some outline, and every hole inside its own outline.
TEST(TraceContours, RandomMasksGiveConsistentPolygons) {
    std::mt19937 rng(5);
    for (int round = 0; round < 400; ++round) {
        const int w = 3 + int(rng() % 14), h = 3 + int(rng() % 11);
        const unsigned density = 25 + rng() % 50;
        std::vector<std::string> rows(h, std::string(w, '.'));
        for (auto& row : rows)
            for (char& ch : row) ch = rng() % 100 < density ? '#' : '.';
        CSelectedRegion r;
        // The negative origin checks that the offset is applied with its sign; the coverage test
        // below adds the same 3 and -2.
        MakeRegion(r, 3, -2, rows);
        const std::list<CONTOUR_SET> sets = Trace(r);
        std::string picture;
        for (const auto& row : rows) picture += row + "\n";
        for (const CONTOUR_SET& set : sets) {
            std::vector<const Outline*> outlines{&set.outline};
            for (const Outline& hole : set.holes) {
                outlines.push_back(&hole);
                ASSERT_TRUE(Inside(set.outline, hole[0].x, hole[0].y)) << picture;
            }
            for (const Outline* o : outlines) {
                for (size_t i = 0; i < o->size(); ++i) {
                    const CONTOUR_POINT& a = (*o)[i];
                    const CONTOUR_POINT& b = (*o)[(i + 1) % o->size()];
                    // Neighbouring centres differ by at most 1 per axis, and the quarter-pixel
                    // shift may add to that: in the square's hole, (0.75, 3) to (2, 3.25) is 1.25
                    // in x. The modulo above also checks the step from the last point back to the
                    // first.
                    ASSERT_LE(std::abs(a.x - b.x), 1.25) << picture;
                    ASSERT_LE(std::abs(a.y - b.y), 1.25) << picture;
                }
            }
        }
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                if (rows[j][i] != '#') continue;
                bool covered = false;
                // Holes are not subtracted, so a pixel of an island inside a hole is covered by
                // the outline around that hole.
                for (const CONTOUR_SET& set : sets)
                    covered = covered || Inside(set.outline, 3 + i, -2 + j);
                ASSERT_TRUE(covered) << "pixel " << i << "," << j << "\n" << picture;
            }
        }
    }
}

}  // namespace
