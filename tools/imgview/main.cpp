// A photo in the image display area (before and after windows, the bar) beside the
// navigator panel, to look at it and drive it with real X input. The "edit" shown
// after is a fixed brightening of the photo, rendered through the area's render
// function as the editor's would be.
//
//   imgview FILE                       the window: a click zooms in and out, a drag pans,
//                                      the wheel scrolls (Ctrl: zooms about the pointer)
//   imgview FILE --screenshots DIR     DIR/imgview-{fit,1to1,leftright,topbottom,clipping}-<dpi>.png
//   imgview FILE --script FILE [--dump OUT.json]
//                                      plays a gallery script (tools/ctrlgallery/script.h;
//                                      windows "image", "before", "area", "bar", the bar's
//                                      buttons, "navigator") and writes the window tree
//                                      with the windows' state
//   imgview FILE --tool NAME [...]     the same with the tools panel beside it and one
//                                      tool on (tools/imgview/tool_side.h); scripts
//                                      and pictures are of the tool
//   imgview --write-scene landscape|chart|grid WIDTH HEIGHT OUT.png
//                                      writes a synthetic 16-bit sRGB picture to open
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "imagefile/image_file.h"
#include "imageview/display_area.h"
#include "imageview/navi_panel.h"
#include "imageview/navigator_tool.h"
#include "platform/window/native_path.h"
#include "platform/window/resource_folder.h"
#include "platform/window/ui_loop.h"
#include "tools/ctrlgallery/dump.h"
#include "tools/ctrlgallery/gallery.h"
#include "tools/ctrlgallery/script.h"
#include "tools/develop_scenes.h"
#include "tools/imgview/brush_side.h"
#include "tools/imgview/mask_side.h"
#include "tools/imgview/tool_side.h"
#include "platform/window/screen_capture.h"
#include "ui/framework/app_services.h"
#include "ui/framework/language_files.h"
#include "ui/framework/layout_helpers.h"

namespace {

using LVCTRL::CImageDisplayArea;
using LVCTRL::CImageWnd;
namespace iv = LVCTRL::ImgView;

// The edit shown after: every 16-bit sample times 1.35 (about +0.4 EV), 8-bit alike.
void Brighten(const CImageDataInfo& from, CImageDataInfo& to, int x, int y) {
    // The size of the job comes from `to` alone, so `from` must hold the whole rectangle that
    // starts at (x, y) and have the same channel count and sample size.
    for (int row = 0; row < to.height; ++row) {
        const uint8_t* in = from.GetPixelPtr(x, y + row);
        uint8_t* out = to.GetPixelPtr(0, row);
        const size_t n = size_t(to.width) * to.channels;
        if (to.bytes_per_channel == 2) {
            const auto* a = reinterpret_cast<const uint16_t*>(in);
            auto* b = reinterpret_cast<uint16_t*>(out);
            // The limit is applied in floating point before the cast, since a larger value would
            // not fit the type: 40000 becomes about 54000, while 52000 gives 70200 and is held at
            // 65535.
            for (size_t i = 0; i < n; ++i) b[i] = uint16_t(std::min(65535.0, a[i] * 1.35));
        } else {
            for (size_t i = 0; i < n; ++i) out[i] = uint8_t(std::min(255.0, in[i] * 1.35));
        }
    }
}

// Where the pointer was over the picture at the last press or wheel notch, so that a
// script can check that a zoom kept that point under the pointer.
class PointerWatch : public LVCTRL::IImageWndTool {
public:
    // Picture coordinates with fractions, not client pixels, so they stay meaningful after the
    // zoom or scroll position changes.
    double image_x = 0, image_y = 0;
    PointerWatch() {
        // The mask covers the same two kinds of event as the handlers overridden below, so the two
        // have to change together.
        name = "pointer_watch";
        exclusive = 0;
        eventMask = LVCTRL::IWT_LBUTTON | LVCTRL::IWT_MOUSE_WHEEL;
    }
    int OnLButtonDown(UINT, CPoint point) override {
        imageWnd->ClientToImage(point.x, point.y, &image_x, &image_y);
        return 0;
    }
    // The wheel position arrives in screen coordinates, unlike that of a button press, and has to
    // be made relative to the window before it can be turned into a picture position.
    int OnMouseWheel(UINT, short, CPoint screen) override {
        POINT p = screen;
        imageWnd->ScreenToClient(&p);
        imageWnd->ClientToImage(p.x, p.y, &image_x, &image_y);
        return 0;
    }
    // Client pixels between the remembered image point and the pointer now.
    int Drift() const {
        // Maps the remembered picture point back through the current zoom and scroll and takes the
        // larger of the two axis distances. If the point now lies at (412.4, 300) and the pointer
        // at (410, 301), the distances are 2.4 and 1 and the result is 2.
        POINT p = ::GetCursorPos();
        imageWnd->ScreenToClient(&p);
        double cx, cy;
        imageWnd->ImageToClient(image_x, image_y, &cx, &cy);
        return int(std::lround(std::max(std::abs(cx - p.x), std::abs(cy - p.y))));
    }
};

// The viewer window: the display area on the left and a side panel of fixed width on the right.
// The navigator tools and the pointer watch are members that the image windows only borrow, so
// OnDestroy has to take them off before the page goes.
class ViewerPage : public CGalleryPage {
public:
    CImageDisplayArea area;
    LVCTRL::CAccordionPanelHost side;
    LVCTRL::CNaviPanel* navigator = nullptr;  // owned by the side panel
    LVCTRL::IMGWND_TOOL::CNavigator main_navigator, before_navigator;
    PointerWatch watch;

