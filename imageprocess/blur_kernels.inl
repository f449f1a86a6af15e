// The line filters of both Gaussian blur paths, written once over a lane vector
// of S doubles. blur.cpp and blur_pack.cpp instantiate them with plain per-lane
// loops (the reference); blur_sse41.cpp and blur_avx.cpp with GCC vectors under
// their instruction-set pragma; blur_avx512.cpp with GCC vectors whose loads and
// stores it writes itself. Each includes this file after every header it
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

template <class Sample>
constexpr bool kIsFloat = static_cast<Sample>(0.5) != static_cast<Sample>(0);

// S lanes as plain doubles, one operation per lane.
template <int S>
struct ScalarLanes {
    static constexpr int kCount = S;
    // Lanes that stage their loads (blur_avx512.cpp) turn up to kStagedPositions
    // positions of a group's lines into lanes at once (StageLines) and then
    // read one position at a time (LoadStaged); the others load a position
    // straight from the lines (LoadLines).
    template <class Sample, int Channels>
    static constexpr bool kStages = false;
    struct V {
        double lane[S];
        double& operator[](int i) { return lane[i]; }
        double operator[](int i) const { return lane[i]; }
    };
    static void Set(V& v, int i, double x) { v.lane[i] = x; }
    [[gnu::always_inline]] static void Put(V* at, const V& v) { *at = v; }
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
    // Pixel `at` of every line of a whole group: one lane per line for one
    // channel, else four lanes per line (channel ch in lane 4 j + ch, the
    // lanes past the channels zero).
    template <int Channels, class Sample>
    [[gnu::always_inline]] static V LoadLines(const Sample* const* lines, int64_t at) {
        constexpr int kPer = Channels == 1 ? 1 : 4;
        V v = Zero();
        for (int j = 0; j < S / kPer; ++j)
            for (int ch = 0; ch < Channels; ++ch)
                v.lane[j * kPer + ch] = static_cast<double>(lines[j][at * Channels + ch]);
        return v;
    }
    // S consecutive samples, one per lane.
    template <class Sample>
    [[gnu::always_inline]] static V LoadRun(const Sample* in) {
        V v;
        for (int i = 0; i < S; ++i) v.lane[i] = static_cast<double>(in[i]);
        return v;
    }
    // The lanes of LoadLines' layout, converted to the sample type, as the
    // group's pixels one after the other.
    template <int Channels, class Sample>
    [[gnu::always_inline]] static void StoreSamples(Sample* out, const V& v) {
        constexpr int kPer = Channels == 1 ? 1 : 4;
        for (int j = 0; j < S / kPer; ++j)
            for (int ch = 0; ch < Channels; ++ch)
                out[j * Channels + ch] = static_cast<Sample>(v.lane[j * kPer + ch]);
    }
};

// N values of type T in one GCC vector.
template <class T, int N>
struct VectorOf {
    typedef T type __attribute__((vector_size(N * sizeof(T))));
};

