#include "utils/geometry_math.h"

#include <gtest/gtest.h>

namespace {

TEST(IntersectIntRects, Cases) {
    struct Case {
        INT_RECT_XYWH a, b, expected;
        bool result;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}, true},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}, false},  // touching edges
        {{0, 0, 10, 10}, {20, 30, 5, 5}, {20, 30, -10, -20}, false},
        {{-5, -5, 10, 10}, {2, -10, 100, 8}, {2, -5, 3, 3}, true},
        {{2, 2, 3, 3}, {0, 0, 10, 10}, {2, 2, 3, 3}, true},
    };
    for (const Case& c : cases) {
        INT_RECT_XYWH out{99, 99, 99, 99};
        EXPECT_EQ(IntersectIntRects(out, c.a, c.b), c.result);
        EXPECT_EQ(out.x, c.expected.x);
        EXPECT_EQ(out.y, c.expected.y);
        EXPECT_EQ(out.width, c.expected.width);
        EXPECT_EQ(out.height, c.expected.height);
    }
}

TEST(PointInEllipse, Cases) {
    struct Case {
        int px, py, left, top, width, height;
        bool inside;
    } cases[] = {
        // A 4 x 4 circle keeps the five-unit grab radius.
        {5, 6, 0, 0, 4, 4, true},    // distance 5 from (2, 2)
        {6, 6, 0, 0, 4, 4, false},   // distance 5.66
        {30, 0, 0, 0, 40, 40, false},  // a large circle uses its radius: distance 22.4
        {20, 0, 0, 0, 40, 40, true},
        // A 100 x 50 ellipse.
        {50, 25, 0, 0, 100, 50, true},
        {99, 49, 0, 0, 100, 50, false},
        {0, 25, 0, 0, 100, 50, true},   // end of the long axis
        {50, 0, 0, 0, 100, 50, true},   // end of the short axis
        {50, -1, 0, 0, 100, 50, false},
        // Upright ellipse with an offset: foci on the vertical axis.
        {110, 250, 100, 200, 20, 100, true},
        {119, 210, 100, 200, 20, 100, false},
        {110, 301, 100, 200, 20, 100, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointInEllipse(c.px, c.py, c.left, c.top, c.width, c.height), c.inside)
            << c.px << "," << c.py << " in " << c.width << "x" << c.height;
}

}  // namespace
