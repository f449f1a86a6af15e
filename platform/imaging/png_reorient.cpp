// The lossless orientation change of a PNG. libpng gives the stored samples
// with no transform but the de-interlacing, the flip-rotator moves them as
// pixels of their bit count, and libpng codes them again, with the file's own
// header turned, into a PNG in memory whose IHDR and IDAT chunks take the place
// of the file's among its other chunks.
#include "platform/imaging/png_reorient.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include "platform/imaging/bitmap.h"
#include "platform/imaging/codec_io.h"
#include "platform/imaging/flip_rotator.h"
#include "platform/imaging/imaging_errors.h"
#include "platform/imaging/png_io.h"

namespace platform::imaging {

namespace {

using detail::PngChunk;
using detail::PngChunkType;

constexpr uint32_t kIhdr = PngChunkType("IHDR"), kIdat = PngChunkType("IDAT"), kIend = PngChunkType("IEND"),
                   kPhys = PngChunkType("pHYs"), kScal = PngChunkType("sCAL"), kActl = PngChunkType("acTL");

// Chunks not marked safe to copy that stay true when the pixels only move:
// the palette, colour and transparency, the palette's histogram, the time, the
// sample calibration, and the scale (turned below).
constexpr uint32_t kStillTrue[] = {
    PngChunkType("PLTE"), PngChunkType("cHRM"), PngChunkType("gAMA"), PngChunkType("iCCP"),
    PngChunkType("sBIT"), PngChunkType("sRGB"), PngChunkType("cICP"), PngChunkType("mDCV"),
    PngChunkType("cLLI"), PngChunkType("bKGD"), PngChunkType("hIST"), PngChunkType("tRNS"),
    PngChunkType("tIME"), PngChunkType("pCAL"), kScal,
};

bool Carried(uint32_t type) {
    const bool safe_to_copy = (type & 0x20) != 0;  // the fourth letter in lower case
    return safe_to_copy || std::find(std::begin(kStillTrue), std::end(kStillTrue), type) != std::end(kStillTrue);
}

// The file's chunks, each whole, from IHDR to IEND.
HRESULT ListChunks(const InputStream& png, std::vector<PngChunk>* chunks) {
    const uint64_t size = png.Size();
    if (size < sizeof(detail::kPngSignature) ||
        std::memcmp(png.Data(), detail::kPngSignature, sizeof(detail::kPngSignature)) != 0)
        return WINCODEC_ERR_UNKNOWNIMAGEFORMAT;
    HRESULT hr = WINCODEC_ERR_BADIMAGE;  // until IEND is reached
    detail::WalkPngChunks(png.Data(), size, [&](const PngChunk& chunk) {
        if (!chunk.Whole(size) || (chunks->empty() && chunk.type != kIhdr)) return false;
        if (chunk.type == kActl) {
            hr = WINCODEC_ERR_UNSUPPORTEDOPERATION;
            return false;
        }
        chunks->push_back(chunk);
        if (chunk.type == kIend) hr = S_OK;
        return chunk.type != kIend;
    });
    return hr;
}

// A format of the layer with the bit count of the stored pixels: the
// flip-rotator moves pixels by their size alone.
const GUID* CarrierFormat(int bits) {
    switch (bits) {
        case 1: return &GUID_WICPixelFormat1bppIndexed;
        case 2: return &GUID_WICPixelFormat2bppIndexed;
        case 4: return &GUID_WICPixelFormat4bppIndexed;
        case 8: return &GUID_WICPixelFormat8bppGray;
        case 16: return &GUID_WICPixelFormat16bppGray;
        case 24: return &GUID_WICPixelFormat24bppRGB;
        case 32: return &GUID_WICPixelFormat32bppRGBA;
        case 48: return &GUID_WICPixelFormat48bppRGB;
        case 64: return &GUID_WICPixelFormat64bppRGBA;
        default: return nullptr;
    }
}

struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int color_type = 0;
    int interlace = 0;
    int channels = 0;
    std::vector<png_color> palette;
};

bool ReadHeaderGuarded(detail::PngReader& r, Header* h) {
    if (setjmp(png_jmpbuf(r.png)) != 0) return false;
    png_read_info(r.png, r.info);
    png_get_IHDR(r.png, r.info, &h->width, &h->height, &h->depth, &h->color_type, &h->interlace, nullptr,
                 nullptr);
    h->channels = png_get_channels(r.png, r.info);
    png_colorp colors = nullptr;
    int count = 0;
    if (png_get_PLTE(r.png, r.info, &colors, &count) && colors && count > 0)
        h->palette.assign(colors, colors + count);
    // Indices beyond the palette are kept as they are.
    png_set_check_for_invalid_index(r.png, -1);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    return true;
}

bool ReadRowsGuarded(detail::PngReader& r, png_bytepp rows) {
    if (setjmp(png_jmpbuf(r.png)) != 0) return false;
    png_read_image(r.png, rows);
    return true;
}

// The stored samples, as a bitmap of the carrier format.
HRESULT ReadSamples(const InputStream& png, Header* h, std::shared_ptr<Bitmap>* out) {
    detail::PngReader r;
    if (!r.Create(png)) return E_OUTOFMEMORY;
    if (!ReadHeaderGuarded(r, h)) return WINCODEC_ERR_BADIMAGE;
    const GUID* carrier = CarrierFormat(h->depth * h->channels);
    if (!carrier || h->width == 0 || h->height == 0 || h->width > INT32_MAX || h->height > INT32_MAX)
        return WINCODEC_ERR_BADIMAGE;
    HRESULT hr = Bitmap::Create(h->width, h->height, *carrier, 0, out);
    if (FAILED(hr)) return hr;
    if (png_get_rowbytes(r.png, r.info) > RowBytes(h->width, (*out)->FormatInfo().bits_per_pixel))
        return WINCODEC_ERR_BADIMAGE;
    std::shared_ptr<BitmapLock> lock;
    if (FAILED(hr = (*out)->Lock(nullptr, kLockWrite, &lock))) return hr;
    std::vector<png_bytep> rows(h->height);
    for (png_uint_32 y = 0; y < h->height; ++y) rows[y] = lock->Data() + uint64_t(y) * lock->Stride();
    return ReadRowsGuarded(r, rows.data()) ? S_OK : WINCODEC_ERR_BADIMAGE;
}

struct MemoryWriter {
    std::vector<uint8_t> bytes;
};

void WriteToMemory(png_structp png, png_bytep data, size_t length) {
    auto* w = static_cast<MemoryWriter*>(png_get_io_ptr(png));
    try {
        w->bytes.insert(w->bytes.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        png_error(png, "memory");
    }
}

void FlushNothing(png_structp) {}

bool WriteGuarded(png_structp png, png_infop info, const Header& h, png_uint_32 width, png_uint_32 height,
                  png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_IHDR(png, info, width, height, h.depth, h.color_type, h.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!h.palette.empty()) png_set_PLTE(png, info, h.palette.data(), static_cast<int>(h.palette.size()));
    png_set_check_for_invalid_index(png, -1);
    png_write_info(png, info);
    if (h.interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

// A PNG in memory of the turned samples: the header and image data to take.
HRESULT EncodeSamples(const Header& h, Bitmap& turned, std::vector<uint8_t>* out) {
    std::shared_ptr<BitmapLock> lock;
    HRESULT hr = turned.Lock(nullptr, kLockRead, &lock);
    if (FAILED(hr)) return hr;
    std::vector<png_bytep> rows(turned.Height());
    for (uint32_t y = 0; y < turned.Height(); ++y) rows[y] = lock->Data() + uint64_t(y) * lock->Stride();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, detail::PngOnError,
                                              detail::PngOnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    MemoryWriter writer;
    hr = E_OUTOFMEMORY;
    if (info) {
        png_set_write_fn(png, &writer, WriteToMemory, FlushNothing);
        hr = WriteGuarded(png, info, h, turned.Width(), turned.Height(), rows.data()) ? S_OK : E_OUTOFMEMORY;
    }
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    if (SUCCEEDED(hr)) *out = std::move(writer.bytes);
    return hr;
}

void AppendChunk(std::vector<uint8_t>& out, uint32_t type, const uint8_t* data, uint32_t length) {
    uint8_t head[8];
    detail::PutBe32(head, length);
    detail::PutBe32(head + 4, type);
    out.insert(out.end(), head, head + 8);
    out.insert(out.end(), data, data + length);
    uLong crc = crc32(0, head + 4, 4);
    crc = crc32(crc, data, length);
    uint8_t tail[4];
    detail::PutBe32(tail, static_cast<uint32_t>(crc));
    out.insert(out.end(), tail, tail + 4);
}

// pHYs and sCAL of the turned picture: their horizontal and vertical values
// exchanged. False when the data is not as the format has it (it is then
// copied as it stands).
bool TurnedDirections(uint32_t type, const uint8_t* data, uint32_t length, std::vector<uint8_t>* turned) {
    if (type == kPhys) {
        if (length != 9) return false;
        turned->assign(data + 4, data + 8);
        turned->insert(turned->end(), data, data + 4);
        turned->push_back(data[8]);
        return true;
    }
    // sCAL: the unit, the width as text, a zero byte, the height as text.
    const uint8_t* gap = length > 1 ? static_cast<const uint8_t*>(std::memchr(data + 1, 0, length - 1)) : nullptr;
    if (!gap) return false;
    turned->assign(data, data + 1);
    turned->insert(turned->end(), gap + 1, data + length);
    turned->push_back(0);
    turned->insert(turned->end(), data + 1, gap);
    return true;
}

HRESULT WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return HRESULT_FROM_ERRNO(errno);
    HRESULT hr = detail::WriteFully(fd, bytes.data(), bytes.size());
    if (close(fd) != 0 && SUCCEEDED(hr)) hr = HRESULT_FROM_ERRNO(errno);
    return hr;
}

HRESULT Reorient(const InputStream& png, uint32_t options, const std::string& target) {
    std::vector<PngChunk> chunks;
    HRESULT hr = ListChunks(png, &chunks);
    if (FAILED(hr)) return hr;
    Header header;
    std::shared_ptr<Bitmap> stored, turned;
    if (FAILED(hr = ReadSamples(png, &header, &stored))) return hr;
    std::shared_ptr<FlipRotator> rotator;
    if (FAILED(hr = FlipRotator::Create(stored, options, &rotator))) return hr;
    if (FAILED(hr = Bitmap::CreateFromSource(*rotator, &turned))) return hr;
    stored.reset();
    std::vector<uint8_t> coded;
    if (FAILED(hr = EncodeSamples(header, *turned, &coded))) return hr;
    turned.reset();
    std::vector<PngChunk> fresh;
    detail::WalkPngChunks(coded.data(), coded.size(), [&](const PngChunk& chunk) {
        fresh.push_back(chunk);
        return chunk.type != kIend;
    });

    const uint8_t* d = png.Data();
    const auto raw = [](std::vector<uint8_t>& out, const uint8_t* bytes, const PngChunk& chunk) {
        const uint8_t* begin = bytes + chunk.at;
        out.insert(out.end(), begin, begin + detail::kPngChunkHeader + chunk.length + detail::kPngChunkCrc);
    };
    const bool quarter = (options & kTransformRotate90) != 0;
    std::vector<uint8_t> out(detail::kPngSignature, detail::kPngSignature + sizeof(detail::kPngSignature));
    bool image_placed = false;
    for (const PngChunk& chunk : chunks) {
        if (chunk.type == kIhdr || chunk.type == kIdat || chunk.type == kIend) {
            // The new header and end in place of the old, the new image data where the
            // old began.
            const bool image = chunk.type == kIdat;
            if (image && image_placed) continue;
            image_placed = image_placed || image;
            for (const PngChunk& f : fresh)
                if (f.type == chunk.type) raw(out, coded.data(), f);
            continue;
        }
        if (!Carried(chunk.type)) continue;
        const uint8_t* data = d + chunk.at + detail::kPngChunkHeader;
        std::vector<uint8_t> directions;
        if (quarter && (chunk.type == kPhys || chunk.type == kScal) &&
            TurnedDirections(chunk.type, data, chunk.length, &directions)) {
            AppendChunk(out, chunk.type, directions.data(), static_cast<uint32_t>(directions.size()));
            continue;
        }
        raw(out, d, chunk);
    }
    const PngChunk& end = chunks.back();
    const uint64_t tail = end.at + detail::kPngChunkHeader + end.length + detail::kPngChunkCrc;
    out.insert(out.end(), d + tail, d + png.Size());
    return WriteFile(target, out);
}

}  // namespace

HRESULT ReorientPng(const InputStream& png, uint32_t options, const std::string& target) {
    try {
        return Reorient(png, options, target);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace platform::imaging
