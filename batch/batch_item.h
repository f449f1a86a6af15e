// One item of a batch run from its claimed output path to its written output: the
// rename, conversion and editing modes, then the metadata edits. Every file is written
// under a working name and committed at the end, so that a failure, a stop or a kill
// leaves no partial output and never touches an input or a finished output.
#pragma once

#include <string>

#include "batch/run_shared.h"

namespace LVCTRL {

struct BATCH_ITEM_OUTCOME {
    std::wstring subject;  // the path the error line names
    std::wstring error;    // empty: no error
    bool skipped = false;  // an existing output the run skips
    bool declined = false; // the edit pane declined the image
    bool stopped = false;  // a stop ended the item before its output was committed
    std::wstring written;  // the output committed
};

// Handles item `index` with the output the run claimed for it.
BATCH_ITEM_OUTCOME RunBatchItem(CBatchRunShared& shared, int index, const BATCH_OUTPUT_ITEM& claimed);

}  // namespace LVCTRL
