/*
 * Trades memory for disk by moving the pixels of history images into numbered files while the
 * image objects keep their geometry. A map keyed by the image's address records what is out:
 * swapping out adds an entry once its file is complete, and swapping in or deleting removes both.
 * Size and checksum live in that entry and not in the file, so a file means nothing to a later
 * run.
 */
#include "editor/history_swap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/base/text_bytes.h"
#include "utils/text_format.h"

namespace {

// Numbers are shared by every instance: the editor's and the watermark editor's
// histories swap into the same folder.
std::atomic<uint64_t> g_next_number{1};

constexpr size_t kChunk = size_t{4} << 20;  // a multiple of 8: words never straddle chunks

// A fast 64-bit checksum of the bytes, continued chunk by chunk.
uint64_t Checksum(uint64_t h, const unsigned char* data, size_t size) {
    constexpr uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xC2B2AE3D27D4EB4Full;
    size_t i = 0;
    // Whole 8-byte words are mixed first, then the leftover bytes singly: 20 bytes give two words
    // and four single steps. Words are read in native byte order, which is enough because the sum
    // is only compared within this process.
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        h ^= word * k1;
        h = ((h << 31) | (h >> 33)) * k2;
    }
    for (; i < size; ++i) h = (h ^ data[i]) * k1;
    return h;
}

uint64_t ImageBytes(const CImageDataInfo& image) {
    return static_cast<uint64_t>(image.stride) * static_cast<uint64_t>(image.height);
}

}  // namespace

CHistorySwapFiles::~CHistorySwapFiles() {
    for (const auto& [image, entry] : entries_) unlink(platform::BytesFromWide(PathOf(entry)).c_str());
}

// Rebuilt from the current folder on each call, so the folder must stay the same while entries
// exist. Number 255 gives FF.dat.
std::wstring CHistorySwapFiles::PathOf(const Entry& entry) const {
    return folder_ + L"/" + localization::FormatText(L"%llX.dat", {entry.number});
}

std::wstring CHistorySwapFiles::GetHistoryRecordPath(const CImageDataInfo* image) const {
    const auto it = entries_.find(image);
    return it == entries_.end() ? std::wstring() : PathOf(it->second);
}

bool CHistorySwapFiles::SwapOutImage(CImageDataInfo* image) {
    if (!image || folder_.empty() || image->storage != IMAGE_STORAGE_BUFFER || !image->IsValid(true) ||
        entries_.count(image))
        return false;
    // The number is used up even if the open fails: a leftover 1.dat makes this call return false
    // through O_EXCL, and the next attempt moves on to 2.dat.
    Entry entry{g_next_number++, ImageBytes(*image), 0};
    const std::string path = platform::BytesFromWide(PathOf(entry));
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const unsigned char* pixels = image->GetPixels();
    bool ok = true;
    for (uint64_t done = 0; ok && done < entry.bytes;) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(kChunk, entry.bytes - done));
        entry.checksum = Checksum(entry.checksum, pixels + done, chunk);
        for (size_t written = 0; ok && written < chunk;) {
            const ssize_t n = write(fd, pixels + done + written, chunk - written);
            if (n > 0) written += static_cast<size_t>(n);
            else ok = n < 0 && errno == EINTR;
        }
        done += chunk;
    }
    // A delayed write error may surface only at close, so the pixels are kept until it has
    // succeeded.
    if (close(fd) != 0) ok = false;
    if (!ok) {
        unlink(path.c_str());
        return false;
    }
    entries_.emplace(image, entry);
    image->ReleasePixels();
    return true;
}

bool CHistorySwapFiles::SwapInImage(CImageDataInfo* image) {
    const auto it = entries_.find(image);
    // A null image stops at the first test, before it is dereferenced, since SwapOutImage never
    // lists one.
    if (it == entries_.end() || image->IsValid(true) || !image->IsValid(false)) return false;
    const Entry& entry = it->second;
    if (ImageBytes(*image) != entry.bytes) return false;
    const std::string path = platform::BytesFromWide(PathOf(entry));
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st{};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == entry.bytes &&
              image->buffer.Resize(static_cast<size_t>(entry.bytes));
    uint64_t checksum = 0;
    unsigned char* pixels = image->buffer.data;
    for (uint64_t done = 0; ok && done < entry.bytes;) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(kChunk, entry.bytes - done));
        for (size_t got = 0; ok && got < chunk;) {
            const ssize_t n = read(fd, pixels + done + got, chunk - got);
            if (n > 0) got += static_cast<size_t>(n);
            else ok = n < 0 && errno == EINTR;
        }
        if (ok) checksum = Checksum(checksum, pixels + done, chunk);
        done += chunk;
    }
    close(fd);
    // Dropping the partly filled buffer leaves the image without pixels again; entry and file
    // stay, so a later call can retry.
    if (!ok || checksum != entry.checksum) {
        image->ReleasePixels();
        return false;
    }
    unlink(path.c_str());
    entries_.erase(it);
    return true;
}

// Needed before a listed image is destroyed: entries are found by address, and a new image at the
// same address would pass for the old one.
void CHistorySwapFiles::DeleteSwappedImage(const CImageDataInfo* image) {
    const auto it = entries_.find(image);
    if (it == entries_.end()) return;
    unlink(platform::BytesFromWide(PathOf(it->second)).c_str());
    entries_.erase(it);
}
