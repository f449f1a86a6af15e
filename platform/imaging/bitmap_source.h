// A rectangle of pixels that can be read: a bitmap in memory or a stage that
// computes its pixels from another source on demand (converter, scaler,
// flip-rotator). Sources are shared through std::shared_ptr; a stage keeps its
// source alive. Reading is const and safe from several threads at once.
#pragma once

#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/imaging/palette.h"
#include "platform/imaging/pixel_format.h"

namespace platform::imaging {

struct PixelRect {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};

class BitmapSource {
public:
    BitmapSource(const BitmapSource&) = delete;
    BitmapSource& operator=(const BitmapSource&) = delete;
    virtual ~BitmapSource() = default;

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    const GUID& Format() const { return format_; }
    const PixelFormatInfo& FormatInfo() const { return *info_; }
    double DpiX() const { return dpi_x_; }
    double DpiY() const { return dpi_y_; }
    // The colours of an indexed source; null for other formats, or when the
    // source was given none.
    virtual PalettePtr GetPalette() const { return nullptr; }

    // Copies `rect` (the whole source when null) into `buffer`, rows `stride`
    // bytes apart, in the source's format. E_INVALIDARG for a null buffer, a
    // rectangle outside the source or a stride shorter than a row;
    // WINCODEC_ERR_INSUFFICIENTBUFFER when `buffer_size` cannot hold the rows.
    HRESULT CopyPixels(const PixelRect* rect, uint32_t stride, uint64_t buffer_size,
                       uint8_t* buffer) const;

protected:
    // `info` must describe `format` (the derived class has checked it).
    BitmapSource(uint32_t width, uint32_t height, const PixelFormatInfo& info, double dpi_x,
                 double dpi_y);

    // `rect`, or the whole source when it is null.
    PixelRect RectOrWhole(const PixelRect* rect) const;

    // Called with a validated, non-empty rectangle and a buffer that holds it.
    virtual HRESULT CopyRect(const PixelRect& rect, uint32_t stride, uint8_t* buffer) const = 0;

    uint32_t width_;
    uint32_t height_;
    GUID format_;
    const PixelFormatInfo* info_;
    double dpi_x_;
    double dpi_y_;
};

}  // namespace platform::imaging
