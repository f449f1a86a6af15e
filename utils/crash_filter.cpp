/*
 * Turns a fatal fault into a text report and announces it on a later run. The path is converted
 * beforehand into fixed global buffers; the filter, running in the signal handler, reads only
 * those and the constant name table. ReportPendingCrash parses the same text back for name and
 * address, so the labels and the closing line must stay in step between the two functions. An
 * empty marker file beside the report records that it was announced.
 */
#include "utils/crash_filter.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/base/file_io.h"
#include "utils/text_functions.h"

namespace {

// Each name once, narrow for the report and wide for the callback.
#define CRASH_NAME(text) text, L"" text
struct ExceptionName {
    DWORD code;
    const char* narrow;
    const wchar_t* wide;
};
constexpr ExceptionName kNames[] = {
    {0x80000001u, CRASH_NAME("Guard Page Violation")},
    {0x80000002u, CRASH_NAME("DataType Misalignment")},
    {0x80000003u, CRASH_NAME("Break Point")},
    {0x80000004u, CRASH_NAME("Single Step")},
    {0xC0000005u, CRASH_NAME("Access Violation")},
    {0xC0000006u, CRASH_NAME("In Page Error")},
    {0xC0000008u, CRASH_NAME("Invalid Handle")},
    {0xC000001Du, CRASH_NAME("Illegal Instruction")},
    {0xC0000025u, CRASH_NAME("Non-continuable Exception")},
    {0xC0000026u, CRASH_NAME("Invalid Disposition")},
    {0xC000008Cu, CRASH_NAME("Array Bounds Exceeded")},
    {0xC000008Du, CRASH_NAME("Float Denormal Operand")},
    {0xC000008Eu, CRASH_NAME("Float Divide By Zero")},
    {0xC000008Fu, CRASH_NAME("Float Inexact Result")},
    {0xC0000090u, CRASH_NAME("Float Invalid Operation")},
    {0xC0000091u, CRASH_NAME("Float Overflow")},
    {0xC0000092u, CRASH_NAME("Float Stack Check")},
    {0xC0000093u, CRASH_NAME("Float Underflow")},
    {0xC0000094u, CRASH_NAME("Integer Divide By Zero")},
    {0xC0000095u, CRASH_NAME("Integer Overflow")},
    {0xC0000096u, CRASH_NAME("Privileged Instruction")},
    {0xC00000FDu, CRASH_NAME("Stack Overflow")},
};
// Kept out of the table: the fallback for an unlisted code and for a report whose type line
// matches no entry.
constexpr ExceptionName kUnknown = {0, CRASH_NAME("Unknown")};
#undef CRASH_NAME

// Returns a reference into constant data without allocating or locking, so the signal handler can
// call it too.
const ExceptionName& Lookup(DWORD code) {
    for (const ExceptionName& entry : kNames)
        if (entry.code == code) return entry;
    return kUnknown;
}

constexpr char kReportedSuffix[] = ".reported";
constexpr char kEndLine[] = "End of report\n";
// Far more than a report with its backtrace takes; anything longer is not ours.
constexpr size_t kLongestReport = 1 << 20;

// Read by the signal handler: plain fixed buffers, filled before threads start.
char g_dump_path[PATH_MAX];
// An accepted dump path has at most PATH_MAX - 1 characters, and the suffix's sizeof counts its
// terminator, so both always fit.
char g_marker_path[PATH_MAX + sizeof(kReportedSuffix)];
// Passed to the callback only; the handler does not touch it, so an allocating string will do
// here.
std::wstring g_dump_path_wide;
CrashReportCallback g_callback = nullptr;

}  // namespace

