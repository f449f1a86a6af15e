/*
 * Gives picture files an identity and carries them inside presets. WFGetResourceFileInfo hashes a
 * file, WFMakeResourceKey turns the result into a name, and WFMakeResourceChunk packs picture and
 * preview behind a fixed header. WFExtractResources walks such chunks, checks each picture against
 * its digest and files it, or its preview, under that name in the resource folder. The folder is
 * the only shared state and is guarded by a mutex; it must be set before anything is extracted.
 */
#include "watermark/presets/resource_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/resize.h"
#include "platform/base/file_io.h"
#include "platform/base/file_time.h"
#include "ui/framework/file_helpers.h"
#include "utils/md5.h"
#include "utils/text_functions.h"
#include "watermark/render/image_cache.h"

namespace WatermarkFrame {

namespace {

// Embedded pictures are checked against their digest in pieces of this size.
constexpr size_t kHashPiece = 0x80000;

std::mutex g_folder_lock;
std::wstring g_folder;

std::string Utf8(const std::wstring& text) {
    std::string out;
    WideToUtf8(text, out);
    return out;
}

// Little-endian whatever the host, with no alignment needed: the bytes 48 53 45 52 read as
// 0x52455348. The top byte is cast first because shifting it as a signed int could overflow.
uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint64_t ReadU64(const uint8_t* p) { return ReadU32(p) | static_cast<uint64_t>(ReadU32(p + 4)) << 32; }
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU64(uint8_t* p, uint64_t v) {
    PutU32(p, static_cast<uint32_t>(v));
    PutU32(p + 4, static_cast<uint32_t>(v >> 32));
}

bool IsUpperHex(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'); }

// The resource folder, made private to the user; false when it is anything but our own
// real folder (a link or another's folder could send the pictures elsewhere).
bool PrepareFolder(const std::string& folder) {
    if (folder.empty()) return false;
    // Creates only the last folder of the path; its parent must exist.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat describes a link itself, so a link to a folder fails the S_ISDIR test.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    return (st.st_mode & 077) == 0 || chmod(folder.c_str(), 0700) == 0;
}

// A link counts as present even when its target is gone.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Writes one extracted file unless one of that name is there; mode 0600.
void WriteResource(const std::wstring& path, const uint8_t* data, uint64_t size, const uint64_t* time) {
    const std::string native = Utf8(path);
    // The cast loses nothing: the caller limits pictures to kMaxResourceSize, and preview lengths
    // come from a 32-bit field.
    if (Exists(native) || !WriteFileMapped(data, static_cast<uint32_t>(size), path.c_str())) return;
    chmod(native.c_str(), 0600);
    // The time is part of the key. With a fresh write time, reading the extracted picture again
    // would give a different key. Previews pass null and keep the time they were written.
    if (time) {
        const timespec times[2] = {platform::FileTimeToTimespec(*time), platform::FileTimeToTimespec(*time)};
        utimensat(AT_FDCWD, native.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
}

// Hashes in pieces of 524,288 bytes: 1,300,000 bytes go in as two full pieces and one of 251,424.
bool DigestMatches(const uint8_t* data, uint64_t size, const uint8_t* digest) {
    MD5Generator md5;
    md5.Begin();
    for (uint64_t done = 0; done < size;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(kHashPiece, size - done));
        md5.Update(data + done, piece);
        done += piece;
    }
    md5.End();
    return memcmp(md5.GetDigest(), digest, 16) == 0;
}

}  // namespace

// Trailing slashes are cut because lstat on a path ending in one follows a link, which would
// defeat the check in PrepareFolder. A lone "/" is kept.
void WFSetResourceFolder(const std::wstring& folder) {
    std::lock_guard<std::mutex> guard(g_folder_lock);
    g_folder = folder;
    while (g_folder.size() > 1 && g_folder.back() == L'/') g_folder.pop_back();
}

std::wstring WFResourceFolder() {
    std::lock_guard<std::mutex> guard(g_folder_lock);
    return g_folder;
}

bool WFGetResourceFileInfo(const wchar_t* path, WF_RESOURCE_INFO& info, std::vector<uint8_t>* contents) {
    info = WF_RESOURCE_INFO();
    if (contents) contents->clear();
    if (!path || !*path) return false;
    MD5Generator md5;
    md5.Begin();
    uint64_t size = 0;
    struct stat st {};
    const bool ok = platform::ReadFileBlocks(
        Utf8(path),
        [&](const char* data, size_t n) {
            // Tested before the reserve, so an oversized announced length allocates nothing. The
            // subtraction cannot wrap, since size stays at or below the limit.
            if (n > kMaxResourceSize - size) return -1;
            if (!data) {
                if (contents) contents->reserve(n);
                return 1;
            }
            size += n;
            md5.Update(data, n);
            if (contents) contents->insert(contents->end(), data, data + n);
            return 1;
        },
        &st);
    md5.End();
    if (!ok) {
        if (contents) contents->clear();
        return false;
    }
    info.size = size;
    // An empty file succeeds with time and digest left at zero, and its key is "NULL".
    if (size > 0) {
        platform::TimespecToFileTime(st.st_mtim, info.time);
        memcpy(info.digest, md5.GetDigest(), 16);
    }
    return true;
}

void WFMakeResourceKey(const WF_RESOURCE_INFO& info, std::wstring& key) {
    if (info.size == 0) {
        key = L"NULL";
        return;
    }
    wchar_t text[16 + 1 + 16 + 1 + 32 + 1];
    // Two numbers of up to 16 digits, two underscores and the terminator need 35 places. Size 1024
    // and time 256 give "400_100_", so n is 8.
    int n = swprintf(text, 36, L"%llX_%llX_", static_cast<unsigned long long>(info.size),
                     static_cast<unsigned long long>(info.time));
    // Each step writes two digits and a terminator that the next one overwrites; n ends 32 higher.
    for (int i = 0; i < 16; ++i) n += swprintf(text + n, 3, L"%.2X", info.digest[i]);
    key.assign(text, static_cast<size_t>(n));
}

// Only digits, A to F and the two separators pass, so a key holds no slash or dot and stays a
// plain file name.
bool WFIsResourceKey(const std::wstring& key) {
    const size_t first = key.find(L'_');
    const size_t second = first == std::wstring::npos ? first : key.find(L'_', first + 1);
    // The npos test comes first, as the subtractions rely on both positions. For "400_100_" plus
    // 32 digits they are 3 and 7, and 40 - 7 - 1 is 32.
    if (second == std::wstring::npos || first == 0 || first > 16 || second - first - 1 == 0 ||
        second - first - 1 > 16 || key.size() - second - 1 != 32)
        return false;
    for (size_t i = 0; i < key.size(); ++i)
        if (i != first && i != second && !IsUpperHex(key[i])) return false;
    // A size of 0 has the key "NULL"; "0_..." is no file's.
    return !(first == 1 && key[0] == L'0');
}

bool WFMakeResourcePreview(const std::wstring& path, std::vector<uint8_t>& png) {
    CWFImage picture;
    picture.Load(path, &ImageProcess::ColorProfile::GetBuiltinProfile(0));
    const CImageDataInfo& pixels = picture.Pixels();
    // Computed as double because the product of two large sides could overflow an int.
    const double area = static_cast<double>(pixels.width) * pixels.height;
    if (area <= kResourcePreviewPixels) return EncodeImageAsPng(pixels, png);
    // A 4000 x 3000 picture gives f = 256 / 3464.1, about 0.0739, and so a 296 x 222 preview. The
    // minimum of 1 below keeps a very thin picture from losing a side.
    const double f = std::sqrt(static_cast<double>(kResourcePreviewPixels)) / std::sqrt(area);
    const int width = std::max(1, static_cast<int>(std::nearbyint(pixels.width * f)));
    const int height = std::max(1, static_cast<int>(std::nearbyint(pixels.height * f)));
    CImageDataInfo small;
    return ImageProcess::ResizeImage(pixels, small, width, height, ImageProcess::RESIZE_AUTO, nullptr) &&
           EncodeImageAsPng(small, png);
}

bool WFMakeResourceChunk(const WF_RESOURCE_INFO& info, const std::vector<uint8_t>& preview,
                         const std::vector<uint8_t>& contents, std::vector<uint8_t>& chunk) {
    chunk.clear();
    // info and contents must come from the same read; a differing length is refused, as the header
    // would misstate where the chunk ends.
    if (info.size == 0 || info.size != contents.size() || preview.empty() || preview.size() > 0xFFFFFFFFu)
        return false;
    // Zero-filled first, so the header bytes not set below, 4 to 7 and 44 to 63, are zero. The
    // leading 32-bit 1 that WFExtractResources expects before the first chunk is left to the
    // caller.
    chunk.assign(kResourceChunkHeader, 0);
    PutU32(chunk.data(), kResourceChunkMagic);
    PutU64(chunk.data() + 8, info.size);
    PutU64(chunk.data() + 16, info.time);
    memcpy(chunk.data() + 24, info.digest, 16);
    PutU32(chunk.data() + 40, static_cast<uint32_t>(preview.size()));
    chunk.insert(chunk.end(), preview.begin(), preview.end());
    chunk.insert(chunk.end(), contents.begin(), contents.end());
    return true;
}

int WFExtractResources(const uint8_t* data, size_t length, bool previews) {
    if (!data || length < 4 + kResourceChunkHeader || ReadU32(data) != 1) return 0;
    const std::wstring folder = WFResourceFolder();
    if (!PrepareFolder(Utf8(folder))) return 0;
    int taken = 0;
    size_t offset = 4;
    // Every length is compared with what is left, never added to an offset first, so
    // that no size can wrap around.
    while (length - offset > kResourceChunkHeader) {
        const uint8_t* header = data + offset;
        const uint64_t size = ReadU64(header + 8);
        const uint64_t preview_length = ReadU32(header + 40);
        const uint64_t left = length - offset - kResourceChunkHeader;
        // The preview length is checked against what is left before it is subtracted, so that
        // difference cannot wrap.
        if (ReadU32(header) != kResourceChunkMagic || preview_length == 0 || size == 0 || size > kMaxResourceSize ||
            preview_length > left || size > left - preview_length)
            break;
        WF_RESOURCE_INFO info;
        info.size = size;
        info.time = ReadU64(header + 16);
        memcpy(info.digest, header + 24, 16);
        const uint8_t* preview = header + kResourceChunkHeader;
        const uint8_t* picture = preview + preview_length;
        // A picture that is not the one its key names would be taken for it by every model
        // that uses the key.
        if (!DigestMatches(picture, size, info.digest)) break;
        std::wstring key;
        WFMakeResourceKey(info, key);
        if (previews)
            WriteResource(folder + L"/PREV_" + key, preview, preview_length, nullptr);
        else
            WriteResource(folder + L"/" + key, picture, size, &info.time);
        // Counts chunks accepted, not files written: one whose file already exists, or could not
        // be written, counts too.
        ++taken;
        offset += static_cast<size_t>(kResourceChunkHeader + preview_length + size);
    }
    return taken;
}

}  // namespace WatermarkFrame
