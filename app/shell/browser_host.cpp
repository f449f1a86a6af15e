/*
 * Passes the folder browser's requests on to the application: opening, metadata and batch go
 * straight to its commands, while a rotation is packed into a request that the worker carries out.
 */
#include "app/shell/browser_host.h"

#include "app/shell/editor_app.h"

namespace LVCTRL {

void CBrowserHost::OpenPhoto(const std::wstring& path) { app_.OpenImageFile(path, true); }

void CBrowserHost::EditMetadata(const std::vector<std::wstring>& paths) { app_.EditMetadataCommand(paths); }

void CBrowserHost::Batch(const std::vector<std::wstring>& paths) { app_.BatchCommand(&paths); }

bool CBrowserHost::RotateFiles(const std::wstring& folder, const std::vector<std::wstring>& names, bool clockwise,
                               std::vector<std::wstring>& failed) {
    ROTATE_FILES_REQUEST request;
    request.clockwise = clockwise ? 1 : 0;
    request.folder = folder;
    // The request lives on this stack frame and only points to the caller's lists, so all of them
    // must last until the worker has finished with it.
    request.names = &names;
    request.failed_names = &failed;
    const int steps = static_cast<int>(names.size());
    return app_.RunOnWorker(WM_LV_WORKER_ROTATE_FILES, static_cast<WPARAM>(steps), &request, steps, kRequestWaitMs);
}

}  // namespace LVCTRL
