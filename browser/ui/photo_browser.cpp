#include "browser/ui/photo_browser.h"

#include <algorithm>

#include "browser/folder_listing.h"
#include "platform/window/menu.h"
#include "ui/framework/file_dialogs.h"
#include "ui/framework/language_files.h"
#include "utils/dictionary.h"

namespace LVCTRL {

using localization::dictionary;

void CPhotoBrowser::OnListOpenItem() {
    // By the cell's name, not its shown text: a name that is not UTF-8 still opens.
    const CFolderPhotoListModel& model = strip.Model();
    const std::ptrdiff_t anchor = model.AnchorIndex();
    if (anchor < 1 || anchor >= std::ptrdiff_t(model.Items().size())) return;
    RunItemCommand(FB_CMD_OPEN, {model.Items()[size_t(anchor)]->name});
}

void CPhotoBrowser::OnListContextMenu(NMFPLCONTEXTMENU* info) {
    CImageFolderBrowser::OnListContextMenu(info);
    if (info->selected_files + info->selected_folders <= 0) return;
    // Metadata is offered where a file can hold it: JPEG, TIFF, HEIF and raw files, and
    // folders (whose photos the dialog reads).
    std::vector<std::wstring> holding;
    FillExtensionList(holding, FORMAT_MASK_JPEG | FORMAT_MASK_TIFF | FORMAT_MASK_HEIF | FORMAT_MASK_CAMERARAW);
    bool offered = info->selected_folders > 0;
    for (const auto& [extension, count] : *info->extensions)
        offered = offered || std::find(holding.begin(), holding.end(), extension) != holding.end();
    CMenu& menu = *info->menu;
    menu.InsertMenu(0, MF_BYPOSITION | MF_SEPARATOR);
    if (offered) {
        const std::wstring text =
            AppendEllipsis(std::wstring(dictionary::LookupText(L"IDS_METADATA")) + L"(JPEG/TIFF/RAW)");
        menu.InsertMenu(0, MF_BYPOSITION | MF_STRING, FB_CMD_METADATA, text.c_str());
    }
    menu.InsertMenu(0, MF_BYPOSITION | MF_STRING, FB_CMD_BATCH, AppendEllipsis(dictionary::LookupText(L"IDS_BATCH")).c_str());
}

void CPhotoBrowser::RunItemCommand(uint16_t id, const std::vector<std::wstring>& names) {
    if (id != FB_CMD_OPEN && id != FB_CMD_METADATA && id != FB_CMD_BATCH) {
        CImageFolderBrowser::RunItemCommand(id, names);
        return;
    }
    const std::wstring& folder = strip.Model().CurrentFolder();
    if (names.empty() || !host_ || folder.empty()) return;
    if (id != FB_CMD_OPEN) {
        // At the computer root the names are the mounts' own paths.
        std::vector<std::wstring> paths;
        for (const std::wstring& name : names)
            paths.push_back(folder == kComputerFolder ? name : PathInFolder(folder, name));
        if (id == FB_CMD_METADATA) host_->EditMetadata(paths);
        else host_->Batch(paths);
        return;
    }
    if (folder == kComputerFolder) return;
    host_->OpenPhoto(PathInFolder(folder, names.front()));
}

}  // namespace LVCTRL
