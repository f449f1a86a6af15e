// The journal of the working copies and backups that replacing users' files creates: a
// small text file in the data folder that names each such file before it exists, so that
// the next start can remove what a crash left behind and put back a file whose rewrite
// was cut short (utils/file_replace.h acts on it).
//
// The journal is written atomically and flushed on every change; several threads and
// processes may change it at once (a lock file beside it serialises them). Loading treats
// it as hostile: an unreadable, oversized or malformed journal, or a malformed line, yields
// no record rather than a guess.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace replace_journal {

// The journal file (UTF-8 path). Empty, the default: nothing is recorded, as for the
// library used without the application. Set once at start-up, before any replacement.
void SetJournalPath(const std::string& path);
std::string GetJournalPath();

struct Record {
    enum Kind : char { WORKING_COPY = 'W', BACKUP = 'B' };
    // Backups: being made (the user's file is untouched), or the user's file is being
    // rewritten from new content (it may be half-written: the backup puts it back).
    enum State : char { COPYING = 'C', REWRITING = 'R' };

    Kind kind = WORKING_COPY;
    State state = COPYING;
    std::string path;       // the working copy or backup (absolute)
    std::string companion;  // working copies: a suffix under which a tool that rewrites
                            // the copy keeps its own temporary file beside it; may be empty
    std::string photo;      // the user's file it belongs to (absolute)
    // Backups while rewriting: the identity of the user's file and the backup's length.
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
};

// One record of this process. Add names a file before it is created; Update and Remove
// follow. Each returns false when a journal is set but could not be written (the caller
// then must not go on); with no journal set they do nothing and return true. Destroying an
// entry leaves its record in place: only Remove takes it out.
class Entry {
public:
    Entry() = default;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    bool Add(const Record& record);
    bool Update(const Record& record);
    bool Remove();
    bool IsRecorded() const { return id_ != 0; }

private:
    uint64_t id_ = 0;
    std::string journal_;  // the journal it was added to
};

// Goes through the records that processes no longer running left in the journal at
// `path`, under the journal's lock: `handle` returns true when the record is dealt with
// (it is dropped), false to keep it for the next start. Records of running processes are
// left alone. Returns the number of records handled, or -1 when the journal could not be
// read or written back.
int ForEachAbandonedRecord(const std::string& path, const std::function<bool(const Record&)>& handle);

}  // namespace replace_journal
