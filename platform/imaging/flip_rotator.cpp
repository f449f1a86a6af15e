/*
 * Shows a source turned and mirrored without keeping a transformed copy, by mapping target pixels
 * back to source pixels at each read. CopyRect goes in passes of up to 64 target rows: SourceOf
 * maps two opposite corners, one CopyPixels call fetches the source rectangle between them, and
 * the same mapping then places the pixels one by one. The sizes in that mapping are the target's,
 * already exchanged by the constructor for quarter turns.
 */
#include "platform/imaging/flip_rotator.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/imaging/imaging_errors.h"
#include "platform/imaging/pixel_bits.h"

namespace platform::imaging {

namespace {

constexpr uint32_t kRotationMask = 3;
constexpr uint32_t kFlips = kTransformFlipHorizontal | kTransformFlipVertical;
// Target rows produced per read of the source.
constexpr int32_t kRowsPerPass = 64;

// Of the rotations 0 to 3 the odd ones, 90 and 270 degrees, exchange the axes.
bool QuarterTurn(uint32_t options) { return (options & 1) != 0; }

struct Point {
    int64_t x;
    int64_t y;
};

// The source pixel shown at target (x, y) of a w x h target.
Point SourceOf(uint32_t options, int64_t x, int64_t y, int64_t w, int64_t h) {
    // The flips were applied last, so the way back undoes them first, still in target coordinates.
    if (options & kTransformFlipHorizontal) x = w - 1 - x;
    if (options & kTransformFlipVertical) y = h - 1 - y;
    // Source size: (h, w) after a quarter turn, (w, h) otherwise.
    switch (options & kRotationMask) {
        // For a source 2 wide and 3 high the target is w = 3, h = 2; its pixel (0, 0) comes from
        // source (0, 2), the bottom left corner, as a clockwise turn wants.
        case kTransformRotate90: return {y, w - 1 - x};
        case kTransformRotate180: return {w - 1 - x, h - 1 - y};
        case kTransformRotate270: return {h - 1 - y, x};
        default: return {x, y};
    }
}

}  // namespace

HRESULT FlipRotator::Create(std::shared_ptr<const BitmapSource> source, uint32_t options,
                            std::shared_ptr<FlipRotator>* out) {
    if (!out) return E_INVALIDARG;
    out->reset();
    // The allowed bits add up to 27, so 4 and anything from 32 up are refused.
    if (!source || (options & ~(kRotationMask | kFlips)) != 0) return E_INVALIDARG;
    out->reset(new (std::nothrow) FlipRotator(std::move(source), options));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The base is built before source_, so `source` can still be read here; it is moved from only
// afterwards.
FlipRotator::FlipRotator(std::shared_ptr<const BitmapSource> source, uint32_t options)
    : BitmapSource(QuarterTurn(options) ? source->Height() : source->Width(),
                   QuarterTurn(options) ? source->Width() : source->Height(), source->FormatInfo(),
                   QuarterTurn(options) ? source->DpiY() : source->DpiX(),
                   QuarterTurn(options) ? source->DpiX() : source->DpiY()),
      source_(std::move(source)),
      options_(options) {}

HRESULT FlipRotator::CopyRect(const PixelRect& rect, uint32_t stride, uint8_t* buffer) const {
    const uint32_t bpp = info_->bits_per_pixel;
    const uint64_t pixel_bytes = bpp / 8;
    const int64_t w = width_;
    const int64_t h = height_;
    std::vector<uint8_t> src;
    for (int32_t y0 = 0; y0 < rect.Height; y0 += kRowsPerPass) {
        const int32_t rows = std::min(kRowsPerPass, rect.Height - y0);
        // The source rectangle these target rows read: the image of two corners.
        const Point a = SourceOf(options_, rect.X, rect.Y + y0, w, h);
        const Point b = SourceOf(options_, rect.X + rect.Width - 1, rect.Y + y0 + rows - 1, w, h);
        // A turn or flip can make either corner the smaller one, hence min and max on each axis.
        const PixelRect from{static_cast<int32_t>(std::min(a.x, b.x)),
                             static_cast<int32_t>(std::min(a.y, b.y)),
                             static_cast<int32_t>(std::max(a.x, b.x) - std::min(a.x, b.x) + 1),
                             static_cast<int32_t>(std::max(a.y, b.y) - std::min(a.y, b.y) + 1)};
        const uint64_t src_stride = RowBytes(static_cast<uint32_t>(from.Width), bpp);
        src.resize(src_stride * static_cast<uint64_t>(from.Height));
        const HRESULT hr = source_->CopyPixels(&from, static_cast<uint32_t>(src_stride), src.size(),
                                               src.data());
        if (FAILED(hr)) return hr;
        for (int32_t j = 0; j < rows; ++j) {
            uint8_t* out = buffer + static_cast<uint64_t>(y0 + j) * stride;
            // Pixels smaller than a byte share bytes; clearing the row first leaves no old bits
            // behind the last pixel.
            if (pixel_bytes == 0) std::memset(out, 0, RowBytes(static_cast<uint32_t>(rect.Width), bpp));
            for (int32_t i = 0; i < rect.Width; ++i) {
                const Point s = SourceOf(options_, rect.X + i, rect.Y + y0 + j, w, h);
                const uint8_t* row = src.data() + static_cast<uint64_t>(s.y - from.Y) * src_stride;
                const auto sx = static_cast<uint32_t>(s.x - from.X);
                if (pixel_bytes)
                    std::memcpy(out + i * pixel_bytes, row + sx * pixel_bytes, pixel_bytes);
                else
                    detail::SetPackedPixel(out, static_cast<uint32_t>(i), bpp,
                                           detail::GetPackedPixel(row, sx, bpp));
            }
        }
    }
    return S_OK;
}

}  // namespace platform::imaging
