// The frame layout's sizes and rectangles, with and without a size limit.
#include <gtest/gtest.h>

#include "watermark/render/frame_layout.h"
#include "watermark/render/image_cache.h"
#include "watermark/tests/render_fixture.h"

using namespace WatermarkFrame;

namespace {

FRAME_PARAMS Simple(double width) {
    FRAME_PARAMS p;
    p.top = p.bottom = p.left = p.right = width;
    return p;
}

FRAME_LAYOUT Layout(int a, int b, const FRAME_PARAMS& p, const int* limit = nullptr,
                    const CWFImageCache* cache = nullptr) {
    static CWFImageCache empty;
    FRAME_LAYOUT l;
    WFComputeFrameLayout(l, a, b, p, cache ? *cache : empty, wmtest::Srgb(), limit);
    return l;
}

}  // namespace

TEST(FrameLayout, SimpleFrames) {
    FRAME_LAYOUT l = Layout(6000, 4000, Simple(0.05));
    EXPECT_EQ(l.short_side, 4000);
    EXPECT_EQ(l.left, 200);
    EXPECT_EQ(l.width, 6400);
    EXPECT_EQ(l.height, 4400);
    EXPECT_EQ(l.photo, (WF_RECT{200, 200, 6000, 4000}));
    EXPECT_EQ(l.shape, l.photo);

    FRAME_PARAMS square = Simple(0.05);
    square.photo_shape = 1;
    l = Layout(6000, 4000, square);
    EXPECT_EQ(l.width, 4400);
    EXPECT_EQ(l.height, 4400);
    EXPECT_EQ(l.shape, (WF_RECT{200, 200, 4000, 4000}));
    EXPECT_EQ(l.photo, (WF_RECT{-800, 200, 6000, 4000}));
    square.photo_shape = 3;
    l = Layout(3000, 5000, square);
    EXPECT_EQ(l.photo, (WF_RECT{150, 150 - 1000, 3000, 5000}));

    FRAME_PARAMS outlined = Simple(0.05);
    outlined.outline_enable = 1;
    outlined.outline_width = 0.01;
    outlined.outline_offset = 0.5;
    outlined.photo_outline_enable = 1;
    outlined.photo_outline_width = 0.01;
    l = Layout(6000, 4000, outlined);
    EXPECT_EQ(l.outline_width, 40);
    EXPECT_EQ(l.outline_offset, 80);
    EXPECT_EQ(l.photo_outline, 40);
    EXPECT_EQ(l.width, 6480);
    EXPECT_EQ(l.height, 4480);
    EXPECT_EQ(l.photo, (WF_RECT{240, 240, 6000, 4000}));
    EXPECT_EQ(l.outer, (WF_RECT{200, 200, 6080, 4080}));

    // The save-as probe: every width is the ceiling of 5 % of 32768.
    l = Layout(32768, 32768, Simple(0.05));
    EXPECT_EQ(l.width, 32768 + 2 * 1639);
    // No photo: the cleared layout.
    EXPECT_EQ(Layout(0, 10, Simple(0.05)), FRAME_LAYOUT());
}

TEST(FrameLayout, ImageFrames) {
    TempFolder dir;
    CImageDataInfo picture;
    wmtest::Flat(picture, 1000, 1000, 3, 1, {1, 2, 3, 0});
    const std::wstring path = wmtest::WritePicture(dir, "frame.png", picture);
    CWFImageCache cache;
    ASSERT_EQ(cache.LoadImage(path, wmtest::Srgb(), false), 0);
    FRAME_PARAMS p;
    p.type = 1;
    p.image_file = path;
    p.scale = 1.2;
    FRAME_LAYOUT l = Layout(6000, 4000, p, nullptr, &cache);
    EXPECT_EQ(l.width, 4800);
    EXPECT_EQ(l.height, 4800);
    EXPECT_EQ(l.photo, (WF_RECT{-600, 400, 6000, 4000}));
    p.aspect = 1;
    p.scale = 1.5;
    p.offset_h = p.offset_v = 0.5;
    l = Layout(6000, 4000, p, nullptr, &cache);
    EXPECT_EQ(l.width, 9000);
    EXPECT_EQ(l.height, 6000);
    EXPECT_EQ(l.photo, (WF_RECT{3750, -500, 6000, 4000}));
    EXPECT_EQ(l.left + l.top + l.right + l.bottom + l.outline_width, 0);
    // A picture not in the cache counts as the 32 x 32 placeholder.
    p.aspect = 0;
    p.image_file = L"/nowhere.png";
    p.scale = 1;
    p.offset_h = p.offset_v = 0;
    l = Layout(600, 400, p, nullptr, &cache);
    EXPECT_EQ(l.width, 400);
    EXPECT_EQ(l.height, 400);
}

TEST(FrameLayout, SizeLimits) {
    const int limit[2] = {800, 800};
    FRAME_LAYOUT l = Layout(6000, 4000, Simple(0.05), limit);
    EXPECT_EQ(l.photo, (WF_RECT{25, 25, 750, 500}));
    EXPECT_EQ(l.short_side, 500);
    EXPECT_EQ(l.width, 800);
    EXPECT_EQ(l.height, 550);
    // Height binding.
    l = Layout(4000, 6000, Simple(0.05), limit);
    EXPECT_EQ(l.height, 800);
    EXPECT_EQ(l.photo.h, 750);
    // A limit smaller than the frame alone: the photo shrinks to 1 pixel and the output
    // may still exceed the limit (a search that steps one pixel at a time through nested
    // searches would not end here in any useful time).
    const int tiny[2] = {2, 2};
    l = Layout(30000, 20000, Simple(1.0), tiny);
    EXPECT_EQ(l.photo.w, 1);
    EXPECT_EQ(l.width, 3);
    for (int side = 1; side < 60; ++side) {
        const int lim[2] = {side, side + 7};
        l = Layout(5000, 3000, Simple(0.1), lim);
        EXPECT_TRUE((l.width <= lim[0] && l.height <= lim[1]) || l.photo.w == 1 || l.photo.h == 1) << side;
    }
}
