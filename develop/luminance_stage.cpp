// Multi-scale luminance: the luminance plane over the rectangle grown by the
// largest radius, four blurs of it, three edge planes (how much neighbouring
// scales differ, blurred at their own scale), and the per-pixel mix.
#include "develop/luminance_stage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "develop/raw_tone_data.h"
#include "develop/round_even.h"
#include "develop/scratch_image.h"
#include "imageprocess/blur.h"
#include "imageprocess/copy_blend.h"
#include "imageprocess/data_tables.h"
#include "imageprocess/row_executor.h"

double LuminanceRadius(int width, int height) { return std::max(1.0, 0.2 * std::min(width, height)); }

namespace {

using ImageProcess::EncodedLuminance;
using ImageProcess::ProgressCallback;
using ImageProcess::RowAddress;

constexpr int kSteps = 11;

// B0..B3 interleaved into one four-channel image, so that the four planes can
// be freed (the mix later overwrites each pixel's blurs with its output), and
// in the same pass the edge planes W_k = min(65535, 24 |B_k - B_k+1|) for
// k = 0, 1, 2, written over B0..B2 once a pixel's four blurs are read.
struct PackContext {
    CImageDataInfo* blurs;  // B0..B3; W0..W2 afterwards
};

bool PackRows(int, const IntRect* rect, int, int height, int, int, int stride, unsigned char* pixels,
              void* user_data, const CSelectedRegion*, int, int, ProgressCallback) {
    const auto* context = static_cast<const PackContext*>(user_data);
    auto row = [&](int k, int y) {
        const CImageDataInfo& plane = context->blurs[k];
        return reinterpret_cast<uint16_t*>(plane.GetPixels() + int64_t(y) * plane.stride);
    };
    for (int y = rect->top; y < rect->bottom; ++y) {
        uint16_t* out = reinterpret_cast<uint16_t*>(RowAddress(pixels, stride, height, y));
        uint16_t* b[4] = {row(0, y), row(1, y), row(2, y), row(3, y)};
        for (int x = rect->left; x < rect->right; ++x) {
            const int v[4] = {b[0][x], b[1][x], b[2][x], b[3][x]};
            for (int k = 0; k < 4; ++k) out[int64_t(x) * 4 + k] = static_cast<uint16_t>(v[k]);
            for (int k = 0; k < 3; ++k)
                b[k][x] = static_cast<uint16_t>(std::min(65535, 24 * std::abs(v[k] - v[k + 1])));
        }
    }
    return true;
}

struct MixContext {
    const CImageDataInfo* source;    // the pixels' luminance L is read again from here
    const uint16_t* encode;          // data table 3
    IntRect wanted;                  // in the source
    int x, y;                        // the wanted rectangle's position in the planes
    const CImageDataInfo* edges[3];  // W0..W2, blurred
};

inline uint16_t SignedSample(float v) {
    return static_cast<uint16_t>(
        static_cast<int16_t>(ImageProcess::RoundToInt(std::clamp(v, -32768.0f, 32767.0f))));
}

// In place over the packed blurs: each pixel of the wanted rectangle becomes
// (L, base, coarse detail, fine detail).
bool MixRows(int, const IntRect* rect, int, int height, int, int, int stride, unsigned char* pixels,
             void* user_data, const CSelectedRegion*, int, int, ProgressCallback) {
    const auto* c = static_cast<const MixContext*>(user_data);
    const CImageDataInfo& source = *c->source;
    const bool eight = source.bytes_per_channel == 1;
    const int first = std::max(rect->left, c->x),
              last = std::min(rect->right, c->x + c->wanted.right - c->wanted.left);
    const int top = std::max(rect->top, c->y),
              bottom = std::min(rect->bottom, c->y + c->wanted.bottom - c->wanted.top);
    for (int y = top; y < bottom; ++y) {
        uint16_t* p = reinterpret_cast<uint16_t*>(RowAddress(pixels, stride, height, y));
        const unsigned char* source_row =
            RowAddress(source.GetPixels(), source.stride, source.height, y - c->y + c->wanted.top);
        const uint16_t* w[3];
        for (int k = 0; k < 3; ++k)
            w[k] = reinterpret_cast<const uint16_t*>(c->edges[k]->GetPixels() +
                                                     int64_t(y) * c->edges[k]->stride);
        for (int x = first; x < last; ++x) {
            uint16_t* q = p + int64_t(x) * 4;
            const float w0 = w[0][x] / 65535.0f, w1 = w[1][x] / 65535.0f, w2 = w[2][x] / 65535.0f;
            const float b0 = q[0], b1 = q[1], b2 = q[2], b3 = q[3];
            const float base = (((1 - w0) * b0 + w0 * b1) * (1 - w1) + w1 * b2) * (1 - w2) + w2 * b3;
            const float m = ((1 - w1) * b1 + w1 * b2) * (1 - w2) + w2 * b3;
            const float r = (1 - w2) * b2 + w2 * b3;
            const uint16_t l =
                EncodedLuminance(source_row, x - c->x + c->wanted.left, source.channels, eight, c->encode);
            const float d1 = m - base, d2 = r - m, d3 = b3 - r, d4 = float(l) - b3;
            q[LUM_PIXEL] = l;
            q[LUM_BASE] = static_cast<uint16_t>(std::clamp(ImageProcess::RoundToInt(base), 0, 65535));
            q[LUM_COARSE] = SignedSample(d1 + 0.75f * d2 + 0.5f * d3 + 0.25f * d4);
            q[LUM_FINE] = SignedSample(0.25f * d2 + 0.5f * d3 + 0.75f * d4);
        }
    }
    return true;
}

}  // namespace

