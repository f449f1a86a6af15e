// The colour picker and the colour slider: the colours they report are the image's own
// pixels under the pointer through the view's inverse at any zoom and scroll (not the
// colour on screen), the sample square and its mask, the modes the modifier keys choose,
// and the notices each gesture gives, recorded by a fake owner's callback.
#include <QKeyEvent>
#include <cmath>

#include "imageview/tests/imgwnd_host.h"
#include "imageview/tools/color_picker_tool.h"

namespace {

using namespace ivtest;
using LVCTRL::IMGWND_TOOL::CColorPicker;
using LVCTRL::IMGWND_TOOL::CColorSlider;
using LVCTRL::IMGWND_TOOL::PICKER_NOTICE;

// A distinct colour per pixel; 8-bit pixels are held B, G, R.
int Channel(int x, int y, int c) { return c == 2 ? x % 256 : c == 1 ? y % 256 : (x + 3 * y + 17) % 256; }

// What the owner's callback saw: the code and a copy of what lParam pointed to.
struct Notice {
    int code;
    int mode = -1, count = -1;
    double first[3][3] = {};  // the first sample's three forms
    int distance = 0;
    const void* value = nullptr;
};

class PickerHost : public Host {
protected:
    // Members: the window's tear-down detaches them.
    CColorPicker picker;
    CColorSlider slider;
    std::vector<Notice> notices;
    void SetUp() override {
        Open(400, 300);
        ASSERT_EQ(wnd.SetImage(Image(400, 300, 3, 1, Channel), nullptr, nullptr, nullptr), 1);
        wnd.SetZoom(LVCTRL::ImgView::ZOOM_ONE_TO_ONE, nullptr, nullptr);
    }
    void TearDown() override {
        wnd.RemoveAllTools();
        Host::TearDown();
    }
    // The host window as the tool's owner; its callback records every notice.
    void Own(LVCTRL::IImageWndTool& tool, bool is_picker) {
        tool.ownerWnd = &top;
        tool.noticeCallback = [this, is_picker](LVCTRL::IImageWndTool*, int code, LPARAM value) {
            Notice n{code};
            n.value = reinterpret_cast<const void*>(value);
            if (is_picker && value) {
                const auto* r = reinterpret_cast<const PICKER_NOTICE*>(value);
                n.mode = r->mode, n.count = r->count;
                for (int f = 0; f < 3 && r->count > 0; ++f)
                    for (int c = 0; c < 3; ++c) n.first[f][c] = r->colors[f][0][c];
            }
            if (!is_picker && code == LVCTRL::IMGWND_TOOL::COLOR_SLIDER_NOTICE_DRAG)
                n.distance = *reinterpret_cast<const int32_t*>(value);
            notices.push_back(n);
        };
        wnd.AddTool(&tool);
        notices.clear();
    }
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const Notice& n : notices) codes.push_back(n.code);
        return codes;
    }
    void Key(QEvent::Type type, int key, Qt::KeyboardModifiers mods) {
        QKeyEvent e(type, key, mods);
        QApplication::sendEvent(Widget(), &e);
    }
};

TEST_F(PickerHost, ReportsTheImagePixelUnderThePointerAtAnyZoomAndScroll) {
    Own(picker, true);
    // Clipping marks change what the screen shows, never what is picked.
    wnd.SetClippingDisplay(3);
    const struct {
        int step;  // -1: 1:1
        int scroll_x, scroll_y;
    } views[] = {{-1, 0, 0}, {7, 0, 0}, {7, 130, 95}, {9, 517, 301}, {12, 2000, 1500}};
    for (const auto& v : views) {
        if (v.step < 0) wnd.SetZoom(LVCTRL::ImgView::ZOOM_ONE_TO_ONE, nullptr, nullptr);
        else wnd.SetZoom(LVCTRL::ImgView::ZOOM_STEP, &v.step, nullptr);
        wnd.SetScroll(v.scroll_x, v.scroll_y);
        for (const QPoint p : {QPoint(0, 0), QPoint(17, 250), QPoint(399, 299), QPoint(233, 11)}) {
            notices.clear();
            wtest::Move(Widget(), p);
            double ix = 0, iy = 0;
            wnd.ClientToImage(p.x(), p.y(), &ix, &iy);
            const int x = int(std::floor(ix)), y = int(std::floor(iy));
            ASSERT_EQ(notices.size(), 1u) << v.step << " at " << p.x() << "," << p.y();
            EXPECT_EQ(notices[0].code, LVCTRL::IMGWND_TOOL::PICKER_NOTICE_HOVER);
            EXPECT_EQ(notices[0].count, 1);
            for (int c = 0; c < 3; ++c)
                EXPECT_DOUBLE_EQ(notices[0].first[0][c], Channel(x, y, 2 - c) * 257 / 65535.0)
                    << "step " << v.step << " client " << p.x() << "," << p.y() << " image " << x << "," << y;
        }
    }
}

