// TIFF through libtiff, every page a frame. Samples are read strip by strip or
// tile by tile (contiguous or planar) and stored in the layer's formats:
// grey of 1 to 16 bits and 32-bit float, palettes, 24bppBGR, 48bppRGB,
// 96bppRGBFloat, 32bppBGRA / 64bppRGBA / 128bppRGBAFloat (premultiplied where
// the file says its alpha is associated), CMYK; CIE L*a*b* as sRGB in the RGB
// formats of its depth. JPEG-compressed YCbCr comes as RGB; what else libtiff
// can only give as RGBA (other colour models, odd bit depths) decodes to
// 32bppRGBA. The Orientation tag is not applied here.
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/imaging/cielab.h"
#include "platform/imaging/codec.h"
#include "platform/imaging/codec_io.h"
#include "platform/imaging/imaging_errors.h"
#include "platform/imaging/pixel_bits.h"

namespace platform::imaging {

namespace {

// Largest single allocation libtiff may make for a damaged file.
constexpr tmsize_t kMaxTiffAllocation = tmsize_t(1) << 30;

// Borrowed bytes with a read position, passed to libtiff as its file handle. The bytes have to
// outlive the handle. The offset may lie beyond the size; ReadProc then finds nothing to read.
struct MemoryFile {
    const uint8_t* data;
    uint64_t size;
    uint64_t offset = 0;
};

// Gives what is left when less than the wanted size remains: at offset 90 of 100 bytes, a request
// for 20 returns 10. At or past the end it returns 0.
tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    if (size <= 0 || f->offset >= f->size) return 0;
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(size), f->size - f->offset);
    std::memcpy(buffer, f->data + f->offset, n);
    f->offset += n;
    return static_cast<tmsize_t>(n);
}
// The file is read only, so a write reports failure.
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }
// The offset is unsigned, and a negative step arrives as a huge number. The addition wraps back to
// the right place: from 100, a step of -20 gives 80. SEEK_SET keeps the base at 0.
toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = f->offset;
    if (whence == SEEK_END) base = f->size;
    f->offset = base + offset;
    return f->offset;
}
// The bytes belong to the stream, so closing has nothing to release.
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<MemoryFile*>(h)->size; }
int MapProc(thandle_t h, void** base, toff_t* size) {
    auto* f = static_cast<MemoryFile*>(h);
    *base = const_cast<uint8_t*>(f->data);
    *size = f->size;
    return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}
// A result other than 0 tells libtiff that the message is dealt with, so it does not go on to the
// process-wide handler.
int Silence(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// A libtiff handle over bytes in memory; errors and warnings stay silent.
class TiffHandle {
public:
    // Opening may fail and leave `tif_` null, so callers test get() before use. The limit and the
    // handlers belong to this one handle and leave libtiff's global settings alone.
    TiffHandle(const uint8_t* data, uint64_t size) : file_{data, size} {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTiffAllocation);
        TIFFOpenOptionsSetErrorHandlerExtR(options, Silence, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, Silence, nullptr);
        // libtiff keeps the address of `file_`, so the object must stay where it is, which is why
        // copying is deleted below. The 'm' in the mode turns memory mapping off, so data arrives
        // through ReadProc.
        tif_ = TIFFClientOpenExt("memory", "rm", &file_, ReadProc, WriteProc, SeekProc, CloseProc,
                                 SizeProc, MapProc, UnmapProc, options);
        // The settings have been taken over by the open call, so the options can go whether it
        // succeeded or not.
        TIFFOpenOptionsFree(options);
    }
    ~TiffHandle() {
        if (tif_) TIFFClose(tif_);
    }
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;

    TIFF* get() const { return tif_; }

private:
    MemoryFile file_;
    TIFF* tif_ = nullptr;
};

