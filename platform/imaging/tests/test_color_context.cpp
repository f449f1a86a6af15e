/*
 * Exercises a colour context that starts empty and is then filled either with a block of profile
 * bytes or with an Exif colour space number. One test takes a single context through refused and
 * accepted set-up calls and reads it back; the other does so for each accepted Exif value and then
 * tries two refused ones. The kind that was set decides which getter answers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/imaging/color_context.h"
#include "platform/imaging/imaging_errors.h"

namespace img = platform::imaging;

TEST(ColorContext, ProfileBytesAreKeptAsGiven) {
    const std::vector<uint8_t> icc = {0, 0, 0, 8, 'a', 'c', 's', 'p'};
    img::ColorContext c;
    EXPECT_EQ(c.Type(), img::kColorContextUninitialized);
    uint32_t size = 0;
    EXPECT_EQ(c.GetProfileBytes(0, nullptr, &size), img::WINCODEC_ERR_NOTINITIALIZED);
    EXPECT_EQ(c.InitializeFromMemory(nullptr, 8), E_INVALIDARG);
    EXPECT_EQ(c.InitializeFromMemory(icc.data(), 0), E_INVALIDARG);
    // Succeeds only if the two refused calls above left the context uninitialized.
    ASSERT_EQ(c.InitializeFromMemory(icc.data(), static_cast<uint32_t>(icc.size())), S_OK);
    EXPECT_EQ(c.Type(), img::kColorContextProfile);
    EXPECT_EQ(c.InitializeFromExifColorSpace(1), img::WINCODEC_ERR_WRONGSTATE);

    // A null buffer of length 0 asks for the size alone, 8 here.
    ASSERT_EQ(c.GetProfileBytes(0, nullptr, &size), S_OK);
    EXPECT_EQ(size, icc.size());
    std::vector<uint8_t> small(4), out(8);
    EXPECT_EQ(c.GetProfileBytes(4, small.data(), &size), img::WINCODEC_ERR_INSUFFICIENTBUFFER);
    ASSERT_EQ(c.GetProfileBytes(8, out.data(), &size), S_OK);
    EXPECT_EQ(out, icc);
    uint32_t space = 0;
    EXPECT_EQ(c.GetExifColorSpace(&space), img::WINCODEC_ERR_NOTINITIALIZED);
}

TEST(ColorContext, ExifColorSpaces) {
    for (uint32_t value : {1u, 2u}) {
        img::ColorContext c;
        ASSERT_EQ(c.InitializeFromExifColorSpace(value), S_OK);
        EXPECT_EQ(c.Type(), img::kColorContextExifColorSpace);
        uint32_t space = 0;
        ASSERT_EQ(c.GetExifColorSpace(&space), S_OK);
        EXPECT_EQ(space, value);
        uint32_t size = 0;
        EXPECT_EQ(c.GetProfileBytes(0, nullptr, &size), img::WINCODEC_ERR_NOTINITIALIZED);
    }
    img::ColorContext c;
    EXPECT_EQ(c.InitializeFromExifColorSpace(0), E_INVALIDARG);
    EXPECT_EQ(c.InitializeFromExifColorSpace(65535), E_INVALIDARG);
    EXPECT_EQ(c.Type(), img::kColorContextUninitialized);
}
