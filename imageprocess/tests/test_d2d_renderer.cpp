/*
 * Draws through a chain of linked effects, colour management then dither then scale, and checks
 * both its links and its pixels. A renderer needs its device context first, then takes profiles, a
 * bitmap and a scale; the context draws the chain's output into a memory surface. The expected
 * pixels come from a separate lcms2 conversion in float, averaged where the image is halved. The
 * last test covers the conversion of WIC bitmaps and scaling to a target size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/d2d_renderer.h"
#include "platform/imaging/bitmap.h"

namespace {

using namespace ImageProcess::D2D;
using namespace ImageProcess::ColorProfile;
namespace pd = platform::display;

// Uses the calling thread's device set, so contexts made on one thread share its render device.
std::shared_ptr<DeviceContext> MakeContext() {
    DeviceInfo set;
    EXPECT_EQ(GetDeviceInfo(set), S_OK);
    return std::make_shared<DeviceContext>(set.renderDevice);
}

// A 16-bit RGBA image with colours across the gamut.
std::shared_ptr<pd::Bitmap> MakeImage16(int w, int h) {
    // Both sizes must be above 1, because the ramps divide by w - 1 and h - 1.
    auto bitmap = std::make_shared<pd::Bitmap>(w, h, pd::BitmapFormat::PRGBA16);
    for (int y = 0; y < h; ++y) {
        auto* p = reinterpret_cast<uint16_t*>(bitmap->Row(y));
        for (int x = 0; x < w; ++x, p += 4) {
            p[0] = uint16_t(x * 65535 / (w - 1));
            p[1] = uint16_t(y * 65535 / (h - 1));
            // Steps of 2113 wrap at 65536 about every 31 pixels, a sawtooth that mixes with the
            // two slow ramps to give varied colours.
            p[2] = uint16_t(((x + y) * 2113) % 65536);
            // With full alpha, premultiplied and straight colour values are the same.
            p[3] = 65535;
        }
    }
    return bitmap;
}

CWICColorContext& ContextOf(int builtin) { return GetBuiltinColorContext(builtin); }

TEST(ImageRenderer, BindsThreeLinkedEffects) {
    ImageRenderer renderer;
    EXPECT_EQ(renderer.SetDeviceContext(nullptr), E_INVALIDARG);
    ASSERT_EQ(renderer.SetDeviceContext(MakeContext()), S_OK);
    // A reference to the renderer's own list, so it shows the chain after RebuildChain without
    // being fetched again.
    const auto& list = renderer.GetEffects();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], renderer.GetColorManagement());
    EXPECT_EQ(list[1], renderer.GetDither());
    EXPECT_EQ(list[2], renderer.GetScaleEffect());
    EXPECT_EQ(list[1]->GetInput(), list[0]);
    EXPECT_EQ(list[2]->GetInput(), list[1]);
    EXPECT_TRUE(renderer.GetScaleEffect()->IsHardBorder());
    EXPECT_EQ(renderer.GetDither()->enabled_, 0u) << "made with its defaults";

    // Pre- and post-effects take their places.
    auto pre = std::make_shared<RawExposureEffect>();
    auto post = std::make_shared<FillColorThresholdEffect>();
    renderer.preEffects.push_back(pre);
    renderer.postEffects.push_back(post);
    // Pushing onto the two vectors does not touch the chain; this call puts the new effects in and
    // links them.
    renderer.RebuildChain();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0], pre);
    // The post-effect stands third of five, right after the step fed by the pre-effect and not at
    // the end of the chain.
    EXPECT_EQ(list[2], post);
    EXPECT_EQ(list[1]->GetInput(), pre);

    ASSERT_EQ(renderer.SetScale(0.5f, 2.0f), S_OK);
    EXPECT_EQ(renderer.SetScale(0.0f, 1.0f), E_INVALIDARG);
    // The refused call left the earlier scale in place, including the x value that was valid
    // before.
    EXPECT_EQ(renderer.GetScaleX(), 0.5f);
    renderer.ReleaseResources();
    EXPECT_EQ(renderer.GetScaleX(), 1.0f);
    EXPECT_EQ(renderer.GetScaleY(), 1.0f);
    EXPECT_TRUE(renderer.GetEffects().empty());
    EXPECT_TRUE(renderer.preEffects.empty());
    EXPECT_EQ(renderer.GetDeviceContext(), nullptr);
}

TEST(ImageRenderer, NoSourceProfileMeansSrgb) {
    ImageRenderer renderer;
    ASSERT_EQ(renderer.SetDeviceContext(MakeContext()), S_OK);
    ASSERT_EQ(renderer.SetColorContexts(&ContextOf(BUILTIN_PROFILE_DISPLAYP3), nullptr), S_OK);
    // A missing source falls back to built-in profile 0, while a missing destination, below, stays
    // null.
    EXPECT_EQ(renderer.GetColorManagement()->GetSourceContext()->Bytes(), GetBuiltinProfileBytes(0));
    ASSERT_EQ(renderer.SetColorContexts(nullptr, &ContextOf(BUILTIN_PROFILE_PROPHOTO)), S_OK);
    EXPECT_EQ(renderer.GetColorManagement()->GetDestinationContext(), nullptr);
    // A context without a loaded profile is not treated like a null pointer: it throws.
    CWICColorContext empty;
    EXPECT_THROW(renderer.SetColorContexts(&empty, nullptr), HRESULT);
}

// The chain equals lcms2's own conversion of the image to the monitor profile
// followed by dither and scale.
TEST(ImageRenderer, DrawsTheColourManagedDitheredScaledImage) {
    // Both sizes are even, so at scale 0.5 an output pixel covers exactly 2 by 2 source pixels.
    const int w = 64, h = 48;
    auto image = MakeImage16(w, h);
    BitmapRenderer renderer;
    ASSERT_EQ(renderer.SetDeviceContext(MakeContext()), S_OK);
    ASSERT_EQ(renderer.SetColorContexts(&ContextOf(BUILTIN_PROFILE_DISPLAYP3), &ContextOf(BUILTIN_PROFILE_PROPHOTO)), S_OK);
    renderer.SetBitmap(image);

    // The reference: lcms2 evaluating the profiles exactly, in float.
    Profile& wide = GetBuiltinProfile(BUILTIN_PROFILE_PROPHOTO);
    Profile& monitor = GetBuiltinProfile(BUILTIN_PROFILE_DISPLAYP3);
    // The first flag keeps lcms2 from simplifying the conversion into a less exact one; the second
    // carries alpha over, which lcms2 otherwise leaves alone.
    cmsHTRANSFORM t = cmsCreateTransform(wide.Handle(), TYPE_RGBA_16, monitor.Handle(), TYPE_RGBA_FLT,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_COPY_ALPHA);
    std::vector<float> reference(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) cmsDoTransform(t, image->Row(y), &reference[size_t(y) * w * 4], w);
    cmsDeleteTransform(t);
    // Colours beyond the monitor's gamut are shown at its edge.
    for (float& v : reference) v = std::clamp(v, 0.0f, 1.0f);

    // With dither the tolerance is three quarters of 2 levels, 1.5, plus 0.5 for the rounding; the
    // last 0.001 allows for float error.
    struct Case {
        bool dither;
        float scale;
        // 8-bit levels: the final rounding (0.5), plus the dither's reach
        // (three quarters of the way to a level that lies less than two
        // levels below or one above).
        double tolerance;
    } cases[] = {{false, 1.0f, 0.501}, {true, 1.0f, 2.001}, {false, 0.5f, 0.501}, {true, 0.5f, 2.001}};
    for (const Case& c : cases) {
        renderer.GetDither()->SetEnabled(c.dither);
        renderer.GetDither()->SetSrcSize(float(w), float(h));
        ASSERT_EQ(renderer.SetScale(c.scale, c.scale), S_OK);
        const int ow = int(w * c.scale), oh = int(h * c.scale);
        std::vector<uint8_t> frame(size_t(ow) * oh * 4, 0);
        // The surface draws into frame without owning it; the last value is the row length in
        // bytes.
        pd::Surface surface{frame.data(), ow, oh, ow * 4};
        renderer.GetDeviceContext()->DrawImage(*renderer.GetOutput(), surface, 0, 0);
        double worst = 0;
        bool changed_by_dither = false;
        for (int y = 0; y < oh; ++y) {
            for (int x = 0; x < ow; ++x) {
                for (int k = 0; k < 3; ++k) {
                    double expect = 0;
                    // At half scale the expectation is the mean of a block: output pixel (3, 1)
                    // takes columns 6 and 7 of rows 2 and 3.
                    const int n = c.scale == 1.0f ? 1 : 2;
                    for (int dy = 0; dy < n; ++dy)
                        for (int dx = 0; dx < n; ++dx)
                            expect += reference[(size_t(y * n + dy) * w + x * n + dx) * 4 + k];
                    expect = expect / (n * n) * 255;
                    // The surface stores blue first, so reference channel k is byte 2 - k: red, k
                    // = 0, is byte 2.
                    const double got = frame[(size_t(y) * ow + x) * 4 + 2 - k];
                    worst = std::max(worst, std::fabs(got - expect));
                    changed_by_dither |= std::fabs(got - std::nearbyint(expect)) >= 1;
                }
                ASSERT_EQ(frame[(size_t(y) * ow + x) * 4 + 3], 255);
            }
        }
        EXPECT_LE(worst, c.tolerance) << "dither " << c.dither << " scale " << c.scale;
        // The wider tolerance would also accept an image without dither, so at least one byte must
        // lie a whole level from the plainly rounded value.
        if (c.dither) {
            EXPECT_TRUE(changed_by_dither);
        }
    }
}

TEST(WICBitmapRenderer, ConvertsSourcesAndScalesToSize) {
    namespace img = platform::imaging;
    WICBitmapRenderer renderer;
    ASSERT_EQ(renderer.SetDeviceContext(MakeContext()), S_OK);
    CWICBitmap bgr;
    ASSERT_EQ(bgr.Create(6, 4, GUID_WICPixelFormat24bppBGR), S_OK);
    ASSERT_EQ(renderer.SetBitmap(bgr.Get()), S_OK);
    ASSERT_NE(renderer.GetBitmap(), nullptr);
    // The 24-bit source has no alpha and becomes 8-bit BGRA; the 64-bit one below keeps its 16
    // bits a channel.
    EXPECT_EQ(renderer.GetBitmap()->Format(), pd::BitmapFormat::PBGRA8);
    renderer.ScaleToSize(6, 4);
    EXPECT_EQ(renderer.GetScaleX(), 1.0f);
    EXPECT_EQ(renderer.GetScaleY(), 1.0f);
    // The axes scale separately: 3 of 6 gives 0.5 and 8 of 4 gives 2. Both are exact in float, so
    // plain equality works.
    renderer.ScaleToSize(3, 8);
    EXPECT_EQ(renderer.GetScaleX(), 0.5f);
    EXPECT_EQ(renderer.GetScaleY(), 2.0f);

    CWICBitmap wide;
    ASSERT_EQ(wide.Create(2, 2, GUID_WICPixelFormat64bppPRGBA), S_OK);
    ASSERT_EQ(renderer.SetBitmap(wide.Get()), S_OK);
    EXPECT_EQ(renderer.GetBitmap()->Format(), pd::BitmapFormat::PRGBA16);
    // Null is accepted and clears the bitmap. The first effect loses its input as well, so the
    // chain no longer refers to the old image.
    ASSERT_EQ(renderer.SetBitmap(nullptr), S_OK);
    EXPECT_EQ(renderer.GetBitmap(), nullptr);
    EXPECT_EQ(renderer.GetEffects().front()->GetInput(), nullptr);
}

}  // namespace
