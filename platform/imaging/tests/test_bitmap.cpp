/*
 * Checks the facts in the pixel format table and the contract of the in-memory bitmap: creation
 * and row stride, shared and exclusive locks, pixel copies and copying from a source. Bitmaps come
 * from MakeBitmap, are filled through a write lock and are read back through a second lock or
 * CopyPixels. A lock lasts as long as its shared pointer, so the tests reset a writer before they
 * ask for the next lock. Refusals are checked by their exact error code, since callers tell the
 * cases apart by it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/imaging/bitmap.h"
#include "platform/imaging/imaging_errors.h"

namespace img = platform::imaging;

namespace {

// A stride of 0 leaves the choice to Create. A failed creation is reported but does not stop the
// test, so the result can be null.
std::shared_ptr<img::Bitmap> MakeBitmap(uint32_t w, uint32_t h, const GUID& format,
                                        uint32_t stride = 0) {
    std::shared_ptr<img::Bitmap> b;
    EXPECT_EQ(img::Bitmap::Create(w, h, format, stride, &b), S_OK);
    return b;
}

}  // namespace

// The expected numbers stand here a second time, apart from the table under test, so a slip in one
// row of that table shows as a mismatch.
TEST(PixelFormatTable, FactsOfEveryFormatTheSystemUses) {
    struct Case {
        GUID format;
        uint32_t bpp;
        uint32_t channels;
    };
    const Case cases[] = {
        {img::GUID_WICPixelFormat1bppIndexed, 1, 1},     {img::GUID_WICPixelFormat2bppIndexed, 2, 1},
        {img::GUID_WICPixelFormat4bppIndexed, 4, 1},     {img::GUID_WICPixelFormat8bppIndexed, 8, 1},
        {img::GUID_WICPixelFormatBlackWhite, 1, 1},      {img::GUID_WICPixelFormat2bppGray, 2, 1},
        {img::GUID_WICPixelFormat4bppGray, 4, 1},        {img::GUID_WICPixelFormat8bppGray, 8, 1},
        {img::GUID_WICPixelFormat16bppGray, 16, 1},      {img::GUID_WICPixelFormat24bppBGR, 24, 3},
        {img::GUID_WICPixelFormat24bppRGB, 24, 3},       {img::GUID_WICPixelFormat32bppRGBA, 32, 4},
        {img::GUID_WICPixelFormat32bppPRGBA, 32, 4},     {img::GUID_WICPixelFormat32bppBGR, 32, 3},
        {img::GUID_WICPixelFormat32bppBGRA, 32, 4},      {img::GUID_WICPixelFormat32bppPBGRA, 32, 4},
        {img::GUID_WICPixelFormat32bppGrayFloat, 32, 1}, {img::GUID_WICPixelFormat48bppRGB, 48, 3},
        {img::GUID_WICPixelFormat48bppBGR, 48, 3},       {img::GUID_WICPixelFormat64bppRGBA, 64, 4},
        {img::GUID_WICPixelFormat64bppPRGBA, 64, 4},     {img::GUID_WICPixelFormat64bppBGRA, 64, 4},
        {img::GUID_WICPixelFormat64bppPBGRA, 64, 4},     {img::GUID_WICPixelFormat96bppRGBFloat, 96, 3},
        {img::GUID_WICPixelFormat128bppRGBFloat, 128, 3}, {img::GUID_WICPixelFormat128bppRGBAFloat, 128, 4},
        {img::GUID_WICPixelFormat128bppPRGBAFloat, 128, 4},
    };
    for (const Case& c : cases) {
        const img::PixelFormatInfo* info = img::FindPixelFormat(c.format);
        ASSERT_NE(info, nullptr);
        // Puts the format's name into the failure messages of this turn of the loop. It reads
        // info, so the null check has to stay above it.
        SCOPED_TRACE(info->name);
        EXPECT_EQ(info->bits_per_pixel, c.bpp);
        EXPECT_EQ(info->channels, c.channels);
        // A pixel must be a whole number of samples. Channels times sample size would be too
        // strict a test: 32bppBGR has 32 bits but 3 channels, because its fourth byte is padding.
        EXPECT_EQ(info->bits_per_pixel % info->bits_per_sample, 0u);
    }
    EXPECT_EQ(img::FindPixelFormat(GUID{}), nullptr);
    EXPECT_EQ(img::FindPixelFormat(img::GUID_WICPixelFormatDontCare), nullptr);
    // The identity the system stores: {6FDDC324-4E03-4BFE-B185-3D77768DC910}.
    const GUID pbgra{0x6FDDC324u, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x10}};
    EXPECT_TRUE(pbgra == img::GUID_WICPixelFormat32bppPBGRA);
    EXPECT_EQ(img::FindPixelFormat(img::GUID_WICPixelFormat32bppPBGRA)->alpha,
              img::AlphaKind::Premultiplied);
}

// The strides follow from the start of the last pixel plus 32 bytes, rounded up to a multiple of
// 32. Two 24-bit pixels: the last starts at byte 3, 3 + 32 = 35, so 64, although the row itself is
// 6 bytes. 1000 pixels of 48 bits: 5994 + 32 = 6026, so 6048. 1000 pixels of 1 bit: the last lies
// in byte 124, 124 + 32 = 156, so 160.
TEST(Bitmap, DefaultStrideLeavesRoomForA32ByteLoadAtTheLastPixel) {
    struct Case {
        uint32_t width;
        GUID format;
        uint32_t stride;
    };
    const Case cases[] = {
        {1, img::GUID_WICPixelFormat32bppPBGRA, 32}, {8, img::GUID_WICPixelFormat32bppPBGRA, 64},
        {9, img::GUID_WICPixelFormat32bppPBGRA, 64}, {2, img::GUID_WICPixelFormat24bppBGR, 64},
        {1000, img::GUID_WICPixelFormat48bppBGR, 6048}, {640, img::GUID_WICPixelFormat16bppGray, 1312},
        {1000, img::GUID_WICPixelFormatBlackWhite, 160},
    };
    for (const Case& c : cases) {
        auto b = MakeBitmap(c.width, 3, c.format);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->Stride(), c.stride) << c.width;
        EXPECT_EQ(b->DpiX(), 96.0);
    }
}

TEST(Bitmap, CreationRefusals) {
    std::shared_ptr<img::Bitmap> b;
    EXPECT_EQ(img::Bitmap::Create(0, 5, img::GUID_WICPixelFormat8bppGray, 0, &b), E_INVALIDARG);
    EXPECT_EQ(img::Bitmap::Create(5, 0, img::GUID_WICPixelFormat8bppGray, 0, &b), E_INVALIDARG);
    EXPECT_EQ(img::Bitmap::Create(5, 5, GUID{}, 0, &b), img::WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT);
    // A given stride must be a multiple of 32 that holds the row.
    EXPECT_EQ(img::Bitmap::Create(40, 5, img::GUID_WICPixelFormat8bppGray, 48, &b), E_INVALIDARG);
    // 32 is a multiple of 32 but shorter than the 40-byte row, while 48 above holds the row and is
    // no multiple. 64 meets both conditions and is taken, although the default for this width
    // would be 39 + 32 = 71, rounded up to 96.
    EXPECT_EQ(img::Bitmap::Create(40, 5, img::GUID_WICPixelFormat8bppGray, 32, &b), E_INVALIDARG);
    EXPECT_EQ(img::Bitmap::Create(40, 5, img::GUID_WICPixelFormat8bppGray, 64, &b), S_OK);
    EXPECT_EQ(b->Stride(), 64u);
    // 70000 x 70000 x 4 bytes passes 2^32: refused before any allocation.
    EXPECT_EQ(img::Bitmap::Create(70000, 70000, img::GUID_WICPixelFormat32bppPBGRA, 0, &b),
              img::WINCODEC_ERR_VALUEOVERFLOW);
    // b still held the 64-stride bitmap from the successful call, so this shows that a refused
    // creation empties the output pointer.
    EXPECT_FALSE(b);
}

TEST(Bitmap, LocksShareReadingAndExcludeWriting) {
    auto b = MakeBitmap(10, 4, img::GUID_WICPixelFormat24bppBGR);
    std::shared_ptr<img::BitmapLock> r1, r2, w;
    ASSERT_EQ(b->Lock(nullptr, img::kLockRead, &r1), S_OK);
    ASSERT_EQ(b->Lock(nullptr, img::kLockRead, &r2), S_OK);
    EXPECT_EQ(b->Lock(nullptr, img::kLockWrite, &w), img::WINCODEC_ERR_ALREADYLOCKED);
    EXPECT_EQ(r1->Data(), r2->Data());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r1->Data()) % 64, 0u);
    // A lock on the whole bitmap counts the last row up to its full stride, padding included.
    EXPECT_EQ(r1->Size(), r1->Stride() * 4);
    r1.reset();
    r2.reset();
    // Both readers had to be released first; with one of them left, the writer would be refused as
    // above.
    ASSERT_EQ(b->Lock(nullptr, img::kLockRead | img::kLockWrite, &w), S_OK);
    EXPECT_EQ(b->Lock(nullptr, img::kLockRead, &r1), img::WINCODEC_ERR_ALREADYLOCKED);
    w.reset();
    EXPECT_EQ(b->Lock(nullptr, img::kLockRead, &r1), S_OK);
    // r1 still holds a read lock, yet the answer is E_INVALIDARG: flags that ask for neither
    // reading nor writing are a bad argument, not a conflict.
    EXPECT_EQ(b->Lock(nullptr, 0, &r2), E_INVALIDARG);
    // Column 5 plus width 6 makes 11, one more than the bitmap's 10 columns.
    const img::PixelRect outside{5, 0, 6, 1};
    EXPECT_EQ(b->Lock(&outside, img::kLockRead, &r2), E_INVALIDARG);
}

TEST(Bitmap, SubRectangleLockAndLockKeepsBitmapAlive) {
    auto b = MakeBitmap(10, 4, img::GUID_WICPixelFormat24bppBGR);
    std::shared_ptr<img::BitmapLock> whole, part;
    ASSERT_EQ(b->Lock(nullptr, img::kLockWrite, &whole), S_OK);
    // The stride is 64 (last pixel at byte 27, 27 + 32 = 59, rounded up), so the 4 rows hold 256
    // bytes and no two offsets share a value. A byte read later therefore tells exactly where it
    // came from.
    for (uint32_t i = 0; i < whole->Size(); ++i) whole->Data()[i] = static_cast<uint8_t>(i);
    uint8_t* base = whole->Data();
    const uint32_t stride = whole->Stride();
    whole.reset();
    const img::PixelRect rect{2, 1, 3, 2};
    ASSERT_EQ(b->Lock(&rect, img::kLockRead, &part), S_OK);
    // One row down and two pixels of 3 bytes to the right: 64 + 6 = byte 70.
    EXPECT_EQ(part->Data(), base + stride + 6);
    EXPECT_EQ(part->Width(), 3u);
    EXPECT_EQ(part->Height(), 2u);
    // The size runs from the first byte of the rectangle to the end of its last row's stride, so
    // the 6 bytes skipped on the left are missing: 128 - 6 = 122.
    EXPECT_EQ(part->Size(), stride * 2 - 6);
    b.reset();  // the lock still holds the bitmap
    EXPECT_EQ(part->Data()[0], static_cast<uint8_t>(stride + 6));
}

TEST(Bitmap, CopyPixelsChecksItsArgumentsAndShiftsPackedPixels) {
    // 1 bpp, 12 x 2: row 0 = 1011 0011 1000, row 1 = all set.
    auto b = MakeBitmap(12, 2, img::GUID_WICPixelFormatBlackWhite);
    std::shared_ptr<img::BitmapLock> lock;
    ASSERT_EQ(b->Lock(nullptr, img::kLockWrite, &lock), S_OK);
    lock->Data()[0] = 0xB3;
    lock->Data()[1] = 0x80;
    lock->Data()[lock->Stride()] = 0xFF;
    lock->Data()[lock->Stride() + 1] = 0xF0;
    lock.reset();

    uint8_t out[8] = {};
    const img::PixelRect rect{3, 0, 7, 2};  // bits 3..9 of each row
    EXPECT_EQ(b->CopyPixels(&rect, 4, sizeof out, out), S_OK);
    EXPECT_EQ(out[0], 0x9C);  // 1 0011 10 -> 1001 1100
    // Row 1 gives seven set bits and a spare last bit of 0: 1111 1110.
    EXPECT_EQ(out[4], 0xFE);
    // Seven 1-bit pixels need one byte per row, so a stride of 0 is too short.
    EXPECT_EQ(b->CopyPixels(&rect, 0, sizeof out, out), E_INVALIDARG);
    // The second row starts at byte 4, so a 4-byte buffer ends just before it.
    EXPECT_EQ(b->CopyPixels(&rect, 4, 4, out), img::WINCODEC_ERR_INSUFFICIENTBUFFER);
    EXPECT_EQ(b->CopyPixels(&rect, 4, sizeof out, nullptr), E_INVALIDARG);
    // Too far in both directions: 6 + 7 = 13 of 12 columns and 1 + 2 = 3 of 2 rows.
    const img::PixelRect outside{6, 1, 7, 2};
    EXPECT_EQ(b->CopyPixels(&outside, 4, sizeof out, out), E_INVALIDARG);
}

TEST(Bitmap, CreateFromSourceCopiesPixelsAndResolution) {
    auto b = MakeBitmap(3, 2, img::GUID_WICPixelFormat16bppGray);
    // Two different values, so that a copy with the axes swapped would be noticed.
    b->SetResolution(300.0, 150.0);
    std::shared_ptr<img::BitmapLock> lock;
    ASSERT_EQ(b->Lock(nullptr, img::kLockWrite, &lock), S_OK);
    const uint16_t values[2][3] = {{1, 2, 3}, {40000, 50000, 65535}};
    for (int y = 0; y < 2; ++y) std::memcpy(lock->Data() + y * lock->Stride(), values[y], 6);
    lock.reset();

    std::shared_ptr<img::Bitmap> copy;
    ASSERT_EQ(img::Bitmap::CreateFromSource(*b, &copy), S_OK);
    EXPECT_EQ(copy->Width(), 3u);
    EXPECT_EQ(copy->Height(), 2u);
    EXPECT_EQ(copy->DpiX(), 300.0);
    EXPECT_EQ(copy->DpiY(), 150.0);
    uint16_t read[2][3];
    // The copy is read with a stride of 6, three 16-bit samples without padding, so the result can
    // be compared with the array in one piece.
    ASSERT_EQ(copy->CopyPixels(nullptr, 6, sizeof read, reinterpret_cast<uint8_t*>(read)), S_OK);
    EXPECT_EQ(std::memcmp(read, values, sizeof read), 0);
}

// Four threads take and drop read locks on one bitmap. A lost count would show either as a refused
// read lock or as a writer kept out at the end.
TEST(Bitmap, ReadLocksFromSeveralThreadsAreCounted) {
    auto b = MakeBitmap(64, 64, img::GUID_WICPixelFormat32bppPBGRA);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&b] {
            for (int i = 0; i < 2000; ++i) {
                std::shared_ptr<img::BitmapLock> lock;
                // In a thread's lambda a failed ASSERT leaves just that lambda; the other threads
                // run on. The lock is released at the end of each turn.
                ASSERT_EQ(b->Lock(nullptr, img::kLockRead, &lock), S_OK);
            }
        });
    }
    // The threads hold b by reference and the writer below needs the readers gone, so the joins
    // come first.
    for (std::thread& t : threads) t.join();
    // Every read lock was given back: a writer may come in.
    std::shared_ptr<img::BitmapLock> writer;
    EXPECT_EQ(b->Lock(nullptr, img::kLockWrite, &writer), S_OK);
}
