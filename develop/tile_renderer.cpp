// The tile renderer: margins, the stage rectangles R1..R4 and the stages in
// order (luminance, tone, noise reduction, defringe, sharpening blur,
// composite, grain).
#include "develop/tile_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "develop/composite_stage.h"
#include "develop/defringe.h"
#include "develop/develop_normalize.h"
#include "develop/film_grain.h"
#include "develop/luminance_reuse.h"
#include "develop/luminance_stage.h"
#include "develop/noise_reduction.h"
#include "develop/tone_stage.h"
#include "imageprocess/blur.h"
#include "imageprocess/copy_blend.h"
#include "imageprocess/startup.h"

namespace ImageProcess {
namespace {

int CeilToInt(double v) { return static_cast<int>(std::ceil(v)); }

// The pixels a Gaussian blur of that radius reads around its rectangle: the
// blur holds its narrowest filter at a reach of two pixels.
int BlurReach(double radius) { return CeilToInt(std::max(radius, 2.0)); }

template <class Test>
bool AnyRecord(const REGION_PARAMS* records, int count, Test test) {
    for (int k = 0; records && k < count; ++k)
        if (test(records[k])) return true;
    return false;
}

// The block's origin as the caller passed it, put back on every exit, and the
// sharpening blur's address, which must not outlive the render.
class BlockGuard {
public:
    explicit BlockGuard(DEVELOP_PARAMS& params) : params_(params), x_(params.origin_x), y_(params.origin_y) {}
    ~BlockGuard() {
        params_.origin_x = x_;
        params_.origin_y = y_;
        params_.blurred_pixels = nullptr;
    }
    BlockGuard(const BlockGuard&) = delete;
    BlockGuard& operator=(const BlockGuard&) = delete;

private:
    DEVELOP_PARAMS& params_;
    int x_, y_;
};

IntRect Grow(const IntRect& tile, int margin, int width, int height) {
    IntRect r;
    r.Intersect(IntRect{tile.left - margin, tile.top - margin, tile.right + margin, tile.bottom + margin},
                IntRect{0, 0, width, height});
    return r;
}

// 8-bit buffers are defringed as their 16-bit equivalents (x 257), and the
// result rounded back.
bool CopyDepth(CImageDataInfo& target, const CImageDataInfo& source, int bytes_per_channel) {
    if (!target.Create(source.width, source.height, source.channels, bytes_per_channel)) return false;
    const int64_t samples = int64_t(source.width) * source.channels;
    for (int y = 0; y < source.height; ++y) {
        const unsigned char* in = source.GetPixels() + int64_t(y) * source.stride;
        unsigned char* out = target.GetPixels() + int64_t(y) * target.stride;
        for (int64_t i = 0; i < samples; ++i) {
            if (bytes_per_channel == 2)
                reinterpret_cast<uint16_t*>(out)[i] = static_cast<uint16_t>(in[i] * 257);
            else
                out[i] =
                    static_cast<uint8_t>((reinterpret_cast<const uint16_t*>(in)[i] * 255u + 32767u) / 65535u);
        }
    }
    return true;
}

// Defringe of `rect` (in U's coordinates) of U into B3, then the blend of the
// filtered pixels back by the records' defringe weights.
bool DefringeStage(CImageDataInfo& b3, const CImageDataInfo& u, const IntRect& rect,
                   const COMPOSITE_CONTEXT& context, StepNotifier notifier, ProgressCallback progress) {
    auto notify = [&] {
        if (notifier) notifier();
    };
    const bool eight = u.bytes_per_channel == 1;
    CImageDataInfo wide;
    if (eight && !CopyDepth(wide, u, 2)) return false;
    const CImageDataInfo& input = eight ? wide : u;
    CImageDataInfo filtered;
    CImageDataInfo& out = eight ? filtered : b3;
    if (!ApplyDefringe(out, input, rect, context.params->defringe_threshold, progress)) return false;
    notify();
    if (!ParallelRowsPair(DefringeBlendRows, true, out, input, rect.left, rect.top,
                          const_cast<COMPOSITE_CONTEXT*>(&context), nullptr, 0, 0, progress))
        return false;
    notify();
    return !eight || CopyDepth(b3, filtered, 1);
}

bool Render(const CImageDataInfo& source, CImageDataInfo& target, int x, int y, DEVELOP_PARAMS& params,
            REGION_PARAMS* records, int count, StepNotifier notifier, ProgressCallback progress) {
    auto notify = [&] {
        if (notifier) notifier();
    };
    const bool sixteen = target.bytes_per_channel == 2;
    sixteen ? NormalizeDevelopParams16(&params) : NormalizeDevelopParams8(&params);
    params.blurred_pixels = nullptr;
    const int w = source.width, h = source.height;
    const IntRect tile{x, y, x + target.width, y + target.height};
    const int m1 = ComputeStageMargin(w, h, 254, &params, records, count);
    const int m2 = ComputeStageMargin(w, h, 252, &params, records, count);
    const int m3 = ComputeStageMargin(w, h, 248, &params, records, count);
    const int m4 = ComputeStageMargin(w, h, 240, &params, records, count);
    IntRect r1 = Grow(tile, m1, w, h), r2 = Grow(tile, m2, w, h);
    const IntRect r3 = Grow(tile, m3, w, h), r4 = Grow(tile, m4, w, h);
    if (m3 < m2) {
        // Defringe searches its edges on a half-resolution grid of the buffer
        // it reads; that buffer starts on even source coordinates so that every
        // tile uses the grid of the whole image.
        for (IntRect* r : {&r1, &r2}) {
            r->left &= ~1;
            r->top &= ~1;
        }
    }
    if (r4.right <= r4.left || r4.bottom <= r4.top) return false;

    // Local luminance and tone: B1 over R1.
    CImageDataInfo luminance;
    if (!ComputeMultiScaleLuminanceReusing(luminance, source, &r1, progress)) return false;
    notify();
    CImageDataInfo b1;
    if (!b1.Create(r1.right - r1.left, r1.bottom - r1.top, source.channels, source.bytes_per_channel))
        return false;
    TONE_STAGE_CONTEXT tone{&params, records, count, &luminance};
    if (!ParallelRowsPair(source.bytes_per_channel == 2 ? ToneRows16 : ToneRows8, true, b1, source, r1.left,
                          r1.top, &tone, nullptr, 0, 0, nullptr))
        return false;
    luminance.Empty();
    params.origin_x = r1.left;
    params.origin_y = r1.top;
    notify();
    CImageDataInfo u;
    u.Swap(b1);

    // Noise reduction: B2 over R2.
    if (m2 < m1) {
        CImageDataInfo b2;
        if (!b2.Create(r2.right - r2.left, r2.bottom - r2.top, u.channels, u.bytes_per_channel) ||
            !ReduceNoise(b2, u, &params, records, count, r2.left - params.origin_x, r2.top - params.origin_y,
                         notifier, progress))
            return false;
        params.origin_x = r2.left;
        params.origin_y = r2.top;
        notify();
        u.Swap(b2);
    }

    // Defringe: B3 over R3.
    if (m3 < m2) {
        const IntRect inside{r3.left - params.origin_x, r3.top - params.origin_y, r3.right - params.origin_x,
                             r3.bottom - params.origin_y};
        if (inside.left < 0 || inside.top < 0 || inside.right > u.width || inside.bottom > u.height)
            return false;
        const COMPOSITE_CONTEXT context{&params, records, count, params.origin_x, params.origin_y};
        CImageDataInfo b3;
        if (!DefringeStage(b3, u, inside, context, notifier, progress)) return false;
        params.origin_x = r3.left;
        params.origin_y = r3.top;
        notify();
        u.Swap(b3);
    }

    // The sharpening blur over R4, made once for the first record that sharpens.
    const int offset_x = r4.left - params.origin_x, offset_y = r4.top - params.origin_y;
    CImageDataInfo blurred;
    if (AnyRecord(records, count, [](const REGION_PARAMS& r) { return r.sharpen > 0.0f; })) {
        if (!blurred.Create(r4.right - r4.left, r4.bottom - r4.top, target.channels, target.bytes_per_channel) ||
            !GaussianBlur(u, blurred, offset_x, offset_y, params.sharpen_radius * params.scale, progress))
            return false;
        params.blurred_pixels = blurred.GetPixels();
        notify();
    }

    // Composite into the target, or into a buffer over R4 when grain follows.
    CImageDataInfo grain_input;
    CImageDataInfo* output = &target;
    if (params.grain_amount >= 1) {
        // Pixels the composite leaves alone (no record weight there) keep the
        // developed pixel rather than whatever the new buffer held.
        if (!grain_input.Create(r4.right - r4.left, r4.bottom - r4.top, source.channels,
                                source.bytes_per_channel) ||
            !CopyImageRect(u, grain_input, 0, 0, offset_x, offset_y, grain_input.width, grain_input.height))
            return false;
        output = &grain_input;
    }
    auto* composite = sixteen ? CompositeDevelop16 : CompositeDevelop8;
    if (!composite(output->width, output->height, output->channels, output->stride, output->GetPixels(),
                   u.width, u.height, u.stride, u.GetPixels(), &params, records, count, params.origin_x,
                   params.origin_y, offset_x, offset_y, progress))
        return false;
    if (params.grain_amount > 0) {
        if (!ApplyFilmGrain(target, grain_input, params.full_width, params.full_height, r4.left, r4.top,
                            x - r4.left, y - r4.top, params.scale, params.grain_amount, params.grain_size,
                            params.grain_roughness, progress))
            return false;
        notify();
    }
    return true;
}

}  // namespace

int ComputeStageMargin(int width, int height, int stages, const DEVELOP_PARAMS* params,
                       const REGION_PARAMS* records, int count) {
    if (!params) return 0;
    const DEVELOP_PARAMS& p = *params;
    int margin = 0;
    if (stages & DEVELOP_STAGE_LUMINANCE) margin += CeilToInt(LuminanceRadius(width, height));
    if ((stages & DEVELOP_STAGE_DENOISE) &&
        AnyRecord(records, count, [](const REGION_PARAMS& r) { return r.denoise != 0; })) {
        const int luma = p.nr_luma_threshold > 0 ? CeilToInt(p.nr_luma_radius * p.scale) : 0;
        const int chroma = p.nr_chroma_threshold > 0 ? CeilToInt(p.nr_chroma_radius * p.scale) : 0;
        margin += std::max(luma, chroma);
    }
    if ((stages & DEVELOP_STAGE_DEFRINGE) &&
        AnyRecord(records, count, [](const REGION_PARAMS& r) { return r.defringe != 0; }))
        margin += 2 * CeilToInt(0.5 / std::max(p.defringe_threshold, 0.01)) + 4;
    if (stages & DEVELOP_STAGE_SHARPEN) {
        int sharpen = 0, disc = -1;
        for (int k = 0; records && k < count; ++k) {
            if (records[k].sharpen > 0.0f) sharpen = BlurReach(p.sharpen_radius * p.scale);
            if (records[k].sharpen < 0.0f)
                disc = std::max(disc, DiscKernelIndex(records[k].sharpen, p.scale));
        }
        // A tiny negative amount gives index -1: no disc, no margin.
        const DISC_KERNEL* kernel = disc >= 0 ? GetDiscKernel(disc) : nullptr;
        margin += std::max(sharpen, kernel ? kernel->half_width : 0);
    }
    if ((stages & DEVELOP_STAGE_GRAIN) && p.grain_amount > 0 && p.grain_size > 0)
        margin +=
            BlurReach(std::max(p.full_width, p.full_height) * 0.001 * p.grain_amount * 0.0001 * p.grain_size);
    return margin;
}

bool RenderDevelopTile(const CImageDataInfo& source, CImageDataInfo& target, int x, int y,
                       DEVELOP_PARAMS* params, REGION_PARAMS* records, int count, StepNotifier notifier,
                       ProgressCallback progress) {
    if (!source.IsValid(true) || !target.IsValid(true) || !params || (records == nullptr) != (count <= 0))
        return false;
    if (source.channels < 3 || (source.bytes_per_channel != 1 && source.bytes_per_channel != 2)) return false;
    // The stages hand buffers of the source's format to the target's variants:
    // a target of another format would be read and written as what it is not.
    if (target.channels != source.channels || target.bytes_per_channel != source.bytes_per_channel)
        return false;
    BlockGuard guard(*params);
    // Pixels differ in cost (masks, the vignetting's ring, dehaze): every stage
    // spreads its rows over the threads as they come free.
    const BalancedBands balanced;
    try {
        return Render(source, target, x, y, *params, records, count, notifier, progress);
    } catch (...) {
        return false;
    }
}

}  // namespace ImageProcess
