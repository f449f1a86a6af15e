// BMP, our own reader and writer. Read: the OS/2 core header and the Windows
// headers of 40 to 124 bytes; 1, 4 and 8 bits through a palette (also RLE4 and
// RLE8), 24 bits, and 16 and 32 bits through their colour masks (5-5-5 and
// 8-8-8 without any; bit fields of any width and place, with or without an
// alpha mask) as 24bppBGR, 32bppBGR, or 32bppBGRA when the file gives an alpha
// mask; bottom-up and top-down rows. Every size and offset is checked against
// the file before use; pixels that RLE data leave out are index 0. Written:
// 24bppBGR, or 32bppBGRA with a version 5 header and its alpha mask, bottom-up,
// with the resolution in pixels per metre.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/imaging/codec.h"
#include "platform/imaging/codec_io.h"
#include "platform/imaging/imaging_errors.h"
#include "platform/imaging/pixel_bits.h"

namespace platform::imaging {

namespace {

using detail::Le16;
using detail::Le32;

constexpr uint32_t kFileHeader = 14;
enum : uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6 };

struct BmpHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    bool top_down = false;
    uint16_t bpp = 0;
    uint32_t compression = BI_RGB;
    uint32_t masks[4] = {};  // red, green, blue, alpha
    uint64_t pixel_offset = 0;
    double dpi = 96.0;
    const PixelFormatInfo* info = nullptr;
    bool direct = false;  // the stored bytes are the format's: rows copied as they are
    PalettePtr palette;
};

// The masks of the layer's 32-bit blue-first formats.
constexpr uint32_t kRed8 = 0x00FF0000u, kGreen8 = 0x0000FF00u, kBlue8 = 0x000000FFu, kAlpha8 = 0xFF000000u;

// One channel of a bit-field pixel, scaled to 8 bits: the lowest run of set
// bits of its mask (a mask with gaps is taken up to its first gap).
struct Field {
    uint32_t mask = 0;
    unsigned shift = 0;
    unsigned bits = 0;

    explicit Field(uint32_t m) : mask(m) {
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        while (bits + shift < 32 && ((m >> (shift + bits)) & 1)) ++bits;
    }
    uint8_t Get(uint32_t v) const {
        if (!mask || bits == 0) return 0;
        const uint32_t max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        const uint32_t x = (v >> shift) & max;
        return static_cast<uint8_t>((static_cast<uint64_t>(x) * 255 + max / 2) / max);
    }
};

