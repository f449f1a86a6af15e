// Channel-pack path of the Gaussian blur: pass 1 filters rows into an intermediate
// image of the rectangle's own shape (widened by the margin above and below),
// pass 2 filters its columns into the destination. Progress comes from inside
// the passes: the first half from the rows, the second from the columns.
#include "imageprocess/blur_pack.h"

#include <stdint.h>
#include <stdlib.h>

#include <cmath>

#include "imageprocess/cpu_features.h"
#include "imageprocess/blur_kernels.inl"

namespace ImageProcess {

LV_GAUSSIAN_PACK(GaussianPack8Reference, uint8_t, ScalarLanes<8>)
LV_GAUSSIAN_PACK(GaussianPack16Reference, uint16_t, ScalarLanes<8>)
LV_GAUSSIAN_PACK(GaussianPackFloatReference, float, ScalarLanes<8>)

namespace {

// As ln(1/2560) is about -7.848, sigma comes out near radius / 3.96: a radius of 10 gives about
// 2.52.
constexpr double kLevel = 0.000390625;  // 1/2560 of the peak at the radius
// Keeps ceil(radius), and the margin + 3 offsets built on it, well inside an int.
constexpr double kMaxRadius = 1.0e7;

// Each table runs 8-bit, 16-bit, float. The three must keep the same order, because one sample
// size selects the entry in whichever table is used.
RowBandPairCallback PickPackFilter(int bytes_per_channel) {
    static constexpr RowBandPairCallback kAvx[] = {GaussianPack8Avx, GaussianPack16Avx,
                                                   GaussianPackFloatAvx};
    static constexpr RowBandPairCallback kSse[] = {GaussianPack8, GaussianPack16,
                                                   GaussianPackFloat};
    static constexpr RowBandPairCallback kReference[] = {
        GaussianPack8Reference, GaussianPack16Reference, GaussianPackFloatReference};
    return PickBlurKernel(bytes_per_channel, kAvx, kSse, CPU_FEATURE_SSE2, kReference);
}

}  // namespace

void ComputeGaussianCoefficients(GaussianCoefficients& c, double radius, double level) {
    // The level must lie strictly between 0 and 1: at 1 the logarithm is 0 and the division is by
    // zero, above 1 the root's argument is negative.
    c = GaussianCoefficientsFromSigma(std::sqrt(radius * radius / (-2.0 * std::log(level))));
}

// With L = 100, F = 0, c = 100, m = 5 the range would begin at -8: start is 0, e is 3, P is -3,
// and E = 108 passes the line's end, so H = 100, extension = 8 and count = 111. With F = 50, c =
// 10 nothing is cut: start = P = 42, E = H = 68, count = 26. Outputs must end within the line (F +
// c <= L), or tail turns negative.
GaussianLineGeometry ComputeGaussianLineGeometry(int L, int F, int c, int m) {
    GaussianLineGeometry g;
    const int s0 = F - m - 3;
    g.start = s0 > 0 ? s0 : 0;
    g.lead = F - g.start;
    g.e = g.start - s0 < 3 ? g.start - s0 : 3;
    g.P = g.start - g.e;
    g.G = F + c;
    g.E = g.G + m + 3;
    g.H = L < g.E ? L : g.E;
    g.tail = g.H - g.G;
    g.extension = g.E - g.H;
    g.count = g.E - g.P;
    return g;
}

bool ChannelPackGaussianBlur(const CImageDataInfo& source, CImageDataInfo& destination, int x,
                             int y, double radius, ProgressCallback progress) {
    // Written as a negated comparison so that NaN is refused too; converting it to the int margin
    // would be undefined.
    if (!(radius >= 0.0) || radius > kMaxRadius) return false;
    // Destination samples are written at the source's layout: the two must agree.
    if (destination.channels != source.channels ||
        destination.bytes_per_channel != source.bytes_per_channel)
        return false;
    const RowBandPairCallback filter = PickPackFilter(source.bytes_per_channel);
    GaussianPackContext context;
    context.margin = static_cast<int>(std::ceil(radius));
    ComputeGaussianCoefficients(context.coefficients, radius, kLevel);
    const int m = context.margin;
    const int64_t right = int64_t(x) + destination.width;
    const int64_t bottom = int64_t(y) + destination.height;
    IntRect r;
    // Only top and bottom are widened: the column pass needs filtered rows beyond its outputs,
    // while the row pass is handed whole source rows and r.left as its position in them.
    if (!ClipToSource(r, x, int64_t(y) - m, right, bottom + m, source.width, source.height))
        return false;
    // Only the destination rows and columns over the source are written.
    IntRect inside;
    if (!ClipToSource(inside, x, y, right, bottom, source.width, source.height)) return false;

    // Sized by hand: Create refuses channel counts other than 1, 3 and 4.
    CImageDataInfo intermediate;
    const int64_t pixel_bytes = int64_t(source.channels) * source.bytes_per_channel;
    // Counts 32 bytes from the start of the last pixel, then rounds up to a multiple of 32: 100
    // pixels of 2 bytes give 198 + 63 = 261, cut to 256.
    const int64_t row_bytes = ((int64_t(r.right - r.left - 1) * pixel_bytes + 32 + 31) / 32) * 32;
    if (pixel_bytes <= 0 || row_bytes > INT32_MAX ||
        row_bytes * (r.bottom - r.top) > int64_t(UINT32_MAX) ||
        !intermediate.buffer.Resize(size_t(row_bytes) * size_t(r.bottom - r.top)))
        return false;
    intermediate.width = r.right - r.left;
    intermediate.height = r.bottom - r.top;
    intermediate.channels = source.channels;
    intermediate.bytes_per_channel = source.bytes_per_channel;
    intermediate.stride = static_cast<int>(row_bytes);

    static constexpr PairExecutor* kExecutors[] = {
        ParallelRowsPair8From8, ParallelRowsPair16From16, ParallelRowsPairFloatFromFloat};
    PairExecutor* const run =
        kExecutors[source.bytes_per_channel == 4 ? 2 : source.bytes_per_channel == 2 ? 1 : 0];
    // Both passes use the same callback and the same context, so the row pass has to be finished
    // before this field changes.
    context.pass = 0;
    if (!run(filter, true, intermediate.width, intermediate.height, source.channels,
             intermediate.stride, intermediate.GetPixels(), source.width, source.height,
             source.channels, source.stride, source.GetPixels(), r.left, r.top, &context,
             nullptr, 0, 0, progress))
        return false;
    context.pass = 1;
    // A negative x or y moves the first written pixel inward: with x = -10, inside.left is 0 and
    // writing starts ten pixels into the destination row.
    unsigned char* target = destination.GetPixels() + int64_t(inside.top - y) * destination.stride +
                            int64_t(inside.left - x) * pixel_bytes;
    // The vertical offset is the margin, or less where the source's top edge cut it: with m = 5, y
    // = 20 gives 5 and y = 2 gives 2.
    return run(filter, false, inside.right - inside.left, inside.bottom - inside.top,
               source.channels, destination.stride, target, intermediate.width,
               intermediate.height, source.channels, intermediate.stride,
               intermediate.GetPixels(), inside.left - r.left, inside.top - r.top, &context,
               nullptr, -r.left, -r.top, progress);
}

}  // namespace ImageProcess
