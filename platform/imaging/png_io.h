// What the PNG codec and the PNG rewrite share: libpng reading from bytes in
// memory with its errors turned into jumps, and the file's chunk layout.
// Internal to the layer.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>

#include "platform/imaging/codec.h"
#include "platform/imaging/codec_io.h"

namespace platform::imaging::detail {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Length, type and CRC around a chunk's data.
constexpr uint64_t kPngChunkHeader = 8;
constexpr uint64_t kPngChunkCrc = 4;

constexpr uint32_t PngChunkType(const char (&name)[5]) {
    return (uint32_t(uint8_t(name[0])) << 24) | (uint32_t(uint8_t(name[1])) << 16) |
           (uint32_t(uint8_t(name[2])) << 8) | uint32_t(uint8_t(name[3]));
}

// A chunk as it lies in the file.
struct PngChunk {
    uint64_t at;      // offset of its length field
    uint32_t length;  // of its data, as stated
    uint32_t type;
    // Bytes of the file after its length and type.
    uint64_t Left(uint64_t size) const { return size - at - kPngChunkHeader; }
    bool Whole(uint64_t size) const { return uint64_t(length) + kPngChunkCrc <= Left(size); }
};

// Calls `visit` with every chunk after the signature whose length and type lie
// in the `size` bytes, in file order, until it returns false; the stated
// lengths lead from one to the next and may lead past the end.
template <class Visit>
void WalkPngChunks(const uint8_t* data, uint64_t size, Visit visit) {
    uint64_t at = sizeof(kPngSignature);
    while (at <= size && size - at >= kPngChunkHeader) {
        const PngChunk chunk{at, Be32(data + at), Be32(data + at + 4)};
        if (!visit(chunk)) return;
        at += kPngChunkHeader + uint64_t(chunk.length) + kPngChunkCrc;
    }
}

struct PngMemoryReader {
    const uint8_t* data;
    uint64_t size;
    uint64_t offset = 0;
};

inline void PngReadFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* reader = static_cast<PngMemoryReader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->offset) png_error(png, "truncated");
    std::memcpy(out, reader->data + reader->offset, length);
    reader->offset += length;
}

[[noreturn]] inline void PngOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
inline void PngOnWarning(png_structp, png_const_charp) {}

// A read struct over the stream; the caller sets the jump point (png_jmpbuf)
// before reading.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngMemoryReader memory{};

    PngReader() = default;
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    ~PngReader() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    bool Create(const InputStream& stream) {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngOnError, PngOnWarning);
        if (!png) return false;
        info = png_create_info_struct(png);
        if (!info) return false;
        memory = PngMemoryReader{stream.Data(), stream.Size()};
        png_set_read_fn(png, &memory, PngReadFromMemory);
        return true;
    }
};

}  // namespace platform::imaging::detail
