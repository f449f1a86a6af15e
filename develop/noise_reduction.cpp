// The noise-reduction stage and the noise estimate. Window sums are running
// sums (64-bit where products of 16-bit values are summed), so every mean costs
// the same whatever the radius.
#include "develop/noise_reduction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "develop/sliding_window.h"
#include "imageprocess/copy_blend.h"
#include "imageprocess/row_executor.h"

namespace ImageProcess {
namespace {

constexpr double kNoiseFloor = 3.0 / 255;

uint16_t Round16(double v) { return static_cast<uint16_t>(std::nearbyint(std::clamp(v, 0.0, 65535.0))); }

template <typename T>
constexpr double kFullScale = sizeof(T) == 2 ? 65535.0 : 255.0;

template <typename T>
void EncodePixel(const T* bgr, uint16_t ycc[3]) {
    EncodeNoiseYCbCr(bgr[2] / kFullScale<T>, bgr[1] / kFullScale<T>, bgr[0] / kFullScale<T>, ycc);
}

// Per channel of the encoding (Y, Cb, Cr), what the filter does with it.
struct ChannelFilter {
    bool used = false;
    int radius = 0;
    double strength = 0;
    int64_t mix = 0;  // t = round(f^2 x 65535), f the radius's fractional factor
};

// The channels are filtered one after the other through the same scratch planes;
// the encoded work rectangle takes each channel's filtered values for the
// output's pixels as soon as they are known.
struct NoiseContext {
    const CImageDataInfo* input = nullptr;
    const DEVELOP_PARAMS* params = nullptr;
    const REGION_PARAMS* records = nullptr;
    int count = 0;
    IntRect work;  // in input coordinates
    IntRect out;   // likewise
    ChannelFilter filter[3];
    int channel = 0;       // the channel being filtered
    CImageDataInfo ycc;    // the work rectangle encoded (3 x 16 bits)
    CImageDataInfo mean, square;  // window means of a channel and of its squares (16-bit)
    CImageDataInfo a, b;          // the coefficients over the work rectangle (float)
    CImageDataInfo row_a, row_b;  // their means along the rows, for the output's columns
};

// Row bands of the encoded work rectangle.
template <typename T>
bool EncodeRows(int, const IntRect* band, int width, int, int, int, int, unsigned char*, void* user_data,
                const CSelectedRegion*, int, int, ProgressCallback) {
    NoiseContext& c = *static_cast<NoiseContext*>(user_data);
    const int channels = c.input->channels;
    for (int j = band->top; j < band->bottom; ++j) {
        const T* in = PlaneRow<const T>(*c.input, c.work.top + j) + size_t(c.work.left) * channels;
        uint16_t* out = PlaneRow<uint16_t>(c.ycc, j);
        for (int i = 0; i < width; ++i) EncodePixel(in + size_t(i) * channels, out + size_t(i) * 3);
    }
    return true;
}

// Pass 1, row bands over the work rectangle: the window means of the channel and
// of its squares along the rows.
bool MeanRows(int, const IntRect* band, int width, int, int, int, int, unsigned char*, void* user_data,
              const CSelectedRegion*, int, int, ProgressCallback) {
    NoiseContext& c = *static_cast<NoiseContext*>(user_data);
    const ChannelFilter& f = c.filter[c.channel];
    for (int j = band->top; j < band->bottom; ++j) {
        const uint16_t* ycc = PlaneRow<const uint16_t>(c.ycc, j) + c.channel;
        uint16_t* mean = PlaneRow<uint16_t>(c.mean, j);
        uint16_t* square = PlaneRow<uint16_t>(c.square, j);
        // The square of a 16-bit value needs all 32 bits, and their sum 64.
        uint64_t values = 0, squares = 0;
        SlideWindow(
            width, 0, width, f.radius,
            [&](int k) {
                const uint32_t v = ycc[size_t(k) * 3];
                values += v, squares += v * v;
            },
            [&](int k) {
                const uint32_t v = ycc[size_t(k) * 3];
                values -= v, squares -= v * v;
            },
            [&](int i, uint64_t n) {
                mean[i] = uint16_t(values / n);
                square[i] = uint16_t((squares / n + 32767) / 65535);
            });
    }
    return true;
}

// Pass 2, column bands over the work rectangle: the window means of the two
// planes down the columns give the coefficients a and b.
bool CoefficientColumns(int, const IntRect* band, int, int height, int, int, int, unsigned char*, void* user_data,
                        const CSelectedRegion*, int, int, ProgressCallback) {
    NoiseContext& c = *static_cast<NoiseContext*>(user_data);
    const ChannelFilter& f = c.filter[c.channel];
    const double s2 = f.strength * f.strength;
    uint64_t means[kColumnStrip], squares[kColumnStrip];
    for (int strip = band->left; strip < band->right; strip += kColumnStrip) {
        const int columns = std::min(kColumnStrip, band->right - strip);
        std::fill(means, means + kColumnStrip, uint64_t(0));
        std::fill(squares, squares + kColumnStrip, uint64_t(0));
        SlideWindow(
            height, 0, height, f.radius,
            [&](int k) {
                const uint16_t* mean = PlaneRow<const uint16_t>(c.mean, k) + strip;
                const uint16_t* square = PlaneRow<const uint16_t>(c.square, k) + strip;
                for (int x = 0; x < columns; ++x) means[x] += mean[x], squares[x] += square[x];
            },
            [&](int k) {
                const uint16_t* mean = PlaneRow<const uint16_t>(c.mean, k) + strip;
                const uint16_t* square = PlaneRow<const uint16_t>(c.square, k) + strip;
                for (int x = 0; x < columns; ++x) means[x] -= mean[x], squares[x] -= square[x];
            },
            [&](int i, uint64_t n) {
                float* a_row = PlaneRow<float>(c.a, i) + strip;
                float* b_row = PlaneRow<float>(c.b, i) + strip;
                for (int x = 0; x < columns; ++x) {
                    const int64_t mu = int64_t(means[x] / n), E = int64_t(squares[x] / n);
                    const int64_t F = (mu * mu + 32767) / 65535;
                    const int64_t G = std::llabs(E - F);
                    const double a = G == 0 ? 0.0 : double(G) / (double(G) + double(65535 - F) * s2);
                    a_row[x] = float(a);
                    b_row[x] = float(double(mu) - double(mu) * a);
                }
            });
    }
    return true;
}

// Pass 3, row bands: window means of a and b along the rows, for the output's columns.
bool CoefficientRowMeans(int, const IntRect* band, int, int, int, int, int, unsigned char*, void* user_data,
                         const CSelectedRegion*, int, int, ProgressCallback) {
    NoiseContext& c = *static_cast<NoiseContext*>(user_data);
    CImageDataInfo* const in[2] = {&c.a, &c.b};
    CImageDataInfo* const out[2] = {&c.row_a, &c.row_b};
    FloatWindowMeans<true>(in, out, c.work.right - c.work.left, c.out.left - c.work.left, c.out.right - c.out.left,
                           band->top, band->bottom, c.filter[c.channel].radius);
    return true;
}

// Pass 4, column bands over the output: the window means of those down the
// columns; with them the channel of each output pixel becomes its filtered value
// Z = v x mean a + mean b, mixed in by the radius factor.
bool FilterColumns(int, const IntRect* band, int, int, int, int, int, unsigned char*, void* user_data,
                   const CSelectedRegion*, int, int, ProgressCallback) {
    NoiseContext& c = *static_cast<NoiseContext*>(user_data);
    const ChannelFilter& f = c.filter[c.channel];
    const int first = c.out.top - c.work.top, count = c.out.bottom - c.out.top;
    const int left = c.out.left - c.work.left;  // the output's first column in the work rectangle
    float sum_a[kColumnStrip], sum_b[kColumnStrip];
    for (int strip = band->left; strip < band->right; strip += kColumnStrip) {
        const int columns = std::min(kColumnStrip, band->right - strip);
        std::fill(sum_a, sum_a + kColumnStrip, 0.0f);
        std::fill(sum_b, sum_b + kColumnStrip, 0.0f);
        SlideWindow(
            c.work.bottom - c.work.top, first, first + count, f.radius,
            [&](int k) {
                const float* a = PlaneRow<const float>(c.row_a, k) + strip;
                const float* b = PlaneRow<const float>(c.row_b, k) + strip;
                for (int x = 0; x < columns; ++x) sum_a[x] += a[x], sum_b[x] += b[x];
            },
            [&](int k) {
                const float* a = PlaneRow<const float>(c.row_a, k) + strip;
                const float* b = PlaneRow<const float>(c.row_b, k) + strip;
                for (int x = 0; x < columns; ++x) sum_a[x] -= a[x], sum_b[x] -= b[x];
            },
            [&](int i, uint64_t n) {
                uint16_t* ycc = PlaneRow<uint16_t>(c.ycc, i) + (size_t(left) + strip) * 3 + c.channel;
                for (int x = 0; x < columns; ++x) {
                    const double mean_a = sum_a[x] / float(n), mean_b = sum_b[x] / float(n);
                    const int64_t v = ycc[size_t(x) * 3];
                    const int64_t Z = Round16(double(v) * mean_a + mean_b);
                    ycc[size_t(x) * 3] = uint16_t(((65535 - f.mix) * v + f.mix * Z + 32767) / 65535);
                }
            });
    }
    return true;
}

void BlendInto(uint16_t* output, const uint16_t* filtered, int channels, unsigned weight) {
    BlendPixel16(output, filtered, channels, weight);
}
void BlendInto(uint8_t* output, const uint16_t* filtered, int channels, unsigned weight) {
    uint8_t narrow[4];
    for (int ch = 0; ch < channels; ++ch) narrow[ch] = uint8_t(std::nearbyint(filtered[ch] / 257.0));
    BlendPixel8(output, narrow, channels, weight);
}

// The blend, row bands over the output: each pixel starts as the input's, then
// takes the filtered pixel by the records' noise-reduction weight.
template <typename T>
bool BlendRows(int, const IntRect* band, int width, int height, int channels, int, int stride,
               unsigned char* pixels, void* user_data, const CSelectedRegion*, int, int, ProgressCallback progress) {
    const NoiseContext& c = *static_cast<const NoiseContext*>(user_data);
    const int rows = band->bottom - band->top;
    for (int y = band->top; y < band->bottom; ++y) {
        const T* in = PlaneRow<const T>(*c.input, c.out.top + y) + size_t(c.out.left) * channels;
        const uint16_t* ycc = PlaneRow<const uint16_t>(c.ycc, c.out.top - c.work.top + y) +
                              size_t(c.out.left - c.work.left) * 3;
        T* out = reinterpret_cast<T*>(RowAddress(pixels, stride, height, y));
        const int source_y = c.params->origin_y + c.out.top + y;
        for (int x = 0; x < width; ++x) {
            const T* s = in + size_t(x) * channels;
            T* d = out + size_t(x) * channels;
            std::copy(s, s + channels, d);
            const int source_x = c.params->origin_x + c.out.left + x;
            int64_t strength = 0, weights = 0;
            for (int k = 0; k < c.count; ++k) {
                const REGION_PARAMS& record = c.records[k];
                const int64_t w = record.overlay ? 0 : RegionWeight(record, source_x, source_y);
                strength += w * record.denoise;
                weights += w;
            }
            int64_t V = std::clamp<int64_t>(strength / 65535, 0, 65535);
            V = (V * std::min<int64_t>(weights, 65535) + 32768) / 65535;
            if (V <= 0) continue;
            uint16_t filtered[4];
            DecodeNoiseYCbCr(ycc + size_t(x) * 3, filtered[2], filtered[1], filtered[0]);
            if (channels == 4) filtered[3] = uint16_t(s[3] * (sizeof(T) == 2 ? 1 : 257));
            BlendInto(d, filtered, channels, unsigned(V));
        }
        if (progress) progress(y - band->top + 1, rows);
    }
    return true;
}

bool RunNoiseReduction(NoiseContext& c, CImageDataInfo& output, StepNotifier notify, ProgressCallback progress) {
    const int ww = c.work.right - c.work.left, wh = c.work.bottom - c.work.top;
    const int ow = c.out.right - c.out.left;
    if (!CreateScratch(c.ycc, ww, wh, 3, 2) || !CreateScratch(c.mean, ww, wh, 1, 2) ||
        !CreateScratch(c.square, ww, wh, 1, 2) || !CreateScratch(c.a, ww, wh, 1, 4) || !CreateScratch(c.b, ww, wh, 1, 4) ||
        !CreateScratch(c.row_a, ow, wh, 1, 4) || !CreateScratch(c.row_b, ow, wh, 1, 4))
        return false;
    const bool sixteen = c.input->bytes_per_channel == 2;
    if (!ParallelRows(sixteen ? EncodeRows<uint16_t> : EncodeRows<uint8_t>, true, c.ycc, &c, nullptr, nullptr))
        return false;
    int last = 2;
    while (!c.filter[last].used) --last;
    for (c.channel = 0; c.channel <= last; ++c.channel) {
        if (!c.filter[c.channel].used) continue;
        const StepNotifier step = c.channel == last ? notify : nullptr;
        if (!ParallelRows(MeanRows, true, c.mean, &c, nullptr, nullptr) ||
            !ParallelRows(CoefficientColumns, false, c.a, &c, nullptr, nullptr))
            return false;
        if (step) step();
        if (!ParallelRows(CoefficientRowMeans, true, c.row_a, &c, nullptr, nullptr)) return false;
        if (step) step();
        // Column bands over the output's columns (the bands of row_a).
        if (!ParallelRows(FilterColumns, false, c.row_a, &c, nullptr, nullptr)) return false;
        if (step) step();
    }
    for (CImageDataInfo* plane : {&c.mean, &c.square, &c.a, &c.b, &c.row_a, &c.row_b}) plane->ReleasePixels();
    return ParallelRows(sixteen ? BlendRows<uint16_t> : BlendRows<uint8_t>, true, output, &c, nullptr, progress);
}

}  // namespace

void EncodeNoiseYCbCr(double red, double green, double blue, uint16_t ycc[3]) {
    const double y = std::clamp(0.299 * red + 0.587 * green + 0.114 * blue, 0.0, 1.0);
    const double cb = std::clamp(-0.33747706f * red - 0.6625229f * green + blue, -1.0, 1.0);
    const double cr = std::clamp(red - 0.83738214f * green - 0.16261789f * blue, -1.0, 1.0);
    ycc[0] = Round16(65535 * y);
    ycc[1] = Round16(32767 * cb + 32767);
    ycc[2] = Round16(32767 * cr + 32767);
}

void DecodeNoiseYCbCr(const uint16_t ycc[3], uint16_t& red, uint16_t& green, uint16_t& blue) {
    const double y = ycc[0] / 65535.0;
    const double cb = (ycc[1] - 32767) / 32767.0, cr = (ycc[2] - 32767) / 32767.0;
    red = Round16(std::clamp(y + 0.70099825f * cr, 0.0, 1.0) * 65535);
    green = Round16(std::clamp(y - 0.17206568f * cb - 0.35706821f * cr, 0.0, 1.0) * 65535);
    blue = Round16(std::clamp(y + 0.8860008f * cb, 0.0, 1.0) * 65535);
}

bool ReduceNoise(CImageDataInfo& output, const CImageDataInfo& input, const DEVELOP_PARAMS* params,
                 const REGION_PARAMS* records, int count, int x, int y, StepNotifier notify,
                 ProgressCallback progress) {
    if (!params || !input.IsValid(true) || !output.IsValid(true) || (records == nullptr) != (count <= 0)) return false;
    if (input.channels < 3 || output.channels != input.channels ||
        output.bytes_per_channel != input.bytes_per_channel ||
        (input.bytes_per_channel != 1 && input.bytes_per_channel != 2))
        return false;
    if (x < 0 || y < 0 || int64_t(x) + output.width > input.width || int64_t(y) + output.height > input.height)
        return false;
    try {
        auto context = std::make_unique<NoiseContext>();
        NoiseContext& c = *context;
        c.input = &input;
        c.params = params;
        c.records = records;
        c.count = std::max(count, 0);
        c.out = IntRect{x, y, x + output.width, y + output.height};
        const int thresholds[3] = {params->nr_luma_threshold, params->nr_chroma_threshold,
                                   params->nr_chroma_threshold};
        const int radii[3] = {params->nr_luma_radius, params->nr_chroma_radius, params->nr_chroma_radius};
        const double levels[3] = {params->noise_luma_level, params->noise_chroma_level, params->noise_chroma_level};
        int reach = 0;
        for (int ch = 0; ch < 3; ++ch) {
            ChannelFilter& f = c.filter[ch];
            f.strength = std::max(0.0, thresholds[ch] * 0.04 * levels[ch]);
            f.used = f.strength > 0;
            if (!f.used) continue;
            double span = radii[ch] * params->scale;
            if (!(span > 0)) span = 0;  // no radius: the filtered value is not mixed in
            // No window holds more than the longer side, so larger radii change nothing.
            f.radius = int(std::clamp(std::ceil(span), 1.0, double(std::max(input.width, input.height))));
            const double fraction = std::min(span / std::max(std::ceil(span), 1.0), 1.0);
            f.mix = std::llrint(fraction * fraction * 65535);
            reach = std::max(reach, f.radius);
        }
        if (reach == 0) return CopyImageRect(input, output, 0, 0, x, y, output.width, output.height);
        c.work = IntRect{std::max(x - reach, 0), std::max(y - reach, 0),
                         int(std::min<int64_t>(int64_t(c.out.right) + reach, input.width)),
                         int(std::min<int64_t>(int64_t(c.out.bottom) + reach, input.height))};
        return RunNoiseReduction(c, output, notify, progress);
    } catch (...) {
        return false;
    }
}

namespace {

// The rows EstimateNoiseLevels samples, and per band the sums of the differences
// between neighbouring pixels' encoded channels and how many pairs differ.
struct NoiseSample {
    const CImageDataInfo* image;
    const TONE_LUT_PAIR* tables;  // null: the pixels as they are
    int step;
    struct Counts {
        uint64_t sums[3] = {}, pairs[3] = {};
    } bands[16];
};

// Columns [left, right) of every sampled row: each pair of a column and the one
// before it, the first column's left neighbour read too.
bool NoiseColumns(int band, const IntRect* rect, int, int, int, int, int, unsigned char*, void* user_data,
                  const CSelectedRegion*, int, int, ProgressCallback) {
    auto& s = *static_cast<NoiseSample*>(user_data);
    const CImageDataInfo& image = *s.image;
    NoiseSample::Counts& counts = s.bands[band - 1];
    const int first = std::max(rect->left - 1, 0);
    std::vector<uint16_t> ycc(size_t(rect->right - first) * 3);
    for (int y = 0; y < image.height; y += s.step) {
        const uint16_t* row = PlaneRow<const uint16_t>(image, y);
        for (int x = first; x < rect->right; ++x) {
            uint16_t bgr[3] = {row[size_t(x) * image.channels], row[size_t(x) * image.channels + 1],
                               row[size_t(x) * image.channels + 2]};
            if (s.tables) ToneMapPixel(bgr, bgr, *s.tables);
            EncodePixel(bgr, &ycc[size_t(x - first) * 3]);
        }
        for (int x = std::max(rect->left, 1); x < rect->right; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                const size_t at = size_t(x - first) * 3 + ch;
                const int difference = std::abs(int(ycc[at]) - int(ycc[at - 3]));
                if (difference == 0) continue;
                counts.sums[ch] += uint64_t(difference);
                ++counts.pairs[ch];
            }
    }
    return true;
}

// The levels from the rows 0, step, 2 x step ... of the image.
bool EstimateLevels(const CImageDataInfo& image, const RAW_TONE_DATA* raw_tone, int step, double* luma_level,
                    double* chroma_level) {
    if (!image.IsValid(true) || image.bytes_per_channel != 2 || image.channels < 3 || !luma_level || !chroma_level)
        return false;
    *luma_level = *chroma_level = kNoiseFloor;
    const bool tone = raw_tone && raw_tone->tone_lut_f && raw_tone->display_lut;
    const TONE_LUT_PAIR tables = tone ? TONE_LUT_PAIR{raw_tone->tone_lut_f->data, raw_tone->display_lut->data}
                                      : TONE_LUT_PAIR{};
    NoiseSample sample{&image, tone ? &tables : nullptr, step, {}};
    // An open waits for the levels: column bands of the sampled rows share the work.
    if (!ParallelRows16(NoiseColumns, false, image.width, 1, 1, image.stride, const_cast<unsigned char*>(image.GetPixels()),
                        &sample, nullptr, nullptr))
        return false;
    uint64_t sums[3] = {}, pairs[3] = {};
    for (const NoiseSample::Counts& counts : sample.bands)
        for (int ch = 0; ch < 3; ++ch) sums[ch] += counts.sums[ch], pairs[ch] += counts.pairs[ch];
    uint64_t mean[3];
    for (int ch = 0; ch < 3; ++ch) mean[ch] = pairs[ch] ? sums[ch] / pairs[ch] : 0;
    *luma_level = std::clamp(2.0 * double(mean[0]) / 65535, kNoiseFloor, 0.125);
    *chroma_level = std::clamp(3.0 * double(std::max(mean[1], mean[2])) / 65535, kNoiseFloor, 0.125);
    return true;
}

}  // namespace

int NoiseSampleStep(int height) { return std::max(1, (height - 32) / 31); }

bool EstimateNoiseLevels(const CImageDataInfo& image, const RAW_TONE_DATA* raw_tone, double* luma_level,
                         double* chroma_level) {
    return EstimateLevels(image, raw_tone, NoiseSampleStep(image.height), luma_level, chroma_level);
}

bool EstimateNoiseLevelsOfSampledRows(const CImageDataInfo& rows, double* luma_level, double* chroma_level) {
    return EstimateLevels(rows, nullptr, 1, luma_level, chroma_level);
}

}  // namespace ImageProcess