// How a page's stored samples become the layer's pixels.
enum class Layout {
    Copy,        // rows as stored (grey, indexed, 48bppRGB, RGBA 16/float, CMYK)
    InvertGrey,  // min-is-white grey of 1 to 16 bits
    SwapRgb,     // 8-bit RGB(A) to BGR(A)
    GreyAlpha,   // grey + alpha to BGRA (8) or RGBA (16)
    CieLab,      // CIE L*a*b* to sRGB: BGR(A) (8) or RGB(A) (16)
    DropExtra,   // more samples than the format keeps: the first ones
    Rgba,        // anything else, through libtiff's RGBA reader
};

// The result of DescribePage, kept by the frame so that decoding follows the decisions made when
// the page was described.
struct PageInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t spp = 1;
    uint16_t bps = 1;
    uint16_t planar = PLANARCONFIG_CONTIG;
    Layout layout = Layout::Copy;
    bool jpeg_rgb = false;  // JPEG-compressed YCbCr read as RGB
    // Null when the format table has no entry. GetFrame turns such a page down before TiffFrame
    // dereferences it.
    const PixelFormatInfo* info = nullptr;
    double dpi = 96.0;
    PalettePtr palette;
    // A copy, because the pointer libtiff gives ends with its handle, and the handle used for
    // describing is closed when GetFrame returns.
    std::vector<uint8_t> icc;
};

const PixelFormatInfo* Fmt(const GUID& g) { return FindPixelFormat(g); }

// Looks at the first extra sample only, and says yes if it is declared as alpha of either kind. An
// extra sample of unspecified meaning gives false and is later dropped. `*associated` stays
// untouched when there are no extra samples, so callers set it to false beforehand.
bool AlphaOf(TIFF* tif, uint16_t spp, uint16_t colour_samples, bool* associated) {
    uint16_t count = 0;
    uint16_t* kinds = nullptr;
    if (spp <= colour_samples || !TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) || count == 0)
        return false;
    *associated = kinds[0] == EXTRASAMPLE_ASSOCALPHA;
    return kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA;
}

