// Composite rows and the defringe blend: per-pixel record blending, disc blur
// or luminance unsharp mask, the colour pipeline, the total-weight blend and
// the mask overlay. Pixels that need nothing beyond the unsharp mask, dehaze
// and vibrance go through the lane kernels (composite_lanes.h) where the processor
// has them; the per-pixel steps here stay the reference for their bits.
#include "develop/composite_stage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "develop/composite_lanes.h"
#include "develop/composite_pixel.h"
#include "develop/round_even.h"
#include "imageprocess/copy_blend.h"
#include "imageprocess/cpu_features.h"
#include "imageprocess/startup.h"

namespace ImageProcess {

int DiscKernelIndex(float sharpen, double scale) {
    const double k = std::nearbyint(1000.0 * sharpen);
    const int index = static_cast<int>(-std::nearbyint((k + 1.0) * scale));
    return std::min(index, kDiscKernelCount - 1);
}

// The blur reaches the stage as a bare pointer, so its row size is worked out again here and must
// agree with how that image was created. 100 pixels of 3 x 2 bytes need 594 + 32 = 626 bytes,
// rounded up to 640.
int CreatedImageStride(int width, int channels, int bytes_per_channel) {
    const int64_t bytes = int64_t(width - 1) * channels * bytes_per_channel + 32;
    return static_cast<int>((bytes + 31) / 32 * 32);
}

namespace {

// The records blended at one source position.
struct CompositeBlend {
    int count = 0;             // records (0: the pixel stays as it is)
    unsigned int total = 0;    // min(sum of the applied weights, 65535)
    unsigned int overlay = 0;  // weight of the record shown as an overlay
    REGION_PARAMS record;      // sharpen, dehaze, vibrance, colour offsets and derived fields
};

// Adds up what the records ask for at one full-image position. The sums are divided by 65535, not
// by the total weight, so overlapping records add: two at full weight with dehaze 700 and 600
// reach 1300 and are limited to 1000.
void BlendComposite(const COMPOSITE_CONTEXT& c, int x, int y, CompositeBlend& out) {
    out.count = c.count;
    out.overlay = 0;
    float sharpen = 0.0f;
    int64_t dehaze = 0, vibrance = 0, offsets[3] = {}, total = 0;
    for (int k = 0; k < c.count; ++k) {
        const REGION_PARAMS& r = c.records[k];
        const unsigned int w = RegionWeight(r, x, y);
        // A record shown as an overlay gives its weight to the display and has no effect on the
        // colours; with several, the last one counts. An inverted overlay record is treated as a
        // normal adjustment.
        if (r.overlay && !r.invert) {
            out.overlay = w;
            continue;
        }
        if (!w) continue;
        total += w;
        sharpen += w / 65535.0f * r.sharpen;
        dehaze += int64_t(w) * r.dehaze;
        vibrance += int64_t(w) * r.vibrance;
        // Without opacity a record's stored offsets are ignored, while its other settings still
        // count.
        if (r.color_opacity > 0)
            for (int i = 0; i < 3; ++i) offsets[i] += int64_t(w) * r.color_offset[i];
    }
    // The sum can exceed full weight where records overlap. It is capped because WriteWeighted
    // uses 65535 - total as the share of the old output.
    out.total = static_cast<unsigned int>(std::min<int64_t>(total, 65535));
    REGION_PARAMS& b = out.record;
    b.sharpen = std::clamp(sharpen, -1.0f, 1.0f);
    b.dehaze = static_cast<int>(std::clamp<int64_t>(dehaze / 65535, -1000, 1000));
    b.dehaze_rest = b.dehaze ? 65535 - std::abs(b.dehaze) : 0;
    b.vibrance = static_cast<int>(std::clamp<int64_t>(vibrance / 65535, -65535, 65535));
    for (int i = 0; i < 3; ++i) b.color_offset[i] = static_cast<int>(offsets[i] / 65535);
    // Zero for a negative setting, which means disc blur and takes another branch in Pixel.
    b.sharpen_gain = b.sharpen > 0.0f ? 3.0f * b.sharpen : 0.0f;
}

// What differs between the two sample sizes, so that the band code is written once. The sharpening
// limit is about an eighth of the full scale in both, and the overlay colour is given as R, G, B.
template <class Sample>
struct Depth;
template <>
struct Depth<uint16_t> {
    static constexpr int kFull = 65535, kSharpenLimit = 8191;
    static constexpr int kOverlay[3] = {49344, 22616, 8996};
    static void Pipeline(int rgb[3], int x, int y, const DEVELOP_PARAMS& p, const REGION_PARAMS& b,
                         const float* haze) {
        CompositePixel16(rgb, x, y, p, b, haze);
    }
};
template <>
struct Depth<uint8_t> {
    static constexpr int kFull = 255, kSharpenLimit = 31;
    static constexpr int kOverlay[3] = {192, 88, 35};
    static void Pipeline(int rgb[3], int x, int y, const DEVELOP_PARAMS& p, const REGION_PARAMS& b,
                         const float* haze) {
        CompositePixel8(rgb, x, y, p, b, haze);
    }
};

// The integer weights of the pipeline's luminance, here for either sample size. They add up to
// 32768, so a grey sample gives its own value and a flat grey area has no difference to sharpen.
inline int Luma601(int r, int g, int b) {
    return static_cast<int>((9798 * int64_t(r) + 19235 * int64_t(g) + 3735 * int64_t(b) + 16384) >> 15);
}

// The sharpening factor of each |luminance difference| up to the limit: a
// smoothstep from the base at 0 to base + threshold at the limit, taken from a
// table as it depends on the block alone.
std::vector<float> SharpenFactors(int limit, const DEVELOP_PARAMS& p) {
    // One entry more than the limit, because a difference equal to the limit is looked up too.
    std::vector<float> factors(limit + 1);
    for (int d = 0; d <= limit; ++d) {
        const float t = d / float(limit);
        // At half the limit s is 0.5, so the factor is the base plus half the threshold setting.
        const float s = (3.0f - 2.0f * t) * t * t;
        factors[d] = s * p.sharpen_threshold + p.sharpen_base;
    }
    return factors;
}

// The pipeline's result written with the total weight W (alpha blended the
// same way from the input), then the overlay.
template <class Sample>
inline void WriteWeighted(Sample* out, const int rgb[3], const Sample* in, int channels, unsigned int total) {
    // Samples are stored B, G, R while `rgb` is R, G, B, hence 2 - i. At partial weight the
    // output's present value is part of the result, so the output must already hold the picture:
    // 1000 with a result of 3000 at weight 32768 becomes 2000.
    const int64_t w = total, keep = 65535 - w;
    for (int i = 0; i < 3; ++i)
        out[2 - i] =
            static_cast<Sample>(total == 65535 ? rgb[i] : (out[2 - i] * keep + rgb[i] * w + 32767) / 65535);
    // Needs no case for full weight: `keep` is 0 then, and the rounded division returns the
    // input's alpha exactly.
    if (channels == 4) out[3] = static_cast<Sample>((out[3] * keep + in[3] * w + 32767) / 65535);
}

template <class Sample>
inline void DrawOverlay(Sample* out, unsigned int overlay) {
    // Weights of 0 and 1 draw nothing, which agrees with the `overlay <= 1` test that lets whole
    // rows use the lanes.
    if (overlay <= 1) return;
    // The overlay covers at most three fifths. At full weight an 8-bit red of 100 becomes 155,
    // from 0.6 x 192 + 0.4 x 100.
    const int64_t n = 3 * int64_t(overlay) / 5;
    for (int i = 0; i < 3; ++i)
        out[2 - i] = static_cast<Sample>((n * Depth<Sample>::kOverlay[i] + out[2 - i] * (65535 - n)) / 65535);
}

// The rows of one band: what stays the same for all its pixels.
template <class Sample>
struct CompositeBand {
    using D = Depth<Sample>;
    // CompositeRows fills this struct by position, so the order of the members matters. The
    // context and the parameters are held by reference and must outlive the band.
    const COMPOSITE_CONTEXT& c;
    const DEVELOP_PARAMS& p;
    int width, height, channels, stride;
    unsigned char* pixels;
    int input_width, input_height, input_stride;
    const unsigned char* input_pixels;
    int offset_x, offset_y;
    const Sample* blurred;
    int blurred_stride;
    bool masked = false;
    // Empty unless there is a blur and pixels may take the per-pixel path; indexed by the size of
    // the luminance difference.
    std::vector<float> sharpen_factors;

