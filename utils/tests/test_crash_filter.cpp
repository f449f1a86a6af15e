/*
 * Lets a forked child die of a real fault, then reads in the surviving parent the report the child
 * left at the dump path. The fault functions cause the crashes; CrashChild installs the filter in
 * the child, runs one of them and hands back how the child ended. Other tests play the next
 * program start: they set the dump path and a callback, call ReportPendingCrash and compare what
 * RecordReport stored in g_reported. The dump path and the callback are process-wide, so TearDown
 * resets both after a test.
 */
#include "utils/crash_filter.h"
#include "tests/support/read_file.h"

#include <fenv.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Never inlined, so that the frame stays and the recursion cannot become a loop.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int Recurse(int depth) {
    // The volatile array makes a call use at least 1 KiB of stack, so a stack of 8 MiB, for
    // instance, is used up within about 8000 calls.
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    // Reading frame[0] after the call returns means this is no tail call, so the frame has to stay
    // on the stack.
    return Recurse(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

// The volatile target keeps the store: a plain write through null is undefined, and the compiler
// may drop it.
void FaultNull() { *static_cast<volatile int*>(nullptr) = 1; }
void FaultIntDivide() {
    // Volatile operands stop the compiler from working out the division itself; on x86 the
    // division instruction then raises SIGFPE.
    volatile int zero = 0, one = 1;
    volatile int result = one / zero;
    (void)result;
}
void FaultFloatDivide() {
    // By default 1.0 / 0.0 quietly gives infinity. The exception has to be enabled first, and as
    // this runs in the forked child, the test process keeps its own floating-point settings.
    feenableexcept(FE_DIVBYZERO);
    volatile double zero = 0.0;
    volatile double result = 1.0 / zero;
    (void)result;
}
void FaultIllegal() { __builtin_trap(); }
void FaultStack() { Recurse(0); }
void FaultAbort() { std::abort(); }
void FaultTruncatedMapping() {
    // A mapped page beyond the end of its file.
    char name[] = "/tmp/crash_map_XXXXXX";
    const int fd = mkstemp(name);
    // The open descriptor keeps the unnamed file alive, so nothing stays in /tmp after the child
    // is killed.
    unlink(name);
    // The file needs its 4096 bytes before it is mapped. A failure here exits with 3, which
    // CrashChild returns as -3, so it cannot pass for SIGBUS.
    if (fd < 0 || ftruncate(fd, 4096) != 0) _exit(3);
    volatile char* page = static_cast<char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    // Shrinking the file after mapping it leaves a valid mapping with no data behind it. Reading
    // it then raises SIGBUS, where an unmapped address would give SIGSEGV.
    if (ftruncate(fd, 0) != 0) _exit(3);
    (void)page[0];
}

class CrashFilter : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart; remove_all clears
        // what an earlier process with the same id may have left.
        folder_ = fs::temp_directory_path() / ("crash_test_" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        dump_ = folder_ / "crash.dmp";
    }
    void TearDown() override {
        SetCrashDumpPath(nullptr);
        SetCrashReportCallback(nullptr);
        fs::remove_all(folder_);
    }

    // Runs fault in a child with the filter installed; returns the ending signal.
    int CrashChild(void (*fault)(), const std::wstring& dump_path) {
        const pid_t child = fork();
        if (child == 0) {
            // Deliberate crashes should leave no core files. The limit is set in the child, so the
            // test process keeps its own.
            rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            SetCrashDumpPath(dump_path.c_str());
            if (!InstallCrashFilter()) _exit(2);
            fault();
            // Reached only if the fault did not end the process. _exit skips the exit handlers and
            // stream buffers the child inherited from the test program.
            _exit(1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A signal comes back as its positive number and an ordinary exit as the negated code: a
        // failed install gives -2, a fault that returned gives -1.
        return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
    }

    fs::path folder_, dump_;
};

TEST_F(CrashFilter, ExceptionNames) {
    struct Case {
        DWORD code;
        const wchar_t* name;
    } cases[] = {
        {0x80000001u, L"Guard Page Violation"}, {0x80000002u, L"DataType Misalignment"},
        {0x80000003u, L"Break Point"},          {0x80000004u, L"Single Step"},
        {0xC0000005u, L"Access Violation"},     {0xC0000006u, L"In Page Error"},
        {0xC0000008u, L"Invalid Handle"},       {0xC000001Du, L"Illegal Instruction"},
        {0xC0000025u, L"Non-continuable Exception"}, {0xC0000026u, L"Invalid Disposition"},
        {0xC000008Cu, L"Array Bounds Exceeded"}, {0xC000008Du, L"Float Denormal Operand"},
        {0xC000008Eu, L"Float Divide By Zero"}, {0xC000008Fu, L"Float Inexact Result"},
        {0xC0000090u, L"Float Invalid Operation"}, {0xC0000091u, L"Float Overflow"},
        {0xC0000092u, L"Float Stack Check"},    {0xC0000093u, L"Float Underflow"},
        {0xC0000094u, L"Integer Divide By Zero"}, {0xC0000095u, L"Integer Overflow"},
        {0xC0000096u, L"Privileged Instruction"}, {0xC00000FDu, L"Stack Overflow"},
        {0xC0000409u, L"Unknown"},              {0u, L"Unknown"},
    };
    // The last two rows hold codes without a name of their own and check the "Unknown" fallback.
    for (const Case& c : cases) EXPECT_STREQ(GetExceptionName(c.code), c.name) << std::hex << c.code;
}

TEST_F(CrashFilter, FaultsWriteTheirReport) {
    struct Case {
        void (*fault)();
        int signal;
        const char* type;
    } cases[] = {
        {FaultNull, SIGSEGV, "Access Violation"},
        {FaultIntDivide, SIGFPE, "Integer Divide By Zero"},
        {FaultFloatDivide, SIGFPE, "Float Divide By Zero"},
        {FaultIllegal, SIGILL, "Illegal Instruction"},
        {FaultStack, SIGSEGV, "Stack Overflow"},
        {FaultTruncatedMapping, SIGBUS, "In Page Error"},
        {FaultAbort, SIGABRT, "Unknown"},  // the fail-fast code is not in the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Without this, a fault that wrote no report would be judged by the file of the row
        // before.
        fs::remove(dump_);
        EXPECT_EQ(CrashChild(c.fault, dump_.wstring()), c.signal);
        const std::string report = ReadFile(dump_);
        // The line breaks on both sides make the type match as a whole line, not as part of a
        // longer one.
        EXPECT_NE(report.find(std::string("\nType: ") + c.type + "\n"), std::string::npos) << report;
        EXPECT_NE(report.find("\nAddress: 0x"), std::string::npos);
        EXPECT_NE(report.find("\nBacktrace:\n"), std::string::npos);
        // The heading alone would also be there with no frames below it, so this asks for at least
        // one entry with an address.
        EXPECT_NE(report.find(")[0x"), std::string::npos) << report;
        // The end marker is 14 characters long with its line break, and it must be the last thing
        // in the file.
        EXPECT_EQ(report.substr(report.size() - 14), "End of report\n");
        // The permissions must be exactly 0600: the owner may read and write, nobody else may do
        // anything.
        EXPECT_EQ(fs::status(dump_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
}

// Holds copies of what the callback received, so the checks do not depend on how long its pointers
// stay valid. written_null tells a null path from an empty one, a difference the string alone
// would lose.
struct Reported {
    int calls = 0;
    std::wstring name;
    bool written_null = true;
    std::wstring written;
    const void* address = nullptr;
    std::wstring dump_path;
};
// The callback is a plain function without a context argument, so its results go through a global,
// which the tests reset before use.
Reported g_reported;

void RecordReport(const wchar_t* name, const wchar_t* written, const void* address, const wchar_t* dump_path) {
    ++g_reported.calls;
    g_reported.name = name;
    g_reported.written_null = written == nullptr;
    g_reported.written = written ? written : L"";
    g_reported.address = address;
    g_reported.dump_path = dump_path;
}

TEST_F(CrashFilter, TheNextStartReportsOnce) {
    ASSERT_EQ(CrashChild(FaultIntDivide, dump_.wstring()), SIGFPE);
    g_reported = {};
    SetCrashDumpPath(dump_.wstring().c_str());
    SetCrashReportCallback(RecordReport);
    ASSERT_TRUE(ReportPendingCrash());
    EXPECT_EQ(g_reported.calls, 1);
    EXPECT_EQ(g_reported.name, L"Integer Divide By Zero");
    EXPECT_FALSE(g_reported.written_null);
    EXPECT_EQ(g_reported.written, dump_.wstring());
    EXPECT_EQ(g_reported.dump_path, dump_.wstring());
    // The instruction address of the division, inside this test program.
    EXPECT_NE(g_reported.address, nullptr);

    // A report is handed out once: the second call returns false and does not reach the callback,
    // so the count stays at 1.
    EXPECT_FALSE(ReportPendingCrash());
    EXPECT_EQ(g_reported.calls, 1);

    // A new crash is reported again.
    ASSERT_EQ(CrashChild(FaultNull, dump_.wstring()), SIGSEGV);
    EXPECT_TRUE(ReportPendingCrash());
    // g_reported was not reset in between, so the count goes on from 1 to 2.
    EXPECT_EQ(g_reported.calls, 2);
    EXPECT_EQ(g_reported.name, L"Access Violation");
}

TEST_F(CrashFilter, IncompleteReportGivesNullAsWrittenDump) {
    {
        std::ofstream file(dump_, std::ios::binary);
        // The text breaks off after the backtrace heading, without the end marker, as a writer cut
        // short would leave it.
        file << "Crash report\nType: Stack Overflow\nCode: 0xC00000FD\nAddress: 0x0000000000401000\nBacktrace:\n";
    }
    g_reported = {};
    SetCrashDumpPath(dump_.wstring().c_str());
    SetCrashReportCallback(RecordReport);
    ASSERT_TRUE(ReportPendingCrash());
    EXPECT_EQ(g_reported.name, L"Stack Overflow");
    EXPECT_TRUE(g_reported.written_null);
    // Type and address are still read from the unfinished report; only the written path is
    // withheld.
    EXPECT_EQ(g_reported.address, reinterpret_cast<const void*>(0x401000));
    EXPECT_EQ(g_reported.dump_path, dump_.wstring());
}

TEST_F(CrashFilter, EmptyDumpPathWritesNothingAndReportsNothing) {
    EXPECT_EQ(CrashChild(FaultNull, L""), SIGSEGV);
    EXPECT_TRUE(fs::is_empty(folder_));
    g_reported = {};
    SetCrashDumpPath(L"");
    SetCrashReportCallback(RecordReport);
    EXPECT_FALSE(ReportPendingCrash());
    EXPECT_EQ(g_reported.calls, 0);
}

TEST_F(CrashFilter, UnwritableDumpPathStillEndsTheProcess) {
    EXPECT_EQ(CrashChild(FaultNull, (folder_ / "missing" / "crash.dmp").wstring()), SIGSEGV);
    // The folder "missing" does not exist, and the crash writer must not create it either.
    EXPECT_TRUE(fs::is_empty(folder_));
}

// A link planted at the dump path (the data folder may be shared or restored from a
// backup) must not make the crash writer overwrite the file it points to.
TEST_F(CrashFilter, ALinkAtTheDumpPathIsNotFollowed) {
    const fs::path victim = folder_ / "victim.txt";
    { std::ofstream(victim) << "precious"; }
    fs::create_symlink(victim, dump_);
    EXPECT_EQ(CrashChild(FaultNull, dump_.wstring()), SIGSEGV);
    EXPECT_EQ(ReadFile(victim), "precious");
    // symlink_status looks at the link itself; status would follow it and describe victim.txt.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dump_)));
}

}  // namespace
