// The recent-file list; see recent_files.h.
#include "app/settings/recent_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "utils/text_functions.h"
#include "utils/xml_file.h"

namespace LVCTRL {

void RecentFileList::Load(const std::wstring& path) {
    // Clearing comes first, so each early return leaves an empty list rather than the previous
    // entries.
    entries_.clear();
    const std::unique_ptr<TiXmlElement> root(LoadXmlFromFile(path.c_str()));
    if (!root || root->ValueStr() != "recent_files") return;
    std::string text;
    // The limit counts the entries kept, not the elements read, so skipped ones do not use up
    // places.
    for (const TiXmlElement* file = root->FirstChildElement("file"); file && entries_.size() < kMaxEntries;
         file = file->NextSiblingElement("file")) {
        if (!GetElementText(text, file)) continue;
        std::wstring entry;
        Utf8ToWide(text, entry);
        // The first of several equal paths stays, which is the newest because the file is in list
        // order.
        if (std::find(entries_.begin(), entries_.end(), entry) == entries_.end()) entries_.push_back(entry);
    }
}

bool RecentFileList::Save(const std::wstring& path) const {
    TiXmlElement root("recent_files");
    for (const std::wstring& entry : entries_) root.LinkEndChild(NewTextElement(entry.c_str(), "file"));
    return SaveXmlToFile(&root, path.c_str());
}

void RecentFileList::Add(const std::wstring& path) {
    if (path.empty()) return;
    // Removing the old position first keeps a known path from pushing out another: A, B, C becomes
    // C, A, B when C is added. Only a new path can bring the list to 21, and then the last one
    // goes.
    entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
    entries_.insert(entries_.begin(), path);
    if (entries_.size() > kMaxEntries) entries_.resize(kMaxEntries);
}

void RecentFileList::Remove(size_t index) {
    // An index past the end is ignored.
    if (index < entries_.size()) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

// Shared by the caller and the checking thread, which may outlive both the call and the
// checker while a check hangs.
struct FileExistenceChecker::Batch {
    // Guards the results and the finished flag, which both threads use.
    std::mutex mutex;
    std::condition_variable finished_cv;
    std::vector<Result> results;
    bool finished = false;
};

// With the default check every failure of stat counts as missing, including a folder the user may
// not enter.
FileExistenceChecker::FileExistenceChecker(Exists exists)
    : exists_(exists ? std::move(exists) : [](const std::string& path) {
          struct stat st;
          return stat(path.c_str(), &st) == 0;
      }) {}

FileExistenceChecker::~FileExistenceChecker() = default;

std::vector<FileExistenceChecker::Result> FileExistenceChecker::Check(const std::vector<std::wstring>& paths,
                                                                      std::chrono::milliseconds limit) {
    // One deadline covers both waits: with a limit of 300 ms, an earlier batch that needs 200 ms
    // leaves 100 ms for the new one.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (last_) {
        std::unique_lock<std::mutex> lock(last_->mutex);
        // On a timeout `last_` is kept, so the next call waits for the same batch again instead of
        // starting another thread.
        if (!last_->finished_cv.wait_until(lock, deadline, [&] { return last_->finished; }))
            return std::vector<Result>(paths.size(), UNKNOWN);
    }
    auto batch = std::make_shared<Batch>();
    batch->results.assign(paths.size(), UNKNOWN);
    std::vector<std::string> targets;
    for (const std::wstring& path : paths) WideToUtf8(path, targets.emplace_back());
    // The thread gets its own share of the batch and its own copies of the paths and the check. It
    // must not capture `this`, since the checker may be gone before it ends.
    auto work = [batch, targets = std::move(targets), exists = exists_] {
        for (size_t i = 0; i < targets.size(); ++i) {
            // The check runs without the lock. If it held the mutex while blocked, the caller
            // could not take it back after its timeout and would hang too.
            const Result result = exists(targets[i]) ? PRESENT : MISSING;
            std::lock_guard<std::mutex> lock(batch->mutex);
            batch->results[i] = result;
        }
        std::lock_guard<std::mutex> lock(batch->mutex);
        batch->finished = true;
        batch->finished_cv.notify_all();
    };
    try {
        // Detached, because joining would wait for a check that may never return.
        std::thread(std::move(work)).detach();
    } catch (const std::system_error&) {
        return batch->results;  // no thread to be had: nothing is known
    }
    // Set only once the thread runs; a batch without a thread would never finish and would make
    // later calls time out.
    last_ = batch;
    std::unique_lock<std::mutex> lock(batch->mutex);
    batch->finished_cv.wait_until(lock, deadline, [&] { return batch->finished; });
    // The copy is made while the lock is still held, as the thread may go on writing results.
    // Paths not yet answered keep their initial UNKNOWN.
    return batch->results;
}

const std::vector<std::wstring>& PruneRecentFiles(RecentFileList& list, FileExistenceChecker& checker,
                                                  std::chrono::milliseconds limit) {
    const std::vector<FileExistenceChecker::Result> results = checker.Check(list.Entries(), limit);
    // Going from the end keeps the indices in step: with 1 and 3 missing, removing 3 first leaves
    // 1 in its place, so results[i] still belongs to entry i. The pruned list is not saved here.
    for (size_t i = results.size(); i-- > 0;)
        if (list.Entries()[i].empty() || results[i] == FileExistenceChecker::MISSING) list.Remove(i);
    return list.Entries();
}

}  // namespace LVCTRL