TEST_F(PickerHost, SampleSquareIsClippedToTheImageAndSkipsMaskedPixels) {
    CImageDataInfo* mask = Image(400, 300, 1, 1, [](int x, int, int) { return x == 200 ? 0 : 255; });
    ASSERT_EQ(wnd.SetImage(wnd.display_image, nullptr, nullptr, mask), 1);
    wnd.SetZoom(LVCTRL::ImgView::ZOOM_ONE_TO_ONE, nullptr, nullptr);
    Own(picker, true);
    const struct {
        int radius;
        QPoint at;
        int count;
    } cases[] = {
        {0, {100, 100}, 1},  {1, {100, 100}, 9},   {5, {100, 100}, 121}, {9, {100, 100}, 121},  // radius capped at 5
        {1, {0, 0}, 4},      {5, {399, 299}, 36},  {-3, {50, 60}, 1},                           // clipped; negative: 0
        {2, {200, 100}, 20}, {0, {200, 100}, -1},                                                 // a masked column
    };
    for (const auto& c : cases) {
        notices.clear();
        picker.sample_radius = c.radius;
        wtest::Move(Widget(), c.at + QPoint(1, 0));
        wtest::Move(Widget(), c.at);
        const int got = notices.empty() ? -1 : notices.back().count;
        if (c.count < 0) EXPECT_TRUE(notices.empty() || notices.back().count == 0) << c.radius;
        else EXPECT_EQ(got, c.count) << "radius " << c.radius << " at " << c.at.x() << "," << c.at.y();
    }
}

TEST_F(PickerHost, GesturesGiveTheirNoticesAndAPressOffThePhotoStillEnds) {
    // A small photo in the middle of the window: around it lies the margin.
    ASSERT_EQ(wnd.SetImage(Image(100, 80, 3, 1, Channel), nullptr, nullptr, nullptr), 1);
    wnd.SetZoom(LVCTRL::ImgView::ZOOM_ONE_TO_ONE, nullptr, nullptr);
    Own(picker, true);
    const QPoint on(wnd.origin_x + 50, wnd.origin_y + 40), off(5, 5);
    using V = std::vector<int>;
    wtest::Move(Widget(), on);
    EXPECT_EQ(Codes(), V({102}));
    notices.clear();
    wtest::Press(Widget(), on);
    wtest::Move(Widget(), on + QPoint(3, 0), Qt::LeftButton);
    wtest::Move(Widget(), on + QPoint(6, 0), Qt::LeftButton);
    wtest::Release(Widget(), on + QPoint(6, 0));
    EXPECT_EQ(Codes(), V({103, 103, 103, 104}));  // no hover report while dragging
    EXPECT_EQ(notices.back().count, 0);
    notices.clear();
    wtest::Move(Widget(), off);
    wtest::Press(Widget(), off);
    wtest::Release(Widget(), off);
    EXPECT_EQ(Codes(), V({104}));
    notices.clear();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Widget(), &leave);
    EXPECT_EQ(Codes(), V({105}));
    EXPECT_EQ(notices.back().value, nullptr);
}