HRESULT ParseHeader(const uint8_t* d, uint64_t size, BmpHeader* h) {
    if (size < kFileHeader + 12 || d[0] != 'B' || d[1] != 'M') return WINCODEC_ERR_UNKNOWNIMAGEFORMAT;
    const uint32_t header = Le32(d + 14);
    if (header != 12 && (header < 40 || header > 124)) return WINCODEC_ERR_BADHEADER;
    if (kFileHeader + uint64_t(header) > size) return WINCODEC_ERR_BADHEADER;
    const uint8_t* p = d + kFileHeader;
    int64_t width = 0, height = 0;
    uint64_t palette_entry = 4;
    if (header == 12) {
        width = Le16(p + 4);
        height = Le16(p + 6);
        h->bpp = Le16(p + 10);
        palette_entry = 3;
    } else {
        width = static_cast<int32_t>(Le32(p + 4));
        height = static_cast<int32_t>(Le32(p + 8));
        h->bpp = Le16(p + 14);
        h->compression = Le32(p + 16);
        const uint32_t ppm = std::max(Le32(p + 24), Le32(p + 28));
        if (ppm > 0) h->dpi = detail::UsableDpi(ppm * 0.0254);
    }
    if (width <= 0 || height == 0 || height < -INT32_MAX) return WINCODEC_ERR_BADHEADER;
    h->top_down = height < 0;
    height = height < 0 ? -height : height;
    h->width = static_cast<uint32_t>(width);
    h->height = static_cast<uint32_t>(height);
    const uint32_t c = h->compression;
    const uint16_t bpp = h->bpp;
    const bool ok = (c == BI_RGB && (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) ||
                    (c == BI_RLE8 && bpp == 8) || (c == BI_RLE4 && bpp == 4) ||
                    ((c == BI_BITFIELDS || c == BI_ALPHABITFIELDS) && (bpp == 16 || bpp == 32));
    if (!ok) return WINCODEC_ERR_BADHEADER;
    if ((c == BI_RLE8 || c == BI_RLE4) && h->top_down) return WINCODEC_ERR_BADHEADER;

    // Bit fields: inside the header from version 4 on, else just after it.
    if (c == BI_BITFIELDS || c == BI_ALPHABITFIELDS) {
        const unsigned count = c == BI_ALPHABITFIELDS ? 4 : 3;
        const uint64_t at = header >= 52 ? kFileHeader + 40 : kFileHeader + uint64_t(header);
        if (at + 4 * count > size) return WINCODEC_ERR_BADHEADER;
        for (unsigned i = 0; i < count; ++i) h->masks[i] = Le32(d + at + 4 * i);
        if (header >= 56) h->masks[3] = Le32(d + kFileHeader + 52);
    } else if (bpp == 16) {
        h->masks[0] = 0x7C00;
        h->masks[1] = 0x03E0;
        h->masks[2] = 0x001F;
    } else if (bpp == 32) {
        h->masks[0] = 0xFF0000;
        h->masks[1] = 0xFF00;
        h->masks[2] = 0xFF;
    }
    h->pixel_offset = Le32(d + 10);
    if (h->pixel_offset >= size) return WINCODEC_ERR_BADHEADER;

    if (bpp <= 8) {
        const uint64_t palette_at = kFileHeader + uint64_t(header) +
                                    (c == BI_BITFIELDS && header == 40 ? 12 : 0);
        uint64_t count = header == 12 ? 0 : Le32(p + 32);
        if (count == 0 || count > (1u << bpp)) count = 1u << bpp;
        // The table ends where the file or the pixels begin.
        const uint64_t end = std::min<uint64_t>(size, std::max(h->pixel_offset, palette_at));
        count = std::min<uint64_t>(count, end > palette_at ? (end - palette_at) / palette_entry : 0);
        if (count == 0) return WINCODEC_ERR_BADHEADER;
        auto palette = std::make_shared<Palette>();
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* e = d + palette_at + i * palette_entry;
            palette->colors.push_back(0xFF000000u | (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0]);
        }
        h->palette = std::move(palette);
        h->info = FindPixelFormat(bpp == 1   ? GUID_WICPixelFormat1bppIndexed
                                  : bpp == 4 ? GUID_WICPixelFormat4bppIndexed
                                             : GUID_WICPixelFormat8bppIndexed);
        h->direct = true;
    } else if (bpp == 24) {
        h->info = FindPixelFormat(GUID_WICPixelFormat24bppBGR);
        h->direct = true;
    } else {
        const bool alpha = h->masks[3] != 0;
        // 32-bit pixels laid out as the layer's formats are copied; any other
        // masks are applied pixel by pixel.
        h->direct = bpp == 32 && h->masks[0] == kRed8 && h->masks[1] == kGreen8 && h->masks[2] == kBlue8 &&
                    (!alpha || h->masks[3] == kAlpha8);
        h->info = FindPixelFormat(alpha ? GUID_WICPixelFormat32bppBGRA
                                        : h->direct ? GUID_WICPixelFormat32bppBGR : GUID_WICPixelFormat24bppBGR);
    }
    return S_OK;
}

class BmpFrame final : public BitmapFrameDecode {
public:
    BmpFrame(InputStreamPtr stream, const BmpHeader& h)
        : BitmapFrameDecode(GUID_ContainerFormatBmp, std::move(stream), h.width, h.height, *h.info,
                            h.dpi, h.dpi),
          header_(h) {
        palette_ = h.palette;
    }

protected:
    HRESULT DecodeInto(uint8_t* pixels, uint32_t stride) const override;

private:
    HRESULT DecodeRows(uint8_t* pixels, uint32_t stride) const;
    HRESULT DecodeRle(uint8_t* pixels, uint32_t stride) const;

    BmpHeader header_;
};

