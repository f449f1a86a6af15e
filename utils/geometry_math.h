// Hit tests for on-image tools: rectangle intersection and point-in-ellipse.
#pragma once

// A rectangle as x, y, width, height.
struct INT_RECT_XYWH {
    int x;
    int y;
    int width;
    int height;
};

// out = the overlap of first and second (written in every case, also when empty:
// its width or height is then 0 or negative). True when width and height are
// both positive.
bool IntersectIntRects(INT_RECT_XYWH& out, const INT_RECT_XYWH& first, const INT_RECT_XYWH& second);

// Whether (px, py) lies in the ellipse inscribed in the rectangle (left, top,
// width, height). A circle keeps a grab radius of at least 5 units.
bool PointInEllipse(int px, int py, int left, int top, int width, int height);
