/*
 * Reads and writes binary PPM images, turning the file's red-first pixels into the blue-first
 * pixels of the image in memory and back. Loading goes from the signature check through the header
 * numbers to the pixel rows; the record loaders then add format, size, file time and an sRGB
 * profile, and the preview loader shrinks the result. The header helpers share one stream and must
 * run in file order, as each starts where the one before stopped. Saving builds the complete file
 * in memory, then replaces the target through a working file.
 */
#include "imagefile/ppm_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imagefile/buffer_handover.h"
#include "imagefile/file_formats.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/resize.h"
#include "platform/base/file_io.h"
#include "platform/imaging/pixel_format.h"
#include "imagefile/library_settings.h"
#include "utils/file_replace.h"
#include "utils/file_write_ops.h"
#include "utils/text_functions.h"

namespace ImageFile {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr OpenForReading(const wchar_t* path) {
    std::string name;
    if (path == nullptr || WideToUtf8(path, name) < 0) return nullptr;
    return FilePtr(platform::OpenRegularFileStream(name));
}

// Skips lines that begin with '#', each up to and including its line feed. False when
// the file ends inside one.
bool SkipComments(std::FILE* f) {
    for (;;) {
        int c = std::getc(f);
        if (c != '#') {
            // The byte that starts no comment goes back, since it is the first byte of the next
            // number or pixel. At the end of the file the result is still true, and the next read
            // fails instead.
            if (c != EOF) std::ungetc(c, f);
            return true;
        }
        do {
            c = std::getc(f);
            if (c == EOF) return false;
        } while (c != '\n');
    }
}

// A number ended by `terminator` within `limit` characters (the terminator counted),
// read as the C library's atol reads it: leading white space, an optional sign, digits.
// At most nine digits fit, so the value never overflows.
bool ReadNumber(std::FILE* f, char terminator, int limit, int64_t& value) {
    // `limit` must not exceed these 16 bytes; the callers pass 10, which leaves nine characters
    // before the terminator.
    char text[16];
    int n = 0;
    for (;;) {
        int c = std::getc(f);
        if (c == EOF || n >= limit) return false;
        if (c == terminator) break;
        text[n++] = char(c);
        if (n == limit) return false;  // no room left for the terminator
    }
    int i = 0;
    while (i < n && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Parsing stops at the first character that is no digit: "12x" gives 12 and an empty field
    // gives 0, so range checks are left to the caller.
    value = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
    if (negative) value = -value;
    return true;
}

// Bytes from the read position to the end of the file; ftell allows for buffered bytes and one put
// back by ungetc. The -1 of a failure never equals an expected pixel size, as that is a multiple
// of 3.
int64_t BytesLeft(std::FILE* f) {
    struct stat st {};
    const long position = std::ftell(f);
    if (position < 0 || fstat(fileno(f), &st) != 0) return -1;
    return int64_t(st.st_size) - position;
}

}  // namespace

bool IsPpmFile(const wchar_t* path) {
    FilePtr f = OpenForReading(path);
    if (!f) return false;
    char magic[2];
    return std::fread(magic, 1, 2, f.get()) == 2 && magic[0] == 'P' && magic[1] == '6';
}

int ReadPpmFile(const wchar_t* path, CImageDataInfo& image) {
    if (!IsPpmFile(path)) return ERR_FORMAT_NOT_SUPPORTED;
    FilePtr f = OpenForReading(path);
    if (!f) return ERR_COMPONENT_NOT_CREATED;

    int64_t width = 0, height = 0, maximum = 0;
    // Offset 3 passes "P6" and the single byte after it. In "P6\n4 2\n255\n" the width 4 ends at
    // the blank, the height 2 and the maximum 255 at their line feeds, and 4 x 2 x 3 = 24 bytes of
    // pixels must follow.
    if (std::fseek(f.get(), 3, SEEK_SET) != 0 || !SkipComments(f.get()) ||
        !ReadNumber(f.get(), ' ', 10, width) || !ReadNumber(f.get(), '\n', 10, height) ||
        !SkipComments(f.get()) || !ReadNumber(f.get(), '\n', 10, maximum)) {
        return ERR_FORMAT_NOT_SUPPORTED;
    }
    if (maximum != 255) return ERR_FORMAT_NOT_SUPPORTED;
    // Both factors have at most nine digits: the product fits in 64 bits.
    const int64_t expected = width * height * 3;
    int64_t left = BytesLeft(f.get());
    // Comment lines may follow the maximum; but when the rest is exactly the pixel part,
    // it is the pixel part, even if its first byte happens to be '#'.
    if (left != expected) {
        if (!SkipComments(f.get())) return ERR_FORMAT_NOT_SUPPORTED;
        left = BytesLeft(f.get());
    }
    if (left != expected) return ERR_FORMAT_NOT_SUPPORTED;
    // Needed besides the size check, because two negative numbers give a positive product: -2 by
    // -2 also expects 12 bytes. From here on both values are 1 to 999999999 and fit an int.
    if (width < 1 || height < 1) return ERR_NOT_ENOUGH_MEMORY;

    if (!image.Create(int(width), int(height), 3, 1)) return ERR_NOT_ENOUGH_MEMORY;
    const size_t rowBytes = size_t(width) * 3;
    for (int y = 0; y < int(height); ++y) {
        // Each row is located by itself, so nothing here relies on rows lying back to back in
        // memory.
        unsigned char* row = image.GetPixelPtr(0, y);
        if (std::fread(row, 1, rowBytes, f.get()) != rowBytes) return ERR_READ_IMAGE_DATA;
        for (size_t x = 0; x < rowBytes; x += 3) std::swap(row[x], row[x + 2]);
    }
    return ERR_NONE;
}

int WritePpmFile(const wchar_t* path, const CImageDataInfo& image) {
    if (!image.IsValid(true)) return ERR_UNKNOWN;
    if (image.channels != 3 || image.bytes_per_channel != 1) return ERR_FORMAT_NOT_SUPPORTED;
    std::string name;
    if (path == nullptr || WideToUtf8(path, name) < 0 || name.empty()) return ERR_FILE_ACCESS;

    char header[40];
    // The longest header has two ten-digit numbers, 29 characters in all, so it fits the buffer
    // with its final zero.
    const int headerSize = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", image.width,
                                         image.height);
    const size_t rowBytes = size_t(image.width) * 3;
    std::vector<unsigned char> bytes(size_t(headerSize) + rowBytes * size_t(image.height));
    std::memcpy(bytes.data(), header, size_t(headerSize));
    unsigned char* out = bytes.data() + headerSize;
    for (int y = 0; y < image.height; ++y) {
        const unsigned char* row = image.GetPixelPtr(0, y);
        for (size_t x = 0; x < rowBytes; x += 3, out += 3) {
            out[0] = row[x + 2];
            out[1] = row[x + 1];
            out[2] = row[x];
        }
    }
    // Through a journaled working file, so that an existing photo keeps its owner, mode
    // and links and a crash leaves nothing beside it.
    FileReplacement output;
    if (!output.BeginWrite(name, GetTempFolderUtf8())) return ERR_FILE_ACCESS;
    const int fd = platform::OpenRegularFile(output.WorkingPath(), O_WRONLY);
    const bool written = fd >= 0 && fileops::WriteAll(fd, bytes.data(), bytes.size());
    // The descriptor is closed before Commit puts the working file in place; after a failed open
    // or write Commit is not called.
    if (fd >= 0) close(fd);
    return written && output.Commit() ? ERR_NONE : ERR_FILE_ACCESS;
}

