/*
 * Checks a cubic spline and the 257-entry integer table built from it, in which 65536 stands for
 * 1.0. Make builds the curves; the tests then compare Evaluate, the stored coefficients and the
 * table with values worked out by hand. Refused input, copying and clearing are covered too.
 */
#include "utils/spline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

CubicSpline Make(std::initializer_list<double> xs, std::initializer_list<double> ys) {
    CubicSpline s;
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
    // returning a curve cannot do.
    EXPECT_TRUE(s.Create(std::data(xs), std::data(ys), static_cast<int>(xs.size())));
    return s;
}

TEST(CubicSpline, TwoPointsGiveTheStraightLineTable) {
    CubicSpline s = Make({0, 1}, {0, 1});
    int table[257];
    BuildCurveTable(table, s);
    for (int i = 0; i <= 256; ++i) EXPECT_EQ(table[i], i * 256) << i;
}

TEST(CubicSpline, EndValuesAreHeldUnclampedAndTheCurveClampedBetween) {
    // 0.1 * 65536 = 6553.6 rounds to 6554, and 1.2 * 65536 = 78643.2 to 78643, above the limit of
    // 65536 for the entries between. The last knot lies at 0.9 * 256 = 230.4, and its held value
    // already starts at entry 230.
    CubicSpline s = Make({0, 0.5, 0.9}, {0.1, 0.5, 1.2});
    int table[257];
    BuildCurveTable(table, s);
    EXPECT_EQ(table[0], 6554);
    for (int i = 230; i <= 256; ++i) EXPECT_EQ(table[i], 78643) << i;
    for (int i = 1; i < 230; ++i) {
        const double expected = std::min(65536.0, std::max(0.0, std::nearbyint(s.Evaluate(i / 256.0) * 65536.0)));
        EXPECT_EQ(table[i], static_cast<int>(expected)) << i;
    }
    EXPECT_EQ(table[229], 65536);  // the curve passes 1 before the last knot
    EXPECT_EQ(table[128], 32768);  // the middle knot
}

TEST(CubicSpline, InterpolatesKnotsWithNaturalEnds) {
    CubicSpline s = Make({0, 0.25, 0.6, 1}, {0, 0.4, 0.5, 1});
    const double xs[] = {0, 0.25, 0.6, 1};
    const double ys[] = {0, 0.4, 0.5, 1};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(s.Evaluate(xs[i]), ys[i], 1e-12);
    EXPECT_DOUBLE_EQ(s.m[0], 0.0);
    EXPECT_DOUBLE_EQ(s.m[3], 0.0);
    // First and second derivatives are continuous at the interior knots.
    for (int k = 1; k < 3; ++k) {
        const double h = s.h[k - 1];
        // Offsets count from a segment's left knot, so its right end is at h, while the next
        // segment starts at offset 0, where its derivatives reduce to b and 2c.
        const double left_slope = s.b[k - 1] + 2 * s.c[k - 1] * h + 3 * s.d[k - 1] * h * h;
        const double left_curve = 2 * s.c[k - 1] + 6 * s.d[k - 1] * h;
        EXPECT_NEAR(left_slope, s.b[k], 1e-12);
        EXPECT_NEAR(left_curve, 2 * s.c[k], 1e-12);
    }
}

TEST(CubicSpline, BeyondTheLastKnotTheLastSegmentExtrapolates) {
    CubicSpline s = Make({0, 0.5, 1}, {0, 0.8, 1});
    // The offset counts from 0.5, where the last segment starts, not from the last knot.
    const double t = 1.2 - 0.5;
    EXPECT_DOUBLE_EQ(s.Evaluate(1.2), s.a[1] + t * (s.b[1] + t * (s.c[1] + t * s.d[1])));
}

TEST(CubicSpline, RefusesBadInputAndKeepsTheCurve) {
    CubicSpline s = Make({0, 1}, {0.2, 0.7});
    const CubicSpline before = s;
    const double x_repeat[] = {0, 0.5, 0.5, 1};
    const double x_falling[] = {0, 0.6, 0.4, 1};
    const double ys[] = {0, 0.1, 0.2, 1};
    // In the last case ys doubles as a rising x, which leaves the count of 1 as the only reason to
    // refuse.
    struct Case {
        const double* x;
        const double* y;
        int count;
    } cases[] = {{x_repeat, ys, 4}, {x_falling, ys, 4}, {nullptr, ys, 4}, {x_repeat, nullptr, 4}, {ys, ys, 1}};
    for (const Case& c : cases) {
        EXPECT_FALSE(s.Create(c.x, c.y, c.count));
        EXPECT_TRUE(s.IsEqual(before));
    }
}

TEST(CubicSpline, CopyAssignClearAndEquality) {
    CubicSpline s = Make({0, 0.3, 1}, {0, 0.6, 1});
    CubicSpline copy(s);
    EXPECT_TRUE(copy.IsEqual(s));
    EXPECT_EQ(copy.Evaluate(0.7), s.Evaluate(0.7));
    EXPECT_NE(copy.x.data, s.x.data);  // a deep copy

    CubicSpline other = Make({0, 0.3, 1}, {0, 0.61, 1});
    EXPECT_FALSE(other.IsEqual(s));
    other.Assign(s);
    EXPECT_TRUE(other.IsEqual(s));

    s.Clear();
    EXPECT_EQ(s.n, 0);
    EXPECT_EQ(s.x.count, 0u);
    EXPECT_FALSE(s.IsEqual(copy));
    EXPECT_TRUE(s.IsEqual(CubicSpline()));
}

}  // namespace
