// The picture cache with files from outside: the placeholder, failed and repeated loads,
// names that differ in case, colour spaces, grey and damaged files, and purging.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "imageprocess/builtin_profiles.h"
#include "watermark/render/image_cache.h"
#include "watermark/tests/render_fixture.h"

using namespace WatermarkFrame;
using wmtest::At;

namespace {

// A second target space beside wmtest::Srgb(), so that one path can be loaded under two profiles.
const ImageProcess::ColorProfile::Profile* Wide() {
    return &ImageProcess::ColorProfile::GetBuiltinProfile(ImageProcess::ColorProfile::BUILTIN_PROFILE_WIDEGAMUT);
}

}  // namespace

TEST(ImageCache, PlaceholderForUnknownPaths) {
    CWFImageCache cache;
    // Find does not read the file. For a path that was not loaded it returns the placeholder, so
    // callers always get a picture and use IsDefault to tell the two apart.
    const CWFImage& p = cache.Find(L"/x.png", wmtest::Srgb());
    EXPECT_TRUE(p.IsDefault());
    EXPECT_EQ(p.Path(), L"DEFAULT");
    const CImageDataInfo& px = p.Pixels();
    ASSERT_EQ(px.width, 32);
    ASSERT_EQ(px.channels, 4);
    // Values are in blue, green, red, alpha order. The probes sit on both sides of the border's
    // edges: columns 0 to 2 and 29 to 31 are white, 3 to 28 black.
    EXPECT_EQ(At(px, 0, 0), (std::array<int, 4>{255, 255, 255, 192}));
    EXPECT_EQ(At(px, 2, 16), (std::array<int, 4>{255, 255, 255, 192}));
    EXPECT_EQ(At(px, 3, 3), (std::array<int, 4>{0, 0, 0, 192}));
    EXPECT_EQ(At(px, 28, 28), (std::array<int, 4>{0, 0, 0, 192}));
    EXPECT_EQ(At(px, 29, 28), (std::array<int, 4>{255, 255, 255, 192}));
}

