// The display chain through which every image on screen is drawn: the
// caller's pre-effects, colour management from the image's profile to the
// monitor's, the caller's post-effects, the dither effect and a scale, in that
// order; the first effect takes the image. The caller draws the last effect's
// output (GetOutput) with its device context. A renderer belongs to one window
// and is used on that window's thread. Qt-free: the window layer hands in a
// Surface over its own pixels.
#pragma once

#include <memory>
#include <vector>

#include "imageprocess/d2d_device.h"
#include "imageprocess/d2d_effects.h"
#include "utils/wic_wrappers.h"

namespace ImageProcess::D2D {

using EffectPtr = std::shared_ptr<platform::display::Effect>;

class EffectChain {
public:
    EffectChain() = default;
    EffectChain(const EffectChain&) = delete;
    EffectChain& operator=(const EffectChain&) = delete;
    virtual ~EffectChain() = default;
    // Empties the list and releases the device context.
    virtual void Clear();

    const std::shared_ptr<DeviceContext>& GetDeviceContext() const { return context_; }
    const std::vector<EffectPtr>& GetEffects() const { return effects_; }
    // The last effect (null when unbound).
    EffectPtr GetOutput() const { return effects_.empty() ? nullptr : effects_.back(); }

protected:
    std::shared_ptr<DeviceContext> context_;
    std::vector<EffectPtr> effects_;
};

// A colour context for the display chain from an imaging-layer one: its
// profile, or for an EXIF colour space sRGB (1) or Adobe RGB (2). Throws the
// HRESULT when it cannot be made.
std::shared_ptr<const platform::display::ColorContext> CreateColorContextFromWicColorContext(
    const CWICColorContext& context);
// The ICC bytes behind such a context (the built-in profile's for an EXIF colour
// space; none for another kind). Throws E_INVALIDARG for an empty context.
std::vector<uint8_t> ProfileBytesOfWicColorContext(const CWICColorContext& context);

class ImageRenderer : public EffectChain {
public:
    ImageRenderer() = default;
    // Releases the effects, both colour contexts and the device context; the
    // scale factors return to 1.
    virtual void ReleaseResources();
    // Binds the chain to a device context and makes colour management, dither
    // (registering it on first use) and scale, linked, scale border hard. A
    // null context: E_INVALIDARG after releasing everything.
    virtual HRESULT SetDeviceContext(std::shared_ptr<DeviceContext> context);
    void Clear() override { ReleaseResources(); }

    // Colour contexts from the monitor's (destination) and the image's
    // (source) profiles; no source means built-in profile 0 (sRGB), no
    // destination leaves that context empty (the output is sRGB). Throws the
    // HRESULT of a context that cannot be made.
    HRESULT SetColorContexts(const CWICColorContext* destination, const CWICColorContext* source);
    // Rebuilds the list from the members and arrays (after the caller changed
    // the pre- or post-effects) and links it.
    void RebuildChain();
    // Input 0 of each effect is the one before it; the first one's input is
    // cleared (the holder then sets the image).
    void LinkChain();
    // The scale factors, remembered when accepted.
    HRESULT SetScale(float sx, float sy);
    // The image (input of the first effect).
    void SetImage(EffectPtr image);

    std::vector<std::shared_ptr<platform::display::PointEffect>> preEffects;
    std::vector<std::shared_ptr<platform::display::PointEffect>> postEffects;

    const std::shared_ptr<platform::display::ColorManagementEffect>& GetColorManagement() const {
        return colorManagement_;
    }
    const std::shared_ptr<DitherEffect>& GetDither() const { return dither_; }
    const std::shared_ptr<platform::display::ScaleEffect>& GetScaleEffect() const { return scale_; }
    float GetScaleX() const { return scaleX_; }
    float GetScaleY() const { return scaleY_; }

protected:
    std::shared_ptr<platform::display::ColorManagementEffect> colorManagement_;
    std::shared_ptr<DitherEffect> dither_;
    std::shared_ptr<platform::display::ScaleEffect> scale_;
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;
    std::shared_ptr<const platform::display::ColorContext> sourceContext_;
    std::shared_ptr<const platform::display::ColorContext> destinationContext_;
};

// Holds a display bitmap (the image window's).
class BitmapRenderer : public ImageRenderer {
public:
    void ReleaseResources() override;
    // The bitmap becomes the chain's image; null clears it.
    void SetBitmap(std::shared_ptr<const platform::display::Bitmap> bitmap);
    const std::shared_ptr<const platform::display::Bitmap>& GetBitmap() const { return bitmap_; }

private:
    std::shared_ptr<const platform::display::Bitmap> bitmap_;
};

// Holds an imaging-layer source (the skinned controls').
class WICBitmapRenderer : public ImageRenderer {
public:
    void ReleaseResources() override;
    // Null releases bitmap and source and clears the chain's image. A source
    // neither 32bppPBGRA nor 64bppPRGBA is converted to 32bppPBGRA; on failure
    // the source is released and the image cleared.
    HRESULT SetBitmap(const BitmapSourcePtr& source);
    // Scale so that the source is drawn at width x height.
    void ScaleToSize(float width, float height);
    const std::shared_ptr<const platform::display::Bitmap>& GetBitmap() const { return bitmap_; }

private:
    std::shared_ptr<const platform::display::Bitmap> bitmap_;
    BitmapSourcePtr source_;
};

}  // namespace ImageProcess::D2D
