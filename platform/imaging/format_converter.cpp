/*
 * Converts rows to 32-bit BGRA, straight or premultiplied, or to 24-bit BGR as they are read.
 * Create rejects unsupported pairs and missing palettes, so CopyRect can rely on both. When source
 * and target formats match, CopyRect passes the read on; otherwise SplitRows hands out bands, each
 * of which reads one source row at a time and gives it to ConvertRow, which picks a converter by
 * sample type and depth. Bands share the source and the palette, so reads of the source may
 * overlap.
 */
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
    // Adding half of d before the truncating division rounds to nearest: 200 x 127 / 255 is 99.6,
    // and (25400 + 127) / 255 gives 100 where plain division would give 99.
    return static_cast<uint8_t>((x + (d - 1) / 2) / d);
}
inline uint8_t Premultiply8(unsigned c, unsigned a) { return DivOddNearest(c * a, 255); }
inline uint8_t Narrow16(unsigned v) { return DivOddNearest(static_cast<uint64_t>(v) * 255, 65535); }
inline uint8_t Premultiply16(unsigned c, unsigned a) {
    // Multiplies by alpha and narrows to 8 bits in one division, so rounding happens once: 65535 x
    // 257 equals 65535 x 65535 / 255. The product needs 64 bits.
    return DivOddNearest(static_cast<uint64_t>(c) * a, 65535ull * 257);
}

inline double Clamp01(double v) { return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0; }  // NaN -> 0

