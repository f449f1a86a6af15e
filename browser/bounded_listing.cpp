/*
 * Runs the folder lister on a detached thread and waits a limited time for its result. One State
 * holds the read under way or its untaken result, shared with the thread so that it can outlive
 * the lister. A call joins the read for the same path and type or starts one, then takes the
 * result or returns ETIMEDOUT.
 */
#include "browser/bounded_listing.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "browser/folder_listing.h"

namespace LVCTRL {

struct CBoundedLister::State {
    std::function<void()> late;
    std::chrono::milliseconds limit;
    CFolderPhotoListModel::Lister inner;
    std::mutex lock;
    std::condition_variable done_signal;
    // The one read under way or finished and not yet taken.
    std::wstring path;
    int type = -1;
    bool reading = false;
    bool done = false;
    bool waited_out = false;
    int result = 0;
    std::vector<std::wstring> folders, files;
};

CBoundedLister::CBoundedLister(std::function<void()> late, std::chrono::milliseconds limit,
                               CFolderPhotoListModel::Lister inner)
    : state_(std::make_shared<State>()) {
    state_->late = std::move(late);
    state_->limit = limit;
    state_->inner = inner ? std::move(inner) : CFolderPhotoListModel::Lister(EnumFolderContents);
}

int CBoundedLister::operator()(const std::wstring& path, int type, const std::vector<std::wstring>& extensions,
                               std::vector<std::wstring>& folders, std::vector<std::wstring>& files) {
    std::unique_lock<std::mutex> guard(state_->lock);
    const bool same = state_->path == path && state_->type == type;
    if (!(same && (state_->reading || state_->done))) {
        // A hung read of another folder is left to itself: its result is dropped.
        if (state_->reading) {
            // The old thread keeps the old State and still calls late from it when it ends; a
            // fresh one keeps its folders out of this read. The old lock is released before state_
            // changes, since that may drop the last reference to its mutex.
            auto fresh = std::make_shared<State>();
            fresh->late = state_->late;
            fresh->limit = state_->limit;
            fresh->inner = state_->inner;
            guard.unlock();
            state_ = std::move(fresh);
            guard = std::unique_lock<std::mutex>(state_->lock);
        }
        state_->path = path;
        state_->type = type;
        state_->reading = true;
        state_->done = state_->waited_out = false;
        try {
            std::thread([state = state_, path, type, extensions] {
                std::vector<std::wstring> f, p;
                const int result = state->inner(path, type, extensions, f, p);
                std::unique_lock<std::mutex> guard(state->lock);
                state->result = result;
                state->folders.swap(f);
                state->files.swap(p);
                state->reading = false;
                state->done = true;
                state->done_signal.notify_all();
                const bool late = state->waited_out;
                guard.unlock();
                if (late && state->late) state->late();
            }).detach();
        } catch (const std::system_error&) {
            // With reading and done both false, the next call for this folder tries a thread
            // again.
            state_->reading = false;
            guard.unlock();
            return state_->inner(path, type, extensions, folders, files);
        }
    }
    // After a timeout reading stays true, so a repeated call for the same folder waits on the same
    // read; once done is set, the wait ends at once.
    if (!state_->done_signal.wait_for(guard, state_->limit, [this] { return state_->done; })) {
        state_->waited_out = true;
        folders.clear();
        files.clear();
        return ETIMEDOUT;
    }
    // Taking the result empties the slot, so the next call reads the folder afresh.
    state_->done = false;
    state_->path.clear();
    state_->type = -1;
    folders.swap(state_->folders);
    files.swap(state_->files);
    state_->folders.clear();
    state_->files.clear();
    return state_->result;
}

}  // namespace LVCTRL