    SIZE PreferredSize(ThemeFontSet* fs) override { return {fs->ScaleX(1100), fs->ScaleY(640)}; }

    // Builds the area and the side panel first, because the navigator and the tools are attached
    // to windows inside them. A failure at either step, or in the base class, returns FALSE at
    // once.
    BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
        if (!CGalleryPage::CreateChildren(fs, colors)) return FALSE;
        // LayoutChildren works out the same width again, so a change here has to be made there
        // too.
        const int side_w = fs->ScaleX(260);
        if (!area.Create({0, 0, client_size[0] - side_w, client_size[1]}, this, 1008)) return FALSE;
        if (!side.Create(client_size[0] - side_w, 0, side_w, this, 2)) return FALSE;
        navigator = new LVCTRL::CNaviPanel;
        // The comma expression clears the pointer before returning FALSE, so `navigator` does not
        // point at a panel that the host did not take.
        if (side.AddPanel(&navigator->body, L"Navigator", 0, navigator) < 0) return navigator = nullptr, FALSE;
        navigator->Bind(&area.main_wnd);
        // Each image window gets a navigator of its own, but only the main one gets the watch, so
        // pointer drift is measured there alone.
        area.main_wnd.AddTool(&main_navigator);
        area.before_wnd.AddTool(&before_navigator);
        area.main_wnd.AddTool(&watch);
        // The callback receives the destination first and Brighten takes the source first, hence
        // the swapped arguments. The unnamed parameters can be ignored because the edit treats
        // each sample alone, whatever the scale.
        area.render_callback = [](CImageWnd*, CImageDataInfo* to, CImageDataInfo* from, double, int x, int y,
                                  CImageDataInfo*) { Brighten(*from, *to, x, y); };
        Name(&area, "area");
        Name(&area.main_wnd, "image");
        Name(&area.before_wnd, "before");
        Name(&area.bar, "bar");
        // The names scripts use for the bar's controls. Changing one breaks the scripts and dumps
        // that refer to it.
        const struct {
            CWnd* wnd;
            const char* name;
        } bar_names[] = {{&area.bar.layout_buttons[0], "single"}, {&area.bar.layout_buttons[1], "leftright"},
                         {&area.bar.layout_buttons[2], "topbottom"}, {&area.bar.fit_radio, "fit"},
                         {&area.bar.fill_radio, "fill"}, {&area.bar.one_to_one_radio, "1to1"},
                         {&area.bar.step_radio, "step"}, {&area.bar.zoom_in_button, "zoomin"},
                         {&area.bar.zoom_out_button, "zoomout"}, {&area.bar.show_before, "showbefore"},
                         {&navigator->body.preview, "navigator"}};
        for (const auto& n : bar_names) Name(n.wnd, n.name);
        return TRUE;
    }
    // The side panel keeps its scaled width and the area takes the rest. The handles are tested so
    // that a layout arriving before the children exist passes them by.
    void LayoutChildren(int cx, int cy, ThemeFontSet* fs) override {
        CGalleryPage::LayoutChildren(cx, cy, fs);
        const int side_w = fs->ScaleX(260);
        if (area.m_hWnd) area.MoveWindow(0, 0, cx - side_w, cy, TRUE);
        if (side.m_hWnd) side.MoveWindow(cx - side_w, 0, side_w, cy, TRUE);
    }

protected:
    // Tools and images are let go before the base class runs, while the image windows are still
    // there. The images are locals of main, which gives the area their addresses. The quit message
    // then ends the message loop that main may be running.
    void OnDestroy() override {
        area.main_wnd.RemoveAllTools();
        area.before_wnd.RemoveAllTools();
        area.ClearImages();
        CGalleryPage::OnDestroy();
        ::PostQuitMessage(0);
    }
};

