// The pictures a watermark preset carries after its XML: their identity (size, last-write
// time, MD5) and key, the chunks that embed them with a PNG preview, and the extraction of
// those chunks into the per-user resource folder. Window-free; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace WatermarkFrame {

struct WF_RESOURCE_INFO {
    uint64_t size = 0;  // file length; 0 when empty or unreadable
    uint64_t time = 0;  // last-write FILETIME; 0 when size is 0
    uint8_t digest[16] = {};
};

// The magic of a chunk header, the bytes "HSER".
constexpr uint32_t kResourceChunkMagic = 0x52455348;
constexpr size_t kResourceChunkHeader = 64;
// Pictures are written with WriteFileMapped, which takes 32-bit sizes; a larger one is
// neither embedded nor extracted.
constexpr uint64_t kMaxResourceSize = 0xFFFFFFFFull;
// A preview holds about this many pixels.
constexpr int kResourcePreviewPixels = 65536;

// The folder extracted pictures go to (the application's cache folder + "/wmcache"); set
// once at start-up, read by any thread.
void WFSetResourceFolder(const std::wstring& folder);
std::wstring WFResourceFolder();

// Reads the regular file at path once: its identity and, when contents is not null, its
// bytes (the very bytes that were hashed). False (info all zero, contents empty) for a
// null path, a file that cannot be opened or read, and one above kMaxResourceSize.
bool WFGetResourceFileInfo(const wchar_t* path, WF_RESOURCE_INFO& info, std::vector<uint8_t>* contents);
// "SIZE_TIME_DIGEST" in upper-case hexadecimal, or "NULL" for size 0.
void WFMakeResourceKey(const WF_RESOURCE_INFO& info, std::wstring& key);
// True for a key WFMakeResourceKey makes of a non-empty file: the only form a preset's
// "RES:" reference may take.
bool WFIsResourceKey(const std::wstring& key);

// The preview of a picture file: its decoded pixels (sRGB), scaled to about
// kResourcePreviewPixels when larger, as a PNG file's bytes (the placeholder's when the
// file does not decode). False when it cannot be encoded.
bool WFMakeResourcePreview(const std::wstring& path, std::vector<uint8_t>& png);
// One chunk: header, preview, picture bytes. False for an empty picture or preview.
bool WFMakeResourceChunk(const WF_RESOURCE_INFO& info, const std::vector<uint8_t>& preview,
                         const std::vector<uint8_t>& contents, std::vector<uint8_t>& chunk);

// Writes the pictures (previews false) or their previews of the chunks in data (what a
// preset file holds after its zero byte) into the resource folder: full pictures under
// their key, with the embedded last-write time, previews under "PREV_" + key, each file
// mode 0600 in a folder of mode 0700. The walk ends at the first chunk that is cut short,
// has a wrong magic, a zero size or preview length, or whose picture does not match its
// digest; an existing file is never overwritten. The number of chunks taken.
int WFExtractResources(const uint8_t* data, size_t length, bool previews);

}  // namespace WatermarkFrame
