// Multi-scale luminance: the luminance plane over the rectangle grown by the
// largest radius, four blurs of it, three edge planes (how much neighbouring
// scales differ, blurred at their own scale), and the per-pixel mix.
#include "develop/luminance_stage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "develop/raw_tone_data.h"
#include "imageprocess/blur.h"
#include "imageprocess/row_executor.h"

double LuminanceRadius(int width, int height) {
    return std::max(1.0, 0.2 * std::min(width, height));
}

namespace {

using ImageProcess::ProgressCallback;
using ImageProcess::RowAddress;

constexpr int kSteps = 11;

struct EdgeContext {
    const CImageDataInfo* finer;
    const CImageDataInfo* coarser;
};

// W = min(65535, 24 |B_k - B_k+1|), over the whole plane.
bool EdgeRows(int, const IntRect* rect, int, int height, int, int, int stride, unsigned char* pixels,
              void* user_data, const CSelectedRegion*, int, int, ProgressCallback) {
    const auto* context = static_cast<const EdgeContext*>(user_data);
    for (int y = rect->top; y < rect->bottom; ++y) {
        uint16_t* out = reinterpret_cast<uint16_t*>(RowAddress(pixels, stride, height, y));
        const uint16_t* a = reinterpret_cast<const uint16_t*>(context->finer->GetPixels() +
                                                              int64_t(y) * context->finer->stride);
        const uint16_t* b = reinterpret_cast<const uint16_t*>(context->coarser->GetPixels() +
                                                              int64_t(y) * context->coarser->stride);
        for (int x = rect->left; x < rect->right; ++x)
            out[x] = static_cast<uint16_t>(std::min(65535, 24 * std::abs(int(a[x]) - int(b[x]))));
    }
    return true;
}

struct MixContext {
    const CImageDataInfo* plane;      // the luminance plane P
    const CImageDataInfo* blurs[4];   // B0..B3
    const CImageDataInfo* edges[3];   // W0..W2, blurred
    int x, y;                         // the output's position in the planes
};

inline uint16_t SignedSample(float v) {
    const long r = std::lrint(std::clamp(v, -32768.0f, 32767.0f));
    return static_cast<uint16_t>(static_cast<int16_t>(r));
}

bool MixRows(int, const IntRect* rect, int, int height, int, int, int stride, unsigned char* pixels,
             void* user_data, const CSelectedRegion*, int, int, ProgressCallback) {
    const auto* c = static_cast<const MixContext*>(user_data);
    auto row_of = [&](const CImageDataInfo* plane, int y) {
        return reinterpret_cast<const uint16_t*>(plane->GetPixels() + int64_t(y + c->y) * plane->stride) +
               c->x;
    };
    for (int y = rect->top; y < rect->bottom; ++y) {
        uint16_t* out = reinterpret_cast<uint16_t*>(RowAddress(pixels, stride, height, y));
        const uint16_t* l = row_of(c->plane, y);
        const uint16_t* b[4] = {row_of(c->blurs[0], y), row_of(c->blurs[1], y), row_of(c->blurs[2], y),
                                row_of(c->blurs[3], y)};
        const uint16_t* w[3] = {row_of(c->edges[0], y), row_of(c->edges[1], y), row_of(c->edges[2], y)};
        for (int x = rect->left; x < rect->right; ++x) {
            const float w0 = w[0][x] / 65535.0f, w1 = w[1][x] / 65535.0f, w2 = w[2][x] / 65535.0f;
            const float b0 = b[0][x], b1 = b[1][x], b2 = b[2][x], b3 = b[3][x];
            const float q = (((1 - w0) * b0 + w0 * b1) * (1 - w1) + w1 * b2) * (1 - w2) + w2 * b3;
            const float m = ((1 - w1) * b1 + w1 * b2) * (1 - w2) + w2 * b3;
            const float r = (1 - w2) * b2 + w2 * b3;
            const float d1 = m - q, d2 = r - m, d3 = b3 - r, d4 = float(l[x]) - b3;
            uint16_t* p = out + int64_t(x) * 4;
            p[LUM_PIXEL] = l[x];
            p[LUM_BASE] = static_cast<uint16_t>(std::clamp(std::lrint(q), 0L, 65535L));
            p[LUM_COARSE] = SignedSample(d1 + 0.75f * d2 + 0.5f * d3 + 0.25f * d4);
            p[LUM_FINE] = SignedSample(0.25f * d2 + 0.5f * d3 + 0.75f * d4);
        }
    }
    return true;
}

}  // namespace

bool ComputeMultiScaleLuminance(CImageDataInfo& output, const CImageDataInfo& source,
                                const IntRect* rect, ProgressCallback progress) {
    if (!source.IsValid(true) || source.channels < 3 ||
        (source.bytes_per_channel != 1 && source.bytes_per_channel != 2))
        return false;
    IntRect wanted;
    const IntRect whole{0, 0, source.width, source.height};
    if (!wanted.Intersect(rect ? *rect : whole, whole)) return false;
    const double radius = LuminanceRadius(source.width, source.height);
    const double radii[4] = {radius, radius / std::cbrt(100.0), radius / std::cbrt(10000.0),
                             radius / 100.0};
    const int grow = static_cast<int>(std::ceil(radius));
    IntRect extent;
    extent.Intersect(IntRect{wanted.left - grow, wanted.top - grow, wanted.right + grow,
                             wanted.bottom + grow},
                     whole);
    const int width = extent.right - extent.left, height = extent.bottom - extent.top;
    auto report = [&](int step) {
        if (progress) progress(step, kSteps);
    };

    CImageDataInfo plane(width, height, 1, 2, IMAGE_STORAGE_BUFFER);
    if (!plane.IsValid(true) ||
        !ImageProcess::ParallelRowsPair(ImageProcess::LuminancePlaneRows, true, plane, source,
                                        extent.left, extent.top, nullptr, nullptr, 0, 0, nullptr))
        return false;
    report(1);
    CImageDataInfo blurs[4];
    for (int k = 0; k < 4; ++k) {
        if (!blurs[k].Create(width, height, 1, 2) ||
            !ImageProcess::GaussianBlur(plane, blurs[k], 0, 0, radii[k], nullptr))
            return false;
        report(2 + k);
    }
    CImageDataInfo edges[3];
    for (int k = 0; k < 3; ++k) {
        EdgeContext context{&blurs[k], &blurs[k + 1]};
        if (!edges[k].Create(width, height, 1, 2) ||
            !ImageProcess::ParallelRows(EdgeRows, true, edges[k], &context, nullptr, nullptr))
            return false;
    }
    report(6);
    // Each edge plane blurred (in place) at its own scale; the mix reads the
    // requested rectangle of it.
    for (int k = 0; k < 3; ++k) {
        if (!ImageProcess::GaussianBlur(edges[k], edges[k], 0, 0, radii[k], nullptr)) return false;
        report(7 + k);
    }
    MixContext mix{&plane, {&blurs[0], &blurs[1], &blurs[2], &blurs[3]},
                   {&edges[0], &edges[1], &edges[2]}, wanted.left - extent.left,
                   wanted.top - extent.top};
    if (!output.Create(wanted.right - wanted.left, wanted.bottom - wanted.top, 4, 2)) return false;
    return ImageProcess::ParallelRows(MixRows, true, output, &mix, nullptr, nullptr);
}
