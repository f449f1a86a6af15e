// Outline and hole polygons of a selection, by walking the background pixels
// around each piece. A label image one pixel larger than the mask records which
// background pixels an outline has passed (piece number, or kHoleLabel) and which
// pixels lie inside a finished piece (kInteriorLabel), so nothing is traced twice.
#include <cstdint>
#include <list>
#include <vector>

#include "imageprocess/mask_ops.h"

namespace {

constexpr uint16_t kInteriorLabel = 32767;
constexpr uint16_t kHoleLabel = 65535;
// Every walk starts beside the set pixel that started it (on the right of an
// outline's start, on the left of a hole's) and first looks two directions before
// that pixel, so that its first move follows it. Looking from the opposite side
// first, a set pixel passed on the way could take the walk: into a one-pixel bay
// and straight back (an outline of two points), or round a neighbouring piece or
// an island for ever.
constexpr int kFirstOutlineDirection = 3;
constexpr int kFirstHoleDirection = 7;

// Directions 0..7; odd ones are sides, even ones diagonals.
constexpr int kDx[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
constexpr int kDy[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
// Where a point of a step in each direction lies: a quarter pixel towards the piece.
constexpr double kOffsetX[8] = {0.25, 0, 0, -0.25, -0.25, 0, 0, 0.25};
constexpr double kOffsetY[8] = {0, -0.25, -0.25, 0, 0, 0.25, 0.25, 0};

class ContourTracer {
public:
    ContourTracer(const CSelectedRegion& region, CSelectedRegion& labels)
        : region_(region),
          labels_(labels),
          x_(region.x),
          y_(region.y),
          width_(region.mask.width),
          height_(region.mask.height) {
        points_.reserve(4096);
    }

    bool Run(std::list<CONTOUR_SET>& contours);

private:
    bool IsSet(int px, int py) const {
        const int i = px - x_, j = py - y_;
        if (i < 0 || j < 0 || i >= width_ || j >= height_) return false;
        return reinterpret_cast<const uint16_t*>(region_.mask.GetPixels() +
                                                 int64_t(j) * region_.mask.stride)[i] != 0;
    }
    uint16_t* LabelAt(int px, int py) const {
        const int i = px - x_ + 1, j = py - y_ + 1;
        if (i < 0 || j < 0 || i >= width_ + 2 || j >= height_ + 2) return nullptr;
        return reinterpret_cast<uint16_t*>(labels_.mask.GetPixels() +
                                           int64_t(j) * labels_.mask.stride) +
               i;
    }
    uint16_t Label(int px, int py) const {
        const uint16_t* l = LabelAt(px, py);
        return l ? *l : 0;
    }
    void SetLabel(int px, int py, uint16_t label) {
        if (uint16_t* l = LabelAt(px, py)) *l = label;
    }
    bool IsOccupied(int px, int py) const {
        return IsSet(px, py) && Label(px, py) != kInteriorLabel;
    }

    bool EntersPiece(int px, int py, uint16_t label,
                     const std::vector<CONTOUR_POINT>& outline) const;
    std::vector<CONTOUR_POINT> Trace(int sx, int sy, uint16_t label, int direction);
    void SearchHoles(int piece_row, uint16_t label, CONTOUR_SET& set);
    void LabelInterior(int piece_row, uint16_t label, const std::vector<CONTOUR_POINT>& outline);

    const CSelectedRegion& region_;
    CSelectedRegion& labels_;
    const int x_, y_, width_, height_;
    std::vector<CONTOUR_POINT> points_;  // the outline being traced
};

// Crossing test of a pixel centre against a closed polygon.
bool InsidePolygon(const std::vector<CONTOUR_POINT>& polygon, double px, double py) {
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const CONTOUR_POINT& a = polygon[i];
        const CONTOUR_POINT& b = polygon[j];
        if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// A set pixel whose left neighbour is a background pixel on the piece's outline
// starts a run of the piece. When that background pixel also has a set pixel on
// its left, two pieces one pixel apart share it, and only the outline itself can
// tell whose run this is.
bool ContourTracer::EntersPiece(int px, int py, uint16_t label,
                                const std::vector<CONTOUR_POINT>& outline) const {
    if (!IsSet(px, py) || IsSet(px - 1, py) || Label(px - 1, py) != label) return false;
    return !IsSet(px - 2, py) || InsidePolygon(outline, px, py);
}

// Walks the background pixels around the occupied ones from (sx, sy), keeping them
// on one side, until it comes back to the start or cannot move.
std::vector<CONTOUR_POINT> ContourTracer::Trace(int sx, int sy, uint16_t label, int direction) {
    points_.clear();
    points_.push_back({double(sx), double(sy)});
    SetLabel(sx, sy, label);
    int px = sx, py = sy, d = direction;
    for (;;) {
        // The two neighbours examined last, newest first: occupied or not.
        bool last = false, before_last = false;
        int move = -1;
        for (int k = 0; k < 9; ++k, d = (d + 1) & 7) {
            const bool occupied = IsOccupied(px + kDx[d], py + kDy[d]);
            if (!occupied && (d & 1)) {
                if (last) {
                    move = d;
                    break;
                }
                if (before_last) {
                    move = (d + 7) & 7;
                    break;
                }
            }
            before_last = last;
            last = occupied;
        }
        if (move < 0) break;
        px += kDx[move];
        py += kDy[move];
        if (px == sx && py == sy) break;
        points_.push_back({px + kOffsetX[move], py + kOffsetY[move]});
        SetLabel(px, py, label);
        d = (move + 4) & 7;
    }
    return points_;
}

// Traces every hole of the piece just outlined, row by row from its first row.
void ContourTracer::SearchHoles(int piece_row, uint16_t label, CONTOUR_SET& set) {
    bool found = false;
    for (int row = piece_row; row < y_ + height_; ++row) {
        bool inside = false, row_entered = false, rescan = false;
        for (int c = x_ - 1; c <= x_ + width_; ++c) {
            if (IsSet(c, row)) {
                if (EntersPiece(c, row, label, set.outline)) inside = row_entered = true;
            } else if (inside && IsSet(c - 1, row)) {
                const uint16_t l = Label(c, row);
                if (l == label) {
                    inside = false;
                } else if (l != kHoleLabel) {
                    set.holes.push_back(Trace(c, row, kHoleLabel, kFirstHoleDirection));
                    found = rescan = true;
                    break;
                }
            }
        }
        if (rescan) {
            --row;
            continue;
        }
        if (!found && !row_entered) break;
    }
}

// Marks the finished piece's pixels and the background inside it, so that no
// later search starts there.
void ContourTracer::LabelInterior(int piece_row, uint16_t label,
                                  const std::vector<CONTOUR_POINT>& outline) {
    for (int row = piece_row; row < y_ + height_; ++row) {
        bool inside = false, labelled = false;
        for (int c = x_ - 1; c <= x_ + width_; ++c) {
            if (!inside) {
                inside = EntersPiece(c, row, label, outline);
            } else if (!IsSet(c, row) && Label(c, row) == label) {
                inside = false;
            }
            if (inside && Label(c, row) != kHoleLabel) {
                SetLabel(c, row, kInteriorLabel);
                labelled = true;
            }
        }
        if (!labelled) break;
    }
}

bool ContourTracer::Run(std::list<CONTOUR_SET>& contours) {
    int label = 1;
    int start_row = y_;
    for (;;) {
        bool started = false;
        for (int row = start_row; row < y_ + height_ && !started; ++row) {
            for (int c = x_ - 1; c <= x_ + width_; ++c) {
                if (!IsSet(c, row) || IsSet(c - 1, row) || Label(c - 1, row) >= label ||
                    Label(c, row) != 0)
                    continue;
                // Labels are 16 bits and kInteriorLabel follows the last piece number.
                if (label >= kInteriorLabel) return false;
                contours.emplace_back();
                CONTOUR_SET& set = contours.back();
                set.outline =
                    Trace(c - 1, row, static_cast<uint16_t>(label), kFirstOutlineDirection);
                SearchHoles(row, static_cast<uint16_t>(label), set);
                LabelInterior(row, static_cast<uint16_t>(label), set.outline);
                ++label;
                start_row = row;
                started = true;
                break;
            }
        }
        if (!started) return true;
    }
}

}  // namespace

bool CSelectedRegion::TraceContours(std::list<CONTOUR_SET>& contours) {
    if (!IsValid()) return false;
    try {
        CSelectedRegion labels;
        if (!labels.Create(x - 1, y - 1, mask.width + 2, mask.height + 2)) return false;
        ContourTracer tracer(*this, labels);
        return tracer.Run(contours);
    } catch (...) {
        return false;
    }
}
