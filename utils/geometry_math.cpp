/*
 * Intersects integer rectangles and tests a point against an ellipse; both functions work on their
 * arguments alone.
 */
#include "utils/geometry_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

bool IntersectIntRects(INT_RECT_XYWH& out, const INT_RECT_XYWH& first, const INT_RECT_XYWH& second) {
    // 64-bit ends: x + width may pass INT_MAX for rectangles near the edge.
    const long long right = std::min<long long>(static_cast<long long>(first.x) + first.width,
                                                static_cast<long long>(second.x) + second.width);
    const long long bottom = std::min<long long>(static_cast<long long>(first.y) + first.height,
                                                 static_cast<long long>(second.y) + second.height);
    // Both ends are already computed, so out may be the same object as first or second.
    out.x = std::max(first.x, second.x);
    out.y = std::max(first.y, second.y);
    const long long width = right - out.x;
    const long long height = bottom - out.y;
    // Disjoint rectangles leave a negative size: x 0, width 10 against x 15, width 5 gives 10 - 15
    // = -5. Rectangles far apart can go below INT32_MIN, hence the clamp.
    out.width = static_cast<int>(std::clamp<long long>(width, INT32_MIN, INT32_MAX));
    out.height = static_cast<int>(std::clamp<long long>(height, INT32_MIN, INT32_MAX));
    return width > 0 && height > 0;
}

bool PointInEllipse(int px, int py, int left, int top, int width, int height) {
    const float half_w = width / 2.0f;
    const float half_h = height / 2.0f;
    const float cx = left + half_w;
    const float cy = top + half_h;
    const float dx = px - cx;
    const float dy = py - cy;
    if (width == height) return std::sqrt(dx * dx + dy * dy) <= std::max(half_w, 5.0f);
    const float a = std::max(half_w, half_h);
    const float b = std::min(half_w, half_h);
    const float focus = std::sqrt(a * a - b * b);
    // The foci lie on the longer axis.
    const float fx = (half_w >= half_h) ? focus : 0.0f;
    const float fy = (half_w >= half_h) ? 0.0f : focus;
    const float d1 = std::hypot(dx - fx, dy - fy);
    const float d2 = std::hypot(dx + fx, dy + fy);
    // Inside, the distances to the two foci add up to at most the long axis. A 10 x 6 box has a =
    // 5, b = 3, focus = 4; its top point (0, -3) gives 5 + 5 = 10 and still counts.
    return d1 + d2 <= 2.0f * a;
}
