/*
 * Runs a caller's procedure on a worker thread while a modal dialog shows how far it is. The
 * worker only changes counters and queued messages under a lock; a 50 ms timer on the UI thread
 * copies them into the controls, so no window is touched from the worker. Stop works the same way
 * in reverse, as a flag that the procedure has to poll. The timer also notices the end of the
 * task, joins the thread, and then either closes the dialog or leaves it open when messages are
 * listed. Whether the thread is joinable serves throughout as the test for a running task.
 */
#include "browser/dialogs/multi_task_progress_dialog.h"

#include <algorithm>

#include "browser/dialogs/dialog_start.h"
#include "platform/window/system_colors.h"
#include "ui/controls/dialog_controls.h"
#include "ui/framework/layout_helpers.h"
#include "utils/text_format.h"

namespace LVCTRL {

namespace {

constexpr UINT_PTR kTimerId = 100;
constexpr UINT kTimerPeriodMs = 50;
constexpr UINT kStaticId = 0xFFFF;

}  // namespace

CMultiTaskProgressDlg::CMultiTaskProgressDlg(int two_levels, int message_list_on, int retry_allowed, CWnd* parent)
    : CBaseDialog(1000, parent), two_levels_(two_levels), message_list_on_(message_list_on), retry_allowed_(retry_allowed) {
    param_.dlg = this;
}

CMultiTaskProgressDlg::~CMultiTaskProgressDlg() {
    // A dialog ends only after its task; this is for a run whose dialog never opened.
    if (task_.joinable()) task_.join();
}

int CMultiTaskProgressDlg::RunTask(const std::wstring& title, MultiTaskProc proc, void* user_data) {
    title_ = title;
    proc_ = proc;
    param_.user_data = user_data;
    {
        // ResetCounters leaves the stop flag alone, so it is cleared here; otherwise a retry after
        // a stopped run would stop at once.
        std::lock_guard hold(lock_);
        stop_ = 0;
    }
    const INT_PTR result = DoModal();
    if (task_.joinable()) task_.join();
    return static_cast<int>(result);
}

void CMultiTaskProgressDlg::ResetCounters() {
    std::lock_guard hold(lock_);
    items_done_ = 0;
    items_total_ = 1;
    step_index_ = 0;
    step_count_ = 1;
    task_index_ = 1;
    task_count_ = 1;
    item_name_.clear();
    pending_.clear();
}

void CMultiTaskProgressDlg::SetTaskProgress(int task_index, int task_count, int step_count, const std::wstring& item_name) {
    std::lock_guard hold(lock_);
    task_count_ = std::max(task_count, 1);
    // Out-of-range indices are pulled in: with 5 tasks, 0 becomes 1 and 7 becomes 5.
    task_index_ = task_index < 1 ? 1 : std::min(task_index, task_count_);
    step_count_ = std::max(step_count, 1);
    step_index_ = 0;
    items_done_ = 0;
    items_total_ = 1;
    item_name_ = item_name;
}

void CMultiTaskProgressDlg::SetItemProgress(int done, int total, const std::wstring& item_name) {
    std::lock_guard hold(lock_);
    task_index_ = task_count_ = 1;
    step_count_ = 1;
    step_index_ = 0;
    // The total is kept at 1 or more because Refresh divides by it.
    items_total_ = std::max(total, 1);
    items_done_ = std::clamp(done, 0, items_total_);
    item_name_ = item_name;
}

void CMultiTaskProgressDlg::AdvanceStep() {
    std::lock_guard hold(lock_);
    // The item counters restart with the step, or its items would count on top of the finished
    // step. With 4 steps, step index 1 and 50 of 100 items, the position is 1500 of 4000; after
    // this call it is 2000.
    step_index_ = std::min(step_index_ + 1, step_count_);
    items_done_ = 0;
    items_total_ = 1;
}

void CMultiTaskProgressDlg::SetStepItemProgress(int done, int total) {
    std::lock_guard hold(lock_);
    items_total_ = std::max(total, 1);
    items_done_ = std::clamp(done, 0, items_total_);
}

void CMultiTaskProgressDlg::AddMessage(const std::wstring& text) {
    std::lock_guard hold(lock_);
    pending_.push_back(text);
}

bool CMultiTaskProgressDlg::IsStopRequested() {
    std::lock_guard hold(lock_);
    return stop_ != 0;
}

std::vector<std::wstring> CMultiTaskProgressDlg::ListedMessages() const {
    std::vector<std::wstring> rows;
    if (!message_list.m_hWnd) return rows;
    for (int i = 0; i < message_list.GetItemCount(); ++i) rows.push_back(message_list.GetItemText(i, 0));
    return rows;
}

BOOL CMultiTaskProgressDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    SetWindowText(title_);
    // The dialog object is reused for each retry, so counters and queued messages of the previous
    // run are dropped before the new thread can add its own.
    ResetCounters();
    SetTaskbarProgress(0, 1, FALSE);

