/*
 * Carries paths between threads by giving each posted message ownership of its string.
 */
#include "batch/ui/file_done_poster.h"

#include <memory>

#include "platform/window/ui_loop.h"

namespace LVCTRL {

void CBatchFileDonePoster::FileDone(const std::wstring& inputPath) {
    auto path = std::make_unique<std::wstring>(inputPath);
    // Ownership is given up only when the post succeeds.
    if (::PostMessage(target_, WM_LV_BATCH_FILEDONE, 0, reinterpret_cast<LPARAM>(path.get()))) path.release();
}

// Call once per message; a zero lParam gives an empty string.
std::wstring TakeFileDonePath(LPARAM lParam) {
    std::unique_ptr<std::wstring> path(reinterpret_cast<std::wstring*>(lParam));
    return path ? *path : std::wstring();
}

}  // namespace LVCTRL