    // Takes input coordinates and does not check the column; callers keep it inside the image.
    const Sample* InputAt(int ix, int iy) const {
        return reinterpret_cast<const Sample*>(RowAddress(input_pixels, input_stride, input_height, iy)) +
               int64_t(ix) * channels;
    }
    // The blur is addressed by output position, not input position, as its rows have the width of
    // the output.
    const Sample* BlurredAt(int x, int y) const {
        return reinterpret_cast<const Sample*>(reinterpret_cast<const unsigned char*>(blurred) +
                                               int64_t(y) * blurred_stride) +
               int64_t(x) * channels;
    }
    // A positive setting without a blur image leaves the pixel unsharpened instead of reading a
    // null pointer.
    bool Sharpens(const REGION_PARAMS& b) const { return b.sharpen > 0.0f && blurred; }

    // Output pixel (x, y) at input position (ix, iy), one step after the other;
    // `haze` is its dehaze pair when the row's were sampled.
    void Pixel(Sample* out, int x, int y, int ix, int iy, const CompositeBlend& blend, const float* haze) const {
        // Masks, vignette and dehaze maps are laid out on the full image, so the pipeline gets the
        // full-image position and not the one within this band.
        const int sx = c.origin_x + ix, sy = c.origin_y + iy;
        const REGION_PARAMS& b = blend.record;
        // With no weight the output pixel keeps its value, but the overlay below is still drawn.
        if (blend.total) {
            const Sample* in = InputAt(ix, iy);
            int rgb[3] = {in[2], in[1], in[0]};
            if (b.sharpen < 0.0f) {
                // A negative index or a missing kernel leaves the input pixel unblurred, and the
                // pipeline still runs on it.
                const int index = DiscKernelIndex(b.sharpen, p.scale);
                if (const DISC_KERNEL* kernel = index >= 0 ? GetDiscKernel(index) : nullptr) {
                    int64_t sum[3] = {}, weights = 0;
                    for (int ky = 0; ky < kernel->height; ++ky) {
                        const int yy = iy + ky - kernel->half_height;
                        // Positions outside the input are left out and the sum is divided by the
                        // weights actually used, so the picture does not darken towards its edges.
                        if (yy < 0 || yy >= input_height) continue;
                        for (int kx = 0; kx < kernel->width; ++kx) {
                            const int xx = ix + kx - kernel->half_width;
                            const int w = kernel->weights[ky * kernel->width + kx];
                            if (xx < 0 || xx >= input_width || w <= 0) continue;
                            const Sample* q = InputAt(xx, yy);
                            for (int i = 0; i < 3; ++i) sum[i] += int64_t(w) * q[2 - i];
                            weights += w;
                        }
                    }
                    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<int>(sum[i] / weights);
                }
            } else if (Sharpens(b)) {
                const Sample* q = BlurredAt(x, y);
                // The limit holds strong edges back and also keeps the table index in range.
                const int d = std::clamp(Luma601(rgb[0], rgb[1], rgb[2]) - Luma601(q[2], q[1], q[0]),
                                         -D::kSharpenLimit, int(D::kSharpenLimit));
                // One step, from the luminance alone, is added to all three channels, so their
                // differences stay as they are until a channel is clamped. A difference of 100
                // with factor 0.5 and gain 1.5 adds 75.
                const int step = RoundToInt(d * sharpen_factors[std::abs(d)] * b.sharpen_gain);
                for (int& v : rgb) v = std::clamp(v + step, 0, int(D::kFull));
            }
            D::Pipeline(rgb, sx, sy, p, b, haze);
            WriteWeighted(out, rgb, in, channels, blend.total);
        }
        DrawOverlay(out, blend.overlay);
    }
};

// The lanes of one chunk of pixels.
struct LaneChunk {
    // A multiple of kCompositeLaneGroup, so that Pad, which stops at the next group boundary,
    // cannot run past the arrays.
    static constexpr int kSize = 256;
    // Aligned to 64 bytes, the width of an AVX-512 vector.
    alignas(64) int32_t r[kSize], g[kSize], b[kSize], luma[kSize], vibrance[kSize], dehaze[kSize];
    alignas(64) float gain[kSize], haze[2 * kSize];
    // The order follows the members of COMPOSITE_LANE_PIXELS; a swap of two int32_t arrays would
    // still compile.
    COMPOSITE_LANE_PIXELS Arrays() { return {r, g, b, luma, gain, vibrance, dehaze, haze}; }
    // Whole groups hold defined values.
    void Pad(int n) {
        // 20 pixels are filled up to 32, and a full group needs nothing. The zeros ask for no
        // sharpening, vibrance or dehaze.
        for (int i = n; i % kCompositeLaneGroup; ++i) {
            r[i] = g[i] = b[i] = luma[i] = vibrance[i] = dehaze[i] = 0;
            gain[i] = haze[2 * i] = haze[2 * i + 1] = 0.0f;
        }
    }
};

// With masks the blend changes from pixel to pixel: the pixels the lanes take
// (unsharp mask, dehaze and vibrance, nothing else) are gathered into chunks, their
// results written back with their total weight and overlay; every other pixel
// takes the per-pixel path.
template <class Sample>
void MaskedRowOnLanes(const CompositeBand<Sample>& band, const COMPOSITE_LANE_KERNELS& lanes,
                      const COMPOSITE_LANES& settings, int y, int x0, int x1, const float* haze,
                      CompositeBlend& blend) {
    LaneChunk chunk;
    // The gathered pixels need not be neighbours, so each lane remembers its column, total weight
    // and overlay for writing back.
    int at[LaneChunk::kSize];
    unsigned int total[LaneChunk::kSize], overlay[LaneChunk::kSize];
    const COMPOSITE_LANE_PIXELS arrays = chunk.Arrays();
    const int channels = band.channels, iy = y + band.offset_y;
    Sample* out_row = reinterpret_cast<Sample*>(RowAddress(band.pixels, band.stride, band.height, y));
    const Sample* in_row = band.InputAt(0, iy);
    // The inner loop moves `start` on; each pass collects up to 256 pixels for the lanes, however
    // many others it handles on the way.
    for (int start = x0; start < x1;) {
        int n = 0;
        for (; start < x1 && n < LaneChunk::kSize; ++start) {
            const int ix = start + band.offset_x;
            BlendComposite(band.c, band.c.origin_x + ix, band.c.origin_y + iy, blend);
            const REGION_PARAMS& rec = blend.record;
            const float* pair = haze ? haze + 2 * int64_t(start - x0) : nullptr;
            // Pixels without weight go to Pixel too, as they may still carry an overlay. Handling
            // them at once, ahead of the gathered ones, does no harm: each pixel writes its own
            // output alone.
            if (!blend.total || rec.sharpen < 0.0f || !CompositeLanesTake(band.p, rec, pair != nullptr)) {
                band.Pixel(out_row + int64_t(start) * channels, start, y, ix, iy, blend, pair);
                continue;
            }
            const Sample* in = in_row + int64_t(ix) * channels;
            chunk.r[n] = in[2];
            chunk.g[n] = in[1];
            chunk.b[n] = in[0];
            const bool sharpens = band.Sharpens(rec);
            chunk.gain[n] = sharpens ? rec.sharpen_gain : 0.0f;
            // Without sharpening the blur may not exist, so it is not read; the gain and luma
            // lanes still get defined values.
            const Sample* q = sharpens ? band.BlurredAt(start, y) : nullptr;
            chunk.luma[n] = q ? Luma601(q[2], q[1], q[0]) : 0;
            chunk.vibrance[n] = rec.vibrance;
            // The maps may be absent though the record asks for dehaze; the lane then gets 0.
            // Where the step does act, CompositeLanesTake has already required the pair, so `pair`
            // is not null here.
            const bool dehazes = CompositeDehazes(band.p, rec);
            chunk.dehaze[n] = dehazes ? rec.dehaze : 0;
            chunk.haze[2 * n] = dehazes ? pair[0] : 0.0f;
            chunk.haze[2 * n + 1] = dehazes ? pair[1] : 0.0f;
            total[n] = blend.total;
            overlay[n] = blend.overlay;
            at[n++] = start;
        }
        // Happens when the rest of the row went through Pixel; the outer loop then ends.
        if (!n) continue;
        chunk.Pad(n);
        lanes.pixels(settings, n, arrays);
        for (int i = 0; i < n; ++i) {
            Sample* out = out_row + int64_t(at[i]) * channels;
            const int rgb[3] = {chunk.r[i], chunk.g[i], chunk.b[i]};
            // The lanes return the pipeline's result at full strength. The pixel's total weight is
            // applied here, just as Pixel does, and the overlay goes on top.
            WriteWeighted(out, rgb, in_row + int64_t(at[i] + band.offset_x) * channels, channels, total[i]);
            DrawOverlay(out, overlay[i]);
        }
    }
}

// Leaves out the same overlay records as BlendComposite, so the maps are not sampled for a setting
// that would not be blended.
bool AnyDehaze(const COMPOSITE_CONTEXT& c) {
    for (int k = 0; k < c.count; ++k)
        if (c.records[k].dehaze != 0 && !(c.records[k].overlay && !c.records[k].invert)) return true;
    return false;
}

// Each row takes one of three routes: gathered pixels on the lanes when there are masks, whole
// runs when one blend fits the lanes, or Pixel for every position. The choice changes the speed
// and is not meant to change a bit of the result.
template <class Sample>
bool CompositeRows(const IntRect* rect, int width, int height, int channels, int stride,
                   unsigned char* pixels, int input_width, int input_height, int input_stride,
                   const unsigned char* input_pixels, int offset_x, int offset_y, const COMPOSITE_CONTEXT& c,
                   ProgressCallback progress) {
    using D = Depth<Sample>;
    const DEVELOP_PARAMS& p = *c.params;
    CompositeBand<Sample> band{c, p, width, height, channels, stride, pixels, input_width, input_height,
                               input_stride, input_pixels, offset_x, offset_y,
                               static_cast<const Sample*>(p.blurred_pixels),
                               CreatedImageStride(width, channels, sizeof(Sample)), false, {}};
    for (int k = 0; k < c.count; ++k) band.masked |= c.records[k].mask != nullptr;
    CompositeBlend blend;
    // Without masks one blend, taken at (0, 0), serves every pixel; with masks it is worked out
    // again at each position.
    if (!band.masked) BlendComposite(c, 0, 0, blend);
    const COMPOSITE_LANE_KERNELS* lanes = c.count > 0 ? PickCompositeLanes() : nullptr;
    COMPOSITE_LANES settings;
    settings.sharpen_limit = band.blurred ? D::kSharpenLimit : 0;
    settings.sharpen_threshold = p.sharpen_threshold;
    settings.sharpen_base = p.sharpen_base;
    settings.full = D::kFull;
    settings.eight = sizeof(Sample) == 1;
    // The result can be ignored: CompositeLanesTake repeats the range test before a dehazed pixel
    // reaches the lanes.
    CompositeHazeLight(p, settings.haze_light);
    // Columns whose input position lies outside the input are cut off and keep their output. With
    // offset -10, an input 100 wide and a rectangle 0..200, columns 10 to 109 are processed.
    const int x0 = std::max(rect->left, -offset_x), x1 = std::min(rect->right, input_width - offset_x);
    const int rows = rect->bottom - rect->top;
    // The dehaze maps are sampled a row at a time where the pixels read them.
    HazeRows haze;
    // The columns are full-image ones, matching the position Pixel passes on. When Prepare fails
    // `dehazes` is false, and acting dehaze stays with the per-pixel path, which reads the maps
    // itself.
    const bool dehazes = (band.masked ? AnyDehaze(c) : blend.record.dehaze != 0) &&
                         haze.Prepare(p, c.origin_x + x0 + offset_x, c.origin_x + x1 + offset_x);
    // Without masks every pixel has the same blend, at full weight or none,
    // and no overlay: when it asks for nothing beyond the lanes' steps, rows
    // go through them whole.
    const bool uniform_lanes = lanes && !band.masked && blend.total == 65535 && blend.overlay <= 1 &&
                               blend.record.sharpen >= 0.0f && CompositeLanesTake(p, blend.record, dehazes);
    // The kernels receive the threshold and base directly, so uniform rows do not need the table.
    // Masked rows do even with lanes, for the pixels handed to Pixel.
    if (band.blurred && !uniform_lanes) band.sharpen_factors = SharpenFactors(D::kSharpenLimit, p);
    COMPOSITE_LANE_RUN run;
    run.channels = channels;
    run.sharpen_gain = blend.record.sharpen_gain;
    run.vibrance = blend.record.vibrance;
    run.dehaze = CompositeDehazes(p, blend.record) ? blend.record.dehaze : 0;
    for (int y = rect->top; y < rect->bottom; ++y) {
        const int iy = y + offset_y;
        // Rows without a matching input row, and all rows when there are no records, keep their
        // output but still count towards the progress.
        if (c.count > 0 && iy >= 0 && iy < input_height) {
            Sample* out_row = reinterpret_cast<Sample*>(RowAddress(pixels, stride, height, y));
            const float* haze_row = dehazes && x0 < x1 ? haze.Row(c.origin_y + iy) : nullptr;
            if (lanes && band.masked) {
                MaskedRowOnLanes(band, *lanes, settings, y, x0, x1, haze_row, blend);
            } else if (uniform_lanes) {
                if (x0 < x1) {
                    // The input, blur, output and haze pointers all refer to column x0; shifting
                    // one of them would pair samples of different pixels.
                    run.input = band.InputAt(x0 + offset_x, iy);
                    run.blurred = band.Sharpens(blend.record) ? band.BlurredAt(x0, y) : nullptr;
                    run.output = out_row + int64_t(x0) * channels;
                    run.haze = run.dehaze ? haze_row : nullptr;
                    run.count = x1 - x0;
                    lanes->run(settings, run);
                }
            } else {
                for (int x = x0; x < x1; ++x) {
                    const int ix = x + offset_x;
                    if (band.masked) BlendComposite(c, c.origin_x + ix, c.origin_y + iy, blend);
                    band.Pixel(out_row + int64_t(x) * channels, x, y, ix, iy, blend,
                               haze_row ? haze_row + 2 * int64_t(x - x0) : nullptr);
                }
            }
        }
        if (progress) progress(y - rect->top + 1, rows);
    }
    return true;
}

// Checks the arguments, prepares the records and hands the rows to the executor, which calls back
// CompositeRows16 or CompositeRows8 with the context as user data.
template <class Sample>
bool CompositeDevelop(int width, int height, int channels, int stride, void* pixels, int input_width,
                      int input_height, int input_stride, const void* input_pixels, DEVELOP_PARAMS* params,
                      REGION_PARAMS* records, int count, int origin_x, int origin_y, int offset_x,
                      int offset_y, ProgressCallback progress) {
    // The records and their count must agree: null with count 0 is accepted and leaves the picture
    // as it is, while a list with a count below 1 is refused. The stride may be negative but not
    // 0.
    if (width <= 0 || height <= 0 || input_width <= 0 || input_height <= 0 ||
        (channels != 3 && channels != 4) || stride == 0 || input_stride == 0 || !pixels || !input_pixels ||
        !params || (!records && count > 0) || (records && count < 1))
        return false;
    // Writes to the caller's records, and so has to be done before the rows are shared out; the
    // row functions then just read them.
    for (int k = 0; k < count; ++k) records[k].PrepareColorTint();
    // Lives on this stack frame, so the executor must have finished with it when the call below
    // returns.
    COMPOSITE_CONTEXT context{params, records, count, origin_x, origin_y};
    PairExecutor* run = sizeof(Sample) == 2 ? ParallelRowsPair16From16 : ParallelRowsPair8From8;
    return run(sizeof(Sample) == 2 ? CompositeRows16 : CompositeRows8, true, width, height, channels, stride,
               pixels, input_width, input_height, channels, input_stride, input_pixels, offset_x, offset_y,
               &context, nullptr, 0, 0, progress);
}

}  // namespace

const COMPOSITE_LANE_KERNELS* PickCompositeLanes() {
    // The wider set is tested first, as a processor that has it would pass the AVX2 test as well.
    if (HasCpuFeature(CPU_FEATURE_AVX512)) return &kCompositeLanesAvx512;
    if (HasCpuFeature(CPU_FEATURE_AVX2)) return &kCompositeLanesAvx2;
    return nullptr;
}

// Adapts the executor's row signature to CompositeRows. The unnamed arguments are not used, and a
// missing context makes the band fail.
bool CompositeRows16(int, const IntRect* rect, int width, int height, int channels, int, int stride,
                     unsigned char* pixels, int input_width, int input_height, int, int, int input_stride,
                     const unsigned char* input_pixels, int source_x, int source_y, void* user_data,
                     const CSelectedRegion*, int, int, ProgressCallback progress) {
    const auto* context = static_cast<const COMPOSITE_CONTEXT*>(user_data);
    return context &&
           CompositeRows<uint16_t>(rect, width, height, channels, stride, pixels, input_width, input_height,
                                   input_stride, input_pixels, source_x, source_y, *context, progress);
}

// The 8-bit counterpart, with samples of one byte and the pipeline widening each pixel itself.
bool CompositeRows8(int, const IntRect* rect, int width, int height, int channels, int, int stride,
                    unsigned char* pixels, int input_width, int input_height, int, int, int input_stride,
                    const unsigned char* input_pixels, int source_x, int source_y, void* user_data,
                    const CSelectedRegion*, int, int, ProgressCallback progress) {
    const auto* context = static_cast<const COMPOSITE_CONTEXT*>(user_data);
    return context &&
           CompositeRows<uint8_t>(rect, width, height, channels, stride, pixels, input_width, input_height,
                                  input_stride, input_pixels, source_x, source_y, *context, progress);
}

bool CompositeDevelop16(int width, int height, int channels, int stride, void* pixels, int input_width,
                        int input_height, int input_stride, const void* input_pixels, DEVELOP_PARAMS* params,
                        REGION_PARAMS* records, int count, int origin_x, int origin_y, int offset_x,
                        int offset_y, ProgressCallback progress) {
    return CompositeDevelop<uint16_t>(width, height, channels, stride, pixels, input_width, input_height,
                                      input_stride, input_pixels, params, records, count, origin_x, origin_y,
                                      offset_x, offset_y, progress);
}

bool CompositeDevelop8(int width, int height, int channels, int stride, void* pixels, int input_width,
                       int input_height, int input_stride, const void* input_pixels, DEVELOP_PARAMS* params,
                       REGION_PARAMS* records, int count, int origin_x, int origin_y, int offset_x,
                       int offset_y, ProgressCallback progress) {
    return CompositeDevelop<uint8_t>(width, height, channels, stride, pixels, input_width, input_height,
                                     input_stride, input_pixels, params, records, count, origin_x, origin_y,
                                     offset_x, offset_y, progress);
}

// Mixes the source back into the 16-bit output wherever the records ask for less than full
// defringe. The rectangle is not clipped here, so shifted by the source offset it must lie within
// the source image.
bool DefringeBlendRows(int, const IntRect* rect, int, int height, int channels, int, int stride,
                       unsigned char* pixels, int, int source_height, int source_channels, int,
                       int source_stride, const unsigned char* source_pixels, int source_x, int source_y,
                       void* user_data, const CSelectedRegion*, int, int, ProgressCallback progress) {
    const auto* c = static_cast<const COMPOSITE_CONTEXT*>(user_data);
    if (!c || channels != source_channels) return false;
    const int rows = rect->bottom - rect->top;
    for (int y = rect->top; y < rect->bottom; ++y) {
        uint16_t* out = reinterpret_cast<uint16_t*>(RowAddress(pixels, stride, height, y));
        const uint16_t* in = reinterpret_cast<const uint16_t*>(
            RowAddress(source_pixels, source_stride, source_height, y + source_y));
        const int sy = c->origin_y + y + source_y;
        for (int x = rect->left; x < rect->right; ++x) {
            const int sx = c->origin_x + x + source_x;
            int64_t strength = 0, total = 0;
            for (int k = 0; k < c->count; ++k) {
                const REGION_PARAMS& r = c->records[k];
                // Skips overlay records whether inverted or not, unlike BlendComposite, which
                // keeps the inverted ones.
                if (r.overlay) continue;
                const unsigned int w = RegionWeight(r, sx, sy);
                strength += int64_t(w) * r.defringe;
                total += w;
            }
            // Overlapping records add their strengths, so the sum is limited to full strength.
            const int64_t d = std::clamp<int64_t>(strength / 65535, 0, 65535);
            // The weight counts a second time here: one record at weight 32768 with defringe 65535
            // gives d = 32768 and f = 16384, a quarter.
            const int64_t f = (d * std::min<int64_t>(total, 65535) + 32768) / 65535;
            // At full strength the weight passed on would be 0, so the call is skipped and the
            // output stays.
            if (f < 65535)
                BlendPixel16(out + int64_t(x) * channels, in + int64_t(x + source_x) * channels, channels,
                             static_cast<unsigned int>(65535 - f));
        }
        if (progress) progress(y - rect->top + 1, rows);
    }
    return true;
}

}  // namespace ImageProcess
