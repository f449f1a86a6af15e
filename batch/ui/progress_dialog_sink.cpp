/*
 * Runs a batch pass under the progress dialog and boils the reports of several items in flight
 * down to the one item the dialog can show. Each item's steps are kept in active_ under lock_, and
 * as the map is ordered by index, its first entry is the item shown. After the task returns, a
 * stopped pass gets a closing line about the files left over.
 */
#include "batch/ui/progress_dialog_sink.h"

#include <algorithm>

#include "batch/batch_task.h"
#include "utils/dictionary.h"
#include "utils/text_format.h"
#include "utils/text_functions.h"

namespace LVCTRL {

bool CProgressDialogSink::IsStopRequested() { return dialog_.IsStopRequested(); }

void CProgressDialogSink::ItemStarted(int index, int count, int steps, const std::wstring& inputPath) {
    std::lock_guard<std::mutex> hold(lock_);
    count_ = count;
    active_[index] = {std::max(steps, 1), 0, inputPath};
    ShowOldest();
}

void CProgressDialogSink::ItemStep(int index) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = active_.find(index);
    // A step for an item that is not in flight is ignored.
    if (it == active_.end()) return;
    // Counted for every item, but only the shown one moves the dialog; the others' steps are
    // caught up by ShowOldest when their turn comes.
    ++it->second.done;
    if (it == active_.begin()) dialog_.AdvanceStep();
}

void CProgressDialogSink::ItemFinished(int index, bool) {
    std::lock_guard<std::mutex> hold(lock_);
    active_.erase(index);
    if (active_.empty()) dialog_.SetTaskProgress(index + 1, count_, 1, std::wstring());
    else ShowOldest();
}

void CProgressDialogSink::AddMessage(const std::wstring& line) { dialog_.AddMessage(DisplayText(line)); }

// Announces the first active item afresh and replays its finished steps. If item 4 has done 3 of 5
// steps when item 3 finishes, the dialog is set to file 5 with 5 steps and advanced three times.
void CProgressDialogSink::ShowOldest() {
    const auto& [index, item] = *active_.begin();
    dialog_.SetTaskProgress(index + 1, count_, item.steps, DisplayText(item.path));
    for (int i = 0; i < item.done; ++i) dialog_.AdvanceStep();
}

namespace {

struct PASS {
    BATCH_RUN* run;
    IBatchFileDoneNotice* notice;
};

unsigned BatchPassProc(MULTITASK_PARAM* param) {
    auto* pass = static_cast<PASS*>(param->user_data);
    CProgressDialogSink sink(*param->dlg);
    RunBatchTask(*pass->run, sink, pass->notice);
    if (param->dlg->IsStopRequested()) {
        // Counted from the inputs themselves, so a Stop that comes after the last file was done
        // adds no line.
        const auto left = std::count_if(pass->run->inputs.begin(), pass->run->inputs.end(),
                                        [](const BATCH_INPUT_ITEM& in) { return !in.done; });
        // A stopped run is no success: what it left undone stays listed.
        if (left > 0) {
            const wchar_t* format = localization::dictionary::LookupText(L"IDS_BATCHDLG_UNPROCESSED_FILES");
            param->dlg->AddMessage(localization::FormatText(format ? format : L"%d", {static_cast<int>(left)}));
        }
    }
    return 0;
}

}  // namespace

int RunBatchPassWithProgress(BATCH_RUN& run, IBatchFileDoneNotice* notice, CWnd* parent) {
    CMultiTaskProgressDlg dialog(1, 1, 1, parent);
    PASS pass{&run, notice};
    const wchar_t* title = localization::dictionary::LookupText(L"IDS_BATCHDLG_PROCESSING");
    return dialog.RunTask(title ? title : L"", BatchPassProc, &pass);
}

}  // namespace LVCTRL
