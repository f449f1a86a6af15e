// Guided filter coefficients and their means. Integer partial means keep the
// products divided by the full scale so that they fit 16 bits; only the
// coefficients and their means are float.
#include "develop/guided_filter.h"

#include <algorithm>
#include <cstdint>

#include "develop/sliding_window.h"
#include "imageprocess/row_executor.h"

namespace ImageProcess {
namespace {

bool IsPlane(const CImageDataInfo& image) {
    return image.IsValid(true) && image.channels == 1 &&
           (image.bytes_per_channel == 1 || image.bytes_per_channel == 2);
}

bool IsFloatPlane(const CImageDataInfo& image, int width, int height) {
    return image.IsValid(true) && image.channels == 1 && image.bytes_per_channel == 4 &&
           image.width == width && image.height == height;
}

// No window holds more samples than the longer side, so larger radii change nothing.
int EffectiveRadius(int R, const CImageDataInfo& p) { return std::min(std::max(R, 1), std::max(p.width, p.height)); }

// ---------------------------------------------------------------- coefficients

struct CoefficientContext {
    const CImageDataInfo* p = nullptr;
    const CImageDataInfo* I = nullptr;
    CImageDataInfo* partial[4] = {};  // means of I p / F, p, I, I^2 / F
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
    constexpr uint64_t F = sizeof(T) == 2 ? 65535 : 255;
    for (int j = band->top; j < band->bottom; ++j) {
        const T* p = PlaneRow<const T>(*c.p, c.temp.top + j);
        const T* guide = PlaneRow<const T>(*c.I, c.temp.top + j);
        T* out[4];
        for (int k = 0; k < 4; ++k) out[k] = PlaneRow<T>(*c.partial[k], j) - c.temp.left;
        // Products of two samples fit 32 bits, their sums need 64.
        uint64_t ip = 0, ii = 0, sp = 0, si = 0;
        SlideWindow(
            c.p->width, c.temp.left, c.temp.right, c.R,
            [&](int k) {
                ip += uint32_t(guide[k]) * p[k], ii += uint32_t(guide[k]) * guide[k];
                sp += p[k], si += guide[k];
            },
            [&](int k) {
                ip -= uint32_t(guide[k]) * p[k], ii -= uint32_t(guide[k]) * guide[k];
                sp -= p[k], si -= guide[k];
            },
            [&](int i, uint64_t n) {
                out[0][i] = T(ip / n / F);
                out[1][i] = T(sp / n);
                out[2][i] = T(si / n);
                out[3][i] = T(ii / n / F);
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
    const float epsilon = sizeof(T) == 2 ? 655.35f : 2.55f;
    const int rows = c.temp.bottom - c.temp.top;
    const int first = c.work.top - c.temp.top, last = c.work.bottom - c.temp.top;
    uint64_t sum[4][kColumnStrip];
    for (int strip = band->left; strip < band->right; strip += kColumnStrip) {
        const int columns = std::min(kColumnStrip, band->right - strip);
        const int column0 = c.work.left + strip - c.temp.left;  // in the partial images
        std::fill(&sum[0][0], &sum[0][0] + 4 * kColumnStrip, uint64_t(0));
        SlideWindow(
            rows, first, last, c.R,
            [&](int k) {
                for (int m = 0; m < 4; ++m) {
                    const T* row = PlaneRow<const T>(*c.partial[m], k) + column0;
                    for (int x = 0; x < columns; ++x) sum[m][x] += row[x];
                }
            },
            [&](int k) {
                for (int m = 0; m < 4; ++m) {
                    const T* row = PlaneRow<const T>(*c.partial[m], k) + column0;
                    for (int x = 0; x < columns; ++x) sum[m][x] -= row[x];
                }
            },
            [&](int i, uint64_t n) {
                float* a_row = PlaneRow<float>(*c.a, i - first) + strip;
                float* b_row = PlaneRow<float>(*c.b, i - first) + strip;
                for (int x = 0; x < columns; ++x) {
                    const uint32_t G = uint32_t(sum[0][x] / n), H = uint32_t(sum[1][x] / n);
                    const uint32_t M = uint32_t(sum[2][x] / n), J = uint32_t(sum[3][x] / n);
                    const float variance = float(int32_t(J) - int32_t(M * M / F));
                    const float a = (float(G) - float(H * M) / float(F)) / (variance + epsilon);
                    a_row[x] = a;
                    b_row[x] = (float(H) - float(M) * a) / float(F);
                }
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
    FloatWindowMeans<rows>(c.in, c.out, rows ? c.in[0]->width : c.in[0]->height, c.first,
                           rows ? c.out[0]->width : c.out[0]->height, rows ? band->top : band->left,
                           rows ? band->bottom : band->right, c.R);
    return true;
}

}  // namespace

bool ComputeGuidedFilterCoefficients(CImageDataInfo& a, CImageDataInfo& b, const CImageDataInfo& p,
                                     const CImageDataInfo& I, int x, int y, int R) {
    if (!IsPlane(p) || !IsPlane(I) || p.width != I.width || p.height != I.height ||
        p.bytes_per_channel != I.bytes_per_channel)
        return false;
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
        if (!CreateScratch(partial[k], c.temp.right - c.temp.left, c.temp.bottom - c.temp.top, 1, p.bytes_per_channel))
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

bool ComputeGuidedFilterMeans(CImageDataInfo& mean_a, CImageDataInfo& mean_b, const CImageDataInfo& p,
                              const CImageDataInfo& I, const IntRect& rect, int R) {
    if (!IsPlane(p) || !IsPlane(I) || p.width != I.width || p.height != I.height ||
        p.bytes_per_channel != I.bytes_per_channel)
        return false;
    IntRect clipped;
    if (!clipped.Intersect(rect, IntRect{0, 0, p.width, p.height})) return false;
    R = EffectiveRadius(R, p);
    const IntRect work{std::max(clipped.left - R, 0), std::max(clipped.top - R, 0), std::min(clipped.right + R, p.width),
                       std::min(clipped.bottom + R, p.height)};
    const int work_width = work.right - work.left, work_height = work.bottom - work.top;
    const int width = clipped.right - clipped.left, height = clipped.bottom - clipped.top;

    CImageDataInfo horizontal[2];
    {
        CImageDataInfo a, b;
        if (!CreateScratch(a, work_width, work_height, 1, 4) || !CreateScratch(b, work_width, work_height, 1, 4)) return false;
        if (!ComputeGuidedFilterCoefficients(a, b, p, I, work.left, work.top, R)) return false;
        for (CImageDataInfo& h : horizontal)
            if (!CreateScratch(h, width, work_height, 1, 4)) return false;
        FloatMeanContext rows{{&a, &b}, {&horizontal[0], &horizontal[1]}, clipped.left - work.left, R};
        if (!ParallelRows(FloatMeans<true>, true, horizontal[0], &rows, nullptr, nullptr)) return false;
    }
    if (!mean_a.Create(width, height, 1, 4) || !mean_b.Create(width, height, 1, 4)) return false;
    FloatMeanContext columns{{&horizontal[0], &horizontal[1]}, {&mean_a, &mean_b}, clipped.top - work.top, R};
    return ParallelRows(FloatMeans<false>, false, mean_a, &columns, nullptr, nullptr);
}

}  // namespace ImageProcess
