// Converts a source to 8-bit BGRA, premultiplied (32bppPBGRA) or straight
// (32bppBGRA), or to 24bppBGR (the straight colours, alpha dropped), pixel by
// pixel as it is read. Rules, each result rounded to the nearest integer:
//   - 8-bit samples are taken as they are; straight alpha is applied as
//     c x a / 255;
//   - 16-bit samples become v / 257, straight alpha applied before the single
//     rounding (c x a / (65535 x 257));
//   - 1-, 2- and 4-bit grey is spread over 0..255;
//   - float samples are linear light: clamped to 0..1, encoded with the sRGB
//     curve, then multiplied by the alpha (premultiplied floats are divided by
//     their alpha first);
//   - formats without alpha (and 32bppBGR's padding) give alpha 255;
//   - indexed pixels take their palette colour, an index beyond the palette
//     opaque black;
//   - for straight targets premultiplied colours are divided by their alpha.
#pragma once

#include <memory>

#include "platform/imaging/bitmap_source.h"

namespace platform::imaging {

class FormatConverter final : public BitmapSource {
public:
    // E_INVALIDARG for a null source; WINCODEC_ERR_UNSUPPORTEDOPERATION for
    // another target or a CMYK source; WINCODEC_ERR_PALETTEUNAVAILABLE for an
    // indexed source without palette. The converter keeps the source alive and
    // reports its resolution.
    static HRESULT Create(std::shared_ptr<const BitmapSource> source, const GUID& target,
                          std::shared_ptr<FormatConverter>* out);

private:
    FormatConverter(std::shared_ptr<const BitmapSource> source, PalettePtr palette,
                    const GUID& target);
    HRESULT CopyRect(const PixelRect& rect, uint32_t stride, uint8_t* buffer) const override;

    std::shared_ptr<const BitmapSource> source_;
    PalettePtr palette_;
};

}  // namespace platform::imaging