// S lanes as S / N GCC vectors of N doubles, N being the width of the file's
// registers (2 for SSE, 4 for AVX). Each register is a value of its own: one
// vector of all S lanes was kept on the stack and reloaded in halves, which
// stalled every step of the recursions.
template <int S, int N>
struct VectorLanes {
    static constexpr int kCount = S;
    template <class Sample, int Channels>
    static constexpr bool kStages = false;
    static constexpr int kRegisters = S / N;
    typedef double R __attribute__((vector_size(N * sizeof(double))));
    struct V {
        R r[kRegisters];
        double operator[](int i) const { return r[i / N][i % N]; }
    };
    static void Set(V& v, int i, double x) { v.r[i / N][i % N] = x; }
    // Register by register: a copy of the whole value went through the stack.
    [[gnu::always_inline]] static void Put(V* at, const V& v) {
        _Pragma("GCC unroll 8") for (int g = 0; g < kRegisters; ++g) at->r[g] = v.r[g];
    }
    [[gnu::always_inline]] static V Zero() {
        V v;
        _Pragma("GCC unroll 8") for (int g = 0; g < kRegisters; ++g) v.r[g] = R{};
        return v;
    }
    [[gnu::always_inline]] static V Step(const GaussianCoefficients& c, const V& w1, const V& x,
                                         const V& w2, const V& w3) {
        V v;
        _Pragma("GCC unroll 8") for (int g = 0; g < kRegisters; ++g)
            v.r[g] = ((c.b1 * w1.r[g] + c.B * x.r[g]) + c.b2 * w2.r[g]) + c.b3 * w3.r[g];
        return v;
    }
    [[gnu::always_inline]] static V ClampRound(const V& v, double high) {
        const R zero = R{};
        const R top = zero + high;
        V out;
        _Pragma("GCC unroll 8") for (int g = 0; g < kRegisters; ++g) {
            R x = v.r[g] < zero ? zero : v.r[g];
            x = x > top ? top : x;
            out.r[g] = (x + kRoundMagic) - kRoundMagic;
        }
        return out;
    }
    // A register's samples are gathered into one narrow vector and widened at
    // once: the lanes never pass through memory one by one. Conversions of the
    // samples, and back of the rounded values, are exact, as the scalar casts are.
    template <int Channels, class Sample>
    [[gnu::always_inline]] static V LoadLines(const Sample* const* lines, int64_t at) {
        constexpr int kPer = Channels == 1 ? 1 : 4;
        V v;
        _Pragma("GCC unroll 8") for (int g = 0; g < kRegisters; ++g) {
            typename VectorOf<Sample, N>::type n{};
            _Pragma("GCC unroll 4") for (int q = 0; q < N; ++q) {
                const int lane = g * N + q, ch = lane % kPer;
                if (ch < Channels) n[q] = lines[lane / kPer][at * Channels + ch];
            }
            if constexpr (kIsFloat<Sample>)
                v.r[g] = __builtin_convertvector(n, R);
            else
                v.r[g] = __builtin_convertvector(
                    __builtin_convertvector(n, typename VectorOf<int32_t, N>::type), R);
        }
        return v;
    }
    // S consecutive samples, one per lane: one plain load per register.
    template <class Sample>
    [[gnu::always_inline]] static V LoadRun(const Sample* in) {
        V v;
        _Pragma("GCC unroll 8") for (int g = 0; g < kRegisters; ++g) {
            typename VectorOf<Sample, N>::type n;
            __builtin_memcpy(&n, in + g * N, sizeof(n));
            if constexpr (kIsFloat<Sample>)
                v.r[g] = __builtin_convertvector(n, R);
            else
                v.r[g] = __builtin_convertvector(
                    __builtin_convertvector(n, typename VectorOf<int32_t, N>::type), R);
        }
        return v;
    }
    template <int Channels, class Sample>
    [[gnu::always_inline]] static void StoreSamples(Sample* out, const V& v) {
        constexpr int kPer = Channels == 1 ? 1 : 4;
        _Pragma("GCC unroll 8") for (int g = 0; g < kRegisters; ++g) {
            typename VectorOf<Sample, N>::type n;
            if constexpr (kIsFloat<Sample>)
                n = __builtin_convertvector(v.r[g], typename VectorOf<Sample, N>::type);
            else
                n = __builtin_convertvector(
                    __builtin_convertvector(v.r[g], typename VectorOf<int32_t, N>::type),
                    typename VectorOf<Sample, N>::type);
            if constexpr (Channels == kPer) {
                __builtin_memcpy(out + g * N, &n, sizeof(n));
            } else {
                _Pragma("GCC unroll 4") for (int q = 0; q < N; ++q) {
                    const int lane = g * N + q, ch = lane % kPer;
                    if (ch < Channels) out[lane / kPer * Channels + ch] = n[q];
                }
            }
        }
    }
};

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

// A 64-byte aligned buffer of `count` entries (lane vectors or samples), freed
// with the object.
template <class V>
struct LineBuffer {
    V* entries = nullptr;
    explicit LineBuffer(int64_t count) {
        void* p = nullptr;
        if (count > 0 && posix_memalign(&p, 64, size_t(count) * sizeof(V)) == 0)
            entries = static_cast<V*>(p);
    }
    ~LineBuffer() { free(entries); }
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;
};