inline double EncodeSrgb(double linear) {
    const double v = Clamp01(linear);
    if (v >= 1.0) return 1.0;  // the curve's constants do not meet 1 exactly
    // The sRGB curve, a straight line near black and a power above it. Linear 0.5 becomes about
    // 0.735, which ToByte turns into 188.
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// Clamping before the cast keeps the value within a byte and turns NaN into 0.
inline uint8_t ToByte(double v) { return static_cast<uint8_t>(std::nearbyint(Clamp01(v) * 255.0)); }

struct Layout {
    unsigned r, g, b;  // sample index of each colour
    unsigned samples;  // samples per pixel, padding included
};

Layout LayoutOf(const PixelFormatInfo& f) {
    // Counts padding too: 32 bits per pixel at 8 per sample gives 4, the step from pixel to pixel
    // even when the fourth sample is unused.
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
    // Divides evenly for 1, 2 and 4 bits (255, 85, 17), so the largest sample becomes exactly 255;
    // a 4-bit 9 becomes 153. The result is opaque grey, the same premultiplied or straight, which
    // is why this converter takes no such flag.
    const unsigned scale = 255u / ((1u << f.bits_per_sample) - 1);
    for (uint32_t x = 0; x < width; ++x) {
        const auto v = static_cast<uint8_t>(detail::GetPackedPixel(src, x, f.bits_per_pixel) * scale);
        Put(dst + 4 * x, v, v, v, 255);
    }
}

// Straight colour from a premultiplied sample: c x full / a, nearest, clamped.
inline unsigned Unpremultiply(unsigned c, unsigned a, unsigned full) {
    if (a == 0) return 0;
    // Numerator and divisor are doubled so that half of `a` can be added exactly even when `a` is
    // odd. With c = 50, a = 100, full = 255: (25500 + 100) / 200 = 128. A colour above its alpha,
    // such as 120 with 100, would give 306 and is clamped.
    const uint64_t v = (static_cast<uint64_t>(c) * full * 2 + a) / (2 * uint64_t(a));
    return static_cast<unsigned>(v < full ? v : full);
}

void Convert8(const PixelFormatInfo& f, const uint8_t* src, uint32_t width, uint8_t* dst,
              bool premultiply) {
    const Layout l = LayoutOf(f);
    for (uint32_t x = 0; x < width; ++x, src += l.samples) {
        uint8_t r = src[l.r], g = src[l.g], b = src[l.b], a = 255;
        // Formats without alpha match neither branch: `a` stays 255 and a fourth sample, if there
        // is one, is not read. A source already in the wanted state is copied unchanged.
        if (f.alpha == AlphaKind::Straight) {
            a = src[3];
            if (premultiply) {
                r = Premultiply8(r, a);
                g = Premultiply8(g, a);
                b = Premultiply8(b, a);
            }
        } else if (f.alpha == AlphaKind::Premultiplied) {
            a = src[3];
            if (!premultiply) {
                r = static_cast<uint8_t>(Unpremultiply(r, a, 255));
                g = static_cast<uint8_t>(Unpremultiply(g, a, 255));
                b = static_cast<uint8_t>(Unpremultiply(b, a, 255));
            }
        }
        Put(dst + 4 * x, b, g, r, a);
    }
}

void Convert16(const PixelFormatInfo& f, const uint8_t* bytes, uint32_t width, uint8_t* dst,
               bool premultiply) {
    const Layout l = LayoutOf(f);
    std::vector<uint16_t> row(static_cast<size_t>(width) * l.samples);
    // The row comes as plain bytes; copying it into 16-bit storage gives aligned samples in the
    // machine's own byte order.
    std::memcpy(row.data(), bytes, row.size() * sizeof(uint16_t));
    const uint16_t* src = row.data();
    for (uint32_t x = 0; x < width; ++x, src += l.samples) {
        if (f.alpha == AlphaKind::Straight && premultiply) {
            const unsigned a = src[3];
            Put(dst + 4 * x, Premultiply16(src[l.b], a), Premultiply16(src[l.g], a),
                Premultiply16(src[l.r], a), Narrow16(a));
        } else if (f.alpha == AlphaKind::Premultiplied && !premultiply) {
            // Divides at 16 bits and narrows afterwards. Colour 100 with alpha 200 gives 32768,
            // then 128; narrowed first, the colour would already be 0.
            const unsigned a = src[3];
            Put(dst + 4 * x, Narrow16(Unpremultiply(src[l.b], a, 65535)),
                Narrow16(Unpremultiply(src[l.g], a, 65535)),
                Narrow16(Unpremultiply(src[l.r], a, 65535)), Narrow16(a));
        } else {
            const bool alpha = f.alpha == AlphaKind::Straight || f.alpha == AlphaKind::Premultiplied;
            Put(dst + 4 * x, Narrow16(src[l.b]), Narrow16(src[l.g]), Narrow16(src[l.r]),
                alpha ? Narrow16(src[3]) : 255);
        }
    }
}

void ConvertFloat(const PixelFormatInfo& f, const uint8_t* bytes, uint32_t width, uint8_t* dst,
                  bool premultiply) {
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
        // A premultiplied 0.25 with alpha 0.5 is divided out to 0.5, encoded to 0.735 and
        // multiplied back to 0.368, byte 94. Alpha itself is not put through the curve.
        const double mul = premultiply ? a : 1.0;
        Put(dst + 4 * x, ToByte(EncodeSrgb(src[l.b] * unmul) * mul),
            ToByte(EncodeSrgb(src[l.g] * unmul) * mul), ToByte(EncodeSrgb(src[l.r] * unmul) * mul),
            ToByte(a));
    }
}

void ConvertIndexed(const PixelFormatInfo& f, const Palette& palette, const uint8_t* src,
                    uint32_t width, uint8_t* dst, bool premultiply) {
    for (uint32_t x = 0; x < width; ++x) {
        const unsigned index = f.bits_per_pixel == 8 ? src[x]
                                                     : detail::GetPackedPixel(src, x, f.bits_per_pixel);
        // The colour holds alpha in its top byte, then red, green and blue, and is taken as
        // straight: 0x80FF0000 gives red 255, or 128 when premultiplied.
        const uint32_t c = PaletteColor(palette, index);
        const auto a = static_cast<uint8_t>(c >> 24);
        uint8_t r = static_cast<uint8_t>(c >> 16), g = static_cast<uint8_t>(c >> 8),
                b = static_cast<uint8_t>(c);
        if (premultiply) {
            r = Premultiply8(r, a);
            g = Premultiply8(g, a);
            b = Premultiply8(b, a);
        }
        Put(dst + 4 * x, b, g, r, a);
    }
}

