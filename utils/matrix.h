// Dense matrix of doubles of at most 4 x 4, for colour matrices and their
// inverses. Elements are stored row by row: (i, j) at values[i * columns + j].
#pragma once

#include <cstdint>
#include <type_traits>

class GSMatrix {
public:
    double values[16] = {};
    uint64_t rows = 1;
    uint64_t columns = 1;

    GSMatrix() = default;
    GSMatrix(const GSMatrix&) = default;
    GSMatrix& operator=(const GSMatrix&) = default;
    virtual ~GSMatrix() = default;

    // Both 1 .. 4, else false and nothing changes. The elements are zeroed; a
    // square size becomes the identity.
    bool SetSize(uint64_t new_rows, uint64_t new_columns);

    // Fills the elements row by row, the first from `first`, the rest from the
    // further arguments (any arithmetic type, taken as double). Arguments beyond
    // rows x columns are ignored; elements without an argument keep their value.
    template <class... T>
    void SetValues(double first, T... rest) {
        static_assert((std::is_arithmetic_v<T> && ...), "matrix values are numbers");
        const double list[] = {first, static_cast<double>(rest)...};
        Fill(list, 1 + sizeof...(T));
    }
    // The same with the first value given as a float.
    template <class... T>
    void SetValuesFloatFirst(float first, T... rest) {
        SetValues(static_cast<double>(first), rest...);
    }

    double& at(uint64_t i, uint64_t j) { return values[i * columns + j]; }
    double at(uint64_t i, uint64_t j) const { return values[i * columns + j]; }

    // rows of this x columns of other; the columns of this must equal the rows
    // of other.
    GSMatrix Multiply(const GSMatrix& other) const;
    GSMatrix Transpose() const;
    // 0 for a non-square matrix.
    double Determinant() const;
    // (i, j) = (-1)^(i+j) x the determinant of the minor without row i and column
    // j; [1] for 1 x 1. Square matrices only.
    GSMatrix Cofactors() const;
    // The inverse of a square matrix whose determinant is at least 1e-12 in
    // magnitude; otherwise the right (rows < columns) or left pseudo-inverse, which
    // exists for a matrix of full rank. A singular square matrix, and a
    // pseudo-inverse of a matrix without full rank, give all zeros (columns x rows).
    GSMatrix Inverse() const;

private:
    void Fill(const double* list, uint64_t count);
    GSMatrix Minor(uint64_t row, uint64_t column) const;
};
