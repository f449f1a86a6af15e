/*
 * Prepares a batch run and drives its passes: it settles the output folder, pairs each listed file
 * with an output item, asks about existing files, then has the host run passes until one does not
 * return IDRETRY. The order matters, since the items are built from the mended folder and the
 * questions from the items' names. BATCH_RUN carries the items and the answers from step to step.
 * It also keeps a pointer to params, which must stay alive while the run uses it.
 */
#include "batch/batch_start.h"

#include <sys/stat.h>

#include <cerrno>
#include <cwctype>

#include "batch/file_name_template.h"
#include "batch/output_names.h"
#include "imagefile/library_settings.h"
#include "platform/shell/xdg.h"
#include "platform/window/wnd_constants.h"
#include "ui/framework/file_helpers.h"
#include "utils/dictionary.h"
#include "utils/file_replace.h"
#include "utils/text_functions.h"

namespace LVCTRL {
namespace {

std::wstring Text(const wchar_t* key) {
    const wchar_t* text = localization::dictionary::LookupText(key);
    // A text missing from the dictionary shows as its key, so the result is never built from a
    // null pointer.
    return text ? text : key;
}

bool IsFolder(const std::wstring& path) {
    std::string bytes;
    struct stat st;
    return WideToUtf8(path, bytes) >= 0 && stat(bytes.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::wstring TwoDigits(int value) {
    wchar_t buffer[16];
    swprintf(buffer, 16, L"%.2d", value);
    return buffer;
}

std::wstring DateFolder(const CBatchParams& params, const BATCH_INPUT_ITEM& in) {
    // With separator 1, 7 March 2024 gives 2024-03-07, or 03-07-2024 when date_ymd is off; values
    // other than 1 and 2 run the parts together, as 20240307.
    const int sep = params.output.date_sep;
    const std::wstring s = sep == 1 ? L"-" : sep == 2 ? L"_" : L"";
    if (params.output.date_ymd) return std::to_wstring(in.year) + s + TwoDigits(in.month) + s + TwoDigits(in.day);
    return TwoDigits(in.month) + s + TwoDigits(in.day) + s + std::to_wstring(in.year);
}

// Folder part, name and extension of a path: the name up to its last dot.
void SplitPath(const std::wstring& path, BATCH_INPUT_ITEM& in) {
    const size_t slash = path.rfind(L'/');
    in.folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
    const std::wstring file = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = file.rfind(L'.');
    // A dot in first place belongs to the name, so ".jpg" has no extension. "a.b.JPG" splits into
    // "a.b" and ".JPG"; file_ext keeps that case while ext becomes ".jpg".
    in.name = dot == std::wstring::npos || dot == 0 ? file : file.substr(0, dot);
    in.file_ext = file.substr(in.name.size());
    in.ext = in.file_ext;
    // ASCII letters only: escaped bytes of a non-UTF-8 name stay as they are.
    for (wchar_t& c : in.ext)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
}

}  // namespace

std::wstring GetOutputExtension(int fileType) {
    switch (fileType) {
        case 2: return L".tif";
        case 4: return L".png";
        case 5: return L".bmp";
        default: return L".jpg";
    }
}

bool MendOutputFolder(std::wstring& folder) {
    std::wstring text = folder;
    size_t start = 0;
    while (start < text.size() && std::iswspace(static_cast<wint_t>(text[start]))) ++start;
    text.erase(0, start);
    if (text == L"~" || text.rfind(L"~/", 0) == 0) {
        std::wstring home;
        Utf8ToWide(platform::HomeFolder(), home);
        // For "~/x" the remainder is "/x", which leaves a double slash after the home folder; the
        // loop below collapses it.
        text = home + L"/" + text.substr(1);
    }
    if (text.empty() || text[0] != L'/') return false;
    // Built apart from the argument, which changes only on success. A lone "/" survives the
    // trimming of trailing slashes.
    std::wstring mended;
    for (wchar_t c : text)
        if (c != L'/' || mended.empty() || mended.back() != L'/') mended += c;
    while (mended.size() > 1 && mended.back() == L'/') mended.pop_back();
    folder = mended;
    return true;
}

bool ProbeOutputFolder(const std::wstring& folder) {
    std::string bytes;
    if (WideToUtf8(folder, bytes) < 0) return false;
    ScratchFile probe;
    return probe.Create(bytes, "");
}

void BuildBatchItems(const CBatchParams& params, const std::vector<BATCH_LIST_FILE>& files, BATCH_RUN& run) {
    // Inputs and outputs are paired by position, so both lists get the same length; RunBatchTask
    // does nothing when the sizes differ.
    run.inputs.assign(files.size(), BATCH_INPUT_ITEM());
    run.outputs.assign(files.size(), BATCH_OUTPUT_ITEM());
    run.output_folders.clear();
    const BATCH_OUTPUT_PARAMS& output = params.output;
    for (size_t i = 0; i < files.size(); ++i) {
        const BATCH_LIST_FILE& file = files[i];
        BATCH_INPUT_ITEM& in = run.inputs[i];
        in.index = static_cast<int>(i);
        SplitPath(file.path, in);
        in.year = file.year, in.month = file.month, in.day = file.day;
        in.hour = file.hour, in.minute = file.minute, in.second = file.second;
        in.width = file.width, in.height = file.height;

        BATCH_OUTPUT_ITEM& out = run.outputs[i];
        out.index = in.index;
        out.folder = output.to_source_folder ? in.folder : output.folder;
        // Mode 1 keeps the input's extension in lower case; the other modes take it from the
        // chosen file type.
        out.ext = params.mode == 1 ? in.ext : GetOutputExtension(output.format.file_type);
        bool illegal = false;
        // The number follows the list position: with num_start 10 the third file gets 12, whether
        // or not the earlier files succeed.
        out.name = ExpandFileNameTemplate(output.filename, in.name, output.num_start + static_cast<int>(i), in.year,
                                          in.month, in.day, in.hour, in.minute, in.second, out.ext, illegal);
        out.bad_name = illegal;
        // Added to either kind of folder, so files going back to their source folder can land in a
        // date sub-folder too.
        if (output.create_date_subfolder) out.folder += L"/" + DateFolder(params, in);
    }
}

BatchStartResult StartBatch(CBatchParams& params, const std::vector<BATCH_LIST_FILE>& files,
                            IBatchEditProcessor* processor, IBatchStartHost& host, BATCH_RUN& run) {
    BATCH_OUTPUT_PARAMS& output = params.output;
    // Source folders get none of these checks; only a folder entered by the user is mended,
    // created and probed.
    if (!output.to_source_folder) {
        if (!MendOutputFolder(output.folder)) {
            host.ShowFolderError(Text(L"IDS_MSG_OUTPUT_FOLDER_NOT_ABSOLUTE"));
            return BatchStartResult::kNoRun;
        }
        if (!IsFolder(output.folder)) {
            if (!host.AskCreateFolder(output.folder)) return BatchStartResult::kNoRun;
            if (!CreateFolderPath(output.folder.c_str())) {
                host.ShowFolderError(Text(L"IDS_MSG_CREATE_OUTPUT_FOLDER_FAIL"));
                return BatchStartResult::kNoRun;
            }
        }
        // Comes after the creation step because the probe writes a file and needs the folder to
        // exist.
        if (!ProbeOutputFolder(output.folder)) {
            host.ShowFolderError(Text(L"IDS_MSG_OUTPUT_FOLDER_NOT_WRITABLE"));
            return BatchStartResult::kNoRun;
        }
    }
    run.params = &params;
    // Only mode 2 gets the edit processor; the other modes run with null.
    run.processor = params.mode == 2 ? processor : nullptr;
    BuildBatchItems(params, files, run);

    run.overwrite_option = params.overwrite_option;
    const std::vector<std::wstring> existing = ListExistingOutputs(run.outputs);
    // Option 0 means ask. The answer goes into the run and not into params, so the next start asks
    // again. With no existing outputs the run keeps 0 and no question appears.
    if (run.overwrite_option == 0 && !existing.empty()) {
        run.overwrite_option = host.AskOverwrite(existing);
        if (run.overwrite_option == 0) return BatchStartResult::kNoRun;
    }
    // Cleared first, so permission from an earlier run cannot carry over. Refusing does not cancel
    // the start: the run goes on with the flag false.
    run.replace_originals = false;
    if (run.overwrite_option == 2) {
        CInputIdentities inputs;
        for (const BATCH_INPUT_ITEM& in : run.inputs) inputs.Add(in.Path());
        const std::vector<std::wstring> originals = ListOutputsThatAreInputs(run.outputs, inputs);
        run.replace_originals = !originals.empty() && host.AskReplaceOriginals(originals);
    }

    // A retry passes the same run without rebuilding its items, so done flags and claimed names
    // carry over and finished items are not handled twice.
    while (host.RunPass(run) == IDRETRY) {
    }

    std::vector<std::wstring> open, named;
    // No recorded folder means no item was written, and then nothing opens.
    if (params.show_folder_after_batch && !run.output_folders.empty()) {
        if (output.to_source_folder) {
            // With seven source folders, five are opened and two are only named. A fixed output
            // folder is opened itself, even when the files went into date sub-folders.
            for (const std::wstring& folder : run.output_folders)
                (open.size() < kMaxOpenedFolders ? open : named).push_back(folder);
        } else {
            open.push_back(output.folder);
        }
        host.OpenFolders(open, named);
    }
    return BatchStartResult::kRan;
}

}  // namespace LVCTRL
