// Row operations of the raw tone state: the pre-tone that makes the linear
// working image, display copies through the filmic curve, the luminance plane;
// and the scalar reference of the display tone map.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "develop/raw_tone_data.h"
#include "develop/raw_tone_kernels.h"
#include "develop/round_even.h"
#include "imageprocess/box_value.h"
#include "imageprocess/cpu_features.h"
#include "imageprocess/data_tables.h"

#include "develop/vector_math.inl"
#include "develop/tone_map_kernel.inl"
#include "develop/pretone_kernel.inl"

namespace ImageProcess {

void ToneMapRowReference(const uint16_t* source, int source_channels, uint16_t* target, int target_channels,
                         int width, const float* tone_lut_f, const uint16_t* display_lut,
                         const uint16_t* encoded_lut) {
    ToneMapRow<float>(source, source_channels, target, target_channels, width, tone_lut_f, display_lut, encoded_lut);
}

void FillToneEncodeLut(const float* tone_lut_f, uint16_t* encoded) {
    for (int i = 0; i < 65536; ++i) encoded[i] = static_cast<uint16_t>(EncodedLevel(tone_lut_f[i]));
}

ToneMapRowFunction* PickToneMapRow() {
    if (HasCpuFeature(CPU_FEATURE_AVX2)) return ToneMapRowAvx2;
    if (HasCpuFeature(CPU_FEATURE_SSE41)) return ToneMapRowSse41;
    return ToneMapRowReference;
}

void PreToneMidSse2(const double* low, const double* mid, const double* high, const double* fc, const double* gc,
                    int64_t* level, int count) {
    DoubleLanes<2>::Levels(low, mid, high, fc, gc, level, count);
}

PreToneMidFunction* PickPreToneMid() {
    if (HasCpuFeature(CPU_FEATURE_AVX512)) return PreToneMidAvx512;
    if (HasCpuFeature(CPU_FEATURE_AVX2)) return PreToneMidAvx2;
    return PreToneMidSse2;
}

namespace {

// OrderChannels, inlined into the pre-tone's pixel loops.
[[gnu::always_inline]] inline void Order(const float in[3], float out[4], CHANNEL_ORDER& order) {
    MaskOf<float> is_max[3], is_min[3];
    OrderMasks(in, is_max, is_min);
    order.max = is_max[0] ? 0 : is_max[1] ? 1 : 2;
    order.min = is_min[0] ? 0 : is_min[1] ? 1 : 2;
    order.mid = 3 - order.max - order.min;
    order.grey = in[order.max] == in[order.min];
    out[0] = in[order.min];
    out[1] = in[order.mid];
    out[2] = in[order.max];
    out[3] = 1.0f;
}

}  // namespace

void OrderChannels(const float in[3], float out[4], CHANNEL_ORDER& order) { Order(in, out, order); }

void ToneMapPixel(const uint16_t in[3], uint16_t out[3], const TONE_LUT_PAIR& tables) {
    ToneMapRowReference(in, 3, out, 3, 1, tables.tone_lut_f, tables.display_lut, tables.encoded_lut);
}

namespace {

constexpr double kPreToneInputFloor = 7.6295e-6, kPreToneOutputFloor = 3.5504e-5;

// round(value x 65535) limited to 0..65535; limited before it is rounded, which
// gives the same levels (the limits are whole numbers) without a library call.
uint16_t PreToneLevel(double value) {
    const double level = value * 65535.0;
    if (!(level > 0.0)) return 0;
    return level < 65535.0 ? static_cast<uint16_t>(RoundToInt(level)) : 65535;
}

// Pre-tone of one pixel, in double: every channel decoded by T1, the minimum and
// maximum channel taken to T2 of their raw values, the middle one keeping its
// logarithmic place between them.
void PreTonePixel(const uint16_t* in, uint16_t* out, const float* t1, const float* t2) {
    const float a[3] = {t1[in[0]], t1[in[1]], t1[in[2]]};
    float sorted[4];
    CHANNEL_ORDER order;
    Order(a, sorted, order);
    double value[3];
    if (order.grey) {
        value[0] = value[1] = value[2] = t2[in[0]];
    } else {
        constexpr double c_in = kPreToneInputFloor, c_out = kPreToneOutputFloor;
        const double f = t2[in[order.min]], g = t2[in[order.max]];
        const double a_min = std::max<double>(sorted[0], c_in);
        const double a_mid = std::max<double>(sorted[1], c_in);
        const double a_max = std::max<double>(sorted[2], c_in);
        const double fc = std::max(f, c_out), gc = std::max(g, c_out);
        // Inputs that meet at their floor give the middle the floored maximum.
        const double spread = std::log(a_min / a_max);
        const double e = spread == 0.0 ? 0.0 : std::log(fc / gc) / spread;
        value[order.min] = f;
        value[order.max] = g;
        value[order.mid] = gc * std::pow(a_mid / a_max, e);
    }
    for (int k = 0; k < 3; ++k) out[k] = PreToneLevel(value[k]);
}

// Levels already worked out in this band, by the pixel's three samples. A photo
// repeats its colours over and over (every 8-bit colour converted to the working
// profile gives one 16-bit triple), and the pre-tone of a pixel depends on
// nothing but those samples: a hit costs a small part of working it out again.
// One entry per slot, the last one stored.
class PreToneMemo {
public:
    struct Entry {
        uint64_t key;
        uint16_t levels[3];
        uint16_t pending;  // 0, or 1 + the place in the batch whose levels are not out yet
    };
    PreToneMemo() : entries_(new (std::nothrow) Entry[kSize]) {
        if (entries_)
            for (size_t i = 0; i < kSize; ++i) entries_[i] = Entry{kEmpty, {}, 0};
    }
    static uint64_t Key(const uint16_t* p) { return p[0] | uint64_t(p[1]) << 16 | uint64_t(p[2]) << 32; }
    // The slot of `key` (holding it or another key), or null without a memo.
    Entry* Slot(uint64_t key) {
        return entries_ ? &entries_[size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - kBits))] : nullptr;
    }
    void Store(uint64_t key, const uint16_t* levels) {
        if (Entry* e = Slot(key)) *e = Entry{key, {levels[0], levels[1], levels[2]}, 0};
    }

private:
    static constexpr int kBits = 14;
    static constexpr size_t kSize = size_t(1) << kBits;
    static constexpr uint64_t kEmpty = ~uint64_t{0};  // no key has its top bits set
    std::unique_ptr<Entry[]> entries_;
};

