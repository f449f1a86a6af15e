// The main path's two passes without the transposed intermediate, for a blur
// whose rectangle spans whole source columns: the row pass writes straight into
// the destination's rows, the column pass filters the destination in place. A
// line's samples are all read by its forward recursion before the backward one
// writes any result, so a group of lines can be overwritten by itself. Each line
// sees the same positions, seeds and operations as on the transposing path, so
// both give the same bits. Included after blur_kernels.inl, under the same
// instruction-set pragma.

namespace ImageProcess {
namespace {

// Row pass: the band's target rows from the same source rows (ctx.rect.top
// further down), positions ctx.rect.left onwards along each row.
template <class Sample, class Lanes, int Channels>
bool FilterRowsDirect(const IntRect& band, int height, int stride, unsigned char* pixels,
                      const RecursiveGaussianContext& ctx, int width) {
    using V = typename Lanes::V;
    constexpr int kLanesPerLine = Channels == 1 ? 1 : 4;
    constexpr int kLinesPerGroup = Lanes::kCount / kLanesPerLine;
    const CImageDataInfo& source = *ctx.source;
    const int L = source.width, m = ctx.margin, F = ctx.rect.left, G = F + width;
    const int P = F - m - 3 > -3 ? F - m - 3 : -3;
    const int E = G + m + 3;
    LineBuffer<V> buffer(E - P);
    if (!buffer.entries) return false;
    const unsigned char* source_pixels = source.GetPixels();
    for (int r0 = band.top; r0 < band.bottom; r0 += kLinesPerGroup) {
        const int n = band.bottom - r0 < kLinesPerGroup ? band.bottom - r0 : kLinesPerGroup;
        const Sample* lines[kLinesPerGroup];
        Sample* out[kLinesPerGroup];
        for (int j = 0; j < kLinesPerGroup; ++j) {
            // A short group reads its last line again in the spare lanes.
            const int r = r0 + (j < n ? j : n - 1);
            lines[j] = reinterpret_cast<const Sample*>(
                RowOf(source_pixels, source.stride, source.height, r + ctx.rect.top));
            out[j] = reinterpret_cast<Sample*>(RowOf(pixels, stride, height, r));
        }
        const auto load = [&](int k) __attribute__((always_inline)) {
            return Lanes::template LoadLines<Channels>(lines, k);
        };
        const auto emit = [&](int k, const V& y) __attribute__((always_inline)) {
            const V v = OutputValues<Sample, Lanes>(y);
            const int64_t at = int64_t(k - F) * Channels;
            for (int j = 0; j < n; ++j)
                for (int ch = 0; ch < Channels; ++ch)
                    out[j][at + ch] = static_cast<Sample>(v[j * kLanesPerLine + ch]);
        };
        Recurse<Lanes>(buffer.entries, P, F, G, L, E, ctx.coefficients, load, emit);
    }
    return true;
}

// Column pass, in place: every sample column of the band's pixel columns is a
// line along the target's rows (positions 0 .. height - 1).
template <class Sample, class Lanes>
bool FilterColumnsDirect(const IntRect& band, int height, int channels, int stride, unsigned char* pixels,
                         const RecursiveGaussianContext& ctx) {
    using V = typename Lanes::V;
    constexpr int S = Lanes::kCount;
    const int L = height, m = ctx.margin, F = 0, G = height;
    const int P = -3, E = G + m + 3;
    LineBuffer<V> buffer(E - P);
    if (!buffer.entries) return false;
    // Sample s of row k of the band, for a line's position k.
    const int64_t row_samples = (stride >= 0 ? int64_t(stride) : -int64_t(stride)) / int64_t(sizeof(Sample));
    Sample* const first_row = reinterpret_cast<Sample*>(RowOf(pixels, stride, height, 0));
    const int64_t step = stride >= 0 ? row_samples : -row_samples;
    const int first = band.left * channels, end = band.right * channels;
    for (int s0 = first; s0 < end; s0 += S) {
        const int n = end - s0 < S ? end - s0 : S;
        Sample* const column = first_row + s0;
        if (n == S) {
            const auto load = [&](int k) __attribute__((always_inline)) {
                return Lanes::LoadRun(column + int64_t(k) * step);
            };
            const auto emit = [&](int k, const V& y) __attribute__((always_inline)) {
                Lanes::template StoreSamples<1>(column + int64_t(k) * step, OutputValues<Sample, Lanes>(y));
            };
            Recurse<Lanes>(buffer.entries, P, F, G, L, E, ctx.coefficients, load, emit);
            continue;
        }
        const auto load = [&](int k) {
            V x = Lanes::Zero();
            for (int j = 0; j < n; ++j) Lanes::Set(x, j, static_cast<double>(column[int64_t(k) * step + j]));
            return x;
        };
        const auto emit = [&](int k, const V& y) {
            const V v = OutputValues<Sample, Lanes>(y);
            for (int j = 0; j < n; ++j) column[int64_t(k) * step + j] = static_cast<Sample>(v[j]);
        };
        Recurse<Lanes>(buffer.entries, P, F, G, L, E, ctx.coefficients, load, emit);
    }
    return true;
}

// The column pass reads whole runs of a row, so it may take wider lanes than
// the row pass, which gathers one sample from each of its lines.
template <class Sample, class Lanes, class ColumnLanes>
bool GaussianDirectT(const IntRect* band, int width, int height, int channels, int stride,
                     unsigned char* pixels, void* user_data) {
    const auto& pass = *static_cast<const DirectGaussianPass*>(user_data);
    const RecursiveGaussianContext& ctx = *pass.context;
    if (pass.pass == 1)
        return FilterColumnsDirect<Sample, ColumnLanes>(*band, height, channels, stride, pixels, ctx);
    switch (channels) {
        case 1: return FilterRowsDirect<Sample, Lanes, 1>(*band, height, stride, pixels, ctx, width);
        case 3: return FilterRowsDirect<Sample, Lanes, 3>(*band, height, stride, pixels, ctx, width);
        case 4: return FilterRowsDirect<Sample, Lanes, 4>(*band, height, stride, pixels, ctx, width);
        default: return false;
    }
}

}  // namespace
}  // namespace ImageProcess

#define LV_GAUSSIAN_DIRECT(NAME, SAMPLE, LANES, COLUMN_LANES)                                     \
    bool NAME(int, const IntRect* band, int width, int height, int channels, int, int stride,      \
              unsigned char* pixels, void* user_data, const CSelectedRegion*, int, int,            \
              ProgressCallback) {                                                                  \
        return GaussianDirectT<SAMPLE, LANES, COLUMN_LANES>(band, width, height, channels, stride, \
                                                            pixels, user_data);                    \
    }
