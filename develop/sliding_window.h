// The window walk shared by the box means of the develop stages: a window of
// 2R + 1 positions slides along a line, holding only positions inside the line,
// so that every mean costs the same whatever the radius.
#pragma once

#include <algorithm>
#include <cstdint>

#include "imageprocess/image_buffer.h"
#include "utils/containers.h"

namespace ImageProcess {

// The starting capacity of a window's queue: the window, at least 64.
inline size_t WindowQueueCapacity(int radius) { return size_t(std::max(64, 2 * radius + 1)); }

// For each output position i in [first, last) of a line of `length` samples
// (0 <= first, last <= length) the window holds the positions
// [i - R, i + R] within [0, length): they enter through push(k) in order and
// leave, oldest first, through pop(); then emit(i, n) is called with the count.
template <typename Push, typename Pop, typename Emit>
void SlideWindow(int length, int first, int last, int R, Push push, Pop pop, Emit emit) {
    int next = std::max(first - R, 0);
    int oldest = next;
    for (int i = first; i < last; ++i) {
        const int end = std::min(i + R, length - 1);
        while (next <= end) push(next++);
        for (; oldest < i - R; ++oldest) pop();
        emit(i, uint64_t(next - oldest));
    }
}

// Single-precision window means of two one-channel float images at once, along
// their rows (`rows` true) or down their columns, for the lines
// [lines_first, lines_last): output position i - first of each line gets the mean
// of the input around position i, for i in [first, first + count) of the
// input's `length` positions.
template <bool rows>
void FloatWindowMeans(CImageDataInfo* const in[2], CImageDataInfo* const out[2], int length, int first,
                      int count, int lines_first, int lines_last, int radius) {
    const size_t capacity = WindowQueueCapacity(radius);
    sumable_queue<float, float> queue[2] = {sumable_queue<float, float>(capacity),
                                            sumable_queue<float, float>(capacity)};
    for (int line = lines_first; line < lines_last; ++line) {
        auto at = [line](CImageDataInfo& image, int position) -> float& {
            const int y = rows ? line : position, x = rows ? position : line;
            return reinterpret_cast<float*>(image.GetPixels() + int64_t(y) * image.stride)[x];
        };
        for (auto& q : queue) q.Clear();
        SlideWindow(
            length, first, first + count, radius,
            [&](int k) {
                for (int m = 0; m < 2; ++m) queue[m].Push(at(*in[m], k));
            },
            [&] {
                for (auto& q : queue) q.Pop();
            },
            [&](int i, uint64_t n) {
                for (int m = 0; m < 2; ++m) at(*out[m], i - first) = queue[m].Sum() / float(n);
            });
    }
}

}  // namespace ImageProcess
