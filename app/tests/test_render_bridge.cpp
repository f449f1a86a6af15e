// The render bridge against a renderer that records what it is given: the slider to
// parameter mapping, the region records per mask, the vignetting rule of the framing
// tools, and both caches (reuse, invalidation, and that a cleared cache never frees what
// a running render reads).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/render/render_bridge.h"

namespace {

// One render as the fake renderer saw it. The records are copies, but their mask pointers still
// lead to regions owned elsewhere, so a test may follow one after the render only while the bridge
// or the test still holds that region.
struct Recorded {
    DEVELOP_PARAMS params;
    std::vector<REGION_PARAMS> records;
    int width = 0;
};

class RenderBridgeTest : public ::testing::Test {
protected:
    GlobalAdjustments settings;
    RegionalAdjustments working;
    // The bridge reads both records afresh for a render, so a test changes them in place without
    // handing them over again. They are declared before the bridge so that they outlive it.
    CRenderBridge bridge{settings, working};
    std::vector<Recorded> renders;
    // Called inside the fake render, while the records are in use.
    std::function<void()> during_render;

    void SetUp() override {
        bridge.SetTileRenderer([this](const CImageDataInfo&, CImageDataInfo& target, int, int, DEVELOP_PARAMS* p,
                                      REGION_PARAMS* r, int count, ImageProcess::StepNotifier,
                                      ImageProcess::ProgressCallback) {
            Recorded rec;
            rec.params = *p;
            rec.records.assign(r, r + count);
            rec.width = target.width;
            if (target.GetPixels()) std::memset(target.GetPixels(), 0, size_t(target.stride) * target.height);
            // Runs before the masks are read below, so a region that the callback caused to be
            // freed would be read after its release.
            if (during_render) during_render();
            // Read every mask the records point at, as the real renderer does.
            for (const REGION_PARAMS& record : rec.records)
                if (record.mask) (void)RegionWeight(record, record.mask->x, record.mask->y);
            renders.push_back(std::move(rec));
            return true;
        });
    }

    static std::shared_ptr<CSelectedRegion> Region(int x, int y, int w, int h) {
        auto region = std::make_shared<CSelectedRegion>();
        EXPECT_TRUE(region->Create(x, y, w, h));
        auto* px = reinterpret_cast<uint16_t*>(region->mask.GetPixels());
        // Only the first row gets a weight, which is enough because the fake renderer reads just
        // the top left pixel of a region.
        for (int i = 0; i < w; ++i) px[i] = 40000;
        return region;
    }

    static MASK_ITEM Mask(int number, bool shown, std::shared_ptr<CSelectedRegion> region) {
        MASK_ITEM item;
        item.number = number;
        item.shown = shown ? 1 : 0;
        item.region = region;
        item.preview_region = region;
        item.foreground = std::make_shared<RegionalAdjustments>();
        item.background = std::make_shared<RegionalAdjustments>();
        // Opposite exposures let a test tell from a record whether it came from the foreground or
        // the background effect.
        item.foreground->exposure = 1.0f;
        item.background->exposure = -1.0f;
        return item;
    }

    void Render(CImageDataInfo& source, double scale, const CImageDataInfo* full = nullptr) {
        CImageDataInfo target(source.width, source.height, 3, 2, IMAGE_STORAGE_BUFFER);
        DEVELOP_RENDER_OPTIONS options;
        options.full_image = full;
        // The two null records make the bridge use its own settings and working values. A failed
        // assertion here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(bridge.ComputeDevelopImage(target, source, nullptr, nullptr, DEVELOP_KIND_ALL, &options, scale,
                                               0, 0));
    }
};

// The caller owns the image returned. Its samples vary along both axes, so it is not a flat area.
CImageDataInfo* Gradient(int w, int h) {
    auto* image = new CImageDataInfo(w, h, 3, 2, IMAGE_STORAGE_BUFFER);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(image->GetPixelPtr(0, y));
        for (int x = 0; x < w * 3; ++x) row[x] = static_cast<uint16_t>((x * 977 + y * 131) % 65536);
    }
    return image;
}

