// Retouching benchmarks.
//   heal_spot_24mp     prepare and apply the healing of a disc 300 pixels wide
//                      in a 6000 x 4000 16-bit RGB picture, source 500 pixels away
//   triangulate_100k   constrained Delaunay triangulation of a square outline
//                      with 100,000 random points inside
// Threads: bench::Threads().
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/bench_support.h"
#include "develop/healing_apply.h"
#include "develop/triangulation/cdt.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000, kRadius = 150;

// Each run builds the healing data anew from the mask and then applies it, so both steps are
// timed. The picture stays a separate buffer from the destination, which starts as its copy.
void BM_heal_spot_24mp(benchmark::State& state) {
    bench::UseThreads(state);
    CImageDataInfo picture(kWidth, kHeight, 3, 2, IMAGE_STORAGE_BUFFER);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(picture.GetPixelPtr(0, y));
        // Here x counts samples, not pixels. Values stay between 12000 and 28096 (20000 ± 8000,
        // plus 0 to 96), so they fit uint16_t without wrapping.
        for (int x = 0; x < kWidth * 3; ++x)
            row[x] = uint16_t(20000 + 8000 * std::sin(x * 0.01) * std::cos(y * 0.013) +
                              (x * 7 + y) % 97);
    }
    CImageDataInfo destination;
    destination.CopyFrom(picture);
    CSelectedRegion region;
    const int cx = 3000, cy = 2000;
    // One empty pixel surrounds the disc on each side: with radius 150 around x = 3000, the region
    // runs from 2849 to 3151, 303 pixels, and the disc from 2850 to 3150.
    region.Create(cx - kRadius - 1, cy - kRadius - 1, 2 * kRadius + 3, 2 * kRadius + 3);
    for (int y = 0; y < region.mask.height; ++y)
        for (int x = 0; x < region.mask.width; ++x) {
            const int dx = region.x + x - cx, dy = region.y + y - cy;
            reinterpret_cast<uint16_t*>(region.mask.GetPixelPtr(0, y))[x] =
                dx * dx + dy * dy <= kRadius * kRadius ? 65535 : 0;
        }
    bench::Run(state, [&] {
        auto data = ImageProcess::PrepareHealingData(region, nullptr);
        return data &&
               ImageProcess::ApplyHealing(destination, picture, &picture, 500, 0, data.get());
    });
}
BENCHMARK(BM_heal_spot_24mp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_triangulate_100k(benchmark::State& state) {
    std::vector<p2t::Point> corners{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<p2t::Point*> outline;
    // The outline holds pointers into corners, so corners must not grow or go away while a CDT
    // uses it.
    for (auto& p : corners) outline.push_back(&p);
    std::vector<p2t::Point> points;
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // The points are complete before the job takes their addresses, so growth of the vector here
    // leaves no stale pointers.
    for (int i = 0; i < 100000; ++i) points.emplace_back(u(rng), u(rng));
    bench::Run(state, [&] {
        p2t::CDT cdt(outline);
        for (auto& p : points) cdt.AddPoint(&p);
        cdt.Triangulate();
        // A triangulation of n points with h on the hull has 2n - 2 - h triangles: 2 * 100004 - 2
        // - 4 = 200002.
        return cdt.GetTriangles().size() == 200002;
    });
}
BENCHMARK(BM_triangulate_100k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