// Global because the state functions are given nothing but a window. It stays null until main has
// built the page, so readers must test it.
PointerWatch* g_watch = nullptr;

// What scripts can check of the image windows, the display area and the bar.
std::vector<std::pair<std::string, StateValue>> ViewerState(CWnd* wnd) {
    // An empty result means the window is not one of the viewer's, and the function installed in
    // main then asks the tool pages. The display area is tested first and reports only its own two
    // values.
    if (auto* a = dynamic_cast<CImageDisplayArea*>(wnd))
        return {{"view_mode", a->view_mode}, {"has_before", a->has_before}};
    auto* w = dynamic_cast<CImageWnd*>(wnd);
    if (!w) return {};
    // Fractions are turned into whole numbers that a script can compare exactly: a scale of 0.375
    // is reported as 375, and the view position is rounded down to the pixel.
    std::vector<std::pair<std::string, StateValue>> state = {
        {"zoom_mode", w->zoom_mode},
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
        {"clipping", w->clipping_flags},
        {"show_unedited", w->show_unedited},
        {"visible", w->IsWindowVisible() ? 1 : 0},
        {"image_width", w->image_width}};
    // Only the window that carries the watch has this entry, so it is absent from the state of
    // "before".
    if (g_watch && g_watch->imageWnd == w) state.push_back({"pointer_drift", g_watch->Drift()});
    return state;
}

// Dark lines every 100 pixels on light grey, 16-bit: what a warp does shows at a glance.
void MakeGrid(CImageDataInfo& picture, int width, int height) {
    picture.Create(width, height, 3, 2);
    for (int y = 0; y < height; ++y) {
        auto* p = reinterpret_cast<uint16_t*>(picture.GetPixelPtr(0, y));
        for (int x = 0; x < width; ++x, p += 3) {
            // Lines are 6 pixels thick and begin at multiples of 100, so columns 0 to 5 and 100 to
            // 105 are dark, and the top and left edges start with a line.
            const bool line = x % 100 < 6 || y % 100 < 6;
            // Samples are stored blue, green, red, which makes the lines a dark reddish brown:
            // blue 9000, green 12000, red 20000.
            p[0] = line ? 9000 : 52000, p[1] = line ? 12000 : 52000, p[2] = line ? 20000 : 50000;
        }
    }
}

