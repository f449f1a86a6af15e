// A photo in an image window, to look at it and drive it with real X input.
//
//   imgview FILE                       the window; the wheel zooms about the pointer,
//                                      a drag pans
//   imgview FILE --screenshots DIR     DIR/imgview-{fit,1to1,clipping}-<dpi>.png
//   imgview FILE --script FILE [--dump OUT.json]
//                                      plays a gallery script (tools/ctrlgallery/script.h;
//                                      the image window is named "image") and writes the
//                                      window tree with the image window's state
//   imgview FILE --tool NAME [...]     the same with the tools panel beside it and one
//                                      tool on (tools/imgview/tool_side.h); scripts
//                                      and pictures are of the tool
//   imgview --write-scene landscape|chart WIDTH HEIGHT OUT.png
//                                      writes a synthetic 16-bit sRGB picture to open
#include <QImage>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "imagefile/image_file.h"
#include "imageview/image_wnd.h"
#include "platform/window/native_path.h"
#include "platform/window/resource_folder.h"
#include "platform/window/ui_loop.h"
#include "platform/window/wheel_notches.h"
#include "tools/ctrlgallery/dump.h"
#include "tools/ctrlgallery/gallery.h"
#include "tools/ctrlgallery/script.h"
#include "tools/develop_scenes.h"
#include "tools/imgview/tool_side.h"
#include "tools/screen_capture.h"
#include "ui/framework/app_services.h"
#include "ui/framework/language_files.h"
#include "ui/framework/layout_helpers.h"

namespace {

using LVCTRL::CImageWnd;
namespace iv = LVCTRL::ImgView;

// The viewer's own input: the wheel zooms about the pointer by whole notches, a left
// drag pans.
class PanZoomTool : public LVCTRL::IImageWndTool {
public:
    PanZoomTool() {
        name = "pan_zoom";
        eventMask = LVCTRL::IWT_DRAG | LVCTRL::IWT_MOUSE_WHEEL;
    }
    int BeginDrag(UINT, CPoint point) override {
        start_ = point;
        scroll_ = {imageWnd->scroll_x, imageWnd->scroll_y};
        return 1;
    }
    void OnDrag(UINT, CPoint point) override {
        imageWnd->SetScroll(scroll_.x - (point.x - start_.x), scroll_.y - (point.y - start_.y));
    }
    int OnMouseWheel(UINT, short delta, CPoint screen) override {
        POINT anchor = screen;
        imageWnd->ScreenToClient(&anchor);
        for (int n = notches_.Add(delta); n != 0; n += n > 0 ? -1 : 1) imageWnd->ZoomStep(n > 0, &anchor);
        return 1;
    }

private:
    POINT start_{}, scroll_{};
    platform::window::WheelNotches notches_;
};

class ViewerPage : public CGalleryPage {
public:
    CImageWnd image{1};
    PanZoomTool pan_zoom;

    SIZE PreferredSize(ThemeFontSet* fs) override { return {fs->ScaleX(800), fs->ScaleY(500)}; }

    BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
        if (!CGalleryPage::CreateChildren(fs, colors)) return FALSE;
        if (!image.Create({0, 0, client_size[0], client_size[1]}, this, 1)) return FALSE;
        Name(&image, "image");
        image.AddTool(&pan_zoom);
        return TRUE;
    }
    void LayoutChildren(int cx, int cy, ThemeFontSet* fs) override {
        CGalleryPage::LayoutChildren(cx, cy, fs);
        if (image.m_hWnd) image.MoveWindow(0, 0, cx, cy, TRUE);
    }

protected:
    void OnDestroy() override {
        image.RemoveAllTools();
        image.ClearImage(0);
        CGalleryPage::OnDestroy();
        ::PostQuitMessage(0);
    }
};

// What scripts can check of the image window.
std::vector<std::pair<std::string, StateValue>> ImageWndState(CWnd* wnd) {
    auto* w = dynamic_cast<CImageWnd*>(wnd);
    if (!w) return {};
    return {{"zoom_mode", w->zoom_mode},
            {"step", w->step_index},
            {"scale_permille", std::lround(w->scale * 1000)},
            {"scroll_x", w->scroll_x},
            {"scroll_y", w->scroll_y},
            {"view_x", std::lround(std::floor(w->view_x))},
            {"view_y", std::lround(std::floor(w->view_y))},
            {"center_x", w->center_x},
            {"center_y", w->center_y},
            {"reduced", w->reduced},
            {"reduced_ready", w->IsReducedReady() ? 1 : 0},
            {"left_down", w->left_down},
            {"right_down", w->right_down},
            {"dragging", w->left_drag + w->right_drag},
            {"clipping", w->clipping_flags}};
}

// A synthetic picture as a 16-bit sRGB PNG.
bool WriteScene(const std::string& kind, int width, int height, const char* path) {
    CImageDataInfo picture;
    if (kind == "landscape") scenes::MakeLandscape(picture, width, height, 2);
    else if (kind == "chart") scenes::MakeChart(picture, width, height, 2);
    else return false;
    QImage out(width, height, QImage::Format_RGBX64);
    for (int y = 0; y < height; ++y) {
        const auto* p = reinterpret_cast<const uint16_t*>(picture.GetPixelPtr(0, y));
        auto* q = reinterpret_cast<QRgba64*>(out.scanLine(y));
        for (int x = 0; x < width; ++x, p += 3) q[x] = QRgba64::fromRgba64(p[2], p[1], p[0], 65535);
    }
    return out.save(QString::fromUtf8(path), "PNG");
}

