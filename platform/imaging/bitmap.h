// A bitmap in memory: pixels in one 64-byte-aligned block, rows a multiple of
// 32 bytes apart, and the lock through which callers reach them directly.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/imaging/bitmap_source.h"

namespace platform::imaging {

class BitmapLock;

// Lock flags, as the system passes them.
constexpr uint32_t kLockRead = 1;
constexpr uint32_t kLockWrite = 2;

class Bitmap final : public BitmapSource, public std::enable_shared_from_this<Bitmap> {
public:
    // A bitmap whose pixels are not initialised. `stride` 0 takes DefaultStride;
    // a given stride must be a multiple of 32 and hold a row. E_INVALIDARG for a
    // zero size or a bad stride, WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT for an unknown
    // format, WINCODEC_ERR_VALUEOVERFLOW when stride x height reaches 2^32,
    // E_OUTOFMEMORY when the block cannot be had. Resolution 96 x 96.
    static HRESULT Create(uint32_t width, uint32_t height, const GUID& format, uint32_t stride,
                          std::shared_ptr<Bitmap>* out);
    // A copy of the source's pixels, size, format, palette and resolution (computed
    // sources are evaluated once, here). Errors as Create, or the source's.
    static HRESULT CreateFromSource(const BitmapSource& source, std::shared_ptr<Bitmap>* out);

    ~Bitmap() override;

    uint32_t Stride() const { return stride_; }
    void SetResolution(double dpi_x, double dpi_y);
    void SetPalette(PalettePtr palette) { palette_ = std::move(palette); }
    PalettePtr GetPalette() const override { return palette_; }

    // Locks `rect` (the whole bitmap when null). Any number of read locks may be
    // held at once; a write lock excludes every other lock
    // (WINCODEC_ERR_ALREADYLOCKED). E_INVALIDARG for a rectangle outside the
    // bitmap or flags without read or write. The lock keeps the bitmap alive.
    HRESULT Lock(const PixelRect* rect, uint32_t flags, std::shared_ptr<BitmapLock>* out);

private:
    friend class BitmapLock;
    Bitmap(uint32_t width, uint32_t height, const PixelFormatInfo& info, uint32_t stride,
           uint8_t* pixels);
    HRESULT CopyRect(const PixelRect& rect, uint32_t stride, uint8_t* buffer) const override;
    void Unlock(uint32_t flags);

    uint32_t stride_;
    uint8_t* pixels_;
    PalettePtr palette_;
    std::mutex lock_mutex_;
    int readers_ = 0;
    bool writer_ = false;
};

// Direct access to a locked rectangle; the lock ends when the object is
// destroyed. Data() points at the rectangle's first pixel (for formats below
// 8 bits per pixel: the byte that holds it).
class BitmapLock {
public:
    BitmapLock(const BitmapLock&) = delete;
    BitmapLock& operator=(const BitmapLock&) = delete;
    ~BitmapLock();

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    const GUID& Format() const { return bitmap_->Format(); }
    uint32_t Stride() const { return bitmap_->Stride(); }
    uint8_t* Data() const { return data_; }
    // Bytes from Data() to the end of the rectangle's last row.
    uint32_t Size() const { return size_; }

private:
    friend class Bitmap;
    BitmapLock(std::shared_ptr<Bitmap> bitmap, const PixelRect& rect, uint32_t flags);

    std::shared_ptr<Bitmap> bitmap_;
    uint32_t flags_;
    uint32_t width_;
    uint32_t height_;
    uint8_t* data_;
    uint32_t size_;
};

}  // namespace platform::imaging
