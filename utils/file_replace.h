// Replacing the content of a user's file while the file keeps its identity: owner, group,
// mode, extended attributes and hard links stay, and a symbolic link to it stays a link.
//
// The new content is made in a working file. Where one rename keeps that identity (one
// link, an owner and group we can give the new file, no extended attributes, a folder we
// may write), the working file lies beside the file and is renamed over it. Otherwise it
// lies in our temporary folder and the commit rewrites the file in place: first a backup
// of the file is made there, then the new content is written over the file and flushed,
// then the backup goes. Each working file and backup is named in the journal
// (utils/replace_journal.h) before it is created, so that RecoverReplacements can clean up
// or put the file back after a crash.
#pragma once

#include <sys/types.h>

#include <string>

#include "utils/replace_journal.h"

class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();  // discards an uncommitted working file
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Prepares the replacement of the regular file at `path` (UTF-8; symbolic links are
    // followed) with a working file that starts as a copy of it. `tempFolder` is our own
    // folder for working files and backups; when it is empty only a file that a rename can
    // replace is accepted. `companion` names the suffix under which a tool that rewrites the
    // working file by a rename of its own keeps its temporary file beside it (cleaned up
    // with the working file); may be empty. False when nothing was made.
    bool Begin(const std::string& path, const std::string& tempFolder, const std::string& companion = "");

    // The absolute path of the working file, for the new content; empty before Begin.
    const std::string& WorkingPath() const { return working_; }

    // Puts the working file's content in place of the file, flushed to disk. False leaves
    // the file's former content: put back from the backup at once where a rewrite failed,
    // or, when even that fails, by RecoverReplacements at the next start.
    bool Commit();

    // Removes the working file (and the tool's file beside it) and their record.
    void Discard();

    // Points at which tests simulate a crash: the working copy exists; the backup is made
    // and recorded; the first piece of the new content is in the file; all of it is.
    enum Stage { WORKING_COPY_MADE, BACKUP_MADE, REWRITE_STARTED, REWRITE_DONE };
    static void SetStageHookForTests(void (*hook)(Stage stage));

private:
    bool CreateRecorded(replace_journal::Entry& entry, replace_journal::Record record,
                        const std::string& folder, std::string& path, int& fd);
    bool ReplaceByRename(int working_fd, const struct stat& now);
    bool RewriteInPlace(int working_fd);

    std::string target_;     // the file itself, links resolved
    std::string temp_folder_;
    std::string companion_;
    std::string working_;
    replace_journal::Entry working_entry_;
};

struct ReplacementRecovery {
    int removed = 0;   // working files and backups deleted
    int restored = 0;  // files put back from their backups
    int kept = 0;      // records kept for the next start (a file that cannot be put back now)
};

// At start-up, before the temporary folder is emptied: deletes the working files and
// backups that processes no longer running left, and puts back each file whose rewrite
// was cut short. A record is acted on only where it is consistent: a file is deleted only
// when its name is one we give and it lies where its record says (beside its file, or in
// `tempFolder`); a file is put back only when it still is the same file (device and inode)
// and its backup in `tempFolder` is complete. Anything else is dropped untouched.
ReplacementRecovery RecoverReplacements(const std::string& journalPath, const std::string& tempFolder);
