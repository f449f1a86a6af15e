// Preparation of a healing selection: trace, mesh and refine each piece, weigh
// the refined vertices against the outlines, and map every selected pixel to
// its triangle.
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>

#include "develop/healing_data.h"
#include "develop/healing_refiner.h"
#include "imageprocess/row_executor.h"
#include "utils/containers.h"

namespace ImageProcess {
namespace {

// The sign follows the order of the points, and PackBarycentric compares signs to tell which side
// of an edge a point is on. For (0,0), (4,0), (0,4) the result is (4 * 4 - 0 * 0) / 2 = 8; with
// two points swapped it is -8.
double Area(const p2t::Point& u, const p2t::Point& v, const p2t::Point& w) {
    return ((v.x - u.x) * (w.y - u.y) - (v.y - u.y) * (w.x - u.x)) / 2;
}

// round(512 x share), kept to 0..512: within the tolerance a share can fall a
// hair outside, and a tiny triangle would magnify that.
uint32_t Share512(double part, double whole) {
    return static_cast<uint32_t>(std::clamp(std::nearbyint(512.0 * part / whole), 0.0, 512.0));
}

// The weights of the inserted points [first, last) of an item.
void WeighPoints(HEALING_DATA_ITEM& item, const fast_array<MESH_POINT*>& points, size_t first,
                 size_t last) {
    for (size_t k = first; k < last; ++k) {
        // Slot k is written by no other task, so the ranges need no lock. The call appends, so the
        // list holds the outline's weights first and then each hole's, and the sum runs over all
        // of them.
        float sum = ComputeBoundaryWeights(item.outline, *points[k], item.weights[k]);
        for (const auto& hole : item.holes)
            sum += ComputeBoundaryWeights(hole, *points[k], item.weights[k]);
        item.weight_sums[k] = sum;
    }
}

void ComputeVertexWeights(HEALING_DATA_ITEM& item) {
    const size_t count = item.inserted.size();
    item.weights.assign(count, {});
    item.weight_sums.assign(count, 0.0f);
    if (count == 0) return;
    // A linked list cannot be indexed, so the pointers let a task start at any k. A short array
    // means the allocation failed; the exception makes PrepareHealingData return null.
    fast_array<MESH_POINT*> points(count);
    if (points.count != count) throw std::bad_alloc();
    size_t k = 0;
    for (MESH_POINT& p : item.inserted) points[k++] = &p;
    const int tasks = std::min(GetProcessorCount() - 1, 16);
    if (tasks <= 1) {
        WeighPoints(item, points, 0, count);
        return;
    }
    // Both divisions round up. With 5 points and 4 tasks, run is 8 / 4 = 2 and runs is 6 / 2 = 3,
    // giving the ranges 0..2, 2..4 and, cut by the min, 4..5.
    const size_t run = (count + tasks - 1) / tasks;
    const size_t runs = (count + run - 1) / run;
    tbb::parallel_for(size_t(0), runs, [&](size_t r) {
        WeighPoints(item, points, r * run, std::min(count, (r + 1) * run));
    });
}

// Records for every selected pixel the first triangle that holds it.
void MapPixels(HEALING_DATA& data, const HEALING_DATA_ITEM& item) {
    const CSelectedRegion& region = *data.region;
    const int mw = region.mask.width, mh = region.mask.height;
    for (const p2t::Triangle* t : item.triangulation->GetTriangles()) {
        const p2t::Point &p0 = *t->GetPoint(0), &p1 = *t->GetPoint(1), &p2 = *t->GetPoint(2);
        const double left = std::floor(std::min({p0.x, p1.x, p2.x}));
        const double right = std::ceil(std::max({p0.x, p1.x, p2.x}));
        const double top = std::floor(std::min({p0.y, p1.y, p2.y}));
        const double bottom = std::ceil(std::max({p0.y, p1.y, p2.y}));
        // The box is cut to the mask while still in doubles. A triangle that misses the mask
        // leaves an end below its start, and the loops do not run.
        const int x0 = int(std::max(left, double(region.x)));
        const int x1 = int(std::min(right, double(region.x) + mw - 1));
        const int y0 = int(std::max(top, double(region.y)));
        const int y1 = int(std::min(bottom, double(region.y) + mh - 1));
        for (int y = y0; y <= y1; ++y) {
            const auto* mask = reinterpret_cast<const uint16_t*>(
                region.mask.GetPixels() + int64_t(y - region.y) * region.mask.stride);
            HEALING_PIXEL* row = &data.pixels[size_t(y - region.y) * mw];
            for (int x = x0; x <= x1; ++x) {
                HEALING_PIXEL& e = row[x - region.x];
                if (!mask[x - region.x] || e.triangle) continue;
                // The vertices go in reversed, so the share of vertex 0 lands in the low ten bits
                // and that of vertex 2 in the top ones. The shares add to about 512, so a pixel
                // that is held never packs to 0.
                e.weights = PackBarycentric(p2, p1, p0, p2t::Point(x, y));
                if (e.weights) e.triangle = t;
            }
        }
    }
}

}  // namespace

void HEALING_DATA_ITEM::Clear() {
    // The triangulation goes first because it was built from pointers to points in the containers
    // below.
    triangulation.reset();
    outline.clear();
    holes.clear();
    inserted.clear();
    weights.clear();
    weight_sums.clear();
    point_count = 0;
}

bool HEALING_DATA_ITEM::BuildHealingMesh(const CONTOUR_SET& set) {
    if (set.outline.empty()) return false;
    try {
        Clear();
        outline.reserve(set.outline.size());
        for (const CONTOUR_POINT& p : set.outline) outline.emplace_back(p.x, p.y);
        point_count = outline.size();
        std::vector<p2t::Point*> line;
        // Addresses are taken only once the outline is full, as a growing vector would move its
        // points. The holes keep to the same order.
        for (MESH_POINT& p : outline) line.push_back(&p);
        triangulation = std::make_unique<p2t::CDT>(line);
        holes.reserve(set.holes.size());
        for (const auto& hole : set.holes) {
            holes.emplace_back();
            for (const CONTOUR_POINT& p : hole) holes.back().emplace_back(p.x, p.y);
            point_count += hole.size();
            // A single point encloses nothing, so it becomes a lone vertex of the mesh. An empty
            // hole adds no vertex but still has its entry in holes.
            if (hole.size() == 1) {
                triangulation->AddPoint(&holes.back()[0]);
            } else if (hole.size() >= 2) {
                line.clear();
                for (MESH_POINT& p : holes.back()) line.push_back(&p);
                triangulation->AddHole(line);
            }
        }
        triangulation->Triangulate();
        {
            p2t::CDT_Refiner refiner(*triangulation, inserted);
            refiner.Refine();
        }
        point_count += inserted.size();
        return true;
    } catch (...) {
        Clear();
        return false;
    }
}

// Appends to weights without clearing it. The entries point into boundary, so that vector must not
// change while they are in use. Stretches far from x are sampled with wide steps, near ones point
// by point.
float ComputeBoundaryWeights(const std::vector<MESH_POINT>& boundary, const p2t::Point& x,
                             std::vector<HEALING_WEIGHT>& weights) {
    const int n = int(boundary.size());
    if (n == 0) return 0.0f;
    // The widest step d is the largest power of two up to n / 16. For n = 100, q is 6, so d is 4
    // and levels is 2, and the steps tried are 4, 2 and 1.
    const int q = n / 16;
    int d = 1, levels = 0;
    if (q >= 2)
        while (d * 2 <= q) d *= 2, ++levels;
    // Per level: the squared distance beyond which it may be used, and the
    // squared cosine its angles must exceed.
    double far2[32], cos2[32];
    for (int k = 0; k <= levels; ++k) {
        // For n = 100 the reach is 62.5, 25 and 10 for steps 4, 2 and 1, so a narrower step is
        // allowed closer to x.
        const double reach = n / (1.6 * std::pow(2.5, k));
        far2[k] = reach * reach;
        const double c = std::cos(0.75 * std::pow(0.8, k));
        cos2[k] = c * c;
    }
    auto clamp1 = [](double v) { return v < 1.0 ? v : 1.0; };  // also takes 0/0 to 1
    float sum = 0.0f;
    int i = 0;
    for (;;) {
        const double vx = boundary[i].x - x.x, vy = boundary[i].y - x.y;
        const double l = vx * vx + vy * vy;
        int step = 1;
        double ca2 = 1.0, cb2 = 1.0;
        for (int k = 0; k <= levels; ++k) {
            step = d >> k;
            const MESH_POINT& pa = boundary[((i - step) % n + n) % n];
            const MESH_POINT& pb = boundary[(i + step) % n];
            const double ax = pa.x - x.x, ay = pa.y - x.y, bx = pb.x - x.x, by = pb.y - x.y;
            const double va = vx * ax + vy * ay, vb = vx * bx + vy * by;
            ca2 = clamp1(va * va / ((ax * ax + ay * ay) * l));
            cb2 = clamp1(vb * vb / ((bx * bx + by * by) * l));
            // The finest step is taken without a test, so every point reached gets a weight.
            if (k == levels) break;
            if (l > far2[k] && va > 0 && vb > 0 && ca2 > cos2[k] && cb2 > cos2[k]) break;
        }
        const double ca = std::sqrt(ca2), cb = std::sqrt(cb2);
        // The tangent of half an angle is sin / (1 + cos): a cosine of 0.6 gives 0.8 / 1.6 = 0.5.
        const double ta = std::sqrt(1.0 - ca2) / (1.0 + ca);
        const double tb = std::sqrt(1.0 - cb2) / (1.0 + cb);
        double w = (ta + tb) / std::sqrt(l);
        if (!std::isfinite(w)) w = 0.0;  // x on the outline point itself
        weights.push_back({&boundary[i], static_cast<float>(w)});
        sum += static_cast<float>(w);
        int j = i + step;
        if (j >= n) j -= n;
        // A step never exceeds n, so an index that wraps lands at or before i, which ends the
        // single round.
        if (j <= i) break;
        i = j;
    }
    return sum;
}

uint32_t PackBarycentric(const p2t::Point& a, const p2t::Point& b, const p2t::Point& c,
                         const p2t::Point& p) {
    // With a = (0,0), b = (4,0), c = (0,4) and p = (1,1), o is 8, lc 2, la 4 and lb 2, which gives
    // the shares 128 for c, 128 for b and 256 for a. Each is rounded alone, so three equal shares
    // of 171 add to 513.
    const double o = Area(a, b, c);
    if (o == 0.0) return 0;
    const double lc = Area(a, b, p), la = Area(p, b, c), lb = Area(a, p, c);
    for (double l : {lc, la, lb})
        if (std::signbit(l) != std::signbit(o) && std::fabs(l) > 1e-6) return 0;
    return Share512(lc, o) | Share512(lb, o) << 10 | Share512(la, o) << 20;
}

std::unique_ptr<HEALING_DATA> PrepareHealingData(const CSelectedRegion& region,
                                                 ProgressCallback progress) {
    if (!region.IsValid()) return nullptr;
    auto data = std::make_unique<HEALING_DATA>();
    // Only the address is kept, so the region must outlive the returned data.
    data->region = &region;
    try {
        std::list<CONTOUR_SET> sets;
        if (!const_cast<CSelectedRegion&>(region).TraceContours(sets) || sets.empty())
            return nullptr;
        const int total = 3 * int(sets.size()) + 1;
        if (progress) progress(1, total);
        data->pixels.assign(size_t(region.mask.width) * region.mask.height, HEALING_PIXEL());
        int step = 2;
        uint64_t points = 0;
        for (const CONTOUR_SET& set : sets) {
            data->items.emplace_back();
            HEALING_DATA_ITEM& item = data->items.back();
            // A piece that cannot be meshed is dropped and the others go on, so the result can be
            // non-null with no items. Its three progress steps are not reported.
            if (!item.BuildHealingMesh(set)) {
                data->items.pop_back();
                continue;
            }
            if (progress) progress(step, total);
            ComputeVertexWeights(item);
            if (progress) progress(step + 1, total);
            MapPixels(*data, item);
            if (progress) progress(step + 2, total);
            step += 3;
            points += item.point_count;
        }
        data->values.assign(points, HEALING_VALUE());
    } catch (...) {
        return nullptr;
    }
    return data;
}

}  // namespace ImageProcess