// PreTonePixel over a row: the grey pixels and the minimum and maximum
// channels at once, the middle channels in batches through the lane kernel,
// and whatever it leaves through PreTonePixel. A pixel met before in the band
// takes its levels from the memo, or, met earlier in the same batch, from that
// pixel once the batch is done. Source and target may be one row.
void PreToneRow(const uint16_t* in, int in_channels, uint16_t* out, int out_channels, int width,
                const float* t1, const float* t2, PreToneMidFunction* kernel, PreToneMemo& memo) {
    constexpr int kBatch = 64;  // a multiple of every kernel's lanes
    constexpr int kRepeats = 256;
    alignas(64) double low[kBatch], mid_value[kBatch], high[kBatch], fc[kBatch], gc[kBatch];
    alignas(64) int64_t level[kBatch];
    int at[kBatch], mid[kBatch];
    uint16_t kept[kBatch][3];
    int repeat_at[kRepeats], repeat_of[kRepeats];
    for (int x = 0; x < width;) {
        int n = 0, repeats = 0;
        for (; x < width && n < kBatch && repeats < kRepeats; ++x) {
            const uint16_t* p = in + int64_t(x) * in_channels;
            uint16_t* q = out + int64_t(x) * out_channels;
            const uint64_t key = PreToneMemo::Key(p);
            PreToneMemo::Entry* entry = memo.Slot(key);
            if (entry && entry->key == key) {
                if (entry->pending) {
                    repeat_at[repeats] = x;
                    repeat_of[repeats++] = entry->pending - 1;
                } else {
                    q[0] = entry->levels[0], q[1] = entry->levels[1], q[2] = entry->levels[2];
                }
                continue;
            }
            const float a[3] = {t1[p[0]], t1[p[1]], t1[p[2]]};
            float sorted[4];
            CHANNEL_ORDER order;
            Order(a, sorted, order);
            if (order.grey) {
                q[0] = q[1] = q[2] = PreToneLevel(t2[p[0]]);
                memo.Store(key, q);
                continue;
            }
            const double f = t2[p[order.min]], g = t2[p[order.max]];
            low[n] = std::max<double>(sorted[0], kPreToneInputFloor);
            mid_value[n] = std::max<double>(sorted[1], kPreToneInputFloor);
            high[n] = std::max<double>(sorted[2], kPreToneInputFloor);
            fc[n] = std::max(f, kPreToneOutputFloor);
            gc[n] = std::max(g, kPreToneOutputFloor);
            at[n] = x;
            mid[n] = order.mid;
            std::copy(p, p + 3, kept[n]);
            q[order.min] = PreToneLevel(f);
            q[order.max] = PreToneLevel(g);
            if (entry) *entry = PreToneMemo::Entry{key, {}, static_cast<uint16_t>(n + 1)};
            ++n;
        }
        // Lanes past the pixels: equal extremes are never taken.
        const int lanes = (n + 7) & ~7;
        for (int i = n; i < lanes; ++i) low[i] = mid_value[i] = high[i] = fc[i] = gc[i] = 1.0;
        kernel(low, mid_value, high, fc, gc, level, lanes);
        for (int i = 0; i < n; ++i) {
            uint16_t* q = out + int64_t(at[i]) * out_channels;
            if (level[i] >= 0) q[mid[i]] = static_cast<uint16_t>(level[i]);
            else PreTonePixel(kept[i], q, t1, t2);
            memo.Store(PreToneMemo::Key(kept[i]), q);
        }
        for (int i = 0; i < repeats; ++i)
            std::copy_n(out + int64_t(at[repeat_of[i]]) * out_channels, 3, out + int64_t(repeat_at[i]) * out_channels);
    }
}

}  // namespace