TEST(ImageCache, LoadsReloadsAndFailures) {
    TempFolder dir;
    CImageDataInfo red, blue;
    wmtest::Flat(red, 8, 6, 3, 1, {0, 0, 255, 0});
    wmtest::Flat(blue, 8, 6, 3, 1, {255, 0, 0, 0});
    const std::wstring path = wmtest::WritePicture(dir, "Logo.png", red);
    CWFImageCache cache;
    // LoadImage returns 0 for success and another value for failure. A failed first load leaves no
    // entry behind.
    EXPECT_NE(cache.LoadImage(dir.WidePath("missing.png"), wmtest::Srgb(), false), 0);
    EXPECT_EQ(cache.Size(), 0u);
    ASSERT_EQ(cache.LoadImage(path, wmtest::Srgb(), false), 0);
    EXPECT_EQ(At(cache.Find(path, wmtest::Srgb()).Pixels(), 1, 1)[2], 255);
    // Logo.png and logo.png are two pictures.
    EXPECT_TRUE(cache.Find(dir.WidePath("logo.png"), wmtest::Srgb()).IsDefault());
    const std::wstring lower = wmtest::WritePicture(dir, "logo.png", blue);
    ASSERT_EQ(cache.LoadImage(lower, wmtest::Srgb(), false), 0);
    EXPECT_EQ(cache.Size(), 2u);
    EXPECT_EQ(At(cache.Find(lower, wmtest::Srgb()).Pixels(), 1, 1)[0], 255);
    // Blue is still 0 under the first name, so loading the second picture did not replace the red
    // one.
    EXPECT_EQ(At(cache.Find(path, wmtest::Srgb()).Pixels(), 1, 1)[0], 0);
    // A cached path is not read again, even when the file is gone.
    std::filesystem::remove(dir.Path("Logo.png"));
    EXPECT_EQ(cache.LoadImage(path, wmtest::Srgb(), false), 0);
    // A failed reload keeps the picture held.
    std::ofstream(dir.Path("Logo.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n broken";
    // The last argument forces a new read. With false, as above, the cached entry would answer 0
    // and the broken file would go unnoticed.
    EXPECT_NE(cache.LoadImage(path, wmtest::Srgb(), true), 0);
    EXPECT_FALSE(cache.Find(path, wmtest::Srgb()).IsDefault());
    EXPECT_EQ(At(cache.Find(path, wmtest::Srgb()).Pixels(), 1, 1)[2], 255);
}

TEST(ImageCache, EachColourSpaceHasItsOwnEntry) {
    TempFolder dir;
    CImageDataInfo picture;
    wmtest::Flat(picture, 4, 4, 3, 1, {30, 200, 90, 0});
    const std::wstring path = wmtest::WritePicture(dir, "p.png", picture);
    CWFImageCache cache;
    ASSERT_EQ(cache.LoadImage(path, wmtest::Srgb(), false), 0);
    // The path is already cached, but only for the other profile, so this call still loads it and
    // adds a second entry.
    ASSERT_EQ(cache.LoadImage(path, Wide(), false), 0);
    EXPECT_EQ(cache.Size(), 2u);
    const auto in_srgb = At(cache.Find(path, wmtest::Srgb()).Pixels(), 0, 0);
    const auto in_wide = At(cache.Find(path, Wide()).Pixels(), 0, 0);
    // The picture's values stay the same in sRGB. The -1 stands for the alpha channel that a
    // three-channel picture lacks.
    EXPECT_EQ(in_srgb, (std::array<int, 4>{30, 200, 90, -1}));
    EXPECT_NE(in_wide, in_srgb) << "converted into the wide-gamut space, not the first load's";
}

TEST(ImageCache, GreyAndDamagedFiles) {
    TempFolder dir;
    CImageDataInfo grey;
    wmtest::Flat(grey, 5, 5, 1, 1, {77, 0, 0, 0});
    const std::wstring grey_path = wmtest::WritePicture(dir, "grey.png", grey);
    CWFImageCache cache;
    // An empty path means there is no grey file to load. The test then skips this part and expects
    // an empty cache at the end.
    if (!grey_path.empty()) {
        ASSERT_EQ(cache.LoadImage(grey_path, wmtest::Srgb(), false), 0);
        const CImageDataInfo& px = cache.Find(grey_path, wmtest::Srgb()).Pixels();
        // Grey is stored as three equal channels, so code that draws cached pictures need not
        // handle a single channel.
        EXPECT_EQ(px.channels, 3);
        EXPECT_EQ(At(px, 2, 2), (std::array<int, 4>{77, 77, 77, -1}));
    }
    const char* damaged[] = {"", "GIF89a", "\xFF\xD8\xFF\xE0 not a jpeg", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\x7f\xff\xff\xff"};
    int i = 0;
    for (const char* bytes : damaged) {
        // Each damaged file gets a name of its own, so no load can be answered by an earlier
        // entry.
        const std::string name = "bad" + std::to_string(i++) + ".png";
        std::ofstream(dir.Path(name), std::ios::binary) << bytes;
        EXPECT_NE(cache.LoadImage(dir.WidePath(name), wmtest::Srgb(), false), 0) << name;
    }
    EXPECT_NE(cache.LoadImage(dir.WidePath(""), wmtest::Srgb(), false), 0) << "a folder";
    EXPECT_NE(cache.LoadImage(L"", wmtest::Srgb(), false), 0);
    // None of the failed loads may add an entry, which leaves the grey picture alone if it was
    // written.
    EXPECT_EQ(cache.Size(), grey_path.empty() ? 0u : 1u);
}

TEST(ImageCache, ModelImagesAndPurge) {
    TempFolder dir;
    CImageDataInfo picture;
    wmtest::Flat(picture, 4, 4, 3, 1, {1, 2, 3, 0});
    FRAME_PARAMS frame;
    // The frame's picture counts only while the type is 1; image_file alone is not enough.
    frame.type = 1;
    frame.image_file = wmtest::WritePicture(dir, "frame.png", picture);
    std::vector<WATERMARK_LAYER> layers(3);
    layers[0].type = 0;
    layers[0].file = wmtest::WritePicture(dir, "a.png", picture);
    // This file is never written. Its load fails without stopping the others, so LoadModelImages
    // returns 2: the frame's picture and a.png.
    layers[1].type = 0;
    layers[1].file = dir.WidePath("gone.png");
    layers[2].type = 1;
    layers[2].file = wmtest::WritePicture(dir, "text-layer-file.png", picture);
    CWFImageCache cache;
    // Loading the text layer's file by hand gives LoadModelImages something to drop. If it only
    // added pictures, the size would be 3.
    ASSERT_EQ(cache.LoadImage(layers[2].file, wmtest::Srgb(), false), 0);
    EXPECT_EQ(cache.LoadModelImages(frame, layers, wmtest::Srgb()), 2);
    EXPECT_EQ(cache.Size(), 2u) << "the text layer's file is not used";
    // image_file stays set, yet with type 0 the frame no longer holds on to its picture. With the
    // layers gone too, both entries are unused, and PurgeUnused returns the number it removed.
    frame.type = 0;
    layers.clear();
    EXPECT_EQ(cache.PurgeUnused(frame, layers), 2);
    EXPECT_EQ(cache.Size(), 0u);
}
