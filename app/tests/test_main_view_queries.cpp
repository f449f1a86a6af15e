// The main image window's zoom reaches the render bridge, where it decides the size of
// the masks' scaled copies.
#include <gtest/gtest.h>

#include <memory>

#include "app/tests/main_view_fixture.h"
#include "imageview/image_wnd.h"

namespace {

using namespace LVCTRL;

std::shared_ptr<CSelectedRegion> FilledRegion(int x, int y, int width, int height) {
    auto region = std::make_shared<CSelectedRegion>();
    EXPECT_TRUE(region->Create(x, y, width, height));
    for (int row = 0; row < height; ++row) {
        auto* px = reinterpret_cast<uint16_t*>(region->mask.GetPixelPtr(0, row));
        for (int i = 0; i < width; ++i) px[i] = 65535;
    }
    return region;
}

MASK_ITEM MaskOver(std::shared_ptr<CSelectedRegion> region) {
    MASK_ITEM item;
    item.number = 1;
    item.shown = 1;
    item.region = region;
    item.preview_region = region;
    item.foreground = std::make_shared<RegionalAdjustments>();
    item.background = std::make_shared<RegionalAdjustments>();
    return item;
}

// The zoom the user picks in the main image window reaches the bridge, and a mask step
// then makes the mask's scaled copy at that zoom: the copy the window's frames use.
TEST(MainViewQueries, TheMainWindowsZoomSizesTheMasksScaledCopies) {
    MainViewOnBridge view_on;
    ASSERT_NO_FATAL_FAILURE(view_on.Show({900, 700}, {800, 600}, {1600, 1200}));
    CRenderBridge& bridge = view_on.bridge;
    const GlobalAdjustments& settings = view_on.settings;
    CImageWnd& view = *view_on.wnd.MainImageWnd();
    EXPECT_EQ(bridge.MainWindowZoom(), view.scale) << "the fitted photo's zoom";

    int quarter = -1;
    for (int i = 0; i < ImgView::kZoomStepCount; ++i)
        if (ImgView::ZoomStepScale(i) == 0.25) quarter = i;
    ASSERT_GE(quarter, 0);
    view.SetZoom(ImgView::ZOOM_STEP, &quarter, nullptr);
    ASSERT_EQ(view.scale, 0.25);
    EXPECT_EQ(bridge.MainWindowZoom(), 0.25);

    const auto region = FilledRegion(100, 200, 400, 320);
    bridge.SetMasks({MaskOver(region)}, 1, true);
    bridge.ReplaceScaledMask(1, region);  // what a mask step does
    EXPECT_EQ(bridge.ScaledMaskBuildCount(), 1) << "made by the step, at the window's zoom";
    CRenderBridge::REGION_ARRAY regions;
    bridge.BuildRegionParams(regions, settings, 0.25, DEVELOP_KIND_ALL, 0, 0, nullptr);
    ASSERT_EQ(regions.records.size(), 3u);
    for (int i : {1, 2}) {
        ASSERT_NE(regions.records[i].mask, nullptr) << "record " << i;
        EXPECT_EQ(regions.records[i].mask->mask.width, 100);
        EXPECT_EQ(regions.records[i].mask->mask.height, 80);
    }
    bridge.UpdateScaledMaskCache(nullptr);  // a render at the window's zoom finds the copy made
    EXPECT_EQ(bridge.ScaledMaskBuildCount(), 1);

    // Back to one to one: a mask step no longer scales anything.
    view.SetZoom(ImgView::ZOOM_ONE_TO_ONE, nullptr, nullptr);
    EXPECT_EQ(bridge.MainWindowZoom(), 1.0);
    bridge.ReplaceScaledMask(1, region);
    EXPECT_EQ(bridge.ScaledMaskBuildCount(), 1);
}

}  // namespace