bool ComputeMultiScaleLuminance(CImageDataInfo& output, const CImageDataInfo& source, const IntRect* rect,
                                ProgressCallback progress) {
    if (!source.IsValid(true) || source.channels < 3 ||
        (source.bytes_per_channel != 1 && source.bytes_per_channel != 2))
        return false;
    IntRect wanted;
    const IntRect whole{0, 0, source.width, source.height};
    if (!wanted.Intersect(rect ? *rect : whole, whole)) return false;
    const double radius = LuminanceRadius(source.width, source.height);
    const double radii[4] = {radius, radius / std::cbrt(100.0), radius / std::cbrt(10000.0), radius / 100.0};
    const int grow = static_cast<int>(std::ceil(radius));
    IntRect extent;
    extent.Intersect(
        IntRect{wanted.left - grow, wanted.top - grow, wanted.right + grow, wanted.bottom + grow}, whole);
    const int width = extent.right - extent.left, height = extent.bottom - extent.top;
    auto report = [&](int step) {
        if (progress) progress(step, kSteps);
    };

    // Memory: the luminance plane lives only for its four blurs (the last in its
    // place), the blurs
    // only until they are packed into one four-channel image, which the mix
    // turns into the output in place; at most eight planes exist at once. Fresh
    // pages cost the kernel's zeroing, so the blurs of each group share one
    // intermediate, and the edge planes take over the blurs' pages.
    CImageDataInfo packed, blurs[4];
    {
        CImageDataInfo plane, scratch;
        if (!ImageProcess::CreateScratchImage(plane, width, height, 1, 2) ||
            !ImageProcess::ParallelRowsPair(ImageProcess::LuminancePlaneRows, true, plane, source,
                                            extent.left, extent.top, nullptr, nullptr, 0, 0, nullptr))
            return false;
        report(1);
        // The last blur is made in place, in the plane's own pages.
        for (int k = 0; k < 4; ++k) {
            if ((k < 3 && !ImageProcess::CreateScratchImage(blurs[k], width, height, 1, 2)) ||
                !ImageProcess::GaussianBlur(plane, k < 3 ? blurs[k] : plane, 0, 0, radii[k], nullptr, &scratch))
                return false;
            report(2 + k);
        }
        blurs[3].Swap(plane);
    }
    PackContext pack{blurs};
    if (!ImageProcess::CreateScratchImage(packed, width, height, 4, 2) ||
        !ImageProcess::ParallelRows(PackRows, true, packed, &pack, nullptr, nullptr))
        return false;
    blurs[3].Empty();
    CImageDataInfo edges[3], scratch;
    for (int k = 0; k < 3; ++k) edges[k].Swap(blurs[k]);
    report(6);
    // Each edge plane blurred (in place) at its own scale; the mix reads the
    // requested rectangle of it.
    for (int k = 0; k < 3; ++k) {
        if (!ImageProcess::GaussianBlur(edges[k], edges[k], 0, 0, radii[k], nullptr, &scratch)) return false;
        report(7 + k);
    }
    scratch.Empty();
    const ImageProcess::DataTables* data = ImageProcess::GetDataTables();
    MixContext mix{&source,
                   data ? data->Get<uint16_t>(ImageProcess::DATA_SLOT_LUMINANCE_ENCODE) : nullptr,
                   wanted,
                   wanted.left - extent.left,
                   wanted.top - extent.top,
                   {&edges[0], &edges[1], &edges[2]}};
    if (!mix.encode || !ImageProcess::ParallelRows(MixRows, true, packed, &mix, nullptr, nullptr))
        return false;
    for (CImageDataInfo& edge : edges) edge.Empty();
    const int out_width = wanted.right - wanted.left, out_height = wanted.bottom - wanted.top;
    if (out_width == width && out_height == height && output.storage == packed.storage) {
        output.Swap(packed);
        return true;
    }
    return ImageProcess::CreateScratchImage(output, out_width, out_height, 4, 2) &&
           ImageProcess::CopyImageRect(packed, output, 0, 0, mix.x, mix.y, out_width, out_height);
}
