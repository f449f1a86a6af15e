// The control gallery: every control of the controls library on pages, to look at them,
// drive them and check their state.
//
//   ctrlgallery [--page NAME]                   the window; Ctrl+Page Down / Up turn the pages
//   ctrlgallery --screenshots DIR               DIR/ctrlgallery-<page>-<dpi>.png of every page
//   ctrlgallery [--page NAME] --script FILE [--dump OUT.json]
//                                               plays the script (script.h), writes the window
//                                               tree with each control's state, and ends
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "editor/history_operations.h"
#include "platform/window/monitors.h"
#include "platform/window/native_path.h"
#include "platform/window/resource_folder.h"
#include "platform/window/ui_loop.h"
#include "tools/ctrlgallery/dump.h"
#include "tools/ctrlgallery/gallery.h"
#include "tools/ctrlgallery/script.h"
#include "platform/window/screen_capture.h"
#include "ui/framework/app_services.h"
#include "ui/framework/language_files.h"
#include "ui/framework/layout_helpers.h"
#include "utils/text_functions.h"

namespace {

// Pages join this list once they have content.
constexpr GalleryPage kPages[] = {
    {"controls", MakeControlsPage},
    {"frame", MakeFramePage},
    {"graphs", MakeGraphsPage},
    {"dialogs", MakeDialogsPage},
    {"editor", MakeEditorPage},
    {"presets", MakePresetsPage},
    {"regional", MakeRegionalPage},
    {"metadata", MakeMetadataPage},
};

// The top-level window, which owns one page at a time and keeps it stretched over its client area.
// ShowPage builds a new page object on each call, so nothing set on a page survives turning away
// from it and back.
class GalleryWnd : public LVCTRL::CD2DBaseWnd {
public:
    CGalleryPage* Page() { return page_.get(); }
    size_t PageIndex() const { return index_; }

    // Shows a page in place of the current one, the window sized to it.
    bool ShowPage(size_t index) {
        // The old page's window has to go first, because the assignment to page_ below frees the
        // object behind it.
        if (page_) page_->DestroyWindow();
        index_ = index;
        page_ = kPages[index].make();
        ThemeFontSet* fs = ContextInUse()->font_set;
        // The size is asked for before the page has a window, so PreferredSize must work from the
        // font set alone and not from its controls.
        const SIZE size = page_->PreferredSize(fs);
        std::wstring title;
        Utf8ToWide(std::string("Lumivue control gallery: ") + kPages[index].name, title);
        SetWindowText(title);
        if (!page_->CreateWnd(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, {0, 0, size.cx, size.cy}, L"page", this, 1))
            return false;
        SetWindowClientSize(this, size.cx, size.cy);
        return true;
    }

    void LayoutChildren(int cx, int cy, ThemeFontSet* fs) override {
        CD2DBaseWnd::LayoutChildren(cx, cy, fs);
        // There is no page yet while the top-level window is being created, and a page just made
        // has no window until CreateWnd.
        if (page_ && page_->m_hWnd) page_->MoveWindow(0, 0, cx, cy, TRUE);
    }

