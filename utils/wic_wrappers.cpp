/*
 * Wraps the bitmaps, locks, converters, scalers, flips and color contexts of platform::imaging in
 * classes that keep the object in p and copies of its properties in members. Most initializers
 * hand AttachNew a lambda that calls the matching Create function and passes on its result. The
 * ReadInfo overrides fill the members from p, and the ClearInfo overrides set them back to zero.
 * Failures are mostly returned as HRESULT, but some methods throw one.
 */
#include "utils/wic_wrappers.h"

#include <cmath>

namespace img = platform::imaging;

// The outputs are written only on success. A null format or pointer gives E_INVALIDARG, a format
// that is not found WINCODEC_ERR_COMPONENTNOTFOUND.
HRESULT GetPixelFormatInfo(const GUID& format, uint32_t* bits_per_pixel, uint32_t* channels) {
    if (img::IsNullGuid(format) || !bits_per_pixel || !channels) return E_INVALIDARG;
    const img::PixelFormatInfo* info = img::FindPixelFormat(format);
    if (!info) return img::WINCODEC_ERR_COMPONENTNOTFOUND;
    *bits_per_pixel = info->bits_per_pixel;
    *channels = info->channels;
    return S_OK;
}

// ---- CWICLockedBitmapData

void CWICLockedBitmapData::ReadInfo() {
    // The base class reads its share first; p must hold a lock here, as it is used without a test.
    CWICBitmapBasicInfo::ReadInfo();
    stride = p->Stride();
    size = p->Size();
    data = p->Data();
}

void CWICLockedBitmapData::ClearInfo() {
    CWICBitmapBasicInfo::ClearInfo();
    size = 0;
    data = nullptr;
    stride = 0;
}

img::PixelView CWICLockedBitmapData::CreatePixelView() const {
    // An empty view is the answer both without locked data and for a pixel format other than the
    // three below, so callers must check what they get.
    if (!data) return {};
    if (pixel_format != GUID_WICPixelFormat24bppBGR &&
        pixel_format != GUID_WICPixelFormat32bppBGRA &&
        pixel_format != GUID_WICPixelFormat32bppPBGRA)
        return {};
    return {data, width, height, stride, pixel_format};
}

// ---- CWICBitmap

void CWICBitmap::ReadInfo() {
    CWICBitmapSource::ReadInfo();
    stride = p->Stride();
}

void CWICBitmap::ClearInfo() {
    CWICBitmapSource::ClearInfo();
    stride = 0;
}

HRESULT CWICBitmap::Create(uint32_t new_width, uint32_t new_height, const GUID& format) {
    if (new_width == 0 || new_height == 0) return E_INVALIDARG;
    // Both values are needed only to call GetPixelFormatInfo, which serves here as the test that
    // the format is known.
    uint32_t bpp = 0;
    uint32_t count = 0;
    const HRESULT hr = GetPixelFormatInfo(format, &bpp, &count);
    if (FAILED(hr)) return hr;
    // Comes after the checks, so a zero size or an unknown format returns with the current bitmap
    // still held.
    Release();
    // Stride 0: the layer's row length, (bpp / 8 x (width - 1) + 32) rounded up to 32.
    return AttachNew([&](std::shared_ptr<img::Bitmap>* out) {
        return img::Bitmap::Create(new_width, new_height, format, 0, out);
    });
}

HRESULT CWICBitmap::CreateFromSource(const BitmapSourcePtr& source) {
    // The lambda dereferences source, so null has to be turned away first.
    if (!source) return E_INVALIDARG;
    return AttachNew([&](std::shared_ptr<img::Bitmap>* out) {
        return img::Bitmap::CreateFromSource(*source, out);
    });
}

HRESULT CWICBitmap::CreateFromSourceAsPBGRA(const BitmapSourcePtr& source) {
    if (!source) return E_INVALIDARG;
    // A source already in this format skips the converter. Any other, such as 24bppBGR, is read
    // through one, and if that cannot be set up this bitmap is left as it was.
    if (source->Format() == GUID_WICPixelFormat32bppPBGRA)
        return CreateFromSource(source);
    CWICFormatConverter converter;
    const HRESULT hr = converter.InitializeToPBGRA(source);
    if (FAILED(hr)) return hr;
    return CreateFromSource(converter.Get());
}

