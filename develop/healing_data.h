// The prepared form of a healing selection: for each connected piece a
// triangle mesh of its outline and holes, refined until its triangles are well
// shaped, with mean-value weights of the outline points at every vertex the
// refinement added, and for every pixel of the selection's mask the triangle
// that holds it with its barycentric weights. Depends on the selection alone,
// so it is built once and applied with any source offset (healing_apply.h).
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "develop/triangulation/cdt.h"
#include "imageprocess/geometry.h"
#include "imageprocess/mask_ops.h"

namespace ImageProcess {

// One value per colour channel, in the image's order (blue, green, red): a
// colour ratio, or a colour / 32768 where no source is given.
struct HEALING_VALUE {
    float c[3] = {0.0f, 0.0f, 0.0f};
};

// A mesh vertex with the value the membrane takes there. The value always
// lies in the healing data's value table; the point never owns it.
struct MESH_POINT : p2t::Point {
    HEALING_VALUE* value = nullptr;

    MESH_POINT(double x, double y) : p2t::Point(x, y) {}
};

struct HEALING_WEIGHT {
    const MESH_POINT* point = nullptr;  // an outline or hole point of the same item
    float weight = 0.0f;                // >= 0
};

// Bits 0-9, 10-19 and 20-29 of `weights`: round(512 x barycentric weight) of
// the triangle's vertices 0, 1 and 2; 0 means outside.
struct HEALING_PIXEL {
    const p2t::Triangle* triangle = nullptr;  // null: not covered
    uint32_t weights = 0;
};

// One connected piece of the selection. Its points must not move once meshed
// (the triangulation and the weights point at them), so items live in a list.
struct HEALING_DATA_ITEM {
    std::vector<MESH_POINT> outline;
    std::vector<std::vector<MESH_POINT>> holes;
    std::list<MESH_POINT> inserted;  // vertices added by the refinement, in order
    uint64_t point_count = 0;        // outline + hole + inserted points
    std::unique_ptr<p2t::CDT> triangulation;
    // Per inserted point (list order): the sampled boundary points and weights,
    // and the sum of the weights.
    std::vector<std::vector<HEALING_WEIGHT>> weights;
    std::vector<float> weight_sums;

    HEALING_DATA_ITEM() = default;
    HEALING_DATA_ITEM(const HEALING_DATA_ITEM&) = delete;
    HEALING_DATA_ITEM& operator=(const HEALING_DATA_ITEM&) = delete;

    // Meshes one traced piece: triangulates the outline with its holes (a hole
    // of one point is a lone vertex) and refines. False, item cleared, when the
    // outline is empty or cannot be triangulated.
    bool BuildHealingMesh(const CONTOUR_SET& set);
    void Clear();
};

struct HEALING_DATA {
    std::list<HEALING_DATA_ITEM> items;  // the pieces that could be meshed
    // The caller's region, not copied: it must outlive the data unchanged.
    const CSelectedRegion* region = nullptr;
    // One per mesh point of all items (each item: outline, holes, inserted).
    std::vector<HEALING_VALUE> values;
    // One per pixel of the region's mask, row by row.
    std::vector<HEALING_PIXEL> pixels;

    virtual ~HEALING_DATA() = default;
};

// Prepares a region for healing. Null for an invalid region, one that traces
// to no piece or when preparation fails; a data without items when no piece
// could be meshed. Progress: (1, T), then three steps per meshed piece, with
// T = 3 x pieces + 1. Runs on the calling thread except the weight step,
// which uses the processors (at most 16 tasks).
std::unique_ptr<HEALING_DATA> PrepareHealingData(const CSelectedRegion& region,
                                                 ProgressCallback progress);

// Appends the mean-value weights of a closed outline for the point x, sampled
// coarsely where the outline is far from x, and returns their sum.
float ComputeBoundaryWeights(const std::vector<MESH_POINT>& boundary, const p2t::Point& x,
                             std::vector<HEALING_WEIGHT>& weights);

// Packed barycentric weights of P in the triangle whose vertex 0 is C, vertex 1
// B and vertex 2 A; 0 when P lies outside (beyond a tolerance of 1e-6 in
// area) or the triangle has no area.
uint32_t PackBarycentric(const p2t::Point& a, const p2t::Point& b, const p2t::Point& c,
                         const p2t::Point& p);

}  // namespace ImageProcess
