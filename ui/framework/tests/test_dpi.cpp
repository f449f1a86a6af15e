// DPI: windows and dialogs that move between simulated screens of different DPI and
// profile, track sizes, placement from a saved size; images of every DPI step, and
// images drawn through the display chain in the monitor's colours.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/d2d_renderer.h"
#include "platform/window/monitors.h"
#include "platform/window/resource_folder.h"
#include "platform/window/ui_loop.h"
#include "ui/framework/base_wnd.h"
#include "ui/framework/d2d_window.h"
#include "ui/framework/dpi_images.h"

namespace {

using LVCTRL::CBaseWnd;

class Panel : public CBaseWnd {
public:
    int layouts = 0, context_changes = 0;
    ThemeFontSet* layout_set = nullptr;
    void LayoutChildren(int, int, ThemeFontSet* fs) override {
        ++layouts;
        layout_set = fs;
    }
    const ImageProcess::ColorProfile::Profile* last_profile = nullptr;
    void OnDpiContextChanged(const ImageProcess::ColorProfile::Profile* profile, LVCTRL::WND_DPI_CONTEXT*) override {
        ++context_changes;
        last_profile = profile;
    }
};

struct Screens : ::testing::Test {
    void SetUp() override {
        platform::window::SetSimulatedMonitors({
            {{0, 0, 1280, 740}, {0, 0, 1280, 700}, 96, L"left", {}, true},
            {{1280, 0, 3840, 1440}, {1280, 0, 3840, 1400}, 144, L"right", {}, false},
            {{3840, 0, 6400, 1440}, {3840, 0, 6400, 1400}, 144, L"far",
             ImageProcess::ColorProfile::GetBuiltinProfileBytes(ImageProcess::ColorProfile::BUILTIN_PROFILE_ADOBERGB),
             false},
        });
    }
    void TearDown() override { platform::window::SetSimulatedMonitors({}); }
    static void Pump() {
        for (int i = 0; i < 5; ++i) platform::window::PumpMessages();
    }
};

TEST_F(Screens, AWindowMovedToAnotherDpiRescalesItsTree) {
    Panel top, child;
    ASSERT_TRUE(top.CreateWnd(WS_POPUP | WS_VISIBLE, {100, 100, 500, 400}, L"", nullptr, 0));
    ASSERT_TRUE(child.CreateWnd(WS_CHILD | WS_VISIBLE, {0, 0, 50, 50}, L"", &top, 1));
    EXPECT_EQ(top.own_context.dpi_x, 96u);
    Pump();
    top.context_changes = child.context_changes = 0;
    top.layouts = 0;
    top.MoveWindow(1400, 100, 400, 300);
    Pump();
    EXPECT_EQ(top.own_context.dpi_x, 144u);
    EXPECT_EQ(top.own_context.font_set, GetThemeFontSet(144, 144));
    EXPECT_EQ(child.ContextInUse()->font_set, GetThemeFontSet(144, 144));
    RECT r{};
    top.GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, 600);  // the suggested size at the new DPI
    EXPECT_EQ(r.bottom - r.top, 450);
    EXPECT_GE(top.layouts, 1);
    EXPECT_EQ(top.layout_set, GetThemeFontSet(144, 144));
    EXPECT_EQ(top.context_changes, 1);  // the monitor changed: the tree hears of it
    EXPECT_EQ(child.context_changes, 1);
    // Another monitor of the same DPI: new colours and profile, the same fonts.
    top.MoveWindow(4000, 100, 600, 450);
    Pump();
    EXPECT_EQ(top.own_context.font_set, GetThemeFontSet(144, 144));
    EXPECT_STREQ(top.own_context.monitor_info->profile.Name(), "Adobe RGB (1998)");
    EXPECT_EQ(top.last_profile, &top.own_context.monitor_info->profile);  // handed to the windows
    EXPECT_NE(top.own_context.monitor_info->colors.data[3].g, GetThemeColorTable().data[3].g);
    EXPECT_EQ(child.context_changes, 2);
    // The DPI it already has changes nothing.
    EXPECT_EQ(top.SendMessage(WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&r)), 1);
    top.DestroyWindow();
}

