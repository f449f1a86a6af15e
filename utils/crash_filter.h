// The crash report. When a fault or an abort reaches no handler, the filter names
// the exception and writes crash.dmp: a text report (exception name and code,
// signal, instruction and data address, thread, backtrace) written with
// async-signal-safe calls only; then the process ends by that signal.
//
// The report callback shows UI, which cannot run inside a signal handler: it runs
// at the next start instead, when the application calls ReportPendingCrash once
// it has set the dump path and the callback.
#pragma once

#include "platform/base/win_types.h"
#include "platform/crash/crash_signals.h"

constexpr int EXCEPTION_EXECUTE_HANDLER = 1;

// (exception name, path of the written report or null, exception address, dump path)
using CrashReportCallback = void (*)(const wchar_t* name, const wchar_t* written_dump, const void* address,
                                     const wchar_t* dump_path);

// The two process-wide settings, written at start-up before other threads run. A
// null or empty path means that no report is written.
void SetCrashDumpPath(const wchar_t* path);
void SetCrashReportCallback(CrashReportCallback callback);

// The English name of an exception code; "Unknown" for a code not in the table.
const wchar_t* GetExceptionName(DWORD code);

// Installs CrashExceptionFilter for every fatal signal (with an alternate stack
// for the calling thread). Call early on the main thread.
bool InstallCrashFilter();

// The filter itself: runs on the faulting thread inside the signal handler and
// writes the report to the dump path (nothing when it is empty). Always
// EXCEPTION_EXECUTE_HANDLER: the process ends afterwards.
int CrashExceptionFilter(const platform::CrashRecord& record);

// At start-up: when the dump path holds a report not yet reported, calls the
// callback (name, the dump path when the report is complete else null, address,
// dump path), marks the report as reported (a "<dump path>.reported" file beside
// it, which the next crash removes) and returns true. False when there is nothing
// to report or no callback.
bool ReportPendingCrash();