void PreToneRowReference(const uint16_t* source, int source_channels, uint16_t* target, int target_channels,
                         int width, const float* t1, const float* t2) {
    for (int x = 0; x < width; ++x)
        PreTonePixel(source + int64_t(x) * source_channels, target + int64_t(x) * target_channels, t1, t2);
}

namespace {

// Calls row(source row, target row) for the band's rows (whole rows: the
// callers index them with the band's columns), reporting progress per row.
template <class Row>
bool ForEachRow(const IntRect* rect, int height, int stride, unsigned char* pixels, int source_height,
                int source_stride, const unsigned char* source_pixels, int source_y,
                ProgressCallback progress, Row row) {
    const int rows = rect->bottom - rect->top;
    for (int y = rect->top; y < rect->bottom; ++y) {
        row(reinterpret_cast<const uint16_t*>(
                RowAddress(source_pixels, source_stride, source_height, y + source_y)),
            reinterpret_cast<uint16_t*>(RowAddress(pixels, stride, height, y)));
        if (progress) progress(y - rect->top + 1, rows);
    }
    return true;
}

}  // namespace

bool PreToneRows(int band, const IntRect* rect, int, int height, int channels, int, int stride,
                 unsigned char* pixels, int, int source_height, int source_channels, int, int source_stride,
                 const unsigned char* source_pixels, int source_x, int source_y, void* user_data,
                 const CSelectedRegion*, int, int, ProgressCallback progress) {
    const auto* tables = static_cast<const PRETONE_TABLES*>(user_data);
    if (!tables || !tables->t1 || !tables->t2 || channels < 3 || source_channels < 3) return false;
    PreToneMidFunction* kernel = PickPreToneMid();
    PreToneMemo memo;
    return ForEachRow(rect, height, stride, pixels, source_height, source_stride, source_pixels, source_y,
                      progress,
                      [&](const uint16_t* source, uint16_t* target) {
                          PreToneRow(source + int64_t(rect->left + source_x) * source_channels, source_channels,
                                     target + int64_t(rect->left) * channels, channels, rect->right - rect->left,
                                     tables->t1, tables->t2, kernel, memo);
                      }) &&
           (!tables->counted ||
            tables->counted->CountBand(band, *rect, channels, stride, RowAddress(pixels, stride, height, 0)));
}

