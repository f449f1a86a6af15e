// Fatal-signal handling: the Linux form of an exception that reaches no handler.
// A fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP) or an abort (SIGABRT, which
// also ends an uncaught C++ exception) is described as the exception code the
// system names, handed to one process-wide handler, and the process then ends by
// the same signal with its default action.
#pragma once

#include <cstdint>

#include "platform/base/win_types.h"

namespace platform {

struct CrashRecord {
    DWORD code;              // the exception code (table below); 0 when none fits
    uint64_t address;        // instruction address of the fault, 0 when unknown
    uint64_t fault_address;  // the address the signal reports (data address)
    int signal;
    int signal_code;         // siginfo si_code
    int thread;              // kernel thread id of the faulting thread
};

// Runs inside the signal handler, on the faulting thread: async-signal-safe code
// only (no allocation, no locks, no stdio). Its result is ignored.
using CrashHandler = int (*)(const CrashRecord& record);

// Exception codes for signals, as the system numbers them. A fault on the stack
// guard (stack_overflow) is STACK_OVERFLOW; an abort is the fail-fast code
// 0xC0000409.
DWORD ExceptionCodeForSignal(int signal, int signal_code, bool stack_overflow);

// Installs the handler for the six signals, with an alternate signal stack for the
// calling thread so that a stack overflow can still be reported. Call once, early,
// before other threads start. False when a handler could not be installed.
bool InstallCrashHandler(CrashHandler handler);

// Gives the calling thread its own alternate signal stack (freed when the thread
// ends). Threads without one end silently on a stack overflow.
bool InstallCrashAltStack();

// Async-signal-safe writing for reports: all of text, a number in hexadecimal with
// "0x" and at least `digits` upper-case digits (any count), a decimal number, the
// backtrace.
void WriteText(int fd, const char* text);
void WriteHex(int fd, uint64_t value, int digits);
void WriteDecimal(int fd, int64_t value);
void WriteBacktrace(int fd);

}  // namespace platform