HRESULT BmpFrame::DecodeInto(uint8_t* pixels, uint32_t stride) const {
    const BmpHeader& h = header_;
    const bool rle = h.compression == BI_RLE8 || h.compression == BI_RLE4;
    if (!rle) {
        // The rows must all be in the file before anything is allocated.
        const uint64_t row = (uint64_t(h.width) * h.bpp + 31) / 32 * 4;
        const uint64_t available = stream_->Size() - h.pixel_offset;
        if (row * h.height > available) return WINCODEC_ERR_BADIMAGE;
    }
    return rle ? DecodeRle(pixels, stride) : DecodeRows(pixels, stride);
}

HRESULT BmpFrame::DecodeRows(uint8_t* pixels, uint32_t stride) const {
    const BmpHeader& h = header_;
    const uint64_t row_size = (uint64_t(h.width) * h.bpp + 31) / 32 * 4;
    const Field r(h.masks[0]), g(h.masks[1]), b(h.masks[2]), a(h.masks[3]);
    for (uint32_t y = 0; y < h.height; ++y) {
        const uint32_t file_row = h.top_down ? y : h.height - 1 - y;
        const uint8_t* src = stream_->Data() + h.pixel_offset + file_row * row_size;
        uint8_t* dst = pixels + uint64_t(y) * stride;
        if (h.direct) {
            std::memcpy(dst, src, RowBytes(h.width, h.bpp));
            continue;
        }
        const unsigned out = info_->bits_per_pixel / 8;
        for (uint32_t x = 0; x < h.width; ++x) {
            const uint32_t v = h.bpp == 16 ? Le16(src + 2 * x) : Le32(src + 4 * x);
            uint8_t* d = dst + uint64_t(x) * out;
            d[0] = b.Get(v);
            d[1] = g.Get(v);
            d[2] = r.Get(v);
            if (out == 4) d[3] = a.Get(v);
        }
    }
    return S_OK;
}

HRESULT BmpFrame::DecodeRle(uint8_t* pixels, uint32_t stride) const {
    const BmpHeader& h = header_;
    const uint32_t bpp = h.bpp;
    for (uint32_t y = 0; y < h.height; ++y)
        std::memset(pixels + uint64_t(y) * stride, 0, RowBytes(h.width, bpp));
    const uint8_t* p = stream_->Data() + h.pixel_offset;
    const uint8_t* end = stream_->Data() + stream_->Size();
    uint64_t x = 0, line = 0;  // line counts from the bottom
    const auto put = [&](unsigned index) {
        if (x < h.width && line < h.height) {
            uint8_t* row = pixels + (h.height - 1 - line) * uint64_t(stride);
            detail::SetPackedPixel(row, static_cast<uint32_t>(x), bpp, index);
        }
        ++x;
    };
    while (end - p >= 2) {
        const unsigned count = p[0], value = p[1];
        p += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i)
                put(bpp == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 15));
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++line;
        } else if (value == 1) {  // end of picture
            return S_OK;
        } else if (value == 2) {  // move right and up
            if (end - p < 2) break;
            x += p[0];
            line += p[1];
            p += 2;
        } else {  // `value` literal pixels, padded to a whole word
            const uint64_t bytes = bpp == 8 ? value : (value + 1) / 2;
            if (uint64_t(end - p) < bytes) break;
            for (unsigned i = 0; i < value; ++i)
                put(bpp == 8 ? p[i] : (i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 15));
            p += (bytes + 1) / 2 * 2;
        }
        if (line >= h.height) return S_OK;
    }
    return WINCODEC_ERR_BADIMAGE;
}

class BmpDecoder final : public SingleFrameDecoder {
public:
    HRESULT Initialize(InputStreamPtr stream) override {
        if (!stream) return E_INVALIDARG;
        if (frame_) return WINCODEC_ERR_WRONGSTATE;
        BmpHeader h;
        const HRESULT hr = ParseHeader(stream->Data(), stream->Size(), &h);
        if (FAILED(hr)) return hr;
        frame_ = std::make_shared<BmpFrame>(std::move(stream), h);
        return S_OK;
    }
    GUID ContainerFormat() const override { return GUID_ContainerFormatBmp; }
};

