// The editor's folder browser in the bottom panel: the bar, plus opening a photo in the
// editor from the strip (a double click or the menu's Open), and the batch and metadata
// dialogs from its context menu.
#pragma once

#include "browser/ui/image_folder_browser.h"

namespace LVCTRL {

class CPhotoBrowser : public CImageFolderBrowser {
public:
    using CImageFolderBrowser::CImageFolderBrowser;
    void RunItemCommand(uint16_t id, const std::vector<std::wstring>& names) override;

protected:
    void OnListOpenItem() override;
    void OnListContextMenu(NMFPLCONTEXTMENU* info) override;
};

}  // namespace LVCTRL
