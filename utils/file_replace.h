// Replacing the content of a user's file while the file keeps its identity: owner, group,
// mode, extended attributes and hard links stay, and a symbolic link to it stays a link.
//
// The new content is made in a working file. Where one rename keeps that identity (one
// link, an owner and group we can give the new file, no extended attributes, a folder we
// may write), the working file lies beside the file and is renamed over it. Otherwise it
// lies in our temporary folder and the commit rewrites the file in place: first a backup
// of the file is made there, then the new content is written over the file and flushed,
// then the backup goes. A new file is made the same way: its working file lies in its
// folder and gets the name at the commit. Each working file and backup is named in the
// journal (utils/replace_journal.h) before it is created, so that RecoverReplacements can
// clean up or put the file back after a crash; ScratchFile does the same for files that
// only our temporary folder holds.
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

    // How the working file starts: as a copy of the file, for edits that change part of
    // it; or empty, for a writer that makes all of the new content.
    enum Start { COPY_OF_FILE, EMPTY };

    // Prepares the replacement of the regular file at `path` (UTF-8; symbolic links are
    // followed) with a working file that starts as `start` says. `tempFolder` is our own
    // folder for working files and backups; when it is empty only a file that a rename can
    // replace is accepted. `companion` names the suffix under which a tool that rewrites the
    // working file by a rename of its own keeps its temporary file beside it (cleaned up
    // with the working file); may be empty. False when nothing was made.
    bool Begin(const std::string& path, const std::string& tempFolder, const std::string& companion = "",
               Start start = COPY_OF_FILE);

    // Prepares a new file at `path` (UTF-8), where nothing may exist yet (not even a
    // link): an empty working file in that folder, made with the mode a new file gets.
    // `companion` as for Begin. False when nothing was made.
    bool BeginNew(const std::string& path, const std::string& companion = "");

    // Prepares a working file for all of the content of `path`, whether the file exists
    // (Begin, starting EMPTY) or not yet (BeginNew). Arguments as for Begin.
    bool BeginWrite(const std::string& path, const std::string& tempFolder, const std::string& companion = "");

    // The absolute path of the working file, for the new content; empty before Begin.
    const std::string& WorkingPath() const { return working_; }

    // Puts the working file's content in place of the file, flushed to disk. False leaves
    // the file's former content: put back from the backup at once where a rewrite failed,
    // or, when even that fails, by RecoverReplacements at the next start. A new file gets
    // its name unless a file of that name appeared in the meantime (false then).
    bool Commit();

    // Removes the working file (and the tool's file beside it) and their record.
    void Discard();

    // Points at which tests simulate a crash: the working copy exists; the backup is made
    // and recorded; the first piece of the new content is in the file; all of it is.
    enum Stage { WORKING_COPY_MADE, BACKUP_MADE, REWRITE_STARTED, REWRITE_DONE };
    static void SetStageHookForTests(void (*hook)(Stage stage));

private:
    bool CreateWorkingFile(const std::string& folder, mode_t mode, int& fd);
    bool ReplaceByRename(int working_fd, const struct stat& now);
    bool RewriteInPlace(int working_fd);

    std::string target_;     // the file itself, links resolved
    std::string temp_folder_;
    std::string companion_;
    std::string working_;
    bool new_file_ = false;
    replace_journal::Entry working_entry_;
};

// A file of our own in our temporary folder that lives as long as the object (a thumbnail
// being made, a file a tool fills): named in the journal before it is created, so that the
// next start removes it, and the tool's file beside it, after a crash.
class ScratchFile {
public:
    ScratchFile() = default;
    ~ScratchFile();  // removes the file
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Creates an empty file (mode 0600) in `folder` (UTF-8) whose name ends in `extension`
    // (".jpg"; may be empty). `companion` as for FileReplacement::Begin. False when nothing
    // was made.
    bool Create(const std::string& folder, const std::string& extension, const std::string& companion = "");
    // The absolute path; empty before Create and after Remove or Release.
    const std::string& Path() const { return path_; }
    // Removes the file, the tool's file beside it and their record.
    void Remove();
    // Hands the file over to the caller, who removes it: its record goes, the file stays.
    std::string Release();

private:
    std::string path_;
    std::string companion_;
    replace_journal::Entry entry_;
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