TEST_F(PickerHost, ModifierKeysChooseTheModeOnlyWhenAllowed) {
    Own(picker, true);
    const QPoint p(120, 80);
    const struct {
        int keys_flag, default_mode;
        Qt::KeyboardModifiers held;
        int mode;
    } cases[] = {
        {0, 1, Qt::ControlModifier, 1}, {0, 2, Qt::ShiftModifier, 2}, {0, 0, Qt::AltModifier, 0},
        {1, 2, Qt::NoModifier, 2},      {1, 2, Qt::ControlModifier, 0}, {1, 0, Qt::ShiftModifier, 1},
        {1, 0, Qt::AltModifier, 2},     {1, 1, Qt::ControlModifier | Qt::ShiftModifier, 0},
    };
    for (const auto& c : cases) {
        picker.keys_select_mode = c.keys_flag;
        picker.default_mode = picker.mode = c.default_mode;
        notices.clear();
        wtest::SendMouse(Widget(), QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, 10, c.held);
        EXPECT_EQ(picker.mode, c.mode) << c.keys_flag << " " << c.default_mode;
        ASSERT_FALSE(notices.empty());
        EXPECT_EQ(notices.back().mode, c.mode);
        wtest::SendMouse(Widget(), QEvent::MouseMove, p + QPoint(1, 0), Qt::NoButton, Qt::NoButton, 10);
    }
}

TEST_F(PickerHost, ModifierKeyWhileHoveringReportsAtOnce) {
    picker.keys_select_mode = 1;
    Own(picker, true);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(Widget(), &enter);
    wtest::Move(Widget(), {150, 90});
    wnd.SetFocus();
    notices.clear();
    // Without moving the pointer: a fresh hover report for each modifier key.
    Key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    Key(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(Codes(), std::vector<int>({102, 102}));
    // Other keys are left for other tools and give no report.
    notices.clear();
    Key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_TRUE(notices.empty());
}

TEST_F(PickerHost, ColourSliderSamplesAtThePressAndReportsTheVerticalDistance) {
    ASSERT_EQ(wnd.SetImage(Image(100, 80, 3, 1, Channel), Image(100, 80, 3, 1, Channel), nullptr, nullptr), 1);
    const int step = 7;  // 2:1
    wnd.SetZoom(LVCTRL::ImgView::ZOOM_STEP, &step, nullptr);
    Own(slider, false);
    const QPoint on(wnd.origin_x + 41, wnd.origin_y + 27);
    wtest::Move(Widget(), on);
    wtest::Press(Widget(), on);
    ASSERT_EQ(Codes(), std::vector<int>({102}));
    EXPECT_EQ(notices[0].value, &slider);
    double ix = 0, iy = 0;
    wnd.ClientToImage(on.x(), on.y(), &ix, &iy);
    EXPECT_EQ(slider.image_x, int(std::floor(ix)));
    EXPECT_EQ(slider.image_y, int(std::floor(iy)));
    EXPECT_DOUBLE_EQ(slider.color[0], Channel(slider.image_x, slider.image_y, 2) * 257 / 65535.0);
    EXPECT_EQ(slider.pressed, 1);
    EXPECT_EQ(CWnd::GetCapture(), &wnd);
    wtest::Move(Widget(), on + QPoint(0, -10), Qt::LeftButton);
    wtest::Move(Widget(), on + QPoint(4, 25), Qt::LeftButton);
    wtest::Release(Widget(), on + QPoint(4, 25));
    ASSERT_EQ(Codes(), std::vector<int>({102, 103, 103, 104}));
    EXPECT_EQ(notices[1].distance, 10);  // up is positive
    EXPECT_EQ(notices[2].distance, -25);
    EXPECT_EQ(slider.pressed, 0);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    // Off the photo: no sample, no capture, and the drag reports nothing.
    notices.clear();
    wtest::Move(Widget(), {2, 2});
    wtest::Press(Widget(), {2, 2});
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    wtest::Move(Widget(), {2, 40}, Qt::LeftButton);
    wtest::Release(Widget(), {2, 40});
    EXPECT_EQ(Codes(), std::vector<int>({104}));
}

}  // namespace
