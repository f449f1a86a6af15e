// The worker's image jobs on small images: quarter turns and flips of the images and
// of the masks that follow them, the liquify tool's image taken over, and the gradient
// mask from values read beforehand.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/document/image_jobs.h"

namespace LVCTRL {
namespace {

std::shared_ptr<CImageDataInfo> Photo(int w, int h) {
    auto image = std::make_shared<CImageDataInfo>(w, h, 3, 2, IMAGE_STORAGE_BUFFER);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(image->GetPixelPtr(0, y));
        for (int x = 0; x < 3 * w; ++x) row[x] = uint16_t(x * 100 + y);
    }
    return image;
}

class ImageJobs : public ::testing::Test {
protected:
    GlobalAdjustments settings;
    RegionalAdjustments working;
    CRenderBridge bridge{settings, working};
    CImageJobs jobs{bridge};

    // The output render of the whole source, cut into `cuts`; its result.
    int RenderOutput(const CImageDataInfo& source, const std::vector<IntRect>& cuts, CImageDataInfo& output) {
        fast_array<IntRect, 1> tiles;
        if (!tiles.Resize(cuts.size())) return 0;
        std::copy(cuts.begin(), cuts.end(), tiles.data);
        RENDER_OUTPUT_REQUEST request;
        request.output = &output;
        request.source = &source;
        request.tiles = &tiles;
        request.target_width = source.width, request.target_height = source.height;
        jobs.RenderOutput(request);
        return request.result;
    }
};

const std::vector<IntRect> kQuarters = {{0, 0, 16, 16}, {16, 0, 40, 16}, {0, 16, 16, 30}, {16, 16, 40, 30}};

TEST_F(ImageJobs, MasksFollowTurnsAndFlipsOfTheImage) {
    struct Case {
        int operation;
        int width, height;  // of the result
        int x, y;           // of the mask, 10 x 6 at (2, 3) in a 40 x 30 image
        int mask_width;
    } cases[] = {
        {IMGOP_FLIP_HORIZONTAL, 40, 30, 28, 3, 10},
        {IMGOP_FLIP_VERTICAL, 40, 30, 2, 21, 10},
        {IMGOP_ROTATE_RIGHT, 30, 40, 21, 2, 6},
        {IMGOP_ROTATE_LEFT, 30, 40, 3, 28, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        IMAGE_OPERATION_REQUEST request;
        request.operation = c.operation;
        request.before = request.edited = Photo(40, 30);
        MASK_ITEM mask;
        mask.number = 3;
        mask.region = std::make_shared<CSelectedRegion>();
        ASSERT_TRUE(mask.region->Create(2, 3, 10, 6));
        request.masks.push_back(mask);
        jobs.ApplyOperation(request);
        ASSERT_TRUE(request.new_before);
        EXPECT_FALSE(request.new_edited);  // one image when before and edited are one
        EXPECT_EQ(request.new_before->width, c.width);
        EXPECT_EQ(request.new_before->height, c.height);
        ASSERT_TRUE(request.new_preview);
        ASSERT_EQ(request.regions.size(), 1u);
        EXPECT_EQ(request.regions[0].mask, 3);
        EXPECT_EQ(request.regions[0].region->x, c.x);
        EXPECT_EQ(request.regions[0].region->y, c.y);
        EXPECT_EQ(request.regions[0].region->mask.width, c.mask_width);
    }
}

TEST_F(ImageJobs, AFailedOperationLeavesNoImages) {
    IMAGE_OPERATION_REQUEST request;
    request.operation = 99;
    request.before = request.edited = Photo(8, 8);
    jobs.ApplyOperation(request);
    EXPECT_FALSE(request.new_before);
    EXPECT_FALSE(request.new_edited);
}

// The liquify tool's image is taken over when it is a changed copy of the edited image,
// and nothing results otherwise: no image, an image of another size or format, or the
// edited pixels themselves (strokes undone).
TEST_F(ImageJobs, LiquifyTakesOverOnlyAChangedCopy) {
    const auto changed = [] {
        auto image = Photo(40, 30);
        *reinterpret_cast<uint16_t*>(image->GetPixelPtr(5, 5)) ^= 0x1234;
        return image;
    };
    const auto eight_bit = std::make_shared<CImageDataInfo>(40, 30, 3, 1, IMAGE_STORAGE_BUFFER);
    const struct {
        const char* name;
        std::shared_ptr<CImageDataInfo> liquified;
        bool taken;
    } cases[] = {
        {"changed", changed(), true},
        {"none", nullptr, false},
        {"unchanged", Photo(40, 30), false},
        {"other size", Photo(30, 40), false},
        {"other depth", eight_bit, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IMAGE_OPERATION_REQUEST request;
        request.operation = IMGOP_LIQUIFY;
        request.before = Photo(40, 30);
        request.edited = Photo(40, 30);
        request.liquified = c.liquified;
        jobs.ApplyOperation(request);
        EXPECT_FALSE(request.new_before) << "the before image stays";
        EXPECT_EQ(request.new_edited != nullptr, c.taken);
        if (c.taken) {
            EXPECT_EQ(request.new_edited, c.liquified) << "taken over, not copied";
        }
        EXPECT_EQ(request.new_preview != nullptr, c.taken);
    }
}

// The full-size render for a save: every tile developed at its place, whether one tile
// is the whole image (developed straight into the result) or the image is cut into
// several; the develop source itself is never written.
TEST_F(ImageJobs, OutputRenderPutsEveryTileInItsPlace) {
    // The develop's stand-in: each pixel from its source pixel at the tile's place.
    bridge.SetTileRenderer([](const CImageDataInfo& source, CImageDataInfo& target, int x, int y, DEVELOP_PARAMS*,
                              REGION_PARAMS*, int, ImageProcess::StepNotifier, ImageProcess::ProgressCallback) {
        for (int ty = 0; ty < target.height; ++ty) {
            const auto* in = reinterpret_cast<const uint16_t*>(source.GetPixelPtr(x, y + ty));
            auto* out = reinterpret_cast<uint16_t*>(target.GetPixelPtr(0, ty));
            for (int i = 0; i < 3 * target.width; ++i) out[i] = uint16_t(in[i] ^ 0x5a5a);
        }
        return true;
    });
    const auto source = Photo(40, 30);
    const auto untouched = Photo(40, 30);
    const struct {
        const char* what;
        std::vector<IntRect> tiles;
    } cases[] = {
        {"one tile", {{0, 0, 40, 30}}},
        {"four tiles", kQuarters},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CImageDataInfo output;
        ASSERT_EQ(RenderOutput(*source, c.tiles, output), 1);
        ASSERT_EQ(output.width, 40);
        ASSERT_EQ(output.height, 30);
        for (int y = 0; y < 30; ++y) {
            const auto* in = reinterpret_cast<const uint16_t*>(source->GetPixelPtr(0, y));
            const auto* kept = reinterpret_cast<const uint16_t*>(untouched->GetPixelPtr(0, y));
            const auto* out = reinterpret_cast<const uint16_t*>(output.GetPixelPtr(0, y));
            for (int i = 0; i < 3 * 40; ++i) {
                ASSERT_EQ(out[i], uint16_t(kept[i] ^ 0x5a5a)) << "row " << y << ", sample " << i;
                ASSERT_EQ(in[i], kept[i]) << "the source was written at row " << y;
            }
        }
    }
}

// The dehaze analysis of the whole source is made once for all the tiles of an output
// render, and a second render of the same look takes it from the cache.
TEST_F(ImageJobs, OutputRenderAnalysesTheHazeOnce) {
    settings.flags = 0xFF;
    settings.dehaze = 30;
    // The develop's stand-in: the source pixels at the tile's place.
    bridge.SetTileRenderer([](const CImageDataInfo& source, CImageDataInfo& target, int x, int y, DEVELOP_PARAMS*,
                              REGION_PARAMS*, int, ImageProcess::StepNotifier, ImageProcess::ProgressCallback) {
        for (int ty = 0; ty < target.height; ++ty)
            std::copy_n(source.GetPixelPtr(x, y + ty), size_t(target.width) * 6, target.GetPixelPtr(0, ty));
        return true;
    });
    const auto source = Photo(40, 30);
    for (int render = 1; render <= 2; ++render) {
        CImageDataInfo output;
        ASSERT_EQ(RenderOutput(*source, kQuarters, output), 1) << "render " << render;
        EXPECT_EQ(bridge.DehazeAnalysisCount(), 1) << "render " << render;
    }
}

TEST_F(ImageJobs, GradientStopsAndMaskComeFromTheValuesReadBeforehand) {
    GRADIENT_MASK_REQUEST request;
    request.opacity_start = 0, request.opacity_middle = 50, request.opacity_end = 100;
    unsigned short values[3];
    GradientStopValues(request, values);
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 32767);
    EXPECT_EQ(values[2], 65535);

    CSelectedRegion target;
    request.target = &target;
    request.width = 64, request.height = 48;
    request.start_x = 32, request.start_y = 0;
    request.direction = CVector(0.0, 1.0);
    request.middle = 12, request.end = 24;
    jobs.GradientMask(request);
    ASSERT_TRUE(target.IsValid());
    EXPECT_LE(target.y + target.mask.height, 48);
    EXPECT_GE(target.mask.width, 1);
}

}  // namespace
}  // namespace LVCTRL
