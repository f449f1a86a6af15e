// PNG through libpng. Pixel formats as stored where the layer has them (grey of
// 1 to 16 bits, palettes of 1 to 8 bits with their alpha, 24bppBGR, 48bppRGB,
// 32bppBGRA, 64bppRGBA); grey with alpha, and any picture with a transparent
// colour (tRNS), decodes to 32bppBGRA or 64bppRGBA. Interlaced files are read
// whole. The encoder writes grey, 24bppBGR, 48bppRGB, 32bppBGRA and 64bppRGBA
// with the resolution (pHYs) and the ICC profile (iCCP).
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "platform/imaging/codec.h"
#include "platform/imaging/codec_io.h"
#include "platform/imaging/imaging_errors.h"
#include "platform/imaging/png_io.h"

namespace platform::imaging {

namespace {

using detail::kPngSignature;
using detail::PngOnError;
using detail::PngOnWarning;
using Reader = detail::PngReader;

// libpng allocates and clears a buffer of an ancillary chunk's stated length
// before reading it, and only warns when the length passes its limit: a few
// bytes could ask for gigabytes. Such a chunk cannot be longer than the bytes
// left in the stream; image data is read in pieces and may be cut.
enum class Overlong { None, BeforeImage, AfterImage };

// Walks the chunk headers without libpng, so a stated length is checked before libpng acts on it.
// Left() cannot wrap here, since the walk visits only chunks whose eight header bytes fit. In a
// 100-byte file a chunk at offset 33 has 100 - 33 - 8 = 59 bytes left: a length of 60 is overlong,
// 59 passes although its CRC is cut off.
Overlong FindOverlongChunk(const uint8_t* data, uint64_t size) {
    constexpr uint32_t kIdat = detail::PngChunkType("IDAT"), kIend = detail::PngChunkType("IEND");
    bool image_seen = false;
    Overlong found = Overlong::None;
    detail::WalkPngChunks(data, size, [&](const detail::PngChunk& chunk) {
        // Bytes after IEND are not chunks of the picture and are not judged.
        if (chunk.type == kIend) return false;
        if (chunk.type == kIdat) {
            image_seen = true;
        } else if (chunk.length > chunk.Left(size)) {
            found = image_seen ? Overlong::AfterImage : Overlong::BeforeImage;
            return false;
        }
        return true;
    });
    return found;
}

// The pixel format a file decodes to, and the transforms that give it.
const GUID& DecodedFormat(int color_type, int depth, bool transparent_color) {
    // Only a depth of 16 selects the wide formats; smaller depths of grey or colour with alpha
    // come out with 8 bits a sample.
    const bool wide = depth == 16;
    switch (color_type) {
        case PNG_COLOR_TYPE_PALETTE:
            if (depth == 1) return GUID_WICPixelFormat1bppIndexed;
            if (depth == 2) return GUID_WICPixelFormat2bppIndexed;
            if (depth == 4) return GUID_WICPixelFormat4bppIndexed;
            return GUID_WICPixelFormat8bppIndexed;
        case PNG_COLOR_TYPE_GRAY:
            // A transparent grey needs an alpha channel, which the plain grey formats lack, so
            // even 1-bit grey goes to four channels.
            if (transparent_color) return wide ? GUID_WICPixelFormat64bppRGBA : GUID_WICPixelFormat32bppBGRA;
            if (depth == 1) return GUID_WICPixelFormatBlackWhite;
            if (depth == 2) return GUID_WICPixelFormat2bppGray;
            if (depth == 4) return GUID_WICPixelFormat4bppGray;
            return wide ? GUID_WICPixelFormat16bppGray : GUID_WICPixelFormat8bppGray;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return wide ? GUID_WICPixelFormat64bppRGBA : GUID_WICPixelFormat32bppBGRA;
        default:
            if (transparent_color) return wide ? GUID_WICPixelFormat64bppRGBA : GUID_WICPixelFormat32bppBGRA;
            return wide ? GUID_WICPixelFormat48bppRGB : GUID_WICPixelFormat24bppBGR;
    }
}

// Keeps the stream and the facts read from the header; the pixels are decoded only when DecodeInto
// is called, with a new reader each time.
class PngFrame final : public BitmapFrameDecode {
public:
    PngFrame(InputStreamPtr stream, uint32_t width, uint32_t height, const PixelFormatInfo& info,
             double dpi, PalettePtr palette, std::vector<uint8_t> icc)
        : BitmapFrameDecode(GUID_ContainerFormatPng, std::move(stream), width, height, info, dpi, dpi) {
        palette_ = std::move(palette);
        if (!icc.empty()) {
            auto context = std::make_shared<ColorContext>();
            // A profile the context refuses is dropped and the frame is still made, without a
            // colour context.
            if (SUCCEEDED(context->InitializeFromMemory(icc.data(), static_cast<uint32_t>(icc.size()))))
                contexts_.push_back(std::move(context));
        }
    }

protected:
    HRESULT DecodeInto(uint8_t* pixels, uint32_t stride) const override;
};

HRESULT PngFrame::DecodeInto(uint8_t* pixels, uint32_t stride) const {
    // PngDecoder::Initialize lets an overlong chunk after the image data pass, because it reads no
    // further than the header. Decoding goes on to the end of the file, so here either kind is
    // refused.
    if (FindOverlongChunk(stream_->Data(), stream_->Size()) != Overlong::None) return WINCODEC_ERR_BADIMAGE;
    // Built before the jump point, so that a libpng error returning to setjmp finds the vector
    // complete and the return below destroys it.
    std::vector<png_bytep> rows(height_);
    // The product is taken in 64 bits: row 70000 at a stride of 65536 starts at 4587520000, past
    // the range of uint32_t.
    for (uint32_t y = 0; y < height_; ++y) rows[y] = pixels + static_cast<uint64_t>(y) * stride;
    Reader r;
    if (!r.Create(*stream_)) return E_OUTOFMEMORY;
    // An error in the libpng calls below comes back here; rows decoded by then stay in the
    // caller's buffer.
    if (setjmp(png_jmpbuf(r.png)) != 0) return WINCODEC_ERR_BADIMAGE;
    png_read_info(r.png, r.info);
    const int color_type = png_get_color_type(r.png, r.info);
    const int depth = png_get_bit_depth(r.png, r.info);
    const bool trns = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
    const PixelFormatInfo& f = *info_;
    // Indexed pixels keep their packed indices. Their tRNS alpha is already in the palette built
    // by ReadHeader, so expanding it here would break the format.
    if (f.type != SampleType::Index) {
        if (trns) png_set_tRNS_to_alpha(r.png);
        // The four-channel formats have three colour samples, so grey is widened and then
        // repeated. A 4-bit grey of 9 becomes 153 in blue, green and red alike.
        if (f.channels == 4 &&
            (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA)) {
            if (depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
            png_set_gray_to_rgb(r.png);
        }
        if (!f.rgb_order && f.bits_per_sample == 8) png_set_bgr(r.png);
        // PNG stores 16-bit samples high byte first; the swap turns the bytes 12 34 into 34 12,
        // the order of a little-endian uint16_t.
        if (depth == 16) png_set_swap(r.png);
    }
    // Must come before png_read_update_info, which settles the row layout from the transforms
    // asked for so far.
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    // Compares libpng's row size after the transforms with that of the frame's format, before a
    // row is written; a larger one would run past the row's pixels.
    if (png_get_rowbytes(r.png, r.info) > RowBytes(width_, f.bits_per_pixel))
        return WINCODEC_ERR_BADIMAGE;
    png_read_image(r.png, rows.data());
    // Reads on through IEND, so a file cut off after its image data fails even though the pixels
    // were filled.
    png_read_end(r.png, nullptr);
    return S_OK;
}

class PngDecoder final : public SingleFrameDecoder {
public:
    HRESULT Initialize(InputStreamPtr stream) override;
    GUID ContainerFormat() const override { return GUID_ContainerFormatPng; }
};

// Filled by ReadHeader but owned by the caller of ReadHeaderGuarded, so its vectors are destroyed
// normally when libpng jumps out halfway.
struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    int color_type = 0;
    int depth = 0;
    bool trns = false;
    double dpi = 96.0;
    std::shared_ptr<Palette> palette = std::make_shared<Palette>();
    std::vector<uint8_t> icc;
};

// Reads the chunks before the image data; libpng's errors jump out of it.
void ReadHeader(Reader& r, PngHeader* h) {
    png_read_info(r.png, r.info);
    h->width = png_get_image_width(r.png, r.info);
    h->height = png_get_image_height(r.png, r.info);
    h->color_type = png_get_color_type(r.png, r.info);
    h->depth = png_get_bit_depth(r.png, r.info);
    h->trns = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
    png_uint_32 res_x = 0, res_y = 0;
    int unit = 0;
    // The larger of the two resolutions serves both axes: 3780 by 2835 pixels per metre gives 3780
    // * 0.0254 = 96.012 dpi. Without pHYs, or with another unit, the default of 96 stays.
    if (png_get_pHYs(r.png, r.info, &res_x, &res_y, &unit) && unit == PNG_RESOLUTION_METER)
        h->dpi = detail::UsableDpi(std::max(res_x, res_y) * 0.0254);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profile_size = 0;
    // The profile's memory belongs to the info struct and goes with the Reader, hence the copy.
    if (png_get_iCCP(r.png, r.info, &name, &compression, &profile, &profile_size) && profile)
        h->icc.assign(profile, profile + profile_size);
    if (h->color_type != PNG_COLOR_TYPE_PALETTE) return;
    png_colorp colors = nullptr;
    int count = 0;
    if (!png_get_PLTE(r.png, r.info, &colors, &count) || count <= 0) png_error(r.png, "no palette");
    png_bytep alpha = nullptr;
    int alpha_count = 0;
    png_color_16p unused = nullptr;
    if (h->trns) png_get_tRNS(r.png, r.info, &alpha, &alpha_count, &unused);
    for (int i = 0; i < count; ++i) {
        // tRNS may list fewer entries than the palette; the rest are opaque. Red with an alpha of
        // 128 is packed as 0x80FF0000.
        const uint32_t a = (alpha && i < alpha_count) ? alpha[i] : 0xFF;
        h->palette->colors.push_back((a << 24) | (uint32_t(colors[i].red) << 16) |
                                     (uint32_t(colors[i].green) << 8) | colors[i].blue);
    }
}

// The jump point for ReadHeader. It has a function of its own, with no local objects for a jump to
// skip, and must still be active while ReadHeader runs.
bool ReadHeaderGuarded(Reader& r, PngHeader* h) {
    if (setjmp(png_jmpbuf(r.png)) != 0) return false;
    ReadHeader(r, h);
    return true;
}

HRESULT PngDecoder::Initialize(InputStreamPtr stream) {
    if (!stream) return E_INVALIDARG;
    // frame_ is set only on success, so a decoder takes one picture, but a failed call does not
    // block another attempt.
    if (frame_) return WINCODEC_ERR_WRONGSTATE;
    if (stream->Size() < 8 || std::memcmp(stream->Data(), kPngSignature, 8) != 0)
        return WINCODEC_ERR_UNKNOWNIMAGEFORMAT;
    if (FindOverlongChunk(stream->Data(), stream->Size()) == Overlong::BeforeImage) return WINCODEC_ERR_BADHEADER;
    Reader r;
    if (!r.Create(*stream)) return E_OUTOFMEMORY;
    PngHeader h;
    if (!ReadHeaderGuarded(r, &h)) return WINCODEC_ERR_BADHEADER;
    // Palette transparency stays in the palette's alpha; only a transparent grey or colour changes
    // the pixel format.
    const bool transparent_color = h.trns && h.color_type != PNG_COLOR_TYPE_PALETTE;
    const PixelFormatInfo* info = FindPixelFormat(DecodedFormat(h.color_type, h.depth, transparent_color));
    if (!info || h.width == 0 || h.height == 0) return WINCODEC_ERR_BADHEADER;
    frame_ = std::make_shared<PngFrame>(std::move(stream), h.width, h.height, *info, h.dpi,
                                        h.palette->colors.empty() ? nullptr : h.palette, std::move(h.icc));
    return S_OK;
}

// Rows go to the file through a buffer of this size.
constexpr size_t kOutputBlock = 1 << 18;

// The state behind libpng's write callbacks. Its error jump carries no HRESULT, so `failure` keeps
// the one from the file for PngEncoder::Failure.
struct FileWriter {
    int fd;
    HRESULT failure = S_OK;
    std::vector<uint8_t> buffer;
};

void WriteToFile(png_structp png, png_bytep data, size_t length) {
    auto* w = static_cast<FileWriter*>(png_get_io_ptr(png));
    // Pending bytes go out before new ones that would overfill the block, which keeps the file in
    // order. With 262000 bytes held, 8192 more would make 270192, above 262144: the 262000 are
    // written and the 8192 buffered.
    if (w->buffer.size() + length > kOutputBlock) {
        w->failure = detail::WriteFully(w->fd, w->buffer.data(), w->buffer.size());
        w->buffer.clear();
        if (FAILED(w->failure)) png_error(png, "write");
    }
    // The buffer is empty by now, as anything held plus a length this large exceeds the block, so
    // writing directly cannot overtake earlier bytes.
    if (length >= kOutputBlock) {
        w->failure = detail::WriteFully(w->fd, data, length);
        if (FAILED(w->failure)) png_error(png, "write");
        return;
    }
    w->buffer.insert(w->buffer.end(), data, data + length);
}

void FlushFile(png_structp png) {
    auto* w = static_cast<FileWriter*>(png_get_io_ptr(png));
    w->failure = detail::WriteFully(w->fd, w->buffer.data(), w->buffer.size());
    w->buffer.clear();
    if (FAILED(w->failure)) png_error(png, "write");
}

// One write struct lives from Begin through the WriteRows calls to Finish. Each of them sets the
// jump point anew, because a jump into a function that has returned is undefined.
class PngEncoder final : public BitmapEncoder {
public:
    ~PngEncoder() override {
        if (png_) png_destroy_write_struct(&png_, info_png_ ? &info_png_ : nullptr);
    }
    GUID ContainerFormat() const override { return GUID_ContainerFormatPng; }

protected:
    GUID NegotiateFormat(const GUID& format) const override {
        // These formats are written as they are; any other, indexed or premultiplied ones
        // included, is answered with 24bppBGR.
        if (format == GUID_WICPixelFormat8bppGray || format == GUID_WICPixelFormat16bppGray ||
            format == GUID_WICPixelFormat48bppRGB || format == GUID_WICPixelFormat32bppBGRA ||
            format == GUID_WICPixelFormat64bppRGBA)
            return format;
        return GUID_WICPixelFormat24bppBGR;
    }
    HRESULT Begin() override;
    HRESULT WriteRows(uint32_t first, uint32_t lines, uint32_t stride,
                      const uint8_t* pixels) override;
    HRESULT Finish() override;

private:
    // The file's own error if a write failed, otherwise a general one for errors raised by libpng
    // itself.
    HRESULT Failure() const { return FAILED(writer_.failure) ? writer_.failure : WINCODEC_ERR_STREAMWRITE; }

