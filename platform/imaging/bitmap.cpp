/*
 * Allocates the pixel block of a bitmap, copies rectangles out of it and hands out locks for
 * direct access. Create is the one place where the block is made, and CreateFromSource builds on
 * it. Lock records a reader or the writer under a mutex and returns a BitmapLock, whose destructor
 * gives the claim back through Unlock. Each BitmapLock shares ownership of the bitmap, so its
 * pixel pointer stays valid while it exists.
 */
#include "platform/imaging/bitmap.h"

#include <new>

#include "platform/imaging/imaging_errors.h"
#include "platform/imaging/page_advice.h"
#include "platform/imaging/pixel_bits.h"

namespace platform::imaging {

namespace {

// Passed to both new and delete: memory from an aligned new must be released with the same
// alignment.
constexpr std::align_val_t kAlignment{64};
constexpr double kDefaultDpi = 96.0;

// Adds in 64 bits so that a large X plus Width cannot overflow. In a bitmap 100 wide, X 60 with
// Width 40 fits and Width 41 does not.
bool InsideBitmap(const PixelRect& r, uint32_t width, uint32_t height) {
    return r.X >= 0 && r.Y >= 0 && r.Width > 0 && r.Height > 0 &&
           static_cast<uint64_t>(r.X) + static_cast<uint64_t>(r.Width) <= width &&
           static_cast<uint64_t>(r.Y) + static_cast<uint64_t>(r.Height) <= height;
}

}  // namespace

HRESULT Bitmap::Create(uint32_t width, uint32_t height, const GUID& format, uint32_t stride,
                       std::shared_ptr<Bitmap>* out) {
    if (!out) return E_INVALIDARG;
    out->reset();
    if (width == 0 || height == 0) return E_INVALIDARG;
    const PixelFormatInfo* info = FindPixelFormat(format);
    if (!info) return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    uint64_t row_stride = stride;
    if (stride == 0) {
        row_stride = DefaultStride(width, info->bits_per_pixel);
    } else if (stride % 32 != 0 || stride < RowBytes(width, info->bits_per_pixel)) {
        return E_INVALIDARG;
    }
    // Lock sizes are 32-bit: the whole block must stay below 2^32 bytes.
    const uint64_t bytes = row_stride * height;
    // The stride is tested on its own because a larger one could make the product wrap in 64 bits.
    // A stride of 65536 with 65536 rows gives exactly 2^32 and is refused.
    if (row_stride > UINT32_MAX || bytes > UINT32_MAX) return WINCODEC_ERR_VALUEOVERFLOW;
    auto* pixels = static_cast<uint8_t*>(::operator new[](bytes, kAlignment, std::nothrow));
    if (!pixels) return E_OUTOFMEMORY;
    PreferLargePages(pixels, bytes);
    out->reset(new (std::nothrow)
                   Bitmap(width, height, *info, static_cast<uint32_t>(row_stride), pixels));
    // Until a Bitmap exists nobody else owns the block, so it is freed here; afterwards the
    // destructor does it.
    if (!*out) {
        ::operator delete[](pixels, kAlignment);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT Bitmap::CreateFromSource(const BitmapSource& source, std::shared_ptr<Bitmap>* out) {
    HRESULT hr = Create(source.Width(), source.Height(), source.Format(), 0, out);
    if (FAILED(hr)) return hr;
    Bitmap& bitmap = **out;
    hr = source.CopyPixels(nullptr, bitmap.stride_,
                           static_cast<uint64_t>(bitmap.stride_) * bitmap.height_, bitmap.pixels_);
    if (FAILED(hr)) {
        // Drops the partly filled bitmap, so the caller gets either a whole copy or null.
        out->reset();
        return hr;
    }
    bitmap.SetResolution(source.DpiX(), source.DpiY());
    bitmap.SetPalette(source.GetPalette());
    return S_OK;
}

Bitmap::Bitmap(uint32_t width, uint32_t height, const PixelFormatInfo& info, uint32_t stride,
               uint8_t* pixels)
    : BitmapSource(width, height, info, kDefaultDpi, kDefaultDpi), stride_(stride),
      pixels_(pixels) {}

Bitmap::~Bitmap() { ::operator delete[](pixels_, kAlignment); }

void Bitmap::SetResolution(double dpi_x, double dpi_y) {
    dpi_x_ = dpi_x;
    dpi_y_ = dpi_y;
}

HRESULT Bitmap::CopyRect(const PixelRect& rect, uint32_t stride, uint8_t* buffer) const {
    const uint32_t bpp = info_->bits_per_pixel;
    // Counted in bits because a pixel may start inside a byte: X 3 at 4 bits per pixel starts 12
    // bits into the row.
    const uint64_t first_bit = static_cast<uint64_t>(rect.X) * bpp;
    const uint64_t bits = static_cast<uint64_t>(rect.Width) * bpp;
    for (int32_t j = 0; j < rect.Height; ++j) {
        const uint8_t* row = pixels_ + static_cast<uint64_t>(rect.Y + j) * stride_;
        detail::CopyBits(row, first_bit, buffer + static_cast<uint64_t>(j) * stride, bits);
    }
    return S_OK;
}

HRESULT Bitmap::Lock(const PixelRect* rect, uint32_t flags, std::shared_ptr<BitmapLock>* out) {
    if (!out) return E_INVALIDARG;
    out->reset();
    const PixelRect r = RectOrWhole(rect);
    if (!InsideBitmap(r, width_, height_) || (flags & (kLockRead | kLockWrite)) == 0 ||
        (flags & ~(kLockRead | kLockWrite)) != 0)
        return E_INVALIDARG;
    {
        // The mutex guards the counters, not the pixels. Its scope ends before the BitmapLock is
        // made, since the failure path calls Unlock, which takes it again.
        std::lock_guard<std::mutex> guard(lock_mutex_);
        if (writer_ || ((flags & kLockWrite) && readers_ > 0)) return WINCODEC_ERR_ALREADYLOCKED;
        // Read and write together count as a write here and in Unlock, so the same flags must be
        // passed to both.
        if (flags & kLockWrite)
            writer_ = true;
        else
            ++readers_;
    }
    // shared_from_this needs a bitmap already held by a shared_ptr, which Create ensures.
    out->reset(new (std::nothrow) BitmapLock(shared_from_this(), r, flags));
    if (!*out) {
        Unlock(flags);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void Bitmap::Unlock(uint32_t flags) {
    std::lock_guard<std::mutex> guard(lock_mutex_);
    if (flags & kLockWrite)
        writer_ = false;
    else
        --readers_;
}

BitmapLock::BitmapLock(std::shared_ptr<Bitmap> bitmap, const PixelRect& rect, uint32_t flags)
    : bitmap_(std::move(bitmap)), flags_(flags), width_(static_cast<uint32_t>(rect.Width)),
      height_(static_cast<uint32_t>(rect.Height)) {
    const uint64_t stride = bitmap_->stride_;
    // Rounds down to a whole byte: X 10 at 1 bit per pixel gives byte 1, with the pixel inside it.
    const uint64_t x_offset = static_cast<uint64_t>(rect.X) * bitmap_->info_->bits_per_pixel / 8;
    data_ = bitmap_->pixels_ + static_cast<uint64_t>(rect.Y) * stride + x_offset;
    // With stride 64, two rows and X 4 at 32 bits per pixel, this is 128 - 16 = 112 bytes.
    // Create's limit on the block keeps it within 32 bits.
    size_ = static_cast<uint32_t>(stride * height_ - x_offset);
}

// The body runs before bitmap_ is released, so the bitmap still exists for Unlock even when this
// lock is its last owner.
BitmapLock::~BitmapLock() { bitmap_->Unlock(flags_); }

}  // namespace platform::imaging
