// The fast metadata change: the two bytes of IFD0's Orientation value, and the
// digit of the XMP packet's tiff:Orientation, are found by walking the file's
// structure (JPEG markers up to the first scan, the TIFF header and IFD0) and
// rewritten where they lie. Every offset is checked against the file; nothing
// else is written.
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
constexpr uint16_t kXmpTag = 700;
constexpr uint16_t kTypeByte = 1;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeUndefined = 7;
// The start of a JPEG APP1 segment that holds the XMP packet, its terminating zero included.
constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";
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

// Where the new value goes: the Orientation value of IFD0 and every digit of the XMP
// packet's orientation, as offsets in the file.
struct Places {
    uint64_t exif = 0;  // 0: the file holds no EXIF value to patch
    bool big = false;
    std::vector<uint64_t> xmp;
    bool xmp_patchable = true;  // false: XMP names an orientation in a form not found here
};

bool Matches(const uint8_t* p, size_t n, size_t at, const char* text) {
    const size_t len = std::strlen(text);
    return at <= n && n - at >= len && std::memcmp(p + at, text, len) == 0;
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The XMP packet's tiff:Orientation values of one digit, written as an attribute
// (tiff:Orientation="6") or as an element (<tiff:Orientation>6</tiff:Orientation>).
// Any other mention of an orientation makes the packet one this change leaves alone.
void FindXmpOrientation(const uint8_t* p, size_t n, uint64_t base, Places* places) {
    static const char kName[] = "Orientation";
    const size_t name = sizeof(kName) - 1;
    for (size_t i = 0; i + name <= n; ++i) {
        if (std::memcmp(p + i, kName, name) != 0) continue;
        const size_t after = i + name;
        if (i >= 5 && Matches(p, n, i - 5, "tiff:") && Matches(p, n, after, "=") && after + 3 < n &&
            (p[after + 1] == '"' || p[after + 1] == '\'') && IsDigit(p[after + 2]) && p[after + 3] == p[after + 1]) {
            places->xmp.push_back(base + after + 2);
            continue;
        }
        if (i >= 6 && Matches(p, n, i - 6, "<tiff:") && Matches(p, n, after, ">") && after + 1 < n &&
            IsDigit(p[after + 1]) && Matches(p, n, after + 2, "</tiff:Orientation>")) {
            places->xmp.push_back(base + after + 1);
            i = after + 2 + std::strlen("</tiff:Orientation>") - 1;
            continue;
        }
        places->xmp_patchable = false;
    }
}

// IFD0 of a TIFF structure of `size` bytes at `base` in the file: its Orientation value
// and its XMP packet (tag 700, TIFF files). False when the structure is damaged.
bool ScanIfd0(const uint8_t* data, uint64_t size, uint64_t base, bool with_xmp, Places* places) {
    if (size < 8) return false;
    TiffView t{data, size, false};
    if (data[0] == 'M' && data[1] == 'M') t.big = true;
    else if (!(data[0] == 'I' && data[1] == 'I')) return false;
    if (t.U16(2) != 42) return false;
    const uint64_t ifd = t.U32(4);
    if (ifd < 8 || ifd + 2 > size) return false;
    const uint16_t count = t.U16(ifd);
    if (ifd + 2 + uint64_t(count) * 12 > size) return false;
    places->big = t.big;
    for (uint16_t i = 0; i < count; ++i) {
        const uint64_t entry = ifd + 2 + uint64_t(i) * 12;
        const uint16_t tag = t.U16(entry), type = t.U16(entry + 2);
        const uint32_t n = t.U32(entry + 4);
        if (tag == kOrientationTag && type == kTypeShort && n == 1) places->exif = base + entry + 8;
        if (tag == kXmpTag && with_xmp && (type == kTypeByte || type == kTypeUndefined) && n > 4) {
            const uint64_t at = t.U32(entry + 8);
            if (at > size || size - at < n) return false;
            FindXmpOrientation(data + at, n, base + at, places);
        }
    }
    return true;
}

// Writes `value` to every place, then flushes.
bool PutValue(int fd, const Places& places, uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(places.big ? value >> 8 : value),
                              static_cast<uint8_t>(places.big ? value : value >> 8)};
    if (FAILED(detail::WriteFullyAt(fd, bytes, 2, places.exif))) return false;
    const auto digit = static_cast<uint8_t>('0' + value % 10);
    for (uint64_t at : places.xmp)
        if (FAILED(detail::WriteFullyAt(fd, &digit, 1, at))) return false;
    return fsync(fd) == 0;
}

// The result for what was found: patched when every place could be written.
OrientationPatch Patch(int fd, const Places& places, uint16_t value) {
    if (places.exif == 0 || !places.xmp_patchable || value > 9) return OrientationPatch::NoTag;
    return PutValue(fd, places, value) ? OrientationPatch::Patched : OrientationPatch::WriteFailed;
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
    Places places;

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
        if (!ScanIfd0(view, view_size, 0, true, &places)) return OrientationPatch::BadFile;
        return Patch(fd.get(), places, value);
    }
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return OrientationPatch::BadFile;
    uint64_t pos = 2;
    bool exif_seen = false;
    // Segments after the EXIF block that this walk cannot follow end it with what it found.
    const auto walk_ended = [&] { return places.exif ? Patch(fd.get(), places, value) : OrientationPatch::BadFile; };
    while (pos + 4 <= n) {
        if (d[pos] != 0xFF) return walk_ended();
        const uint8_t marker = d[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return Patch(fd.get(), places, value);  // image data
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        const uint16_t length = detail::Be16(d + pos + 2);
        if (length < 2 || pos + 2 + length > n) return walk_ended();
        const uint64_t body = pos + 4;
        const uint64_t body_size = length - 2u;
        if (marker == 0xE1 && !exif_seen && body_size >= 6 && std::memcmp(d + body, "Exif\0\0", 6) == 0) {
            // The first EXIF block is the one readers take.
            exif_seen = true;
            if (!ScanIfd0(d + body + 6, body_size - 6, body + 6, false, &places)) return OrientationPatch::BadFile;
        } else if (marker == 0xE1 && body_size >= sizeof(kXmpSignature) &&
                   std::memcmp(d + body, kXmpSignature, sizeof(kXmpSignature)) == 0) {
            FindXmpOrientation(d + body + sizeof(kXmpSignature), body_size - sizeof(kXmpSignature),
                               body + sizeof(kXmpSignature), &places);
        }
        pos += 2 + uint64_t(length);
    }
    return walk_ended();
}

}  // namespace platform::imaging
