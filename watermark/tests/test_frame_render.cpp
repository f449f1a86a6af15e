// The frame pass and the whole render: border pixels of the frame colour around the
// untouched photo, shapes cutting the photo, progress, ranges, image frames with missing
// pictures, depths, size limits and layers placed on the shrunken photo.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "watermark/render/drawing.h"
#include "watermark/render/frame_render.h"
#include "watermark/render/image_cache.h"
#include "watermark/render/render_model.h"
#include "watermark/tests/render_fixture.h"

using namespace WatermarkFrame;
using wmtest::At;

namespace {

std::vector<std::pair<int, int>> g_progress;
void Record(int done, int total) { g_progress.emplace_back(done, total); }

bool RenderModel(const WF_SETTINGS& model, CImageDataInfo& out, const CImageDataInfo& photo,
                 const int* limit = nullptr) {
    static CWFImageCache cache;
    g_progress.clear();
    return WFRenderModel(model, out, photo, cache, RENDER_BEST, wmtest::Srgb(), nullptr, limit, nullptr, Record);
}

WF_SETTINGS Framed(int per_mille, uint32_t color) {
    WF_SETTINGS m;
    m.frame.top = m.frame.bottom = m.frame.left = m.frame.right = per_mille;
    m.frame.color = color;
    return m;
}

}  // namespace

