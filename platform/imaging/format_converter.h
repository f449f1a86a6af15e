// Converts a source to premultiplied 8-bit BGRA (32bppPBGRA), pixel by pixel as
// it is read. Rules, each result rounded to the nearest integer:
//   - 8-bit samples are taken as they are; straight alpha is applied as
//     c x a / 255;
//   - 16-bit samples become v / 257, straight alpha applied before the single
//     rounding (c x a / (65535 x 257));
//   - 1-, 2- and 4-bit grey is spread over 0..255;
//   - float samples are linear light: clamped to 0..1, encoded with the sRGB
//     curve, then multiplied by the alpha (premultiplied floats are divided by
//     their alpha first);
//   - formats without alpha (and 32bppBGR's padding) give alpha 255.
// Indexed formats need a palette, which this layer does not keep yet.
#pragma once

#include <memory>

#include "platform/imaging/bitmap_source.h"

namespace platform::imaging {

class FormatConverter final : public BitmapSource {
public:
    // E_INVALIDARG for a null source; WINCODEC_ERR_UNSUPPORTEDOPERATION for a
    // target other than 32bppPBGRA; WINCODEC_ERR_PALETTEUNAVAILABLE for an indexed
    // source. The converter keeps the source alive and reports its resolution.
    static HRESULT Create(std::shared_ptr<const BitmapSource> source, const GUID& target,
                          std::shared_ptr<FormatConverter>* out);

private:
    explicit FormatConverter(std::shared_ptr<const BitmapSource> source);
    HRESULT CopyRect(const PixelRect& rect, uint32_t stride, uint8_t* buffer) const override;

    std::shared_ptr<const BitmapSource> source_;
};

}  // namespace platform::imaging
