// After a crash (kill -SEGV of a process with the crash report installed) the next start
// shows the notice once: Yes opens the contact page; a second start, or a second crash in
// the same run, shows nothing more.
#include "app/dialogs/crash_notice.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/dialogs/web_pages.h"
#include "ui/controls/tests/modal_script.h"
#include "utils/crash_filter.h"

namespace fs = std::filesystem;

namespace {

// A run that installs the report and is killed by SIGSEGV; true when it died so.
bool CrashedRun(const fs::path& dump) {
    const pid_t child = fork();
    if (child == 0) {
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        SetCrashDumpPath(dump.wstring().c_str());
        if (!InstallCrashFilter()) _exit(2);
        kill(getpid(), SIGSEGV);
        _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV;
}

TEST(CrashNotice, TheNextStartShowsTheNoticeOnce) {
    const fs::path folder = fs::temp_directory_path() / ("crash_notice_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path dump = folder / "crash.dmp";
    LVCTRL::CWebPages pages(LVCTRL::kWebSite, L"lumivue", L"5.10.5", L"");
    std::vector<std::string> opened;
    pages.opener = [&opened](const std::string& address) {
        opened.push_back(address);
        return true;
    };

    ASSERT_TRUE(CrashedRun(dump));
    ASSERT_TRUE(fs::exists(dump));
    ASSERT_TRUE(LVCTRL::InstallCrashReport(dump.wstring(), &pages));
    {
        ctest::ModalScript script({ctest::Answer(script, IDYES)});
        EXPECT_TRUE(LVCTRL::ShowPendingCrashNotice());
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_NE(script.messages[0].find(L"ended unexpectedly"), std::wstring::npos);
    }
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("&target=contact"), std::string::npos);

    // The same report is not told twice.
    {
        ctest::ModalScript none({});
        EXPECT_FALSE(LVCTRL::ShowPendingCrashNotice());
    }
    // A new crash leaves a new report, but this run has shown its notice already.
    ASSERT_TRUE(CrashedRun(dump));
    {
        ctest::ModalScript none({});
        EXPECT_TRUE(LVCTRL::ShowPendingCrashNotice());
    }
    EXPECT_EQ(opened.size(), 1u);
    SetCrashReportCallback(nullptr);
    SetCrashDumpPath(nullptr);
    fs::remove_all(folder);
}

}  // namespace
