// The navigator panel: its small copy of the bound window's picture (reduced, made
// after the picture is still, at once on request), the outline of the visible part,
// presses and drags that move the bound window's view, and binding.
#include "imageview/navi_panel.h"
#include "imageview/tests/imgwnd_host.h"

namespace {

using namespace ivtest;
using namespace LVCTRL::ImgView;
using LVCTRL::CNaviPanel;

class NaviPanel : public Host {
protected:
    LVCTRL::CAccordionPanelHost accordion;
    CNaviPanel* navi = nullptr;  // owned by the accordion

    void SetUp() override {
        Open(1000, 800);
        wnd.MoveWindow(0, 0, 700, 800);
        wnd.navigator_notify = 1;
        ASSERT_TRUE(accordion.Create(700, 0, 300, &top, 9));
        navi = new CNaviPanel;
        ASSERT_EQ(accordion.AddPanel(&navi->body, L"Navigator", 0, navi), 0);
    }
    void TearDown() override {
        if (accordion.m_hWnd) accordion.DestroyWindow();
        Host::TearDown();
    }
    LVCTRL::CImageWnd& Preview() { return navi->body.preview; }
};

TEST_F(NaviPanel, TheCopyIsReducedAndMadeOnceThePictureIsStill) {
    EXPECT_EQ(navi->body.GetHeight(), 220);
    wtest::ManualTimerClock clock;
    const struct {
        const char* what;
        int w, h, copy_w, copy_h;
    } pictures[] = {{"tall picture: 200 high", 3000, 2000, 300, 200}, {"short picture: copied as it is", 300, 150, 300, 150}};
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.what);
        auto* picture = Image(p.w, p.h, 3, 2);
        navi->Bind(&wnd);
        const CImageDataInfo* before = Preview().GetDisplayImage();
        ASSERT_EQ(wnd.SetImage(picture, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(Preview().GetDisplayImage(), before) << "not before the picture has been still";
        clock.Advance(499);
        wtest::Pump();
        EXPECT_EQ(Preview().GetDisplayImage(), before);
        clock.Advance(1);
        wtest::Pump();
        const CImageDataInfo* copy = Preview().GetDisplayImage();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->width, p.copy_w);
        EXPECT_EQ(copy->height, p.copy_h);
        EXPECT_NE(copy, picture);
    }
    // Updates within 500 ms restart the wait; an immediate request does not wait.
    const CImageDataInfo* shown = Preview().GetDisplayImage();
    wnd.NotifyNavigatorCtrls(3);
    clock.Advance(300);
    wnd.NotifyNavigatorCtrls(3);
    clock.Advance(300);
    wtest::Pump();
    EXPECT_EQ(Preview().GetDisplayImage(), shown);
    wnd.NotifyNavigatorCtrls(1);
    EXPECT_NE(Preview().GetDisplayImage(), shown);

    wnd.ClearImage(1);
    EXPECT_EQ(Preview().GetDisplayImage(), nullptr) << "no picture, no copy";
}

TEST_F(NaviPanel, OutlineFollowsTheViewAndPressesMoveIt) {
    auto* picture = Image(4000, 3000, 3, 1);
    navi->Bind(&wnd);
    ASSERT_EQ(wnd.SetImage(picture, nullptr, nullptr, nullptr), 1);
    navi->Refresh();
    auto& tool = navi->rect_tool;
    LVCTRL::CImageWnd& preview = Preview();
    ASSERT_NE(preview.GetDisplayImage(), nullptr);

    // The whole picture in view: the outline frames the whole preview, presses do nothing.
    EXPECT_TRUE(tool.WholeVisible());
    EXPECT_FLOAT_EQ(tool.inner[0], float(preview.origin_x));
    EXPECT_FLOAT_EQ(tool.inner[2], float(preview.origin_x + preview.visible_width));
    EXPECT_FLOAT_EQ(tool.outer[0], tool.inner[0] - 1);
    QWidget* pw = preview.GetWidget();
    const QPoint far(preview.origin_x + preview.visible_width - 5, preview.origin_y + preview.visible_height - 5);
    const int sx = wnd.scroll_x, sy = wnd.scroll_y;
    wtest::Press(pw, far);
    wtest::Release(pw, far);
    EXPECT_EQ(wnd.scroll_x, sx);
    EXPECT_EQ(wnd.scroll_y, sy);

    // Zoomed in: the outline is the visible part; a press centres the view there.
    wnd.SetZoom(ZOOM_ONE_TO_ONE, nullptr, nullptr);
    EXPECT_NEAR(tool.fwidth, wnd.view_width / 4000.0, 1e-6);
    EXPECT_NEAR(tool.fx, wnd.view_x / 4000.0, 1e-6);
    EXPECT_NEAR(tool.inner[2] - tool.inner[0], preview.visible_width * wnd.view_width / 4000.0, 1.5);
    wtest::Press(pw, far);
    double ix, iy;
    preview.ClientToImage(far.x(), far.y(), &ix, &iy);
    const int want_x = int(std::lround(4000 * (ix / preview.image_width)));
    // The view is centred there as far as the scroll limits (a margin past the edge) allow.
    EXPECT_NEAR(wnd.center_x, std::min(want_x, int(4000 - wnd.view_width / 2)), 12);
    EXPECT_GT(wnd.center_x, 3500);
    // A drag follows the pointer.
    const QPoint mid(preview.origin_x + preview.visible_width / 2, preview.origin_y + preview.visible_height / 2);
    wtest::Move(pw, mid, Qt::LeftButton);
    wtest::Release(pw, mid);
    EXPECT_NEAR(wnd.center_x, 2000, 8);
    EXPECT_NEAR(wnd.center_y, 1500, 8);
}

TEST_F(NaviPanel, DestroyingTheBoundWindowUnbindsIt) {
    auto* picture = Image(400, 300, 3, 1);
    {
        LVCTRL::CImageWnd other;
        ASSERT_TRUE(other.Create({0, 0, 300, 300}, &top, 8));
        ASSERT_EQ(other.SetImage(picture, nullptr, nullptr, nullptr), 1);
        navi->Bind(&other);
        // Even while the window does not tell its controls anything.
        other.navigator_notify = 0;
        other.DestroyWindow();
        EXPECT_EQ(navi->imageWnd, nullptr);
    }
    // Later notices of other windows do not reach it.
    ASSERT_EQ(wnd.SetImage(picture, nullptr, nullptr, nullptr), 1);
    wnd.NotifyNavigatorCtrls(1);
    EXPECT_EQ(Preview().GetDisplayImage(), nullptr);

    // Disabled while a tool draws: the preview takes no input.
    navi->Bind(&wnd);
    wnd.NotifyNavigatorCtrls(5);
    EXPECT_FALSE(navi->body.IsWindowEnabled());
    wnd.NotifyNavigatorCtrls(6);
    EXPECT_TRUE(navi->body.IsWindowEnabled());
}

}  // namespace
