// The output paths of a run, claimed in item order in one run-wide set: a name another
// item of the run took always gets "(n)"; an existing file is renamed around, replaced
// or skipped as the run's overwrite choice says; an input of the run (same device and
// inode) is written over only when the user agreed at Start.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch_items.h"

namespace LVCTRL {

// Device and inode of each input that exists, to know an output that is an input.
class CInputIdentities {
public:
    void Add(const std::wstring& path);
    bool Contains(const std::wstring& path) const;

private:
    std::set<std::pair<dev_t, ino_t>> ids_;
};

// Whether anything (a link included) has this name.
bool PathExists(const std::wstring& path);

class COutputNameClaims {
public:
    // Claims the path item `out` is written to for the run: out.path, with out.skip set
    // when an existing output is skipped (the path stays claimed, nothing is written) and
    // out.replace when an existing output is to be replaced.
    void Claim(BATCH_OUTPUT_ITEM& out, int overwriteOption, bool replaceOriginals, const CInputIdentities& inputs);
    // A retry pass: the item keeps its path, a new name only while it is still free (else
    // the next "(n)").
    void Reclaim(BATCH_OUTPUT_ITEM& out);
    // The next free "(n)" name after a commit was refused (another writer took the name).
    std::wstring ClaimNext(const BATCH_OUTPUT_ITEM& out);

private:
    bool Taken(const std::wstring& path) const { return claimed_.count(path) || PathExists(path); }
    std::set<std::wstring> claimed_;
};

// The outputs that exist before a run, in item order (what the overwrite question lists).
std::vector<std::wstring> ListExistingOutputs(const std::vector<BATCH_OUTPUT_ITEM>& outputs);
// Those of them that are inputs of the run.
std::vector<std::wstring> ListOutputsThatAreInputs(const std::vector<BATCH_OUTPUT_ITEM>& outputs,
                                                   const CInputIdentities& inputs);

}  // namespace LVCTRL
