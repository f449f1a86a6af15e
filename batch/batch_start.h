// Pressing Start, without the dialog's windows: the output folder checked and made
// absolute, one probe write, the items of the run built from the input list with their
// names and date sub-folders, the questions about existing outputs and originals, the
// passes (again on Retry), and the output folders opened.
#pragma once

#include <string>
#include <vector>

#include "batch/batch_items.h"
#include "batch/batch_params.h"
#include "batch/batch_task_interfaces.h"

namespace LVCTRL {

// A file of the input list as the start reads it under the list's lock.
struct BATCH_LIST_FILE {
    std::wstring path;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;  // capture time
    int width = 0, height = 0;
};

// The folder as typed, made a plain absolute path: leading blanks go, "~" and "~/..."
// start at the home folder, runs of '/' become one, a trailing '/' goes. False (folder
// unchanged) for an empty or relative path.
bool MendOutputFolder(std::wstring& folder);
// Creates and removes one file in the folder; false (errno set) when it cannot.
bool ProbeOutputFolder(const std::wstring& folder);

// The items of a run, in list order: input items from the paths, output items with the
// expanded names (an input whose name is no single file name gets bad_name), the
// output extension and the date sub-folder.
void BuildBatchItems(const CBatchParams& params, const std::vector<BATCH_LIST_FILE>& files, BATCH_RUN& run);

// The extension of the output format (".jpg", ".tif", ".png", ".bmp").
std::wstring GetOutputExtension(int fileType);

// What the start asks of the batch dialog.
class IBatchStartHost {
public:
    virtual ~IBatchStartHost() = default;
    // "The output folder does not exist. Create it?"
    virtual bool AskCreateFolder(const std::wstring& folder) = 0;
    // A message about the output folder (the focus then goes to the folder field).
    virtual void ShowFolderError(const std::wstring& text) = 0;
    // The overwrite options dialog: 0 cancel, 1 rename, 2 overwrite, 3 skip.
    virtual int AskOverwrite(const std::vector<std::wstring>& existing) = 0;
    // Whether the listed inputs may be written over; asked every time, never stored.
    virtual bool AskReplaceOriginals(const std::vector<std::wstring>& originals) = 0;
    // One pass under the progress dialog (RunBatchTask): IDOK, IDCANCEL, or IDRETRY.
    virtual int RunPass(BATCH_RUN& run) = 0;
    // After the run: the folders to open (at most kMaxOpenedFolders) and those only named.
    virtual void OpenFolders(const std::vector<std::wstring>& open, const std::vector<std::wstring>& named) = 0;
};

inline constexpr size_t kMaxOpenedFolders = 5;

enum class BatchStartResult { kNoRun, kRan };

// Command 1027: the whole start. `params.output.folder` receives the mended folder. The
// run's items stay in `run` for the caller (processed files, counts) until it clears it.
BatchStartResult StartBatch(CBatchParams& params, const std::vector<BATCH_LIST_FILE>& files,
                            IBatchEditProcessor* processor, IBatchStartHost& host, BATCH_RUN& run);

}  // namespace LVCTRL