// One row as B, G, R, A bytes (premultiplied or straight).
void ConvertRow(const PixelFormatInfo& f, const Palette* palette, const uint8_t* src,
                uint32_t width, uint8_t* dst, bool premultiply) {
    // The sample type is tested before the depth, so that indices are not taken for grey levels.
    // Only this branch follows `palette`, which may be null for other formats.
    if (f.type == SampleType::Index)
        ConvertIndexed(f, *palette, src, width, dst, premultiply);
    else if (f.type == SampleType::Float)
        ConvertFloat(f, src, width, dst, premultiply);
    else if (f.bits_per_sample == 16)
        Convert16(f, src, width, dst, premultiply);
    else if (f.bits_per_sample == 8)
        Convert8(f, src, width, dst, premultiply);
    else
        ConvertPacked(f, src, width, dst);
}

// The targets CopyRect can write. The constructor dereferences what FindPixelFormat returns for
// the target, so a format added here must be known there too.
bool IsTarget(const GUID& g) {
    return g == GUID_WICPixelFormat32bppPBGRA || g == GUID_WICPixelFormat32bppBGRA ||
           g == GUID_WICPixelFormat24bppBGR;
}

}  // namespace

HRESULT FormatConverter::Create(std::shared_ptr<const BitmapSource> source, const GUID& target,
                                std::shared_ptr<FormatConverter>* out) {
    if (!out) return E_INVALIDARG;
    out->reset();
    if (!source) return E_INVALIDARG;
    if (!IsTarget(target) || IsCmyk(source->FormatInfo())) return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    // Fetched before `source` is moved away, and kept, so that every later read uses this same
    // palette.
    PalettePtr palette = source->GetPalette();
    if (source->FormatInfo().type == SampleType::Index && !palette)
        return WINCODEC_ERR_PALETTEUNAVAILABLE;
    out->reset(new (std::nothrow) FormatConverter(std::move(source), std::move(palette), target));
    return *out ? S_OK : E_OUTOFMEMORY;
}

FormatConverter::FormatConverter(std::shared_ptr<const BitmapSource> source, PalettePtr palette,
                                 const GUID& target)
    : BitmapSource(source->Width(), source->Height(), *FindPixelFormat(target), source->DpiX(),
                   source->DpiY()),
      source_(std::move(source)),
      palette_(std::move(palette)) {}

HRESULT FormatConverter::CopyRect(const PixelRect& rect, uint32_t stride, uint8_t* buffer) const {
    const PixelFormatInfo& from = source_->FormatInfo();
    const uint64_t row_bytes = RowBytes(static_cast<uint32_t>(rect.Width), from.bits_per_pixel);
    // Nothing to convert. The size passed counts the last row without its stride padding: 3 rows
    // of 90 bytes at stride 100 make 290.
    if (from.format == format_)
        return source_->CopyPixels(&rect, stride, stride * (static_cast<uint64_t>(rect.Height) - 1) +
                                                      row_bytes, buffer);
    // Rows convert independently: bands of them side by side.
    return SplitRows(static_cast<uint32_t>(rect.Height), static_cast<uint64_t>(rect.Width),
                     [&](uint32_t first, uint32_t end) -> HRESULT {
                         // Scratch rows belong to one band, so bands do not write over each
                         // other's.
                         std::vector<uint8_t> row(row_bytes);
                         const bool premultiply = format_ == GUID_WICPixelFormat32bppPBGRA;
                         const bool packed = format_ == GUID_WICPixelFormat24bppBGR;
                         std::vector<uint8_t> bgra(packed ? size_t(rect.Width) * 4 : 0);
                         for (uint32_t j = first; j < end; ++j) {
                             const PixelRect line{rect.X, rect.Y + static_cast<int32_t>(j),
                                                  rect.Width, 1};
                             const HRESULT hr = source_->CopyPixels(
                                 &line, static_cast<uint32_t>(row_bytes), row_bytes, row.data());
                             if (FAILED(hr)) return hr;
                             uint8_t* out = buffer + static_cast<uint64_t>(j) * stride;
                             ConvertRow(from, palette_.get(), row.data(),
                                        static_cast<uint32_t>(rect.Width),
                                        packed ? bgra.data() : out, premultiply);
                             // Drops the fourth byte for the 24-bit target and is skipped for the
                             // others. `premultiply` is false here, so the colours are straight
                             // and alpha is discarded without blending.
                             for (size_t x = 0; packed && x < size_t(rect.Width); ++x)
                                 std::memcpy(out + 3 * x, bgra.data() + 4 * x, 3);
                         }
                         return S_OK;
                     });
}

}  // namespace platform::imaging