    const RECT none{0, 0, 0, 0};
    name_label.Create(L"", kChildStyle | SS_LEFT | SS_CENTERIMAGE | SS_PATHELLIPSIS, none, this, kStaticId);
    counter_label.Create(L"", kChildStyle | SS_CENTERIMAGE | (two_levels_ ? SS_LEFT : SS_RIGHT), none, this, kStaticId);
    if (two_levels_) upper_bar.Create(kChildStyle | PBS_SMOOTH, none, this, kStaticId);
    lower_bar.Create(kChildStyle | PBS_SMOOTH, none, this, kStaticId);
    if (message_list_on_) {
        message_list.Create(kChildStyle | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_NOCOLUMNHEADER,
                            none, this, kStaticId);
        message_list.SetExtendedStyle(LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT);
        message_list.InsertColumn(0, L"");
    }
    stop_button.Create(DictText(L"IDS_STOP").c_str(), kChildStyle | WS_TABSTOP | BS_NOTIFY, none, this, IDCANCEL);
    // Retry is created hidden and shown by OnTaskEnded, once there are messages and no thread is
    // running.
    if (message_list_on_)
        retry_button.Create(DictText(L"IDS_RETRY").c_str(), (kChildStyle & ~WS_VISIBLE) | WS_TABSTOP | BS_NOTIFY, none,
                            this, kRetry);

    LayOutAndCentre(*this, nullptr);

    // Must be reset before the thread starts: a value left from an earlier run would make the
    // first timer tick treat the new task as ended and block in join.
    task_done_ = false;
    task_ = std::thread([this] {
        proc_(&param_);
        task_done_ = true;
    });
    SetTimer(kTimerId, kTimerPeriodMs);
    return TRUE;
}

void CMultiTaskProgressDlg::LayoutControls(int cx, int cy, ThemeFontSet* fs) {
    // Layout may be called before the controls exist. Stop is created after all the others but
    // Retry, so its window stands for them; the optional list and Retry are tested on their own
    // below.
    if (!stop_button.m_hWnd) return;
    if (dpi_change) SetWndTreeFont(this, TRUE);
    const int m = fs->metrics[11], g = fs->metrics[4], h = fs->metrics[12], b = fs->metrics[13];
    const int width = 25 * h;
    // Two levels take two pairs of rows and the button row, with four margins; one level takes two
    // rows and the button row, with three. The list adds five rows and a margin.
    int height = two_levels_ ? 4 * m + 5 * h : 3 * m + 3 * h;
    if (message_list_on_) height += m + 5 * h;
    // Controls are placed only in a pass whose client size already fits; any other pass just asks
    // for the right size.
    if (cx != width || cy != height) {
        SetWindowClientSize(this, width, height);
        return;
    }
    const int span = width - 2 * m;
    if (two_levels_) {
        name_label.MoveWindow(m, m, span, h, TRUE);
        upper_bar.MoveWindow(m, m + h, span, h, TRUE);
        counter_label.MoveWindow(m, 2 * m + 2 * h, span, h, TRUE);
        lower_bar.MoveWindow(m, 2 * m + 3 * h, span, h, TRUE);
    } else {
        name_label.MoveWindow(m, m, span, h, TRUE);
        counter_label.MoveWindow(m, m, span, h, TRUE);
        lower_bar.MoveWindow(m, m + h, span, h, TRUE);
    }
    if (message_list.m_hWnd) {
        message_list.MoveWindow(m, two_levels_ ? 3 * m + 4 * h : 2 * m + 2 * h, span, 5 * h, TRUE);
        message_list.SetColumnWidth(0, LVSCW_AUTOSIZE);
    }
    stop_button.MoveWindow(width - m - b, cy - m - h, b, h, TRUE);
    if (retry_button.m_hWnd) retry_button.MoveWindow(width - m - 2 * b - g, cy - m - h, b, h, TRUE);
}

void CMultiTaskProgressDlg::OnTimer(UINT_PTR id) {
    if (id != kTimerId) {
        CBaseDialog::OnTimer(id);
        return;
    }
    // Read first: the task's last lines, added before it ended, are then listed by this
    // refresh, and a run that lists lines keeps its dialog open.
    const bool done = task_done_;
    Refresh();
    if (done) OnTaskEnded();
}

