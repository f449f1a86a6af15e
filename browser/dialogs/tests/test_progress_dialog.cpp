// The two-level progress dialog driven by a task that waits for the test: what the
// bars and labels show from the counters, when the dialog closes by itself, stays open
// with the task's messages, retries, and what Stop gives.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "browser/dialogs/multi_task_progress_dialog.h"
#include "ui/controls/tests/modal_script.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"

namespace {

using namespace ctest;
using LVCTRL::CMultiTaskProgressDlg;
using LVCTRL::MULTITASK_PARAM;

std::wstring Text(const wchar_t* key) { return localization::dictionary::LookupText(key); }

// A gate the task waits at until the test opens it (a blocking wait, no polling).
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void Open() {
        std::lock_guard hold(m);
        open = true;
        cv.notify_all();
    }
    void Wait() {
        std::unique_lock hold(m);
        cv.wait(hold, [this] { return open; });
    }
};

// What one run of the task does.
struct Script {
    std::function<void(CMultiTaskProgressDlg&)> before;  // counters set before the gate
    Gate gate;
    std::vector<std::wstring> messages;  // added after the gate
    bool wait_for_stop = false;
    int runs = 0;
};

unsigned Task(MULTITASK_PARAM* p) {
    auto* s = static_cast<Script*>(p->user_data);
    ++s->runs;
    if (s->before) s->before(*p->dlg);
    s->gate.Wait();
    if (s->wait_for_stop)
        while (!p->dlg->IsStopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (const std::wstring& m : s->messages) p->dlg->AddMessage(m);
    return 0;
}

QProgressBar* Bar(CProgressCtrl& c) { return static_cast<QProgressBar*>(c.GetWidget()); }
QString Label(CWnd& c) { return static_cast<QLabel*>(c.GetWidget())->text(); }

TEST(ProgressDialog, BarsAndLabelsFollowTheCounters) {
    struct Case {
        const char* what;
        int two_levels;
        std::function<void(CMultiTaskProgressDlg&)> set;
        QString counter;
        QString name;
        int upper_max, upper_pos;  // two levels only
        int lower_max, lower_pos;
    } cases[] = {
        {"two levels: step 2 of 3 half done, task 2 of 5", 1,
         [](CMultiTaskProgressDlg& d) {
             d.SetTaskProgress(2, 5, 3, L"/p/b.jpg");
             d.AdvanceStep();
             d.SetStepItemProgress(1, 2);
         },
         QString::fromStdWString(Text(L"IDS_PROGRESS")) + ": 2/5", "/p/b.jpg", 3000, 1500, 5, 2},
        {"the last step advanced past stays full", 1,
         [](CMultiTaskProgressDlg& d) {
             d.SetTaskProgress(9, 4, 1, L"x");  // an index above the count counts as the count
             d.AdvanceStep();
             d.AdvanceStep();
         },
         QString::fromStdWString(Text(L"IDS_PROGRESS")) + ": 4/4", "x", 1000, 1000, 4, 4},
        {"one level: totals below one count as one, done clamped", 0,
         [](CMultiTaskProgressDlg& d) { d.SetItemProgress(7, 0, L"item"); }, "(1/1)", "item", 0, 0, 1000, 1000},
        {"one level: a negative done counts as 0", 0,
         [](CMultiTaskProgressDlg& d) { d.SetItemProgress(-3, 8, L"item"); }, "(0/8)", "item", 0, 0, 1000, 0},
        {"one level: per mille rounded to nearest", 0,
         [](CMultiTaskProgressDlg& d) { d.SetItemProgress(2, 3, L"n"); }, "(2/3)", "n", 0, 0, 1000, 667},
    };
    for (const Case& c : cases) {
        CMultiTaskProgressDlg dialog(c.two_levels, 1, 1, nullptr);
        Script script;
        script.before = c.set;
        ModalScript modal({On<CMultiTaskProgressDlg>([&](CMultiTaskProgressDlg& d) {
            QTRY_COMPARE(Label(d.counter_label), c.counter);
            EXPECT_EQ(Label(d.name_label), c.name) << c.what;
            if (c.two_levels) {
                EXPECT_EQ(Bar(d.upper_bar)->maximum(), c.upper_max) << c.what;
                EXPECT_EQ(Bar(d.upper_bar)->value(), c.upper_pos) << c.what;
            } else {
                EXPECT_FALSE(d.upper_bar.m_hWnd) << c.what;
            }
            EXPECT_EQ(Bar(d.lower_bar)->maximum(), c.lower_max) << c.what;
            EXPECT_EQ(Bar(d.lower_bar)->value(), c.lower_pos) << c.what;
            EXPECT_FALSE(d.stop_button.GetWidget()->isHidden());
            EXPECT_FALSE(d.retry_button.IsWindowVisible());
            script.gate.Open();
        })});
        EXPECT_EQ(dialog.RunTask(L"Writing", Task, &script), IDOK) << c.what;
    }
    EXPECT_EQ(LastTaskbarProgress().maximum, 0);  // no progress left on the launcher
}

// What the screen shows under a label.
QImage OnScreen(CWnd& label) {
    QWidget* w = label.GetWidget();
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    return w->screen()->grabWindow(0, at.x(), at.y(), w->width(), w->height()).toImage();
}

// A shorter name after a longer one leaves nothing of the longer one on the screen.
TEST(ProgressDialog, ANewNameLeavesNothingOfTheOldOne) {
    for (int two_levels : {1, 0}) {
        CMultiTaskProgressDlg dialog(two_levels, 1, 1, nullptr);
        Script script;
        ModalScript modal({On<CMultiTaskProgressDlg>([&](CMultiTaskProgressDlg& d) {
            const std::wstring names[] = {L"/WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW.jpg", L"/i.jpg"};
            QImage shown;
            for (const std::wstring& name : names) {
                if (two_levels) d.SetTaskProgress(1, 2, 1, name);
                else d.SetItemProgress(0, 2, name);
                QTRY_COMPARE(Label(d.name_label), QString::fromStdWString(name));
                QTest::qWait(100);
                shown = OnScreen(d.name_label);
            }
            // Right of the short name, the dialog's ground alone.
            ASSERT_FALSE(shown.isNull());
            const QRgb ground = shown.pixel(shown.width() - 2, shown.height() / 2);
            int marked = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = shown.width() / 3; x < shown.width() - 40; ++x) marked += shown.pixel(x, y) != ground;
            EXPECT_EQ(marked, 0) << two_levels;
            script.gate.Open();
        })});
        EXPECT_EQ(dialog.RunTask(L"Writing", Task, &script), IDOK);
    }
}