TEST_F(RenderBridgeTest, PercentMappedValuesFollowTheSixteenBitTable) {
    // The expected values are value x 65535 / 100, rounded to the nearest with halves away from
    // zero, after limiting the value to -100..100. So 2 gives 1310.7 and becomes 1311, -50 gives
    // -32767.5 and becomes -32768, and 250 counts as 100.
    struct Case {
        int value;
        int expected;
    } cases[] = {{0, 0}, {1, 655}, {2, 1311}, {-50, -32768}, {100, 65535}, {250, 65535}, {-250, -65535}};
    settings.flags = ADJUST_GROUP_BASIC | ADJUST_GROUP_DETAILS;
    for (const Case& c : cases) {
        settings.vibrance = c.value;
        settings.denoise = c.value;
        REGION_PARAMS record;
        CRenderBridge::FillRegionParams(record, settings, DEVELOP_KIND_ALL);
        EXPECT_EQ(record.vibrance, c.expected) << c.value;
        EXPECT_EQ(record.denoise, c.expected) << c.value;
    }
}

TEST_F(RenderBridgeTest, GlobalValuesNeedTheirGroupAndKindAndScaleByTheAmount) {
    settings.flags = ADJUST_GROUP_BASIC;
    settings.amount = 50;
    settings.exposure = 1.0f;
    settings.contrast = 40;
    settings.dehaze = 33;
    settings.levels_white = 20;  // levels group off
    REGION_PARAMS record;
    // The amount of 50 halves the exposure to 0.5. Contrast comes out as 0 because its kind is
    // masked out, and whites because the levels group is off.
    CRenderBridge::FillRegionParams(record, settings, DEVELOP_KIND_ALL & ~DEVELOP_KIND_CONTRAST);
    EXPECT_FLOAT_EQ(record.exposure, 0.5f);
    EXPECT_EQ(record.contrast, 0.0f);
    EXPECT_EQ(record.dehaze, 165);  // 33 x 0.5 x 10
    EXPECT_EQ(record.whites, 0.0f);

    // Black and white: saturation and vibrance without the overall amount.
    settings.color_type = 3;
    settings.saturation = 40;
    settings.vibrance = 10;
    CRenderBridge::FillRegionParams(record, settings, DEVELOP_KIND_ALL);
    // The amount is still 50, so scaling by it would give 0.2 here. Vibrance 10 is likewise taken
    // in full: 6553.5, rounded to 6554.
    EXPECT_FLOAT_EQ(record.saturation, 0.4f);
    EXPECT_EQ(record.vibrance, 6554);
}

TEST_F(RenderBridgeTest, CurvesMixWithTheIdentityByTheAmountAndTheIdentityLineIsOff) {
    settings.flags = ADJUST_GROUP_CURVES;
    const double xs[] = {0.0, 0.5, 1.0}, ys[] = {0.0, 0.7, 1.0};
    ASSERT_TRUE(settings.curve_r.Create(xs, ys, 3));
    // The table is written directly, which makes the expected entries exact: entry 10 is 2560 +
    // 5000 = 7560, where the identity has 2560.
    for (int i = 0; i < kCurveTableSize; ++i) settings.curve_r_table[i] = std::min(65536, i * 256 + 5000);
    DEVELOP_PARAMS p;
    bridge.BuildDevelopParams(p, 10, 10, settings, 1.0, DEVELOP_BLOCK(), DEVELOP_KIND_ALL);
    EXPECT_EQ(p.curve_enabled[0], 0);  // (0,0)-(1,1): off although the group is on
    EXPECT_EQ(p.curve_enabled[1], 1);
    EXPECT_EQ(p.curve_lut[1][10], 10 * 256 + 5000);
    settings.amount = 50;
    DEVELOP_PARAMS half;
    bridge.BuildDevelopParams(half, 10, 10, settings, 1.0, DEVELOP_BLOCK(), DEVELOP_KIND_ALL);
    // Halfway between the identity's 2560 and the curve's 7560 is 5060, so only half of the 5000
    // offset remains.
    EXPECT_EQ(half.curve_lut[1][10], 10 * 256 + 2500);
}

TEST_F(RenderBridgeTest, BlackAndWhiteWithoutMixSetsOnlyTheFlag) {
    settings.flags = ADJUST_GROUP_COLOR;
    // Type 3 is black and white. No mix value is set, so the conversion is on while the mix stays
    // off.
    settings.color_type = 3;
    DEVELOP_PARAMS p;
    bridge.BuildDevelopParams(p, 10, 10, settings, 1.0, DEVELOP_BLOCK(), DEVELOP_KIND_ALL);
    EXPECT_EQ(p.bw_enabled, 1);
    EXPECT_EQ(p.bw_mix_enabled, 0);
}

