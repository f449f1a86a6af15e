// The recent-file list: the 20 photos opened last, newest first, each with its full
// path, kept in recent.xml and saved at once whenever a file is added. The recent-files
// menu checks which entries still exist each time it opens; those checks run on a thread
// of their own with a time limit, so a photo on a mount that no longer answers costs the
// menu a short wait, and its entry is kept rather than dropped.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace LVCTRL {

class RecentFileList {
public:
    static constexpr size_t kMaxEntries = 20;

    // Reads recent.xml: root "recent_files" with one "file" child per entry, newest first.
    // Empty entries and repeats are skipped and at most kMaxEntries are taken; a missing or
    // damaged file gives an empty list.
    void Load(const std::wstring& path);
    // Writes the list over recent.xml; the old file is replaced only by a complete one.
    bool Save(const std::wstring& path) const;

    // The path goes to the top (from wherever it was); the oldest entry beyond the limit
    // is dropped. An empty path changes nothing.
    void Add(const std::wstring& path);
    void Remove(size_t index);
    const std::vector<std::wstring>& Entries() const { return entries_; }

private:
    std::vector<std::wstring> entries_;
};

// Asks whether files exist, away from the calling thread.
class FileExistenceChecker {
public:
    // exists(UTF-8 path) may block (a dead network mount); the default is stat().
    using Exists = std::function<bool(const std::string& path)>;
    explicit FileExistenceChecker(Exists exists = nullptr);
    ~FileExistenceChecker();

    enum Result : signed char { MISSING = 0, PRESENT = 1, UNKNOWN = -1 };
    // One result per path: those not answered within `limit` are UNKNOWN. The checks of an
    // earlier call that still run are waited for within the same limit; while they hang,
    // nothing new is started and every result is UNKNOWN, so a dead mount ties up one
    // thread at most.
    std::vector<Result> Check(const std::vector<std::wstring>& paths, std::chrono::milliseconds limit);

private:
    struct Batch;
    Exists exists_;
    std::shared_ptr<Batch> last_;
};

// What the recent-files menu shows: empty entries and those found missing are removed
// from the list (those whose check did not answer stay). Returns the entries left.
const std::vector<std::wstring>& PruneRecentFiles(RecentFileList& list, FileExistenceChecker& checker,
                                                  std::chrono::milliseconds limit);

}  // namespace LVCTRL