struct Options {
    const char* file = nullptr;
    const char* screenshots = nullptr;
    const char* script = nullptr;
    const char* dump = nullptr;
    const char* tool = nullptr;
};

bool ReadOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const char** slot = std::strcmp(argv[i], "--screenshots") == 0 ? &o.screenshots
                            : std::strcmp(argv[i], "--script") == 0    ? &o.script
                            : std::strcmp(argv[i], "--dump") == 0      ? &o.dump
                            : std::strcmp(argv[i], "--tool") == 0      ? &o.tool
                                                                       : nullptr;
        if (!slot && !o.file && argv[i][0] != '-') {
            o.file = argv[i];
            continue;
        }
        if (!slot || i + 1 == argc) return false;
        *slot = argv[++i];
    }
    return o.file != nullptr;
}

bool SaveShots(ViewerPage& page, const std::string& dir) {
    const std::string dpi = std::to_string(page.ContextInUse()->dpi_x);
    const struct {
        const char* name;
        int mode, clipping;
    } shots[] = {{"fit", iv::ZOOM_FIT, 0}, {"1to1", iv::ZOOM_ONE_TO_ONE, 0}, {"clipping", iv::ZOOM_FIT, 3}};
    bool ok = true;
    for (const auto& s : shots) {
        page.image.SetZoom(s.mode, nullptr, nullptr);
        page.image.SetClippingDisplay(s.clipping);
        // Wait for the sharp reduced copy (the blurred thumbnail shows before it).
        for (int i = 0; i < 200 && page.image.reduced && !page.image.IsReducedReady(); ++i) SettleUi(20);
        SettleUi(300);
        ok = SaveScreenArea(page.GetFrameWidget(), dir + "/imgview-" + s.name + "-" + dpi + ".png") && ok;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--write-scene") == 0) {
        const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
        if (w < 64 || h < 48 || w > 20000 || h > 20000 || !WriteScene(argv[2], w, h, argv[5])) {
            std::fprintf(stderr, "could not write the scene\n");
            return 1;
        }
        return 0;
    }
    Options options;
    if (!ReadOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: imgview FILE [--tool NAME] [--screenshots DIR | --script FILE [--dump OUT.json]]\n"
                             "       imgview --write-scene landscape|chart WIDTH HEIGHT OUT.png\n");
        return 2;
    }
    platform::window::InitializeUi(argc, argv);
    platform::window::SetResourceFolder(platform::window::WideFromNativePath(LUMIVUE_SKIN_DIR));
    LVCTRL::SetAppName(L"Lumivue image view");
    try {
        LoadLanguageFiles(LUMIVUE_DICT_DIR);
    } catch (const char*) {
    }
    SetControlStateExtension([](CWnd* w) {
        auto state = ImageWndState(w);
        return state.empty() ? ToolSideState(w) : state;
    });

    ImageFile::IMAGE_FILE_DATA record;
    CImageDataInfo photo;
    const std::wstring path = platform::window::WideFromNativePath(options.file);
    const int loaded = ImageFile::IMAGE_FILE_DATA::LoadWicImage(record, photo, path.c_str(), 1, nullptr);
    if (loaded != 0) {
        std::fprintf(stderr, "could not open %s (code %d)\n", options.file, loaded);
        return 1;
    }

    ViewerPage page;
    if (!page.CreateWnd(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {40, 40, 840, 540}, L"Lumivue image view", nullptr, 0)) {
        std::fprintf(stderr, "could not create the window\n");
        return 1;
    }
    const SIZE size = page.PreferredSize(page.ContextInUse()->font_set);
    SetWindowClientSize(&page, size.cx, size.cy);
    platform::window::SetMainWindow(&page);
    CWICColorContext profile;
    if (record.colorProfile.IsValid() && SUCCEEDED(record.colorProfile.InitColorContext(profile)))
        page.image.SetColorTransform(&profile);
    page.image.SetImage(&photo, nullptr, nullptr, nullptr);
    std::unique_ptr<CGalleryPage> side;
    if (options.tool && !(side = OpenToolSide(options.tool, &page.image, &page))) {
        std::fprintf(stderr, "unknown tool %s\n", options.tool);
        return 2;
    }
    CGalleryPage* const scripted = side ? side.get() : &page;
    if (!options.screenshots && !options.script) return platform::window::RunMessageLoop();

    SettleUi(500);
    bool ok = true;
    if (options.screenshots) ok = side ? SaveToolShots(side.get(), &page, options.screenshots)
                                       : SaveShots(page, options.screenshots);
    if (options.script) {
        std::string error;
        if (!PlayScript(options.script, scripted, scripted, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            ok = false;
        }
        if (options.dump && !WriteWindowDump(scripted, scripted, options.dump)) {
            std::fprintf(stderr, "could not write %s\n", options.dump);
            ok = false;
        }
    }
    if (side) side->DestroyWindow();
    page.DestroyWindow();
    return ok ? 0 : 1;
}