TEST_F(RenderBridgeTest, FramingToolsHideTheVignettingUntilSwitchedOff) {
    settings.flags = ADJUST_GROUP_EFFECTS;
    settings.vignetting = -40;
    // 0 stands for no tool and gives the normal value first. Each tool is then on alone, so each
    // has to hide the vignetting by itself.
    for (int tool : {0, int(RENDER_TOOL_CROP), int(RENDER_TOOL_STRAIGHTEN), int(RENDER_TOOL_LENS)}) {
        if (tool) bridge.SetToolOn(tool, true);
        DEVELOP_PARAMS p;
        bridge.BuildDevelopParams(p, 10, 10, settings, 1.0, DEVELOP_BLOCK(), DEVELOP_KIND_ALL);
        if (tool) EXPECT_EQ(p.vignette_amount, 0.0f) << tool;
        else EXPECT_FLOAT_EQ(p.vignette_amount, -0.4f);
        if (tool) bridge.SetToolOn(tool, false);
    }
    // The last tool has been switched off by now, so the full -0.4 must be back.
    DEVELOP_PARAMS after;
    bridge.BuildDevelopParams(after, 10, 10, settings, 1.0, DEVELOP_BLOCK(), DEVELOP_KIND_ALL);
    EXPECT_FLOAT_EQ(after.vignette_amount, -0.4f);
}

TEST_F(RenderBridgeTest, EachMaskGivesTwoRecordsAndAHiddenMaskNone) {
    std::unique_ptr<CImageDataInfo> source(Gradient(40, 30));
    Render(*source, 1.0);
    ASSERT_EQ(renders.back().records.size(), 1u);
    EXPECT_EQ(renders.back().records[0].mask, nullptr);
    EXPECT_EQ(renders.back().records[0].invert, 1);

    auto region = Region(2, 3, 10, 8);
    // No mask has the number 0, so none counts as being edited and the records show the masks' own
    // values.
    bridge.SetMasks({Mask(1, true, region), Mask(2, false, Region(0, 0, 5, 5)), Mask(3, true, region)}, 0, true);
    Render(*source, 1.0);
    // Refers into the last element of renders; another render could move it, so none may run while
    // r is in use.
    const std::vector<REGION_PARAMS>& r = renders.back().records;
    ASSERT_EQ(r.size(), 7u);
    // Record 0 is the global one. The mask at list position i, from 0, has its foreground at 1 +
    // 2i and its background, inverted, at 2 + 2i, which makes 1 + 3 x 2 = 7 records. The hidden
    // mask keeps its places 3 and 4, so later masks do not shift, but they carry no region and no
    // exposure.
    struct Row {
        size_t index;
        bool masked;
        unsigned char invert;
        float exposure;
    } rows[] = {{1, true, 0, 1.0f}, {2, true, 1, -1.0f}, {3, false, 0, 0.0f},
                {4, false, 1, 0.0f}, {5, true, 0, 1.0f}, {6, true, 1, -1.0f}};
    for (const Row& row : rows) {
        EXPECT_EQ(r[row.index].mask != nullptr, row.masked) << row.index;
        EXPECT_EQ(r[row.index].invert, row.invert) << row.index;
        EXPECT_FLOAT_EQ(r[row.index].exposure, row.exposure) << row.index;
    }
}

TEST_F(RenderBridgeTest, WorkingValuesReplaceOnlyTheEffectBeingEdited) {
    std::unique_ptr<CImageDataInfo> source(Gradient(20, 20));
    working.exposure = 2.0f;
    // Number 4 with false selects the background of mask 4, so the working 2.0 takes the place of
    // its -1.0 while the foreground keeps 1.0.
    bridge.SetMasks({Mask(4, true, Region(0, 0, 8, 8))}, 4, false);  // background being edited
    Render(*source, 1.0);
    EXPECT_FLOAT_EQ(renders.back().records[1].exposure, 1.0f);
    EXPECT_FLOAT_EQ(renders.back().records[2].exposure, 2.0f);
}

TEST_F(RenderBridgeTest, BelowFullScaleMasksComeFromTheScaledCache) {
    std::unique_ptr<CImageDataInfo> source(Gradient(20, 20));
    auto region = Region(4, 4, 20, 20);
    bridge.SetMasks({Mask(1, true, region)}, 0, true);
    double half = 0.5;
    // Has to come before a render below full scale, which takes masks from this cache alone and
    // does not fill it. At 0.5 the 20 pixel wide region becomes 10 wide.
    bridge.UpdateScaledMaskCache(&half);
    Render(*source, 0.5);
    const CSelectedRegion* used = renders.back().records[1].mask;
    ASSERT_NE(used, nullptr);
    EXPECT_NE(used, region.get());
    EXPECT_EQ(used->mask.width, 10);
    // A cleared cache renders without the mask instead of reading freed memory.
    bridge.ClearScaledMaskCache();
    Render(*source, 0.5);
    EXPECT_EQ(renders.back().records[1].mask, nullptr);
}

