// Main path of the Gaussian blur: pass 1 filters source rows and writes them as
// columns of a transposed intermediate image; pass 2 filters the intermediate's
// rows (the source's columns) and writes them as destination columns. Both passes
// thus read contiguous lines, and the destination may be the source itself.
#include "imageprocess/blur.h"

#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "imageprocess/blur_pack.h"
#include "imageprocess/cpu_features.h"
#include "imageprocess/page_advice.h"
#include "imageprocess/blur_kernels.inl"
#include "imageprocess/blur_direct_kernels.inl"

namespace ImageProcess {

LV_GAUSSIAN_LINES(GaussianLines8Reference, uint8_t, ScalarLanes<4>)
LV_GAUSSIAN_LINES(GaussianLines16Reference, uint16_t, ScalarLanes<4>)
LV_GAUSSIAN_LINES(GaussianLinesFloatReference, float, ScalarLanes<4>)
LV_GAUSSIAN_DIRECT(GaussianDirect8Reference, uint8_t, ScalarLanes<4>, ScalarLanes<4>)
LV_GAUSSIAN_DIRECT(GaussianDirect16Reference, uint16_t, ScalarLanes<4>, ScalarLanes<4>)
LV_GAUSSIAN_DIRECT(GaussianDirectFloatReference, float, ScalarLanes<4>, ScalarLanes<4>)

RowBandCallback PickGaussianLineFilter(int bytes_per_channel) {
    // The null entries at 8-bit and float make PickBlurKernel pass over AVX-512 for those depths
    // and go on to AVX. The order in every table here is 8-bit, 16-bit, float.
    static constexpr RowBandCallback kAvx512[] = {nullptr, GaussianLines16Avx512, nullptr};
    static constexpr RowBandCallback kAvx[] = {GaussianLines8Avx, GaussianLines16Avx,
                                               GaussianLinesFloatAvx};
    static constexpr RowBandCallback kSse[] = {GaussianLines8, GaussianLines16,
                                               GaussianLinesFloat};
    static constexpr RowBandCallback kReference[] = {
        GaussianLines8Reference, GaussianLines16Reference, GaussianLinesFloatReference};
    return PickBlurKernel(bytes_per_channel, kAvx, kSse, CPU_FEATURE_SSE41, kReference, &kAvx512);
}

namespace {

RowBandCallback PickDirectFilter(int bytes_per_channel) {
    static constexpr RowBandCallback kAvx[] = {GaussianDirect8Avx, GaussianDirect16Avx,
                                               GaussianDirectFloatAvx};
    static constexpr RowBandCallback kSse[] = {GaussianDirect8, GaussianDirect16, GaussianDirectFloat};
    static constexpr RowBandCallback kReference[] = {
        GaussianDirect8Reference, GaussianDirect16Reference, GaussianDirectFloatReference};
    // Unlike the line filters, the direct filters have an AVX-512 kernel for all three depths, so
    // no entry is null.
    static constexpr RowBandCallback kAvx512[] = {GaussianDirect8Avx512, GaussianDirect16Avx512,
                                                  GaussianDirectFloatAvx512};
    return PickBlurKernel(bytes_per_channel, kAvx, kSse, CPU_FEATURE_SSE41, kReference, &kAvx512);
}

bool SameFormat(const CImageDataInfo& a, const CImageDataInfo& b) {
    return a.channels == b.channels && a.bytes_per_channel == b.bytes_per_channel;
}

// Radii far beyond any image keep the margin within int.
constexpr double kMaxRadius = 1.0e7;

}  // namespace

// Left and top are only raised to 0, right and bottom only lowered to the source's size, so a
// rectangle beside the source ends up with right <= left or bottom <= top and is reset. With width
// 100, sides -3 and 7 give 0 and 7, while 120 and 130 give 120 and 100: nothing left. Since left
// and top have no upper limit here, callers must pass values that fit an int.
bool ClipToSource(IntRect& out, int64_t left, int64_t top, int64_t right, int64_t bottom,
                  int width, int height) {
    out.left = static_cast<int>(std::max<int64_t>(left, 0));
    out.top = static_cast<int>(std::max<int64_t>(top, 0));
    out.right = static_cast<int>(std::min<int64_t>(right, width));
    out.bottom = static_cast<int>(std::min<int64_t>(bottom, height));
    if (out.right > out.left && out.bottom > out.top) return true;
    out = IntRect();
    return false;
}

template <class Kernel>
Kernel PickBlurKernel(int bytes_per_channel, const Kernel (&avx)[3], const Kernel (&sse)[3],
                      unsigned sse_feature, const Kernel (&reference)[3], const Kernel (*avx512)[3]) {
    // The index into the tables: 4 bytes give 2, 2 bytes give 1, anything else 0.
    const int kind = bytes_per_channel == 4 ? 2 : bytes_per_channel == 2 ? 1 : 0;
    // Only this set may be absent or have null entries; the other three are returned untested and
    // must be complete.
    if (avx512 && (*avx512)[kind] && HasCpuFeature(CPU_FEATURE_AVX512)) return (*avx512)[kind];
    if (HasCpuFeature(CPU_FEATURE_AVX)) return avx[kind];
    if (HasCpuFeature(sse_feature)) return sse[kind];
    return reference[kind];
}
// The template's body is in this file alone, so other files can link only to the callback types
// instantiated here. A further callback type needs its own line.
template RowBandCallback PickBlurKernel(int, const RowBandCallback (&)[3],
                                       const RowBandCallback (&)[3], unsigned,
                                       const RowBandCallback (&)[3], const RowBandCallback (*)[3]);
template RowBandPairCallback PickBlurKernel(int, const RowBandPairCallback (&)[3],
                                           const RowBandPairCallback (&)[3], unsigned,
                                           const RowBandPairCallback (&)[3],
                                           const RowBandPairCallback (*)[3]);

// Sigma is first mapped to q, from which all weights are polynomials. The middle formula would
// reach q = 0 near sigma 0.31 and turn negative below, hence the constant under 0.5; its root
// would have a negative argument above about 3.7, which the switch at 2.5 avoids.
GaussianCoefficients GaussianCoefficientsFromSigma(double sigma) {
    double q;
    if (sigma >= 2.5)
        q = 0.98711 * sigma - 0.96330;
    else if (sigma >= 0.5)
        q = 3.97156 - 4.14554 * std::sqrt(1.0 - 0.26891 * sigma);
    else
        q = 0.11477050185203552;  // the middle formula at sigma = 0.5
    const double q2 = q * q, q3 = q2 * q;
    GaussianCoefficients c;
    c.b0 = 1.57825 + 2.44413 * q + 1.4281 * q2 + 0.422205 * q3;
    c.b1 = (2.44413 * q + 2.85619 * q2 + 1.26661 * q3) / c.b0;
    // The minus sign is part of the weight, so the sum below simply adds all three.
    c.b2 = -(1.4281 * q2 + 1.26661 * q3) / c.b0;
    c.b3 = 0.422205 * q3 / c.b0;
    // At sigma 0.5 the weights are about 0.1704, -0.0110 and 0.0003, which leaves B at about
    // 0.8403.
    c.B = 1.0 - (c.b1 + c.b2 + c.b3);
    return c;
}

namespace {

// The first pass's context of a blur of `rect` of the source: the filter of the
// smallest radii is held at sigma 0.5 (see the coefficients), which reaches two
// pixels; the margin covers that reach, or a rectangle's blur would differ from the
// same part of a larger blur.
RecursiveGaussianContext FirstPass(const CImageDataInfo& source, const IntRect& rect, float radius) {
    RecursiveGaussianContext pass;
    // Only the address is kept, so the source must outlive the passes that use this context.
    pass.source = &source;
    pass.rect = rect;
    // Radius 0 gives a margin of 2, radius 7.3 gives 8.
    pass.margin = static_cast<int>(std::ceil(std::max(radius, 2.0f)));
    // Sigma is a quarter of the radius: 10 gives 2.5. Every radius up to 2 ends at sigma 0.5 or
    // less and so gets the same weights, which means that radius 0 still smooths slightly.
    pass.coefficients = GaussianCoefficientsFromSigma(static_cast<double>(std::max(0.1f, radius) * 0.25f));
    return pass;
}

}  // namespace

// Checks the input, clips the rectangle, then runs the two passes either directly in the
// destination or through the intermediate. Each pass must finish before the next starts, because
// the second reads what the first wrote. When a pass fails the destination may already be partly
// written.
bool RecursiveGaussianBlur(CImageDataInfo& destination, const CImageDataInfo& source, int x,
                           int y, float radius, ProgressCallback progress,
                           bool through_intermediate) {
    if (!source.IsValid(true) || !destination.IsValid(true) || !SameFormat(source, destination))
        return false;
    // Written as a negation so that NaN fails too; the upper limit turns away infinity.
    if (!(radius >= 0.0f) || radius > float(kMaxRadius)) return false;
    IntRect rect;
    if (!ClipToSource(rect, x, y, int64_t(x) + destination.width, int64_t(y) + destination.height,
                      source.width, source.height))
        return false;
    RecursiveGaussianContext pass1 = FirstPass(source, rect, radius);
    const int m = pass1.margin;

    // The rows pass 1 must filter: the rectangle's own plus up to m above and below, as far as the
    // source has them. Rows 40 to 60 of 100 with m = 8 give 32 to 68, so lines is 36. The result
    // needs no check, as rect is already non-empty and inside the source. Columns are not widened,
    // since the intermediate stores only output columns.
    IntRect extent;
    ClipToSource(extent, rect.left, int64_t(rect.top) - m, rect.right, int64_t(rect.bottom) + m,
                 source.width, source.height);
    const int lines = extent.bottom - extent.top, columns = rect.right - rect.left;
    // Only the part of the destination over the source is written.
    unsigned char* target = destination.GetPixels() +
                            int64_t(rect.top - y) * destination.stride +
                            int64_t(rect.left - x) * destination.channels *
                                destination.bytes_per_channel;
    static constexpr RowsExecutor* kExecutors[] = {ParallelRows8, ParallelRows16,
                                                   ParallelRowsFloat};
    const int kind = source.bytes_per_channel == 4 ? 2 : source.bytes_per_channel == 2 ? 1 : 0;
    // Both ways write through this call: the clipped size, but the destination's full stride,
    // because target may be a part of a larger image.
    const auto run = [&](RowBandCallback callback, bool rows, void* user_data) {
        return kExecutors[kind](callback, rows, columns, rect.bottom - rect.top, destination.channels,
                                destination.stride, target, user_data, nullptr, nullptr);
    };
    // A rectangle over whole source columns is blurred in the destination
    // itself: the intermediate would be a third image of the result's size.
    if (!through_intermediate && extent.top == rect.top && extent.bottom == rect.bottom) {
        const RowBandCallback direct = PickDirectFilter(source.bytes_per_channel);
        // Both passes share one context and differ only in the pass number.
        DirectGaussianPass row_pass{&pass1, 0}, column_pass{&pass1, 1};
        if (!run(direct, true, &row_pass)) return false;
        if (progress) progress(1, 2);
        return run(direct, false, &column_pass);
    }
    const RowBandCallback filter = PickGaussianLineFilter(source.bytes_per_channel);
    CImageDataInfo intermediate;
    // Width and height are swapped: each source row of the extent becomes one column. In the
    // example above the image is 36 wide and as high as the rectangle has columns.
    if (!intermediate.Create(lines, columns, source.channels, source.bytes_per_channel)) return false;
    // Each group of lines visits every row of the transposed image.
    PreferLargePages(intermediate.GetPixels(), size_t(intermediate.stride) * intermediate.height);
    if (!ParallelRows(filter, false, intermediate, &pass1, nullptr, nullptr)) return false;
    if (progress) progress(1, 2);

    // The copy keeps the margin and weights; only where the lines come from and where output
    // starts change.
    RecursiveGaussianContext pass2 = pass1;
    pass2.source = &intermediate;
    // Output starts after the extra rows above the rectangle: 40 - 32 = 8 in the example. Top 0
    // makes target column c read intermediate row c.
    pass2.rect = IntRect{rect.top - extent.top, 0, 0, 0};
    return run(filter, false, &pass2);
}

namespace {

// One direct pass of several blurs over the same band of their equal targets.
struct EachPass {
    RowBandCallback direct;
    // Entry k here and in targets belongs to job k.
    std::vector<DirectGaussianPass> passes;
    std::vector<unsigned char*> targets;
};

// Runs the same band for every job, with the job's own target in place of the one the executor
// passes. That works only because all targets share size, format and stride, so one band rectangle
// fits them all. The first failure ends the band.
bool EachPassRows(int band, const IntRect* rect, int width, int height, int channels, int bytes_per_pixel,
                  int stride, unsigned char*, void* user_data, const CSelectedRegion* region, int region_x,
                  int region_y, ProgressCallback) {
    auto* each = static_cast<EachPass*>(user_data);
    for (size_t k = 0; k < each->passes.size(); ++k)
        if (!each->direct(band, rect, width, height, channels, bytes_per_pixel, stride, each->targets[k],
                          &each->passes[k], region, region_x, region_y, nullptr))
            return false;
    return true;
}

}  // namespace

bool GaussianBlurEach(const GaussianJob* jobs, int count) {
    if (!jobs || count < 1) return false;
    const CImageDataInfo& first = *jobs[0].source;
    if (!first.IsValid(true) || (first.channels != 1 && first.channels != 3 && first.channels != 4)) return false;
    // Sized before the loop, since the passes keep pointers to its elements and growth would move
    // them.
    std::vector<RecursiveGaussianContext> contexts(static_cast<size_t>(count));
    EachPass each;
    each.direct = PickDirectFilter(first.bytes_per_channel);
    for (int k = 0; k < count; ++k) {
        const GaussianJob& job = jobs[k];
        // Narrowed to float as in GaussianBlur, so that both derive the same weights.
        const float radius = static_cast<float>(job.radius);
        if (!job.source || !job.destination || !job.source->IsValid(true) || !job.destination->IsValid(true) ||
            !SameFormat(*job.source, first) || !SameFormat(*job.destination, first) ||
            job.source->width != first.width || job.source->height != first.height ||
            job.destination->width != first.width || job.destination->height != first.height ||
            job.destination->stride != first.stride || !(radius >= 0.0f) || radius > float(kMaxRadius))
            return false;
        contexts[k] = FirstPass(*job.source, IntRect{0, 0, first.width, first.height}, radius);
        each.passes.push_back(DirectGaussianPass{&contexts[k], 0});
        each.targets.push_back(job.destination->GetPixels());
    }
    static constexpr RowsExecutor* kExecutors[] = {ParallelRows8, ParallelRows16, ParallelRowsFloat};
    const int kind = first.bytes_per_channel == 4 ? 2 : first.bytes_per_channel == 2 ? 1 : 0;
    // All jobs finish their rows before any starts its columns. The pass number is changed only
    // between executor calls, when no band is reading it.
    for (int pass = 0; pass < 2; ++pass) {
        for (DirectGaussianPass& p : each.passes) p.pass = pass;
        if (!kExecutors[kind](EachPassRows, pass == 0, first.width, first.height, first.channels, first.stride,
                              each.targets[0], &each, nullptr, nullptr))
            return false;
    }
    return true;
}

// Only the main path narrows the radius to float; the channel-pack path receives it as a double.
bool GaussianBlur(const CImageDataInfo& source, CImageDataInfo& destination, int x, int y,
                  double radius, ProgressCallback progress) {
    if (source.channels == 1 || source.channels == 3 || source.channels == 4)
        return RecursiveGaussianBlur(destination, source, x, y, static_cast<float>(radius),
                                     progress);
    return ChannelPackGaussianBlur(source, destination, x, y, radius, progress);
}

}  // namespace ImageProcess