    BOOL PreTranslateMessage(MSG* msg) override {
        const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        if (msg->message == WM_KEYDOWN && ctrl && (msg->wParam == VK_NEXT || msg->wParam == VK_PRIOR)) {
            const size_t count = std::size(kPages);
            // Adding count - 1 steps back without going below zero in unsigned arithmetic. With 8
            // pages, Page Up on page 0 gives 7 % 8 = 7, and Page Down on page 7 gives 8 % 8 = 0.
            ShowPage((index_ + (msg->wParam == VK_NEXT ? 1 : count - 1)) % count);
            return TRUE;
        }
        return CD2DBaseWnd::PreTranslateMessage(msg);
    }

protected:
    // The page's window is destroyed while its parent is still whole; the quit message then ends
    // the message loop.
    void OnDestroy() override {
        if (page_) page_->DestroyWindow();
        CD2DBaseWnd::OnDestroy();
        ::PostQuitMessage(0);
    }

private:
    std::unique_ptr<CGalleryPage> page_;
    size_t index_ = 0;
};

struct Options {
    const char* page = nullptr;
    const char* screenshots = nullptr;
    const char* script = nullptr;
    const char* dump = nullptr;
};

// Each option takes the next argument as its value, whatever it looks like, so "--page --dump"
// asks for a page called "--dump". An unknown option, or one at the end without a value, prints
// the usage and fails; a repeated option keeps its last value.
bool ReadOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const char** slot = std::strcmp(argv[i], "--page") == 0          ? &o.page
                            : std::strcmp(argv[i], "--screenshots") == 0 ? &o.screenshots
                            : std::strcmp(argv[i], "--script") == 0      ? &o.script
                            : std::strcmp(argv[i], "--dump") == 0        ? &o.dump
                                                                         : nullptr;
        if (!slot || i + 1 == argc) {
            std::fprintf(stderr, "usage: ctrlgallery [--page NAME] [--screenshots DIR | --script FILE [--dump OUT.json]]\n");
            return false;
        }
        *slot = argv[++i];
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ReadOptions(argc, argv, options)) return 2;
    size_t first = 0;
    if (options.page) {
        while (first < std::size(kPages) && std::strcmp(kPages[first].name, options.page) != 0) ++first;
        // The search stops at the end of the list when no name matches; without --page, first
        // stays 0 and the controls page opens.
        if (first == std::size(kPages)) {
            std::fprintf(stderr, "no page named %s\n", options.page);
            return 2;
        }
    }
    platform::window::InitializeUi(argc, argv);
    platform::window::SetResourceFolder(platform::window::WideFromNativePath(LUMIVUE_SKIN_DIR));
    LVCTRL::SetAppName(L"Lumivue control gallery");
    LVCTRL::SetLabelWidth(100);  // the widest row labels, as the English panels use
    // A load that fails by throwing a string does not stop the gallery; start-up goes on with
    // whatever labels there are.
    try {
        LoadLanguageFiles(LUMIVUE_DICT_DIR);
    } catch (const char*) {
    }
    LoadHistoryOperationLabels();

    GalleryWnd wnd;
    // The 640 by 640 frame is provisional, since ShowPage fits the window to its page.
    if (!wnd.CreateWnd(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {40, 40, 640, 640}, L"Lumivue control gallery", nullptr, 0) ||
        !wnd.ShowPage(first)) {
        std::fprintf(stderr, "could not create the window\n");
        return 1;
    }
    platform::window::SetMainWindow(&wnd);
    if (!options.screenshots && !options.script) return platform::window::RunMessageLoop();

    SettleUi(500);
    bool ok = true;
    if (options.screenshots) {
        const std::string dpi = std::to_string(wnd.ContextInUse()->dpi_x);
        for (size_t i = 0; i < std::size(kPages); ++i) {
            // The page already showing is not built a second time.
            if (i != wnd.PageIndex()) {
                wnd.ShowPage(i);
                SettleUi(300);
            }
            const std::string prefix = std::string(options.screenshots) + "/ctrlgallery-" + kPages[i].name + "-";
            // The call stands left of "&& ok" so that it runs even after an earlier failure: one
            // bad picture does not skip the rest, yet the exit code still tells of it.
            ok = SaveScreenArea(wnd.GetFrameWidget(), prefix + dpi + ".png") && ok;
            ok = wnd.Page()->SaveScreenshots(prefix, "-" + dpi + ".png") && ok;
        }
    }
    if (options.script) {
        std::string error;
        // When screenshots were taken as well, the script starts on the last page of the list,
        // where the loop above ended.
        if (!PlayScript(options.script, &wnd, wnd.Page(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            ok = false;
        }
        // The dump is written even if the script failed, which helps to see where it stopped.
        // Page() is asked again so that the names belong to the page showing now.
        if (options.dump && !WriteWindowDump(&wnd, wnd.Page(), options.dump)) {
            std::fprintf(stderr, "could not write %s\n", options.dump);
            ok = false;
        }
    }
    wnd.DestroyWindow();
    return ok ? 0 : 1;
}