// A synthetic picture as a 16-bit sRGB PNG.
bool WriteScene(const std::string& kind, int width, int height, const char* path) {
    // An unknown kind returns false before anything is written. The maker functions fill three
    // 16-bit channels, which the copying loop below relies on.
    CImageDataInfo picture;
    if (kind == "landscape") scenes::MakeLandscape(picture, width, height, 2);
    else if (kind == "chart") scenes::MakeChart(picture, width, height, 2);
    else if (kind == "grid") MakeGrid(picture, width, height);
    else return false;
    QImage out(width, height, QImage::Format_RGBX64);
    for (int y = 0; y < height; ++y) {
        const auto* p = reinterpret_cast<const uint16_t*>(picture.GetPixelPtr(0, y));
        auto* q = reinterpret_cast<QRgba64*>(out.scanLine(y));
        // The picture holds blue first and Qt takes red first, so the outer channels change
        // places. The fourth value is full because the RGBX format expects an opaque one.
        for (int x = 0; x < width; ++x, p += 3) q[x] = QRgba64::fromRgba64(p[2], p[1], p[0], 65535);
    }
    return out.save(QString::fromUtf8(path), "PNG");
}

// The pointers refer to the argument strings themselves and own nothing. Null means the option was
// not given.
struct Options {
    const char* file = nullptr;
    const char* screenshots = nullptr;
    const char* script = nullptr;
    const char* dump = nullptr;
    const char* tool = nullptr;
};

// Returns false for an unknown option, an option without a value, a second file name or no file
// name. An option given twice keeps its last value.
bool ReadOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        // `slot` is where the next argument will be stored, or null if this one is not a known
        // option. In "a.png --tool lasso" the first has no slot and becomes the file, while the
        // second points to `tool` and takes "lasso".
        const char** slot = std::strcmp(argv[i], "--screenshots") == 0 ? &o.screenshots
                            : std::strcmp(argv[i], "--script") == 0    ? &o.script
                            : std::strcmp(argv[i], "--dump") == 0      ? &o.dump
                            : std::strcmp(argv[i], "--tool") == 0      ? &o.tool
                                                                       : nullptr;
        if (!slot && !o.file && argv[i][0] != '-') {
            o.file = argv[i];
            continue;
        }
        // A second plain name arrives here without a slot as well, because `file` is already set.
        if (!slot || i + 1 == argc) return false;
        *slot = argv[++i];
    }
    return o.file != nullptr;
}