HRESULT CWICBitmap::Lock(CWICLockedBitmapData& locked) {
    // A missing bitmap is thrown as an HRESULT, while a lock that fails is returned; callers have
    // to handle both.
    if (!p) throw E_UNEXPECTED;
    std::shared_ptr<img::BitmapLock> lock;
    const HRESULT hr = p->Lock(nullptr, img::kLockRead, &lock);
    if (FAILED(hr)) return hr;
    // The lock is moved, so this function keeps no share in it.
    return locked.Attach(std::move(lock));
}

// ---- sources

HRESULT CWICFormatConverter::InitializeToPBGRA(const BitmapSourcePtr& source) {
    return AttachNew([&](std::shared_ptr<img::FormatConverter>* out) {
        return img::FormatConverter::Create(source, GUID_WICPixelFormat32bppPBGRA, out);
    });
}

HRESULT CWICBitmapScaler::Initialize(const BitmapSourcePtr& source, uint32_t new_width,
                                     uint32_t new_height) {
    return AttachNew([&](std::shared_ptr<img::BitmapScaler>* out) {
        return img::BitmapScaler::Create(source, new_width, new_height, out);
    });
}

HRESULT CWICBitmapScaler::InitializeScaled(const BitmapSourcePtr& source, double factor) {
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused as well.
    if (!source || !(factor >= 0.0001 && factor <= 10000.0)) return E_INVALIDARG;
    // Rounding up keeps a small image from vanishing: a width of 3 at factor 0.0001 gives 0.0003
    // and becomes 1, and 100 at 0.333 becomes 34.
    const double scaled_width = std::ceil(source->Width() * factor);
    const double scaled_height = std::ceil(source->Height() * factor);
    // Tested while still double, because converting a value beyond the uint32_t range is
    // undefined: 1000000 x 10000 is 10^10, above 4294967295.
    if (scaled_width > UINT32_MAX || scaled_height > UINT32_MAX) return E_INVALIDARG;
    return Initialize(source, static_cast<uint32_t>(scaled_width),
                      static_cast<uint32_t>(scaled_height));
}

HRESULT CWICBitmapFlipRotator::InitializeFlipHorizontal(const BitmapSourcePtr& source) {
    return AttachNew([&](std::shared_ptr<img::FlipRotator>* out) {
        return img::FlipRotator::Create(source, img::kTransformFlipHorizontal, out);
    });
}

void CWICBitmapFlipRotator::ReadInfo() {
    CWICBitmapSource::ReadInfo();
    transform_options = p->Options();
}

void CWICBitmapFlipRotator::ClearInfo() {
    CWICBitmapSource::ClearInfo();
    transform_options = 0;
}

// ---- CWICColorContext

HRESULT CWICColorContext::InitializeFromMemory(const uint8_t* bytes, uint32_t bytes_size) {
    if (!bytes || bytes_size == 0) return E_INVALIDARG;
    Release();
    // Held locally until the bytes are accepted; on failure it is freed on return and nothing is
    // attached.
    auto context = std::make_shared<img::ColorContext>();
    const HRESULT hr = context->InitializeFromMemory(bytes, bytes_size);
    if (FAILED(hr)) return hr;
    return Attach(std::move(context));
}

void CWICColorContext::ReadInfo() {
    type = p->Type();
    // Stays in place when type is neither of the two kinds below, so such a context ends in the
    // throw. For a profile only the size is asked for, with no buffer passed.
    HRESULT hr = E_UNEXPECTED;
    if (type == img::kColorContextExifColorSpace)
        hr = p->GetExifColorSpace(&exif_color_space);
    else if (type == img::kColorContextProfile)
        hr = p->GetProfileBytes(0, nullptr, &profile_size);
    // The method returns nothing, so the error leaves as a thrown HRESULT.
    if (FAILED(hr)) throw hr;
}

// ReadInfo fills only the field that fits the type; clearing all three keeps a value of an earlier
// context from staying in the other.
void CWICColorContext::ClearInfo() {
    type = 0;
    exif_color_space = 0;
    profile_size = 0;
}