class BmpEncoder final : public BitmapEncoder {
public:
    GUID ContainerFormat() const override { return GUID_ContainerFormatBmp; }
    HRESULT SetColorContext(const ColorContext&) override { return WINCODEC_ERR_UNSUPPORTEDOPERATION; }

protected:
    GUID NegotiateFormat(const GUID& format) const override {
        return format == GUID_WICPixelFormat32bppBGRA ? format : GUID_WICPixelFormat24bppBGR;
    }
    HRESULT Begin() override;
    HRESULT WriteRows(uint32_t first, uint32_t lines, uint32_t stride,
                      const uint8_t* pixels) override;
    HRESULT Finish() override { return S_OK; }

private:
    uint32_t headers_ = 0;
    uint64_t row_size_ = 0;
    std::vector<uint8_t> row_;
};

// The version 5 header that states the alpha mask of 32bppBGRA pixels.
constexpr uint32_t kInfoHeader = 40, kV5Header = 124;
constexpr uint32_t kColorSpaceSrgb = 0x73524742;  // 'sRGB'
constexpr uint32_t kIntentImages = 4;

HRESULT BmpEncoder::Begin() {
    const uint32_t bpp = info_->bits_per_pixel;
    const bool alpha = bpp == 32;
    headers_ = kFileHeader + (alpha ? kV5Header : kInfoHeader);
    row_size_ = (uint64_t(width_) * bpp + 31) / 32 * 4;
    const uint64_t file_size = headers_ + row_size_ * height_;
    if (file_size > 0xFFFFFFFFull || width_ > 0x7FFFFFFF || height_ > 0x7FFFFFFF)
        return WINCODEC_ERR_VALUEOVERFLOW;
    uint8_t h[kFileHeader + kV5Header] = {'B', 'M'};
    detail::PutLe32(h + 2, static_cast<uint32_t>(file_size));
    detail::PutLe32(h + 10, headers_);
    detail::PutLe32(h + 14, headers_ - kFileHeader);
    detail::PutLe32(h + 18, width_);
    detail::PutLe32(h + 22, height_);
    detail::PutLe16(h + 26, 1);
    detail::PutLe16(h + 28, bpp);
    detail::PutLe32(h + 34, static_cast<uint32_t>(row_size_ * height_));
    const auto per_metre = [](double dpi) {
        return static_cast<uint32_t>(std::clamp(std::nearbyint(dpi / 0.0254), 0.0, 2147483647.0));
    };
    detail::PutLe32(h + 38, per_metre(dpi_x_));
    detail::PutLe32(h + 42, per_metre(dpi_y_));
    if (alpha) {
        detail::PutLe32(h + 30, BI_BITFIELDS);
        detail::PutLe32(h + 54, kRed8);
        detail::PutLe32(h + 58, kGreen8);
        detail::PutLe32(h + 62, kBlue8);
        detail::PutLe32(h + 66, kAlpha8);
        detail::PutLe32(h + 70, kColorSpaceSrgb);
        detail::PutLe32(h + 122, kIntentImages);
    }
    row_.assign(row_size_, 0);
    return detail::WriteFully(fd_, h, headers_);
}

HRESULT BmpEncoder::WriteRows(uint32_t first, uint32_t lines, uint32_t stride,
                              const uint8_t* pixels) {
    const uint64_t bytes = RowBytes(width_, info_->bits_per_pixel);
    for (uint32_t j = 0; j < lines; ++j) {
        std::memcpy(row_.data(), pixels + uint64_t(j) * stride, bytes);
        // Bottom-up: row y lies at the end minus y + 1 rows.
        const uint64_t at = headers_ + (uint64_t(height_) - 1 - (first + j)) * row_size_;
        const HRESULT hr = detail::WriteFullyAt(fd_, row_.data(), row_.size(), at);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

}  // namespace

std::unique_ptr<BitmapDecoder> CreateBmpDecoder() { return std::make_unique<BmpDecoder>(); }
std::unique_ptr<BitmapEncoder> CreateBmpEncoder() { return std::make_unique<BmpEncoder>(); }

}  // namespace platform::imaging
