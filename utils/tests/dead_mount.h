// The file system as a dead mount shows it: stat and inotify_add_watch of a path that
// holds "dead mount" wait while a DeadMount lives (for `hold` at most, so that a caller on
// the wrong thread fails the test instead of hanging it). A test binary that links
// dead_mount.cpp routes this program's own calls here; everything else goes on to the system.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class DeadMount {
public:
    explicit DeadMount(std::chrono::milliseconds hold = std::chrono::seconds(2));
    ~DeadMount() { Release(); }
    DeadMount(const DeadMount&) = delete;
    DeadMount& operator=(const DeadMount&) = delete;

    // The mount answers again: calls waiting go on.
    void Release();
    // Whether a call reached the mount (within two seconds).
    bool Entered();
    // Whether a call from that thread reached the mount.
    bool EnteredFrom(std::thread::id thread);
    // Calls that reached the mount and have not come back yet.
    int Waiting();

    // Called by the interposed functions.
    static void Visit(const char* path);
};
