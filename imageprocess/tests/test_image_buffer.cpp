/*
 * Exercises CImageDataInfo, which keeps its pixels either in a buffer of its own or in a locked
 * WIC bitmap, the kind being chosen at construction. Many tests repeat the same steps for both
 * kinds and branch only where the two behave differently. FillPattern writes bytes that depend on
 * their position and SamePixels compares images row by row, so kept or copied pixels can be told
 * from fresh ones. With a bitmap, pixel access hangs on a lock: ReleasePixels gives it up,
 * LockPixels takes it again, and UpdateFromBitmap reads the geometry back from a bitmap that was
 * put in from outside.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "imageprocess/image_buffer.h"

namespace img = platform::imaging;

namespace {

// Writes only the bytes that belong to pixels and leaves the padding up to the stride alone.
// Values wrap at 256, and neighbouring rows start 31 apart, so a mixed-up row shows: with seed 3,
// row 4 starts at 3 + 4 * 31 = 127. The image must have pixels, since GetPixelPtr gives null
// without them.
void FillPattern(CImageDataInfo& image, uint8_t seed) {
    for (int y = 0; y < image.height; ++y) {
        unsigned char* row = image.GetPixelPtr(0, y);
        for (int i = 0; i < image.width * image.channels * image.bytes_per_channel; ++i)
            row[i] = static_cast<unsigned char>(seed + y * 31 + i);
    }
}

// Stride, padding and storage kind are left out on purpose, so a copy with another row length or
// in the other storage still counts as equal. Both images need pixels, because the row pointers go
// straight into memcmp.
bool SamePixels(const CImageDataInfo& a, const CImageDataInfo& b) {
    if (a.width != b.width || a.height != b.height || a.channels != b.channels ||
        a.bytes_per_channel != b.bytes_per_channel)
        return false;
    // Widened to size_t before the multiplication, so the product is not formed in int.
    const size_t row = static_cast<size_t>(a.width) * a.channels * a.bytes_per_channel;
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.GetPixelPtr(0, y), b.GetPixelPtr(0, y), row) != 0) return false;
    return true;
}

}  // namespace

TEST(ImageBuffer, EveryLayoutInBothStorageKinds) {
    // Rows follow channel_counts and columns follow depths, so formats[c][d] is the bitmap format
    // expected for that pair. The three tables must be kept in step.
    const GUID formats[3][3] = {
        {GUID_WICPixelFormat8bppGray, GUID_WICPixelFormat16bppGray, GUID_WICPixelFormat32bppGrayFloat},
        {GUID_WICPixelFormat24bppBGR, GUID_WICPixelFormat48bppBGR, GUID_WICPixelFormat96bppRGBFloat},
        {GUID_WICPixelFormat32bppPBGRA, GUID_WICPixelFormat64bppPBGRA, GUID_WICPixelFormat128bppPRGBAFloat},
    };
    const int channel_counts[3] = {1, 3, 4};
    const int depths[3] = {1, 2, 4};
    for (int storage : {IMAGE_STORAGE_BUFFER, IMAGE_STORAGE_WICBITMAP}) {
        for (int c = 0; c < 3; ++c) {
            for (int d = 0; d < 3; ++d) {
                const int channels = channel_counts[c];
                const int depth = depths[d];
                SCOPED_TRACE(testing::Message() << "storage " << storage << ", " << channels << " x " << depth);
                CImageDataInfo image(37, 5, channels, depth, storage);
                ASSERT_TRUE(image.IsValid(true));
                EXPECT_EQ(image.storage, storage);
                EXPECT_EQ(image.width, 37);
                EXPECT_EQ(image.height, 5);
                EXPECT_EQ(image.channels, channels);
                EXPECT_EQ(image.bytes_per_channel, depth);
                // The stride is the start of the last pixel plus 32 bytes, rounded up to a
                // multiple of 32, so 32 bytes can be read from the start of any pixel without
                // leaving its row. For 37 pixels of 3 x 2 bytes: 36 * 6 + 63 = 279, which rounds
                // down to 256, while the pixels themselves take 222.
                const int rule = (36 * channels * depth + 32 + 31) / 32 * 32;
                EXPECT_EQ(image.stride, rule);
                // The first pixel is expected on a 64-byte boundary in both storage kinds, though
                // the stride is only a multiple of 32; later rows may therefore sit on 32-byte
                // boundaries.
                EXPECT_EQ(reinterpret_cast<uintptr_t>(image.GetPixels()) % 64, 0u);
                if (storage == IMAGE_STORAGE_WICBITMAP) {
                    EXPECT_TRUE(image.bitmap.pixel_format == formats[c][d]);
                    // For a bitmap, the pixel pointer is the one the lock handed out, so it is
                    // good only while that lock is held.
                    EXPECT_EQ(image.GetPixels(), image.lock.data);
                } else {
                    EXPECT_EQ(image.buffer.count, static_cast<size_t>(rule) * 5);
                    EXPECT_TRUE(image.bitmap.IsEmpty());
                }
                FillPattern(image, 3);  // every row writable
            }
        }
    }
}

TEST(ImageBuffer, StrideExamples) {
    struct Case {
        int width, channels, depth, stride;
    };
    // Two pixels of 3 bytes need just 6 bytes, yet get 64: the last pixel starts at 3, and 3 + 32
    // = 35 rounds up to 64. For 1000 pixels of 6 bytes, 999 * 6 + 63 = 6057 rounds down to 6048.
    const Case cases[] = {{1, 1, 1, 32}, {2, 3, 1, 64}, {1000, 3, 2, 6048}, {640, 1, 2, 1312}};
    for (const Case& c : cases) {
        CImageDataInfo image(c.width, 2, c.channels, c.depth, IMAGE_STORAGE_BUFFER);
        EXPECT_EQ(image.stride, c.stride) << c.width;
    }
}

TEST(ImageBuffer, RefusedArgumentsLeaveAValidImageUntouched) {
    CImageDataInfo image(8, 4, 3, 1, IMAGE_STORAGE_BUFFER);
    FillPattern(image, 9);
    unsigned char* pixels = image.GetPixels();
    struct Case {
        int width, height, channels, depth;
    };
    // One bad value per case: a channel count of 2, zero width, negative height, zero depth and a
    // channel count of 5. They are turned down before anything is released, so the pointer and
    // geometry of the existing image must survive.
    for (const Case& c : {Case{8, 4, 2, 1}, Case{0, 4, 3, 1}, Case{8, -1, 3, 1}, Case{8, 4, 3, 0}, Case{8, 4, 5, 1}}) {
        EXPECT_FALSE(image.Create(c.width, c.height, c.channels, c.depth));
        EXPECT_TRUE(image.IsValid(true));
        EXPECT_EQ(image.GetPixels(), pixels);
        EXPECT_EQ(image.width, 8);
        EXPECT_EQ(image.channels, 3);
    }
    // Row 0 of the pattern holds seed + i, so byte 5 is still 14 if nothing was rewritten.
    EXPECT_EQ(pixels[5], 9 + 5);
}

TEST(ImageBuffer, ImagesOf4GiBOrMoreAreRefusedCleanly) {
    // 200000 x 200000 x 4 channels x 16 bits: 3.2e11 bytes, far past 32 bits.
    for (int storage : {IMAGE_STORAGE_BUFFER, IMAGE_STORAGE_WICBITMAP}) {
        CImageDataInfo image(4, 4, 1, 1, storage);
        ASSERT_TRUE(image.IsValid(true));
        // Unlike a bad channel count, a size that is too large costs the image its old contents:
        // Create returns false and leaves it empty, with width 0 and no pixels. A caller can't go
        // on using the earlier image after this failure.
        EXPECT_FALSE(image.Create(200000, 200000, 4, 2));
        EXPECT_FALSE(image.IsValid(false));
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.GetPixels(), nullptr);
    }
    CImageDataInfo image;
    // Just past 2^32 bytes: stride 65568 x 65536 rows.
    EXPECT_FALSE(image.Create(16384, 65536, 4, 1));
    // A row longer than an int can hold.
    EXPECT_FALSE(image.Create(INT_MAX / 8, 1, 4, 4));
    // A constructor has no result to return, so a refused size shows only through IsValid.
    CImageDataInfo constructed(200000, 200000, 4, 2, IMAGE_STORAGE_BUFFER);
    EXPECT_FALSE(constructed.IsValid(false));
}

TEST(ImageBuffer, SameGeometryKeepsPixelsOtherGeometryReallocates) {
    for (int storage : {IMAGE_STORAGE_BUFFER, IMAGE_STORAGE_WICBITMAP}) {
        CImageDataInfo image(6, 3, 4, 2, storage);
        FillPattern(image, 1);
        unsigned char* pixels = image.GetPixels();
        const unsigned char first = pixels[0];
        // Same geometry means no new allocation and no clearing. The pointer alone would not prove
        // that, as pixels could be cleared in place, so the first byte (1, from the seed) is
        // compared too.
        ASSERT_TRUE(image.Create(6, 3, 4, 2));
        EXPECT_EQ(image.GetPixels(), pixels);
        EXPECT_EQ(image.GetPixels()[0], first);
        // The width grows from 6 to 20 at 8 bytes a pixel, so the stride becomes 19 * 8 + 63 =
        // 215, rounded down to 192.
        ASSERT_TRUE(image.Create(SIZE{20, 3}, 4, 2));
        EXPECT_EQ(image.width, 20);
        EXPECT_EQ(image.stride, (19 * 8 + 32 + 31) / 32 * 32);
    }
}

TEST(ImageBuffer, CreateGray16ClearsAlsoWhenThePixelsAreKept) {
    for (int storage : {IMAGE_STORAGE_BUFFER, IMAGE_STORAGE_WICBITMAP}) {
        CImageDataInfo image(9, 7, 1, 2, storage);
        // Fills the pixels with non-zero bytes first; the geometry already matches, so
        // CreateGray16 keeps the memory and has to clear it itself, which plain Create does not
        // do.
        FillPattern(image, 200);
        unsigned char* pixels = image.GetPixels();
        ASSERT_TRUE(image.CreateGray16(9, 7));
        EXPECT_EQ(image.GetPixels(), pixels);
        // Compares whole strides, padding included: 9 pixels take 18 bytes, but the stride is 64,
        // so 448 bytes must be zero over the 7 rows.
        const std::vector<unsigned char> zeros(static_cast<size_t>(image.stride) * 7, 0);
        EXPECT_EQ(std::memcmp(image.GetPixels(), zeros.data(), zeros.size()), 0);
        if (storage == IMAGE_STORAGE_WICBITMAP) {
            EXPECT_TRUE(image.bitmap.pixel_format == GUID_WICPixelFormat16bppGray);
        }
    }
}

TEST(ImageBuffer, CopyFromMakesADeepCopyInItsOwnStorageKind) {
    CImageDataInfo source(11, 4, 3, 2, IMAGE_STORAGE_BUFFER);
    FillPattern(source, 40);
    CImageDataInfo eight(2, 2, 1, 1, IMAGE_STORAGE_BUFFER);
    // The target takes over the source's size, channels and depth, whatever it held before, but
    // gets pixels of its own.
    eight.CopyFrom(source);
    EXPECT_EQ(eight.channels, 3);
    EXPECT_EQ(eight.bytes_per_channel, 2);
    EXPECT_NE(eight.GetPixels(), source.GetPixels());
    EXPECT_TRUE(SamePixels(eight, source));

    CImageDataInfo wic(1, 1, 1, 1, IMAGE_STORAGE_WICBITMAP);
    // Geometry is copied and the storage kind is not: the target stays a WIC bitmap although the
    // source is a plain buffer. Copying back into a default-constructed image covers the other
    // direction.
    wic.CopyFrom(source);
    EXPECT_EQ(wic.storage, IMAGE_STORAGE_WICBITMAP);
    EXPECT_TRUE(SamePixels(wic, source));
    CImageDataInfo back;
    back.CopyFrom(wic);
    EXPECT_TRUE(SamePixels(back, source));

    // A source without pixels is not read.
    source.ReleasePixels();
    // The source still has its geometry but no pixels, so the copy leaves the target as it was; it
    // must still match the earlier copy in wic.
    back.CopyFrom(source);
    EXPECT_TRUE(SamePixels(back, wic));
    CImageDataInfo empty;
    // An image that never had a size is passed over in the same way, and the target keeps its
    // pixels.
    back.CopyFrom(empty);
    EXPECT_TRUE(back.IsValid(true));
}

TEST(ImageBuffer, ReleasePixelsKeepsTheGeometry) {
    for (int storage : {IMAGE_STORAGE_BUFFER, IMAGE_STORAGE_WICBITMAP}) {
        CImageDataInfo image(5, 5, 4, 1, storage);
        // The two kinds part ways here. A bitmap only loses its lock and keeps its contents, so
        // LockPixels can bring the pixels back; an own buffer is freed and needs Create.
        // IsValid(false) judges the geometry alone, IsValid(true) also asks for pixels.
        image.ReleasePixels();
        EXPECT_TRUE(image.IsValid(false));
        EXPECT_FALSE(image.IsValid(true));
        EXPECT_EQ(image.GetPixelPtr(0, 0), nullptr);
        EXPECT_EQ(image.width, 5);
        if (storage == IMAGE_STORAGE_WICBITMAP) {
            EXPECT_FALSE(image.bitmap.IsEmpty());
            image.LockPixels();
            EXPECT_TRUE(image.IsValid(true));
        } else {
            EXPECT_EQ(image.buffer.count, 0u);
            image.LockPixels();  // nothing to lock in an own buffer
            EXPECT_FALSE(image.IsValid(true));
            // The shortcut for an unchanged geometry must also check that pixels exist, or this
            // call would succeed without allocating.
            ASSERT_TRUE(image.Create(5, 5, 4, 1));  // same geometry, no pixels: allocates
            EXPECT_TRUE(image.IsValid(true));
        }
    }
}

TEST(ImageBuffer, GetPixelPtrBounds) {
    for (int storage : {IMAGE_STORAGE_BUFFER, IMAGE_STORAGE_WICBITMAP}) {
        CImageDataInfo image(7, 3, 3, 2, storage);
        // Width and height are themselves out of range: for a 7 x 3 image the last pixel is (6,
        // 2).
        EXPECT_EQ(image.GetPixelPtr(7, 0), nullptr);
        EXPECT_EQ(image.GetPixelPtr(0, -1), nullptr);
        EXPECT_EQ(image.GetPixelPtr(0, 3), nullptr);
        EXPECT_EQ(image.GetPixelPtr(-1, 0), nullptr);
        // Two rows down and six pixels of 6 bytes across; with a stride of 96 that is byte 228.
        EXPECT_EQ(image.GetPixelPtr(6, 2), image.GetPixels() + 2 * image.stride + 6 * 6);
    }
}

TEST(ImageBuffer, ValidityRules) {
    // The fields are public and are changed directly below, so IsValid has to judge them as they
    // stand. A row is 10 x 3 = 30 bytes and the stride is 64.
    CImageDataInfo image(10, 2, 3, 1, IMAGE_STORAGE_BUFFER);
    ASSERT_TRUE(image.IsValid(true));
    image.stride = 48;  // holds a row, but is no multiple of 32
    EXPECT_FALSE(image.IsValid(false));
    image.stride = 29;  // shorter than a row
    EXPECT_FALSE(image.IsValid(false));
    image.stride = 64;
    image.channels = 2;
    EXPECT_FALSE(image.IsValid(false));
    image.channels = 3;
    image.bytes_per_channel = 3;  // only non-zero is asked of the depth
    EXPECT_FALSE(image.IsValid(false));  // 10 x 9 = 90 > 64
    // A row is now 10 x 3 x 2 = 60 bytes and still fits the stride of 64, so the image is valid
    // again even though Create was not called.
    image.bytes_per_channel = 2;
    EXPECT_TRUE(image.IsValid(true));
    image.width = -1;  // compared as unsigned
    EXPECT_FALSE(image.IsValid(false));
}

TEST(ImageBuffer, FloatBitmapReportsItsDepth) {
    CImageDataInfo image(4, 4, 3, 4, IMAGE_STORAGE_WICBITMAP);
    EXPECT_TRUE(image.bitmap.pixel_format == GUID_WICPixelFormat96bppRGBFloat);
    // Works the depth and channels out again from the bitmap's pixel format; the 96-bit float
    // format has to come back as 3 channels of 4 bytes.
    image.UpdateFromBitmap();
    EXPECT_EQ(image.bytes_per_channel, 4);
    EXPECT_EQ(image.channels, 3);
    // Depths without a bitmap format fail in the bitmap storage only.
    CImageDataInfo odd(4, 4, 3, 3, IMAGE_STORAGE_WICBITMAP);
    EXPECT_FALSE(odd.IsValid(false));
    CImageDataInfo own(4, 4, 3, 3, IMAGE_STORAGE_BUFFER);
    EXPECT_TRUE(own.IsValid(true));
}

TEST(ImageBuffer, SwapExchangesContents) {
    CImageDataInfo a(5, 2, 1, 1, IMAGE_STORAGE_BUFFER), b(300, 7, 4, 2, IMAGE_STORAGE_BUFFER);
    unsigned char* pa = a.GetPixels();
    unsigned char* pb = b.GetPixels();
    const int stride_b = b.stride;
    // The pixel pointers themselves change owner, so no pixels are copied and pointers taken
    // earlier stay good, now reached through the other image.
    a.Swap(b);
    EXPECT_EQ(a.width, 300);
    EXPECT_EQ(a.height, 7);
    EXPECT_EQ(a.channels, 4);
    EXPECT_EQ(a.bytes_per_channel, 2);
    EXPECT_EQ(a.stride, stride_b);
    EXPECT_EQ(a.GetPixels(), pb);
    EXPECT_EQ(b.GetPixels(), pa);
    EXPECT_EQ(b.width, 5);

    CImageDataInfo c(3, 3, 3, 1, IMAGE_STORAGE_WICBITMAP), d(8, 1, 4, 2, IMAGE_STORAGE_WICBITMAP);
    unsigned char* pc = c.GetPixels();
    unsigned char* pd = d.GetPixels();
    // For bitmaps the lock has to travel with its bitmap; both images must still have pixels
    // afterwards without a new LockPixels.
    c.Swap(d);
    EXPECT_EQ(c.width, 8);
    EXPECT_EQ(c.bytes_per_channel, 2);
    EXPECT_EQ(c.GetPixels(), pd);
    EXPECT_EQ(d.width, 3);
    EXPECT_EQ(d.GetPixels(), pc);
    EXPECT_TRUE(c.IsValid(true));
    EXPECT_TRUE(d.IsValid(true));

    // Different storage kinds cannot exchange pixels: both stay as they were.
    a.Swap(c);
    EXPECT_EQ(a.width, 300);
    EXPECT_EQ(c.width, 8);
    EXPECT_EQ(a.storage, IMAGE_STORAGE_BUFFER);
}

TEST(ImageBuffer, AdoptingABitmapMadeElsewhere) {
    // A bitmap with a row length of its own (96 where the rule gives 64).
    std::shared_ptr<img::Bitmap> made;
    ASSERT_EQ(img::Bitmap::Create(3, 2, GUID_WICPixelFormat24bppBGR, 96, &made), S_OK);
    CWICBitmap incoming;
    ASSERT_EQ(incoming.Attach(made), S_OK);
    CImageDataInfo image(1, 1, 1, 1, IMAGE_STORAGE_WICBITMAP);
    // The order matters: the old lock is given up before the bitmap is replaced, the new bitmap is
    // then locked, and UpdateFromBitmap brings the geometry into line, as the fields still
    // describe the 1 x 1 image until then.
    image.ReleasePixels();
    ASSERT_EQ(image.bitmap.MoveFrom(incoming), S_OK);
    image.LockPixels();
    image.UpdateFromBitmap();
    ASSERT_TRUE(image.IsValid(true));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.channels, 3);
    EXPECT_EQ(image.bytes_per_channel, 1);
    EXPECT_EQ(image.stride, 96);
    FillPattern(image, 70);
    // The copy has the rule's stride: rows are copied one by one.
    CImageDataInfo copy;
    copy.CopyFrom(image);
    // For 3 pixels of 3 bytes the rule gives 2 * 3 + 63 = 69, rounded down to 64, against 96 in
    // the source.
    EXPECT_EQ(copy.stride, 64);
    EXPECT_TRUE(SamePixels(copy, image));
}

TEST(ImageBuffer, FailingLockIsThrownAsItsResult) {
    CImageDataInfo image(4, 4, 3, 1, IMAGE_STORAGE_WICBITMAP);
    // The image gives up its own lock first, so that the test can take the write lock that then
    // stands in the way.
    image.ReleasePixels();
    std::shared_ptr<img::BitmapLock> writer;
    ASSERT_EQ(image.bitmap->Lock(nullptr, img::kLockWrite, &writer), S_OK);
    try {
        image.LockPixels();
        ADD_FAILURE() << "no exception";
    } catch (HRESULT hr) {
        EXPECT_EQ(hr, img::WINCODEC_ERR_ALREADYLOCKED);
    }
    // Dropping the last reference ends the competing lock. The failed attempt must leave the image
    // fit for another try.
    writer.reset();
    image.LockPixels();
    EXPECT_TRUE(image.IsValid(true));
}

TEST(ImageBuffer, TemplateConstructorAndEmpty) {
    CImageDataInfo format(2, 2, 4, 2, IMAGE_STORAGE_WICBITMAP);
    // Size comes from the first argument; channels, depth and storage kind come from the second
    // image, whose pixels play no part in these checks.
    CImageDataInfo image(SIZE{12, 5}, format);
    EXPECT_EQ(image.storage, IMAGE_STORAGE_WICBITMAP);
    EXPECT_EQ(image.width, 12);
    EXPECT_EQ(image.channels, 4);
    EXPECT_EQ(image.bytes_per_channel, 2);
    // Drops the bitmap and the geometry but keeps the storage kind, unlike ReleasePixels, which
    // keeps the geometry as well.
    image.Empty();
    EXPECT_FALSE(image.IsValid(false));
    EXPECT_TRUE(image.bitmap.IsEmpty());
    EXPECT_EQ(image.storage, IMAGE_STORAGE_WICBITMAP);
}

TEST(ImageBuffer, PixelViews) {
    CImageDataInfo gray(4, 4, 1, 1, IMAGE_STORAGE_BUFFER);
    // A view is offered only for 8-bit images with 3 or 4 channels. Others give a view whose data
    // is null, so callers have to test data before use.
    EXPECT_EQ(gray.ToPixelView().data, nullptr);
    CImageDataInfo deep(4, 4, 3, 2, IMAGE_STORAGE_BUFFER);
    EXPECT_EQ(deep.ToPixelView().data, nullptr);
    for (int storage : {IMAGE_STORAGE_BUFFER, IMAGE_STORAGE_WICBITMAP}) {
        for (int channels : {3, 4}) {
            CImageDataInfo image(10, 3, channels, 1, storage);
            const img::PixelView view = image.ToPixelView();
            EXPECT_EQ(view.data, image.GetPixels());
            EXPECT_EQ(view.width, 10u);
            EXPECT_EQ(view.height, 3u);
            EXPECT_EQ(view.stride, static_cast<uint32_t>(image.stride));
            // Four channels are reported as plain BGRA, although the bitmap storage creates such
            // images in the premultiplied PBGRA format.
            EXPECT_TRUE(view.format ==
                        (channels == 3 ? GUID_WICPixelFormat24bppBGR : GUID_WICPixelFormat32bppBGRA));
        }
    }
    CImageDataInfo image(10, 3, 3, 1, IMAGE_STORAGE_BUFFER);
    // The view depends on the same validity rules: 48 would hold the 30 bytes of a row but is no
    // multiple of 32. Restoring 64 afterwards makes missing pixels the sole reason for the last
    // refusal.
    image.stride = 48;
    EXPECT_EQ(image.ToPixelView().data, nullptr);
    image.stride = 64;
    image.ReleasePixels();
    EXPECT_EQ(image.ToPixelView().data, nullptr);
}
