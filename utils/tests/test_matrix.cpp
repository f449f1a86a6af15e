/*
 * Checks GSMatrix on small matrices whose results can be worked out by hand, from sizing and
 * filling up to determinants and inverses. The tests size a matrix, fill it row by row and hand
 * the result to ExpectMatrix, which compares dimensions before elements. Inverse is expected to
 * give a pseudo-inverse for non-square input and zeros where no inverse exists.
 */
#include "utils/matrix.h"

#include <gtest/gtest.h>

namespace {

void ExpectMatrix(const GSMatrix& m, uint64_t rows, uint64_t columns, std::initializer_list<double> values,
                  double tolerance = 1e-12) {
    // A wrong size leaves this helper before any element is read, but the calling test goes on, as
    // ASSERT only returns from the function it stands in.
    ASSERT_EQ(m.rows, rows);
    ASSERT_EQ(m.columns, columns);
    uint64_t k = 0;
    for (double v : values) {
        // Element k is row k / columns, column k % columns: k = 4 of a 2 x 3 matrix is row 1,
        // column 1.
        EXPECT_NEAR(m.values[k], v, tolerance) << "element " << k;
        ++k;
    }
}

TEST(GSMatrix, SetSizeGivesIdentityOrZeroAndRefusesBadSizes) {
    GSMatrix m;
    ASSERT_TRUE(m.SetSize(3, 3));
    ExpectMatrix(m, 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    ASSERT_TRUE(m.SetSize(2, 3));
    ExpectMatrix(m, 2, 3, {0, 0, 0, 0, 0, 0});
    // Each pair spoils one dimension and keeps the other valid, so both are checked on their own.
    // A refused call must leave the 2 x 3 size standing.
    for (auto [r, c] : {std::pair<uint64_t, uint64_t>{0, 2}, {5, 1}, {2, 0}, {1, 5}}) {
        EXPECT_FALSE(m.SetSize(r, c));
        EXPECT_EQ(m.rows, 2u);
        EXPECT_EQ(m.columns, 3u);
    }
}

TEST(GSMatrix, SetValuesFillsRowByRowInBothForms) {
    GSMatrix m;
    m.SetSize(2, 2);
    m.SetValues(1.5, 2, 3.25f, 4.0);  // mixed argument types arrive as doubles
    ExpectMatrix(m, 2, 2, {1.5, 2, 3.25, 4});
    m.SetSize(3, 1);
    m.SetValuesFloatFirst(0.25f, 0.5, 0.75);
    ExpectMatrix(m, 3, 1, {0.25, 0.5, 0.75});
    EXPECT_EQ(m.at(2, 0), 0.75);
}

TEST(GSMatrix, MultiplyAndTranspose) {
    GSMatrix a, b;
    a.SetSize(2, 3);
    a.SetValues(1, 2, 3, 4, 5, 6);
    b.SetSize(3, 1);
    b.SetValues(1, 0, -1);
    // First row: 1*1 + 2*0 + 3*(-1) = -2; second row: 4 - 6 = -2.
    ExpectMatrix(a.Multiply(b), 2, 1, {-2, -2});
    ExpectMatrix(a.Transpose(), 3, 2, {1, 4, 2, 5, 3, 6});
}

TEST(GSMatrix, Determinants) {
    struct Case {
        uint64_t n;
        std::initializer_list<double> values;
        double det;
    } cases[] = {
        {1, {7}, 7},
        {2, {1, 2, 3, 4}, -2},
        {3, {2, 0, 1, 1, 3, 2, 1, 1, 2}, 6},
        {4, {1, 0, 2, -1, 3, 0, 0, 5, 2, 1, 4, -3, 1, 0, 5, 0}, 30},
    };
    for (const Case& c : cases) {
        GSMatrix m;
        m.SetSize(c.n, c.n);
        std::copy(c.values.begin(), c.values.end(), m.values);
        EXPECT_NEAR(m.Determinant(), c.det, 1e-12) << c.n;
    }
    GSMatrix wide;
    wide.SetSize(2, 3);
    wide.SetValues(1, 2, 3, 4, 5, 6);
    // A matrix that is not square has no determinant; exactly 0 is expected.
    EXPECT_EQ(wide.Determinant(), 0.0);
}

TEST(GSMatrix, CofactorsOfOneByOneIsOne) {
    GSMatrix m;
    m.SetSize(1, 1);
    m.SetValues(9);
    ExpectMatrix(m.Cofactors(), 1, 1, {1});
    ExpectMatrix(m.Inverse(), 1, 1, {1.0 / 9});
}

TEST(GSMatrix, InverseOfTwoByTwo) {
    GSMatrix m;
    m.SetSize(2, 2);
    m.SetValues(1, 2, 3, 4);
    // The determinant is -2, so {4, -2, -3, 1} is divided by -2.
    ExpectMatrix(m.Inverse(), 2, 2, {-2, 1, 1.5, -0.5});
}

TEST(GSMatrix, InverseOfFourByFourTimesItselfIsIdentity) {
    GSMatrix m;
    m.SetSize(4, 4);
    m.SetValues(4, 1, 0, 2, 1, 3, 1, 0, 0, 1, 5, 1, 2, 0, 1, 6);
    ExpectMatrix(m.Multiply(m.Inverse()), 4, 4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1e-12);
}

TEST(GSMatrix, PseudoInversesOfFullRankMatrices) {
    GSMatrix wide;
    wide.SetSize(2, 3);
    wide.SetValues(1, 0, 1, 0, 1, 1);
    const GSMatrix right = wide.Inverse();
    // Right pseudo-inverse: A x A+ = I (2 x 2); by hand, At (A At)^-1.
    ExpectMatrix(right, 3, 2, {2.0 / 3, -1.0 / 3, -1.0 / 3, 2.0 / 3, 1.0 / 3, 1.0 / 3});
    ExpectMatrix(wide.Multiply(right), 2, 2, {1, 0, 0, 1});

    GSMatrix tall = wide.Transpose();
    const GSMatrix left = tall.Inverse();
    ExpectMatrix(left, 2, 3, {2.0 / 3, -1.0 / 3, 1.0 / 3, -1.0 / 3, 2.0 / 3, 1.0 / 3});
    ExpectMatrix(left.Multiply(tall), 2, 2, {1, 0, 0, 1});
}

TEST(GSMatrix, SingularSquareAndRankDeficientGiveZeros) {
    GSMatrix singular;
    singular.SetSize(3, 3);
    // Row two is twice row one, so the determinant is 0.
    singular.SetValues(1, 2, 3, 2, 4, 6, 0, 1, 1);
    ExpectMatrix(singular.Inverse(), 3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    GSMatrix rank_one;
    rank_one.SetSize(2, 3);
    rank_one.SetValues(1, 2, 3, 2, 4, 6);
    ExpectMatrix(rank_one.Inverse(), 3, 2, {0, 0, 0, 0, 0, 0});
}

}  // namespace