// Reads the current directory's description. False for a page that cannot be
// decoded at all (no size).
bool DescribePage(TIFF* tif, PageInfo* p) {
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p->width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p->height) || p->width == 0 || p->height == 0)
        return false;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK, format = SAMPLEFORMAT_UINT, compression = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p->spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p->bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &p->planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // A file without the tag is judged by its sample count: three or more are taken as RGB, fewer
    // as grey.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = p->spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (p->spp == 0) return false;

    float rx = 0, ry = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Both values must be present, otherwise the 96 dpi default stays.
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &rx) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &ry)) {
        // The layer gets one value for both axes, the larger. Dots per centimetre become dots per
        // inch: 118.11 times 2.54 is 300.
        const double r = std::max<double>(rx, ry) * (unit == RESUNIT_CENTIMETER ? 2.54 : 1.0);
        p->dpi = detail::UsableDpi(std::isfinite(r) ? r : 0.0);
    }
    uint32_t icc_size = 0;
    void* icc = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &icc_size, &icc) && icc && icc_size > 0)
        p->icc.assign(static_cast<uint8_t*>(icc), static_cast<uint8_t*>(icc) + icc_size);

    // Signed integers and floats of other widths satisfy neither flag. They match none of the
    // branches below and end at the RGBA reader.
    const bool uint = format == SAMPLEFORMAT_UINT;
    const bool flt = format == SAMPLEFORMAT_IEEEFP && p->bps == 32;
    const uint16_t bps = p->bps;
    bool associated = false;
    p->layout = Layout::Copy;
    // libtiff does the colour conversion while decompressing, so from here on the page counts as
    // RGB. The setting lives in this handle only; `jpeg_rgb` reminds DecodeInto to make it again
    // on its own.
    if (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG && bps == 8) {
        p->jpeg_rgb = true;
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        photometric = PHOTOMETRIC_RGB;
    }
    if ((photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) && (uint || flt)) {
        const bool invert = photometric == PHOTOMETRIC_MINISWHITE && uint;
        if (AlphaOf(tif, p->spp, 1, &associated) && (bps == 8 || bps == 16) && uint) {
            p->layout = Layout::GreyAlpha;
            p->info = Fmt(bps == 8 ? (associated ? GUID_WICPixelFormat32bppPBGRA : GUID_WICPixelFormat32bppBGRA)
                                   : (associated ? GUID_WICPixelFormat64bppPRGBA : GUID_WICPixelFormat64bppRGBA));
            return true;
        }
        // Stays null for depths without a grey format, such as 12 bits, and the page goes on to
        // the RGBA reader.
        const GUID* g = nullptr;
        if (flt) g = &GUID_WICPixelFormat32bppGrayFloat;
        else if (bps == 1) g = &GUID_WICPixelFormatBlackWhite;
        else if (bps == 2) g = &GUID_WICPixelFormat2bppGray;
        else if (bps == 4) g = &GUID_WICPixelFormat4bppGray;
        else if (bps == 8) g = &GUID_WICPixelFormat8bppGray;
        else if (bps == 16) g = &GUID_WICPixelFormat16bppGray;
        // Extra samples of packed or inverted grey are left to the RGBA reader.
        if (g && (p->spp == 1 || (bps >= 8 && !invert))) {
            p->info = Fmt(*g);
            // With extra samples a plain row copy would mix them into the grey values, so only the
            // first sample of each pixel is kept.
            p->layout = p->spp > 1 ? Layout::DropExtra : (invert ? Layout::InvertGrey : Layout::Copy);
            return true;
        }
    } else if (photometric == PHOTOMETRIC_PALETTE && uint && p->spp == 1 && bps <= 8 &&
               (bps == 1 || bps == 2 || bps == 4 || bps == 8)) {
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        // Without its colour table an indexed page has no meaning, so it is refused instead of
        // being passed on.
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) return false;
        const size_t n = size_t(1) << bps;
        // Some writers store 8-bit entries in the 16-bit table.
        bool eight_bit = true;
        // The table counts as 8-bit only if no entry reaches 256. White stored as 65535 shifts
        // down to 255; white stored as 255 has to be kept, since the shift would make it 0.
        for (size_t i = 0; i < n; ++i) eight_bit = eight_bit && r[i] < 256 && g[i] < 256 && b[i] < 256;
        auto palette = std::make_shared<Palette>();
        for (size_t i = 0; i < n; ++i) {
            const auto c = [&](const uint16_t* t) { return uint32_t(eight_bit ? t[i] : t[i] >> 8); };
            // Entries are ARGB with full opacity, because a TIFF colour table holds no alpha.
            palette->colors.push_back(0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b));
        }
        p->palette = std::move(palette);
        p->info = Fmt(bps == 1 ? GUID_WICPixelFormat1bppIndexed
                               : bps == 2 ? GUID_WICPixelFormat2bppIndexed
                                          : bps == 4 ? GUID_WICPixelFormat4bppIndexed
                                                     : GUID_WICPixelFormat8bppIndexed);
        return true;
    } else if (photometric == PHOTOMETRIC_RGB && p->spp >= 3 && ((uint && (bps == 8 || bps == 16)) || flt)) {
        const bool alpha = AlphaOf(tif, p->spp, 3, &associated);
        if (alpha) {
            if (bps == 8) {
                p->info = Fmt(associated ? GUID_WICPixelFormat32bppPBGRA : GUID_WICPixelFormat32bppBGRA);
                // No DropExtra is needed at 8 bits: SwapRgb steps through the source by `spp` and
                // skips the samples it does not use. The wider depths are copied, so they need it
                // when there is more than colour and alpha.
                p->layout = Layout::SwapRgb;
            } else {
                p->info = Fmt(bps == 16 ? (associated ? GUID_WICPixelFormat64bppPRGBA : GUID_WICPixelFormat64bppRGBA)
                                        : (associated ? GUID_WICPixelFormat128bppPRGBAFloat
                                                      : GUID_WICPixelFormat128bppRGBAFloat));
                p->layout = p->spp > 4 ? Layout::DropExtra : Layout::Copy;
            }
        } else {
            p->info = Fmt(bps == 8 ? GUID_WICPixelFormat24bppBGR
                                   : bps == 16 ? GUID_WICPixelFormat48bppRGB : GUID_WICPixelFormat96bppRGBFloat);
            p->layout = bps == 8 ? Layout::SwapRgb : (p->spp > 3 ? Layout::DropExtra : Layout::Copy);
        }
        return true;
    } else if (photometric == PHOTOMETRIC_CIELAB && uint && p->spp >= 3 && (bps == 8 || bps == 16) &&
               detail::CieLabToSrgbReady()) {
        // Reached only when the conversion to sRGB is available. Otherwise the page falls through
        // to the RGBA reader at the end.
        const bool alpha = AlphaOf(tif, p->spp, 3, &associated);
        p->info = Fmt(bps == 8 ? (alpha ? (associated ? GUID_WICPixelFormat32bppPBGRA : GUID_WICPixelFormat32bppBGRA)
                                        : GUID_WICPixelFormat24bppBGR)
                               : (alpha ? (associated ? GUID_WICPixelFormat64bppPRGBA : GUID_WICPixelFormat64bppRGBA)
                                        : GUID_WICPixelFormat48bppRGB));
        p->layout = Layout::CieLab;
        // The pixels become sRGB: a profile of the stored samples no longer describes them.
        p->icc.clear();
        return true;
    } else if (photometric == PHOTOMETRIC_SEPARATED && uint && p->spp >= 4 && (bps == 8 || bps == 16)) {
        uint16_t inkset = INKSET_CMYK;
        TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
        // Other ink sets have no matching format here and also go on to the RGBA reader.
        if (inkset == INKSET_CMYK) {
            p->info = Fmt(bps == 8 ? GUID_WICPixelFormat32bppCMYK : GUID_WICPixelFormat64bppCMYK);
            p->layout = p->spp > 4 ? Layout::DropExtra : Layout::Copy;
            return true;
        }
    }
    // Whatever libtiff's RGBA reader understands.
    char message[1024];
    // Only asks whether the reader can handle the page; nothing is decoded yet. libtiff expects a
    // message buffer of 1024 bytes.
    if (!TIFFRGBAImageOK(tif, message)) return false;
    p->layout = Layout::Rgba;
    p->info = Fmt(GUID_WICPixelFormat32bppRGBA);
    p->palette.reset();
    return true;
}

