/*
 * Runs one pass of a batch on several threads. Each worker takes the next item and claims its
 * output name under the dispatch lock, processes it outside that lock, and gives the outcome to
 * CPublisher, which holds it until the earlier items are through. Three locks are in play: one for
 * dispatch, one for the claims and one for publishing. Items that fail or are stopped stay not
 * done, so calling RunBatchTask again with the same run takes them up again.
 */
#include "batch/batch_task.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "batch/batch_item.h"
#include "batch/batch_params.h"
#include "batch/item_steps.h"
#include "platform/thread/system_info.h"

namespace LVCTRL {

// An empty path means the item has no name yet. A path left by an earlier pass is claimed again,
// so a retry keeps its name, and a skipped item stays skipped. The caller gets a copy it can read
// without the lock.
BATCH_OUTPUT_ITEM CBatchRunShared::ClaimOutput(int index) {
    std::lock_guard<std::mutex> hold(lock_);
    BATCH_OUTPUT_ITEM& out = run_.outputs[static_cast<size_t>(index)];
    if (out.path.empty()) claims_.Claim(out, run_.overwrite_option, run_.replace_originals, inputs_);
    else if (!out.skip) claims_.Reclaim(out);
    return out;
}

std::wstring CBatchRunShared::ClaimNextOutput(int index) {
    std::lock_guard<std::mutex> hold(lock_);
    BATCH_OUTPUT_ITEM& out = run_.outputs[static_cast<size_t>(index)];
    out.path = claims_.ClaimNext(out);
    // The replace decision belonged to the previous name, so it must not follow the item to the
    // new one.
    out.replace = false;
    return out.path;
}

namespace {

constexpr uint64_t kUnknownItemPixels = 24'000'000;

// Bytes one item may hold at once: the decoded picture, its converted or developed copy
// and the resized one, at 16 bits and four channels.
uint64_t ItemBytes(const BATCH_INPUT_ITEM& item) {
    // Both factors are widened before multiplying, so large pictures cannot overflow int.
    const uint64_t pixels = item.width > 0 && item.height > 0 ? uint64_t(item.width) * uint64_t(item.height)
                                                             : kUnknownItemPixels;
    // Three pictures at 8 bytes a pixel: 6000 x 4000 needs 576,000,000 bytes.
    return pixels * 8 * 3;
}

// Publishes finished items in item order.
class CPublisher {
public:
    CPublisher(BATCH_RUN& run, IBatchProgressSink& sink, IBatchFileDoneNotice* notice)
        : run_(run), sink_(sink), notice_(notice), outcomes_(run.inputs.size()), finished_(run.inputs.size()) {}

    void Finish(int index, BATCH_ITEM_OUTCOME outcome) {
        std::lock_guard<std::mutex> hold(lock_);
        outcomes_[size_t(index)] = std::move(outcome);
        finished_[size_t(index)] = true;
        // If item 2 finishes first it waits; item 0 is published at once, and item 1 then releases
        // both 1 and 2. Items done in an earlier pass are stepped over without a second report,
        // since waiting for them would block all that follow.
        while (next_ < finished_.size() && (finished_[next_] || run_.inputs[next_].done)) {
            if (finished_[next_]) Publish(next_);
            ++next_;
        }
    }

private:
    // Runs with lock_ held, so the sink and notice calls made here come one at a time and must not
    // lead back into Finish.
    void Publish(size_t i) {
        const BATCH_ITEM_OUTCOME& o = outcomes_[i];
        if (!o.error.empty()) sink_.AddMessage(o.subject + L": " + o.error);
        const bool ok = o.error.empty() && !o.stopped;
        if (ok) {
            run_.inputs[i].done = true;
            // Skipped and declined items count as done, but they wrote no output, so their folder
            // is not recorded and their source is not reported for removal.
            if (!o.skipped && !o.declined) {
                run_.output_folders.insert(run_.outputs[i].folder);
                if (notice_ && run_.params->remove_processed) notice_->FileDone(run_.inputs[i].Path());
            }
        }
        sink_.ItemFinished(static_cast<int>(i), ok);
    }

