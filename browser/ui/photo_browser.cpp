#include "browser/ui/photo_browser.h"

#include "browser/folder_listing.h"

namespace LVCTRL {

void CPhotoBrowser::OnListOpenItem() {
    // By the cell's name, not its shown text: a name that is not UTF-8 still opens.
    const CFolderPhotoListModel& model = strip.Model();
    const std::ptrdiff_t anchor = model.AnchorIndex();
    if (anchor < 1 || anchor >= std::ptrdiff_t(model.Items().size())) return;
    RunItemCommand(FB_CMD_OPEN, {model.Items()[size_t(anchor)]->name});
}

void CPhotoBrowser::RunItemCommand(uint16_t id, const std::vector<std::wstring>& names) {
    if (id != FB_CMD_OPEN) {
        CImageFolderBrowser::RunItemCommand(id, names);
        return;
    }
    const std::wstring& folder = strip.Model().CurrentFolder();
    if (names.empty() || !host_ || folder.empty() || folder == kComputerFolder) return;
    host_->OpenPhoto(PathInFolder(folder, names.front()));
}

}  // namespace LVCTRL