TEST_F(RenderBridgeTest, ScaledCopiesAreMadeAgainOnlyForMasksWhoseRegionChanged) {
    std::unique_ptr<CImageDataInfo> source(Gradient(20, 20));
    auto first = Region(4, 4, 20, 20), second = Region(0, 0, 8, 8);
    double half = 0.5;
    // The build count is a running total over the whole test: 2 for both masks, still 2 after the
    // new list, 3 after one replaced region, and 5 when both are scaled again.
    bridge.SetMasks({Mask(1, true, first), Mask(2, true, second)}, 1, true);
    bridge.UpdateScaledMaskCache(&half);
    EXPECT_EQ(bridge.ScaledMaskBuildCount(), 2);
    // A new list with the same regions (a rename, a hidden mask, a new empty mask).
    MASK_ITEM hidden = Mask(2, false, second);
    // Mask 3 has no region and so nothing to scale. Mask 2 keeps its copy while hidden: when it is
    // shown again below, only mask 1 adds to the count.
    bridge.SetMasks({Mask(1, true, first), hidden, Mask(3, true, nullptr)}, 3, true);
    bridge.UpdateScaledMaskCache(&half);
    EXPECT_EQ(bridge.ScaledMaskBuildCount(), 2);
    // Mask 1 gets a new region: only its copy is made again.
    auto replaced = Region(0, 0, 12, 6);
    bridge.SetMasks({Mask(1, true, replaced), Mask(2, true, second)}, 1, true);
    bridge.UpdateScaledMaskCache(&half);
    EXPECT_EQ(bridge.ScaledMaskBuildCount(), 3);
    Render(*source, 0.5);
    ASSERT_NE(renders.back().records[1].mask, nullptr);
    EXPECT_EQ(renders.back().records[1].mask->mask.width, 6);
    // Another scale makes every copy again.
    double quarter = 0.25;
    bridge.UpdateScaledMaskCache(&quarter);
    EXPECT_EQ(bridge.ScaledMaskBuildCount(), 5);
}

TEST_F(RenderBridgeTest, ACopyOfAnOlderRegionIsNeverRendered) {
    std::unique_ptr<CImageDataInfo> source(Gradient(20, 20));
    double half = 0.5;
    bridge.SetMasks({Mask(1, true, Region(4, 4, 20, 20))}, 1, true);
    bridge.UpdateScaledMaskCache(&half);
    // The region changes and a render runs before the cache is brought up to date.
    bridge.SetMasks({Mask(1, true, Region(0, 0, 12, 6))}, 1, true);
    Render(*source, 0.5);
    // A copy for mask number 1 is still in the cache, so finding it by number alone would render
    // the old region. It must also match the current one.
    EXPECT_EQ(renders.back().records[1].mask, nullptr);
}

TEST_F(RenderBridgeTest, AReplacedRegionIsScaledAtOnceBelowFullZoomOnly) {
    bridge.SetMainWindowZoom(0.5);
    auto region = Region(0, 0, 12, 6);
    bridge.SetMasks({Mask(1, true, region)}, 1, true);
    // Below full zoom the copy is made here, not at the next update, so the count is 1 before any
    // update has run.
    bridge.ReplaceScaledMask(1, region);
    EXPECT_EQ(bridge.ScaledMaskBuildCount(), 1);
    // A null scale stands for the main window's zoom, here the same 0.5 the copy was made at.
    bridge.UpdateScaledMaskCache(nullptr);  // the render finds the copy made
    EXPECT_EQ(bridge.ScaledMaskBuildCount(), 1);
    bridge.SetMainWindowZoom(1.0);
    bridge.ReplaceScaledMask(1, region);  // at full zoom: the cache is only marked not valid
    EXPECT_EQ(bridge.ScaledMaskBuildCount(), 1);
    bridge.SetMainWindowZoom(0.5);
    bridge.UpdateScaledMaskCache(nullptr);
    // Region and zoom are the same as for the first copy, yet it is made again, because the
    // replacement at full zoom marked the cache as not valid.
    EXPECT_EQ(bridge.ScaledMaskBuildCount(), 2);
}