TEST_F(Screens, TrackSizesScaleWithTheDpi) {
    Panel top;
    top.min_track[0] = 100;
    top.min_track[1] = 50;
    top.max_track[0] = 400;
    ASSERT_TRUE(top.CreateWnd(WS_POPUP, {1400, 100, 1800, 400}, L"", nullptr, 0));
    EXPECT_EQ(top.own_context.dpi_x, 144u);  // the monitor of its birth
    MINMAXINFO info{};
    top.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 150);
    EXPECT_EQ(info.ptMinTrackSize.y, 75);
    EXPECT_EQ(info.ptMaxTrackSize.x, 600);
    EXPECT_EQ(info.ptMaxTrackSize.y, 0x7FFFFFFF);
    top.DestroyWindow();
}

TEST_F(Screens, ASizableWindowStaysWithinItsTrackSizesAtEveryDpi) {
    Panel top;
    top.min_track[0] = 300;
    top.min_track[1] = 200;
    ASSERT_TRUE(top.CreateWnd(WS_POPUP | WS_THICKFRAME | WS_VISIBLE, {100, 100, 200, 200}, L"", nullptr, 0));
    const auto size = [&top] {
        RECT r{};
        top.GetWindowRect(&r);
        return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
    };
    EXPECT_EQ(size(), "300x200");
    top.MoveWindow(1400, 100, 310, 210);
    Pump();
    EXPECT_EQ(size(), "465x315");  // the suggested size at 144 DPI
    top.MoveWindow(1400, 100, 100, 100);
    EXPECT_EQ(size(), "450x300");
    top.DestroyWindow();
}

class Dialog : public LVCTRL::CBaseDialog {
public:
    Dialog() : CBaseDialog(1000, nullptr) {}
};

TEST_F(Screens, DialogsPlaceThemselvesFromTheirSavedSize) {
    Panel owner;
    ASSERT_TRUE(owner.CreateWnd(WS_POPUP | WS_VISIBLE, {1400, 100, 3700, 1300}, L"", nullptr, 0));
    platform::window::SetMainWindow(&owner);
    Dialog fresh;
    ASSERT_TRUE(fresh.Create(1000, &owner));
    RECT before{}, after{};
    fresh.GetWindowRect(&before);
    EXPECT_FALSE(fresh.ShowWithSavedSize());  // nothing saved: the size stays
    fresh.GetWindowRect(&after);
    EXPECT_TRUE(EqualRect(before, after));
    fresh.DestroyWindow();

    // 800 x 600 at 144 DPI is 1200 x 900, cut to a 1400-high work area... on a 700-high one:
    platform::window::SetSimulatedMonitors({{{0, 0, 1280, 740}, {0, 0, 1280, 700}, 144, L"small", {}, true}});
    Panel small_owner;
    ASSERT_TRUE(small_owner.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, 1280, 700}, L"", nullptr, 0));
    Dialog placed;
    ASSERT_TRUE(placed.Create(1000, &small_owner));
    placed.saved_width = 800;
    placed.saved_height = 600;
    EXPECT_TRUE(placed.ShowWithSavedSize());
    RECT r{};
    placed.GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, 1200);
    EXPECT_EQ(r.bottom - r.top, 700);
    EXPECT_EQ(r.left, 40);  // centred on the owner
    // Moving it records the normal size in 96-DPI pixels.
    placed.MoveWindow(10, 0, 600, 300);
    EXPECT_EQ(placed.saved_width, 400);
    EXPECT_EQ(placed.saved_height, 200);
    placed.DestroyWindow();
    small_owner.DestroyWindow();
    platform::window::SetMainWindow(nullptr);
    owner.DestroyWindow();
}

struct Images : ::testing::Test {
    QTemporaryDir folder;
    void SetUp() override {
        platform::window::SetResourceFolder(folder.path().toStdWString());
        LVCTRL::IconImageMap().clear();
    }
    void TearDown() override {
        platform::window::SetResourceFolder(L"");
        LVCTRL::IconImageMap().clear();
    }
    void Write(const QString& name, int size, QColor color) {
        QImage img(size, size, QImage::Format_ARGB32);
        img.fill(color);
        ASSERT_TRUE(img.save(folder.filePath(name), "PNG"));
    }
};