void SetCrashDumpPath(const wchar_t* path) {
    std::string narrow;
    g_dump_path_wide = path ? path : L"";
    // A null, unconvertible or too long path becomes the empty string, which the filter and
    // ReportPendingCrash both take as reporting switched off. The test is >= because the
    // terminator needs a byte as well.
    if (path == nullptr || WideToUtf8(path, narrow) == -1 || narrow.size() >= sizeof(g_dump_path)) narrow.clear();
    std::memcpy(g_dump_path, narrow.c_str(), narrow.size() + 1);
    const std::string marker = narrow.empty() ? std::string() : narrow + kReportedSuffix;
    std::memcpy(g_marker_path, marker.c_str(), marker.size() + 1);
}

void SetCrashReportCallback(CrashReportCallback callback) { g_callback = callback; }

const wchar_t* GetExceptionName(DWORD code) { return Lookup(code).wide; }

bool InstallCrashFilter() { return platform::InstallCrashHandler(CrashExceptionFilter); }

int CrashExceptionFilter(const platform::CrashRecord& record) {
    if (g_dump_path[0] == '\0') return EXCEPTION_EXECUTE_HANDLER;
    // A marker left from an earlier crash would make ReportPendingCrash skip the report written
    // below.
    unlink(g_marker_path);
    const int fd = open(g_dump_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return EXCEPTION_EXECUTE_HANDLER;
    using platform::WriteDecimal;
    using platform::WriteHex;
    using platform::WriteText;
    WriteText(fd, "Crash report\nType: ");
    WriteText(fd, Lookup(record.code).narrow);
    WriteText(fd, "\nCode: ");
    WriteHex(fd, record.code, 8);
    WriteText(fd, "\nAddress: ");
    WriteHex(fd, record.address, 16);
    WriteText(fd, "\nFault address: ");
    WriteHex(fd, record.fault_address, 16);
    WriteText(fd, "\nSignal: ");
    WriteDecimal(fd, record.signal);
    WriteText(fd, ", code ");
    WriteDecimal(fd, record.signal_code);
    WriteText(fd, "\nProcess: ");
    WriteDecimal(fd, getpid());
    WriteText(fd, ", thread ");
    WriteDecimal(fd, record.thread);
    WriteText(fd, "\nBacktrace:\n");
    platform::WriteBacktrace(fd);
    // Must stay last: its presence at the end is what proves the report was not cut short.
    WriteText(fd, kEndLine);
    fsync(fd);
    close(fd);
    return EXCEPTION_EXECUTE_HANDLER;
}

bool ReportPendingCrash() {
    if (g_callback == nullptr || g_dump_path[0] == '\0') return false;
    if (access(g_dump_path, F_OK) != 0 || access(g_marker_path, F_OK) == 0) return false;

    std::string report;
    platform::ReadWholeFile(g_dump_path, report, kLongestReport);
    // These defaults stand when the report is empty or broke off before the matching line.
    const ExceptionName* name = &kUnknown;
    uint64_t address = 0;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Type: ", 0) == 0) {
            for (const ExceptionName& entry : kNames)
                if (line.compare(6, std::string::npos, entry.narrow) == 0) name = &entry;
        } else if (line.rfind("Address: 0x", 0) == 0) {
            // The match is anchored at the line start, so "Fault address:" is not taken for it; 11
            // is the length of "Address: 0x", leaving only the digits.
            address = std::strtoull(line.c_str() + 11, nullptr, 16);
        }
    }
    const bool complete = report.size() >= sizeof(kEndLine) - 1 &&
                          report.compare(report.size() - (sizeof(kEndLine) - 1), std::string::npos, kEndLine) == 0;

    // Marked first, so that a failing callback does not bring the same notice back.
    const int marker = open(g_marker_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Only the marker's existence is tested, so nothing is written to it.
    if (marker >= 0) close(marker);
    const void* where = reinterpret_cast<const void*>(static_cast<uintptr_t>(address));
    DebugTrace("[Exception Info] Type: %s, Address: 0x%.16X, Dump: %s\n", name->narrow, address,
               g_dump_path);
    g_callback(name->wide, complete ? g_dump_path_wide.c_str() : nullptr, where, g_dump_path_wide.c_str());
    return true;
}