TEST_F(RenderBridgeTest, ClearingCachesDuringARenderLeavesItsMasksReadable) {
    std::unique_ptr<CImageDataInfo> source(Gradient(20, 20));
    // The region is passed as a temporary so that the test holds no share of it. A named variable
    // would keep it alive, and the test would pass whatever the bridge did.
    bridge.SetMasks({Mask(1, true, Region(4, 4, 20, 20))}, 0, true);
    during_render = [this] {
        bridge.ClearScaledMaskCache();
        bridge.SetMasks({}, 0, true);  // the only other owner of the full-size region
    };
    double half = 0.5;
    // Without this copy the record would have no mask, and the render would read nothing that
    // clearing the cache could free.
    bridge.UpdateScaledMaskCache(&half);
    Render(*source, 0.5);
    // At full scale the record uses the region itself, so this time emptying the mask list is what
    // could free it. In both renders the bridge has to keep its own share until the renderer
    // returns.
    during_render = [this] { bridge.SetMasks({}, 0, true); };
    bridge.SetMasks({Mask(1, true, Region(4, 4, 20, 20))}, 0, true);
    Render(*source, 1.0);
    EXPECT_EQ(renders.size(), 2u);  // ASan reports a read of a freed mask
}

TEST_F(RenderBridgeTest, DehazeMapsAreCachedByToneValuesAndImageGeneration) {
    std::unique_ptr<CImageDataInfo> full(Gradient(64, 48));
    settings.flags = ADJUST_GROUP_BASIC;
    settings.dehaze = 40;
    CImageDataInfo target(64, 48, 3, 2, IMAGE_STORAGE_BUFFER);

    const auto preview = [&] { bridge.RenderEditorImage(&target, full.get(), 1.0, 0, 0, full.get()); };
    preview();
    EXPECT_EQ(bridge.DehazeAnalysisCount(), 1);
    ASSERT_NE(renders.back().params.haze_factor, nullptr);

    // The steps build on each other and the counts are running totals. Amount and dehaze strength
    // reuse the map; exposure needs a new one. Pixels refilled in place cannot be told from the
    // address, so ImageChanged has to be called after such a change.
    struct Step {
        const char* what;
        std::function<void()> change;
        int analyses;
    } steps[] = {
        {"only the amount", [&] { settings.amount = 60; }, 1},
        {"only the dehaze strength", [&] { settings.dehaze = 80; }, 1},
        {"exposure", [&] { settings.exposure = 0.5f; }, 2},
        {"image refilled at the same address", [&] { bridge.ImageChanged(); }, 3},
    };
    for (const Step& step : steps) {
        step.change();
        preview();
        EXPECT_EQ(bridge.DehazeAnalysisCount(), step.analyses) << step.what;
    }

    // A caller's own record never uses the cache; no dehaze anywhere runs no analysis.
    DEVELOP_RENDER_OPTIONS options;
    options.full_image = full.get();
    // This is the bridge's own settings object, but passing it explicitly makes it a caller's
    // record, so the analysis runs again and the count goes from 3 to 4.
    bridge.ComputeDevelopImage(target, *full, &settings, nullptr, DEVELOP_KIND_ALL, &options, 1.0, 0, 0);
    EXPECT_EQ(bridge.DehazeAnalysisCount(), 4);
    settings.dehaze = 0;
    preview();
    EXPECT_EQ(bridge.DehazeAnalysisCount(), 4);
    EXPECT_EQ(renders.back().params.haze_factor, nullptr);
}

TEST_F(RenderBridgeTest, DehazeAnalysisOfALargeImageRunsAt800PixelsShortSide) {
    std::unique_ptr<CImageDataInfo> full(Gradient(4000, 3000));
    settings.flags = ADJUST_GROUP_BASIC;
    settings.dehaze = 20;
    // The image is passed as the full image as well, since the dehaze analysis works on that.
    Render(*full, 1.0, full.get());
    // The analysis goes through the same renderer as the real render, so there must be two
    // entries; with one, front and back would be the same render.
    ASSERT_GE(renders.size(), 2u);
    // Scaling the short side from 3000 to 800 takes the long one to 4000 x 800 / 3000 = 1066.7,
    // rounded to 1067.
    EXPECT_EQ(renders.front().width, 1067);  // the analysis render
    ASSERT_NE(renders.back().params.haze_factor, nullptr);
    EXPECT_EQ(renders.back().params.haze_factor->width, 1067);
    EXPECT_EQ(renders.back().params.haze_factor->height, 800);
}

}  // namespace