TEST_F(Images, StepsAreFoundForTheNearestLowerDpi) {
    Write("icon_btn_ok[96].png", 16, Qt::red);
    Write("icon_btn_ok[192].png", 32, QColor(0, 0, 255, 128));
    Write("icon_btn_ok_hot[96].png", 16, Qt::green);
    LVCTRL::CDpiAwareImage* image = GetIconImage(L"btn_ok");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->entries.size(), 2u);
    // Only the step in use is decoded: the larger one waits until asked for.
    EXPECT_EQ(image->entries.at(192), nullptr);
    const LVCTRL::__DPIAWAREBITMAP* small = image->GetForDpi(144);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small, image->entries.at(96).get());
    const LVCTRL::__DPIAWAREBITMAP* big = image->GetForDpi(240);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big, image->entries.at(192).get());
    EXPECT_EQ(image->GetForDpi(72), small);
    EXPECT_EQ(GetIconImage(L"BTN_OK"), image);  // cached without case
    // The pixels are premultiplied, and GDI+ sees them as such.
    EXPECT_EQ(big->bitmap.Get()->Width(), 32u);
    EXPECT_NEAR(big->lock.data[0], 128, 1);  // blue 255 at alpha 128
    Gdiplus::Color c;
    big->gdiplus->GetPixel(0, 0, &c);
    EXPECT_NEAR(c.GetB(), 255, 1);
    LVCTRL::CDpiAwareImage *normal = nullptr, *hover = nullptr;
    LoadButtonImages(L"ok", &normal, &hover);
    EXPECT_EQ(normal, image);
    ASSERT_NE(hover, nullptr);
    EXPECT_EQ(LoadCheckButtonImages(L"ok"), hover);  // no "_chk": the hover image
    EXPECT_EQ(GetIconImage(L"missing"), nullptr);
    EXPECT_EQ(LVCTRL::IconImageMap().count(L"icon_missing"), 0u);
    // A step whose file cannot be read leaves the set when first asked for; the
    // next lower one serves. Without a readable smallest step there is no image.
    Write("icon_btn_damaged[96].png", 16, Qt::red);
    QFile damaged(folder.filePath("icon_btn_damaged[144].png"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a picture");
    damaged.close();
    LVCTRL::CDpiAwareImage* partly = GetIconImage(L"btn_damaged");
    ASSERT_NE(partly, nullptr);
    EXPECT_EQ(partly->GetForDpi(144), partly->entries.at(96).get());
    EXPECT_FALSE(partly->HasStep(144));
    QFile::copy(folder.filePath("icon_btn_damaged[144].png"), folder.filePath("icon_btn_unreadable[96].png"));
    EXPECT_EQ(GetIconImage(L"btn_unreadable"), nullptr);
}

TEST_F(Images, BitmapResourcesLoadBottomRowFirst) {
    QImage bmp(3, 2, QImage::Format_RGB888);
    bmp.setPixelColor(0, 0, QColor(10, 20, 30));  // top-left
    bmp.setPixelColor(0, 1, QColor(40, 50, 60));  // bottom-left
    ASSERT_TRUE(bmp.save(folder.filePath("bitmap_3003.bmp"), "BMP"));
    CImageDataInfo image;
    ASSERT_TRUE(LoadImageFromBitmapResource(image, nullptr, 3003));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.channels, 3);
    const unsigned char* first = image.GetPixelPtr(0, 0);
    EXPECT_EQ(first[0], 60);  // blue of the bottom row
    EXPECT_EQ(first[2], 40);
    EXPECT_FALSE(LoadImageFromBitmapResource(image, nullptr, 9999));
}

namespace cp = ImageProcess::ColorProfile;
using ImageProcess::D2D::BitmapRenderer;
using ImageProcess::D2D::WICBitmapRenderer;

// Draws an icon at (2, 2) and a 16-bit image at (20, 2), each through its renderer,
// made on the window's device and pointed at the monitor's profile.
class ImageWnd : public LVCTRL::CD2DBaseWnd {
public:
    LVCTRL::__DPIAWAREBITMAP* icon = nullptr;
    std::shared_ptr<platform::display::Bitmap> photo;
    const CWICColorContext* photo_profile = nullptr;
    WICBitmapRenderer icon_renderer;
    BitmapRenderer photo_renderer;
    int binds = 0;

    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* fs,
                  const ThemeColorTable* colors) override {
        CD2DBaseWnd::OnRender(dc, cx, cy, update, fs, colors);
        if (icon_renderer.GetDeviceContext() != effect_context) {
            ++binds;
            ASSERT_EQ(icon_renderer.SetDeviceContext(effect_context), S_OK);
            ASSERT_EQ(photo_renderer.SetDeviceContext(effect_context), S_OK);
        }
        const CWICColorContext* monitor = &GetWndDpiContext(this)->monitor_info->color_context;
        icon_renderer.SetColorContexts(monitor, nullptr);
        ASSERT_EQ(icon_renderer.SetBitmap(icon->bitmap.Get()), S_OK);
        dc->DrawImage(*icon_renderer.GetOutput(), {2, 2});
        photo_renderer.SetColorContexts(monitor, photo_profile);
        photo_renderer.SetBitmap(photo);
        dc->DrawImage(*photo_renderer.GetOutput(), {20, 2});
    }
};

