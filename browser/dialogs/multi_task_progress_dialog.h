// The two-level progress dialog: runs one long task on a thread of its own and shows,
// from counters the task sets under a lock, the progress inside the current task and
// task i of n (or items done of a total on one level), with a list of the task's
// messages (failures), Stop, and Retry once the task has ended.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/framework/base_dialog.h"

namespace LVCTRL {

class CMultiTaskProgressDlg;

// What a task procedure receives: the dialog and the caller's data.
struct MULTITASK_PARAM {
    CMultiTaskProgressDlg* dlg = nullptr;
    void* user_data = nullptr;
};

using MultiTaskProc = unsigned (*)(MULTITASK_PARAM* param);

class CMultiTaskProgressDlg : public CBaseDialog {
public:
    // RunTask's result after a run the user stopped: the task's data tells what was
    // left undone.
    static constexpr int kStopped = IDABORT;
    static constexpr int kRetry = 4;

    CStaticDef name_label;
    CStaticDef counter_label;
    CProgressCtrl upper_bar;  // two levels: inside the current task
    CProgressCtrl lower_bar;  // two levels: task i of n; one level: the items
    CListCtrl message_list;
    CButtonDef retry_button;
    CButtonDef stop_button;

    CMultiTaskProgressDlg(int two_levels, int message_list_on, int retry_allowed, CWnd* parent);
    ~CMultiTaskProgressDlg() override;

    // Runs the task on its own thread under the modal dialog. IDOK: the task ended and
    // the dialog closed itself (nothing listed, not stopped); IDCANCEL: the user closed
    // it after the task ended; kRetry: the user asked for another run; kStopped: the
    // user stopped the task and nothing was listed. Every run starts from reset
    // counters and an empty list.
    virtual int RunTask(const std::wstring& title, MultiTaskProc proc, void* user_data);

    // For the task, from any thread (each takes the lock; none touches a window).
    void SetTaskProgress(int task_index, int task_count, int step_count, const std::wstring& item_name);
    void SetItemProgress(int done, int total, const std::wstring& item_name);
    void AdvanceStep();
    void SetStepItemProgress(int done, int total);
    void AddMessage(const std::wstring& text);
    bool IsStopRequested();

    // What the dialog shows, for tests and the automation dump (UI thread).
    std::vector<std::wstring> ListedMessages() const;
    bool TaskRunning() const { return task_.joinable(); }

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void LayoutControls(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color) override;

private:
    void ResetCounters();
    void Refresh();
    void OnTaskEnded();

    const int two_levels_;
    const int message_list_on_;
    const int retry_allowed_;
    std::wstring title_;
    MultiTaskProc proc_ = nullptr;
    MULTITASK_PARAM param_;
    std::thread task_;
    std::atomic<bool> task_done_{false};

    std::mutex lock_;  // guards what follows
    int items_done_ = 0, items_total_ = 1;
    int step_index_ = 0, step_count_ = 1;
    int task_index_ = 1, task_count_ = 1;
    std::wstring item_name_;
    std::vector<std::wstring> pending_;
    int stop_ = 0;
    CBrush label_brush_;  // UI thread only
};

}  // namespace LVCTRL
