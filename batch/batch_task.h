// One pass of a batch run over its items (the progress dialog's task): several items in
// flight within a memory budget, their names claimed and their results published in
// item order.
#pragma once

#include <cstdint>

#include "batch/batch_items.h"
#include "batch/batch_task_interfaces.h"

namespace LVCTRL {

// Items in flight: one per processor, fewer when the memory of that many items (from the
// largest listed size; 24 MP where the list knows none) passes half the available memory,
// never more than the items left, at least one. Each item's row-band steps use the
// processors too; decoding and encoding are one thread each, so several items keep the
// processors busy.
int BatchItemsInFlight(const BATCH_RUN& run, unsigned processors, uint64_t availableMemory);

// The memory a run may plan with: what is available (the control group's limit
// included), lowered to the room an address-space limit (ulimit -v, prlimit --as) leaves
// above what the process has mapped already.
uint64_t BatchAvailableMemory();

// Handles every item not yet done: lines through sink.AddMessage, ItemFinished, the done
// flags, output_folders and the file-done notices (when the run removes processed files)
// in item order. A stop takes the items in flight to their next check and starts no
// other; their working files go. Returns 0.
int RunBatchTask(BATCH_RUN& run, IBatchProgressSink& sink, IBatchFileDoneNotice* notice);

}  // namespace LVCTRL
