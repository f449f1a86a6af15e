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

    // Claims the item's output for this pass (kept from an earlier pass); a copy of the
    // claimed output item.
    BATCH_OUTPUT_ITEM ClaimOutput(int index);
    // The next free "(n)" path, when the item's new name was taken by another writer
    // after it was claimed; remembered for the item.
    std::wstring ClaimNextOutput(int index);

private:
    BATCH_RUN& run_;
    IBatchProgressSink& sink_;
    COutputNameClaims& claims_;
    const CInputIdentities& inputs_;
    std::mutex lock_;
};

}  // namespace LVCTRL
