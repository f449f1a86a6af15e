// Adding files to the batch input list: single files, folders (with one question about
// sub-folders), drops, and many files under the progress dialog with Stop. Each file is
// read without the items lock, which is taken per file to insert it, so the list keeps
// drawing and Stop answers while a large folder is added.
#include <sys/stat.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>

#include "batch/ui/file_thumb_list.h"
#include "browser/dialogs/multi_task_progress_dialog.h"
#include "platform/base/text_bytes.h"
#include "ui/framework/file_dialogs.h"
#include "ui/framework/file_helpers.h"
#include "ui/framework/message_box.h"
#include "ui/controls/dialog_controls.h"
#include "utils/dictionary.h"

namespace LVCTRL {
namespace {

// Picks the text for the reason half of a left_out line. A value without a case of its own,
// kNotImage among them, reads as "not an image".
const wchar_t* ReasonKey(ThumbItemRefusal why) {
    switch (why) {
        case ThumbItemRefusal::kListed: return L"IDS_FILETHUMBLIST_ALREADY_LISTED";
        case ThumbItemRefusal::kNotRegular: return L"IDS_FILETHUMBLIST_NOT_A_FILE";
        case ThumbItemRefusal::kUnreadable: return L"IDS_FILETHUMBLIST_CANNOT_READ";
        default: return L"IDS_FILETHUMBLIST_NOT_AN_IMAGE";
    }
}

// stat follows symbolic links, so a link to a folder counts as a folder. An empty path, or one
// that cannot be examined, does not.
bool IsFolder(const std::wstring& path) {
    struct stat info {};
    return !path.empty() && ::stat(platform::BytesFromWide(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A sub-folder that is not hidden.
bool HasVisibleSubfolder(const std::wstring& folder) {
    // The error_code forms make a folder that cannot be opened answer false instead of throwing. A
    // failed check on one entry sets error too, but a successful increment clears it, so the scan
    // goes on.
    std::error_code error;
    for (std::filesystem::directory_iterator it(platform::BytesFromWide(folder), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // is_directory follows links, so the is_symlink test is what keeps linked folders from
        // counting.
        if (!name.empty() && name[0] != '.' && it->is_directory(error) && !it->is_symlink(error)) return true;
    }
    return false;
}

std::wstring WithSlash(std::wstring folder) {
    if (folder.empty() || folder.back() != L'/') folder += L'/';
    return folder;
}

// Both pointers are borrowed. The task itself lives on the stack of AddFilesUnderProgress and
// serves for the length of RunTask.
struct ADD_FILES_TASK {
    CFileThumbList* list;
    const std::vector<std::wstring>* paths;
};

// Stop is looked at between files only: the file being read is finished first, and those already
// added stay in the list.
unsigned AddFilesTaskProc(MULTITASK_PARAM* param) {
    auto* task = static_cast<ADD_FILES_TASK*>(param->user_data);
    const int total = static_cast<int>(task->paths->size());
    for (int i = 0; i < total; ++i) {
        if (param->dlg->IsStopRequested()) break;
        task->list->AddFile((*task->paths)[size_t(i)]);
        param->dlg->SetItemProgress(i + 1, total, (*task->paths)[size_t(i)]);
    }
    return 0;
}

}  // namespace

// Looks for the path twice: once before reading, to spare the work for a file already listed, and
// again inside Insert, because the lock is let go during the read. The returned index holds only
// until the order next changes.
int CFileThumbList::AddFile(const std::wstring& path) {
    ThumbItemRefusal why = ThumbItemRefusal::kListed;
    std::unique_ptr<THUMB_ITEM> item;
    {
        std::lock_guard<std::recursive_mutex> hold(items_lock);
        if (items.Contains(path)) {
            left_out.push_back(path + L": " + DictText(ReasonKey(why)));
            return -1;
        }
    }
    item = ReadThumbItem(path, why);
    std::lock_guard<std::recursive_mutex> hold(items_lock);
    if (!item) {
        left_out.push_back(path + L": " + DictText(ReasonKey(why)));
        return -1;
    }
    const int index = items.Insert(std::move(item));  // -1: listed meanwhile
    if (index < 0) left_out.push_back(path + L": " + DictText(ReasonKey(ThumbItemRefusal::kListed)));
    return index;
}

// The number added is the growth of the list, so refused files and those skipped by Stop do not
// count. With 40 files listed and 150 paths of which 10 are refused, the count ends at 180 and 140
// is returned.
int CFileThumbList::AddFilesUnderProgress(const std::vector<std::wstring>& paths) {
    const int before = ItemCount();
    CMultiTaskProgressDlg progress(0, 0, 0, nullptr);
    ADD_FILES_TASK task{this, &paths};
    progress.RunTask(DictText(L"IDS_FILETHUMBLIST_ADDING_FILES"), AddFilesTaskProc, &task);
    return ItemCount() - before;
}

int CFileThumbList::AddFiles(const std::vector<std::wstring>& paths) {
    NextGeneration();
    {
        // Emptied at the start of each add, so that left_out afterwards holds this call's refusals
        // alone.
        std::lock_guard<std::recursive_mutex> hold(items_lock);
        left_out.clear();
    }
    int added = 0;
    // Exactly 100 paths are still added directly on the calling thread; 101 go under the dialog.
    added_under_progress = paths.size() > kAddOnUiThread;
    if (added_under_progress) {
        added = AddFilesUnderProgress(paths);
    } else {
        // Index 0 is a success too, hence >= 0.
        for (const std::wstring& path : paths) added += AddFile(path) >= 0 ? 1 : 0;
    }
    AfterAdding(added);
    return added;
}

// The layout is brought up to date before the parent is told. When every file was refused the
// parent gets no notification.
void CFileThumbList::AfterAdding(int added) {
    if (added <= 0 || !m_hWnd) return;
    UpdateLayout();
    Notify(FTLN_CONTENTCHANGED);
}

// Without a visible sub-folder there is nothing to ask and the answer is false; any reply but Yes
// counts as No.
bool CFileThumbList::AskIncludeSubfolders(const std::wstring& folder) {
    if (!HasVisibleSubfolder(folder)) return false;
    return ShowMessageBox(DictText(L"IDS_MSG_INCLUDE_SUBFOLDERS").c_str(), MB_YESNO | MB_ICONQUESTION, nullptr) == IDYES;
}

// Returns 0 for a folder in which nothing matches, so -1 stays reserved for a path that is no
// folder.
int CFileThumbList::AddFolder(const std::wstring& folder, UINT typeMask) {
    if (!IsFolder(folder)) return -1;
    const std::wstring path = WithSlash(folder);
    const bool subfolders = AskIncludeSubfolders(path);
    std::vector<std::wstring> extensions, found;
    FillExtensionList(extensions, typeMask ? typeMask : 0xFF);
    ScanFolder(path, extensions, found, subfolders);
    return AddFiles(found);
}

void CFileThumbList::AddPaths(const std::vector<std::wstring>& paths) {
    unsigned char mask = 0;
    // The message is sent, not posted, so the local byte is still alive when the parent writes it.
    // With no parent, or none that answers, it stays 0 and all types are taken.
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_LV_BATCH_QUERYFLAG, 0, reinterpret_cast<LPARAM>(&mask));
    std::vector<std::wstring> extensions, found;
    FillExtensionList(extensions, mask ? mask : 0xFF);
    // One answer serves all later folders, and a folder without visible sub-folders does not use
    // the question up: with A plain and B and C nested, B brings the question and C follows its
    // answer.
    bool asked = false, subfolders = false;
    for (const std::wstring& path : paths) {
        if (IsFolder(path)) {
            const std::wstring folder = WithSlash(path);
            if (!asked && HasVisibleSubfolder(folder)) {
                asked = true;
                subfolders = AskIncludeSubfolders(folder);
            }
            ScanFolder(folder, extensions, found, subfolders);
            continue;
        }
        const size_t slash = path.rfind(L'/');
        // The dot is searched in the name only, so "/pics.old/readme" has no extension and is
        // passed over. Files dropped out here get no line in left_out, which AddFile alone fills.
        const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
        const size_t dot = name.rfind(L'.');
        if (dot == std::wstring::npos) continue;
        std::wstring ext = name.substr(dot);
        for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
        if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) found.push_back(path);
    }
    AddFiles(found);
}

void CFileThumbList::OnDropFiles(std::vector<std::wstring>* paths) {
    if (paths) AddPaths(*paths);
}

}  // namespace LVCTRL