// Converts one row of stored samples (interleaved, `p.spp` per pixel) into the
// layer's format.
void ConvertRow(const PageInfo& p, const uint8_t* src, uint8_t* dst) {
    const PixelFormatInfo& f = *p.info;
    const uint64_t w = p.width;
    // Is 0 for samples below 8 bits. The cases that use it, GreyAlpha and DropExtra, are chosen
    // only for 8 bits and more.
    const unsigned bytes = p.bps / 8;
    switch (p.layout) {
        case Layout::Copy:
            std::memcpy(dst, src, RowBytes(p.width, f.bits_per_pixel));
            break;
        case Layout::InvertGrey: {
            const uint64_t n = RowBytes(p.width, f.bits_per_pixel);
            // Flipping whole bytes inverts any of the depths at once: in 4 bits, 3 becomes 12,
            // which is 15 - 3. For 16 bits the order of the two bytes makes no difference. Unused
            // bits at the end of a row are flipped too.
            for (uint64_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(~src[i]);
            break;
        }
        case Layout::SwapRgb: {
            const unsigned out = f.channels;
            for (uint64_t x = 0; x < w; ++x) {
                // Source and target advance at different widths: with five samples and alpha, the
                // source moves by 5 bytes and the target by 4.
                const uint8_t* s = src + x * p.spp;
                uint8_t* d = dst + x * out;
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                if (out == 4) d[3] = s[3];
            }
            break;
        }
        case Layout::GreyAlpha:
            for (uint64_t x = 0; x < w; ++x) {
                const uint8_t* s = src + x * p.spp * bytes;
                uint8_t* d = dst + x * 4 * bytes;
                // The grey value goes into all three colour channels, so the BGRA of the 8-bit
                // format and the RGBA of the 16-bit one need no separate code.
                for (int c = 0; c < 3; ++c) std::memcpy(d + c * bytes, s, bytes);
                std::memcpy(d + 3 * bytes, s + bytes, bytes);
            }
            break;
        case Layout::CieLab:
            detail::CieLabRowToSrgb(src, p.bps, p.spp, w, f.channels == 4, dst);
            break;
        case Layout::DropExtra: {
            // Bytes per pixel of the target. For 16-bit RGBA with a fifth sample, 8 of each 10
            // source bytes are copied.
            const uint64_t keep = f.bits_per_pixel / 8;
            for (uint64_t x = 0; x < w; ++x) std::memcpy(dst + x * keep, src + x * p.spp * bytes, keep);
            break;
        }
        // Nothing to convert: DecodeInto sends such pages to ReadRgba, which writes the pixels
        // itself.
        case Layout::Rgba:
            break;
    }
}

// The most bytes one byte of a page's data decodes to: exact bounds for the
// simple coders (a PackBits run of 128 from 2 bytes; deflate 1032 to 1; LZW
// codes of 9 to 12 bits, each at most one byte longer than the one before,
// under 1400 to 1), a wide one for the rest (fax coding of blank rows and the
// newer coders reach thousands to one).
uint64_t MaxExpansion(uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE: return 1;
        case COMPRESSION_PACKBITS: return 64;
        case COMPRESSION_LZW:
        case COMPRESSION_DEFLATE:
        case COMPRESSION_ADOBE_DEFLATE: return 2048;
        default: return uint64_t(1) << 16;
    }
}