    BATCH_RUN& run_;
    IBatchProgressSink& sink_;
    IBatchFileDoneNotice* notice_;
    std::vector<BATCH_ITEM_OUTCOME> outcomes_;
    std::vector<bool> finished_;
    size_t next_ = 0;
    std::mutex lock_;
};

}  // namespace

int BatchItemsInFlight(const BATCH_RUN& run, unsigned processors, uint64_t availableMemory) {
    uint64_t largest = 0;
    size_t left = 0;
    for (const BATCH_INPUT_ITEM& item : run.inputs) {
        if (item.done) continue;
        ++left;
        largest = std::max(largest, ItemBytes(item));
    }
    if (left == 0) return 1;
    // With 4,000,000,000 bytes available and 24 MP items, half the memory holds 3, so eight
    // processors still run only 3 items.
    const uint64_t byMemory = largest ? availableMemory / 2 / largest : left;
    const uint64_t count = std::min<uint64_t>({std::max(1u, processors), byMemory, left});
    return static_cast<int>(std::max<uint64_t>(1, count));
}

uint64_t BatchAvailableMemory() {
    uint64_t available = platform::GetAvailableMemory();
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return available;
    uint64_t mapped = 0;
    std::ifstream status("/proc/self/status");
    // VmSize is given in kB, hence the 1024; the 7 skips the label. If the file cannot be read,
    // mapped stays 0 and the whole limit counts as room.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) mapped = std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
    // The comparison keeps the unsigned subtraction from wrapping when more is mapped than the
    // limit allows.
    const uint64_t room = limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
    return std::min(available, room);
}

int RunBatchTask(BATCH_RUN& run, IBatchProgressSink& sink, IBatchFileDoneNotice* notice) {
    if (!run.params || run.inputs.size() != run.outputs.size()) return 0;
    // Filled before the threads start and includes items already done, so claims can be checked
    // against every input of the run.
    CInputIdentities inputs;
    for (const BATCH_INPUT_ITEM& item : run.inputs) inputs.Add(item.Path());
    COutputNameClaims claims;
    CBatchRunShared shared(run, sink, claims, inputs);
    CPublisher publisher(run, sink, notice);

    std::mutex dispatch;
    size_t next = 0;
    // Claims happen under the dispatch lock, so they follow item order.
    auto worker = [&] {
        for (;;) {
            int index;
            BATCH_OUTPUT_ITEM claimed;
            {
                std::lock_guard<std::mutex> hold(dispatch);
                while (next < run.inputs.size() && run.inputs[next].done) ++next;
                // A stop is checked before an index is taken. Every index handed out therefore
                // reaches Finish, and the publisher is not left waiting at a gap.
                if (next >= run.inputs.size() || sink.IsStopRequested()) return;
                index = static_cast<int>(next++);
                // next has already moved on, so next - 1 is this item. A bad name claims nothing
                // and becomes an error below.
                if (!run.outputs[next - 1].bad_name) claimed = shared.ClaimOutput(index);
            }
            BATCH_ITEM_OUTCOME outcome;
            const BATCH_INPUT_ITEM& in = run.inputs[size_t(index)];
            if (run.outputs[size_t(index)].bad_name) {
                outcome.subject = in.Path();
                outcome.error = BatchText(L"IDS_BATCHDLG_BAD_OUTPUT_NAME");
            } else if (claimed.skip) {
                outcome.skipped = true;
                sink.ItemStarted(index, static_cast<int>(run.inputs.size()), 1, in.Path());
            } else {
                outcome = RunBatchItem(shared, index, claimed);
            }
            publisher.Finish(index, std::move(outcome));
        }
    };
    const int count = BatchItemsInFlight(run, platform::GetProcessorCount(), BatchAvailableMemory());
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread works too: a count of 4 adds three threads.
    for (int i = 1; i < count; ++i) threads.emplace_back(worker);
    worker();
    // The workers use the locals above by reference, so all must end before this function returns.
    for (std::thread& t : threads) t.join();
    return 0;
}

}  // namespace LVCTRL
