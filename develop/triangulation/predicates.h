// Exact orientation and in-circle tests on double coordinates: a fast
// floating-point estimate with a proven error bound, and exact expansion
// arithmetic when the estimate cannot decide the sign. The sign of the result
// is always that of the exact determinant, provided no intermediate product
// overflows or underflows (the triangulation scales its input to keep every
// coordinate near 1 for this reason). Stateless and thread-safe.
#pragma once

namespace p2t {

// Positive when a, b, c turn counter-clockwise (in a frame with y upwards:
// (b - a) x (c - a) > 0), negative when clockwise, 0 when collinear.
double Orient2d(double ax, double ay, double bx, double by, double cx, double cy);

// For a, b, c counter-clockwise: positive when d lies strictly inside their
// circumcircle, negative when outside, 0 when on it.
double InCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                double dy);

}  // namespace p2t
