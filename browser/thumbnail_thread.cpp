#include "browser/thumbnail_thread.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "browser/folder_listing.h"
#include "browser/xdg_thumbnails.h"
#include "imagefile/image_file.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "utils/text_functions.h"

namespace LVCTRL {

namespace {

constexpr int32_t kThumbnailSide = 256;

struct QUEUED_REQUEST {
    std::wstring folder;
    std::deque<THUMBNAIL_REQUEST_ITEM> entries;
};

}  // namespace

bool ReadFileStamp(const std::wstring& path, FILE_STAMP& stamp) {
    std::string native;
    struct stat st{};
    if (WideToUtf8(path, native) < 0 || stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    stamp.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.size = int64_t(st.st_size);
    return true;
}

std::shared_ptr<const THUMBNAIL_IMAGE> DecodeThumbnail(const std::wstring& path) {
    namespace cp = ImageProcess::ColorProfile;
    // What a file manager already made for this file as it is now.
    std::string native;
    FILE_STAMP stamp;
    if (WideToUtf8(path, native) >= 0 && ReadFileStamp(path, stamp)) {
        auto cached = std::make_shared<THUMBNAIL_IMAGE>();
        if (ReadXdgThumbnail(native, stamp, *cached)) return cached;
    }
    ImageFile::IMAGE_FILE_DATA record;
    CImageDataInfo preview;
    const int32_t size[2] = {kThumbnailSide, kThumbnailSide};
    try {
        if (ImageFile::IMAGE_FILE_DATA::LoadPreview(record, preview, path.c_str(), 1, size) != ImageFile::ERR_NONE)
            return nullptr;
    } catch (...) {
        return nullptr;  // no temporary folder for a raw preview
    }
    if (preview.width <= 0 || preview.height <= 0 || preview.channels != 3 || preview.bytes_per_channel != 1 ||
        preview.width > kThumbnailSide || preview.height > kThumbnailSide)
        return nullptr;
    const cp::Profile& srgb = cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_SRGB);
    CImageDataInfo converted;
    const CImageDataInfo* shown = &preview;
    if (record.colorProfile.IsValid() && converted.Create(preview.width, preview.height, 3, 1) &&
        cp::ConvertImageWithProfiles(converted, preview, 0, 0, record.colorProfile, srgb, nullptr, nullptr))
        shown = &converted;
    auto image = std::make_shared<THUMBNAIL_IMAGE>();
    image->width = shown->width;
    image->height = shown->height;
    image->bgra.resize(size_t(shown->width) * size_t(shown->height) * 4);
    uint8_t* out = image->bgra.data();
    for (int y = 0; y < shown->height; ++y) {
        const unsigned char* in = shown->GetPixelPtr(0, y);
        for (int x = 0; x < shown->width; ++x, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        }
    }
    return image;
}

struct CThumbnailThread::State {
    ThumbnailDecoder decoder;
    ThumbnailSink sink;
    mutable std::mutex lock;
    std::condition_variable wake;
    std::condition_variable ended_signal;
    std::deque<QUEUED_REQUEST> queue;  // a priority request (when any) at the front, the folder's last
    bool has_priority = false;
    bool busy = false;
    bool quit = false;
    bool ended = false;
    uint64_t generation = 0;  // counts the replacements of all work
    // What was delivered since the last replacement: a cell the view asked for first is
    // not decoded again when the folder request reaches it. The view's own requests are
    // always served: a cell whose thumbnail was evicted asks again with no stamp.
    std::unordered_map<uint64_t, FILE_STAMP> delivered;

    void Loop();
    void Handle(const std::wstring& folder, const THUMBNAIL_REQUEST_ITEM& entry, uint64_t taken, bool for_view);
};

void CThumbnailThread::State::Loop() {
    // The lowest share of the processor: thumbnails never slow the editor down.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        wake.wait(guard, [this] { return quit || !queue.empty(); });
        if (quit) break;
        QUEUED_REQUEST& front = queue.front();
        if (front.entries.empty()) {
            has_priority = false;  // the priority request, when there is one, is the front
            queue.pop_front();
            continue;
        }
        const std::wstring folder = front.folder;
        const THUMBNAIL_REQUEST_ITEM entry = std::move(front.entries.front());
        front.entries.pop_front();
        busy = true;
        const uint64_t taken = generation;
        const bool for_view = has_priority;
        guard.unlock();
        Handle(folder, entry, taken, for_view);
        guard.lock();
        busy = false;
    }
    ended = true;
    ended_signal.notify_all();
}

