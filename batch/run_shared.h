// What the items in flight of one pass share: the progress sink, the run-wide name
// claims (under one lock, taken in item order) and the identities of the inputs.
#pragma once

#include <mutex>
#include <string>

#include "batch/batch_items.h"
#include "batch/batch_task_interfaces.h"
#include "batch/output_names.h"

namespace LVCTRL {

class CBatchRunShared {
public:
    CBatchRunShared(BATCH_RUN& run, IBatchProgressSink& sink, COutputNameClaims& claims,
                    const CInputIdentities& inputs)
        : run_(run), sink_(sink), claims_(claims), inputs_(inputs) {}

    BATCH_RUN& Run() { return run_; }
    IBatchProgressSink& Sink() { return sink_; }
    bool StopRequested() { return sink_.IsStopRequested(); }

    // The item's output path for this pass (kept from an earlier pass); `skip` set for an
    // existing output that the run skips.
    std::wstring ClaimOutput(int index, bool& skip);
    // The next "(n)" path after the item's commit was refused; remembered for the item.
    std::wstring ClaimNextOutput(int index);

private:
    BATCH_RUN& run_;
    IBatchProgressSink& sink_;
    COutputNameClaims& claims_;
    const CInputIdentities& inputs_;
    std::mutex lock_;
};

}  // namespace LVCTRL
