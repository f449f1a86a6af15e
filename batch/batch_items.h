// The two item records of one batch run, one pair per input file, and the run itself:
// what the start prepares and the task works through.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace LVCTRL {

class CBatchParams;
class IBatchEditProcessor;

struct BATCH_INPUT_ITEM {
    int index = 0;
    bool done = false;   // handled without error in an earlier pass of this run
    std::wstring folder; // without the last '/'
    std::wstring name;   // file name without its extension
    std::wstring ext;    // with its dot, ASCII letters in lower case
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;  // capture time
    int width = 0, height = 0;  // as the input list recorded it (0: unknown)
    std::wstring file_ext;      // the extension as the file name spells it

    // The file as the list names it.
    std::wstring Path() const { return folder + L"/" + name + file_ext; }
};

struct BATCH_OUTPUT_ITEM {
    int index = 0;
    std::wstring folder;  // date sub-folder included, no trailing '/'
    std::wstring name;    // from the template, without extension
    std::wstring ext;     // with its dot
    // The path this run claimed for the item (with its "(n)"); empty until claimed. A
    // retry pass keeps it, so a file that failed once gets the same name.
    std::wstring path;
    bool skip = false;    // claimed as skipped (an existing output, skip chosen)
    bool replace = false; // claimed to replace an existing output (overwrite chosen)
    bool bad_name = false; // the template gave no single file name for this input

    std::wstring PlannedPath() const { return folder + L"/" + name + ext; }
};

// One run: the items, the parameters, the edit processor and what the run decided and
// wrote. The start fills it; the task reads the parameters and items, sets the done
// flags and claimed paths and fills output_folders, in item order.
struct BATCH_RUN {
    const CBatchParams* params = nullptr;
    IBatchEditProcessor* processor = nullptr;  // editing mode with an edit pane only
    std::vector<BATCH_INPUT_ITEM> inputs;
    std::vector<BATCH_OUTPUT_ITEM> outputs;
    int overwrite_option = 0;          // this run's choice: 0/1 rename, 2 overwrite, 3 skip
    bool replace_originals = false;    // the user agreed at Start to write over inputs
    std::set<std::wstring> output_folders;  // folders that received a file, exact order
};

}  // namespace LVCTRL
