// Turning the selected files on disk, losslessly, on the progress dialog's thread with
// Stop: the list keeps drawing while large files are rewritten, and every file that could
// not be turned is a "path: reason" line in the dialog.
#include <unistd.h>

#include "batch/ui/file_thumb_list.h"
#include "browser/dialogs/multi_task_progress_dialog.h"
#include "imagefile/lossless_transform.h"
#include "platform/base/text_bytes.h"
#include "ui/controls/dialog_controls.h"
#include "ui/framework/file_helpers.h"

namespace LVCTRL {
namespace {

struct ROTATE_TASK {
    CFileThumbList* list;
    std::vector<std::wstring> paths;
    bool right;
    int turned = 0;
};

unsigned RotateTaskProc(MULTITASK_PARAM* param) {
    auto* task = static_cast<ROTATE_TASK*>(param->user_data);
    const int total = static_cast<int>(task->paths.size());
    for (int i = 0; i < total && !param->dlg->IsStopRequested(); ++i) {
        const std::wstring& path = task->paths[size_t(i)];
        param->dlg->SetItemProgress(i, total, path);  // named while it is rewritten
        int code;
        try {
            code = ImageFile::LosslessTransform(
                path.c_str(), task->right ? ImageFile::TRANSFORM_ROTATE_RIGHT : ImageFile::TRANSFORM_ROTATE_LEFT,
                nullptr);
        } catch (...) {
            code = -1;
        }
        if (code != 0) {
            // The access code says either; a file that cannot even be read is told as such.
            const bool reading = ::access(platform::BytesFromWide(path).c_str(), R_OK) != 0;
            param->dlg->AddMessage(path + L": " + GetFileErrorText(code, reading));
        } else {
            ++task->turned;
            std::lock_guard<std::recursive_mutex> hold(task->list->items_lock);
            for (auto& item : task->list->items.order)
                if (item->path == path) {
                    item->thumb.clear();
                    std::swap(item->width, item->height);
                }
        }
        param->dlg->SetItemProgress(i + 1, total, path);
    }
    return 0;
}

}  // namespace

int CFileThumbList::RotateSelected(bool right) {
    ROTATE_TASK task{this, {}, right};
    {
        std::lock_guard<std::recursive_mutex> hold(items_lock);
        for (const auto& item : items.order)
            if (item->selected && !item->raw) task.paths.push_back(item->path);
    }
    if (task.paths.empty()) return 0;
    NextGeneration();
    CMultiTaskProgressDlg progress(0, 1, 0, nullptr);
    progress.RunTask(DictText(L"IDS_FILETHUMBLIST_ROTATING_FILES"), RotateTaskProc, &task);
    UpdateVisibleItems();
    return task.turned;
}

}  // namespace LVCTRL
