// The browser bar offscreen: its status line follows the strip, and the strip's menu
// offers what the selection allows; the editor's browser adds the metadata dialog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "browser/tests/folder_fixture.h"
#include "browser/ui/image_folder_browser.h"
#include "browser/ui/photo_browser.h"
#include "platform/base/text_bytes.h"
#include "platform/shell/path_uri.h"
#include "platform/window/menu.h"
#include "ui/controls/tests/control_host.h"
#include "ui/controls/tests/modal_script.h"
#include "utils/dictionary.h"

namespace {

using namespace LVCTRL;

class Bar : public CImageFolderBrowser {
public:
    using CImageFolderBrowser::OnListContextMenu;
};

class BarTest : public ctest::Host {
protected:
    FolderTree tree;
    Bar bar;
    void OpenBar() {
        Open(96, {900, 160});
        ASSERT_TRUE(bar.Create(&panel, {0, 0, 900, 160}, 1));
    }
    static std::wstring T(const wchar_t* key) { return localization::dictionary::LookupText(key); }
};

TEST_F(BarTest, TheStatusLineFollowsTheStrip) {
    OpenBar();
    tree.Dir("sub");
    for (const char* name : {"img1.jpg", "img2.jpg", "img10.jpg"}) tree.File(name);
    ASSERT_TRUE(bar.ShowFolder(tree.WidePath()));
    const std::wstring counts = L" | 1 " + T(L"IDS_FOLDERBROWSER_TEXT_SUBFOLDERS") + L" | 3 " +
                                T(L"IDS_FOLDERBROWSER_TEXT_PHOTOS") + L" | ";
    EXPECT_EQ(bar.StatusText(), counts + L"0 " + T(L"IDS_FOLDERBROWSER_TEXT_SELECTED"));
    bar.strip.Model().SelectItem(4, false, false);
    EXPECT_EQ(bar.StatusText(), counts + L"1 " + T(L"IDS_FOLDERBROWSER_TEXT_SELECTED") + L" | img10.jpg");
    bar.strip.Model().SelectItem(2, false, true);
    EXPECT_EQ(bar.StatusText(), counts + L"3 " + T(L"IDS_FOLDERBROWSER_TEXT_SELECTED") + L" | img10.jpg");
    // The combo shows the folder, and going back is offered once there is somewhere to go.
    EXPECT_EQ(*bar.folder_combo.SelectedString(), tree.WidePath());
    EXPECT_FALSE(bar.back_button.IsWindowEnabled());
    ASSERT_TRUE(bar.strip.OpenFolder(tree.WidePath("sub")));
    EXPECT_TRUE(bar.back_button.IsWindowEnabled());
    EXPECT_EQ(*bar.folder_combo.SelectedString(), tree.WidePath("sub"));
}

TEST_F(BarTest, TheMenuOffersWhatTheSelectionAllows) {
    OpenBar();
    enum : UINT { L = FB_CMD_ROTATE_LEFT, R = FB_CMD_ROTATE_RIGHT, S = FB_CMD_SHOW, D = FB_CMD_DELETE, N = FB_CMD_RENAME,
                  O = FB_CMD_OPEN, SEP = 0 };
    struct Case {
        const char* what;
        int root, files, raw, folders;
        std::vector<UINT> ids;  // from the top
    } cases[] = {
        {"one photo", 0, 1, 0, 0, {L, R, SEP, S, D, N, O}},
        {"one raw", 0, 1, 1, 0, {S, D, N, O}},
        {"one folder", 0, 0, 0, 1, {S, D, N, O}},
        {"two photos", 0, 2, 0, 0, {L, R, SEP, D}},
        {"a photo and a raw", 0, 2, 1, 0, {L, R, SEP, D}},
        {"a root folder", 1, 0, 0, 1, {S}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMenu menu;
        menu.CreatePopupMenu();
        std::map<std::wstring, int> extensions;
        NMFPLCONTEXTMENU info{{}, &menu, c.root, c.files, c.raw, c.folders, &extensions};
        bar.OnListContextMenu(&info);
        std::vector<UINT> ids;
        for (int i = 0; i < menu.GetMenuItemCount(); ++i) ids.push_back(menu.GetMenuItemID(i));
        EXPECT_EQ(ids, c.ids);
    }
}

// The file manager's programs on a private PATH: each records its arguments, NUL after
// each, and exits with the code given. Shell built-ins only: PATH holds nothing else.
class FakeDesktop {
public:
    explicit FakeDesktop(const FolderTree& tree) : tree_(tree), old_path_(getenv("PATH") ? getenv("PATH") : "") {
        tree.Dir("bin");
        setenv("PATH", tree.Path("bin").c_str(), 1);
    }
    ~FakeDesktop() { setenv("PATH", old_path_.c_str(), 1); }
    void Program(const std::string& name, int rc) const {
        const std::string record = tree_.Path(name);
        unlink((record + ".args").c_str());
        unlink((record + ".done").c_str());
        tree_.WriteFile("bin/" + name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" + record +
                                           ".args\"\n: > \"" + record + ".done\"\nexit " + std::to_string(rc) + "\n");
        chmod(tree_.Path("bin/" + name).c_str(), 0700);
    }
    // The arguments the program was started with; none when it did not run within two seconds.
    std::vector<std::string> Args(const std::string& name) const {
        for (int i = 0; i < 200 && !tree_.Exists(name + ".done"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> args;
        std::string item;
        if (!tree_.Exists(name + ".done")) return args;
        for (const char c : tree_.ReadFile(name + ".args")) {
            if (c) item += c;
            else args.push_back(std::exchange(item, {}));
        }
        return args;
    }

private:
    const FolderTree& tree_;
    std::string old_path_;
};

// Show in File Manager hands the file manager the item's path, or its folder, as one
// argument of the program's argument vector: blanks, shell characters and bytes that are
// not UTF-8 arrive as they are, and nothing of the name is run.
TEST_F(BarTest, ShowInFileManagerPassesThePathsBytesAsOneArgument) {
    OpenBar();
    const FakeDesktop desktop(tree);
    const std::string folder = "a b \xFF;: > pwned1";
    const std::string name = "c d\xFE$(: > pwned2)`: > pwned3`.jpg";
    tree.Dir(folder);
    tree.File(folder + "/" + name);
    ASSERT_TRUE(bar.strip.OpenFolder(platform::WideFromBytes(tree.Path(folder))));
    ASSERT_GE(bar.strip.Model().FindItem(platform::WideFromBytes(name)), 1);
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(tree.Path());  // where a shell would have left its files
    // Without the desktop's FileManager1 service xdg-open opens the folder.
    desktop.Program("dbus-send", 1);
    desktop.Program("xdg-open", 0);
    bar.RunItemCommand(FB_CMD_SHOW, {platform::WideFromBytes(name)});
    EXPECT_EQ(desktop.Args("xdg-open"), std::vector<std::string>{tree.Path(folder)});
    // With it, the item is shown selected, named by its file URI.
    desktop.Program("dbus-send", 0);
    desktop.Program("xdg-open", 0);
    bar.RunItemCommand(FB_CMD_SHOW, {platform::WideFromBytes(name)});
    const std::vector<std::string> args = desktop.Args("dbus-send");
    ASSERT_EQ(args.size(), 9u);
    EXPECT_EQ(args[6], "org.freedesktop.FileManager1.ShowItems");
    EXPECT_EQ(args[7], "array:string:" + platform::FileUri(tree.Path(folder + "/" + name)));
    EXPECT_NE(args[7].find("%FE"), std::string::npos) << args[7];
    EXPECT_FALSE(tree.Exists("xdg-open.done"));
    std::filesystem::current_path(cwd);
    for (const char* pwned : {"pwned1", "pwned2", "pwned3"}) {
        EXPECT_FALSE(tree.Exists(pwned)) << pwned;
        EXPECT_FALSE(tree.Exists(folder + "/" + pwned)) << pwned;
    }

    // An item gone meanwhile is named in a message, and no program runs.
    desktop.Program("dbus-send", 0);
    unlink(tree.Path(folder + "/" + name).c_str());
    {
        ctest::ModalScript script({ctest::Answer(script, IDOK)});
        bar.RunItemCommand(FB_CMD_SHOW, {platform::WideFromBytes(name)});
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_NE(script.messages[0].find(L"c d\uFFFD$(: > pwned2)"), std::wstring::npos) << script.messages[0];
    }
    EXPECT_FALSE(tree.Exists("dbus-send.done"));
}

// A file system that hangs, as a dead mount does: each call waits until released (five
// seconds at most, so that a call on the UI thread fails the test instead of hanging it),
// then does what the system would.
class HungFileSystem {
public:
    explicit HungFileSystem(CImageFolderBrowser& bar) : bar_(bar), system_(bar.FileCalls()) {
        BROWSER_FILE_CALLS calls;
        calls.rename = [this](const std::wstring& folder, const std::wstring& from, const std::wstring& to) {
            Hang();
            return system_.rename(folder, from, to);
        };
        calls.trash = [this](const std::vector<std::wstring>& paths, DELETE_FS_REPORT& report) {
            Hang();
            return system_.trash(paths, report);
        };
        calls.remove = system_.remove;
        calls.show = [this](const std::wstring& path) {
            Hang();
            return system_.show(path);
        };
        bar.SetFileCalls(calls);
    }
    // Once the calls under way have ended.
    ~HungFileSystem() {
        Release();
        bar_.SetFileCalls(system_);
    }
    void Release() {
        std::lock_guard<std::mutex> guard(lock_);
        released_ = true;
        changed_.notify_all();
    }

private:
    void Hang() {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait_for(guard, std::chrono::seconds(5), [this] { return released_; });
    }
    CImageFolderBrowser& bar_;
    BROWSER_FILE_CALLS system_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool released_ = false;
};

// Rename, Move to Trash and Show in File Manager on a file system that does not answer
// (no file manager to start here): each command returns with the call still under way and
// the status line saying so; the strip stays usable, and the result shows once the file
// system answers, a failure by name.
TEST_F(BarTest, FileCallsOnAHungFileSystemLeaveTheWindowUsable) {
    OpenBar();
    const char* old_data = getenv("XDG_DATA_HOME");
    const std::string saved_data = old_data ? old_data : "";
    setenv("XDG_DATA_HOME", tree.Path("data").c_str(), 1);  // the trash on the photos' volume
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) tree.File(name);
    ASSERT_TRUE(bar.ShowFolder(tree.WidePath()));
    const std::wstring waiting = T(L"IDS_FOLDERBROWSER_MSG_WAITING");
    const auto pump_until = [](const std::function<bool()>& done) {
        for (int i = 0; i < 400 && !done(); ++i) {
            wtest::Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    const CFolderPhotoListModel& model = bar.strip.Model();
    {
        const FakeDesktop desktop(tree);  // no file manager to start: a message once it ends
        HungFileSystem hung(bar);
        {
            ctest::ModalScript script({ctest::TypeName(L"renamed")});
            bar.RunItemCommand(FB_CMD_RENAME, {L"a.jpg"});
        }
        EXPECT_TRUE(tree.Exists("a.jpg"));
        EXPECT_EQ(bar.PendingFileCalls(), 1);
        EXPECT_NE(bar.StatusText().find(waiting), std::wstring::npos) << bar.StatusText();
        {
            ctest::ModalScript script({ctest::Answer(script, IDYES)});
            bar.RunItemCommand(FB_CMD_DELETE, {L"b.jpg"});
        }
        EXPECT_TRUE(tree.Exists("b.jpg"));
        bar.RunItemCommand(FB_CMD_SHOW, {L"c.jpg"});
        EXPECT_EQ(bar.PendingFileCalls(), 3);
        // The window goes on meanwhile.
        bar.strip.Model().SelectItem(3, false, false);
        EXPECT_EQ(model.SelectedFileCount(), 1);
        ctest::ModalScript script({ctest::Answer(script, IDOK)});
        hung.Release();
        ASSERT_TRUE(pump_until([&] { return bar.PendingFileCalls() == 0 && !script.messages.empty(); }));
        EXPECT_NE(script.messages[0].find(L"\"c.jpg\""), std::wstring::npos) << script.messages[0];
    }
    EXPECT_TRUE(tree.Exists("renamed.jpg"));
    EXPECT_FALSE(tree.Exists("b.jpg"));
    EXPECT_TRUE(tree.Exists("data/Trash/files/b.jpg"));
    EXPECT_EQ(bar.StatusText().find(waiting), std::wstring::npos) << bar.StatusText();
    // The strip follows (its folder monitor reports both).
    EXPECT_TRUE(pump_until([&] { return model.FindItem(L"renamed.jpg") >= 1 && model.FindItem(L"b.jpg") < 1; }));

    // A rename onto a taken name that ends late is reported then, by name.
    {
        HungFileSystem hung(bar);
        {
            ctest::ModalScript script({ctest::TypeName(L"c")});
            bar.RunItemCommand(FB_CMD_RENAME, {L"renamed.jpg"});
        }
        ctest::ModalScript script({ctest::Answer(script, IDOK)});
        hung.Release();
        ASSERT_TRUE(pump_until([&] { return !script.messages.empty(); }));
        EXPECT_NE(script.messages[0].find(L"\"renamed.jpg\""), std::wstring::npos) << script.messages[0];
    }
    EXPECT_TRUE(tree.Exists("renamed.jpg"));
    if (old_data) setenv("XDG_DATA_HOME", saved_data.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

class PhotoBrowser : public CPhotoBrowser {
public:
    using CPhotoBrowser::CPhotoBrowser;
    using CPhotoBrowser::OnListContextMenu;
};

class RecordingHost : public IFolderBrowserHost {
public:
    std::vector<std::wstring> opened, metadata, batch;
    void OpenPhoto(const std::wstring& path) override { opened.push_back(path); }
    bool RotateFiles(const std::wstring&, const std::vector<std::wstring>&, bool, std::vector<std::wstring>&) override {
        return false;
    }
    void EditMetadata(const std::vector<std::wstring>& paths) override { metadata = paths; }
    void Batch(const std::vector<std::wstring>& paths) override { batch = paths; }
};

TEST_F(BarTest, TheEditorsMenuOffersBatchAndMetadataWhereAFileCanHoldItAndPassesFullPaths) {
    RecordingHost host;
    PhotoBrowser browser(&host);
    Open(96, {900, 160});
    ASSERT_TRUE(browser.Create(&panel, {0, 0, 900, 160}, 1));
    struct Case {
        const char* what;
        int files, raw, folders;
        std::vector<std::wstring> extensions;
        bool metadata;
    } cases[] = {
        {"one PNG", 1, 0, 0, {L".png"}, false},
        {"one BMP and one PNG", 2, 0, 0, {L".bmp", L".png"}, false},
        {"one JPEG", 1, 0, 0, {L".jpg"}, true},
        {"one TIFF", 1, 0, 0, {L".tif"}, true},
        {"one HEIF", 1, 0, 0, {L".heic"}, true},
        {"one raw", 1, 1, 0, {L".cr2"}, true},
        {"a PNG and a JPEG", 2, 0, 0, {L".png", L".jpg"}, true},
        {"a folder", 0, 0, 1, {L""}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMenu menu;
        menu.CreatePopupMenu();
        std::map<std::wstring, int> extensions;
        for (const std::wstring& e : c.extensions) ++extensions[e];
        NMFPLCONTEXTMENU info{{}, &menu, 0, c.files, c.raw, c.folders, &extensions};
        browser.OnListContextMenu(&info);
        ASSERT_GT(menu.GetMenuItemCount(), 0);
        // Batch first, then metadata where offered, then a separator before the bar's items.
        EXPECT_EQ(menu.GetMenuItemID(0), FB_CMD_BATCH);
        EXPECT_EQ(menu.GetMenuItemID(1) == FB_CMD_METADATA, c.metadata);
        EXPECT_EQ(menu.GetMenuItemID(c.metadata ? 2 : 1), 0u);
    }
    tree.File("a.jpg");
    tree.File("b.cr2");
    ASSERT_TRUE(browser.ShowFolder(tree.WidePath()));
    browser.RunItemCommand(FB_CMD_METADATA, {L"a.jpg", L"b.cr2"});
    EXPECT_EQ(host.metadata, (std::vector<std::wstring>{tree.WidePath("a.jpg"), tree.WidePath("b.cr2")}));
    browser.RunItemCommand(FB_CMD_BATCH, {L"b.cr2"});
    EXPECT_EQ(host.batch, (std::vector<std::wstring>{tree.WidePath("b.cr2")}));
}

}  // namespace
