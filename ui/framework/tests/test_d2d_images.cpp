// Images reach a Direct2D window through the display chain: an icon from the
// resources through an imaging-layer renderer, and a 16-bit wide-gamut image through
// a bitmap renderer, both converted to the monitor's profile on the way.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/d2d_renderer.h"
#include "platform/window/monitors.h"
#include "platform/window/ui_loop.h"
#include "ui/framework/app_services.h"
#include "ui/framework/d2d_window.h"
#include "ui/framework/dpi_images.h"

namespace {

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
    // The renderers are members so that they outlive a single paint and are bound again only when
    // the window's effect context changes.
    WICBitmapRenderer icon_renderer;
    BitmapRenderer photo_renderer;
    int binds = 0;

    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* fs,
                  const ThemeColorTable* colors) override {
        CD2DBaseWnd::OnRender(dc, cx, cy, update, fs, colors);
        // True on the first paint and again if the window has got another context; binds counts
        // these. A failed ASSERT in here leaves only OnRender, not the test that caused the paint.
        if (icon_renderer.GetDeviceContext() != effect_context) {
            ++binds;
            ASSERT_EQ(icon_renderer.SetDeviceContext(effect_context), S_OK);
            ASSERT_EQ(photo_renderer.SetDeviceContext(effect_context), S_OK);
        }
        const CWICColorContext* monitor = &GetWndDpiContext(this)->monitor_info->color_context;
        // No source profile is given for the icon; the test expects it to be treated as sRGB.
        icon_renderer.SetColorContexts(monitor, nullptr);
        ASSERT_EQ(icon_renderer.SetBitmap(icon->bitmap.Get()), S_OK);
        dc->DrawImage(*icon_renderer.GetOutput(), {2, 2});
        photo_renderer.SetColorContexts(monitor, photo_profile);
        photo_renderer.SetBitmap(photo);
        dc->DrawImage(*photo_renderer.GetOutput(), {20, 2});
    }
};

// The resource folder, the icon map and the simulated monitors outlive a test, so they are reset
// here. The map is cleared on both sides, or an icon cached from one folder could turn up in a
// test that uses another.
struct D2DImages : ::testing::Test {
    QTemporaryDir folder;
    void SetUp() override {
        LVCTRL::SetResourceFolder(folder.path().toStdWString());
        LVCTRL::IconImageMap().clear();
    }
    void TearDown() override {
        LVCTRL::SetResourceFolder(L"");
        LVCTRL::IconImageMap().clear();
        platform::window::SetSimulatedMonitors({});
    }
};

// The 8-bit colour the colour layer makes of a 16-bit ProPhoto colour on a monitor.
QColor Expected(const uint16_t rgb[3], const cp::Profile& monitor) {
    // The layout wants blue first, so the channels are swapped on the way in and back on the way
    // out. One pixel is converted in place; its three 16-bit channels take 6 bytes.
    uint16_t bgr[3] = {rgb[2], rgb[1], rgb[0]};
    cp::TransformPixels(cp::GetTransformSet(cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_PROPHOTO), monitor),
                        cp::COLOR_LAYOUT_BGR16, bgr, bgr, 1, 1, 6);
    return QColor(bgr[2] >> 8, bgr[1] >> 8, bgr[0] >> 8);
}

// Taking the high byte cuts off instead of rounding, so a correct result can differ by one in a
// channel.
bool Near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
           std::abs(a.blue() - b.blue()) <= 1;
}

TEST_F(D2DImages, IconsAndWideGamutPhotosDrawInTheMonitorsColours) {
    QImage png(12, 12, QImage::Format_ARGB32);
    png.fill(QColor(255, 0, 0));
    // The name and the DPI are part of the file name: this file is what GetIconImage(L"dot") and
    // GetForDpi(96) lead to below.
    ASSERT_TRUE(png.save(folder.filePath("icon_dot[96].png"), "PNG"));
    const uint16_t green[3] = {12000, 40000, 9000};  // ProPhoto R, G, B
    // The sRGB case has no profile bytes and so uses the fallback. The Display P3 case shows that
    // the conversion really follows the monitor, since the same sources must give other numbers
    // there.
    struct Case {
        const char* what;
        std::vector<uint8_t> icc;  // the monitor's profile (none: sRGB)
        int monitor_profile;
    } cases[] = {{"sRGB monitor", {}, cp::BUILTIN_PROFILE_SRGB},
                 {"Display P3 monitor", cp::GetBuiltinProfileBytes(cp::BUILTIN_PROFILE_DISPLAYP3),
                  cp::BUILTIN_PROFILE_DISPLAYP3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before the window is created, because the window takes its colour context from
        // the monitor's record.
        platform::window::SetSimulatedMonitors({{{0, 0, 800, 600}, {0, 0, 800, 560}, 96, L"one", c.icc, true}});
        ImageWnd w;
        w.icon = GetIconImage(L"dot")->GetForDpi(96);
        w.photo = std::make_shared<platform::display::Bitmap>(10, 10, platform::display::BitmapFormat::PRGBA16);
        for (int y = 0; y < 10; ++y) {
            auto* p = reinterpret_cast<uint16_t*>(w.photo->Row(y));
            // Alpha is full, so the premultiplied values equal the plain colour.
            for (int x = 0; x < 10; ++x, p += 4) p[0] = green[0], p[1] = green[1], p[2] = green[2], p[3] = 65535;
        }
        w.photo_profile = &cp::GetBuiltinColorContext(cp::BUILTIN_PROFILE_PROPHOTO);
        ASSERT_TRUE(w.CreateWnd(WS_POPUP, {0, 0, 40, 20}, L"", nullptr, 0));
        const QImage shot = w.GetWidget()->grab().toImage();
        const cp::Profile& monitor = cp::GetBuiltinProfile(c.monitor_profile);
        uint16_t srgb_red[3] = {0, 0, 65535};  // B, G, R
        cp::TransformPixels(cp::GetTransformSet(cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_SRGB), monitor),
                            cp::COLOR_LAYOUT_BGR16, srgb_red, srgb_red, 1, 1, 6);
        // The 12 x 12 icon drawn at (2, 2) covers 2 to 13, so (5, 5) is inside it and (1, 1) is
        // background.
        EXPECT_TRUE(Near(shot.pixelColor(5, 5), QColor(srgb_red[2] >> 8, srgb_red[1] >> 8, srgb_red[0] >> 8)))
            << shot.pixelColor(5, 5).name().toStdString();
        // The grey stays 20 on both monitors, as sRGB and Display P3 share their white point and
        // tone curve.
        EXPECT_EQ(shot.pixelColor(1, 1), QColor(20, 20, 20)) << "the background around the icon";
        // The 10 x 10 photo starts at (20, 2), so (25, 8) lies well inside it.
        EXPECT_TRUE(Near(shot.pixelColor(25, 8), Expected(green, monitor)))
            << shot.pixelColor(25, 8).name().toStdString() << " " << Expected(green, monitor).name().toStdString();
        EXPECT_EQ(w.binds, 1);
        w.DestroyWindow();
        EXPECT_EQ(w.effect_context, nullptr) << "released with the window's resources";
    }
}

}  // namespace