// Sticks at the largest value instead of wrapping, so that an enormous stated size cannot come out
// small and pass the comparison in SamplesCanFit.
uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
    uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// Whether the file is large enough to hold the page's samples: the header alone
// can state gigabytes of them, which would be allocated and cleared before the
// first strip fails.
bool SamplesCanFit(TIFF* tif, const PageInfo& p, uint64_t file_size) {
    uint64_t stored = 0;
    if (TIFFIsTiled(tif)) {
        // The tile count already includes the tiles of each separate plane, while the strip size
        // below covers one plane and has to be multiplied.
        stored = SaturatingProduct(TIFFTileSize64(tif), TIFFNumberOfTiles(tif));
    } else {
        const uint64_t planes = p.planar == PLANARCONFIG_SEPARATE ? p.spp : 1;
        stored = SaturatingProduct(TIFFVStripSize64(tif, p.height), planes);
    }
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // libtiff reports a size of 0 when its own calculation overflows, so 0 is refused. For
    // example, an LZW file of 1000 bytes may state at most 2,048,000 bytes of samples.
    return stored > 0 && stored <= SaturatingProduct(file_size, MaxExpansion(compression));
}

// A buffer whose bytes are written before they are read: not cleared, so that
// only the memory a decode reaches is touched.
std::unique_ptr<uint8_t[]> WorkBuffer(uint64_t size) {
    // Matters where size_t is narrower than 64 bits: the cast below would cut the size short. Null
    // stands for any failure, and the caller turns it into E_OUTOFMEMORY.
    if (size > SIZE_MAX) return nullptr;
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
}

class TiffFrame final : public BitmapFrameDecode {
public:
    // `page.info` must not be null. The base class is built first and reads `page` before it is
    // moved into `page_`; the body may therefore use only `page_`.
    TiffFrame(InputStreamPtr stream, uint16_t index, PageInfo page)
        : BitmapFrameDecode(GUID_ContainerFormatTiff, std::move(stream), page.width, page.height,
                            *page.info, page.dpi, page.dpi),
          index_(index), page_(std::move(page)) {
        palette_ = page_.palette;
        if (!page_.icc.empty()) {
            auto context = std::make_shared<ColorContext>();
            // A profile that is not accepted is left out, and the frame remains usable without it.
            if (SUCCEEDED(context->InitializeFromMemory(page_.icc.data(),
                                                        static_cast<uint32_t>(page_.icc.size()))))
                contexts_.push_back(std::move(context));
        }
    }

protected:
    HRESULT DecodeInto(uint8_t* pixels, uint32_t stride) const override;

private:
    HRESULT ReadSamples(TIFF* tif, uint8_t* pixels, uint32_t stride) const;
    HRESULT ReadRgba(TIFF* tif, uint8_t* pixels, uint32_t stride) const;