TEST(ProgressDialog, FailuresStayListedAndRetryRunsAgain) {
    for (int two_levels : {1, 0}) {
        CMultiTaskProgressDlg dialog(two_levels, 1, 1, nullptr);
        Script script;
        script.messages = {L"/p/a.jpg: cannot write", L"/p/c.jpg: cannot write"};
        std::vector<std::wstring> listed;
        ModalScript modal({On<CMultiTaskProgressDlg>([&](CMultiTaskProgressDlg& d) {
            EXPECT_EQ(d.GetWindowText(), L"Writing");
            EXPECT_EQ(d.stop_button.GetWindowText(), Text(L"IDS_STOP"));
            script.gate.Open();
            // Open with the rows, Close and a visible Retry, on either level.
            QTRY_VERIFY(d.retry_button.IsWindowVisible());
            listed = d.ListedMessages();
            EXPECT_EQ(d.stop_button.GetWindowText(), Text(L"IDS_CLOSE"));
            EXPECT_TRUE(LastTaskbarProgress().error);
            Click(d.retry_button);
        })});
        EXPECT_EQ(dialog.RunTask(L"Writing", Task, &script), CMultiTaskProgressDlg::kRetry);
        EXPECT_EQ(listed, script.messages) << two_levels;

        // The next run starts with an empty list; without failures it closes by itself.
        Script again;
        ModalScript modal2({On<CMultiTaskProgressDlg>([&](CMultiTaskProgressDlg& d) {
            EXPECT_TRUE(d.ListedMessages().empty());
            again.gate.Open();
        })});
        EXPECT_EQ(dialog.RunTask(L"Writing", Task, &again), IDOK);
    }
}

TEST(ProgressDialog, CloseAfterFailuresWithoutRetryGivesCancel) {
    CMultiTaskProgressDlg dialog(1, 1, 0, nullptr);
    Script script;
    script.messages = {L"bad"};
    ModalScript modal({On<CMultiTaskProgressDlg>([&](CMultiTaskProgressDlg& d) {
        script.gate.Open();
        QTRY_COMPARE(d.stop_button.GetWindowText(), Text(L"IDS_CLOSE"));
        EXPECT_FALSE(d.retry_button.IsWindowVisible());  // retry not allowed
        // Enter does nothing.
        QTest::keyClick(d.GetWidget(), Qt::Key_Return);
        QTest::qWait(120);
        EXPECT_TRUE(d.IsWindowVisible());
        Click(d.stop_button);
    })});
    EXPECT_EQ(dialog.RunTask(L"Writing", Task, &script), IDCANCEL);
}

TEST(ProgressDialog, StopWaitsForTheTaskAndIsNotACompleteRun) {
    CMultiTaskProgressDlg dialog(1, 1, 1, nullptr);
    Script script;
    script.wait_for_stop = true;
    ModalScript modal({On<CMultiTaskProgressDlg>([&](CMultiTaskProgressDlg& d) {
        script.gate.Open();
        Click(d.stop_button);
        // Disabled and still "Stop" until the task has returned.
        EXPECT_FALSE(d.stop_button.IsWindowEnabled());
        EXPECT_EQ(d.stop_button.GetWindowText(), Text(L"IDS_STOP"));
    })});
    EXPECT_EQ(dialog.RunTask(L"Writing", Task, &script), CMultiTaskProgressDlg::kStopped);
    EXPECT_EQ(script.runs, 1);
}

}  // namespace
