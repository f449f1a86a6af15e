/*
 * Keeps a text journal of working copies and backups, one line per record, so that records left by
 * a process that died can be found and handled later. Entry adds, rewrites and removes its own
 * line, known by owner and id together. ForEachAbandonedRecord offers the lines of owners no
 * longer running to a callback. Both go through Change, which takes the process mutex and then the
 * file lock, loads the lines, edits them and saves them. Code that runs inside Change must not
 * take g_mutex again, as it is not recursive.
 */
#include "utils/replace_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/base/file_io.h"
#include "platform/process/child_process.h"
#include "utils/atomic_file.h"
#include "utils/file_write_ops.h"

namespace replace_journal {

namespace {

constexpr char kHeader[] = "ZN Lumivue replace journal 1";
constexpr size_t kMaxJournalBytes = 1 << 20;
// Counts decoded bytes; Unhex therefore accepts up to 8192 digits.
constexpr size_t kMaxPathBytes = 4096;

std::mutex g_mutex;  // the journal path, and every change within this process
std::string g_path;
// Ids are unique only within a process, so lines are matched by owner as well. 0 is kept for an
// Entry without a line.
std::atomic<uint64_t> g_next_id{1};

// Who wrote a record: the boot, the process and the moment it started, so that a process
// that reuses the number of a dead one is not taken for it.
struct Owner {
    std::string boot;
    long pid = 0;
    uint64_t start = 0;

