// The Details block's preview window: a new photo makes a display copy shown at 1:1,
// the same photo is only re-rendered, a closed photo leaves the window pointing at
// nothing, and a render request of a window without a render thread reaches the
// editor's render function.
#include <gtest/gtest.h>

#include <cstring>

#include "editor/panels/details_preview.h"
#include "editor/tests/fake_editor_host.h"
#include "imageview/image_wnd.h"
#include "platform/window/tests/window_test_util.h"
#include "ui/framework/d2d_window.h"

namespace {

class DetailsPreviewTest : public ::testing::Test {
protected:
    FakeEditorHost host;
    LVCTRL::CD2DBaseWnd top;
    CDetailsPreview preview;
    CImageDataInfo buffer;

    void SetUp() override {
        ASSERT_TRUE(top.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, 200, 200}, L"host", nullptr, 0));
        ASSERT_TRUE(preview.Create({10, 10, 171, 171}, &top, 1000, &host));
        wtest::Pump();
    }
    void TearDown() override {
        if (top.m_hWnd) top.DestroyWindow();
    }
    static std::shared_ptr<CImageDataInfo> Plain(int width, int height, uint8_t byte) {
        auto image = std::make_shared<CImageDataInfo>(width, height, 3, 2, IMAGE_STORAGE_BUFFER);
        if (image->IsValid(true)) std::memset(image->GetPixels(), byte, static_cast<size_t>(image->stride) * height);
        return image;
    }
};

TEST_F(DetailsPreviewTest, FollowsThePhoto) {
    preview.Follow(host.photo.get(), host.photo.get(), nullptr, buffer);
    ASSERT_EQ(preview.SourceImage(), host.photo.get());
    EXPECT_EQ(preview.DisplayImage(), &buffer);
    EXPECT_EQ(preview.ZoomMode(), LVCTRL::ImgView::ZOOM_ONE_TO_ONE);
    // Without tone tables the display copy is the photo itself.
    for (int y : {0, 100, 319})
        EXPECT_EQ(0, std::memcmp(buffer.GetPixels() + int64_t{y} * buffer.stride,
                                 host.photo->GetPixels() + int64_t{y} * host.photo->stride, 480 * 6))
            << y;
    // Another photo of another size: a new copy at 1:1.
    auto other = Plain(200, 150, 0x40);
    preview.Follow(other.get(), other.get(), nullptr, buffer);
    EXPECT_EQ(preview.SourceImage(), other.get());
    EXPECT_EQ(buffer.width, 200);
    EXPECT_EQ(buffer.GetPixels()[7], 0x40);
    EXPECT_EQ(preview.ZoomMode(), LVCTRL::ImgView::ZOOM_ONE_TO_ONE);
    // The same photo again is re-rendered, not copied.
    buffer.GetPixels()[7] = 0x11;
    preview.Follow(other.get(), other.get(), nullptr, buffer);
    EXPECT_EQ(buffer.GetPixels()[7], 0x11);
    // No photo: nothing is left pointing at the old one.
    preview.Follow(nullptr, nullptr, nullptr, buffer);
    EXPECT_EQ(preview.SourceImage(), nullptr);
    EXPECT_EQ(preview.DisplayImage(), nullptr);
}

TEST_F(DetailsPreviewTest, RenderRequestsReachTheEditorsRenderFunction) {
    CImageDataInfo destination(16, 16, 3, 2, IMAGE_STORAGE_BUFFER);
    ASSERT_TRUE(destination.IsValid(true));
    LVCTRL::NMIMGWNDRENDER request{};
    request.hdr.code = LVCTRL::IWN_RENDER;
    request.destination = &destination;
    request.source = host.photo.get();
    request.scale = 1.0;
    request.x = 5;
    request.y = 5;
    EXPECT_TRUE(preview.RenderRequest(reinterpret_cast<LPARAM>(&request), &host));
    EXPECT_EQ(host.editor_renders, 1);
    const auto* source_row = reinterpret_cast<const uint16_t*>(host.photo->GetPixels() + 5 * host.photo->stride);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(destination.GetPixels())[0], source_row[15]);
    NMHDR other{};
    other.code = LVCTRL::IWN_CLICK;
    EXPECT_FALSE(preview.RenderRequest(reinterpret_cast<LPARAM>(&other), &host));
    EXPECT_EQ(host.editor_renders, 1);
}

}  // namespace
