// The window walk shared by the box means of the develop stages: a window of
// 2R + 1 positions slides along a line, holding only positions inside the line,
// so that every mean costs the same whatever the radius. Running sums add each
// sample as it enters and subtract the same sample as it leaves. Down columns
// the walk runs over strips of neighbouring columns at once, row by row, so that
// it reads the planes in memory order.
#pragma once

#include <algorithm>
#include <cstdint>

#include "imageprocess/image_buffer.h"
#include "imageprocess/page_advice.h"

namespace ImageProcess {

// Columns walked together down a plane.
constexpr int kColumnStrip = 64;

// For each output position i in [first, last) of a line of `length` samples
// (0 <= first, last <= length) the window holds the positions
// [i - R, i + R] within [0, length): enter(k) is called as k enters, in order,
// leave(k) as k leaves, oldest first; then emit(i, n) with the count held.
template <typename Enter, typename Leave, typename Emit>
void SlideWindow(int length, int first, int last, int R, Enter enter, Leave leave, Emit emit) {
    int next = std::max(first - R, 0);
    int oldest = next;
    for (int i = first; i < last; ++i) {
        const int end = std::min(i + R, length - 1);
        while (next <= end) enter(next++);
        for (; oldest < i - R; ++oldest) leave(oldest);
        emit(i, uint64_t(next - oldest));
    }
}

// A scratch plane, on large pages where the kernel allows, so that its first
// touch costs few page faults (on some systems they cost more than the filter).
inline bool CreateScratch(CImageDataInfo& plane, int width, int height, int channels, int bytes_per_channel) {
    if (!plane.Create(width, height, channels, bytes_per_channel)) return false;
    PreferLargePages(plane.GetPixels(), size_t(plane.stride) * size_t(height));
    return true;
}

template <typename T>
T* PlaneRow(const CImageDataInfo& image, int y) {
    return reinterpret_cast<T*>(image.GetPixels() + int64_t(y) * image.stride);
}

// Single-precision window means of two one-channel float images at once, along
// their rows (`rows` true) or down their columns, for the lines
// [lines_first, lines_last): output position i - first of each line gets the mean
// of the input around position i, for i in [first, first + count) of the
// input's `length` positions.
template <bool rows>
void FloatWindowMeans(CImageDataInfo* const in[2], CImageDataInfo* const out[2], int length, int first,
                      int count, int lines_first, int lines_last, int radius) {
    if (rows) {
        for (int line = lines_first; line < lines_last; ++line) {
            const float* source[2] = {PlaneRow<float>(*in[0], line), PlaneRow<float>(*in[1], line)};
            float* target[2] = {PlaneRow<float>(*out[0], line) - first, PlaneRow<float>(*out[1], line) - first};
            float sum[2] = {0, 0};
            SlideWindow(
                length, first, first + count, radius,
                [&](int k) { sum[0] += source[0][k], sum[1] += source[1][k]; },
                [&](int k) { sum[0] -= source[0][k], sum[1] -= source[1][k]; },
                [&](int i, uint64_t n) { target[0][i] = sum[0] / float(n), target[1][i] = sum[1] / float(n); });
        }
        return;
    }
    float sum[2][kColumnStrip];
    for (int strip = lines_first; strip < lines_last; strip += kColumnStrip) {
        const int columns = std::min(kColumnStrip, lines_last - strip);
        std::fill(&sum[0][0], &sum[0][0] + 2 * kColumnStrip, 0.0f);
        auto add = [&](int k, float sign) {
            for (int m = 0; m < 2; ++m) {
                const float* row = PlaneRow<float>(*in[m], k) + strip;
                for (int c = 0; c < columns; ++c) sum[m][c] += sign * row[c];
            }
        };
        SlideWindow(
            length, first, first + count, radius, [&](int k) { add(k, 1.0f); }, [&](int k) { add(k, -1.0f); },
            [&](int i, uint64_t n) {
                for (int m = 0; m < 2; ++m) {
                    float* row = PlaneRow<float>(*out[m], i - first) + strip;
                    for (int c = 0; c < columns; ++c) row[c] = sum[m][c] / float(n);
                }
            });
    }
}

}  // namespace ImageProcess
