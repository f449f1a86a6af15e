/*
 * Turns a fatal signal into a CrashRecord, passes it to the one installed handler and lets the
 * process die by that same signal. InstallCrashHandler stores the handler and points the signals
 * in kSignals at OnFatalSignal, which claims the crash through an atomic thread id, fills the
 * record and then restores the default action. The alternate stack belongs to the calling thread
 * alone, so other threads call InstallCrashAltStack themselves. The number writers format in stack
 * buffers, so they need no allocation.
 */
#include "platform/crash/crash_signals.h"

#include <execinfo.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
// A fault this close to the stack pointer is a write to the stack guard.
constexpr uint64_t kGuardReach = 64 * 1024;

std::atomic<CrashHandler> g_handler{nullptr};
// Kernel thread id of the first thread to crash, 0 until then. It is never reset, so a process
// makes at most one report.
std::atomic<int> g_crashing_thread{0};

int CurrentThread() { return static_cast<int>(syscall(SYS_gettid)); }

// Leaves both at 0 without a context or on another architecture; a zero sp then turns off the
// overflow test in OnFatalSignal.
void ProgramCounters(const void* context, uint64_t& pc, uint64_t& sp) {
    pc = sp = 0;
    if (context == nullptr) return;
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    pc = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
    sp = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    pc = uc->uc_mcontext.pc;
    sp = uc->uc_mcontext.sp;
#else
    (void)uc;
#endif
}

void EndWithDefault(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // The signal is blocked while its own handler runs, so this one stays pending and ends the
    // process once OnFatalSignal returns, even where no instruction would fault again, as with
    // SIGABRT.
    raise(signal);
    // For a fault, returning re-runs the instruction, now with the default action.
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
    const int self = CurrentThread();
    int expected = 0;
    // On failure expected receives the id already stored, which tells another thread from the same
    // one faulting again.
    if (!g_crashing_thread.compare_exchange_strong(expected, self)) {
        // Another thread is writing its report and will end the process; the same
        // thread faulting again inside its report ends at once.
        if (expected != self)
            for (;;) pause();
        EndWithDefault(signal);
        return;
    }
    CrashRecord record{};
    uint64_t sp = 0;
    ProgramCounters(context, record.address, sp);
    record.fault_address = reinterpret_cast<uint64_t>(info->si_addr);
    record.signal = signal;
    record.signal_code = info->si_code;
    record.thread = self;
    const uint64_t fault = record.fault_address;
    // With sp at 0x7F0000020000, a fault at 0x7F000001FFF8 lies 8 bytes below and counts as
    // overflow; a null access does not, since 0 + 0x10000 is far below sp.
    const bool overflow = signal == SIGSEGV && sp != 0 && fault + kGuardReach >= sp && fault <= sp + kGuardReach;
    record.code = ExceptionCodeForSignal(signal, info->si_code, overflow);
    if (CrashHandler handler = g_handler.load()) handler(record);
    EndWithDefault(signal);
}

struct AltStack {
    void* memory = nullptr;
    size_t size = 0;
    ~AltStack() {
        if (memory == nullptr) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        // The kernel must let go of the stack before it is unmapped, or a later signal would run
        // on missing pages.
        sigaltstack(&off, nullptr);
        munmap(memory, size);
    }
};

}  // namespace

DWORD ExceptionCodeForSignal(int signal, int signal_code, bool stack_overflow) {
    switch (signal) {
        case SIGSEGV: return stack_overflow ? 0xC00000FDu : 0xC0000005u;
        case SIGBUS: return signal_code == BUS_ADRALN ? 0x80000002u : 0xC0000006u;
        case SIGILL:
            return (signal_code == ILL_PRVOPC || signal_code == ILL_PRVREG) ? 0xC0000096u : 0xC000001Du;
        case SIGTRAP: return signal_code == TRAP_TRACE ? 0x80000004u : 0x80000003u;
        case SIGABRT: return 0xC0000409u;
        case SIGFPE:
            switch (signal_code) {
                case FPE_INTDIV: return 0xC0000094u;
                case FPE_INTOVF: return 0xC0000095u;
                case FPE_FLTDIV: return 0xC000008Eu;
                case FPE_FLTOVF: return 0xC0000091u;
                case FPE_FLTUND: return 0xC0000093u;
                case FPE_FLTRES: return 0xC000008Fu;
                case FPE_FLTINV: return 0xC0000090u;
                case FPE_FLTSUB: return 0xC000008Cu;
                default: return 0;
            }
        default: return 0;
    }
}

bool InstallCrashAltStack() {
    thread_local AltStack stack;
    if (stack.memory != nullptr) return true;
    const long minimum = sysconf(_SC_SIGSTKSZ);
    // Room for the report and the unwinder behind the backtrace.
    const size_t size = std::max<size_t>(256 * 1024, minimum > 0 ? static_cast<size_t>(minimum) : 0);
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    stack_t alt{};
    alt.ss_sp = memory;
    alt.ss_size = size;
    if (sigaltstack(&alt, nullptr) != 0) {
        munmap(memory, size);
        return false;
    }
    // Set only after sigaltstack succeeds, so after a failure the destructor has nothing to undo
    // and a later call tries again.
    stack.memory = memory;
    stack.size = size;
    return true;
}

bool InstallCrashHandler(CrashHandler handler) {
    // The first backtrace loads the unwinder, which is not safe inside a handler.
    void* frames[4];
    backtrace(frames, 4);
    InstallCrashAltStack();
    // Stored before the first sigaction, so a signal arriving during the loop finds it.
    g_handler.store(handler);
    bool ok = true;
    for (int signal : kSignals) {
        struct sigaction action {};
        action.sa_sigaction = OnFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        // sigaction stands first in the expression, so one failure does not skip the remaining
        // signals.
        ok = sigaction(signal, &action, nullptr) == 0 && ok;
    }
    return ok;
}

void WriteText(int fd, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(fd, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

void WriteHex(int fd, uint64_t value, int digits) {
    // "0x", then the padding beyond the 16 digits a value can have, then the value.
    WriteText(fd, "0x");
    static const char kZeros[] = "0000000000000000";
    // For 40 digits pad is 24: 16 zeros, then kZeros + 8 for 8 more; the loop below fills the last
    // 16.
    for (int pad = digits - 16; pad > 0; pad -= 16) WriteText(fd, kZeros + (pad >= 16 ? 0 : 16 - pad));
    char text[17];
    int pos = 16;
    text[pos] = '\0';
    do {
        text[--pos] = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value != 0 || (pos > 0 && 16 - pos < digits));
    WriteText(fd, text + pos);
}

void WriteDecimal(int fd, int64_t value) {
    char text[24];
    int pos = sizeof(text) - 1;
    text[pos] = '\0';
    // Negating as unsigned also works for INT64_MIN, whose magnitude 2^63 does not fit in int64_t.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        text[--pos] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) text[--pos] = '-';
    WriteText(fd, text + pos);
}

void WriteBacktrace(int fd) {
    void* frames[64];
    const int count = backtrace(frames, 64);
    // Writes straight to fd, without the malloc that backtrace_symbols needs.
    backtrace_symbols_fd(frames, count, fd);
}

}  // namespace platform
