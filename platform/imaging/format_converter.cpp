#include "platform/imaging/format_converter.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/imaging/imaging_errors.h"
#include "platform/imaging/pixel_bits.h"
#include "platform/imaging/row_split.h"

namespace platform::imaging {

namespace {

// Nearest integer of x / d for odd d: the quotient is never a tie.
inline uint8_t DivOddNearest(uint64_t x, uint64_t d) {
    return static_cast<uint8_t>((x + (d - 1) / 2) / d);
}
inline uint8_t Premultiply8(unsigned c, unsigned a) { return DivOddNearest(c * a, 255); }
inline uint8_t Narrow16(unsigned v) { return DivOddNearest(static_cast<uint64_t>(v) * 255, 65535); }
inline uint8_t Premultiply16(unsigned c, unsigned a) {
    return DivOddNearest(static_cast<uint64_t>(c) * a, 65535ull * 257);
}

inline double Clamp01(double v) { return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0; }  // NaN -> 0

inline double EncodeSrgb(double linear) {
    const double v = Clamp01(linear);
    if (v >= 1.0) return 1.0;  // the curve's constants do not meet 1 exactly
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

inline uint8_t ToByte(double v) { return static_cast<uint8_t>(std::nearbyint(Clamp01(v) * 255.0)); }

struct Layout {
    unsigned r, g, b;  // sample index of each colour
    unsigned samples;  // samples per pixel, padding included
};

Layout LayoutOf(const PixelFormatInfo& f) {
    const unsigned samples = f.bits_per_pixel / f.bits_per_sample;
    if (f.gray) return {0, 0, 0, samples};
    return f.rgb_order ? Layout{0, 1, 2, samples} : Layout{2, 1, 0, samples};
}

inline void Put(uint8_t* out, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    out[0] = b;
    out[1] = g;
    out[2] = r;
    out[3] = a;
}

void ConvertPacked(const PixelFormatInfo& f, const uint8_t* src, uint32_t width, uint8_t* dst) {
    const unsigned scale = 255u / ((1u << f.bits_per_sample) - 1);
    for (uint32_t x = 0; x < width; ++x) {
        const auto v = static_cast<uint8_t>(detail::GetPackedPixel(src, x, f.bits_per_pixel) * scale);
        Put(dst + 4 * x, v, v, v, 255);
    }
}

void Convert8(const PixelFormatInfo& f, const uint8_t* src, uint32_t width, uint8_t* dst) {
    const Layout l = LayoutOf(f);
    for (uint32_t x = 0; x < width; ++x, src += l.samples) {
        uint8_t r = src[l.r], g = src[l.g], b = src[l.b], a = 255;
        if (f.alpha == AlphaKind::Straight) {
            a = src[3];
            r = Premultiply8(r, a);
            g = Premultiply8(g, a);
            b = Premultiply8(b, a);
        } else if (f.alpha == AlphaKind::Premultiplied) {
            a = src[3];
        }
        Put(dst + 4 * x, b, g, r, a);
    }
}

void Convert16(const PixelFormatInfo& f, const uint8_t* bytes, uint32_t width, uint8_t* dst) {
    const Layout l = LayoutOf(f);
    std::vector<uint16_t> row(static_cast<size_t>(width) * l.samples);
    std::memcpy(row.data(), bytes, row.size() * sizeof(uint16_t));
    const uint16_t* src = row.data();
    for (uint32_t x = 0; x < width; ++x, src += l.samples) {
        if (f.alpha == AlphaKind::Straight) {
            const unsigned a = src[3];
            Put(dst + 4 * x, Premultiply16(src[l.b], a), Premultiply16(src[l.g], a),
                Premultiply16(src[l.r], a), Narrow16(a));
        } else {
            const uint8_t a = f.alpha == AlphaKind::Premultiplied ? Narrow16(src[3]) : 255;
            Put(dst + 4 * x, Narrow16(src[l.b]), Narrow16(src[l.g]), Narrow16(src[l.r]), a);
        }
    }
}

void ConvertFloat(const PixelFormatInfo& f, const uint8_t* bytes, uint32_t width, uint8_t* dst) {
    const Layout l = LayoutOf(f);
    std::vector<float> row(static_cast<size_t>(width) * l.samples);
    std::memcpy(row.data(), bytes, row.size() * sizeof(float));
    const float* src = row.data();
    const bool has_alpha = f.alpha == AlphaKind::Straight || f.alpha == AlphaKind::Premultiplied;
    for (uint32_t x = 0; x < width; ++x, src += l.samples) {
        const double a = has_alpha ? Clamp01(src[3]) : 1.0;
        // Premultiplied linear values are divided out, encoded, then multiplied
        // again: blending happens on the encoded values.
        const double unmul = (f.alpha == AlphaKind::Premultiplied) ? (a > 0.0 ? 1.0 / a : 0.0) : 1.0;
        Put(dst + 4 * x, ToByte(EncodeSrgb(src[l.b] * unmul) * a),
            ToByte(EncodeSrgb(src[l.g] * unmul) * a), ToByte(EncodeSrgb(src[l.r] * unmul) * a),
            ToByte(a));
    }
}

void ConvertRow(const PixelFormatInfo& f, const uint8_t* src, uint32_t width, uint8_t* dst) {
    if (f.type == SampleType::Float)
        ConvertFloat(f, src, width, dst);
    else if (f.bits_per_sample == 16)
        Convert16(f, src, width, dst);
    else if (f.bits_per_sample == 8)
        Convert8(f, src, width, dst);
    else
        ConvertPacked(f, src, width, dst);
}

}  // namespace

HRESULT FormatConverter::Create(std::shared_ptr<const BitmapSource> source, const GUID& target,
                                std::shared_ptr<FormatConverter>* out) {
    if (!out) return E_INVALIDARG;
    out->reset();
    if (!source) return E_INVALIDARG;
    if (target != GUID_WICPixelFormat32bppPBGRA) return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    if (source->FormatInfo().type == SampleType::Index) return WINCODEC_ERR_PALETTEUNAVAILABLE;
    out->reset(new (std::nothrow) FormatConverter(std::move(source)));
    return *out ? S_OK : E_OUTOFMEMORY;
}

FormatConverter::FormatConverter(std::shared_ptr<const BitmapSource> source)
    : BitmapSource(source->Width(), source->Height(), *FindPixelFormat(GUID_WICPixelFormat32bppPBGRA),
                   source->DpiX(), source->DpiY()),
      source_(std::move(source)) {}

HRESULT FormatConverter::CopyRect(const PixelRect& rect, uint32_t stride, uint8_t* buffer) const {
    const PixelFormatInfo& from = source_->FormatInfo();
    const uint64_t row_bytes = RowBytes(static_cast<uint32_t>(rect.Width), from.bits_per_pixel);
    if (from.format == format_)
        return source_->CopyPixels(&rect, stride, stride * (static_cast<uint64_t>(rect.Height) - 1) +
                                                      row_bytes, buffer);
    // Rows convert independently: bands of them side by side.
    return SplitRows(static_cast<uint32_t>(rect.Height), static_cast<uint64_t>(rect.Width),
                     [&](uint32_t first, uint32_t end) -> HRESULT {
                         std::vector<uint8_t> row(row_bytes);
                         for (uint32_t j = first; j < end; ++j) {
                             const PixelRect line{rect.X, rect.Y + static_cast<int32_t>(j),
                                                  rect.Width, 1};
                             const HRESULT hr = source_->CopyPixels(
                                 &line, static_cast<uint32_t>(row_bytes), row_bytes, row.data());
                             if (FAILED(hr)) return hr;
                             ConvertRow(from, row.data(), static_cast<uint32_t>(rect.Width),
                                        buffer + static_cast<uint64_t>(j) * stride);
                         }
                         return S_OK;
                     });
}

}  // namespace platform::imaging
