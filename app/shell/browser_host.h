// What the editor's folder browser asks of the application: opening a photo, turning files
// on the worker, and the batch and metadata dialogs.
#pragma once

#include "browser/ui/image_folder_browser.h"

namespace LVCTRL {

class CZNLumivueApp;

class CBrowserHost : public IFolderBrowserHost {
public:
    explicit CBrowserHost(CZNLumivueApp& app) : app_(app) {}
    void OpenPhoto(const std::wstring& path) override;
    bool RotateFiles(const std::wstring& folder, const std::vector<std::wstring>& names, bool clockwise,
                     std::vector<std::wstring>& failed) override;
    void EditMetadata(const std::vector<std::wstring>& paths) override;
    void Batch(const std::vector<std::wstring>& paths) override;

private:
    CZNLumivueApp& app_;
};

}  // namespace LVCTRL
