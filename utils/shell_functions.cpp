/*
 * Adapts wide-character, Windows-style shell calls to the UTF-8 functions of the platform layer
 * and converts their results back. The delete, rename and show calls convert and check their
 * arguments before they ask that layer to act. The one thing kept between calls is the per-thread
 * buffer behind GetShellFolderPath.
 */
#include "utils/shell_functions.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/shell/file_manager.h"
#include "platform/shell/fs_path.h"
#include "platform/shell/rename.h"
#include "platform/shell/trash.h"
#include "platform/shell/xdg.h"
#include "utils/text_functions.h"

namespace {

std::string KnownFolder(int csidl) {
    switch (csidl) {
        case CSIDL_DESKTOP:
        case CSIDL_DESKTOPDIRECTORY: return platform::XdgUserDir("DESKTOP", "Desktop");
        case CSIDL_PERSONAL: return platform::XdgUserDir("DOCUMENTS", "Documents");
        case CSIDL_MYPICTURES: return platform::XdgUserDir("PICTURES", "Pictures");
        case CSIDL_PROFILE: return platform::HomeFolder();
        case CSIDL_COMMON_DOCUMENTS: return platform::XdgDataHome();
        default: return {};
    }
}

bool ToUtf8(const wchar_t* text, std::string& out) { return text != nullptr && WideToUtf8(text, out) != -1; }

}  // namespace

const wchar_t* GetShellFolderPath(int csidl) {
    thread_local std::wstring buffer;
    const std::string path = KnownFolder(csidl);
    // stat follows symbolic links, so a link that leads to a folder is accepted. A path that
    // cannot be converted gives null, just like a missing folder.
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    if (Utf8ToWide(path, buffer) == -1) return nullptr;
    return buffer.c_str();
}

bool DeleteFSObjects(const wchar_t* const* paths, int count, DELETE_FS_REPORT* report) {
    if (report) *report = DELETE_FS_REPORT();
    if (paths == nullptr || count < 1) return false;
    // The whole list is converted before anything moves: if the third of three paths is null, the
    // first two stay where they are.
    std::vector<std::string> list(count);
    for (int i = 0; i < count; ++i) {
        if (!ToUtf8(paths[i], list[i]) || list[i].empty()) {
            if (report) {
                // A std::wstring must not be assigned from a null pointer, so a null entry is
                // reported as an empty path.
                report->failed_path = paths[i] ? paths[i] : L"";
                report->reason = platform::TrashFailure::kOther;
                report->error = EINVAL;
            }
            return false;
        }
    }
    platform::TrashReport trash;
    const bool moved = platform::MoveToTrash(list, &trash);
    if (report) {
        Utf8ToWide(trash.failed_path, report->failed_path);
        report->reason = trash.reason;
        report->error = trash.error;
        report->trashed.resize(trash.trashed.size());
        for (size_t i = 0; i < trash.trashed.size(); ++i) Utf8ToWide(trash.trashed[i], report->trashed[i]);
    }
    return moved;
}

bool RenameFSObjects(const wchar_t* folder, const wchar_t* old_name, const wchar_t* new_name, BOOL, BOOL,
                     BOOL) {
    std::string dir, from, to;
    if (!ToUtf8(folder, dir) || !ToUtf8(old_name, from) || !ToUtf8(new_name, to)) return false;
    if (dir.empty() || from.empty() || to.empty()) return false;
    // Tested ahead of the plain-name rule, so identical names succeed whatever they contain.
    if (from == to) return true;
    // A name with a separator in it could carry the item into another folder.
    if (!platform::IsPlainName(from) || !platform::IsPlainName(to)) return false;
    DebugTraceTagged("RenameFSObjects", "Rename item: %s, to %s", old_name, new_name);
    return platform::RenameNoReplace(platform::JoinPath(dir, from), platform::JoinPath(dir, to));
}

int ShowInExplorer(const wchar_t* path, BOOL open_folder) {
    std::string target;
    if (!ToUtf8(path, target) || target.empty()) return platform::kShowFileNotFound;
    // Comparing with FALSE makes every nonzero BOOL count as true.
    return platform::ShowInFileManager(target, open_folder != FALSE);
}
