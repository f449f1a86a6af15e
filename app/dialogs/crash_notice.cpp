/*
 * Connects the crash filter with the user notice: the pages, the dump path and the callback are
 * all set before the filter is installed, so that a fault right afterwards finds them in place.
 */
#include "app/dialogs/crash_notice.h"

#include "app/dialogs/web_pages.h"
#include "ui/controls/dialog_controls.h"
#include "ui/framework/message_box.h"
#include "utils/crash_filter.h"

namespace LVCTRL {

namespace {

const CWebPages* g_pages = nullptr;
bool g_notice_shown = false;

}  // namespace

bool InstallCrashReport(const std::wstring& dump_path, const CWebPages* pages) {
    g_pages = pages;
    SetCrashDumpPath(dump_path.c_str());
    SetCrashReportCallback(ShowCrashNotice);
    return InstallCrashFilter();
}

bool ShowPendingCrashNotice() { return ReportPendingCrash(); }

void ShowCrashNotice(const wchar_t*, const wchar_t*, const void*, const wchar_t*) {
    if (g_notice_shown) return;
    // Set before the box opens, so a second call while it is still open returns at once.
    g_notice_shown = true;
    if (ShowMessageBox(DictText(L"IDS_MSG_EXCEPTION_NOTICE").c_str(), MB_YESNO | MB_ICONQUESTION, nullptr) == IDYES &&
        g_pages)
        g_pages->OpenContactPage();
}

}  // namespace LVCTRL
