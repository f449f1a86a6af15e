// The line filters of both Gaussian blur paths, written once over a lane vector
// of S doubles. blur.cpp and blur_pack.cpp instantiate them with plain per-lane
// loops (the reference); blur_sse41.cpp and blur_avx.cpp with GCC vectors under
// their instruction-set pragma. Each includes this file after every header it
// needs: everything here has internal linkage and calls no library template, so
// each file's copy is compiled for its own instruction set and never shared.
// Every path performs the same double operations in the same order (the build
// forbids contraction into fused multiply-adds), so all give the same bits.
//
// Needs: imageprocess/blur.h, imageprocess/blur_pack.h, <stdlib.h>, <stdint.h>.

// Lane vectors wider than the file's registers never cross a call boundary that
// another file sees (everything here is internal), so their ABI does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ImageProcess {
namespace {

// Rounds to the nearest integer, ties to even, for 0 <= v < 2^51: the sum
// loses exactly the fraction in the default rounding mode.
constexpr double kRoundMagic = 6755399441055744.0;  // 1.5 x 2^52

// S lanes as plain doubles, one operation per lane.
template <int S>
struct ScalarLanes {
    static constexpr int kCount = S;
    struct V {
        double lane[S];
        double& operator[](int i) { return lane[i]; }
        double operator[](int i) const { return lane[i]; }
    };
    [[gnu::always_inline]] static V Zero() {
        V v;
        for (int i = 0; i < S; ++i) v.lane[i] = 0.0;
        return v;
    }
    // ((b1 w1 + B x) + b2 w2) + b3 w3, the order of the recursions.
    [[gnu::always_inline]] static V Step(const GaussianCoefficients& c, const V& w1, const V& x,
                                         const V& w2, const V& w3) {
        V r;
        for (int i = 0; i < S; ++i)
            r.lane[i] = ((c.b1 * w1.lane[i] + c.B * x.lane[i]) + c.b2 * w2.lane[i]) +
                        c.b3 * w3.lane[i];
        return r;
    }
    [[gnu::always_inline]] static V ClampRound(const V& v, double high) {
        V r;
        for (int i = 0; i < S; ++i) {
            double x = v.lane[i] < 0.0 ? 0.0 : v.lane[i];
            x = x > high ? high : x;
            r.lane[i] = (x + kRoundMagic) - kRoundMagic;
        }
        return r;
    }
};

// S lanes in one GCC vector, which the compiler maps onto the registers of the
// file's instruction set (4 x 2 doubles for SSE, 4 x 4 for AVX).
template <int S>
struct VectorLanes {
    static constexpr int kCount = S;
    typedef double V __attribute__((vector_size(S * sizeof(double))));
    [[gnu::always_inline]] static V Zero() { return V{}; }
    [[gnu::always_inline]] static V Step(const GaussianCoefficients& c, const V& w1, const V& x,
                                         const V& w2, const V& w3) {
        return ((c.b1 * w1 + c.B * x) + c.b2 * w2) + c.b3 * w3;
    }
    [[gnu::always_inline]] static V ClampRound(V v, double high) {
        const V zero = V{};
        const V top = zero + high;
        v = v < zero ? zero : v;
        v = v > top ? top : v;
        return (v + kRoundMagic) - kRoundMagic;
    }
};

template <class Sample>
constexpr bool kIsFloat = static_cast<Sample>(0.5) != static_cast<Sample>(0);

template <class Sample>
constexpr double kSampleMax = sizeof(Sample) == 1 ? 255.0 : 65535.0;

inline unsigned char* RowOf(unsigned char* pixels, int stride, int height, int y) {
    const int64_t row = stride >= 0 ? int64_t(y) : int64_t(height) - 1 - y;
    const int64_t step = stride >= 0 ? int64_t(stride) : -int64_t(stride);
    return pixels + row * step;
}
inline const unsigned char* RowOf(const unsigned char* pixels, int stride, int height, int y) {
    return RowOf(const_cast<unsigned char*>(pixels), stride, height, y);
}

// A 64-byte aligned line buffer of `count` lane vectors, freed with the object.
template <class V>
struct LineBuffer {
    V* entries = nullptr;
    explicit LineBuffer(int count) {
        void* p = nullptr;
        if (count > 0 && posix_memalign(&p, 64, size_t(count) * sizeof(V)) == 0)
            entries = static_cast<V*>(p);
    }
    ~LineBuffer() { free(entries); }
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;
};

// One group of lines, positions P..E-1 in w[0..E-P): seeds at P..P+2 from the
// input at max(k, 0); the forward recursion over the real samples (k < L) and
// on past the line's end with its last sample; then the backward recursion from
// E-4 down to F, in place. load(k) gives the input vector at position k < L.
template <class Lanes, class Load>
[[gnu::always_inline]] inline void Recurse(typename Lanes::V* w, int P, int F, int L, int E,
                                           const GaussianCoefficients& c, const Load& load) {
    using V = typename Lanes::V;
    for (int i = 0; i < 3; ++i) w[i] = load(P + i < 0 ? 0 : P + i);
    const int real_end = E < L ? E : L;
    int k = P + 3;
    for (; k < real_end; ++k) {
        V* p = w + (k - P);
        p[0] = Lanes::Step(c, p[-1], load(k), p[-2], p[-3]);
    }
    if (k < E) {
        const V last = load(L - 1);
        for (; k < E; ++k) {
            V* p = w + (k - P);
            p[0] = Lanes::Step(c, p[-1], last, p[-2], p[-3]);
        }
    }
    for (k = E - 4; k >= F; --k) {
        V* p = w + (k - P);
        p[0] = Lanes::Step(c, p[1], p[0], p[2], p[3]);
    }
}

// The value to store: rounded and clamped for integer samples.
template <class Sample, class Lanes>
[[gnu::always_inline]] inline typename Lanes::V OutputValues(const typename Lanes::V& v) {
    if constexpr (kIsFloat<Sample>)
        return v;
    else
        return Lanes::ClampRound(v, kSampleMax<Sample>);
}

// Main path: the target's columns are lines of the context's source; a group of
// neighbouring columns is filtered at once, one lane per line (one channel) or
// four lanes per line (three or four channels), and written back transposed.
template <class Sample, class Lanes, int Channels>
bool FilterLinesTransposed(const IntRect& band, int height, int stride, unsigned char* pixels,
                           const RecursiveGaussianContext& ctx) {
    using V = typename Lanes::V;
    constexpr int kLanesPerLine = Channels == 1 ? 1 : 4;
    constexpr int kLinesPerGroup = Lanes::kCount / kLanesPerLine;
    const CImageDataInfo& source = *ctx.source;
    const int L = source.width, m = ctx.margin, F = ctx.rect.left, G = F + height;
    const int P = F - m - 3 > -3 ? F - m - 3 : -3;
    const int E = G + m + 3;
    const int base = ctx.rect.top - m > 0 ? ctx.rect.top - m : 0;
    LineBuffer<V> buffer(E - P);
    if (!buffer.entries) return false;
    V* const w = buffer.entries;
    const unsigned char* source_pixels = source.GetPixels();
    for (int c0 = band.left; c0 < band.right; c0 += kLinesPerGroup) {
        int n = band.right - c0;
        if (n > kLinesPerGroup) n = kLinesPerGroup;
        if (n > source.height - (c0 + base)) n = source.height - (c0 + base);
        if (n <= 0) break;
        const Sample* lines[kLinesPerGroup];
        for (int j = 0; j < n; ++j)
            lines[j] = reinterpret_cast<const Sample*>(
                RowOf(source_pixels, source.stride, source.height, c0 + base + j));
        const auto load = [&](int k) {
            V x = Lanes::Zero();
            for (int j = 0; j < n; ++j)
                for (int ch = 0; ch < Channels; ++ch)
                    x[j * kLanesPerLine + ch] = static_cast<double>(lines[j][k * Channels + ch]);
            return x;
        };
        Recurse<Lanes>(w, P, F, L, E, ctx.coefficients, load);
        for (int k = G - 1; k >= F; --k) {
            const V v = OutputValues<Sample, Lanes>(w[k - P]);
            Sample* out = reinterpret_cast<Sample*>(RowOf(pixels, stride, height, k - F)) +
                          int64_t(c0) * Channels;
            for (int j = 0; j < n; ++j)
                for (int ch = 0; ch < Channels; ++ch)
                    out[j * Channels + ch] = static_cast<Sample>(v[j * kLanesPerLine + ch]);
        }
    }
    return true;
}

template <class Sample, class Lanes>
bool GaussianLinesT(const IntRect* band, int height, int channels, int stride,
                    unsigned char* pixels, void* user_data) {
    const auto& ctx = *static_cast<const RecursiveGaussianContext*>(user_data);
    switch (channels) {
        case 1: return FilterLinesTransposed<Sample, Lanes, 1>(*band, height, stride, pixels, ctx);
        case 3: return FilterLinesTransposed<Sample, Lanes, 3>(*band, height, stride, pixels, ctx);
        case 4: return FilterLinesTransposed<Sample, Lanes, 4>(*band, height, stride, pixels, ctx);
        default: return false;
    }
}

// Channel-pack path. Row pass: the band's target rows come from source rows
// (+ source y); S rows of one channel fill the lanes. Column pass: S
// neighbouring samples of the band's row segment fill the lanes, the positions
// being source rows.
template <class Sample, class Lanes>
bool GaussianPackT(const IntRect* band, int height, int channels, int stride,
                   unsigned char* pixels, int source_width, int source_height, int source_stride,
                   const unsigned char* source_pixels, int source_x, int source_y,
                   void* user_data, ProgressCallback progress) {
    using V = typename Lanes::V;
    constexpr int S = Lanes::kCount;
    const auto& ctx = *static_cast<const GaussianPackContext*>(user_data);
    const int m = ctx.margin;
    const bool rows = ctx.pass == 0;
    const int L = rows ? source_width : source_height;
    const int F = rows ? source_x : source_y + band->top;
    const int c = rows ? band->right - band->left : band->bottom - band->top;
    const GaussianLineGeometry g = ComputeGaussianLineGeometry(L, F, c, m);
    LineBuffer<V> buffer(g.count);
    if (!buffer.entries) return false;
    V* const w = buffer.entries;
    if (rows) {
        const int band_rows = band->bottom - band->top;
        for (int r0 = band->top; r0 < band->bottom; r0 += S) {
            const int n = band->bottom - r0 < S ? band->bottom - r0 : S;
            const Sample* in[S];
            Sample* out[S];
            for (int i = 0; i < n; ++i) {
                in[i] = reinterpret_cast<const Sample*>(
                    RowOf(source_pixels, source_stride, source_height, r0 + i + source_y));
                out[i] = reinterpret_cast<Sample*>(RowOf(pixels, stride, height, r0 + i));
            }
            for (int ch = 0; ch < channels; ++ch) {
                const auto load = [&](int k) {
                    V x = Lanes::Zero();
                    for (int i = 0; i < n; ++i)
                        x[i] = static_cast<double>(in[i][int64_t(k) * channels + ch]);
                    return x;
                };
                Recurse<Lanes>(w, g.P, F, L, g.E, ctx.coefficients, load);
                for (int k = g.G - 1; k >= F; --k) {
                    const V v = OutputValues<Sample, Lanes>(w[k - g.P]);
                    const int64_t at = int64_t(band->left + k - F) * channels + ch;
                    for (int i = 0; i < n; ++i) out[i][at] = static_cast<Sample>(v[i]);
                }
            }
            if (progress) progress(r0 - band->top, 2 * band_rows);
        }
    } else {
        const int samples = (band->right - band->left) * channels;
        const int64_t first_in = int64_t(band->left + source_x) * channels;
        const int64_t first_out = int64_t(band->left) * channels;
        for (int s0 = 0; s0 < samples; s0 += S) {
            const int n = samples - s0 < S ? samples - s0 : S;
            const auto load = [&](int k) {
                const Sample* in = reinterpret_cast<const Sample*>(
                                       RowOf(source_pixels, source_stride, source_height, k)) +
                                   first_in + s0;
                V x = Lanes::Zero();
                for (int i = 0; i < n; ++i) x[i] = static_cast<double>(in[i]);
                return x;
            };
            Recurse<Lanes>(w, g.P, F, L, g.E, ctx.coefficients, load);
            for (int k = g.G - 1; k >= F; --k) {
                const V v = OutputValues<Sample, Lanes>(w[k - g.P]);
                Sample* out = reinterpret_cast<Sample*>(
                                  RowOf(pixels, stride, height, band->top + k - F)) +
                              first_out + s0;
                for (int i = 0; i < n; ++i) out[i] = static_cast<Sample>(v[i]);
            }
            if (progress) progress(samples + s0, 2 * samples);
        }
    }
    return true;
}

}  // namespace
}  // namespace ImageProcess

// The band-callback wrappers, one set per lane type and suffix.
#define LV_GAUSSIAN_LINES(NAME, SAMPLE, LANES)                                                  \
    bool NAME(int, const IntRect* band, int, int height, int channels, int, int stride,         \
              unsigned char* pixels, void* user_data, const CSelectedRegion*, int, int,         \
              ProgressCallback) {                                                               \
        return GaussianLinesT<SAMPLE, LANES>(band, height, channels, stride, pixels, user_data); \
    }
#define LV_GAUSSIAN_PACK(NAME, SAMPLE, LANES)                                                     \
    bool NAME(int, const IntRect* band, int, int height, int channels, int, int stride,           \
              unsigned char* pixels, int source_width, int source_height, int, int,               \
              int source_stride, const unsigned char* source_pixels, int source_x, int source_y,  \
              void* user_data, const CSelectedRegion*, int, int, ProgressCallback progress) {     \
        return GaussianPackT<SAMPLE, LANES>(band, height, channels, stride, pixels, source_width, \
                                            source_height, source_stride, source_pixels,          \
                                            source_x, source_y, user_data, progress);             \
    }
