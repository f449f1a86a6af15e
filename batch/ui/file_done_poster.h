// How the batch dialog learns of processed files while the task runs: each path posted
// to its window as WM_LV_BATCH_FILEDONE, a heap string that the handler takes and frees.
#pragma once

#include <string>

#include "batch/batch_task_interfaces.h"
#include "platform/window/wnd_types.h"

namespace LVCTRL {

inline constexpr UINT WM_LV_BATCH_FILEDONE = 0x424;

class CBatchFileDonePoster : public IBatchFileDoneNotice {
public:
    explicit CBatchFileDonePoster(HWND target) : target_(target) {}
    // From a task thread; a path whose window is gone is freed here.
    void FileDone(const std::wstring& inputPath) override;

private:
    HWND target_;
};

// The handler's side (UI thread): the path of a WM_LV_BATCH_FILEDONE, its string freed.
std::wstring TakeFileDonePath(LPARAM lParam);

}  // namespace LVCTRL
