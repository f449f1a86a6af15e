// Row-band executor: splits, hands every band to a thread of its own, waits,
// combines. The band threads are kept for later calls: a render makes dozens of
// calls, and starting a thread costs more than a small band's work. A call never
// waits behind another caller's work (a thread is taken only while idle, and
// one is started when none is), and a thread only serves callers of the
// priority and nice value it was started with, so the caller's priority carries
// over to its bands as with a thread of its own.
#include "imageprocess/row_executor.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/thread/message_queue.h"
#include "platform/thread/system_info.h"

namespace {

constexpr int kMaxBands = 16;
// Set on a thread while a BalancedBands lives on it.
thread_local int t_balanced = 0;

// The program's static initialisers run on the thread that becomes the UI thread.
[[maybe_unused]] const bool g_ui_thread_recorded = (platform::RecordUiThread(), true);

}  // namespace

int IntRect::SplitIntoBands(int n, fast_array<IntRect, 1>& bands, bool rows) const {
    const int start = rows ? top : left;
    const int end = rows ? bottom : right;
    const int groups = static_cast<int>(std::ceil(static_cast<float>(end - start) * 0.0625f));
    const int count = std::min(n, groups);
    if (count <= 0 || !bands.Resize(static_cast<size_t>(count))) {
        bands.Resize(0);
        return 0;
    }
    const float groups_per_band = static_cast<float>(groups) / static_cast<float>(count);
    int band_start = start;
    for (int k = 0; k < count; ++k) {
        int band_end =
            start + 16 * static_cast<int>(std::floor(static_cast<float>(k + 1) * groups_per_band));
        if (k == count - 1 || band_end >= end) band_end = end;
        IntRect& band = bands[k];
        band = *this;
        (rows ? band.top : band.left) = band_start;
        (rows ? band.bottom : band.right) = band_end;
        band_start = band_end;
    }
    return count;
}

namespace ImageProcess {
namespace {

// Everything one band's thread needs; alive until the call returns.
struct BandTask {
    IntRect band;
    int width = 0, height = 0, channels = 0, bytes_per_pixel = 0, stride = 0;
    unsigned char* pixels = nullptr;
    int source_width = 0, source_height = 0, source_channels = 0, source_bytes_per_pixel = 0,
        source_stride = 0;
    const unsigned char* source_pixels = nullptr;
    int source_x = 0, source_y = 0;
    const CSelectedRegion* region = nullptr;
    int region_x = 0, region_y = 0;
    void* user_data = nullptr;
    ProgressCallback progress = nullptr;
    RowBandCallback callback = nullptr;
    RowBandPairCallback pair_callback = nullptr;
    int band_number = 1;
    int band_count = 1;
    bool result = false;
    struct Pieces* pieces = nullptr;  // balanced runs: the pieces this thread takes in turn
};

using ThreadProc = void (*)(BandTask* task);

// The pieces of a balanced run, taken in turn by its band threads: each takes
// its share of what is left (half of it spread over the threads, at least one
// 16-line group), so pieces are large at first and small towards the end.
// Progress is the share of lines done, reported by one thread at a time.
struct Pieces {
    IntRect work;
    bool rows = true;
    int threads = 1;
    int groups = 0;
    ThreadProc proc = nullptr;
    ProgressCallback progress = nullptr;
    std::atomic<int> next_group{0};
    std::atomic<bool> failed{false};
    std::atomic<int64_t> done{0};
    std::mutex reporting;

