// The fast metadata change: the two bytes of IFD0's Orientation value are
// found by walking the file's structure (JPEG markers up to the first scan,
// the TIFF header and IFD0) and rewritten where they lie. Every offset is
// checked against the file; nothing else is written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/base/file_io.h"
#include "platform/imaging/codec_io.h"
#include "platform/imaging/metadata.h"

namespace platform::imaging {

namespace {

constexpr uint16_t kOrientationTag = 274;
constexpr uint16_t kTypeShort = 3;
// Bytes of a JPEG read while looking for the EXIF block: metadata lies before
// the image data, and APP segments are at most 64 KiB each.
constexpr size_t kJpegHead = 1 << 20;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool ReadAt(int fd, uint8_t* buffer, size_t size, uint64_t offset, size_t* got) {
    *got = 0;
    while (*got < size) {
        const ssize_t n = pread(fd, buffer + *got, size - *got, static_cast<off_t>(offset + *got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;
        *got += static_cast<size_t>(n);
    }
    return true;
}

struct TiffView {
    const uint8_t* data;
    uint64_t size;
    bool big;
    uint16_t U16(uint64_t at) const { return big ? detail::Be16(data + at) : detail::Le16(data + at); }
    uint32_t U32(uint64_t at) const { return big ? detail::Be32(data + at) : detail::Le32(data + at); }
};

// The offset of the Orientation value inside a TIFF structure of `size`
// bytes, 0 when there is none, -1 when the structure is damaged.
int64_t FindOrientation(const uint8_t* data, uint64_t size) {
    if (size < 8) return -1;
    TiffView t{data, size, false};
    if (data[0] == 'M' && data[1] == 'M') t.big = true;
    else if (!(data[0] == 'I' && data[1] == 'I')) return -1;
    if (t.U16(2) != 42) return -1;
    const uint64_t ifd = t.U32(4);
    if (ifd < 8 || ifd + 2 > size) return -1;
    const uint16_t count = t.U16(ifd);
    if (ifd + 2 + uint64_t(count) * 12 > size) return -1;
    for (uint16_t i = 0; i < count; ++i) {
        const uint64_t entry = ifd + 2 + uint64_t(i) * 12;
        if (t.U16(entry) != kOrientationTag) continue;
        if (t.U16(entry + 2) != kTypeShort || t.U32(entry + 4) != 1) return 0;
        return static_cast<int64_t>(entry + 8);
    }
    return 0;
}

bool PutShort(int fd, uint64_t at, uint16_t value, bool big) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(big ? value >> 8 : value),
                              static_cast<uint8_t>(big ? value : value >> 8)};
    return SUCCEEDED(detail::WriteFullyAt(fd, bytes, 2, at)) && fsync(fd) == 0;
}

}  // namespace

OrientationPatch PatchOrientationInPlace(const std::string& path, uint16_t value) {
    struct stat info {};
    Fd fd(platform::OpenRegularFile(path, O_RDWR, &info));
    if (fd.get() < 0) return OrientationPatch::NotReadable;
    const auto file_size = static_cast<uint64_t>(info.st_size);
    std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(file_size, kJpegHead)));
    size_t got = 0;
    if (!ReadAt(fd.get(), head.data(), head.size(), 0, &got) || got != head.size())
        return OrientationPatch::NotReadable;
    const uint8_t* d = head.data();
    const uint64_t n = head.size();

    if (n >= 8 && ((d[0] == 'I' && d[1] == 'I') || (d[0] == 'M' && d[1] == 'M'))) {
        // TIFF: IFD0 may lie anywhere; read the whole file when it is beyond the head.
        std::vector<uint8_t> whole;
        const uint8_t* view = d;
        uint64_t view_size = n;
        if (file_size > n) {
            whole.resize(static_cast<size_t>(file_size));
            if (!ReadAt(fd.get(), whole.data(), whole.size(), 0, &got) || got != whole.size())
                return OrientationPatch::NotReadable;
            view = whole.data();
            view_size = whole.size();
        }
        const int64_t at = FindOrientation(view, view_size);
        if (at < 0) return OrientationPatch::BadFile;
        if (at == 0) return OrientationPatch::NoTag;
        return PutShort(fd.get(), static_cast<uint64_t>(at), value, view[0] == 'M')
                   ? OrientationPatch::Patched
                   : OrientationPatch::WriteFailed;
    }
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return OrientationPatch::BadFile;
    uint64_t pos = 2;
    while (pos + 4 <= n) {
        if (d[pos] != 0xFF) return OrientationPatch::BadFile;
        const uint8_t marker = d[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return OrientationPatch::NoTag;  // image data: no EXIF
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        const uint16_t length = detail::Be16(d + pos + 2);
        if (length < 2 || pos + 2 + length > n) return OrientationPatch::BadFile;
        const uint64_t body = pos + 4;
        if (marker == 0xE1 && length >= 8 && std::memcmp(d + body, "Exif\0\0", 6) == 0) {
            const uint64_t tiff = body + 6;
            const int64_t at = FindOrientation(d + tiff, length - 8);
            if (at < 0) return OrientationPatch::BadFile;
            if (at == 0) return OrientationPatch::NoTag;
            return PutShort(fd.get(), tiff + static_cast<uint64_t>(at), value, d[tiff] == 'M')
                       ? OrientationPatch::Patched
                       : OrientationPatch::WriteFailed;
        }
        pos += 2 + uint64_t(length);
    }
    return OrientationPatch::BadFile;
}

}  // namespace platform::imaging
