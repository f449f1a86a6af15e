#include "platform/imaging/bitmap_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <type_traits>
#include <vector>

#include "platform/imaging/imaging_errors.h"
#include "platform/imaging/row_split.h"

namespace platform::imaging {

namespace {

using u128 = unsigned __int128;

// The source pixels one target pixel covers along one axis, with integer
// weights (covered length in units of gcd / target size) that sum to `total`.
struct Coverage {
    uint32_t first = 0;
    std::vector<uint64_t> weights;
};

struct Axis {
    std::vector<Coverage> cover;  // one per target pixel of the requested span
    uint64_t total = 0;           // source size / gcd
    uint32_t span_first = 0;      // source pixels the whole span reads
    uint32_t span_end = 0;
};

// Target pixels [first, first + count) of an axis scaled from `src` to `dst`.
Axis BuildAxis(uint32_t src, uint32_t dst, uint32_t first, uint32_t count) {
    const uint64_t g = std::gcd(static_cast<uint64_t>(src), static_cast<uint64_t>(dst));
    Axis axis;
    axis.total = src / g;
    axis.cover.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
        // Target pixel i spans [i src, (i + 1) src], source pixel j [j dst, (j + 1) dst].
        const uint64_t i = first + k;
        const uint64_t lo = i * src;
        const uint64_t hi = lo + src;
        const uint64_t j0 = lo / dst;
        const uint64_t j1 = (hi + dst - 1) / dst;
        Coverage& c = axis.cover[k];
        c.first = static_cast<uint32_t>(j0);
        for (uint64_t j = j0; j < j1; ++j) {
            const uint64_t a = std::max(lo, j * dst);
            const uint64_t b = std::min(hi, (j + 1) * dst);
            c.weights.push_back((b - a) / g);
        }
    }
    axis.span_first = axis.cover.front().first;
    axis.span_end = axis.cover.back().first + static_cast<uint32_t>(axis.cover.back().weights.size());
    return axis;
}

// Nearest integer of num / den, ties to even.
template <class Acc>
uint64_t DivNearestEven(Acc num, Acc den) {
    const Acc q = num / den;
    const Acc r2 = (num % den) * 2;
    if (r2 > den || (r2 == den && (q & 1))) return static_cast<uint64_t>(q + 1);
    return static_cast<uint64_t>(q);
}

template <class Sample>
Sample ReadSample(const uint8_t* p) {
    Sample s;
    std::memcpy(&s, p, sizeof s);
    return s;
}

// One target row from the source rows it covers. Integer samples are summed
// exactly (Sum and Acc wide enough for total x sample) and rounded once, ties
// to even; float samples are summed in double.
template <class Sample, class Sum, class Acc>
void ScaleRow(const Axis& xs, const Coverage& ys, const std::vector<uint8_t>& rows,
              uint64_t row_stride, unsigned samples, uint64_t y_total, uint8_t* out) {
    const size_t n = xs.cover.size() * samples;
    std::vector<Acc> acc(n, 0);
    for (size_t r = 0; r < ys.weights.size(); ++r) {
        const uint8_t* row = rows.data() + r * row_stride;
        const Acc row_weight = static_cast<Acc>(ys.weights[r]);
        const size_t pixel = size_t(samples) * sizeof(Sample);
        for (size_t k = 0; k < xs.cover.size(); ++k) {
            const Coverage& c = xs.cover[k];
            const uint8_t* at = row + (c.first - xs.span_first) * pixel;
            const uint64_t* weights = c.weights.data();
            const size_t count = c.weights.size();
            // One sample at a time, its sum in a register; the weights are taken
            // in the same order, so float sums round exactly as before.
            for (unsigned s = 0; s < samples; ++s) {
                Sum h = 0;
                const uint8_t* p = at + s * sizeof(Sample);
                for (size_t i = 0; i < count; ++i, p += pixel)
                    h += static_cast<Sum>(weights[i]) * ReadSample<Sample>(p);
                acc[k * samples + s] += static_cast<Acc>(h) * row_weight;
            }
        }
    }
    const Acc den = static_cast<Acc>(xs.total) * static_cast<Acc>(y_total);
    for (size_t i = 0; i < n; ++i) {
        Sample v;
        if constexpr (std::is_floating_point_v<Sample>)
            v = static_cast<Sample>(acc[i] / den);
        else
            v = static_cast<Sample>(DivNearestEven<Acc>(acc[i], den));
        std::memcpy(out + i * sizeof(Sample), &v, sizeof v);
    }
}

// 64-bit sums where they cannot overflow (every ordinary ratio), else 128; the
// sums along a row in 32 bits where they fit (any shrink of an 8-bit image by
// less than 2^24), which is cheaper. Every sum is exact, so the bits are the same.
template <class Sample>
void ScaleIntegerRow(const Axis& xs, const Coverage& ys, const std::vector<uint8_t>& rows,
                     uint64_t row_stride, unsigned samples, uint64_t y_total, uint8_t* out) {
    const u128 largest_row = static_cast<u128>(xs.total) * static_cast<Sample>(~Sample{0});
    const u128 largest = largest_row * y_total;
    if (largest > UINT64_MAX)
        ScaleRow<Sample, uint64_t, u128>(xs, ys, rows, row_stride, samples, y_total, out);
    else if (largest_row <= UINT32_MAX)
        ScaleRow<Sample, uint32_t, uint64_t>(xs, ys, rows, row_stride, samples, y_total, out);
    else
        ScaleRow<Sample, uint64_t, uint64_t>(xs, ys, rows, row_stride, samples, y_total, out);
}

}  // namespace

