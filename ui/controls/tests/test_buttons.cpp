// Push, image and colour buttons: what input makes a click (tables of input and the
// messages the parent gets), the drop-down protocol, focus hand-off, and how images and
// colours are drawn.
#include <QImage>
#include <functional>

#include "platform/window/menu.h"
#include "ui/controls/buttons.h"
#include "ui/controls/color_button.h"
#include "ui/controls/control_messages.h"
#include "ui/controls/image_button.h"
#include "ui/controls/tests/control_host.h"

namespace {

using namespace ctest;
using wtest::DoubleClickEvent;
using wtest::Move;
using wtest::Press;
using wtest::Release;

// The panel is the parent of both windows, so it hears the button's messages. The second child
// lies to the right of the button and gives a press somewhere else to start from.
class Buttons : public Host {
public:
    LVCTRL::CTextPushButton button;
    wtest::Recorder other{"other"};
    void SetUp() override {
        Open();
        ASSERT_TRUE(button.Create(L"Reset", {10, 10, 90, 34}, &panel, 2000));
        other.watch = {WM_NULL};  // only the panel's notifications are logged
        ASSERT_TRUE(other.CreateChild(&panel, {200, 10, 260, 34}, 7));
        Log().clear();
    }
    QWidget* B() { return button.GetWidget(); }
};

// The rows share one button and run in order. The checks after each row for a cleared pressed flag
// and no capture therefore also show that the next row starts from a button at rest.
TEST_F(Buttons, AClickIsAPressAndAReleaseOnTheButton) {
    struct Case {
        const char* name;
        std::function<void(Buttons&)> input;
        Seq messages;
    } cases[] = {
        {"click", [](Buttons& t) { Press(t.B(), {5, 5}); Release(t.B(), {5, 5}); }, {"COMMAND 2000 0"}},
        {"pressed, moved off and released outside",
         [](Buttons& t) {
             // The button is 80 wide (10 to 90), so x = 150 is well outside it. The release there
             // must end the press without a command.
             Press(t.B(), {5, 5});
             Move(t.B(), {150, 5}, Qt::LeftButton);
             Release(t.B(), {150, 5});
         },
         {}},
        {"pressed elsewhere, released over the button",
         [](Buttons& t) {
             // The button gets a release without having had the press, and that alone must not
             // count as a click.
             Press(t.other.GetWidget(), {5, 5});
             Release(t.B(), {5, 5});
         },
         {}},
        {"a double click is two clicks, one for each",
         [](Buttons& t) {
             Press(t.B(), {5, 5});
             Release(t.B(), {5, 5});
             // The second click arrives as a press and a double-click event, then one release. The
             // three together must give a single command, which makes two for the whole row and
             // not three.
             Press(t.B(), {5, 5}, Qt::LeftButton, 100);
             DoubleClickEvent(t.B(), {5, 5});
             Release(t.B(), {5, 5});
         },
         {"COMMAND 2000 0", "COMMAND 2000 0"}},
        {"a right press", [](Buttons& t) { Press(t.B(), {5, 5}, Qt::RightButton); Release(t.B(), {5, 5}, Qt::RightButton); },
         {"NOTIFY 2000 -5"}},
    };
    for (const Case& c : cases) {
        Log().clear();
        c.input(*this);
        EXPECT_EQ(Entries(), c.messages) << c.name;
        EXPECT_FALSE(button.pressed) << c.name;
        // A capture left behind would keep sending mouse input to the button after the click was
        // over.
        EXPECT_EQ(CWnd::GetCapture(), nullptr) << c.name;
    }
}

TEST_F(Buttons, TheFocusTargetTakesTheFocusAfterAClick) {
    wtest::Recorder target{"target"};
    ASSERT_TRUE(target.CreateChild(&panel, {300, 10, 320, 30}, 8));
    button.focus_target = &target;
    Press(B(), {5, 5});
    Release(B(), {5, 5});
    EXPECT_EQ(CWnd::GetFocus(), &target);
}

TEST_F(Buttons, ADropDownButtonWithoutItemsShowsNoMenuAndStillClicks) {
    LVCTRL::CPushButton drop;
    drop.drop_down = 1;
    ASSERT_TRUE(drop.Create(L"Presets", {10, 50, 120, 74}, &panel, 2001));
    Log().clear();
    // The handler below rewrites the last log entry. That works only because the message is on the
    // panel's watch list, so it has been logged by the time the handler runs.
    panel.watch.push_back(WM_LV_BUTTON_FILLMENU);
    int filled = 0;
    panel.on[WM_LV_BUTTON_FILLMENU] = [&](WPARAM, LPARAM lp) {
        ++filled;
        Log().back() = "FILLMENU " + std::to_string(reinterpret_cast<CMenu*>(lp)->GetMenuItemCount());
    };
    Press(drop.GetWidget(), {5, 5});
    Release(drop.GetWidget(), {5, 5});
    // The panel is asked to fill the menu and adds nothing, so the count is 0. The empty menu must
    // not swallow the click: the command still follows.
    EXPECT_EQ(Entries(), (Seq{"FILLMENU 0", "COMMAND 2001 0"}));
    int margins[2];
    drop.GetHorzTextMargins(margins, GetThemeFontSet(96, 96));
    EXPECT_EQ(margins[0], 8);
    // A drop-down button keeps 4 more on the right than on the left: 8 and 12 at 96 DPI.
    EXPECT_EQ(margins[1], 8 + 4);
}

// grab() paints the widget into a pixmap at once, so pixels can be read without waiting for a
// paint event.
QImage Shot(CWnd& w) { return w.GetWidget()->grab().toImage(); }

// An image of one 96-DPI step, filled with a colour.
std::unique_ptr<LVCTRL::CDpiAwareImage> SolidImage(int side, QRgb color) {
    auto image = std::make_unique<LVCTRL::CDpiAwareImage>();
    auto step = std::make_unique<LVCTRL::__DPIAWAREBITMAP>();
    // The format stores blue, green, red, alpha in memory, which is how a QRgb lies there on a
    // little-endian machine, so colours can be written as whole values. It is premultiplied, which
    // makes no difference for the opaque colours used here.
    EXPECT_EQ(step->bitmap.Create(side, side, GUID_WICPixelFormat32bppPBGRA), S_OK);
    std::shared_ptr<platform::imaging::BitmapLock> lock;
    EXPECT_EQ(step->bitmap->Lock(nullptr, platform::imaging::kLockWrite, &lock), S_OK);
    // Rows are stepped by the stride in bytes, since a row may be longer than side * 4.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) reinterpret_cast<QRgb*>(lock->Data() + y * lock->Stride())[x] = color;
    // The write lock is given up before the step goes to the image, so that drawing does not meet
    // a bitmap still locked.
    lock.reset();
    image->entries[96] = std::move(step);
    return image;
}

using ImageButtons = Host;

TEST_F(ImageButtons, AnImageIsDrawnCentredAtItsSizeForTheDpi) {
    // 16 pixels at 96 DPI become 16 * 144 / 96 = 24 here. Centred in 30, that leaves (30 - 24) / 2
    // = 3 on each side, so the image covers pixels 3 to 26 and the checks sit just inside and just
    // outside that edge.
    Open(144);
    const auto red = SolidImage(16, 0xFFFF0000), green = SolidImage(16, 0xFF00FF00);
    LVCTRL::CImagePushButton button;
    ASSERT_TRUE(button.Create(L"no_such_image", {0, 0, 30, 30}, &panel, 2000));
    EXPECT_EQ(button.normal_image, nullptr);  // missing images draw nothing
    // The button gets plain pointers. The images are declared before it, so they outlive it.
    button.normal_image = red.get();
    button.hot_image = green.get();
    QImage image = Shot(button);
    EXPECT_EQ(image.pixel(3, 3), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(26, 26), 0xFFFF0000u);
    EXPECT_NE(image.pixel(2, 2), 0xFFFF0000u);
    EXPECT_NE(image.pixel(27, 27), 0xFFFF0000u);
    button.forced_hot = 1;
    EXPECT_EQ(Shot(button).pixel(15, 15), 0xFF00FF00u);
    // Cleared again, so that the next check rests on the pointer's position alone.
    button.forced_hot = 0;
    Move(button.GetWidget(), {15, 15});
    EXPECT_EQ(Shot(button).pixel(15, 15), 0xFF00FF00u);  // hot under the pointer
}

using ColorButtons = Host;

TEST_F(ColorButtons, SwatchesSplitsAndTransparency) {
    Open();
    LVCTRL::CColorButton swatch;
    ASSERT_TRUE(swatch.Create({0, 0, 23, 20}, &panel, 2000, nullptr));
    Log().clear();
    // RGB(255, 0, 0) is 0x000000FF with red in the low byte, while the fields hold ARGB. Red moves
    // up, alpha becomes FF, and the previous colour is set along with the current one.
    swatch.SetColor(RGB(255, 0, 0));
    EXPECT_EQ(swatch.color, 0xFFFF0000u);
    EXPECT_EQ(swatch.previous_color, 0xFFFF0000u);
    QImage image = Shot(swatch);
    EXPECT_EQ(image.pixel(11, 10), 0xFFFF0000u);
    // The frame: the inverse of the parent's colour, theme colour 12 for a parent that is
    // no framework window.
    const D2D1_COLOR_F c12 = GetThemeColorTable().data[12];
    EXPECT_EQ(QColor(image.pixel(0, 10)), QColor::fromRgbF(1 - c12.r, 1 - c12.g, 1 - c12.b));

    // Split mode 1: colour left, previous right; the right part one pixel wider (21 inside).
    swatch.split_mode = 1;
    // SetColor left both colours equal, so the previous one is set by hand. The frame takes one
    // pixel of the 23 on each side, which leaves columns 1 to 21: 1 to 10 show the colour and 11
    // to 21 the previous one.
    swatch.previous_color = 0xFF0000FF;
    image = Shot(swatch);
    EXPECT_EQ(image.pixel(1, 10), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(11, 10), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(21, 10), 0xFF0000FFu);

    // Half-transparent red over the checkerboard: two shades; opaque red: one.
    swatch.split_mode = 0;
    // Written to the field directly, because SetColor with an RGB value gives an opaque colour.
    swatch.color = 0x80FF0000;
    image = Shot(swatch);
    // Columns 2 and 6 of the same row fall on squares of different shade, so the pattern shows
    // through only where the colour is not opaque.
    EXPECT_NE(image.pixel(2, 2), image.pixel(6, 2));
    EXPECT_GT(qRed(image.pixel(2, 2)), qGreen(image.pixel(2, 2)));
    swatch.SetColor(RGB(255, 0, 0));
    image = Shot(swatch);
    EXPECT_EQ(image.pixel(2, 2), image.pixel(6, 2));
    // A plain button's click.
    Press(swatch.GetWidget(), {5, 5});
    Release(swatch.GetWidget(), {5, 5});
    // The log was last cleared before the first SetColor, so this also shows that setting colours
    // and painting send the panel nothing.
    EXPECT_EQ(Entries(), Seq{"COMMAND 2000 0"});
}

}  // namespace
