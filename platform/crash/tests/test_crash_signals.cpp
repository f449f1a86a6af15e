/*
 * Checks the signal-to-code table, the exact text of the number writers, and a real crash from
 * fault to process end. Output is caught through pipes that Drain reads to the end. The crash runs
 * in a forked child, because the signal ends the process that raises it; the parent then compares
 * the child's report and its wait status.
 */
#include "platform/crash/crash_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// Reads until end of file, which comes only when every copy of the write end is closed; with one
// still open it would block forever.
std::string Drain(int fd) {
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
}

TEST(CrashSignals, ExceptionCodes) {
    struct Case {
        int signal, code;
        bool overflow;
        DWORD expected;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, false, 0xC0000005u}, {SIGSEGV, SEGV_ACCERR, true, 0xC00000FDu},
        {SIGBUS, BUS_ADRALN, false, 0x80000002u},   {SIGBUS, BUS_ADRERR, false, 0xC0000006u},
        {SIGFPE, FPE_INTDIV, false, 0xC0000094u},   {SIGFPE, FPE_INTOVF, false, 0xC0000095u},
        {SIGFPE, FPE_FLTDIV, false, 0xC000008Eu},   {SIGFPE, FPE_FLTOVF, false, 0xC0000091u},
        {SIGFPE, FPE_FLTUND, false, 0xC0000093u},   {SIGFPE, FPE_FLTRES, false, 0xC000008Fu},
        {SIGFPE, FPE_FLTINV, false, 0xC0000090u},   {SIGFPE, FPE_FLTSUB, false, 0xC000008Cu},
        {SIGFPE, 999, false, 0u},                   {SIGILL, ILL_ILLOPN, false, 0xC000001Du},
        {SIGILL, ILL_PRVOPC, false, 0xC0000096u},   {SIGTRAP, TRAP_BRKPT, false, 0x80000003u},
        {SIGTRAP, TRAP_TRACE, false, 0x80000004u},  {SIGABRT, SI_TKILL, false, 0xC0000409u},
        {SIGTERM, 0, false, 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ExceptionCodeForSignal(c.signal, c.code, c.overflow), c.expected)
            << c.signal << "/" << c.code;
}

TEST(CrashSignals, AsyncSafeWriters) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    platform::WriteHex(fds[1], 0xC0000094u, 8);
    platform::WriteText(fds[1], " ");
    platform::WriteHex(fds[1], 0x1A2Bu, 16);
    platform::WriteText(fds[1], " ");
    platform::WriteHex(fds[1], 0, 1);
    platform::WriteText(fds[1], " ");
    platform::WriteDecimal(fds[1], -1234567890123LL);
    platform::WriteText(fds[1], " ");
    platform::WriteDecimal(fds[1], 0);
    platform::WriteText(fds[1], " ");
    platform::WriteHex(fds[1], 0xFEDCBA9876543210u, 0);
    platform::WriteText(fds[1], " ");
    platform::WriteHex(fds[1], 0xABCu, 17);
    platform::WriteText(fds[1], " ");
    platform::WriteHex(fds[1], 0xFFFFFFFFFFFFFFFFu, 40);  // longer than any value
    platform::WriteText(fds[1], " ");
    platform::WriteHex(fds[1], 7, -3);
    // The text is short enough to wait in the pipe, so one thread can write it all, close this end
    // and then read.
    close(fds[1]);
    EXPECT_EQ(Drain(fds[0]), "0xC0000094 0x0000000000001A2B 0x0 -1234567890123 0 0xFEDCBA9876543210 "
                             "0x00000000000000ABC 0x000000000000000000000000FFFFFFFFFFFFFFFF 0x7");
    close(fds[0]);
}

// A CrashHandler is a plain function pointer and cannot carry state, so the child leaves the
// descriptor here before it installs RecordCode.
int g_report_fd = -1;

int RecordCode(const platform::CrashRecord& record) {
    platform::WriteHex(g_report_fd, record.code, 8);
    platform::WriteText(g_report_fd, record.address != 0 ? " pc" : " nopc");
    return 1;
}

// The handler sees the fault, then the process still ends by the signal.
TEST(CrashSignals, HandlerRunsAndTheProcessEndsByTheSignal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child dies by a signal whose default action dumps core; a zero limit keeps a core
        // file from being written.
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        close(fds[0]);
        g_report_fd = fds[1];
        platform::InstallCrashHandler(RecordCode);
        // volatile keeps the compiler from working out the division in advance, so it happens at
        // run time and traps.
        volatile int zero = 0;
        volatile int result = 7 / zero;
        (void)result;
        // Reached only if the division did not trap; the normal exit then fails the WIFSIGNALED
        // check.
        _exit(0);
    }
    // The parent's copy must go first: Drain then ends when the child's death closes the last one.
    close(fds[1]);
    const std::string report = Drain(fds[0]);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGFPE);
    EXPECT_EQ(report, "0xC0000094 pc");
}

}  // namespace