    png_structp png_ = nullptr;
    png_infop info_png_ = nullptr;
    FileWriter writer_{};
};

HRESULT PngEncoder::Begin() {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngOnError, PngOnWarning);
    if (!png_) return E_OUTOFMEMORY;
    // If this fails, png_ is left for the destructor, which copes with a missing info struct.
    info_png_ = png_create_info_struct(png_);
    if (!info_png_) return E_OUTOFMEMORY;
    if (setjmp(png_jmpbuf(png_)) != 0) return Failure();
    writer_.fd = fd_;
    // WriteToFile never holds more than this, so its inserts do not reallocate, and so cannot
    // throw through libpng's C frames.
    writer_.buffer.reserve(kOutputBlock);
    png_set_write_fn(png_, &writer_, WriteToFile, FlushFile);
    const PixelFormatInfo& f = *info_;
    const int depth = static_cast<int>(f.bits_per_sample);
    int color_type = PNG_COLOR_TYPE_RGB;
    if (f.gray) color_type = PNG_COLOR_TYPE_GRAY;
    // Tested last so that four channels override the earlier choices.
    if (f.channels == 4) color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_IHDR(png_, info_png_, width_, height_, depth, color_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const auto per_metre = [](double dpi) {
        // 96 dpi is 3779.53 pixels per metre, written as 3780. The clamp keeps the value at 1 or
        // more and within PNG's limit of 2^31 - 1.
        return static_cast<png_uint_32>(std::clamp(std::nearbyint(dpi / 0.0254), 1.0, 2147483647.0));
    };
    png_set_pHYs(png_, info_png_, per_metre(dpi_x_), per_metre(dpi_y_), PNG_RESOLUTION_METER);
    if (!icc_.empty())
        png_set_iCCP(png_, info_png_, "ICC profile", PNG_COMPRESSION_TYPE_BASE, icc_.data(),
                     static_cast<png_uint_32>(icc_.size()));
    png_write_info(png_, info_png_);
    // The layer's rows hold blue first and low bytes first, PNG the reverse; these transforms act
    // on the rows written later, not on the header.
    if (!f.rgb_order && depth == 8 && !f.gray) png_set_bgr(png_);
    if (depth == 16) png_set_swap(png_);
    return S_OK;
}

// The first row's number is not used: libpng counts the rows itself, so bands must arrive from top
// to bottom without gaps.
HRESULT PngEncoder::WriteRows(uint32_t, uint32_t lines, uint32_t stride, const uint8_t* pixels) {
    if (setjmp(png_jmpbuf(png_)) != 0) return Failure();
    for (uint32_t j = 0; j < lines; ++j)
        png_write_row(png_, pixels + static_cast<uint64_t>(j) * stride);
    return S_OK;
}

HRESULT PngEncoder::Finish() {
    if (setjmp(png_jmpbuf(png_)) != 0) return Failure();
    png_write_end(png_, info_png_);
    // The last bytes, IEND among them, may still be in the buffer. A failed write here jumps back
    // to the setjmp above and returns the file's error.
    FlushFile(png_);
    return S_OK;
}

}  // namespace

std::unique_ptr<BitmapDecoder> CreatePngDecoder() { return std::make_unique<PngDecoder>(); }
std::unique_ptr<BitmapEncoder> CreatePngEncoder() { return std::make_unique<PngEncoder>(); }

}  // namespace platform::imaging
