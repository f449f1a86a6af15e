/*
 * Checks every read request in one place before a derived class computes pixels. CopyPixels turns
 * a null rectangle into the whole source, tests rectangle, stride and buffer size, and only then
 * calls CopyRect, which need not test them again.
 */
#include "platform/imaging/bitmap_source.h"

#include "platform/imaging/imaging_errors.h"

namespace platform::imaging {

BitmapSource::BitmapSource(uint32_t width, uint32_t height, const PixelFormatInfo& info,
                           double dpi_x, double dpi_y)
    : width_(width), height_(height), format_(info.format), info_(&info), dpi_x_(dpi_x),
      dpi_y_(dpi_y) {}

PixelRect BitmapSource::RectOrWhole(const PixelRect* rect) const {
    if (rect) return *rect;
    return PixelRect{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
}

HRESULT BitmapSource::CopyPixels(const PixelRect* rect, uint32_t stride, uint64_t buffer_size,
                                 uint8_t* buffer) const {
    const PixelRect r = RectOrWhole(rect);
    if (!buffer) return E_INVALIDARG;
    // Negative fields are refused first, so the casts keep their values and the 64-bit sums cannot
    // wrap.
    if (r.X < 0 || r.Y < 0 || r.Width < 0 || r.Height < 0 ||
        static_cast<uint64_t>(r.X) + static_cast<uint64_t>(r.Width) > width_ ||
        static_cast<uint64_t>(r.Y) + static_cast<uint64_t>(r.Height) > height_)
        return E_INVALIDARG;
    if (r.Width == 0 || r.Height == 0) return S_OK;
    const uint64_t row = RowBytes(static_cast<uint32_t>(r.Width), info_->bits_per_pixel);
    if (stride < row) return E_INVALIDARG;
    // The last row needs no padding: 3 rows of 10 bytes at stride 16 take 2 * 16 + 10 = 42.
    if (buffer_size < static_cast<uint64_t>(stride) * (static_cast<uint64_t>(r.Height) - 1) + row)
        return WINCODEC_ERR_INSUFFICIENTBUFFER;
    return CopyRect(r, stride, buffer);
}

}  // namespace platform::imaging