TEST(FrameRender, FivePercentFrameAroundTheUntouchedPhoto) {
    CImageDataInfo photo, plain, framed;
    wmtest::Pattern(photo, 300, 200);
    ASSERT_TRUE(RenderModel(WF_SETTINGS(), plain, photo));
    EXPECT_TRUE(wmtest::SamePixels(plain, photo)) << "an empty model renders the photo unchanged";
    EXPECT_EQ(g_progress, (std::vector<std::pair<int, int>>{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
    ASSERT_TRUE(RenderModel(Framed(50, 0xFF1E5AA0), framed, photo));
    ASSERT_EQ(framed.width, 320);
    ASSERT_EQ(framed.height, 220);
    for (int y = 0; y < framed.height; ++y)
        for (int x = 0; x < framed.width; ++x) {
            const bool inside = x >= 10 && x < 310 && y >= 10 && y < 210;
            const auto v = At(framed, x, y);
            if (inside) {
                ASSERT_EQ(v, At(plain, x - 10, y - 10)) << x << "," << y;
            } else {
                ASSERT_EQ(v, (std::array<int, 4>{0xA0, 0x5A, 0x1E, -1})) << x << "," << y;
            }
        }
}

TEST(FrameRender, ShapesLeaveTheFrameColourOutside) {
    CImageDataInfo photo, out;
    wmtest::Flat(photo, 300, 200, 3, 1, {0, 0, 255, 0});
    WF_SETTINGS m = Framed(0, 0xFF00FF00);
    m.frame.photo_shape = 3;  // round: the circle inscribed in the centred square
    ASSERT_TRUE(RenderModel(m, out, photo));
    ASSERT_EQ(out.width, 200);
    ASSERT_EQ(out.height, 200);
    int outside_wrong = 0, inside_wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const double r = std::hypot(x + 0.5 - 100, y + 0.5 - 100);
            const auto v = At(out, x, y);
            if (r > 101) outside_wrong += v != std::array<int, 4>{0, 255, 0, -1};
            if (r < 99) inside_wrong += v != std::array<int, 4>{0, 0, 255, -1};
        }
    EXPECT_EQ(outside_wrong, 0);
    EXPECT_EQ(inside_wrong, 0);
    // An ellipse keeps the photo size; rectangle without widths or roundness draws no
    // frame and no shadow.
    m.frame.photo_shape = 2;
    ASSERT_TRUE(RenderModel(m, out, photo));
    EXPECT_EQ(out.width, 300);
    EXPECT_EQ(At(out, 0, 0)[1], 255);
    m.frame.photo_shape = 0;
    m.frame.shadow_enable = 1;
    ASSERT_TRUE(RenderModel(m, out, photo));
    EXPECT_TRUE(wmtest::SamePixels(out, photo));
}

TEST(FrameRender, RangesDepthsAndRefusedPhotos) {
    CImageDataInfo photo, out;
    wmtest::Flat(photo, 40, 30, 4, 2, {10, 20, 30, 255});
    FRAME_PARAMS p;
    p.type = 1;
    EXPECT_TRUE(WFFrameParamsInRange(p)) << "reset parameters can be drawn";
    p.scale = 4.0;
    CWFImageCache cache;
    g_progress.clear();
    EXPECT_FALSE(WFRenderFrame(nullptr, out, photo, wmtest::Srgb(), p, cache, 2, nullptr, Record));
    EXPECT_TRUE(g_progress.empty());
    EXPECT_FALSE(out.IsValid(true)) << "no output made";
    p.scale = 1.0;
    p.shadow.radius = std::nan("");
    EXPECT_FALSE(WFRenderFrame(nullptr, out, photo, wmtest::Srgb(), p, cache, 2, nullptr, Record));
    // A 16-bit photo gives a 16-bit output; the missing picture is the placeholder.
    p.shadow.radius = 0.02;
    p.image_file = L"/no/such/frame.png";
    p.scale = 2.0;
    FRAME_LAYOUT layout;
    ASSERT_TRUE(WFRenderFrame(&layout, out, photo, wmtest::Srgb(), p, cache, 2, nullptr, Record));
    EXPECT_EQ(out.bytes_per_channel, 2);
    EXPECT_EQ(out.channels, 4);
    EXPECT_EQ(out.width, 60);
    EXPECT_EQ(out.height, 60);
    EXPECT_EQ(At(out, 0, 0)[0], 65535) << "the placeholder's white border, over a white background";
    // The photo (red 30 x 257) under the placeholder's black of alpha 192 (49344 of 65535).
    EXPECT_EQ(At(out, 30, 30)[2], (7710LL * (65535 - 49344) + 32767) / 65535);
    // Photos the frame pass cannot hold.
    CImageDataInfo grey, real;
    wmtest::Flat(grey, 10, 10, 1, 1, {9, 0, 0, 0});
    EXPECT_FALSE(RenderModel(Framed(50, 0xFF000000), out, grey));
    ASSERT_TRUE(real.Create(10, 10, 3, 4));
    EXPECT_FALSE(RenderModel(Framed(50, 0xFF000000), out, real));
    EXPECT_FALSE(RenderModel(WF_SETTINGS(), photo, photo)) << "the photo cannot be the output";
}

TEST(RenderModel, LimitShrinksThePhotoAndLayersFollowIt) {
    CImageDataInfo photo, out;
    wmtest::Flat(photo, 6000, 4000, 3, 1, {200, 200, 200, 0});
    WF_SETTINGS m = Framed(50, 0xFF000000);
    WATERMARK_SETTINGS box;
    box.type = 2;
    box.scale = 50;
    box.shape_color = 0xFFFF0000;
    box.anchor_point = box.anchor_point_wm = 1;
    m.layers.items.push_back(box);
    const int limit[2] = {800, 800};
    ASSERT_TRUE(RenderModel(m, out, photo, limit));
    EXPECT_EQ(out.width, 800);
    EXPECT_EQ(out.height, 550);
    // The layer is half of the shrunken photo's short side (500), at the photo's corner.
    EXPECT_EQ(At(out, 25, 25)[2], 255);
    EXPECT_EQ(At(out, 25 + 249, 25 + 249)[2], 255);
    EXPECT_EQ(At(out, 25 + 251, 25 + 100)[2], 200);
    EXPECT_EQ(At(out, 24, 24)[2], 0);
    EXPECT_EQ(g_progress.size(), 6u) << "five frame steps and one layer";
    EXPECT_EQ(g_progress.back(), std::make_pair(1, 1));
}

TEST(RenderModel, ImageFrameWithAMissingPictureStillRenders) {
    CImageDataInfo photo, out;
    wmtest::Flat(photo, 64, 48, 3, 1, {10, 20, 30, 0});
    WF_SETTINGS m;
    m.frame.type = 1;
    m.frame.image_file = L"/missing/frame.png";
    ASSERT_TRUE(RenderModel(m, out, photo));
    // The placeholder (32 x 32) covers the whole output, stretched; its translucent
    // black centre darkens the photo.
    EXPECT_EQ(out.width, 48);
    EXPECT_EQ(out.height, 48);
    EXPECT_LT(At(out, 24, 24)[2], 30);
}

TEST(RenderModel, RendersOnSeveralThreadsAtOnce) {
    // Batch processing renders on its own thread, each render with its own cache.
    CImageDataInfo photo;
    wmtest::Pattern(photo, 240, 160);
    WF_SETTINGS m = Framed(40, 0xFF808080);
    m.frame.shadow_enable = 1;
    m.frame.photo_shape = 2;
    WATERMARK_SETTINGS text;
    text.text = L"Threads {(FILE)}";
    text.tile_enable = 1;
    text.rotate_angle = 20;
    text.shadow_enable = 1;
    m.layers.items.push_back(text);
    WATERMARK_SETTINGS missing;
    missing.type = 0;
    missing.file = L"/missing.png";
    m.layers.items.push_back(missing);
    FILE_INFO info;
    info.values[0] = L"IMG";
    auto render = [&](CImageDataInfo& out) {
        CWFImageCache cache;
        return WFRenderModel(m, out, photo, cache, RENDER_BEST, wmtest::Srgb(), &info, nullptr, nullptr, nullptr);
    };
    CImageDataInfo reference;
    ASSERT_TRUE(render(reference));
    CImageDataInfo outs[4];
    bool ok[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { ok[i] = render(outs[i]); });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(ok[i]);
        EXPECT_TRUE(wmtest::SamePixels(outs[i], reference)) << i;
    }
}

TEST(FrameRender, TranslucentPhotosGiveADefinedOpaqueOutput) {
    // A photo with alpha: the output's alpha is full and its translucent parts show the
    // frame colour, whatever memory the output was made in.
    for (int bytes : {1, 2}) {
        CImageDataInfo photo, out;
        wmtest::Flat(photo, 30, 20, 4, bytes, {0, 0, 255, 0});
        ASSERT_TRUE(RenderModel(Framed(0, 0xFF00FF00), out, photo));
        const int full = bytes == 2 ? 65535 : 255;
        EXPECT_EQ(At(out, 5, 5), (std::array<int, 4>{0, full, 0, full})) << bytes;
    }
}

TEST(FrameRender, ReducedShadowMaskStaysWithinFiveLevels) {
    // The reduction each blur radius gets.
    const struct {
        double radius;
        int quality, reduction;
    } table[] = {{0, 1, 1}, {20, 1, 1}, {32, 1, 2}, {100, 1, 4}, {1000, 2, 8}, {1000, 0, 1}};
    for (const auto& row : table)
        EXPECT_EQ(WFShadowReduction(row.radius, row.quality), row.reduction) << row.radius << " " << row.quality;
    // Against the full-size mask, for a rectangle and an ellipse grown by an outline.
    SHADOW_PARAMS shadow;
    shadow.radius = 0.1, shadow.offset = 0.03, shadow.angle = 30;
    for (bool round : {false, true}) {
        Gdiplus::GraphicsPath path;
        const Gdiplus::RectF rect{37, 21, 600, 400};
        if (round) path.AddEllipse(rect);
        else path.AddRectangle(rect);
        const int k = WFShadowReduction(1000 * shadow.radius, RENDER_NORMAL);
        ASSERT_EQ(k, 4);
        CImageDataInfo full, reduced;
        int at_full[2], at_reduced[2];
        ASSERT_TRUE(WFRenderShadowMask(at_full, full, path, shadow, 1000, RENDER_NORMAL, 3, 1));
        ASSERT_TRUE(WFRenderShadowMask(at_reduced, reduced, path, shadow, 1000, RENDER_NORMAL, 3, k));
        EXPECT_EQ(at_full[0], at_reduced[0]);
        EXPECT_EQ(at_full[1], at_reduced[1]);
        ASSERT_EQ(full.channels, 1);
        ASSERT_GE(reduced.width, full.width);
        ASSERT_GE(reduced.height, full.height);
        ASSERT_LT(reduced.width, full.width + k);
        int worst = 0;
        for (int y = 0; y < reduced.height; ++y)
            for (int x = 0; x < reduced.width; ++x) {
                const int inside = x < full.width && y < full.height ? *full.GetPixelPtr(x, y) : 0;
                worst = std::max(worst, std::abs(inside - int(*reduced.GetPixelPtr(x, y))));
            }
        // Five levels of 255 at most, where the blurred edge falls fastest.
        EXPECT_LE(worst, 5) << (round ? "ellipse" : "rectangle");
        // The blur is there: the mask's centre is full, its corner empty.
        EXPECT_EQ(*reduced.GetPixelPtr(full.width / 2, full.height / 2), 255);
        EXPECT_EQ(*reduced.GetPixelPtr(0, 0), 0);
    }
}