    // The next piece, or false when none is left.
    bool Take(IntRect& piece) {
        int first = next_group.load();
        int end;
        do {
            if (first >= groups) return false;
            end = first + std::max(1, (groups - first) / (2 * threads));
        } while (!next_group.compare_exchange_weak(first, end));
        const int start = rows ? work.top : work.left, stop = rows ? work.bottom : work.right;
        piece = work;
        (rows ? piece.top : piece.left) = start + 16 * first;
        (rows ? piece.bottom : piece.right) = std::min(stop, start + 16 * end);
        return true;
    }
};

// A band thread of a balanced run: pieces until none is left or one failed.
void PiecesThreadProc(BandTask* t) {
    Pieces& pieces = *t->pieces;
    BandTask piece = *t;
    piece.progress = nullptr;
    while (!pieces.failed.load() && pieces.Take(piece.band)) {
        pieces.proc(&piece);
        if (!piece.result) {
            pieces.failed = true;
            break;
        }
        const IntRect& r = piece.band;
        pieces.done += pieces.rows ? r.bottom - r.top : r.right - r.left;
        if (pieces.progress) {
            std::lock_guard<std::mutex> report(pieces.reporting);
            const IntRect& w = pieces.work;
            pieces.progress(int(pieces.done.load()), pieces.rows ? w.bottom - w.top : w.right - w.left);
        }
    }
    t->result = !pieces.failed.load();
}

void ParallelRowsThreadProc(BandTask* t) {
    t->result = true;
    try {
        t->result = t->callback(t->band_number, &t->band, t->width, t->height, t->channels,
                                t->bytes_per_pixel, t->stride, t->pixels, t->user_data, t->region,
                                t->region_x, t->region_y, t->progress);
    } catch (...) {
        t->result = false;
    }
}

void ParallelRowsPairThreadProc(BandTask* t) {
    t->result = true;
    try {
        t->result = t->pair_callback(
            t->band_number, &t->band, t->width, t->height, t->channels, t->bytes_per_pixel,
            t->stride, t->pixels, t->source_width, t->source_height, t->source_channels,
            t->source_bytes_per_pixel, t->source_stride, t->source_pixels, t->source_x, t->source_y,
            t->user_data, t->region, t->region_x, t->region_y, t->progress);
    } catch (...) {
        t->result = false;
    }
}

IntRect RegionRect(const CSelectedRegion& region, int dx, int dy) {
    return {region.x + dx, region.y + dy, region.x + dx + region.mask.width,
            region.y + dy + region.mask.height};
}

// Cuts `work` to the region's rectangle moved by (dx, dy). False for an unusable
// region; `work` comes back empty when the region misses it.
bool ClipToRegion(IntRect& work, const CSelectedRegion* region, int dx, int dy) {
    if (!region) return true;
    if (!region->IsValid()) return false;
    if (!work.Intersect(work, RegionRect(*region, dx, dy))) work = IntRect();
    return true;
}

bool IsEmpty(const IntRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// What a caller waits on: the bands not yet ended.
struct BandsLeft {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

// A kept band thread; it runs one band at a time and then offers itself again.
struct BandThread {
    int priority = 0, nice = 0;
    std::mutex mutex;
    std::condition_variable wake;
    ThreadProc proc = nullptr;
    BandTask* task = nullptr;
    BandsLeft* left = nullptr;
};

// The idle band threads. Never destroyed: the threads wait on it until the
// process ends.
struct BandThreadPool {
    std::mutex mutex;
    std::vector<BandThread*> idle;
};
BandThreadPool& Pool() {
    static BandThreadPool* pool = new BandThreadPool;
    return *pool;
}

void BandThreadMain(BandThread* self) {
    if (self->priority != THREAD_PRIORITY_NORMAL) platform::SetThreadPriorityLevel(self->priority);
    for (;;) {
        ThreadProc proc;
        BandTask* task;
        BandsLeft* left;
        {
            std::unique_lock<std::mutex> lock(self->mutex);
            self->wake.wait(lock, [self] { return self->task != nullptr; });
            proc = self->proc;
            task = self->task;
            left = self->left;
            self->task = nullptr;
        }
        proc(task);
        {
            std::lock_guard<std::mutex> lock(Pool().mutex);
            Pool().idle.push_back(self);
        }
        // The caller's counter may go the moment it reads zero: it is not
        // touched after the lock is released.
        std::lock_guard<std::mutex> lock(left->mutex);
        if (--left->count == 0) left->ended.notify_all();
    }
}

// Runs proc(task) on an idle thread of this priority and nice value, or on a
// new one. False when no thread could be had.
bool StartBand(ThreadProc proc, BandTask* task, BandsLeft* left, int priority, int nice) {
    BandThread* thread = nullptr;
    {
        std::lock_guard<std::mutex> lock(Pool().mutex);
        auto& idle = Pool().idle;
        for (size_t i = idle.size(); i-- > 0;) {
            if (idle[i]->priority == priority && idle[i]->nice == nice) {
                thread = idle[i];
                idle.erase(idle.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    bool started = thread != nullptr;
    if (!thread) {
        thread = new (std::nothrow) BandThread;
        if (!thread) return false;
        thread->priority = priority;
        thread->nice = nice;
    }
    {
        std::lock_guard<std::mutex> lock(thread->mutex);
        thread->proc = proc;
        thread->task = task;
        thread->left = left;
    }
    if (started) {
        thread->wake.notify_one();
        return true;
    }
    try {
        // Linux threads start with their creator's nice value; the level is
        // copied so that threads the callback starts inherit it in turn.
        std::thread(BandThreadMain, thread).detach();
        return true;
    } catch (...) {
        delete thread;
        return false;
    }
}

// Runs `proc` for every band of `work`, the bands copied from `proto`.
bool RunBands(const BandTask& proto, const IntRect& work, bool rows, ThreadProc proc) {
    int threads = GetProcessorCount();
    if (threads > 1 && platform::GetCurrentThreadId() != GetUiThreadId()) --threads;
    const int limit = std::min(threads, kMaxBands);
    if (limit == 1) {
        BandTask task = proto;
        task.band = work;
        proc(&task);
        return task.result;
    }
    try {
        fast_array<IntRect, 1> bands;
        const int count = work.SplitIntoBands(limit, bands, rows);
        if (count <= 0) return false;
        // Balanced: more pieces than threads, each thread taking the next one
        // when it ends its last, so that a band of costly pixels does not keep
        // the others waiting.
        Pieces pieces;
        const int lines = rows ? work.bottom - work.top : work.right - work.left;
        if (t_balanced > 0 && count == limit && (lines + 15) / 16 > 2 * limit) {
            pieces.work = work;
            pieces.rows = rows;
            pieces.threads = count;
            pieces.groups = (lines + 15) / 16;
            pieces.proc = proc;
            pieces.progress = proto.progress;
            proc = PiecesThreadProc;
        }
        std::vector<BandTask> tasks(static_cast<size_t>(count), proto);
        const int priority = platform::GetThreadPriorityLevel();
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        BandsLeft left;
        bool all_started = true;
        for (int i = 0; i < count; ++i) {
            BandTask& task = tasks[i];
            task.band = bands[i];
            task.band_number = i + 1;
            task.band_count = count;
            task.progress = i == count - 1 ? proto.progress : nullptr;
            if (pieces.proc) task.pieces = &pieces;
            {
                std::lock_guard<std::mutex> lock(left.mutex);
                ++left.count;
            }
            if (!StartBand(proc, &task, &left, priority, nice)) {
                // No thread for this band: the call fails once the started ones end.
                std::lock_guard<std::mutex> lock(left.mutex);
                --left.count;
                task.result = false;
                all_started = false;
                break;
            }
        }
        {
            std::unique_lock<std::mutex> lock(left.mutex);
            left.ended.wait(lock, [&] { return left.count == 0; });
        }
        if (!all_started) return false;
        return std::all_of(tasks.begin(), tasks.end(), [](const BandTask& t) { return t.result; });
    } catch (...) {
        return false;
    }
}

// Checks the target, works out the work area (the region's rectangle moved by
// (region_dx, region_dy)) and runs the bands; `proto` brings everything else.
bool RunOnTarget(BandTask proto, bool rows, int width, int height, int channels, int stride,
                 void* pixels, int bytes_per_sample, int region_dx, int region_dy,
                 ThreadProc proc) {
    if (width <= 0 || height <= 0 || channels <= 0 || stride <= 0 || !pixels) return false;
    IntRect work{0, 0, width, height};
    if (!ClipToRegion(work, proto.region, region_dx, region_dy)) return false;
    if (IsEmpty(work)) return true;
    proto.width = width;
    proto.height = height;
    proto.channels = channels;
    proto.bytes_per_pixel = channels * bytes_per_sample;
    proto.stride = stride;
    proto.pixels = static_cast<unsigned char*>(pixels);
    return RunBands(proto, work, rows, proc);
}

bool RunOneImage(RowBandCallback callback, bool rows, int width, int height, int channels,
                 int stride, void* pixels, void* user_data, const CSelectedRegion* region,
                 ProgressCallback progress, int bytes_per_sample) {
    if (!callback) return false;
    BandTask proto;
    proto.user_data = user_data;
    proto.region = region;
    proto.progress = progress;
    proto.callback = callback;
    return RunOnTarget(proto, rows, width, height, channels, stride, pixels, bytes_per_sample, 0, 0,
                       ParallelRowsThreadProc);
}

bool RunPair(RowBandPairCallback callback, bool rows, int width, int height, int channels,
             int stride, void* pixels, int source_width, int source_height, int source_channels,
             int source_stride, const void* source_pixels, int source_x, int source_y,
             void* user_data, const CSelectedRegion* region, int region_x, int region_y,
             ProgressCallback progress, int bytes_per_sample, int source_bytes_per_sample) {
    if (!callback || source_width <= 0 || source_height <= 0 || source_channels <= 0 ||
        source_stride == 0 || !source_pixels)
        return false;
    BandTask proto;
    proto.source_width = source_width;
    proto.source_height = source_height;
    proto.source_channels = source_channels;
    proto.source_bytes_per_pixel = source_channels * source_bytes_per_sample;
    proto.source_stride = source_stride;
    proto.source_pixels = static_cast<const unsigned char*>(source_pixels);
    proto.source_x = source_x;
    proto.source_y = source_y;
    proto.user_data = user_data;
    proto.region = region;
    proto.region_x = region_x;
    proto.region_y = region_y;
    proto.progress = progress;
    proto.pair_callback = callback;
    return RunOnTarget(proto, rows, width, height, channels, stride, pixels, bytes_per_sample,
                       region_x - source_x, region_y - source_y, ParallelRowsPairThreadProc);
}

// Sample type of a bytes-per-channel value: 0 8-bit, 1 16-bit, 2 float.
int SampleKind(int bytes_per_channel) {
    return bytes_per_channel == 2 ? 1 : bytes_per_channel == 4 ? 2 : 0;
}

}  // namespace

BalancedBands::BalancedBands() { ++t_balanced; }
BalancedBands::~BalancedBands() { --t_balanced; }

int GetProcessorCount() {
    return static_cast<int>(std::clamp(platform::GetProcessorCount(), 1u, unsigned(INT_MAX)));
}

DWORD GetUiThreadId() { return platform::GetUiThreadId(); }

#define LV_ROWS_EXECUTOR(NAME, BYTES)                                                          \
    bool NAME(RowBandCallback callback, bool rows, int width, int height, int channels,        \
              int stride, void* pixels, void* user_data, const CSelectedRegion* region,        \
              ProgressCallback progress) {                                                     \
        return RunOneImage(callback, rows, width, height, channels, stride, pixels, user_data, \
                           region, progress, BYTES);                                           \
    }
LV_ROWS_EXECUTOR(ParallelRows8, 1)
LV_ROWS_EXECUTOR(ParallelRows16, 2)
LV_ROWS_EXECUTOR(ParallelRowsFloat, 4)
#undef LV_ROWS_EXECUTOR

#define LV_PAIR_EXECUTOR(NAME, BYTES, SOURCE_BYTES)                                               \
    bool NAME(RowBandPairCallback callback, bool rows, int width, int height, int channels,       \
              int stride, void* pixels, int source_width, int source_height, int source_channels, \
              int source_stride, const void* source_pixels, int source_x, int source_y,           \
              void* user_data, const CSelectedRegion* region, int region_x, int region_y,         \
              ProgressCallback progress) {                                                        \
        return RunPair(callback, rows, width, height, channels, stride, pixels, source_width,     \
                       source_height, source_channels, source_stride, source_pixels, source_x,    \
                       source_y, user_data, region, region_x, region_y, progress, BYTES,          \
                       SOURCE_BYTES);                                                             \
    }
LV_PAIR_EXECUTOR(ParallelRowsPair8From8, 1, 1)
LV_PAIR_EXECUTOR(ParallelRowsPair8From16, 1, 2)
LV_PAIR_EXECUTOR(ParallelRowsPair8FromFloat, 1, 4)
LV_PAIR_EXECUTOR(ParallelRowsPair16From8, 2, 1)
LV_PAIR_EXECUTOR(ParallelRowsPair16From16, 2, 2)
LV_PAIR_EXECUTOR(ParallelRowsPair16FromFloat, 2, 4)
LV_PAIR_EXECUTOR(ParallelRowsPairFloatFrom8, 4, 1)
LV_PAIR_EXECUTOR(ParallelRowsPairFloatFrom16, 4, 2)
LV_PAIR_EXECUTOR(ParallelRowsPairFloatFromFloat, 4, 4)
#undef LV_PAIR_EXECUTOR

namespace {
// [target kind][source kind], kinds as SampleKind gives them.
PairExecutor* const kPairExecutors[3][3] = {
    {ParallelRowsPair8From8, ParallelRowsPair8From16, ParallelRowsPair8FromFloat},
    {ParallelRowsPair16From8, ParallelRowsPair16From16, ParallelRowsPair16FromFloat},
    {ParallelRowsPairFloatFrom8, ParallelRowsPairFloatFrom16, ParallelRowsPairFloatFromFloat},
};
RowsExecutor* const kRowsExecutors[3] = {ParallelRows8, ParallelRows16, ParallelRowsFloat};
}  // namespace

bool ParallelRows(RowBandCallback callback, bool rows, CImageDataInfo& target, void* user_data,
                  const CSelectedRegion* region, ProgressCallback progress) {
    return kRowsExecutors[SampleKind(target.bytes_per_channel)](
        callback, rows, target.width, target.height, target.channels, target.stride,
        target.GetPixels(), user_data, region, progress);
}

bool ParallelRowsPair(RowBandPairCallback callback, bool rows, CImageDataInfo& target,
                      const CImageDataInfo& source, int source_x, int source_y, void* user_data,
                      const CSelectedRegion* region, int region_x, int region_y,
                      ProgressCallback progress) {
    PairExecutor* const run =
        kPairExecutors[SampleKind(target.bytes_per_channel)][SampleKind(source.bytes_per_channel)];
    return run(callback, rows, target.width, target.height, target.channels, target.stride,
               target.GetPixels(), source.width, source.height, source.channels, source.stride,
               source.GetPixels(), source_x, source_y, user_data, region, region_x, region_y,
               progress);
}

bool ParallelRowsPairBGRA(RowBandPairCallback callback, int width, int height,
                          int bytes_per_channel, int stride, void* pixels, int source_width,
                          int source_height, int source_channels, int source_bytes_per_channel,
                          int source_stride, const void* source_pixels, int source_x,
                          int source_y) {
    PairExecutor* const run =
        kPairExecutors[bytes_per_channel == 2 ? 1 : 0][SampleKind(source_bytes_per_channel)];
    return run(callback, true, width, height, 4, stride, pixels, source_width, source_height,
               source_channels, source_stride, source_pixels, source_x, source_y, nullptr, nullptr,
               0, 0, nullptr);
}

}  // namespace ImageProcess
