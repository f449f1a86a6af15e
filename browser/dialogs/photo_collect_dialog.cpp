/*
 * Expands chosen files and folders into a list of photos. When a folder is among the paths, the
 * scan runs on the progress dialog's thread, with a Scan struct carrying its input, its output and
 * whether it finished; plain files are collected directly on the calling thread. A large result of
 * a folder scan needs the user's consent.
 */
#include "browser/dialogs/photo_collect_dialog.h"

#include <sys/stat.h>

#include "browser/dialogs/multi_task_progress_dialog.h"
#include "browser/photo_collect.h"
#include "ui/framework/file_dialogs.h"
#include "ui/framework/message_box.h"
#include "utils/dictionary.h"
#include "utils/text_functions.h"

#include <algorithm>
#include <cstdint>

namespace LVCTRL {

namespace {

struct Scan {
    const std::vector<std::wstring>* paths = nullptr;
    std::vector<std::wstring> extensions;
    std::vector<std::wstring>* files = nullptr;
    bool complete = false;
};

unsigned ScanProc(MULTITASK_PARAM* param) {
    Scan& scan = *static_cast<Scan*>(param->user_data);
    CMultiTaskProgressDlg& dlg = *param->dlg;
    scan.complete = CollectPhotoFiles(*scan.paths, scan.extensions, *scan.files, [&dlg, &scan](size_t found) {
        const int count = static_cast<int>(std::min<size_t>(found, INT32_MAX));
        // The final total is unknown during the scan, so the count serves as both numbers: 120
        // found shows as (120/120) with a full bar.
        dlg.SetItemProgress(count, count, scan.files->empty() ? std::wstring() : scan.files->back());
        // Returning false ends the scan, which then reports itself incomplete.
        return !dlg.IsStopRequested();
    });
    return 0;
}

bool IsFolder(const std::wstring& path) {
    std::string native;
    struct stat st{};
    return WideToUtf8(path, native) >= 0 && stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool CollectPhotosWithProgress(const std::vector<std::wstring>& paths, unsigned format_mask, const std::wstring& title,
                               CWnd* parent, std::vector<std::wstring>& files) {
    Scan scan;
    scan.paths = &paths;
    scan.files = &files;
    FillExtensionList(scan.extensions, format_mask);
    bool folders = false;
    for (const std::wstring& path : paths) folders = folders || IsFolder(path);
    // No folder means no dialog and also no question, however many files were chosen.
    if (!folders) return CollectPhotoFiles(paths, scan.extensions, files, nullptr);
    CMultiTaskProgressDlg dialog(0, 0, 0, parent);
    dialog.RunTask(title, ScanProc, &scan);
    // Starts out false, so a scan that never ran counts as stopped too.
    if (!scan.complete) return false;
    if (files.size() <= kManyPhotos) return true;
    const std::wstring question =
        localization::dictionary::LookupFormat(L"IDS_MSG_MANY_PHOTOS", {static_cast<int>(files.size())});
    return ShowMessageBox(question.c_str(), MB_YESNO | MB_ICONQUESTION, nullptr) == IDYES;
}

}  // namespace LVCTRL
