// The shape of the system's background threads: the body is the virtual Run, the
// thread owns a message queue from its first instruction, enters Run only once
// its owner sets `start` (or ends without it when `stop` is set first), is asked
// to end through `stop` (which Run polls), and sets `done` when Run has returned.
//
// Start, Stop, Terminate, IsRunning and the destructor belong to the owner's
// thread; the three events are the only state shared with the running thread.
#pragma once

#include "platform/base/win_types.h"
#include "platform/thread/native_thread.h"
#include "utils/locks.h"

namespace GS_THREAD {

class basic_thread {
public:
    win32_signal start;  // set by the owner to let the thread enter Run
    win32_signal stop;   // set to ask the thread to end; Run polls it
    win32_signal done;   // set by the thread once Run has returned
    bool auto_delete = false;  // the object deletes itself when its thread ends

    basic_thread() = default;
    basic_thread(const basic_thread&) = delete;
    basic_thread& operator=(const basic_thread&) = delete;
    virtual ~basic_thread() = default;

    // start is set and done is not.
    virtual bool IsRunning();
    // If running: sets stop and waits without limit for done.
    virtual void Stop();
    virtual void Terminate() = 0;

    // Resets the three events and begins the thread at the given THREAD_PRIORITY_*
    // level; does not set start. False when the thread cannot be begun, and when
    // this object's thread is still running.
    bool Start(void* param, int priority);

    // The thread body; its result is the thread's exit code.
    virtual DWORD Run(void* param);

protected:
    struct START_BLOCK {
        basic_thread* thread;
        void* param;
    };
    // Creates the thread that runs ThreadRoutine(block); owns the block from here
    // on, and frees it when no thread was made.
    virtual bool BeginThread(START_BLOCK* block, int priority) = 0;
    // Called by Start before it touches the events: releases what a previous run
    // left. False refuses the start.
    virtual bool PrepareStart() { return !IsRunning(); }
    // The routine every thread of this kind runs; frees the block.
    static DWORD ThreadRoutine(START_BLOCK* block);
};

class win32_thread : public basic_thread {
public:
    // The id that platform::PostThreadMessage takes; 0 when no thread is held.
    DWORD thread_id = 0;
    // The level the last start applied (THREAD_PRIORITY_NORMAL for levels it does
    // not keep).
    int priority = THREAD_PRIORITY_NORMAL;

    win32_thread() = default;
    // On the thread itself (auto-delete) only lets go of the thread; otherwise
    // asks a running thread to stop and waits for it first.
    ~win32_thread() override;

    // A thread is held and has not ended.
    bool IsRunning() override;
    // If running: sets stop, waits without limit for the thread to end, and lets
    // go of it (thread_id 0). Also waits for a thread let go by Terminate, so that
    // afterwards no thread runs this object's code (derived destructors rely on it).
    void Stop() override;
    // A thread cannot be ended from outside safely here: sets stop and lets go of
    // the thread at once without waiting (IsRunning false, thread_id 0). The
    // abandoned thread runs until Run sees stop; Stop, a later Start and the
    // destructor wait for it, since it still uses this object.
    void Terminate() override;

    // The level a start keeps: LOWEST, BELOW_NORMAL, ABOVE_NORMAL and HIGHEST as
    // given, anything else NORMAL.
    static int KeptPriority(int priority);

protected:
    bool BeginThread(START_BLOCK* block, int priority) override;
    bool PrepareStart() override;

private:
    platform::NativeThread handle_;
    platform::NativeThread abandoned_;
};

}  // namespace GS_THREAD
