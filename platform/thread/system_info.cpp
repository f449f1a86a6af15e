/*
 * Works out how many processors and how much memory the process may use, and keeps each thread's
 * priority level and the UI thread's id. Count and memory are read from the system on each call,
 * with sysconf as the fallback, unless an override fixes the count. A level goes through one table
 * to a nice offset, which is added to the nice value read at start-up. The override and the UI
 * thread's id are shared by the whole process; the level is thread-local.
 */
#include "platform/thread/system_info.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <atomic>
#include <fstream>
#include <string>

#include "platform/thread/message_queue.h"

namespace platform {
namespace {

std::atomic<unsigned> g_processor_override{0};
std::atomic<DWORD> g_ui_thread{0};
thread_local int t_priority_level = THREAD_PRIORITY_NORMAL;

// The nice value the process started with; levels are offsets from it.
int ReadBaseNice() {
    // -1 is a valid nice value as well as the error return, so only errno, cleared first, tells
    // the two apart.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    return errno == 0 ? nice : 0;
}
// Read once during static initialization, so a level given to the main thread later does not shift
// the base.
const int g_base_nice = ReadBaseNice();

struct LevelNice {
    int level;
    int nice_offset;
};
constexpr LevelNice kLevels[] = {
    {THREAD_PRIORITY_IDLE, 19},         {THREAD_PRIORITY_LOWEST, 10},
    {THREAD_PRIORITY_BELOW_NORMAL, 5},  {THREAD_PRIORITY_NORMAL, 0},
    {THREAD_PRIORITY_ABOVE_NORMAL, -5}, {THREAD_PRIORITY_HIGHEST, -10},
    {THREAD_PRIORITY_TIME_CRITICAL, -20},
};

const LevelNice* FindLevel(int priority) {
    for (const LevelNice& l : kLevels) {
        if (l.level == priority) return &l;
    }
    return nullptr;
}

unsigned AffinityCount() {
    // Doubles the mask until the kernel's own fits: if that one covers 3000 processors, 1024 and
    // 2048 fail with EINVAL and 4096 succeeds.
    for (int cpus = 1024; cpus <= 65536; cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set) break;
        const size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const int rc = sched_getaffinity(0, size, set);
        const int count = rc == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (rc == 0) return static_cast<unsigned>(count);
        if (errno != EINVAL) break;  // EINVAL: the mask is larger than cpus
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

// A "Key:   value kB" line of /proc/meminfo, in bytes; 0 when absent.
uint64_t MemInfoBytes(const std::string& key) {
    std::ifstream in("/proc/meminfo");
    std::string name;
    uint64_t kib = 0;
    std::string unit;
    while (in >> name >> kib) {
        // Takes the rest of the line, so that lines without a unit are read as well as those with
        // kB.
        std::getline(in, unit);
        if (name == key + ":") return kib * 1024;
    }
    return 0;
}

// Bytes the process's control group (v2) may still take; UINT64_MAX when unlimited
// or unknown.
uint64_t CgroupHeadroom() {
    std::ifstream self("/proc/self/cgroup");
    std::string line;
    std::string path;
    while (std::getline(self, line)) {
        if (line.rfind("0::", 0) == 0) path = line.substr(3);
    }
    if (path.empty()) return UINT64_MAX;
    // The root group's "/" is dropped, which keeps a double slash out of the file names below.
    const std::string dir = "/sys/fs/cgroup" + (path == "/" ? std::string() : path);
    std::ifstream max_file(dir + "/memory.max");
    std::ifstream current_file(dir + "/memory.current");
    std::string max_text;
    uint64_t current = 0;
    if (!(max_file >> max_text) || max_text == "max" || !(current_file >> current)) return UINT64_MAX;
    char* end = nullptr;
    const uint64_t limit = std::strtoull(max_text.c_str(), &end, 10);
    if (end == max_text.c_str() || *end != '\0') return UINT64_MAX;
    // Usage may stand above the limit, and the unsigned difference would then wrap: limit 100 with
    // current 120 gives 0.
    return limit > current ? limit - current : 0;
}

}  // namespace

unsigned GetProcessorCount() {
    const unsigned forced = g_processor_override.load(std::memory_order_relaxed);
    if (forced) return forced;
    return std::max(1u, AffinityCount());
}

void SetProcessorCountOverride(unsigned n) { g_processor_override.store(n, std::memory_order_relaxed); }

uint64_t GetAvailableMemory() {
    uint64_t available = MemInfoBytes("MemAvailable");
    if (available == 0) {
        const long pages = sysconf(_SC_AVPHYS_PAGES);
        const long page_size = sysconf(_SC_PAGESIZE);
        if (pages > 0 && page_size > 0) available = static_cast<uint64_t>(pages) * page_size;
    }
    // An unlimited group yields UINT64_MAX, which leaves the system's figure as it is.
    return std::min(available, CgroupHeadroom());
}

int NiceOffsetOfPriorityLevel(int priority) {
    const LevelNice* l = FindLevel(priority);
    return l ? l->nice_offset : 0;
}

void SetThreadPriorityLevel(int priority) {
    const LevelNice* l = FindLevel(priority);
    if (!l) return;
    // Stored before the nice value is tried, so GetThreadPriorityLevel gives the requested level
    // even when the system refuses the change.
    t_priority_level = priority;
    // With a base of 5, THREAD_PRIORITY_IDLE gives 24, cut to 19, and
    // THREAD_PRIORITY_TIME_CRITICAL gives -15.
    const int nice = std::clamp(g_base_nice + l->nice_offset, -20, 19);
    // Fails without privilege when it would raise priority: then the thread keeps
    // what it has.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
}

int GetThreadPriorityLevel() { return t_priority_level; }

void RecordUiThread() { g_ui_thread.store(GetCurrentThreadId(), std::memory_order_relaxed); }

DWORD GetUiThreadId() { return g_ui_thread.load(std::memory_order_relaxed); }

}  // namespace platform