HRESULT BitmapScaler::Create(std::shared_ptr<const BitmapSource> source, uint32_t width,
                             uint32_t height, std::shared_ptr<BitmapScaler>* out) {
    if (!out) return E_INVALIDARG;
    out->reset();
    if (!source || width == 0 || height == 0) return E_INVALIDARG;
    const PixelFormatInfo& f = source->FormatInfo();
    if (f.type == SampleType::Index || f.bits_per_sample < 8)
        return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    out->reset(new (std::nothrow) BitmapScaler(std::move(source), width, height));
    return *out ? S_OK : E_OUTOFMEMORY;
}

BitmapScaler::BitmapScaler(std::shared_ptr<const BitmapSource> source, uint32_t width,
                           uint32_t height)
    : BitmapSource(width, height, source->FormatInfo(), source->DpiX(), source->DpiY()),
      source_(std::move(source)) {}

HRESULT BitmapScaler::CopyRect(const PixelRect& rect, uint32_t stride, uint8_t* buffer) const {
    const PixelFormatInfo& f = *info_;
    const unsigned samples = f.bits_per_pixel / f.bits_per_sample;
    const Axis xs = BuildAxis(source_->Width(), width_, static_cast<uint32_t>(rect.X),
                              static_cast<uint32_t>(rect.Width));
    const Axis ys = BuildAxis(source_->Height(), height_, static_cast<uint32_t>(rect.Y),
                              static_cast<uint32_t>(rect.Height));
    const uint32_t span = xs.span_end - xs.span_first;
    const uint64_t row_stride = RowBytes(span, f.bits_per_pixel);
    // Each target row depends only on the source rows it covers: bands of rows
    // are computed side by side, each with its own copy of those rows.
    const uint64_t source_pixels_per_row =
        uint64_t(span) * std::max<uint64_t>(1, source_->Height() / height_);
    return SplitRows(
        static_cast<uint32_t>(rect.Height), source_pixels_per_row,
        [&](uint32_t first, uint32_t end) -> HRESULT {
            std::vector<uint8_t> rows;
            for (uint32_t k = first; k < end; ++k) {
                const Coverage& cy = ys.cover[k];
                const auto count = static_cast<int32_t>(cy.weights.size());
                rows.resize(row_stride * count);
                const PixelRect from{static_cast<int32_t>(xs.span_first),
                                     static_cast<int32_t>(cy.first), static_cast<int32_t>(span),
                                     count};
                const HRESULT hr = source_->CopyPixels(&from, static_cast<uint32_t>(row_stride),
                                                       rows.size(), rows.data());
                if (FAILED(hr)) return hr;
                uint8_t* out = buffer + static_cast<uint64_t>(k) * stride;
                if (f.type == SampleType::Float)
                    ScaleRow<float, double, double>(xs, cy, rows, row_stride, samples, ys.total, out);
                else if (f.bits_per_sample == 16)
                    ScaleIntegerRow<uint16_t>(xs, cy, rows, row_stride, samples, ys.total, out);
                else
                    ScaleIntegerRow<uint8_t>(xs, cy, rows, row_stride, samples, ys.total, out);
            }
            return S_OK;
        });
}

}  // namespace platform::imaging
