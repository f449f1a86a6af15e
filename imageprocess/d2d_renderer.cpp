// The display chain and its two image holders.
#include "imageprocess/d2d_renderer.h"

#include "imageprocess/builtin_profiles.h"

namespace ImageProcess::D2D {

using platform::display::Bitmap;
using platform::display::BitmapFormat;
using platform::display::BitmapImage;
using platform::display::ColorContext;

// Drops the device context along with the effects, so a caller that wants to go on has to set the
// context again.
void EffectChain::Clear() {
    effects_.clear();
    context_.reset();
}

// Failures are thrown as bare HRESULT values, so callers must catch that type. A context of
// neither kind yields an empty vector.
std::vector<uint8_t> ProfileBytesOfWicColorContext(const CWICColorContext& context) {
    if (context.IsEmpty()) throw E_INVALIDARG;
    std::vector<uint8_t> bytes;
    if (context.type == platform::imaging::kColorContextProfile) {
        bytes.resize(context.profile_size);
        uint32_t actual = 0;
        const HRESULT hr = context->GetProfileBytes(context.profile_size, bytes.data(), &actual);
        if (FAILED(hr)) throw hr;
    } else if (context.type == platform::imaging::kColorContextExifColorSpace) {
        // Exif value 2 selects Adobe RGB; every other value falls back to sRGB.
        bytes = ColorProfile::GetBuiltinProfileBytes(context.exif_color_space == 2
                                                         ? ColorProfile::BUILTIN_PROFILE_ADOBERGB
                                                         : ColorProfile::BUILTIN_PROFILE_SRGB);
    }
    return bytes;
}

// The result is never null: bytes that make no context end in a thrown E_INVALIDARG.
std::shared_ptr<const ColorContext> CreateColorContextFromWicColorContext(const CWICColorContext& context) {
    const std::vector<uint8_t> bytes = ProfileBytesOfWicColorContext(context);
    auto made = ColorContext::FromProfileBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (!made) throw E_INVALIDARG;
    return made;
}

// ---------------------------------------------------------------- ImageRenderer

void ImageRenderer::ReleaseResources() {
    // The caller's own pre and post effects go as well, and have to be added again after a new
    // device context is set.
    preEffects.clear();
    postEffects.clear();
    scale_.reset();
    dither_.reset();
    colorManagement_.reset();
    sourceContext_.reset();
    destinationContext_.reset();
    scaleX_ = scaleY_ = 1.0f;
    EffectChain::Clear();
}

// Everything is released first, even when the new context is null. Image, scale and colour
// contexts are lost with it, so SetImage, SetScale and SetColorContexts belong after this call.
HRESULT ImageRenderer::SetDeviceContext(std::shared_ptr<DeviceContext> context) {
    ReleaseResources();
    if (!context) return E_INVALIDARG;
    context_ = std::move(context);
    colorManagement_ = std::make_shared<platform::display::ColorManagementEffect>();
    scale_ = std::make_shared<platform::display::ScaleEffect>();
    std::shared_ptr<platform::display::PointEffect> dither;
    // The first attempt fails while the effect is not registered with the factory; it is then
    // registered and tried once more. The result of Register can be ignored because the second
    // creation decides.
    HRESULT hr = context_->CreateEffect(DitherEffect::CLSID, &dither);
    if (FAILED(hr)) {
        DitherEffect::Register(GetD2DFactory());
        hr = context_->CreateEffect(DitherEffect::CLSID, &dither);
    }
    if (FAILED(hr)) {
        ReleaseResources();
        return hr;
    }
    // The unchecked cast relies on this class id being registered with a maker of DitherEffect
    // objects.
    dither_ = std::static_pointer_cast<DitherEffect>(dither);
    RebuildChain();
    scale_->SetHardBorder(true);
    return S_OK;
}

// A null source means sRGB, while a null destination is passed on as null. Both conversions can
// throw, and they run before the effect is touched, so a throw leaves its contexts as they were.
HRESULT ImageRenderer::SetColorContexts(const CWICColorContext* destination, const CWICColorContext* source) {
    sourceContext_ = CreateColorContextFromWicColorContext(
        source ? *source : ColorProfile::GetBuiltinColorContext(ColorProfile::BUILTIN_PROFILE_SRGB));
    destinationContext_ = destination ? CreateColorContextFromWicColorContext(*destination) : nullptr;
    if (!colorManagement_) return E_UNEXPECTED;
    colorManagement_->SetSourceContext(sourceContext_);
    colorManagement_->SetDestinationContext(destinationContext_);
    return S_OK;
}

// Has to run after preEffects or postEffects change, as the chain holds its own list. The image is
// not stored separately: it is the input of the front effect and must be fetched before the list
// is cleared.
void ImageRenderer::RebuildChain() {
    EffectPtr image = effects_.empty() ? nullptr : effects_.front()->GetInput();
    effects_.clear();
    for (const auto& e : preEffects) effects_.push_back(e);
    if (colorManagement_) effects_.push_back(colorManagement_);
    for (const auto& e : postEffects) effects_.push_back(e);
    if (dither_) effects_.push_back(dither_);
    if (scale_) effects_.push_back(scale_);
    // Linking sets the front effect's input to null, so the image can only be put back afterwards.
    LinkChain();
    SetImage(image);
}

void ImageRenderer::LinkChain() {
    for (size_t i = 0; i < effects_.size(); ++i) effects_[i]->SetInput(i ? effects_[i - 1] : nullptr);
}

HRESULT ImageRenderer::SetScale(float sx, float sy) {
    if (!scale_) return E_UNEXPECTED;
    const HRESULT hr = scale_->SetScale(sx, sy);
    // Stored only on success, so the remembered factors match those the effect accepted.
    if (SUCCEEDED(hr)) {
        scaleX_ = sx;
        scaleY_ = sy;
    }
    return hr;
}

void ImageRenderer::SetImage(EffectPtr image) {
    // With an empty chain the image is dropped, not kept for later.
    if (!effects_.empty()) effects_.front()->SetInput(std::move(image));
}

// ---------------------------------------------------------------- holders

void BitmapRenderer::ReleaseResources() {
    ImageRenderer::ReleaseResources();
    bitmap_.reset();
}

void BitmapRenderer::SetBitmap(std::shared_ptr<const Bitmap> bitmap) {
    bitmap_ = std::move(bitmap);
    SetImage(bitmap_ ? std::make_shared<BitmapImage>(bitmap_) : nullptr);
}

void WICBitmapRenderer::ReleaseResources() {
    ImageRenderer::ReleaseResources();
    bitmap_.reset();
    source_.reset();
}

HRESULT WICBitmapRenderer::SetBitmap(const BitmapSourcePtr& source) {
    // The old image goes first, so after any failure below the renderer shows nothing instead of a
    // stale picture.
    bitmap_.reset();
    source_.reset();
    SetImage(nullptr);
    if (!source) return S_OK;
    BitmapSourcePtr usable = source;
    const GUID format = source->Format();
    // Premultiplied 16-bit RGBA keeps its depth and PBGRA is copied directly; every other format
    // is converted to 8-bit PBGRA.
    const bool wide = format == GUID_WICPixelFormat64bppPRGBA;
    if (!wide && format != GUID_WICPixelFormat32bppPBGRA) {
        CWICFormatConverter converter;
        const HRESULT hr = converter.InitializeToPBGRA(source);
        if (FAILED(hr)) return hr;
        usable = converter.Get();
    }
    auto bitmap = std::make_shared<Bitmap>(int(usable->Width()), int(usable->Height()),
                                           wide ? BitmapFormat::PRGBA16 : BitmapFormat::PBGRA8);
    // The buffer size is multiplied in 64 bits, as stride times height may exceed 32 bits for
    // large images.
    const HRESULT hr = usable->CopyPixels(nullptr, uint32_t(bitmap->Stride()),
                                          uint64_t(bitmap->Stride()) * bitmap->Height(), bitmap->Row(0));
    if (FAILED(hr)) return hr;
    // Keeps the caller's source, not the converted one; ScaleToSize takes its dimensions from
    // here.
    source_ = source;
    bitmap_ = bitmap;
    SetImage(std::make_shared<BitmapImage>(bitmap_));
    return S_OK;
}

// Each axis is scaled on its own, so the proportions are up to the caller: 4000 x 3000 into 1000 x
// 1500 gives 0.25 and 0.5. An empty source returns early to avoid dividing by zero.
void WICBitmapRenderer::ScaleToSize(float width, float height) {
    if (!source_ || source_->Width() == 0 || source_->Height() == 0) return;
    SetScale(width / float(source_->Width()), height / float(source_->Height()));
}

}  // namespace ImageProcess::D2D