    uint16_t index_;
    PageInfo page_;
};

HRESULT TiffFrame::DecodeInto(uint8_t* pixels, uint32_t stride) const {
    // Each decode opens its own handle, because a libtiff handle carries a current directory and
    // decoder state. The method can stay const, and calls share nothing but the stream's bytes.
    TiffHandle handle(stream_->Data(), stream_->Size());
    TIFF* tif = handle.get();
    if (!tif || !TIFFSetDirectory(tif, index_)) return WINCODEC_ERR_BADIMAGE;
    // Comes after the directory is selected, which sets up the JPEG codec that knows this tag, and
    // before any size is asked, since strip and tile sizes of subsampled YCbCr depend on it.
    if (page_.jpeg_rgb) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    if (!SamplesCanFit(tif, page_, stream_->Size())) return WINCODEC_ERR_BADIMAGE;
    return page_.layout == Layout::Rgba ? ReadRgba(tif, pixels, stride) : ReadSamples(tif, pixels, stride);
}

HRESULT TiffFrame::ReadRgba(TIFF* tif, uint8_t* pixels, uint32_t stride) const {
    TIFFRGBAImage img;
    char message[1024];
    if (!TIFFRGBAImageBegin(&img, tif, 0, message)) return WINCODEC_ERR_BADIMAGE;
    // Rows as stored, first row first: the Orientation tag is the loader's.
    img.req_orientation = ORIENTATION_TOPLEFT;
    img.orientation = ORIENTATION_TOPLEFT;
    std::vector<uint32_t> raster;
    HRESULT hr = S_OK;
    // The exception is caught here so that TIFFRGBAImageEnd below still runs and frees what Begin
    // set up. For the same reason a failed read only sets `hr`.
    try {
        raster.resize(static_cast<size_t>(width_) * height_);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    if (SUCCEEDED(hr) && !TIFFRGBAImageGet(&img, raster.data(), width_, height_))
        hr = WINCODEC_ERR_BADIMAGE;
    TIFFRGBAImageEnd(&img);
    if (FAILED(hr)) return hr;
    for (uint32_t y = 0; y < height_; ++y) {
        uint8_t* row = pixels + static_cast<uint64_t>(y) * stride;
        const uint32_t* src = raster.data() + static_cast<uint64_t>(y) * width_;
        for (uint32_t x = 0; x < width_; ++x) {
            // A raster pixel is one 32-bit word. Taking it apart with libtiff's macros gives R, G,
            // B, A in memory whatever the machine's byte order.
            const uint32_t v = src[x];
            row[4 * x] = static_cast<uint8_t>(TIFFGetR(v));
            row[4 * x + 1] = static_cast<uint8_t>(TIFFGetG(v));
            row[4 * x + 2] = static_cast<uint8_t>(TIFFGetB(v));
            row[4 * x + 3] = static_cast<uint8_t>(TIFFGetA(v));
        }
    }
    return S_OK;
}

// Works band by band, a band being one strip or one row of tiles. The pieces are decoded one at a
// time into `piece` and assembled in `rows` as interleaved samples, then ConvertRow turns each
// finished row into the output format.
HRESULT TiffFrame::ReadSamples(TIFF* tif, uint8_t* pixels, uint32_t stride) const {
    const PageInfo& p = page_;
    // With a single sample per pixel the planar and contiguous arrangements are the same, so the
    // simpler path is taken.
    const bool planar = p.planar == PLANARCONFIG_SEPARATE && p.spp > 1;
    // Planes are woven together in whole bytes, which packed samples do not allow.
    if (planar && p.bps < 8) return WINCODEC_ERR_BADIMAGE;
    const uint64_t bits_per_pixel = uint64_t(p.bps) * p.spp;
    // Rounded up to whole bytes: 13 pixels of 4 bits are 52 bits, stored in 7 bytes.
    const uint64_t row_bytes = (uint64_t(p.width) * bits_per_pixel + 7) / 8;
    const uint16_t planes = planar ? p.spp : 1;
    const uint64_t plane_sample_bytes = p.bps / 8;  // planar only
    const bool tiled = TIFFIsTiled(tif) != 0;
    // For strips the tile width stays the picture width, so the loop over x below runs once.
    uint32_t tile_w = p.width, band = 0;
    if (tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_w);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
        // A tile width divisible by 8 makes each tile start on a whole byte even at 1 bit per
        // pixel, which the assembly below relies on. Zero would keep the loops from advancing.
        if (tile_w == 0 || band == 0 || tile_w % 8 != 0) return WINCODEC_ERR_BADIMAGE;
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
        // The default for a missing tag is the largest 32-bit number, meaning one strip for the
        // whole picture; it becomes the height. A stated 0 becomes 1, so that the loop moves on.
        band = std::clamp<uint32_t>(band, 1, p.height);
    }
    // One band of rows as stored, samples interleaved (a tile may reach below
    // the picture: those rows are not kept).
    const uint64_t band_bytes = row_bytes * std::min(band, p.height);
    if (band_bytes > (uint64_t(1) << 32)) return WINCODEC_ERR_VALUEOVERFLOW;
    const tmsize_t piece_size = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    if (piece_size <= 0) return WINCODEC_ERR_BADIMAGE;
    // Neither buffer is cleared. The length check on each decoded row ensures that ConvertRow sees
    // only bytes that were written.
    const std::unique_ptr<uint8_t[]> rows = WorkBuffer(band_bytes);
    const std::unique_ptr<uint8_t[]> piece = WorkBuffer(static_cast<uint64_t>(piece_size));
    if (!rows || !piece) return E_OUTOFMEMORY;
    // Bytes of one stored row of a piece (a tile row, or a strip row of one
    // plane when planar).
    const uint64_t piece_row_bytes =
        tiled ? (planar ? uint64_t(tile_w) * plane_sample_bytes : (uint64_t(tile_w) * bits_per_pixel + 7) / 8)
              : (planar ? uint64_t(p.width) * plane_sample_bytes : row_bytes);
    for (uint32_t y0 = 0; y0 < p.height; y0 += band) {
        // The last band may be shorter: 100 rows in bands of 64 give 64 and then 36.
        const uint32_t rows_here = std::min(band, p.height - y0);
        for (uint16_t plane = 0; plane < planes; ++plane) {
            for (uint32_t x0 = 0; x0 < p.width; x0 += tile_w) {
                const tmsize_t got =
                    tiled ? TIFFReadTile(tif, piece.get(), x0, y0, 0, plane)
                          : TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y0, plane), piece.get(),
                                                 piece_size);
                // A negative count is a failed read and must be caught before the cast to unsigned
                // further down, where it would look like a huge length.
                if (got < 0) return WINCODEC_ERR_BADIMAGE;
                // The last tile may reach past the right edge: at a width of 100 with tiles of 64,
                // only 36 columns of the second one are used.
                const uint32_t cols = std::min(tile_w, p.width - x0);
                for (uint32_t j = 0; j < rows_here; ++j) {
                    const uint64_t at = uint64_t(j) * piece_row_bytes;
                    // Each row has to lie within what was actually decoded. Only the used columns
                    // are counted, so padding at the end of a tile row may be missing.
                    if (at + (planar ? cols * plane_sample_bytes : (uint64_t(cols) * bits_per_pixel + 7) / 8) >
                        static_cast<uint64_t>(got))
                        return WINCODEC_ERR_BADIMAGE;
                    const uint8_t* src = piece.get() + at;
                    uint8_t* dst = rows.get() + uint64_t(j) * row_bytes;
                    if (!planar) {
                        // The length is in bits, so at packed depths a tile that is cut off at the
                        // edge contributes just its own pixels.
                        detail::CopyBits(src, 0, dst + uint64_t(x0) * bits_per_pixel / 8,
                                         uint64_t(cols) * bits_per_pixel);
                    } else {
                        // Puts each sample of this plane into its pixel's slot: with 3 samples of
                        // 8 bits, pixel 10 of plane 2 goes to byte 32.
                        for (uint32_t x = 0; x < cols; ++x)
                            std::memcpy(dst + (uint64_t(x0 + x) * p.spp + plane) * plane_sample_bytes,
                                        src + uint64_t(x) * plane_sample_bytes, plane_sample_bytes);
                    }
                }
            }
        }
        // Waits until all planes and tiles of the band are in place, because a row is complete
        // only then.
        for (uint32_t j = 0; j < rows_here; ++j)
            ConvertRow(p, rows.get() + uint64_t(j) * row_bytes,
                       pixels + uint64_t(y0 + j) * stride);
    }
    return S_OK;
}

