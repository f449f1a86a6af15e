// A batch pass under the two-level progress dialog: the task's reports shown as files
// done of n with the steps of the oldest item in flight, its lines listed, its stop flag
// the dialog's Stop; a stopped pass lists how many files it left unprocessed.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "batch/batch_items.h"
#include "batch/batch_task_interfaces.h"
#include "browser/dialogs/multi_task_progress_dialog.h"

namespace LVCTRL {

class CProgressDialogSink : public IBatchProgressSink {
public:
    explicit CProgressDialogSink(CMultiTaskProgressDlg& dialog) : dialog_(dialog) {}
    bool IsStopRequested() override;
    void ItemStarted(int index, int count, int steps, const std::wstring& inputPath) override;
    void ItemStep(int index) override;
    void ItemFinished(int index, bool ok) override;
    void AddMessage(const std::wstring& line) override;

private:
    struct Item {
        int steps = 1;
        int done = 0;
        std::wstring path;
    };
    void ShowOldest();  // lock held
    CMultiTaskProgressDlg& dialog_;
    std::mutex lock_;
    std::map<int, Item> active_;
    int count_ = 1;
};

// One pass of the run under the dialog (its task procedure runs RunBatchTask): IDOK,
// IDCANCEL, IDRETRY (another pass asked) or CMultiTaskProgressDlg::kStopped.
int RunBatchPassWithProgress(BATCH_RUN& run, IBatchFileDoneNotice* notice, CWnd* parent);

}  // namespace LVCTRL
