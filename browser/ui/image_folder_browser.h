// The folder browser bar: back, forward, up and browse buttons, the folder box and a
// status line above the folder strip. It keeps them in step with the strip and runs the
// strip's item commands: rename, move to the trash, show in the file manager, and the
// lossless quarter turns through the owner's worker.
#pragma once

#include <string>
#include <vector>

#include "browser/ui/folder_photo_list.h"
#include "ui/controls/folder_combo.h"
#include "ui/controls/image_button.h"
#include "ui/controls/label.h"

namespace LVCTRL {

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

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    virtual void OnListContextMenu(NMFPLCONTEXTMENU* info);
    virtual void OnListOpenItem() {}
    IFolderBrowserHost* host_;

private:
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
    CTextLayoutCache status_layout_;
};

}  // namespace LVCTRL