// The 8-bit colour the colour layer makes of a 16-bit ProPhoto colour on a monitor.
QColor Expected(const uint16_t rgb[3], const cp::Profile& monitor) {
    uint16_t bgr[3] = {rgb[2], rgb[1], rgb[0]};
    cp::TransformPixels(cp::GetTransformSet(cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_PROPHOTO), monitor),
                        cp::COLOR_LAYOUT_BGR16, bgr, bgr, 1, 1, 6);
    return QColor(bgr[2] >> 8, bgr[1] >> 8, bgr[0] >> 8);
}

bool Near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
           std::abs(a.blue() - b.blue()) <= 1;
}

// Images reach a Direct2D window through the display chain: an icon from the
// resources and a 16-bit wide-gamut image, both converted to the monitor's profile.
TEST_F(Images, IconsAndWideGamutPhotosDrawThroughTheChainInTheMonitorsColours) {
    Write("icon_dot[96].png", 12, Qt::red);
    const uint16_t green[3] = {12000, 40000, 9000};  // ProPhoto R, G, B
    struct Case {
        const char* what;
        std::vector<uint8_t> icc;  // the monitor's profile (none: sRGB)
        int monitor_profile;
    } cases[] = {{"sRGB monitor", {}, cp::BUILTIN_PROFILE_SRGB},
                 {"Display P3 monitor", cp::GetBuiltinProfileBytes(cp::BUILTIN_PROFILE_DISPLAYP3),
                  cp::BUILTIN_PROFILE_DISPLAYP3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::window::SetSimulatedMonitors({{{0, 0, 800, 600}, {0, 0, 800, 560}, 96, L"one", c.icc, true}});
        ImageWnd w;
        w.icon = GetIconImage(L"dot")->GetForDpi(96);
        w.photo = std::make_shared<platform::display::Bitmap>(10, 10, platform::display::BitmapFormat::PRGBA16);
        for (int y = 0; y < 10; ++y) {
            auto* p = reinterpret_cast<uint16_t*>(w.photo->Row(y));
            for (int x = 0; x < 10; ++x, p += 4) p[0] = green[0], p[1] = green[1], p[2] = green[2], p[3] = 65535;
        }
        w.photo_profile = &cp::GetBuiltinColorContext(cp::BUILTIN_PROFILE_PROPHOTO);
        ASSERT_TRUE(w.CreateWnd(WS_POPUP, {0, 0, 40, 20}, L"", nullptr, 0));
        const QImage shot = w.GetWidget()->grab().toImage();
        const cp::Profile& monitor = cp::GetBuiltinProfile(c.monitor_profile);
        uint16_t srgb_red[3] = {0, 0, 65535};  // B, G, R
        cp::TransformPixels(cp::GetTransformSet(cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_SRGB), monitor),
                            cp::COLOR_LAYOUT_BGR16, srgb_red, srgb_red, 1, 1, 6);
        EXPECT_TRUE(Near(shot.pixelColor(5, 5), QColor(srgb_red[2] >> 8, srgb_red[1] >> 8, srgb_red[0] >> 8)))
            << shot.pixelColor(5, 5).name().toStdString();
        EXPECT_EQ(shot.pixelColor(1, 1), QColor(20, 20, 20)) << "the background around the icon";
        EXPECT_TRUE(Near(shot.pixelColor(25, 8), Expected(green, monitor)))
            << shot.pixelColor(25, 8).name().toStdString() << " " << Expected(green, monitor).name().toStdString();
        EXPECT_EQ(w.binds, 1);
        w.DestroyWindow();
        EXPECT_EQ(w.effect_context, nullptr) << "released with the window's resources";
    }
    platform::window::SetSimulatedMonitors({});
}

}  // namespace
