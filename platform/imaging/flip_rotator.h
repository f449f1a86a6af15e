// Rotates a source by quarter turns and mirrors it, as it is read. The rotation
// (clockwise) is applied first, then the flips, in the rotated picture.
#pragma once

#include <memory>

#include "platform/imaging/bitmap_source.h"

namespace platform::imaging {

// Transform options, with the numbers the system passes.
enum TransformOptions : uint32_t {
    kTransformRotate0 = 0,
    kTransformRotate90 = 1,
    kTransformRotate180 = 2,
    kTransformRotate270 = 3,
    kTransformFlipHorizontal = 8,
    kTransformFlipVertical = 16,
};

class FlipRotator final : public BitmapSource {
public:
    // E_INVALIDARG for a null source or options other than one rotation
    // combined with any flips. Quarter turns exchange width and resolution.
    static HRESULT Create(std::shared_ptr<const BitmapSource> source, uint32_t options,
                          std::shared_ptr<FlipRotator>* out);

    uint32_t Options() const { return options_; }
    PalettePtr GetPalette() const override { return source_->GetPalette(); }

private:
    FlipRotator(std::shared_ptr<const BitmapSource> source, uint32_t options);
    HRESULT CopyRect(const PixelRect& rect, uint32_t stride, uint8_t* buffer) const override;

    std::shared_ptr<const BitmapSource> source_;
    uint32_t options_;
};

}  // namespace platform::imaging
