/*
 * Computes products, determinants and inverses of small matrices held in a fixed array. Each
 * operation builds its result in a fresh matrix from Zero and leaves its operands alone. Inverse
 * rests on the rest: Determinant picks the route, then either Cofactors and Transpose give the
 * answer, or Multiply forms a square product that is inverted in turn.
 */
#include "utils/matrix.h"

#include <algorithm>
#include <cmath>

namespace {

// SetSize turns a square matrix into the identity, so the ones on the diagonal have to be cleared
// again.
GSMatrix Zero(uint64_t r, uint64_t c) {
    GSMatrix result;
    result.SetSize(r, c);
    std::fill(result.values, result.values + 16, 0.0);
    return result;
}

}  // namespace

bool GSMatrix::SetSize(uint64_t new_rows, uint64_t new_columns) {
    if (new_rows < 1 || new_rows > 4 || new_columns < 1 || new_columns > 4) return false;
    rows = new_rows;
    columns = new_columns;
    std::fill(values, values + rows * columns, 0.0);
    if (rows == columns)
        for (uint64_t i = 0; i < rows; ++i) at(i, i) = 1.0;
    return true;
}

void GSMatrix::Fill(const double* list, uint64_t count) {
    std::copy(list, list + std::min(count, rows * columns), values);
}


GSMatrix GSMatrix::Multiply(const GSMatrix& other) const {
    GSMatrix result = Zero(rows, other.columns);
    for (uint64_t i = 0; i < rows; ++i)
        for (uint64_t j = 0; j < other.columns; ++j) {
            double sum = 0.0;
            // The index k runs over the columns of this and the rows of other, so both counts must
            // agree.
            for (uint64_t k = 0; k < columns; ++k) sum += at(i, k) * other.at(k, j);
            result.at(i, j) = sum;
        }
    return result;
}

GSMatrix GSMatrix::Transpose() const {
    GSMatrix result = Zero(columns, rows);
    for (uint64_t i = 0; i < rows; ++i)
        for (uint64_t j = 0; j < columns; ++j) result.at(j, i) = at(i, j);
    return result;
}

GSMatrix GSMatrix::Minor(uint64_t row, uint64_t column) const {
    GSMatrix result = Zero(rows - 1, columns - 1);
    uint64_t r = 0;
    for (uint64_t i = 0; i < rows; ++i) {
        if (i == row) continue;
        uint64_t c = 0;
        for (uint64_t j = 0; j < columns; ++j) {
            if (j == column) continue;
            // r and c advance only past kept elements, which closes the gap: without row 1, rows 0
            // and 2 of a 3 x 3 matrix become rows 0 and 1.
            result.at(r, c++) = at(i, j);
        }
        ++r;
    }
    return result;
}

double GSMatrix::Determinant() const {
    if (rows != columns) return 0.0;
    if (rows == 1) return values[0];
    if (rows == 2) return at(0, 0) * at(1, 1) - at(1, 0) * at(0, 1);
    // Expansion along row 0; each minor is one size smaller, so the recursion ends at 2 x 2.
    double sum = 0.0;
    for (uint64_t i = 0; i < columns; ++i) {
        const double sign = (i % 2 == 0) ? 1.0 : -1.0;
        sum += sign * at(0, i) * Minor(0, i).Determinant();
    }
    return sum;
}

GSMatrix GSMatrix::Cofactors() const {
    GSMatrix result = Zero(rows, columns);
    // A 1 x 1 matrix has no minor, as SetSize refuses size 0.
    if (rows == 1) {
        result.values[0] = 1.0;
        return result;
    }
    for (uint64_t i = 0; i < rows; ++i)
        for (uint64_t j = 0; j < columns; ++j) {
            const double sign = ((i + j) % 2 == 0) ? 1.0 : -1.0;
            result.at(i, j) = sign * Minor(i, j).Determinant();
        }
    return result;
}

GSMatrix GSMatrix::Inverse() const {
    const double det = Determinant();
    // Non-square matrices also come this way, since their determinant is reported as 0.
    if (std::fabs(det) < 1e-12) {
        // A square matrix here is singular: its pseudo-inverse would need the
        // inverse of another singular matrix, so there is no answer.
        if (rows == columns) return Zero(columns, rows);
        const GSMatrix t = Transpose();
        // For 2 x 3 the product with the transpose is 2 x 2, so the inner Inverse gets a square
        // matrix and recurses no further.
        if (rows < columns) return t.Multiply(Multiply(t).Inverse());
        return t.Multiply(*this).Inverse().Multiply(t);
    }
    // Transposed cofactors over the determinant: diagonal 2, 4 has det 8 and cofactors 4, 2,
    // giving 0.5, 0.25.
    GSMatrix result = Cofactors().Transpose();
    for (uint64_t k = 0; k < rows * columns; ++k) result.values[k] /= det;
    return result;
}
