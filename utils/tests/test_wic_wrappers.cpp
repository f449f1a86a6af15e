/*
 * Tests the wrappers that hold an imaging object together with cached facts about it, such as
 * size, stride and pixel format. A successful Create, Initialize or Attach fills the facts,
 * Release clears them, and MoveFrom hands object and facts over together. Bad arguments come back
 * as an HRESULT and leave the held object alone, while using an empty wrapper throws the HRESULT.
 * Bitmaps, scalers, rotators and converters all serve as sources, so the tests chain them and read
 * the pixels at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "utils/wic_wrappers.h"

namespace img = platform::imaging;

namespace {

// A bitmap whose pixel bytes count up from `first`.
void FillCounting(CWICBitmap& bitmap, uint8_t first) {
    // The local pointer holds the write lock and lets it go at return, so the caller can read the
    // bitmap straight afterwards.
    std::shared_ptr<img::BitmapLock> lock;
    ASSERT_EQ(bitmap->Lock(nullptr, img::kLockWrite, &lock), S_OK);
    // Counting runs over the locked bytes, not over pixels, so row padding within Size takes
    // values too, and the cast wraps after 255.
    for (uint32_t i = 0; i < lock->Size(); ++i) lock->Data()[i] = static_cast<uint8_t>(first + i);
}

// Copies the whole source with tightly packed rows: the row length comes from width and bit depth,
// not from the padded stride. A grey row of 3 pixels yields 3 bytes, so expected vectors list
// pixels without padding.
std::vector<uint8_t> Pixels(const img::BitmapSource& source) {
    const uint32_t row = static_cast<uint32_t>(img::RowBytes(source.Width(), source.FormatInfo().bits_per_pixel));
    std::vector<uint8_t> out(static_cast<size_t>(row) * source.Height());
    EXPECT_EQ(source.CopyPixels(nullptr, row, out.size(), out.data()), S_OK);
    return out;
}

}  // namespace

TEST(GetPixelFormatInfo, TableLookup) {
    uint32_t bpp = 0, channels = 0;
    EXPECT_EQ(GetPixelFormatInfo(GUID_WICPixelFormat32bppPBGRA, &bpp, &channels), S_OK);
    EXPECT_EQ(bpp, 32u);
    EXPECT_EQ(channels, 4u);
    EXPECT_EQ(GetPixelFormatInfo(GUID_WICPixelFormat96bppRGBFloat, &bpp, &channels), S_OK);
    EXPECT_EQ(bpp, 96u);
    EXPECT_EQ(channels, 3u);
    // Two kinds of refusal are kept apart: an empty GUID is a bad argument, while DontCare is an
    // identifier for which no format is found.
    EXPECT_EQ(GetPixelFormatInfo(GUID{}, &bpp, &channels), E_INVALIDARG);
    EXPECT_EQ(GetPixelFormatInfo(GUID_WICPixelFormatDontCare, &bpp, &channels),
              img::WINCODEC_ERR_COMPONENTNOTFOUND);
}

TEST(CWICBitmap, CreateCachesTheFactsWithThe32ByteStrideRule) {
    struct Case {
        uint32_t width;
        uint32_t stride;
    };
    // The row bytes go up to the next multiple of 32, even when they are one already. At 4 bytes a
    // pixel, width 1 has 4 bytes and gets 32, width 8 has exactly 32 and gets 64, and width 9 has
    // 36 and gets 64.
    for (const Case& c : {Case{1, 32}, Case{8, 64}, Case{9, 64}}) {
        CWICBitmap bitmap;
        ASSERT_EQ(bitmap.Create(c.width, 3, GUID_WICPixelFormat32bppPBGRA), S_OK);
        EXPECT_EQ(bitmap.stride, c.stride) << c.width;
        EXPECT_EQ(bitmap.width, c.width);
        EXPECT_EQ(bitmap.height, 3u);
        EXPECT_EQ(bitmap.bits_per_pixel, 32u);
        EXPECT_EQ(bitmap.channels, 4u);
        EXPECT_EQ(bitmap.dpi_x, 96.0);
        EXPECT_TRUE(bitmap.pixel_format == GUID_WICPixelFormat32bppPBGRA);
    }
    CWICBitmap bitmap;
    ASSERT_EQ(bitmap.Create(4, 4, GUID_WICPixelFormat8bppGray), S_OK);
    EXPECT_EQ(bitmap.Create(0, 4, GUID_WICPixelFormat8bppGray), E_INVALIDARG);
    EXPECT_EQ(bitmap.Create(4, 4, GUID{}), E_INVALIDARG);
    EXPECT_EQ(bitmap.width, 4u);  // refused arguments keep the held bitmap
    // A failure of the layer leaves the wrapper empty.
    EXPECT_EQ(bitmap.Create(70000, 70000, GUID_WICPixelFormat32bppPBGRA), img::WINCODEC_ERR_VALUEOVERFLOW);
    // 70000 x 70000 pixels of 4 bytes make 19,600,000,000 bytes, more than 32 bits can count, so
    // the layer fails after the arguments themselves were accepted.
    EXPECT_TRUE(bitmap.IsEmpty());
    EXPECT_EQ(bitmap.width, 0u);
}

TEST(CWICWrapper, AttachReleaseAndRefresh) {
    CWICBitmap bitmap;
    // EXPECT_THROW checks the type alone, so the call is repeated below to look at the thrown
    // code.
    EXPECT_THROW(bitmap.RefreshInfo(), HRESULT);
    try {
        bitmap.RefreshInfo();
    } catch (HRESULT hr) {
        EXPECT_EQ(hr, E_UNEXPECTED);
    }
    ASSERT_EQ(bitmap.Create(5, 2, GUID_WICPixelFormat24bppBGR), S_OK);
    // A second reference, so that Attach can be offered the very object the wrapper holds.
    const std::shared_ptr<img::Bitmap> held = bitmap.Get();

    // The object already held: S_OK and the facts are not read again.
    bitmap.width = 99;
    EXPECT_EQ(bitmap.Attach(held), S_OK);
    EXPECT_EQ(bitmap.width, 99u);
    // Null: refused, nothing changed.
    EXPECT_EQ(bitmap.Attach(nullptr), E_INVALIDARG);
    EXPECT_EQ(bitmap.Get(), held);
    // Reads the facts from the held object again, which replaces the 99 planted above with the
    // real width.
    bitmap.RefreshInfo();
    EXPECT_EQ(bitmap.width, 5u);

    bitmap.Release();
    EXPECT_TRUE(bitmap.IsEmpty());
    EXPECT_EQ(bitmap.width, 0u);
    EXPECT_EQ(bitmap.stride, 0u);
    EXPECT_TRUE(img::IsNullGuid(bitmap.pixel_format));
}

TEST(CWICWrapper, MoveAssignmentHandsTheObjectsOver) {
    CWICBitmap a, b;
    ASSERT_EQ(a.Create(3, 3, GUID_WICPixelFormat8bppGray), S_OK);
    ASSERT_EQ(b.Create(7, 2, GUID_WICPixelFormat48bppBGR), S_OK);
    // Copies of both pointers show after each step which wrapper holds which bitmap.
    const auto first = a.Get();
    const auto second = b.Get();

    // Both hold one: they exchange objects and facts.
    EXPECT_EQ(a.MoveFrom(b), S_OK);
    EXPECT_EQ(a.Get(), second);
    EXPECT_EQ(a.width, 7u);
    EXPECT_EQ(a.bits_per_pixel, 48u);
    EXPECT_EQ(b.Get(), first);
    EXPECT_EQ(b.width, 3u);

    // Into an empty wrapper: the other becomes empty.
    CWICBitmap c;
    EXPECT_EQ(c.MoveFrom(a), S_OK);
    EXPECT_EQ(c.Get(), second);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.width, 0u);

    // From an empty wrapper: this one is emptied.
    EXPECT_EQ(b.MoveFrom(a), S_OK);
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.width, 0u);
}

TEST(CWICBitmap, LockFillsTheLockedDataUntilReleased) {
    CWICBitmap bitmap;
    CWICLockedBitmapData locked;
    // Locking an empty wrapper throws; it does not return an error code.
    EXPECT_THROW(bitmap.Lock(locked), HRESULT);
    ASSERT_EQ(bitmap.Create(10, 3, GUID_WICPixelFormat24bppBGR), S_OK);
    ASSERT_EQ(bitmap.Lock(locked), S_OK);
    EXPECT_EQ(locked.width, 10u);
    EXPECT_EQ(locked.height, 3u);
    EXPECT_EQ(locked.stride, bitmap.stride);
    // The size covers full strides: 10 pixels of 3 bytes need 30, the stride is 32, and three rows
    // make 96.
    EXPECT_EQ(locked.size, bitmap.stride * 3);
    EXPECT_EQ(locked.bits_per_pixel, 24u);
    EXPECT_NE(locked.data, nullptr);

    // The read lock keeps writers out until the wrapper lets it go.
    std::shared_ptr<img::BitmapLock> writer;
    // Goes past the wrapper to ask the bitmap itself for the lock.
    EXPECT_EQ(bitmap->Lock(nullptr, img::kLockWrite, &writer), img::WINCODEC_ERR_ALREADYLOCKED);
    locked.Release();
    EXPECT_EQ(locked.data, nullptr);
    EXPECT_EQ(locked.size, 0u);
    EXPECT_EQ(bitmap->Lock(nullptr, img::kLockWrite, &writer), S_OK);
}

TEST(CWICLockedBitmapData, PixelViewOnlyForDrawableFormats) {
    struct Case {
        GUID format;
        bool view;
    };
    const Case cases[] = {{GUID_WICPixelFormat24bppBGR, true},  {GUID_WICPixelFormat32bppBGRA, true},
                          {GUID_WICPixelFormat32bppPBGRA, true}, {GUID_WICPixelFormat8bppGray, false},
                          {GUID_WICPixelFormat24bppRGB, false}, {GUID_WICPixelFormat64bppPBGRA, false}};
    for (const Case& c : cases) {
        CWICBitmap bitmap;
        CWICLockedBitmapData locked;
        // Before a lock there is no data, so the view is empty rather than an error.
        EXPECT_EQ(locked.CreatePixelView().data, nullptr);
        ASSERT_EQ(bitmap.Create(5, 4, c.format), S_OK);
        ASSERT_EQ(bitmap.Lock(locked), S_OK);
        const img::PixelView view = locked.CreatePixelView();
        EXPECT_EQ(view.data != nullptr, c.view);
        if (c.view) {
            // The view points into the locked pixels and copies nothing, so it must not be used
            // once the lock is released.
            EXPECT_EQ(view.data, locked.data);
            EXPECT_EQ(view.width, 5u);
            EXPECT_EQ(view.height, 4u);
            EXPECT_EQ(view.stride, locked.stride);
            EXPECT_TRUE(view.format == c.format);
        }
    }
}

TEST(CWICBitmap, CreateFromSourceAsPBGRA) {
    CWICBitmap bgra;
    ASSERT_EQ(bgra.Create(2, 1, GUID_WICPixelFormat32bppBGRA), S_OK);
    {
        // The inner block ends the write lock before the conversion reads the bitmap.
        std::shared_ptr<img::BitmapLock> lock;
        ASSERT_EQ(bgra->Lock(nullptr, img::kLockWrite, &lock), S_OK);
        const uint8_t px[8] = {255, 128, 0, 128, 10, 20, 30, 255};
        std::memcpy(lock->Data(), px, sizeof px);
    }
    CWICBitmap converted;
    ASSERT_EQ(converted.CreateFromSourceAsPBGRA(bgra.Get()), S_OK);
    EXPECT_TRUE(converted.pixel_format == GUID_WICPixelFormat32bppPBGRA);
    // Colours are multiplied by alpha / 255: at alpha 128, 255 becomes 128 and 128 becomes 64
    // (64.25 rounded). The second pixel has alpha 255 and stays as it was.
    EXPECT_EQ(Pixels(*converted.Get()), (std::vector<uint8_t>{128, 64, 0, 128, 10, 20, 30, 255}));

    // Already premultiplied: a plain copy, pixels untouched.
    CWICBitmap copy;
    ASSERT_EQ(copy.CreateFromSourceAsPBGRA(converted.Get()), S_OK);
    EXPECT_NE(copy.Get(), converted.Get());
    EXPECT_EQ(Pixels(*copy.Get()), Pixels(*converted.Get()));
    EXPECT_EQ(copy.CreateFromSourceAsPBGRA(nullptr), E_INVALIDARG);
    EXPECT_EQ(copy.CreateFromSource(nullptr), E_INVALIDARG);
}

TEST(CWICBitmapScaler, InitializeScaledRoundsUpAndRefusesExtremeFactors) {
    CWICBitmap source;
    ASSERT_EQ(source.Create(101, 51, GUID_WICPixelFormat24bppBGR), S_OK);
    CWICBitmapScaler scaler;
    ASSERT_EQ(scaler.InitializeScaled(source.Get(), 0.5), S_OK);
    // 101 x 0.5 = 50.5 gives 51, and 51 x 0.5 = 25.5 gives 26.
    EXPECT_EQ(scaler.width, 51u);
    EXPECT_EQ(scaler.height, 26u);
    EXPECT_TRUE(scaler.pixel_format == GUID_WICPixelFormat24bppBGR);
    // The first two lie outside the accepted range on either side. NaN makes every ordered
    // comparison false, so a range check has to be written so that it refuses NaN as well.
    for (double factor : {0.00009, 10000.5, -1.0, std::nan("")})
        EXPECT_EQ(scaler.InitializeScaled(source.Get(), factor), E_INVALIDARG) << factor;
    EXPECT_EQ(scaler.InitializeScaled(nullptr, 1.0), E_INVALIDARG);
    EXPECT_EQ(scaler.width, 51u);  // refusals keep the scaler held
    // Takes the target size as given, with no regard to the proportions of the source.
    ASSERT_EQ(scaler.Initialize(source.Get(), 7, 9), S_OK);
    EXPECT_EQ(scaler.width, 7u);
    EXPECT_EQ(scaler.height, 9u);
}

TEST(CWICBitmapFlipRotator, FlipHorizontal) {
    CWICBitmap source;
    ASSERT_EQ(source.Create(3, 1, GUID_WICPixelFormat8bppGray), S_OK);
    FillCounting(source, 1);
    CWICBitmapFlipRotator flip;
    ASSERT_EQ(flip.InitializeFlipHorizontal(source.Get()), S_OK);
    EXPECT_EQ(flip.transform_options, 8u);
    EXPECT_EQ(flip.width, 3u);
    CWICBitmap flipped;
    // The rotator is a source itself; copying it into a bitmap produces the flipped pixels, so 1,
    // 2, 3 come out as 3, 2, 1.
    ASSERT_EQ(flipped.CreateFromSource(flip.Get()), S_OK);
    EXPECT_EQ(Pixels(*flipped.Get()), (std::vector<uint8_t>{3, 2, 1}));
    flip.Release();
    EXPECT_EQ(flip.transform_options, 0u);
    EXPECT_EQ(flip.InitializeFlipHorizontal(nullptr), E_INVALIDARG);
}

TEST(CWICFormatConverter, ConvertsAnySourceWrapper) {
    CWICBitmap gray;
    ASSERT_EQ(gray.Create(2, 2, GUID_WICPixelFormat8bppGray), S_OK);
    CWICFormatConverter converter;
    ASSERT_EQ(converter.InitializeToPBGRA(gray.Get()), S_OK);
    EXPECT_EQ(converter.channels, 4u);
    EXPECT_EQ(converter.bits_per_pixel, 32u);
    // The plain source wrapper reads the facts of any source.
    CWICBitmapSource<const img::BitmapSource> source;
    ASSERT_EQ(source.Attach(converter.Get()), S_OK);
    EXPECT_EQ(source.width, 2u);
    EXPECT_EQ(source.dpi_y, 96.0);
    EXPECT_TRUE(source.pixel_format == GUID_WICPixelFormat32bppPBGRA);
}

TEST(CWICColorContext, InitializeAndReadFacts) {
    const uint8_t icc[6] = {1, 2, 3, 4, 5, 6};
    CWICColorContext context;
    EXPECT_EQ(context.InitializeFromMemory(nullptr, 6), E_INVALIDARG);
    EXPECT_EQ(context.InitializeFromMemory(icc, 0), E_INVALIDARG);
    ASSERT_EQ(context.InitializeFromMemory(icc, 6), S_OK);
    // Type 1 goes with a profile held in memory and type 2 with an EXIF colour space; attaching
    // the EXIF context below therefore brings profile_size back to 0.
    EXPECT_EQ(context.type, 1u);
    EXPECT_EQ(context.profile_size, 6u);
    // A second initialisation replaces the held context.
    ASSERT_EQ(context.InitializeFromMemory(icc, 4), S_OK);
    EXPECT_EQ(context.profile_size, 4u);

    auto exif = std::make_shared<img::ColorContext>();
    ASSERT_EQ(exif->InitializeFromExifColorSpace(1), S_OK);
    ASSERT_EQ(context.Attach(exif), S_OK);
    EXPECT_EQ(context.type, 2u);
    EXPECT_EQ(context.exif_color_space, 1u);
    EXPECT_EQ(context.profile_size, 0u);

    // A context without a type cannot be read.
    EXPECT_THROW(context.Attach(std::make_shared<img::ColorContext>()), HRESULT);
}
