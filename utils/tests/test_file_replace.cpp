// Replacing a user's file: the file keeps its owner, group, mode, attributes and links
// (also for a user without rights over its folder), nothing is left behind, and after a
// crash at any point the next start cleans up and puts a half-written file back.
#include "utils/file_replace.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/shell/fs_path.h"
#include "tests/support/read_file.h"
#include "tests/support/child_test.h"
#include "utils/replace_journal.h"

namespace {

using test_support::RunAs;

// The temporary stream is closed at the end of the statement, so the bytes are in the file on
// return. An existing file is emptied and rewritten under the same inode.
void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A fixed seed gives the same bytes in every run, and different seeds give contents that can be
// told apart.
std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// lstat describes a symbolic link itself, not its target. If it fails, the result stays all zero.
struct stat Stat(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

// Hidden files are listed too, so a forgotten working file shows up. The names are sorted because
// the order of directory_iterator is unspecified.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Gives a test a fresh folder tree: photos_ for the user's files, temp_ for working copies and
// backups, data_ for the journal. The journal path and the stage hook are process-wide, so
// TearDown resets both.
class FileReplace : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/lv_file_replace_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root_ = dir;
        ASSERT_EQ(chmod(root_.c_str(), 0755), 0);  // a user without rights reaches the folders below
        photos_ = root_ + "/photos \xe9";          // a name that is not UTF-8
        temp_ = root_ + "/temp";
        data_ = root_ + "/data";
        for (const std::string* folder : {&photos_, &temp_, &data_}) ASSERT_EQ(mkdir(folder->c_str(), 0755), 0);
        journal_ = data_ + "/replace.journal";
        replace_journal::SetJournalPath(journal_);
    }
    void TearDown() override {
        FileReplacement::SetStageHookForTests(nullptr);
        replace_journal::SetJournalPath("");
        // A test may have taken the write permission away, and without it the files inside could
        // not be deleted.
        chmod(photos_.c_str(), 0755);
        std::filesystem::remove_all(root_);
    }

    // Hands the folders to the user a child acts as.
    void GiveToUnprivilegedUser() {
        // photos_ is left out: the user can then write the journal and temporary files, but a test
        // decides for itself about rights over the photo folder.
        for (const std::string* folder : {&temp_, &data_})
            ASSERT_EQ(chown(folder->c_str(), test_support::UnprivilegedUid(), test_support::UnprivilegedGid()), 0);
    }

    // Replaces the file's content the way a tool does that writes its own file beside the
    // working file and renames it over that.
    bool Replace(const std::string& path, const std::string& content) {
        FileReplacement replacement;
        // Begin is told the ending of the tool's file, so that this file can also be cleaned up if
        // the tool leaves it behind.
        if (!replacement.Begin(path, temp_, "_tool")) return false;
        const std::string tool_file = replacement.WorkingPath() + "_tool";
        Write(tool_file, content);
        // The rename puts another inode at the working path, so Commit has to go by the path, not
        // by a file it opened earlier. If the rename fails, Commit is skipped and the destructor
        // discards the replacement.
        return rename(tool_file.c_str(), replacement.WorkingPath().c_str()) == 0 && replacement.Commit();
    }

    // Our folders hold nothing of ours afterwards.
    void ExpectNothingLeft(const std::vector<std::string>& photos) {
        EXPECT_EQ(Entries(photos_), photos);
        EXPECT_TRUE(Entries(temp_).empty());
        // The journal is expected to go away with its last record, so an existing file means that
        // a record was left.
        EXPECT_FALSE(std::filesystem::exists(journal_));
    }

    std::string root_, photos_, temp_, data_, journal_;
};

