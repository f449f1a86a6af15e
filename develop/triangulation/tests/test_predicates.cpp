#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "develop/triangulation/predicates.h"

namespace {

using i128 = __int128;

int Sign(double v) { return (v > 0) - (v < 0); }
int Sign(i128 v) { return (v > 0) - (v < 0); }

i128 OrientExact(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t cx, int64_t cy) {
    return i128(ax - cx) * (by - cy) - i128(ay - cy) * (bx - cx);
}

i128 InCircleExact(const int64_t* p) {
    const i128 adx = p[0] - p[6], ady = p[1] - p[7];
    const i128 bdx = p[2] - p[6], bdy = p[3] - p[7];
    const i128 cdx = p[4] - p[6], cdy = p[5] - p[7];
    return (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
           (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
           (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
}

// Nearly collinear triples far from the origin, where the plain determinant
// rounds to the wrong sign or to zero; integer coordinates let 128-bit
// arithmetic give the true sign. Coordinates are also scaled by 2^-40 so the
// fractional case is covered with the same exact answer.
TEST(Predicates, OrientMatchesExactSignNearDegenerate) {
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int64_t> big(-(int64_t(1) << 48), int64_t(1) << 48);
    std::uniform_int_distribution<int64_t> step(-1000, 1000), nudge(-2, 2);
    int zero = 0;
    for (int i = 0; i < 20000; ++i) {
        const int64_t ax = big(rng), ay = big(rng);
        const int64_t dx = step(rng), dy = step(rng), k = step(rng);
        const int64_t bx = ax + dx, by = ay + dy;
        const int64_t cx = ax + k * dx + nudge(rng), cy = ay + k * dy + nudge(rng);
        const int expect = Sign(OrientExact(ax, ay, bx, by, cx, cy));
        zero += expect == 0;
        ASSERT_EQ(Sign(p2t::Orient2d(double(ax), double(ay), double(bx), double(by), double(cx),
                                     double(cy))),
                  expect);
        auto f = [](int64_t v) { return std::ldexp(double(v), -40); };
        ASSERT_EQ(Sign(p2t::Orient2d(f(ax), f(ay), f(bx), f(by), f(cx), f(cy))), expect);
    }
    EXPECT_GT(zero, 500);  // the exact zero case is exercised too
}

// Points on or next to one circle (Pythagorean triples), shifted far from the
// origin, so the plain evaluation cannot decide.
TEST(Predicates, InCircleMatchesExactSignNearDegenerate) {
    const int64_t triples[][2] = {{5, 0},   {3, 4},  {4, 3},  {0, 5},  {-3, 4},
                                  {-4, -3}, {-5, 0}, {3, -4}, {0, -5}, {-4, 3}};
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<int64_t> shift(-(int64_t(1) << 24), int64_t(1) << 24);
    std::uniform_int_distribution<int> pick(0, 9), nudge(-1, 1);
    std::uniform_int_distribution<int64_t> scale(1, 1000);
    int zero = 0;
    for (int i = 0; i < 20000; ++i) {
        const int64_t ox = shift(rng), oy = shift(rng), s = scale(rng);
        int64_t p[8];
        int a = pick(rng), b = pick(rng), c = pick(rng);
        while (b == a) b = pick(rng);
        while (c == a || c == b) c = pick(rng);
        const int d = pick(rng);
        const int idx[4] = {a, b, c, d};
        for (int k = 0; k < 4; ++k) {
            p[2 * k] = ox + s * triples[idx[k]][0];
            p[2 * k + 1] = oy + s * triples[idx[k]][1];
        }
        p[6] += nudge(rng);
        p[7] += nudge(rng);
        // Counter-clockwise first three, as the predicate expects.
        if (OrientExact(p[0], p[1], p[2], p[3], p[4], p[5]) < 0) {
            std::swap(p[0], p[2]);
            std::swap(p[1], p[3]);
        }
        const int expect = Sign(InCircleExact(p));
        zero += expect == 0;
        ASSERT_EQ(Sign(p2t::InCircle(double(p[0]), double(p[1]), double(p[2]), double(p[3]),
                                     double(p[4]), double(p[5]), double(p[6]), double(p[7]))),
                  expect)
            << i;
    }
    EXPECT_GT(zero, 1000);
}

TEST(Predicates, PlainCases) {
    EXPECT_GT(p2t::Orient2d(0, 0, 1, 0, 0, 1), 0);
    EXPECT_LT(p2t::Orient2d(0, 0, 0, 1, 1, 0), 0);
    EXPECT_EQ(p2t::Orient2d(0, 0, 1, 1, 3, 3), 0);
    EXPECT_GT(p2t::InCircle(0, 0, 2, 0, 0, 2, 1, 1), 0);  // the centre
    EXPECT_EQ(p2t::InCircle(0, 0, 2, 0, 0, 2, 2, 2), 0);  // the fourth corner
    EXPECT_LT(p2t::InCircle(0, 0, 2, 0, 0, 2, 3, 3), 0);
}

}  // namespace
