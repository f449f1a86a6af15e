/*
 * Decides which path each output of a run is written to, by checking the planned name against the
 * names already claimed and then against the disk. The claims keep items of one run apart even
 * before their files exist. There is no lock in here, so callers on several threads must take
 * turns.
 */
#include "batch/output_names.h"

#include <sys/stat.h>

#include "utils/text_functions.h"

namespace LVCTRL {
namespace {

// False means either that the path could not be turned into UTF-8 or that the system call failed.
// With `follow` a link stands for its target, without it for itself.
bool StatPath(const std::wstring& path, struct stat& st, bool follow) {
    std::string bytes;
    if (WideToUtf8(path, bytes) < 0) return false;
    return (follow ? stat(bytes.c_str(), &st) : lstat(bytes.c_str(), &st)) == 0;
}

std::wstring Numbered(const BATCH_OUTPUT_ITEM& out, int n) {
    return out.folder + L"/" + out.name + L"(" + std::to_wstring(n) + L")" + out.ext;
}

}  // namespace

void CInputIdentities::Add(const std::wstring& path) {
    struct stat st;
    if (StatPath(path, st, true)) ids_.emplace(st.st_dev, st.st_ino);
}

bool CInputIdentities::Contains(const std::wstring& path) const {
    struct stat st;
    return StatPath(path, st, true) && ids_.count({st.st_dev, st.st_ino}) != 0;
}

// Links are not followed, so a link whose target is gone still counts as a taken name.
bool PathExists(const std::wstring& path) {
    struct stat st;
    return StatPath(path, st, false);
}

void COutputNameClaims::Claim(BATCH_OUTPUT_ITEM& out, int overwriteOption, bool replaceOriginals,
                              const CInputIdentities& inputs) {
    out.skip = out.replace = false;
    const std::wstring planned = out.PlannedPath();
    // Claims are checked before the disk: when two items plan a.jpg, the second gets a(1).jpg even
    // under the replace choice, and so can't overwrite the first one's result.
    if (claimed_.count(planned)) {
        out.path = ClaimNext(out);
        return;
    }
    if (PathExists(planned)) {
        const bool original = inputs.Contains(planned);
        if (overwriteOption == 3) {
            out.skip = true;
        } else if (overwriteOption == 2 && (!original || replaceOriginals)) {
            // An original that may not be replaced falls through to a numbered name.
            out.replace = true;
        } else {
            out.path = ClaimNext(out);
            return;
        }
    }
    claimed_.insert(planned);
    out.path = planned;
}

void COutputNameClaims::Reclaim(BATCH_OUTPUT_ITEM& out) {
    if (out.replace || !PathExists(out.path)) {
        claimed_.insert(out.path);
        return;
    }
    // The old claim is dropped, yet the name can't be picked again while its file exists, because
    // ClaimNext also looks at the disk.
    claimed_.erase(out.path);
    out.path = ClaimNext(out);
}

std::wstring COutputNameClaims::ClaimNext(const BATCH_OUTPUT_ITEM& out) {
    for (int n = 1;; ++n) {
        std::wstring path = Numbered(out, n);
        if (Taken(path)) continue;
        claimed_.insert(path);
        return path;
    }
}

std::vector<std::wstring> ListExistingOutputs(const std::vector<BATCH_OUTPUT_ITEM>& outputs) {
    std::vector<std::wstring> found;
    std::set<std::wstring> listed;
    for (const BATCH_OUTPUT_ITEM& out : outputs) {
        const std::wstring path = out.PlannedPath();
        // Items that plan the same path list it once, at the first one's place.
        if (PathExists(path) && listed.insert(path).second) found.push_back(path);
    }
    return found;
}

std::vector<std::wstring> ListOutputsThatAreInputs(const std::vector<BATCH_OUTPUT_ITEM>& outputs,
                                                   const CInputIdentities& inputs) {
    std::vector<std::wstring> found;
    for (const std::wstring& path : ListExistingOutputs(outputs))
        if (inputs.Contains(path)) found.push_back(path);
    return found;
}

}  // namespace LVCTRL
