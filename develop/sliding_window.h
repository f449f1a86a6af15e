// The window walk shared by the box means of the develop stages: a window of
// 2R + 1 positions slides along a line, holding only positions inside the line,
// so that every mean costs the same whatever the radius.
#pragma once

#include <algorithm>
#include <cstdint>

namespace ImageProcess {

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

}  // namespace ImageProcess