// One group of lines, positions P..E-1 in w[0..E-P): seeds at P..P+2 from the
// input at max(k, 0); the forward recursion over the real samples (k < L) and on
// past the line's end with its last sample; then the backward recursion from E-4
// down to F, which hands each result for F <= k < G to emit(k, y) as soon as it
// is final. The last three values of either recursion stay in registers, so the
// buffer is written once and read once. load(k) gives the input at position k < L.
template <class Lanes, class Load, class Emit>
[[gnu::always_inline]] inline void Recurse(typename Lanes::V* w, int P, int F, int G, int L,
                                           int E, const GaussianCoefficients& c,
                                           const Load& load, const Emit& emit) {
    using V = typename Lanes::V;
    V w3 = load(P < 0 ? 0 : P);
    V w2 = load(P + 1 < 0 ? 0 : P + 1);
    V w1 = load(P + 2 < 0 ? 0 : P + 2);
    Lanes::Put(w, w3);
    Lanes::Put(w + 1, w2);
    Lanes::Put(w + 2, w1);
    const int real_end = E < L ? E : L;
    int k = P + 3;
    for (; k < real_end; ++k) {
        const V v = Lanes::Step(c, w1, load(k), w2, w3);
        Lanes::Put(w + (k - P), v);
        w3 = w2;
        w2 = w1;
        w1 = v;
    }
    if (k < E) {
        const V last = load(L - 1);
        for (; k < E; ++k) {
            const V v = Lanes::Step(c, w1, last, w2, w3);
            Lanes::Put(w + (k - P), v);
            w3 = w2;
            w2 = w1;
            w1 = v;
        }
    }
    V y1 = w[E - 3 - P], y2 = w[E - 2 - P], y3 = w[E - 1 - P];
    for (k = E - 4; k >= F; --k) {
        const V y = Lanes::Step(c, y1, w[k - P], y2, y3);
        if (k < G) emit(k, y);
        y3 = y2;
        y2 = y1;
        y1 = y;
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

// Copies a short run in fixed-size moves; a string instruction would take
// longer to start than to copy.
[[gnu::always_inline]] inline void CopyRun(unsigned char* to, const void* from, size_t bytes) {
    const unsigned char* in = static_cast<const unsigned char*>(from);
    size_t at = 0;
    for (; at + 64 <= bytes; at += 64) __builtin_memcpy(to + at, in + at, 64);
    _Pragma("GCC unroll 8") for (size_t piece = 32; piece >= 1; piece /= 2) if (bytes & piece) {
        __builtin_memcpy(to + at, in + at, piece);
        at += piece;
    }
}

// Main path: the target's columns are lines of the context's source; a group of
// neighbouring columns is filtered at once, one lane per line (one channel) or
// four lanes per line (three or four channels). The results of a block of groups
// are gathered in a strip of the block's width and written row by row, so that
// each target row takes one contiguous run instead of a few bytes per group.
template <class Sample, class Lanes, int Channels>
bool FilterLinesTransposed(const IntRect& band, int height, int stride, unsigned char* pixels,
                           const RecursiveGaussianContext& ctx) {
    using V = typename Lanes::V;
    constexpr int kLanesPerLine = Channels == 1 ? 1 : 4;
    constexpr int kLinesPerGroup = Lanes::kCount / kLanesPerLine;
    constexpr int kPixelBytes = Channels * int(sizeof(Sample));
    // At least two cache lines of a target row per block.
    constexpr int kGroupsPerBlock =
        (128 + kLinesPerGroup * kPixelBytes - 1) / (kLinesPerGroup * kPixelBytes);
    constexpr int kBlockLines = kGroupsPerBlock * kLinesPerGroup;
    constexpr int kWriteAhead = 32;
    const CImageDataInfo& source = *ctx.source;
    const int L = source.width, m = ctx.margin, F = ctx.rect.left, G = F + height;
    const int P = F - m - 3 > -3 ? F - m - 3 : -3;
    const int E = G + m + 3;
    const int base = ctx.rect.top - m > 0 ? ctx.rect.top - m : 0;
    LineBuffer<V> buffer(E - P);
    LineBuffer<Sample> strip_buffer(int64_t(height) * kBlockLines * Channels);
    if (!buffer.entries || !strip_buffer.entries) return false;
    V* const w = buffer.entries;
    Sample* const strip = strip_buffer.entries;
    const unsigned char* source_pixels = source.GetPixels();
    // Target column c reads source line c + base; the last groups may run out of lines.
    const int end = band.right < source.height - base ? band.right : source.height - base;
    for (int b0 = band.left; b0 < end; b0 += kBlockLines) {
        const int block = end - b0 < kBlockLines ? end - b0 : kBlockLines;
        for (int g0 = 0; g0 < block; g0 += kLinesPerGroup) {
            // A group short of lines repeats its last one: the spare lanes cost
            // a little work, and the strip has room for their results, which
            // are never copied out.
            const int n = block - g0 < kLinesPerGroup ? block - g0 : kLinesPerGroup;
            const Sample* lines[kLinesPerGroup];
            for (int j = 0; j < kLinesPerGroup; ++j)
                lines[j] = reinterpret_cast<const Sample*>(RowOf(
                    source_pixels, source.stride, source.height, b0 + g0 + base + (j < n ? j : n - 1)));
            // The block's last group completes each strip row as it goes and
            // writes it out at once, its own part straight to the target when
            // the block is whole: the stores then overlap the filtering.
            const bool last = g0 + kLinesPerGroup >= block, whole = block == kBlockLines;
            const auto emit = [&](int k, const V& y) __attribute__((always_inline)) {
                Sample* const row = strip + size_t(k - F) * kBlockLines * Channels;
                if (!last) {
                    Lanes::template StoreSamples<Channels>(row + g0 * Channels,
                                                           OutputValues<Sample, Lanes>(y));
                    return;
                }
                unsigned char* const to =
                    RowOf(pixels, stride, height, k - F) + int64_t(b0) * kPixelBytes;
                // The rows run downwards, each in another part of the target:
                // ask for the lines a few rows ahead.
                if (k - F >= kWriteAhead) {
                    unsigned char* const ahead = RowOf(pixels, stride, height, k - F - kWriteAhead) +
                                                 int64_t(b0) * kPixelBytes;
                    _Pragma("GCC unroll 4") for (int at = 0; at < kBlockLines * kPixelBytes; at += 64)
                        __builtin_prefetch(ahead + at, 1);
                    __builtin_prefetch(ahead + kBlockLines * kPixelBytes - 1, 1);
                }
                if (whole) {
                    constexpr int kHead = kBlockLines - kLinesPerGroup;
                    if constexpr (kHead > 0) __builtin_memcpy(to, row, size_t(kHead) * kPixelBytes);
                    Lanes::template StoreSamples<Channels>(
                        reinterpret_cast<Sample*>(to) + kHead * Channels, OutputValues<Sample, Lanes>(y));
                } else {
                    Lanes::template StoreSamples<Channels>(row + g0 * Channels,
                                                           OutputValues<Sample, Lanes>(y));
                    CopyRun(to, row, size_t(block) * kPixelBytes);
                }
            };
            if constexpr (Lanes::template kStages<Sample, Channels>) {
                // The loads run forward (the seeds included), so the lines are
                // turned into lanes a chunk of positions at a time.
                alignas(64) Sample chunk[Lanes::kStagedPositions * Lanes::kCount];
                int64_t first = INT64_MIN / 2;
                const auto load = [&](int k) __attribute__((always_inline)) {
                    if (uint64_t(k - first) >= uint64_t(Lanes::kStagedPositions)) {
                        first = k;
                        Lanes::template StageLines<Channels>(
                            lines, k, L - k < Lanes::kStagedPositions ? L - k : Lanes::kStagedPositions,
                            chunk);
                    }
                    return Lanes::LoadStaged(chunk + (k - first) * Lanes::kCount);
                };
                Recurse<Lanes>(w, P, F, G, L, E, ctx.coefficients, load, emit);
            } else {
                const auto load = [&](int k) __attribute__((always_inline)) {
                    return Lanes::template LoadLines<Channels>(lines, k);
                };
                Recurse<Lanes>(w, P, F, G, L, E, ctx.coefficients, load, emit);
            }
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
                        Lanes::Set(x, i, static_cast<double>(in[i][int64_t(k) * channels + ch]));
                    return x;
                };
                const auto emit = [&](int k, const V& y) {
                    const V v = OutputValues<Sample, Lanes>(y);
                    const int64_t at = int64_t(band->left + k - F) * channels + ch;
                    for (int i = 0; i < n; ++i) out[i][at] = static_cast<Sample>(v[i]);
                };
                Recurse<Lanes>(w, g.P, F, g.G, L, g.E, ctx.coefficients, load, emit);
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
                for (int i = 0; i < n; ++i) Lanes::Set(x, i, static_cast<double>(in[i]));
                return x;
            };
            const auto emit = [&](int k, const V& y) {
                const V v = OutputValues<Sample, Lanes>(y);
                Sample* out = reinterpret_cast<Sample*>(
                                  RowOf(pixels, stride, height, band->top + k - F)) +
                              first_out + s0;
                for (int i = 0; i < n; ++i) out[i] = static_cast<Sample>(v[i]);
            };
            Recurse<Lanes>(w, g.P, F, g.G, L, g.E, ctx.coefficients, load, emit);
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
