// Guided filter coefficients and their means. Integer partial means keep the
// products divided by the full scale so that they fit 16 bits; only the
// coefficients and their means are float.
#include "develop/guided_filter.h"

#include <algorithm>
#include <cstdint>

#include "develop/sliding_window.h"
#include "imageprocess/row_executor.h"
#include "utils/containers.h"

namespace ImageProcess {
namespace {

// The filter's arithmetic takes its full scale from the sample size, so other depths must be
// turned away here before a band function is chosen.
bool IsPlane(const CImageDataInfo& image) {
    return image.IsValid(true) && image.channels == 1 &&
           (image.bytes_per_channel == 1 || image.bytes_per_channel == 2);
}

bool IsFloatPlane(const CImageDataInfo& image, int width, int height) {
    return image.IsValid(true) && image.channels == 1 && image.bytes_per_channel == 4 &&
           image.width == width && image.height == height;
}

template <typename T>
const T* Row(const CImageDataInfo& image, int y) {
    // The stride counts bytes, so the row offset is added before the cast, and the 64-bit product
    // keeps large images from overflowing an int.
    return reinterpret_cast<const T*>(image.GetPixels() + int64_t(y) * image.stride);
}
template <typename T>
T* Row(CImageDataInfo& image, int y) {
    return reinterpret_cast<T*>(image.GetPixels() + int64_t(y) * image.stride);
}

// No window holds more samples than the longer side, so larger radii change nothing.
int EffectiveRadius(int R, const CImageDataInfo& p) { return std::min(std::max(R, 1), std::max(p.width, p.height)); }

// A full window holds 2R + 1 samples, so this capacity covers the widest one. For example, R = 100
// gives 201, while R = 8 gives the floor of 64.
size_t QueueCapacity(int R) { return size_t(std::max(64, 2 * R + 1)); }

// ---------------------------------------------------------------- coefficients

struct CoefficientContext {
    const CImageDataInfo* p = nullptr;
    const CImageDataInfo* I = nullptr;
    CImageDataInfo* partial[4] = {};  // means of I p / F, p, I, I^2 / F
    // Has the columns of `work` but reaches up to R rows further above and below, clipped to p, so
    // that the column pass finds every row its windows need.
    IntRect temp;                     // the partial images' rectangle in p
    IntRect work;                     // a and b's rectangle in p
    CImageDataInfo* a = nullptr;
    CImageDataInfo* b = nullptr;
    int R = 1;
};

// Row bands of the partial images: window sums along p's rows.
template <typename T>
bool PartialMeanRows(int, const IntRect* band, int, int, int, int, int, unsigned char*, void* user_data,
                     const CSelectedRegion*, int, int, ProgressCallback) {
    const CoefficientContext& c = *static_cast<const CoefficientContext*>(user_data);
    // Full scale of the sample type. It is 64-bit here because it divides the 64-bit window sums.
    constexpr uint64_t F = sizeof(T) == 2 ? 65535 : 255;
    const size_t capacity = QueueCapacity(c.R);
    // One product fits 32 bits even at full scale (65535 x 65535 = 4294836225), but two may not,
    // so the queues hold 32-bit items and sum them in 64 bits.
    sumable_queue<uint32_t, uint64_t> q_ip(capacity), q_ii(capacity);
    sumable_queue<T, uint64_t> q_p(capacity), q_i(capacity);
    for (int j = band->top; j < band->bottom; ++j) {
        const T* p = Row<T>(*c.p, c.temp.top + j);
        const T* guide = Row<T>(*c.I, c.temp.top + j);
        T* out[4];
        // Shifted back by temp.left so that the output callback can index with p's column: column
        // temp.left lands on sample 0 of the partial row.
        for (int k = 0; k < 4; ++k) out[k] = Row<T>(*c.partial[k], j) - c.temp.left;
        q_ip.Clear(), q_ii.Clear(), q_p.Clear(), q_i.Clear();
        SlideWindow(
            c.p->width, c.temp.left, c.temp.right, c.R,
            [&](int k) {
                // The cast comes before the multiplication because two 16-bit samples would
                // otherwise be promoted to int, which 65535 x 65535 overflows.
                q_ip.Push(uint32_t(guide[k]) * p[k]);
                q_ii.Push(uint32_t(guide[k]) * guide[k]);
                q_p.Push(p[k]);
                q_i.Push(guide[k]);
            },
            [&] { q_ip.Pop(), q_ii.Pop(), q_p.Pop(), q_i.Pop(); },
            [&](int i, uint64_t n) {
                // Both divisions truncate. A mean product is at most F x F, so dividing by F
                // brings it back into the sample type: constant samples 40000 and 30000 give
                // 1200000000 / 65535 = 18310.
                out[0][i] = T(q_ip.Sum() / n / F);
                out[1][i] = T(q_p.Sum() / n);
                out[2][i] = T(q_i.Sum() / n);
                out[3][i] = T(q_ii.Sum() / n / F);
            });
    }
    return true;
}

// Column bands of a and b: window sums down the partial images' columns.
template <typename T>
bool CoefficientColumns(int, const IntRect* band, int, int, int, int, int, unsigned char*, void* user_data,
                        const CSelectedRegion*, int, int, ProgressCallback) {
    const CoefficientContext& c = *static_cast<const CoefficientContext*>(user_data);
    constexpr uint32_t F = sizeof(T) == 2 ? 65535 : 255;
    // This is 0.01 F, in the same units as the variance, which is also divided by F. It damps a in
    // nearly flat windows, leaving b to carry the mean of p, and keeps the denominator positive
    // when truncation takes the variance down to -1.
    const float epsilon = sizeof(T) == 2 ? 655.35f : 2.55f;
    const size_t capacity = QueueCapacity(c.R);
    sumable_queue<T, uint64_t> queue[4] = {sumable_queue<T, uint64_t>(capacity), sumable_queue<T, uint64_t>(capacity),
                                           sumable_queue<T, uint64_t>(capacity), sumable_queue<T, uint64_t>(capacity)};
    const int rows = c.temp.bottom - c.temp.top;
    // Output rows counted from the top of the partial images. With work.top = 100 and R = 8,
    // temp.top is 92 and first is 8; with work.top = 3, temp.top is clipped to 0 and first is 3,
    // so the window shrinks only at p's own border.
    const int first = c.work.top - c.temp.top, last = c.work.bottom - c.temp.top;
    for (int x = band->left; x < band->right; ++x) {
        const int column = c.work.left + x - c.temp.left;
        for (auto& q : queue) q.Clear();
        SlideWindow(
            rows, first, last, c.R,
            [&](int k) {
                for (int m = 0; m < 4; ++m) queue[m].Push(Row<T>(*c.partial[m], k)[column]);
            },
            [&] {
                for (auto& q : queue) q.Pop();
            },
            [&](int i, uint64_t n) {
                const uint32_t G = uint32_t(queue[0].Sum() / n), H = uint32_t(queue[1].Sum() / n);
                const uint32_t M = uint32_t(queue[2].Sum() / n), J = uint32_t(queue[3].Sum() / n);
                // J and M * M / F both fit 16 bits, so the signed difference cannot overflow, and
                // it must be signed because truncation can make it negative. In 8 bits, M = 100
                // and J = 50 give 50 - 39 = 11.
                const float variance = float(int32_t(J) - int32_t(M * M / F));
                // Continuing with G = 54 and H = 120: the covariance is 54 - 12000 / 255 = 6.94,
                // so a = 6.94 / (11 + 2.55) = 0.51 and b = (120 - 51.2) / 255 = 0.27.
                const float a = (float(G) - float(H * M) / float(F)) / (variance + epsilon);
                Row<float>(*c.a, i - first)[x] = a;
                // Dividing by F puts b on the 0..1 scale, while a is a plain ratio that needs no
                // scaling.
                Row<float>(*c.b, i - first)[x] = (float(H) - float(M) * a) / float(F);
            });
    }
    return true;
}

// ---------------------------------------------------------------- float means

struct FloatMeanContext {
    CImageDataInfo* in[2] = {};
    CImageDataInfo* out[2] = {};
    int first = 0;  // input position of the first output along the pass
    int R = 1;
};

// Row bands (rows true) or column bands of the two outputs: single-precision
// window means of the inputs along the pass.
template <bool rows>
bool FloatMeans(int, const IntRect* band, int, int, int, int, int, unsigned char*, void* user_data,
                const CSelectedRegion*, int, int, ProgressCallback) {
    const FloatMeanContext& c = *static_cast<const FloatMeanContext*>(user_data);
    // Inputs and outputs differ in size only along the pass. Across it they match, so one `line`
    // index serves both.
    const int length = rows ? c.in[0]->width : c.in[0]->height;
    const int count = rows ? c.out[0]->width : c.out[0]->height;
    const int lines_first = rows ? band->top : band->left, lines_last = rows ? band->bottom : band->right;
    sumable_queue<float, float> queue[2] = {sumable_queue<float, float>(QueueCapacity(c.R)),
                                            sumable_queue<float, float>(QueueCapacity(c.R))};
    for (int line = lines_first; line < lines_last; ++line) {
        auto at = [&](CImageDataInfo& image, int position) -> float& {
            return rows ? Row<float>(image, line)[position] : Row<float>(image, position)[line];
        };
        // Each line starts from empty queues, so rounding error gathered in a running float sum
        // does not carry over to the next line.
        for (auto& q : queue) q.Clear();
        SlideWindow(
            length, c.first, c.first + count, c.R,
            [&](int k) {
                for (int m = 0; m < 2; ++m) queue[m].Push(at(*c.in[m], k));
            },
            [&] {
                for (auto& q : queue) q.Pop();
            },
            [&](int i, uint64_t n) {
                // The window position i counts in input samples, so c.first is subtracted to reach
                // the output, which starts at 0.
                for (int m = 0; m < 2; ++m) at(*c.out[m], i - c.first) = queue[m].Sum() / float(n);
            });
    }
    return true;
}

}  // namespace

bool ComputeGuidedFilterCoefficients(CImageDataInfo& a, CImageDataInfo& b, const CImageDataInfo& p,
                                     const CImageDataInfo& I, int x, int y, int R) {
    if (!IsPlane(p) || !IsPlane(I) || p.width != I.width || p.height != I.height ||
        p.bytes_per_channel != I.bytes_per_channel)
        return false;
    // Comparing a with its own size tests only its format; b must then match a's size.
    if (!IsFloatPlane(a, a.width, a.height) || !IsFloatPlane(b, a.width, a.height)) return false;
    CoefficientContext c;
    c.p = &p;
    c.I = &I;
    c.R = EffectiveRadius(R, p);
    c.work = IntRect{x, y, x + a.width, y + a.height};
    if (x < 0 || y < 0 || c.work.right > p.width || c.work.bottom > p.height) return false;
    c.temp = c.work;
    c.temp.top = std::max(c.work.top - c.R, 0);
    c.temp.bottom = std::min(c.work.bottom + c.R, p.height);
    c.a = &a;
    c.b = &b;
    CImageDataInfo partial[4];
    for (int k = 0; k < 4; ++k) {
        if (!partial[k].Create(c.temp.right - c.temp.left, c.temp.bottom - c.temp.top, 1, p.bytes_per_channel))
            return false;
        c.partial[k] = &partial[k];
    }
    const bool sixteen = p.bytes_per_channel == 2;
    if (!ParallelRows(sixteen ? PartialMeanRows<uint16_t> : PartialMeanRows<uint8_t>, true, partial[0], &c, nullptr,
                      nullptr))
        return false;
    return ParallelRows(sixteen ? CoefficientColumns<uint16_t> : CoefficientColumns<uint8_t>, false, a, &c,
                        nullptr, nullptr);
}

// Computes the coefficients on an enlarged rectangle, then averages them along rows and then along
// columns. The outputs are created only after the row pass, so an earlier failure leaves them
// untouched.
bool ComputeGuidedFilterMeans(CImageDataInfo& mean_a, CImageDataInfo& mean_b, const CImageDataInfo& p,
                              const CImageDataInfo& I, const IntRect& rect, int R) {
    if (!IsPlane(p) || !IsPlane(I) || p.width != I.width || p.height != I.height ||
        p.bytes_per_channel != I.bytes_per_channel)
        return false;
    IntRect clipped;
    if (!clipped.Intersect(rect, IntRect{0, 0, p.width, p.height})) return false;
    // The coefficient function clamps again with the same p, which changes nothing, so both stages
    // use one radius.
    R = EffectiveRadius(R, p);
    // The means need a and b up to R pixels around the rectangle, and those coefficients read p
    // another R further out. For columns 100..200 and R = 8, work spans 92..208 and the
    // coefficients read 84..216, each clipped to p.
    const IntRect work{std::max(clipped.left - R, 0), std::max(clipped.top - R, 0), std::min(clipped.right + R, p.width),
                       std::min(clipped.bottom + R, p.height)};
    const int work_width = work.right - work.left, work_height = work.bottom - work.top;
    const int width = clipped.right - clipped.left, height = clipped.bottom - clipped.top;

    CImageDataInfo horizontal[2];
    {
        // a and b live only in this block, so their memory is released before the output images
        // are created.
        CImageDataInfo a, b;
        if (!a.Create(work_width, work_height, 1, 4) || !b.Create(work_width, work_height, 1, 4)) return false;
        if (!ComputeGuidedFilterCoefficients(a, b, p, I, work.left, work.top, R)) return false;
        for (CImageDataInfo& h : horizontal)
            if (!h.Create(width, work_height, 1, 4)) return false;
        // The row pass drops the side margins but keeps all work rows, which the column pass still
        // needs for its vertical windows.
        FloatMeanContext rows{{&a, &b}, {&horizontal[0], &horizontal[1]}, clipped.left - work.left, R};
        if (!ParallelRows(FloatMeans<true>, true, horizontal[0], &rows, nullptr, nullptr)) return false;
    }
    if (!mean_a.Create(width, height, 1, 4) || !mean_b.Create(width, height, 1, 4)) return false;
    FloatMeanContext columns{{&horizontal[0], &horizontal[1]}, {&mean_a, &mean_b}, clipped.top - work.top, R};
    return ParallelRows(FloatMeans<false>, false, mean_a, &columns, nullptr, nullptr);
}

}  // namespace ImageProcess