bool SaveShots(ViewerPage& page, const std::string& dir) {
    const std::string dpi = std::to_string(page.ContextInUse()->dpi_x);
    // The name goes into the file name; the other columns are the zoom mode, the view mode and the
    // clipping flags. Each row sets all three, so no picture depends on the one before it.
    const struct {
        const char* name;
        int mode, view, clipping;
    } shots[] = {{"fit", iv::ZOOM_FIT, 0, 0},
                 {"1to1", iv::ZOOM_ONE_TO_ONE, 0, 0},
                 {"leftright", iv::ZOOM_FIT, 1, 0},
                 {"topbottom", iv::ZOOM_ONE_TO_ONE, 2, 0},
                 {"clipping", iv::ZOOM_FIT, 0, 3}};
    bool ok = true;
    for (const auto& s : shots) {
        page.area.SetViewMode(s.view);
        page.area.main_wnd.SetZoom(s.mode, nullptr, nullptr);
        page.area.main_wnd.SetClippingDisplay(s.clipping);
        // Wait for the sharp reduced copies (the blurred thumbnails show before them).
        for (CImageWnd* w : {&page.area.main_wnd, &page.area.before_wnd})
            for (int i = 0; i < 200 && w->reduced && !w->IsReducedReady(); ++i) SettleUi(20);
        // The navigator is refreshed only after the wait above, which gives up after 200 rounds
        // for each window, so a slow copy cannot hang the run.
        page.navigator->Refresh();
        SettleUi(400);
        // The save stands before `&& ok`, so one failed picture does not stop the others from
        // being taken.
        ok = SaveScreenArea(page.GetFrameWidget(), dir + "/imgview-" + s.name + "-" + dpi + ".png") && ok;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Writing a scene needs no window, so it is finished before the user interface is started.
    if (argc == 6 && std::strcmp(argv[1], "--write-scene") == 0) {
        const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
        // atoi gives 0 for text that is not a number, which the lower limits turn away along with
        // sizes that are too small.
        if (w < 64 || h < 48 || w > 20000 || h > 20000 || !WriteScene(argv[2], w, h, argv[5])) {
            std::fprintf(stderr, "could not write the scene\n");
            return 1;
        }
        return 0;
    }
    Options options;
    if (!ReadOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: imgview FILE [--tool NAME] [--screenshots DIR | --script FILE [--dump OUT.json]]\n"
                             "       imgview --write-scene landscape|chart|grid WIDTH HEIGHT OUT.png\n");
        return 2;
    }
    platform::window::InitializeUi(argc, argv);
    platform::window::SetResourceFolder(platform::window::WideFromNativePath(LUMIVUE_SKIN_DIR));
    LVCTRL::SetAppName(L"Lumivue image view");
    // A text thrown while loading is dropped, and the program goes on without the dictionaries.
    try {
        LoadLanguageFiles(LUMIVUE_DICT_DIR);
    } catch (const char*) {
    }
    // The first function that knows the window answers; an empty list passes the question on.
    // Image windows are therefore described by the viewer even when a tool page is open.
    SetControlStateExtension([](CWnd* w) {
        auto state = ViewerState(w);
        if (state.empty()) state = ToolSideState(w);
        if (state.empty()) state = BrushSideState(w);
        return state.empty() ? MaskSideState(w) : state;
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
    // The size depends on the font set of the window's own context, so the window is created with
    // a provisional rectangle and resized afterwards.
    const SIZE size = page.PreferredSize(page.ContextInUse()->font_set);
    SetWindowClientSize(&page, size.cx, size.cy);
    platform::window::SetMainWindow(&page);
    CWICColorContext profile;
    if (record.colorProfile.IsValid() && SUCCEEDED(record.colorProfile.InitColorContext(profile)))
        page.area.SetMonitorProfile(&profile);
    // Same shape as the photo, as Brighten requires. It is declared after `page` and so destroyed
    // before it, which is one reason the page drops its images in OnDestroy.
    CImageDataInfo edited(photo.width, photo.height, photo.channels, photo.bytes_per_channel, IMAGE_STORAGE_BUFFER);
    Brighten(photo, edited, 0, 0);
    g_watch = &page.watch;
    page.area.SetImages(&edited, &photo, nullptr, 1);
    // Each opener is tried in turn until one returns a page, so a tool name should belong to just
    // one of them.
    std::unique_ptr<CGalleryPage> side;
    if (options.tool && !(side = OpenToolSide(options.tool, &page.area.main_wnd, &page)) &&
        !(side = OpenBrushSide(options.tool, &page.area.main_wnd, &page)) &&
        !(side = OpenMaskSide(options.tool, &page.area.main_wnd, &page))) {
        std::fprintf(stderr, "unknown tool %s\n", options.tool);
        return 2;
    }
    // With a tool on, scripts and dumps start from the tool's page instead of the viewer.
    CGalleryPage* const scripted = side ? side.get() : &page;
    if (!options.screenshots && !options.script) return platform::window::RunMessageLoop();

    SettleUi(500);
    bool ok = true;
    if (options.screenshots)
        ok = side ? SaveToolShots(side.get(), &page, options.screenshots) ||
                        SaveBrushShots(side.get(), &page, options.screenshots) ||
                        SaveMaskShots(side.get(), &page, options.screenshots)
                  : SaveShots(page, options.screenshots);
    if (options.script) {
        std::string error;
        // A script that fails does not prevent the dump, so the state at the point where it
        // stopped can still be examined.
        if (!PlayScript(options.script, scripted, scripted, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            ok = false;
        }
        if (options.dump && !WriteWindowDump(scripted, scripted, options.dump)) {
            std::fprintf(stderr, "could not write %s\n", options.dump);
            ok = false;
        }
    }
    // The side page goes first, because its OnDestroy takes tools off an image window that belongs
    // to `page`.
    if (side) side->DestroyWindow();
    page.DestroyWindow();
    return ok ? 0 : 1;
}