    bool operator==(const Owner& o) const { return boot == o.boot && pid == o.pid && start == o.start; }
};

struct Line {
    Owner owner;
    uint64_t id = 0;
    Record record;
};

// The file's bytes into `text`: empty when the file is missing or longer than `limit`.
// False when it exists but cannot be read.
// An absent file reads as empty; a link in its place is refused.
bool ReadSmallFile(const std::string& path, size_t limit, std::string& text) {
    if (platform::ReadWholeFile(path, text, limit, false)) return true;
    // Relies on errno as the failed read left it.
    return errno == ENOENT;
}

// For callers to whom an unreadable file is the same as an empty one.
std::string ReadSmallFile(const std::string& path, size_t limit) {
    std::string text;
    ReadSmallFile(path, limit, text);
    return text;
}

std::string BootId() {
    std::string id = ReadSmallFile("/proc/sys/kernel/random/boot_id", 64);
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    // The placeholder keeps the field from being empty, which IsBootId would refuse when the line
    // is read back.
    return id.empty() ? "-" : id;
}

// Field 22 of /proc/<pid>/stat (clock ticks after boot); 0 when the process is gone.
uint64_t StartTimeOf(long pid) {
    std::vector<std::string> fields;
    // The index counts from field 3 of the stat line, so field 22 is at 19.
    return platform::ReadProcStat(pid, fields) ? std::strtoull(fields[22 - 3].c_str(), nullptr, 10) : 0;
}

const Owner& Self() {
    // Read once and kept; a forked child inherits this copy with the parent's pid, which
    // CurrentOwner corrects.
    static const Owner self = [] {
        Owner o;
        o.boot = BootId();
        o.pid = static_cast<long>(getpid());
        o.start = StartTimeOf(o.pid);
        return o;
    }();
    return self;
}

// A fork has a process of its own: its records must not look like its parent's.
Owner CurrentOwner() {
    Owner o = Self();
    const long pid = static_cast<long>(getpid());
    if (pid != o.pid) {
        o.pid = pid;
        o.start = StartTimeOf(pid);
    }
    return o;
}

bool IsRunning(const Owner& owner) {
    // Pids and start ticks mean something only within one boot, so a record from an earlier boot
    // counts as not running without a look at the pid.
    if (owner.boot != BootId()) return false;
    const uint64_t start = StartTimeOf(owner.pid);
    // 0 means no start time could be read, and must not match a record that also holds 0.
    return start != 0 && start == owner.start;
}

// Hex keeps blanks and line breaks in a path from splitting the line: "/a b" becomes 2f612062. An
// empty text becomes "-", because Parse needs something between two blanks.
std::string Hex(const std::string& bytes) {
    if (bytes.empty()) return "-";
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    // Unsigned, so that bytes above 0x7f index kHex with 0 to 15 and not with a negative number.
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

// Lower case only, as Hex writes it.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool Unhex(const std::string& text, std::string& out) {
    out.clear();
    if (text == "-") return true;
    if (text.empty() || text.size() % 2 || text.size() > 2 * kMaxPathBytes) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        // A zero byte is refused too: it would cut the path short wherever it is passed on as a C
        // string.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

bool Number(const std::string& text, uint64_t& value) {
    // 20 digits is the length of the largest 64-bit value, 18446744073709551615. Larger numbers of
    // that length are caught by errno below.
    if (text.empty() || text.size() > 20) return false;
    // strtoull would also take leading blanks and a sign, so the digits are checked first.
    for (char c : text)
        if (c < '0' || c > '9') return false;
    errno = 0;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0;
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

bool IsBootId(const std::string& text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text)
        if (HexDigit(c) < 0 && c != '-') return false;
    return true;
}

// One line, or false for anything that is not exactly what Format writes.
bool Parse(const std::string& text, Line& line) {
    std::vector<std::string> f;
    for (size_t begin = 0;;) {
        const size_t blank = text.find(' ', begin);
        // At the last field blank is npos, and the count then covers the rest of the text. Two
        // blanks in a row give an empty field, which the checks below refuse.
        f.push_back(text.substr(begin, blank - begin));
        if (blank == std::string::npos) break;
        begin = blank + 1;
    }
    uint64_t pid = 0;
    // Five fields are common to both kinds: kind, boot, pid, start and id. A working copy adds
    // three, a backup six, in the order Format writes them.
    if (f.size() < 5 || f[0].size() != 1 || !IsBootId(f[1]) || !Number(f[2], pid) || pid == 0 ||
        pid > 0x7fffffff || !Number(f[3], line.owner.start) || !Number(f[4], line.id) || line.id == 0)
        return false;
    line.owner.boot = f[1];
    line.owner.pid = static_cast<long>(pid);
    Record& r = line.record;
    if (f[0][0] == Record::WORKING_COPY && f.size() == 8) {
        r.kind = Record::WORKING_COPY;
        if (!Unhex(f[5], r.path) || !Unhex(f[6], r.companion) || !Unhex(f[7], r.photo)) return false;
    } else if (f[0][0] == Record::BACKUP && f.size() == 11 && f[5].size() == 1 &&
               (f[5][0] == Record::COPYING || f[5][0] == Record::REWRITING)) {
        r.kind = Record::BACKUP;
        r.state = static_cast<Record::State>(f[5][0]);
        if (!Unhex(f[6], r.path) || !Unhex(f[7], r.photo) || !Number(f[8], r.device) ||
            !Number(f[9], r.inode) || !Number(f[10], r.size))
            return false;
    } else {
        return false;
    }
    // Unhex lets "-" through as empty; path and photo are then refused here, while companion may
    // be empty or a name without a slash.
    return IsAbsolute(r.path) && IsAbsolute(r.photo) && r.companion.find('/') == std::string::npos;
}

// Field order and count must stay in step with Parse, which drops a line that differs.
std::string Format(const Line& line) {
    const Record& r = line.record;
    std::string text = std::string(1, static_cast<char>(r.kind)) + " " + line.owner.boot + " " +
                       std::to_string(line.owner.pid) + " " + std::to_string(line.owner.start) + " " +
                       std::to_string(line.id) + " ";
    if (r.kind == Record::WORKING_COPY)
        return text + Hex(r.path) + " " + Hex(r.companion) + " " + Hex(r.photo);
    return text + static_cast<char>(r.state) + " " + Hex(r.path) + " " + Hex(r.photo) + " " +
           std::to_string(r.device) + " " + std::to_string(r.inode) + " " + std::to_string(r.size);
}

// The journal's records; an oversized or malformed journal has none. False when it exists
// but cannot be read (writing it back then would lose its records).
bool Load(const std::string& path, std::vector<Line>& lines) {
    lines.clear();
    std::string text;
    if (!ReadSmallFile(path, kMaxJournalBytes, text)) return false;
    std::istringstream in(text);
    std::string row;
    // Another header yields no records but still counts as read, so the next Save replaces the
    // file.
    if (!std::getline(in, row) || row != kHeader) return true;
    while (std::getline(in, row)) {
        Line line;
        if (Parse(row, line)) lines.push_back(std::move(line));
    }
    return true;
}

bool Save(const std::string& path, const std::vector<Line>& lines) {
    // No records means no file; one that is already gone counts as success.
    if (lines.empty()) {
        if (unlink(path.c_str()) != 0 && errno != ENOENT) return false;
        fileops::SyncParentFolder(path);
        return true;
    }
    std::string text = std::string(kHeader) + "\n";
    for (const Line& line : lines) text += Format(line) + "\n";
    return WriteFileAtomically(path, text.data(), text.size());
}

// The journal's lock across processes, held while it is read, changed and written back.
class FileLock {
public:
    explicit FileLock(const std::string& journal) {
        // A separate file carries the lock because Save may unlink the journal: a lock on the
        // journal itself would stay with the removed file while another process locked a new one.
        fd_ = open((journal + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
            // An interrupted wait is tried again; any other error sets fd_ to -1, which ends the
            // loop and makes held() false.
            if (errno != EINTR) {
                close(fd_);
                fd_ = -1;
            }
        }
    }
    ~FileLock() {
        // Closing the descriptor gives up the lock; the lock file itself stays.
        if (fd_ >= 0) close(fd_);
    }
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Runs `change` on the journal's lines under both locks and writes them back.
bool Change(const std::string& journal, const std::function<void(std::vector<Line>&)>& change) {
    std::lock_guard<std::mutex> hold(g_mutex);
    FileLock lock(journal);
    // On this and the next failure change is not run at all, so nothing it would have set may be
    // relied on.
    if (!lock.held()) return false;
    std::vector<Line> lines;
    if (!Load(journal, lines)) return false;
    change(lines);
    return Save(journal, lines);
}

}  // namespace

void SetJournalPath(const std::string& path) {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_path = path;
}

std::string GetJournalPath() {
    std::lock_guard<std::mutex> hold(g_mutex);
    return g_path;
}

bool Entry::Add(const Record& record) {
    if (id_ != 0) return Update(record);
    const std::string journal = GetJournalPath();
    // Without a journal path journaling is off: this succeeds, id_ stays 0 and a later Remove has
    // nothing to do.
    if (journal.empty()) return true;
    Line line;
    line.owner = CurrentOwner();
    line.id = g_next_id++;
    line.record = record;
    if (!Change(journal, [&](std::vector<Line>& lines) { lines.push_back(line); })) return false;
    // Set only after the line is written, so a failed Add can be repeated. The path is kept too:
    // later changes go to the same journal even if SetJournalPath names another.
    id_ = line.id;
    journal_ = journal;
    return true;
}

bool Entry::Update(const Record& record) {
    if (id_ == 0) return Add(record);
    const Owner self = CurrentOwner();
    bool found = false;
    const bool written = Change(journal_, [&](std::vector<Line>& lines) {
        for (Line& line : lines)
            if (line.id == id_ && line.owner == self) {
                line.record = record;
                found = true;
            }
        // The line may be missing, for example in a forked child, whose owner differs from its
        // parent's. It then gets a line of its own under the same id.
        if (!found) lines.push_back(Line{self, id_, record});
    });
    return written;
}

bool Entry::Remove() {
    if (id_ == 0) return true;
    const Owner self = CurrentOwner();
    const bool written = Change(journal_, [&](std::vector<Line>& lines) {
        // Runs backwards, so that erasing a line does not shift those still to be visited.
        for (size_t i = lines.size(); i-- > 0;)
            if (lines[i].id == id_ && lines[i].owner == self) lines.erase(lines.begin() + static_cast<long>(i));
    });
    // After a failed write the id stays, and Remove can be called again.
    if (written) {
        id_ = 0;
        journal_.clear();
    }
    return written;
}

int ForEachAbandonedRecord(const std::string& path, const std::function<bool(const Record&)>& handle) {
    int handled = 0;
    const bool written = Change(path, [&](std::vector<Line>& lines) {
        std::vector<Line> kept;
        for (Line& line : lines) {
            // handle runs with both locks held, and only for owners that are gone. True drops the
            // record; false keeps it for a later call.
            if (!IsRunning(line.owner) && handle(line.record))
                ++handled;
            else
                kept.push_back(std::move(line));
        }
        lines.swap(kept);
    });
    // -1 can also mean that handle ran but the journal could not be saved. The same records are
    // then offered again, so handle must cope with work already done.
    return written ? handled : -1;
}

}  // namespace replace_journal
