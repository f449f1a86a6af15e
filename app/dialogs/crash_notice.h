// The crash notice: a fault writes its report to crash.dmp in the data folder (the
// crash filter); the next start tells the user once and offers the contact page.
#pragma once

#include <string>

namespace LVCTRL {

class CWebPages;

// Sets the report path and the notice as the report callback, and installs the filter
// for the fatal signals. pages (not owned, may be null) opens the contact page; it must
// live while the program runs. Call early on the main thread.
bool InstallCrashReport(const std::wstring& dump_path, const CWebPages* pages);
// At start-up, once the main window can own a message box: the notice for a report a
// crashed run left and nobody was told of yet. True when a report was pending.
bool ShowPendingCrashNotice();
// The report callback: asks "IDS_MSG_EXCEPTION_NOTICE" (Yes opens the contact page), at
// most once per process.
void ShowCrashNotice(const wchar_t* name, const wchar_t* written_dump, const void* address, const wchar_t* dump_path);

}  // namespace LVCTRL