ERR_CODE IMAGE_FILE_DATA::LoadPpmFile(IMAGE_FILE_DATA& record, CImageDataInfo& image,
                                      const wchar_t* path) {
    if (!IsPpmFile(path)) return ERR_FORMAT_NOT_SUPPORTED;
    // Taken before the pixels are read, so a change to the file during the read leaves the record
    // with the older time, not the newer one.
    if (!GetFileLastWriteTime(record.lastWriteTime, path)) return ERR_FILE_ACCESS;
    const int code = ReadPpmFile(path, image);
    if (code != ERR_NONE) return ERR_CODE(code);
    record.containerFormat = GUID_ContainerFormatPpm;
    record.pixelFormat = platform::imaging::GUID_WICPixelFormat24bppBGR;
    record.path = path;
    record.width = image.width;
    record.height = image.height;
    record.colorProfile.CopyFrom(
        ImageProcess::ColorProfile::GetBuiltinProfile(ImageProcess::ColorProfile::BUILTIN_PROFILE_SRGB));
    return ERR_NONE;
}

ERR_CODE IMAGE_FILE_DATA::LoadPpmPreview(IMAGE_FILE_DATA& record, CImageDataInfo& preview,
                                         const wchar_t* path, int /*channelOrder*/,
                                         int32_t maxSize[2]) {
    CImageDataInfo decoded;
    const ERR_CODE code = LoadPpmFile(record, decoded, path);
    if (code != ERR_NONE) return code;
    // The caller's own array is raised to at least 16 each way, so the caller sees the adjusted
    // limits.
    maxSize[0] = std::max<int32_t>(maxSize[0], 16);
    maxSize[1] = std::max<int32_t>(maxSize[1], 16);
    if (decoded.width > maxSize[0] || decoded.height > maxSize[1]) {
        // The smaller ratio keeps both sides within the limits and the proportions intact: 4000 x
        // 3000 into 256 x 256 gives min(0.064, 0.0853) = 0.064, hence 256 x 192. Smaller images
        // are never enlarged.
        const double scale = std::min(double(maxSize[0]) / decoded.width,
                                      double(maxSize[1]) / decoded.height);
        // Rounding may reach 0 for a very thin image, such as 10 rows x 0.0256 = 0.256, so one
        // pixel is the least.
        const int w = std::max(1, int(std::nearbyint(decoded.width * scale)));
        const int h = std::max(1, int(std::nearbyint(decoded.height * scale)));
        if (!ImageProcess::ResizeImage(decoded, preview, w, h, ImageProcess::RESIZE_AUTO, nullptr)) {
            return ERR_COMPONENT_NOT_CREATED;
        }
    } else {
        HandOverImage(preview, decoded);
    }
    // Replaces the full size that LoadPpmFile stored: after a preview load the record describes
    // the preview.
    record.width = preview.width;
    record.height = preview.height;
    return ERR_NONE;
}

}  // namespace ImageFile
