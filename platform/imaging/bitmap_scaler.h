// Resamples a source to another size by area averaging (the Fant method): each
// target pixel is the mean of the source area it covers, partly covered source
// pixels weighted by the covered fraction. Samples are averaged in their own
// type; integer results are rounded to the nearest integer, ties to even.
#pragma once

#include <memory>

#include "platform/imaging/bitmap_source.h"

namespace platform::imaging {

class BitmapScaler final : public BitmapSource {
public:
    // E_INVALIDARG for a null source or a zero size; WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT
    // for indexed formats and formats below 8 bits per pixel. The scaler keeps the
    // source alive and reports its resolution.
    static HRESULT Create(std::shared_ptr<const BitmapSource> source, uint32_t width,
                          uint32_t height, std::shared_ptr<BitmapScaler>* out);

private:
    BitmapScaler(std::shared_ptr<const BitmapSource> source, uint32_t width, uint32_t height);
    HRESULT CopyRect(const PixelRect& rect, uint32_t stride, uint8_t* buffer) const override;

    std::shared_ptr<const BitmapSource> source_;
};

}  // namespace platform::imaging