class TiffDecoder final : public BitmapDecoder {
public:
    HRESULT Initialize(InputStreamPtr stream) override;
    GUID ContainerFormat() const override { return GUID_ContainerFormatTiff; }
    uint32_t FrameCount() const override { return pages_; }
    HRESULT GetFrame(uint32_t index, std::shared_ptr<BitmapFrameDecode>* out) const override;

private:
    InputStreamPtr stream_;
    uint32_t pages_ = 0;
};

// May succeed once. `stream_` is set last and marks the decoder as ready, so after a failure it is
// still unset and another stream can be tried.
HRESULT TiffDecoder::Initialize(InputStreamPtr stream) {
    if (!stream) return E_INVALIDARG;
    if (stream_) return WINCODEC_ERR_WRONGSTATE;
    const uint8_t* d = stream->Data();
    // The byte order mark is followed by 42 for classic TIFF or 43 for BigTIFF, in that byte
    // order. The size is tested first, so a short stream is not read past its end.
    const bool ii = stream->Size() >= 8 && d[0] == 'I' && d[1] == 'I' && (d[2] == 42 || d[2] == 43) && d[3] == 0;
    const bool mm = stream->Size() >= 8 && d[0] == 'M' && d[1] == 'M' && d[2] == 0 && (d[3] == 42 || d[3] == 43);
    if (!ii && !mm) return WINCODEC_ERR_UNKNOWNIMAGEFORMAT;
    TiffHandle handle(stream->Data(), stream->Size());
    if (!handle.get()) return WINCODEC_ERR_BADHEADER;
    const tdir_t pages = TIFFNumberOfDirectories(handle.get());
    if (pages == 0) return WINCODEC_ERR_BADHEADER;
    pages_ = pages;
    stream_ = std::move(stream);
    return S_OK;
}

