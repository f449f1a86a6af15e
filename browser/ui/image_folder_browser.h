// The folder browser bar: back, forward, up and browse buttons, the folder box and a
// status line above the folder strip. It keeps them in step with the strip and runs the
// strip's item commands: rename, move to the trash, show in the file manager, and the
// lossless quarter turns through the owner's worker.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "browser/ui/folder_photo_list.h"
#include "ui/controls/folder_combo.h"
#include "ui/controls/image_button.h"
#include "ui/controls/label.h"
#include "utils/shell_functions.h"

namespace LVCTRL {

// The file system calls behind rename, the trash and Show in File Manager; they run off
// the UI thread (tests give slow or failing ones).
struct BROWSER_FILE_CALLS {
    // 0 when folder/from became folder/to; else the errno why not (EEXIST: to is taken).
    std::function<int(const std::wstring& folder, const std::wstring& from, const std::wstring& to)> rename;
    // True when every path went to the trash; else the report says which did not and why.
    std::function<bool(const std::vector<std::wstring>& paths, DELETE_FS_REPORT& report)> trash;
    // 0 when the path is gone for good, with what it held; else the errno.
    std::function<int(const std::wstring& path)> remove;
    // The path shown in the file manager: ShowInExplorer's code (0, 2 gone, 31 none to start).
    std::function<int(const std::wstring& path)> show;
};
BROWSER_FILE_CALLS SystemFileCalls();

// What the bar asks of the program that holds it.
class IFolderBrowserHost {
public:
    virtual ~IFolderBrowserHost() = default;
    // Opens the photo in the editor; the strip shows it where it is.
    virtual void OpenPhoto(const std::wstring& path) = 0;
    // Turns the named files of folder by a quarter turn on the worker; the names that
    // failed go to failed. False when the worker could not take the job.
    virtual bool RotateFiles(const std::wstring& folder, const std::vector<std::wstring>& names, bool clockwise,
                             std::vector<std::wstring>& failed) = 0;
    // The metadata dialog for these files and folders (full paths).
    virtual void EditMetadata(const std::vector<std::wstring>& paths) = 0;
    // The batch dialog with these files and folders (full paths) as its input.
    virtual void Batch(const std::vector<std::wstring>& paths) = 0;
};

// Item command ids of the strip's buttons and menus.
enum : uint16_t {
    FB_CMD_RENAME = 1,
    FB_CMD_DELETE = 2,
    FB_CMD_ROTATE_LEFT = 3,
    FB_CMD_ROTATE_RIGHT = 4,
    FB_CMD_OPEN = 5,
    FB_CMD_SHOW = 6,
    FB_CMD_BATCH = 8,
    FB_CMD_METADATA = 9,
};

class CImageFolderBrowser : public CD2DBaseWnd {
public:
    static constexpr UINT kBackId = 1000, kForwardId = 1001, kUpId = 1002, kBrowseId = 1003, kComboId = 1004;

    CImagePushButton back_button;
    CImagePushButton forward_button;
    CImagePushButton up_button;
    CImagePushButton browse_button;
    CLabel label;
    CFolderComboBox folder_combo;
    CFolderPhotoList strip;

    explicit CImageFolderBrowser(IFolderBrowserHost* host = nullptr) : host_(host) {}
    void SetHost(IFolderBrowserHost* host) { host_ = host; }

    BOOL Create(CWnd* parent, const RECT& rect, UINT id);
    // Shows the folder through the folder box, as a choice there would.
    bool ShowFolder(const std::wstring& folder);
    const std::wstring& StatusText() const { return status_text_; }
    // Runs an item command on names of the strip's folder (the strip's buttons and menu
    // come here too).
    virtual void RunItemCommand(uint16_t id, const std::vector<std::wstring>& names);

    // How long a rename, a move to the trash or Show in File Manager holds the window; a
    // file system slower than that finishes the call by itself, and the result is shown then.
    static constexpr std::chrono::milliseconds kFileCallLimit{200};
    const BROWSER_FILE_CALLS& FileCalls() const { return file_calls_; }
    void SetFileCalls(BROWSER_FILE_CALLS calls) { file_calls_ = std::move(calls); }
    // File calls that outlasted the limit and have not ended yet (the status line says so).
    int PendingFileCalls() const { return pending_calls_; }

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void DestroyChildren() override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    virtual void OnListContextMenu(NMFPLCONTEXTMENU* info);
    virtual void OnListOpenItem() {}
    IFolderBrowserHost* host_;

private:
    // What the threads of slow file calls leave for the UI thread; shared with them.
    struct Inbox {
        std::mutex lock;
        HWND hwnd = nullptr;
        std::vector<std::function<void()>> finished;
    };

    // Runs work off the UI thread; finish runs on it afterwards, at once when work ended
    // within kFileCallLimit, else once it has.
    void RunFileCall(std::function<void()> work, std::function<void()> finish);
    void TakeFinishedCalls();
    void AfterTrash(const std::vector<std::wstring>& paths, const DELETE_FS_REPORT& report, bool moved);
    void UpdateStatusText();
    void OnListFolderChanged();
    void Rename(const std::wstring& name);
    void Delete(const std::vector<std::wstring>& names);
    void Rotate(std::vector<std::wstring> names, bool clockwise);
    void ShowInFileManager(const std::wstring& name);
    std::wstring PathOf(const std::wstring& name) const;

    std::wstring status_text_;
    RECT status_rect_{};
    RECT frame_rect_{};
    int updating_combo_ = 0;
    BROWSER_FILE_CALLS file_calls_ = SystemFileCalls();
    std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
    int pending_calls_ = 0;
    CTextLayoutCache status_layout_;
};

}  // namespace LVCTRL
