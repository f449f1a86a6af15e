// The one progress record shared by the worker thread (writer) and the user-interface
// thread (reader), and the calls that move it. Every field is read and written under
// the record's lock; the done flag also wakes whoever waits for it, so a waiting thread
// sleeps instead of polling.
#pragma once

#include <condition_variable>
#include <mutex>

namespace LVCTRL {

struct PROGRESS_STATE {
    int position = 0;  // work done within the current step, 0..part
    int part = 1;      // amount of work of the current step
    int step = 1;      // current step, counted from 1
    int steps = 1;     // steps of the job
    int done = 0;      // set by the worker, last, when the request is finished
    std::mutex lock;
    std::condition_variable done_changed;
};

// The process-wide record.
PROGRESS_STATE& GetProgressState();

// position 0, part 1, steps 1, step 1, not done; returns whether the done flag was set
// (read and cleared in one step, so a flag the worker sets meanwhile is never lost).
bool ResetProgress();
// position 0, part 1, step 1, steps n (1 when n <= 0), not done.
void StartProgress(int steps);
void SetProgressStep(int step);
// step + 1, position 0; returns the new step.
int NextProgressStep();
void SetProgressPosition(int position, int part);
// Marks the request finished and wakes the waiting thread. Worker handlers call it
// last, after every out field of the request is written.
void SetProgressDone();
bool IsProgressDone();
// Sleeps until the done flag is set or timeout_ms (>= 0) has passed; true when done.
bool WaitProgressDone(int timeout_ms);

// A consistent copy of the four counters, for drawing.
struct PROGRESS_VALUES {
    int position;
    int part;
    int step;
    int steps;
};
PROGRESS_VALUES ReadProgress();

// The callbacks handed to image operations: (done, total) moves the position within
// the step, the step notifier moves to the next step.
void OnImageProcessProgress(int done, int total);
void OnImageProcessStep();

}  // namespace LVCTRL