TEST_F(FileReplace, TheFileKeepsItsIdentity) {
    struct Case {
        const char* what;
        std::function<void(const std::string& photo)> prepare;
        // A rename would put a new inode under one name: a second hard link would keep the old
        // content. False makes no demand on the inode.
        bool same_inode;  // rewritten in place
    };
    // Only root can give a file to another user, so without root that row runs as an ordinary
    // file.
    const bool root = geteuid() == 0;
    const Case cases[] = {
        {"own file", [](const std::string& p) { chmod(p.c_str(), 0640); }, false},
        {"set-group-id bit", [](const std::string& p) { chmod(p.c_str(), 02750); }, false},
        {"second hard link", [&](const std::string& p) { link(p.c_str(), (photos_ + "/link.jpg").c_str()); }, true},
        {"extended attribute",
         [](const std::string& p) { setxattr(p.c_str(), "user.rating", "5", 1, 0); }, true},
        {"another owner and group",
         [root](const std::string& p) {
             if (root) chown(p.c_str(), 4321, 8765);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string photo = photos_ + "/photo.jpg";
        Write(photo, "old content");
        c.prepare(photo);
        // Taken after prepare, so that it includes the mode, owner and link count the row has set.
        const struct stat before = Stat(photo);
        char rating[8] = {};
        // Rows that set no attribute get false here and must get false again afterwards.
        const bool rated = getxattr(photo.c_str(), "user.rating", rating, sizeof(rating)) == 1;
        ASSERT_TRUE(Replace(photo, "new and longer content"));
        const struct stat after = Stat(photo);
        EXPECT_EQ(ReadFile(photo), "new and longer content");
        // The whole mode is compared, with the set-group-id bit. Linux can clear that bit on a
        // group-executable file such as 02750 when its owner changes or an ordinary user writes to
        // it.
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        if (c.same_inode) {
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
        // Clears the first reading, so that an old "5" cannot pass for the new value. The zeros
        // also end the string, as getxattr adds no terminator.
        std::fill(std::begin(rating), std::end(rating), 0);
        EXPECT_EQ(getxattr(photo.c_str(), "user.rating", rating, sizeof(rating)) == 1, rated);
        if (rated) {
            EXPECT_STREQ(rating, "5");
        }
        if (before.st_nlink == 2) {
            EXPECT_EQ(ReadFile(photos_ + "/link.jpg"), "new and longer content");
            ExpectNothingLeft({"link.jpg", "photo.jpg"});
            unlink((photos_ + "/link.jpg").c_str());
        } else {
            ExpectNothingLeft({"photo.jpg"});
        }
        unlink(photo.c_str());
    }
}

TEST_F(FileReplace, ASymbolicLinkStaysALink) {
    const std::string photo = photos_ + "/photo.jpg", link = photos_ + "/link.jpg";
    Write(photo, "old");
    // The relative target is resolved from the link's own folder, so it names photo.jpg beside it.
    ASSERT_EQ(symlink("photo.jpg", link.c_str()), 0);
    ASSERT_TRUE(Replace(link, "new"));
    // Renaming over the link would leave a regular file here and the old content in photo.jpg.
    EXPECT_TRUE(S_ISLNK(Stat(link).st_mode));
    EXPECT_EQ(ReadFile(photo), "new");
    ExpectNothingLeft({"link.jpg", "photo.jpg"});
}

TEST_F(FileReplace, AUserWithoutRightsOverTheFolderRewritesInPlace) {
    // The folder belongs to someone else (or is read-only); only the file is the user's.
    const std::string photo = photos_ + "/photo.jpg";
    Write(photo, "old content");
    ASSERT_EQ(chown(photo.c_str(), test_support::UnprivilegedUid(), test_support::UnprivilegedGid()), 0);
    // Root owns the folder, and mode 0755 already keeps other users from changing it. Without root
    // the folder belongs to the user running the test, so its write permission has to go instead.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(photos_.c_str(), 0555), 0);
    }
    GiveToUnprivilegedUser();
    const struct stat before = Stat(photo);
    // The lambda runs in a child under the given ids, and its return value comes back as the code,
    // 0 for success.
    const int code = RunAs([&] { return Replace(photo, "new content") ? 0 : 1; },
                                test_support::UnprivilegedUid(), test_support::UnprivilegedGid());
    ASSERT_EQ(code, 0);
    const struct stat after = Stat(photo);
    EXPECT_EQ(ReadFile(photo), "new content");
    // Nothing can be created or renamed in that folder, so the same inode must have received the
    // new content.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    ExpectNothingLeft({"photo.jpg"});
}

TEST_F(FileReplace, AUserKeepsAnOwnerOrGroupItCannotGiveANewFile) {
    if (geteuid() != 0) GTEST_SKIP() << "making files of other users needs root";
    struct Case {
        const char* what;
        uid_t uid;
        gid_t gid;
        mode_t mode;
    };
    // The folder is the user's; the file is writable by it but belongs to another user,
    // or to a group the user is not in.
    const Case cases[] = {{"another owner", 4321, 4321, 0666}, {"a foreign group", 65534, 8765, 0664}};
    // The user may create and rename files here, so a rename would work, but the new file could
    // not be given owner 4321 or group 8765. The content has to go into the existing file.
    ASSERT_EQ(chown(photos_.c_str(), 65534, 65534), 0);
    GiveToUnprivilegedUser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string photo = photos_ + "/photo.jpg";
        Write(photo, "old content");
        ASSERT_EQ(chown(photo.c_str(), c.uid, c.gid), 0);
        // The mode is set after chown, which can clear mode bits. 0666 lets the user write as a
        // stranger to the file, 0664 as its owner.
        ASSERT_EQ(chmod(photo.c_str(), c.mode), 0);
        ASSERT_EQ(RunAs([&] { return Replace(photo, "new content") ? 0 : 1; }, 65534, 65534), 0);
        const struct stat after = Stat(photo);
        EXPECT_EQ(ReadFile(photo), "new content");
        EXPECT_EQ(after.st_uid, c.uid);
        EXPECT_EQ(after.st_gid, c.gid);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        ExpectNothingLeft({"photo.jpg"});
        unlink(photo.c_str());
    }
}

TEST_F(FileReplace, RefusalsAndDiscardsLeaveNothing) {
    const std::string photo = photos_ + "/photo.jpg";
    Write(photo, "old");
    {
        FileReplacement replacement;
        ASSERT_TRUE(replacement.Begin(photo, temp_));
        // The scope ends without Commit, so the destructor has to drop this content, the working
        // file and the journal record.
        Write(replacement.WorkingPath(), "never used");
        EXPECT_TRUE(std::filesystem::exists(journal_));
    }  // discarded
    EXPECT_EQ(ReadFile(photo), "old");
    ExpectNothingLeft({"photo.jpg"});

    ASSERT_EQ(link(photo.c_str(), (photos_ + "/link.jpg").c_str()), 0);
    FileReplacement replacement;
    EXPECT_FALSE(replacement.Begin(photo, ""));  // needs our temporary folder: no rename keeps the link
    // A folder is refused, and below it a missing file and an ending with a slash, which would
    // lead out of the working file's folder.
    EXPECT_FALSE(replacement.Begin(photos_, temp_));
    EXPECT_FALSE(replacement.Begin(photos_ + "/missing.jpg", temp_));
    EXPECT_FALSE(replacement.Begin(photo, temp_, "../x"));
    // After a failed Begin there is nothing to commit, so Commit reports failure too.
    EXPECT_FALSE(replacement.Commit());
    ExpectNothingLeft({"link.jpg", "photo.jpg"});
}

TEST_F(FileReplace, AJournalThatCannotBeWrittenStopsBeforeAnythingIsMade) {
    replace_journal::SetJournalPath(root_ + "/no such folder/replace.journal");
    FileReplacement replacement;
    Write(photos_ + "/photo.jpg", "old");
    // The record comes before the working copy. If it cannot be written, Begin must fail with no
    // new file in the folder.
    EXPECT_FALSE(replacement.Begin(photos_ + "/photo.jpg", temp_));
    EXPECT_EQ(Entries(photos_), std::vector<std::string>{"photo.jpg"});
}

TEST_F(FileReplace, AFailedRewritePutsTheFormerContentBackAtOnce) {
    // The file may grow no larger than the limit: writing the longer new content over
    // it fails half-way, its former content fits.
    const std::string photo = photos_ + "/photo.jpg";
    // The limit set below is 8000 bytes: the 4000 old bytes fit under it, the 12000 new ones do
    // not.
    const std::string old_content = RandomBytes(4000, 1), new_content = RandomBytes(12000, 2);
    Write(photo, old_content);
    ASSERT_EQ(link(photo.c_str(), (photos_ + "/link.jpg").c_str()), 0);  // rewritten in place
    const int code = RunAs([&] {
        FileReplacement replacement;
        if (!replacement.Begin(photo, temp_)) return 1;
        // The working copy is written before the limit is set, as the limit would cut this write
        // short as well.
        Write(replacement.WorkingPath(), new_content);
        // Passing the limit raises SIGXFSZ, which ends a process by default. Ignored, it lets the
        // write fail with an error that Commit can handle.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8000, 8000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        // Success is turned round here: Commit has to fail, so 0 means it did and 3 that it
        // wrongly succeeded.
        return replacement.Commit() ? 3 : 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(photo), old_content);
    ExpectNothingLeft({"link.jpg", "photo.jpg"});
}

// Ends the process at the stage a test names, as a crash or a kill would.
int g_kill_stage;
// SIGKILL cannot be caught, so no destructor or handler tidies up. The hook is a plain function,
// so the stage to die at comes from the global the child sets.
void KillAtStage(FileReplacement::Stage stage) {
    if (stage == g_kill_stage) raise(SIGKILL);
}

TEST_F(FileReplace, TheNextStartCleansUpOrPutsBackAfterAKillAtAnyStage) {
    // Stands for no stage, so the hook lets the child run on until the test body kills it.
    constexpr int kWhileTheToolWrites = -1;
    struct Case {
        const char* what;
        int kill_at;       // a stage, or while the tool writes its file beside the working file
        bool hard_link;    // a file rewritten in place
        bool damaged;      // the file is not whole when the process dies
        bool new_content;  // what the file holds after the start
        // How many files the recovery deletes and how many photos it puts back. A tool's file
        // counts beside the working copy, and so does a backup, which gives 2 in those rows.
        int removed, restored;
    };
    const Case cases[] = {
        {"working copy beside the file", FileReplacement::WORKING_COPY_MADE, false, false, false, 1, 0},
        {"tool writing beside the working copy", kWhileTheToolWrites, false, false, false, 2, 0},
        {"working copy in our folder", FileReplacement::WORKING_COPY_MADE, true, false, false, 1, 0},
        {"backup made", FileReplacement::BACKUP_MADE, true, false, false, 2, 1},
        {"rewrite half done", FileReplacement::REWRITE_STARTED, true, true, false, 2, 1},
        // The record still says "rewriting": the former content comes back, whole.
        {"rewrite done", FileReplacement::REWRITE_DONE, true, false, false, 2, 1},
    };
    // Larger than one piece of a copy, so that a half-done rewrite leaves a mix.
    const std::string old_content = RandomBytes(3 << 20, 3), new_content = RandomBytes((5 << 20) / 2, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string photo = photos_ + "/photo.tif";
        Write(photo, old_content);
        if (c.hard_link) {
            ASSERT_EQ(link(photo.c_str(), (photos_ + "/link.tif").c_str()), 0);
        }
        const int code = RunAs([&] {
            g_kill_stage = c.kill_at;
            // Set in the child, so the recovery run later by the parent is not hooked.
            FileReplacement::SetStageHookForTests(KillAtStage);
            FileReplacement replacement;
            if (!replacement.Begin(photo, temp_, "_tool")) return 1;
            if (c.kill_at == kWhileTheToolWrites) {
                Write(replacement.WorkingPath() + "_tool", new_content.substr(0, 1000));
                // Dies between Begin and Commit with two files on disk: the working copy and the
                // first 1000 bytes of the tool's file.
                raise(SIGKILL);
            }
            Write(replacement.WorkingPath(), new_content);
            // Returning at all means that the kill did not happen; the two codes tell whether
            // Commit succeeded.
            return replacement.Commit() ? 2 : 3;
        });
        // RunAs gives the negated signal number for a child ended by a signal.
        ASSERT_EQ(code, -SIGKILL);
        // Damaged means that the photo is neither the whole old nor the whole new content.
        EXPECT_EQ(ReadFile(photo) != old_content && ReadFile(photo) != new_content, c.damaged);
        EXPECT_TRUE(std::filesystem::exists(journal_));

        // The child is dead by now, so its records count as abandoned and the parent can act on
        // them as the next start would.
        const ReplacementRecovery counts = RecoverReplacements(journal_, temp_);
        EXPECT_EQ(counts.removed, c.removed);
        EXPECT_EQ(counts.restored, c.restored);
        EXPECT_EQ(counts.kept, 0);
        // Comparing inside EXPECT_TRUE keeps megabytes of random bytes out of a failure message.
        EXPECT_TRUE(ReadFile(photo) == (c.new_content ? new_content : old_content));
        if (c.hard_link) {
            ExpectNothingLeft({"link.tif", "photo.tif"});
            unlink((photos_ + "/link.tif").c_str());
        } else {
            ExpectNothingLeft({"photo.tif"});
        }
        unlink(photo.c_str());
    }
}

TEST_F(FileReplace, AWriterOfAllTheContentStartsFromAnEmptyWorkingFile) {
    for (bool hard_link : {false, true}) {
        SCOPED_TRACE(hard_link ? "rewritten in place" : "renamed over");
        const std::string photo = photos_ + "/photo.jpg";
        Write(photo, "the old content");
        if (hard_link) {
            ASSERT_EQ(link(photo.c_str(), (photos_ + "/link.jpg").c_str()), 0);
        }
        FileReplacement replacement;
        ASSERT_TRUE(replacement.Begin(photo, temp_, "", FileReplacement::EMPTY));
        // With EMPTY the working file does not start as a copy of the photo, so a writer need not
        // remove old bytes.
        EXPECT_EQ(Stat(replacement.WorkingPath()).st_size, 0);
        Write(replacement.WorkingPath(), "new");
        ASSERT_TRUE(replacement.Commit());
        EXPECT_EQ(ReadFile(photo), "new");
        // A count of 2 shows that the second name still belongs to the same file after the
        // rewrite.
        EXPECT_EQ(Stat(photo).st_nlink, hard_link ? 2u : 1u);
        ExpectNothingLeft(hard_link ? std::vector<std::string>{"link.jpg", "photo.jpg"}
                                    : std::vector<std::string>{"photo.jpg"});
        unlink(photo.c_str());
        // In the first round there is no link, and unlink then just fails without effect.
        unlink((photos_ + "/link.jpg").c_str());
    }
}

TEST_F(FileReplace, ANewFileAppearsWholeAndNeverInPlaceOfAnother) {
    const std::string photo = photos_ + "/new.jpg";
    FileReplacement replacement;
    ASSERT_TRUE(replacement.BeginNew(photo, "_tool"));
    // The working file lies in the target's own folder, hence on the same file system, where a
    // rename can make the finished file appear in one step.
    EXPECT_EQ(platform::ParentOf(replacement.WorkingPath()), photos_);
    EXPECT_TRUE(std::filesystem::exists(journal_));  // named before it was made
    EXPECT_FALSE(std::filesystem::exists(photo));
    Write(replacement.WorkingPath(), "new");
    ASSERT_TRUE(replacement.Commit());
    EXPECT_EQ(ReadFile(photo), "new");
    // umask can be read only by setting it, so it is set to 0 and put back at once. With a mask of
    // 022 the new file must have mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(Stat(photo).st_mode & 07777, 0666u & ~mask);  // as any new file
    ExpectNothingLeft({"new.jpg"});

    // A file of that name that appears meanwhile stays.
    const std::string other = photos_ + "/other.jpg";
    // The object can be used again after a finished Commit.
    ASSERT_TRUE(replacement.BeginNew(other));
    Write(other, "someone else's");
    // The name was free at BeginNew and has been taken since, so Commit has to notice that itself
    // and must not replace the file.
    EXPECT_FALSE(replacement.Commit());
    // The object lives to the end of the test, so the working file and its record are dropped
    // here, before the folders are checked.
    replacement.Discard();
    EXPECT_EQ(ReadFile(other), "someone else's");
    ExpectNothingLeft({"new.jpg", "other.jpg"});

    // Nothing is made where a name is taken, even by a dangling link, or the folder is missing.
    ASSERT_EQ(symlink("nowhere.jpg", (photos_ + "/dangling.jpg").c_str()), 0);
    // An existence check that follows links would call the dangling name free. The photo itself is
    // taken since the Commit above.
    for (const std::string& taken : {photo, photos_ + "/dangling.jpg", photos_ + "/missing/new.jpg"})
        EXPECT_FALSE(replacement.BeginNew(taken)) << taken;
    ExpectNothingLeft({"dangling.jpg", "new.jpg", "other.jpg"});
}

TEST_F(FileReplace, AScratchFileLivesAsLongAsItsObject) {
    std::string handed_over;
    {
        ScratchFile scratch;
        ASSERT_TRUE(scratch.Create(temp_, ".jpg", "_tool"));
        EXPECT_EQ(platform::ParentOf(scratch.Path()), temp_);
        // The scratch file is private to its owner, unlike the new photo above, which follows the
        // umask.
        EXPECT_EQ(Stat(scratch.Path()).st_mode & 07777, 0600u);
        EXPECT_TRUE(std::filesystem::exists(journal_));
        // This second file must vanish together with the scratch file, since Create was told the
        // ending.
        Write(scratch.Path() + "_tool", "left by a tool");
        ScratchFile kept;
        ASSERT_TRUE(kept.Create(temp_, ""));
        // Release passes the file on to the caller: the object forgets the path, its destructor
        // leaves the file in place, and the caller has to delete it.
        handed_over = kept.Release();
        EXPECT_TRUE(kept.Path().empty());
    }
    EXPECT_EQ(Entries(temp_), std::vector<std::string>{platform::BaseNameOf(handed_over)});
    // The released file still exists but has no record any more, so a later recovery would not
    // delete it.
    EXPECT_FALSE(std::filesystem::exists(journal_));
    unlink(handed_over.c_str());
    ScratchFile refused;
    EXPECT_FALSE(refused.Create(temp_, ".a/b"));
    EXPECT_FALSE(refused.Create(temp_ + "/missing", ".jpg"));
    ExpectNothingLeft({});
}

TEST_F(FileReplace, NewAndScratchFilesAreRemovedAtTheNextStartAfterAKill) {
    const std::string photo = photos_ + "/new.tif";
    // Both functions die while their object is still in scope, so its destructor does not run and
    // the files stay behind.
    const std::function<void()> kills[] = {
        [&] {
            FileReplacement replacement;
            if (replacement.BeginNew(photo, "_tool")) Write(replacement.WorkingPath() + "_tool", "partial");
            raise(SIGKILL);
        },
        [&] {
            ScratchFile scratch;
            if (scratch.Create(temp_, ".jpg", "_tool")) Write(scratch.Path() + "_tool", "partial");
            raise(SIGKILL);
        },
    };
    for (const auto& kill : kills) {
        ASSERT_EQ(RunAs([&] {
                      kill();
                      return 1;
                  }),
                  -SIGKILL);
        // The first kill leaves its working file and tool file in photos_, the second leaves both
        // in temp_, so the sum is 2 either way.
        EXPECT_EQ(Entries(photos_).size() + Entries(temp_).size(), 2u);
        const ReplacementRecovery counts = RecoverReplacements(journal_, temp_);
        EXPECT_EQ(counts.removed, 2);
        ExpectNothingLeft({});
    }
}

TEST_F(FileReplace, RecordsOfARunningProcessAreLeftAlone) {
    const std::string photo = photos_ + "/photo.jpg";
    Write(photo, "old");
    FileReplacement replacement;
    // The record belongs to this test process, which is still running when the recovery looks at
    // it.
    ASSERT_TRUE(replacement.Begin(photo, temp_));
    const ReplacementRecovery counts = RecoverReplacements(journal_, temp_);
    // Deleting the working file here would destroy a replacement that is still going on, so all
    // three counts must stay 0.
    EXPECT_EQ(counts.removed + counts.restored + counts.kept, 0);
    EXPECT_TRUE(std::filesystem::exists(replacement.WorkingPath()));
    replacement.Discard();
    ExpectNothingLeft({"photo.jpg"});
}

TEST_F(FileReplace, ABackupWhoseFileIsAwayIsKeptForALaterStart) {
    // The file's drive is not there at the next start: the backup waits.
    const std::string photo = photos_ + "/photo.jpg";
    Write(photo, "old content");
    ASSERT_EQ(link(photo.c_str(), (photos_ + "/link.jpg").c_str()), 0);
    // Killed at the start of the rewrite: the photo can no longer be relied on, and the backup in
    // temp_ is needed to put it back.
    ASSERT_EQ(RunAs([&] {
                  g_kill_stage = FileReplacement::REWRITE_STARTED;
                  FileReplacement::SetStageHookForTests(KillAtStage);
                  FileReplacement replacement;
                  if (!replacement.Begin(photo, temp_)) return 1;
                  Write(replacement.WorkingPath(), "new");
                  replacement.Commit();
                  return 2;
              }),
              -SIGKILL);
    const std::string away = root_ + "/away";
    // Renaming the folder makes the photo's recorded path lead nowhere, as a drive that is not
    // mounted would.
    ASSERT_EQ(rename(photos_.c_str(), away.c_str()), 0);
    ReplacementRecovery counts = RecoverReplacements(journal_, temp_);
    // Backup and record must both survive this run. Without either, the second recovery below
    // could not restore the photo.
    EXPECT_EQ(counts.kept, 1);
    EXPECT_EQ(counts.restored, 0);
    ASSERT_EQ(rename(away.c_str(), photos_.c_str()), 0);
    counts = RecoverReplacements(journal_, temp_);
    EXPECT_EQ(counts.restored, 1);
    EXPECT_EQ(ReadFile(photo), "old content");
    ExpectNothingLeft({"link.jpg", "photo.jpg"});
}

TEST_F(FileReplace, ProcessesChangingTheJournalAtOnceLoseNoRecord) {
    constexpr int kProcesses = 4, kRecords = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Records left as a process that dies leaves them.
            for (int i = 0; i < kRecords; ++i) {
                replace_journal::Entry entry;
                replace_journal::Record record;
                // Every record names the same path, so the final count shows that records are
                // counted one by one and equal ones are not merged.
                record.path = temp_ + "/.lumivue-" + std::string(16, 'a');
                record.photo = photos_ + "/photo.jpg";
                if (!entry.Add(record)) _exit(1);
            }
            // Without _exit the child would go on into the parent's part of the test, and its
            // TearDown would delete the folders the others still use.
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        // The records count as abandoned only when their processes have ended, so every child is
        // waited for before the journal is read.
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The expected count is 4 times 25, or 100; a lost update between two processes would make it
    // smaller. Returning true lets a record be dropped, and the journal goes with the last one.
    EXPECT_EQ(replace_journal::ForEachAbandonedRecord(journal_, [](const replace_journal::Record&) { return true; }),
              kProcesses * kRecords);
    EXPECT_FALSE(std::filesystem::exists(journal_));
}

}  // namespace
