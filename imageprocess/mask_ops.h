// Operations on a selection's 16-bit weight mask (declared as members of
// CSelectedRegion): combining selections, gradient fills, trimming to the
// content, cropping, and tracing the outline polygons that healing needs.
// They run on the calling thread; each replaces the mask only once the new one
// is complete, so a failure leaves the old mask (except where a member says
// otherwise).
#pragma once

#include <vector>

#include "imageprocess/geometry.h"

// How CSelectedRegion::Combine merges its inputs.
enum : int {
    REGION_COMBINE_ADD = 0,        // sum, at most 65535
    REGION_COMBINE_SUBTRACT = 1,   // the first minus every further one, at least 0
    REGION_COMBINE_INTERSECT = 2,  // the smallest
    REGION_COMBINE_MEAN = 3,       // the mean, to the nearest integer
};

// A point of an outline, in image pixel coordinates (the region's offset included).
struct CONTOUR_POINT {
    double x = 0.0;
    double y = 0.0;
};

// One connected piece of a selection: its outline, clockwise on screen (y down),
// and the outlines of its holes, counter-clockwise, each inside the outline.
// Outlines run through the background pixels that touch the piece, a quarter
// pixel towards it. Pieces touching at a corner are one piece; a piece inside a
// hole of another is not a set of its own (its outline becomes a further hole).
// Tracing stops with false after 32766 pieces (16-bit labels), keeping those.
struct CONTOUR_SET {
    std::vector<CONTOUR_POINT> outline;
    std::vector<std::vector<CONTOUR_POINT>> holes;
};

// The smallest rectangle, in mask columns and rows, that holds every weight of the
// region above 0; (0, 0, 0, 0) when there is none.
IntRect RegionContentBounds(const CSelectedRegion& region);
