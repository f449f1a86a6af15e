// The application's dialogs on screen, to look at them: the help and tips dialog, the
// about box and the share prompt over a plain owner window.
//
//   app_dialog_shots                    the about box, the share prompt, then the tips
//                                       over their owner until it is closed
//   app_dialog_shots --screenshots DIR  saves DIR/app-<dialog>-<dpi>.png of each and ends
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/dialogs/about_dialog.h"
#include "app/dialogs/help_dialog.h"
#include "app/dialogs/share_dialog.h"
#include "app/dialogs/web_pages.h"
#include "platform/window/native_path.h"
#include "platform/window/resource_folder.h"
#include "platform/window/ui_loop.h"
#include "platform/window/screen_capture.h"
#include "ui/framework/app_services.h"
#include "ui/framework/d2d_window.h"
#include "ui/framework/language_files.h"

namespace {

bool Shoot(CDialog& dialog, const std::string& path) {
    dialog.ShowWindow(SW_SHOW);
    SettleUi(600);
    const bool ok = SaveScreenArea(dialog.GetFrameWidget(), path);
    dialog.DestroyWindow();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const char* shots = nullptr;
    if (argc == 3 && std::strcmp(argv[1], "--screenshots") == 0) {
        shots = argv[2];
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: app_dialog_shots [--screenshots DIR]\n");
        return 2;
    }
    platform::window::InitializeUi(argc, argv);
    platform::window::SetResourceFolder(platform::window::WideFromNativePath(LUMIVUE_SKIN_DIR));
    try {
        LoadLanguageFiles(platform::window::WideFromNativePath(LUMIVUE_DICT_DIR).c_str());
    } catch (const char*) {
    }
    // The tip pages go to a private folder of this run.
    char pattern[] = "/tmp/lumivue_tips_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::wstring temp = platform::window::WideFromNativePath(pattern);

    LVCTRL::CWebPages pages(LVCTRL::kWebSite, L"lumivue", L"5.10.5", L"");
    pages.opener = [](const std::string& address) {
        std::printf("open %s\n", address.c_str());
        return true;
    };
    LVCTRL::CD2DBaseWnd owner;
    owner.CreateWnd(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 1100, 800}, L"ZN Lumivue", nullptr, 0);
    bool show_at_startup = true;
    LVCTRL::CHelpDlg help(&owner, &pages, temp, 1, &show_at_startup);
    LVCTRL::CAboutDlg about(&owner, &pages, L"ZN Lumivue", L"5.10.5", 2014);
    LVCTRL::CShareProductDlg share(&owner, &pages, L"ZN Lumivue");

    bool ok = true;
    if (shots) {
        SettleUi(300);
        const std::string dpi = std::to_string(owner.ContextInUse()->dpi_x);
        const std::string prefix = std::string(shots) + "/app-";
        help.Open();
        ok = Shoot(help, prefix + "help-" + dpi + ".png") && ok;
        ok = about.Create(1000, &owner) && Shoot(about, prefix + "about-" + dpi + ".png") && ok;
        ok = share.Create(1000, &owner) && Shoot(share, prefix + "share-" + dpi + ".png") && ok;
    } else {
        about.DoModal();
        share.DoModal();
        help.Open();
        platform::window::SetMainWindow(&owner);  // closing the owner ends
        platform::window::RunMessageLoop();
    }
    owner.DestroyWindow();
    std::filesystem::remove_all(pattern);
    return ok ? 0 : 1;
}
