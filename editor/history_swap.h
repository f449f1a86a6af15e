// Swap files of history images: while memory is short, the pixel rows of an image that
// is not on screen move to a working file in the per-user cache folder and come back
// when its history record is used again. A file is read back only when it has exactly
// the bytes written (size and checksum kept here), so a truncated or foreign file is an
// error, never garbage pixels. Files are created private (0600), never follow a link
// and never replace an existing file. One thread (the UI thread) uses an instance.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "imageprocess/image_buffer.h"

class CHistorySwapFiles {
public:
    CHistorySwapFiles() = default;
    CHistorySwapFiles(const CHistorySwapFiles&) = delete;
    CHistorySwapFiles& operator=(const CHistorySwapFiles&) = delete;
    // Removes every swap file still listed.
    ~CHistorySwapFiles();

    // The folder the files go to (the cache folder); empty: swapping is refused.
    void SetFolder(const std::wstring& folder) { folder_ = folder; }
    const std::wstring& GetFolder() const { return folder_; }

    // The swap file of a swapped-out image: the folder and "<number>.dat", the number a
    // process-wide running count in upper-case hexadecimal. Empty for any other image.
    std::wstring GetHistoryRecordPath(const CImageDataInfo* image) const;
    // Writes the pixel rows (stride x height bytes) of a valid own-buffer image with
    // pixels to a new swap file, then frees them (the geometry stays). False, pixels
    // kept and no file left, otherwise. A bitmap-held image is refused: releasing its
    // lock would free nothing.
    bool SwapOutImage(CImageDataInfo* image);
    // Reads a swapped-out image's pixels back and deletes its file. False when the
    // image is not swapped out by this instance or still holds pixels; false, the image
    // without pixels and the file kept, when the file is missing or differs from what
    // was written.
    bool SwapInImage(CImageDataInfo* image);
    // Deletes the image's swap file, if it has one. Nothing for a null image.
    void DeleteSwappedImage(const CImageDataInfo* image);
    bool IsSwappedOut(const CImageDataInfo* image) const { return entries_.count(image) != 0; }
    size_t GetSwappedCount() const { return entries_.size(); }

private:
    struct Entry {
        uint64_t number;
        uint64_t bytes;
        uint64_t checksum;
    };
    std::wstring PathOf(const Entry& entry) const;

    std::wstring folder_;
    std::map<const CImageDataInfo*, Entry> entries_;
};