// Describes the page through a handle that lives only for this call. The frame keeps the stream
// and the description, and opens its own handle when it decodes.
HRESULT TiffDecoder::GetFrame(uint32_t index, std::shared_ptr<BitmapFrameDecode>* out) const {
    if (!out) return E_INVALIDARG;
    out->reset();
    if (!stream_) return WINCODEC_ERR_NOTINITIALIZED;
    // The frame stores its index in 16 bits, so pages beyond 65535 cannot be addressed even if
    // they are counted.
    if (index >= pages_ || index > 0xFFFF) return WINCODEC_ERR_FRAMEMISSING;
    TiffHandle handle(stream_->Data(), stream_->Size());
    PageInfo page;
    if (!handle.get() || !TIFFSetDirectory(handle.get(), static_cast<tdir_t>(index)) ||
        !DescribePage(handle.get(), &page) || !page.info)
        return WINCODEC_ERR_BADHEADER;
    *out = std::make_shared<TiffFrame>(stream_, static_cast<uint16_t>(index), std::move(page));
    return S_OK;
}

}  // namespace

// The decoder comes without a stream. Until Initialize succeeds it has 0 frames, and GetFrame
// answers WINCODEC_ERR_NOTINITIALIZED.
std::unique_ptr<BitmapDecoder> CreateTiffDecoder() { return std::make_unique<TiffDecoder>(); }

}  // namespace platform::imaging