bool ApplyToneLutRows(int, const IntRect* rect, int, int height, int channels, int, int stride,
                      unsigned char* pixels, int, int source_height, int source_channels, int,
                      int source_stride, const unsigned char* source_pixels, int source_x, int source_y,
                      void* user_data, const CSelectedRegion*, int, int, ProgressCallback progress) {
    const auto* tables = static_cast<const TONE_LUT_PAIR*>(user_data);
    if (!tables || !tables->tone_lut_f || !tables->display_lut || channels < 3 || source_channels < 3)
        return false;
    ToneMapRowFunction* kernel = PickToneMapRow();
    return ForEachRow(rect, height, stride, pixels, source_height, source_stride, source_pixels, source_y,
                      progress, [&](const uint16_t* source, uint16_t* target) {
                          kernel(source + int64_t(rect->left + source_x) * source_channels, source_channels,
                                 target + int64_t(rect->left) * channels, channels, rect->right - rect->left,
                                 tables->tone_lut_f, tables->display_lut, tables->encoded_lut);
                      });
}

bool LuminancePlaneRows(int, const IntRect* rect, int, int height, int channels, int, int stride,
                        unsigned char* pixels, int, int source_height, int source_channels,
                        int source_bytes_per_pixel, int source_stride, const unsigned char* source_pixels,
                        int source_x, int source_y, void*, const CSelectedRegion*, int, int,
                        ProgressCallback progress) {
    const DataTables* data = GetDataTables();
    const uint16_t* encode = data ? data->Get<uint16_t>(DATA_SLOT_LUMINANCE_ENCODE) : nullptr;
    if (!encode || channels != 1 || source_channels < 3) return false;
    // An 8-bit source is read widened to 16 bits (x 257).
    const bool eight = source_bytes_per_pixel == source_channels;
    const int rows = rect->bottom - rect->top;
    for (int y = rect->top; y < rect->bottom; ++y) {
        const unsigned char* row = RowAddress(source_pixels, source_stride, source_height, y + source_y);
        uint16_t* target = reinterpret_cast<uint16_t*>(RowAddress(pixels, stride, height, y));
        for (int x = rect->left; x < rect->right; ++x)
            target[x] = EncodedLuminance(row, x + source_x, source_channels, eight, encode);
        if (progress) progress(y - rect->top + 1, rows);
    }
    return true;
}

bool ReducedLuminancePlaneRows(int, const IntRect* rect, int, int height, int channels, int, int stride,
                               unsigned char* pixels, int, int source_height, int source_channels,
                               int source_bytes_per_pixel, int source_stride, const unsigned char* source_pixels,
                               int source_x, int source_y, void* user_data, const CSelectedRegion*, int, int,
                               ProgressCallback progress) {
    const DataTables* data = GetDataTables();
    const uint16_t* encode = data ? data->Get<uint16_t>(DATA_SLOT_LUMINANCE_ENCODE) : nullptr;
    const int factor = user_data ? *static_cast<const int*>(user_data) : 0;
    if (!encode || channels != 1 || source_channels < 3 || factor < 1) return false;
    const bool eight = source_bytes_per_pixel == source_channels;
    // ResizeImage's box average of `factor` samples.
    const float reciprocal = 1.0f / static_cast<float>(factor);
    const auto average = [reciprocal](int64_t sum) { return BoxValue<uint16_t>(sum, reciprocal); };
    const int width = rect->right - rect->left, rows = rect->bottom - rect->top;
    std::vector<int64_t> down(static_cast<size_t>(width), 0);
    for (int y = rect->top; y < rect->bottom; ++y) {
        std::fill(down.begin(), down.end(), 0);
        for (int k = 0; k < factor; ++k) {
            const unsigned char* row =
                RowAddress(source_pixels, source_stride, source_height, y * factor + k + source_y);
            for (int i = 0; i < width; ++i) {
                const int x = (rect->left + i) * factor + source_x;
                int64_t across = 0;
                for (int j = 0; j < factor; ++j) across += EncodedLuminance(row, x + j, source_channels, eight, encode);
                down[i] += average(across);
            }
        }
        uint16_t* target = reinterpret_cast<uint16_t*>(RowAddress(pixels, stride, height, y)) + rect->left;
        for (int i = 0; i < width; ++i) target[i] = average(down[i]);
        if (progress) progress(y - rect->top + 1, rows);
    }
    return true;
}

}  // namespace ImageProcess