void CThumbnailThread::State::Handle(const std::wstring& folder, const THUMBNAIL_REQUEST_ITEM& entry,
                                     uint64_t taken, bool for_view) {
    const std::wstring path = PathInFolder(folder, entry.name);
    FILE_STAMP before;
    if (!ReadFileStamp(path, before) || before == entry.known) return;
    if (!for_view) {
        std::lock_guard<std::mutex> guard(lock);
        const auto done = delivered.find(entry.serial);
        if (taken == generation && done != delivered.end() && done->second == before) return;
    }
    auto result = std::make_unique<THUMBNAIL_RESULT>();
    result->folder = folder;
    result->serial = entry.serial;
    result->stamp = before;
    result->image = decoder(path);
    if (!result->image) return;
    FILE_STAMP after;
    const bool changed = !ReadFileStamp(path, after) || !(after == before);
    std::lock_guard<std::mutex> guard(lock);
    if (quit) return;
    // Written while it was read: deliver what was read and read it again, unless the work
    // was replaced meanwhile (the file may belong to a folder left since).
    if (taken == generation) delivered[entry.serial] = before;
    if (changed && taken == generation) {
        if (queue.empty()) queue.push_back({folder, {}});
        queue.back().entries.push_back({entry.serial, entry.name, before});
    }
    sink(std::move(result));
}

CThumbnailThread::CThumbnailThread(ThumbnailDecoder decoder, ThumbnailSink sink) : state_(std::make_shared<State>()) {
    state_->decoder = std::move(decoder);
    state_->sink = std::move(sink);
}

CThumbnailThread::~CThumbnailThread() { Quit(); }

bool CThumbnailThread::Start() {
    if (started_) return Running();
    try {
        // The thread holds the state itself, so an abandoned one never touches this object.
        std::thread([state = state_] { state->Loop(); }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    started_ = true;
    return true;
}

bool CThumbnailThread::Running() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return started_ && !state_->ended && !state_->quit;
}

void CThumbnailThread::Request(const std::wstring& folder, std::vector<THUMBNAIL_REQUEST_ITEM> entries) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->queue.clear();
    state_->has_priority = false;
    ++state_->generation;
    state_->delivered.clear();
    if (entries.empty()) return;
    state_->queue.push_back({folder, std::deque<THUMBNAIL_REQUEST_ITEM>(entries.begin(), entries.end())});
    state_->wake.notify_one();
}

void CThumbnailThread::Priority(const std::wstring& folder, std::vector<THUMBNAIL_REQUEST_ITEM> entries) {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (state_->has_priority && !state_->queue.empty()) {
        state_->queue.pop_front();
        state_->has_priority = false;
    }
    if (entries.empty()) return;
    state_->queue.push_front({folder, std::deque<THUMBNAIL_REQUEST_ITEM>(entries.begin(), entries.end())});
    state_->has_priority = true;
    state_->wake.notify_one();
}

void CThumbnailThread::Clear() {
    std::lock_guard<std::mutex> guard(state_->lock);
    ++state_->generation;
    state_->delivered.clear();
    state_->queue.clear();
    state_->has_priority = false;
}

bool CThumbnailThread::Idle() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->queue.empty() && !state_->busy;
}

bool CThumbnailThread::Quit(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> guard(state_->lock);
    // A thread already given up on is not waited for again.
    if (state_->quit) return state_->ended || !started_;
    state_->quit = true;
    state_->queue.clear();
    state_->wake.notify_one();
    if (!started_) return true;
    return state_->ended_signal.wait_for(guard, limit, [this] { return state_->ended; });
}

}  // namespace LVCTRL