void CMultiTaskProgressDlg::Refresh() {
    // Held for the whole refresh, so the counters shown belong together. The mutex is not
    // recursive: calling AddMessage, IsStopRequested or a progress setter from here would
    // deadlock.
    std::lock_guard hold(lock_);
    const long long total = items_total_;
    // Rounded to the nearest thousandth: 1 of 3 gives 333, 2 of 3 gives 667. The 64-bit product
    // keeps counts above about two million from overflowing.
    const int per_mille = static_cast<int>((static_cast<long long>(items_done_) * 1000 + total / 2) / total);
    const int step_range = step_count_ * 1000;
    // Caps progress reported after the last step was advanced: one step, index 1 and items at 1 of
    // 2 would give 1500 of 1000.
    const int step_pos = std::min(step_index_ * 1000 + per_mille, step_range);
    if (two_levels_) {
        counter_label.SetWindowText(
            localization::FormatText(L"%s: %d/%d", {DictText(L"IDS_PROGRESS"), task_index_, task_count_}));
        name_label.SetWindowText(item_name_);
        upper_bar.SetRange32(0, step_range);
        upper_bar.SetPos(step_pos);
        lower_bar.SetRange32(0, task_count_);
        // The current task counts as reached while it still runs, so the lower bar is full as soon
        // as the last task begins; the upper bar shows what remains of it.
        lower_bar.SetPos(task_index_);
    } else {
        counter_label.SetWindowText(localization::FormatText(L"(%d/%d)", {items_done_, items_total_}));
        name_label.SetWindowText(item_name_);
        FitCtrlToText(&counter_label, 0, FALSE);
        RECT counter{}, name{};
        counter_label.GetWindowRect(&counter);
        ScreenToClient(&counter);
        name_label.GetWindowRect(&name);
        ScreenToClient(&name);
        const int m = dpi_context.font_set->metrics[11];
        // On one level the name and the counter share a row, so the name is cut to end a margin
        // before the fitted counter, and never gets a negative width.
        name_label.MoveWindow(name.left, name.top, std::max(0, static_cast<int>(counter.left - m - name.left)),
                              name.bottom - name.top, TRUE);
        lower_bar.SetRange32(0, step_range);
        lower_bar.SetPos(step_pos);
    }
    bool listed = false;
    if (message_list.m_hWnd) {
        // Without a list the messages stay queued and unseen until the next reset, and they do not
        // keep the dialog open.
        for (const std::wstring& text : pending_) {
            message_list.InsertItem(message_list.GetItemCount(), text.c_str());
            message_list.SetColumnWidth(0, LVSCW_AUTOSIZE);
        }
        pending_.clear();
        listed = message_list.GetItemCount() > 0;
    }
    if (two_levels_) SetTaskbarProgress(task_index_, task_count_, listed);
    else SetTaskbarProgress(step_pos, step_range, listed);
}

void CMultiTaskProgressDlg::OnTaskEnded() {
    // The procedure has already returned, so this waits only for the thread to exit. From here on
    // joinable() is false, which lets OnCancel close the dialog and OnCommand accept Retry.
    task_.join();
    KillTimer(kTimerId);
    stop_button.SetWindowText(DictText(L"IDS_CLOSE"));
    // OnCancel disabled the button if the user pressed Stop; it is needed again as Close.
    stop_button.EnableWindow(TRUE);
    const bool listed = message_list.m_hWnd && message_list.GetItemCount() > 0;
    if (listed && retry_allowed_) retry_button.ShowWindow(SW_SHOW);
    // What the task listed stays for the user to read, on either level; a stopped run
    // is not reported as a complete one.
    if (listed) return;
    EndDialog(IsStopRequested() ? kStopped : IDOK);
}

// Does nothing, so an IDOK command, such as the Enter key sends, cannot end the dialog while the
// thread runs.
void CMultiTaskProgressDlg::OnOK() {}

HBRUSH CMultiTaskProgressDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color) {
    // The two labels change their text as the task goes on: each lays the dialog's ground
    // under it first, or the old text would show through the new.
    if (ctl_color != CTLCOLOR_STATIC || (wnd != &name_label && wnd != &counter_label))
        return CBaseDialog::OnCtlColor(dc, wnd, ctl_color);
    const COLORREF ground = GetSysColor(COLOR_BTNFACE);
    // The brush is a member because the caller paints with it after the return; it is remade only
    // when the system colour has changed.
    if (!label_brush_.IsCreated() || label_brush_.Color() != ground) label_brush_.CreateSolidBrush(ground);
    return &label_brush_;
}

void CMultiTaskProgressDlg::OnCancel() {
    // The one button has two meanings. With no thread it closes the dialog; during a task it only
    // raises the flag, and the dialog stays until the procedure has seen it and returned.
    if (!task_.joinable()) {
        EndDialog(IDCANCEL);
        return;
    }
    {
        std::lock_guard hold(lock_);
        stop_ = 1;
    }
    stop_button.EnableWindow(FALSE);
}

BOOL CMultiTaskProgressDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kRetry && HIWORD(wParam) == BN_CLICKED) {
        if (!task_.joinable()) EndDialog(kRetry);
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

void CMultiTaskProgressDlg::OnDestroy() {
    ClearTaskbarProgress();
    CBaseDialog::OnDestroy();
}

}  // namespace LVCTRL
