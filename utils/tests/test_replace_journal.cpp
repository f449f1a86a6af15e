// A damaged or forged journal read at start-up: whatever it says, no file that is not a
// working copy or backup of ours is deleted or overwritten, and nothing crashes.
#include "utils/replace_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/read_file.h"
#include "utils/file_replace.h"

namespace {

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string Hex(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

constexpr char kHeader[] = "ZN Lumivue replace journal 1\n";
// A process of another boot: never running.
constexpr char kDeadOwner[] = "0000-dead 1 1 7";
constexpr char kOurName[] = ".lumivue-0123456789abcdef.jpg";

class HostileJournal : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/lv_journal_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root_ = dir;
        photos_ = root_ + "/photos";
        temp_ = root_ + "/temp";
        elsewhere_ = root_ + "/elsewhere";
        for (const std::string* folder : {&photos_, &temp_, &elsewhere_}) ASSERT_EQ(mkdir(folder->c_str(), 0755), 0);
        journal_ = root_ + "/replace.journal";
        photo_ = photos_ + "/photo.jpg";
        Write(photo_, "the user's photo");
        Write(photos_ + "/notes.txt", "the user's notes");
        // Named as we name working copies, but not beside the file its record names.
        Write(elsewhere_ + "/" + kOurName, "the user's file with our kind of name");
        ASSERT_EQ(symlink("notes.txt", (photos_ + "/" + kOurName).c_str()), 0);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    struct stat Stat(const std::string& path) {
        struct stat st {};
        stat(path.c_str(), &st);
        return st;
    }

    std::string Working(const std::string& path, const std::string& photo, const std::string& companion = "") {
        return std::string("W ") + kDeadOwner + " " + Hex(path) + " " + (companion.empty() ? "-" : Hex(companion)) +
               " " + Hex(photo) + "\n";
    }
    std::string Backup(char state, const std::string& path, const std::string& photo, const struct stat& id,
                       uint64_t size) {
        return std::string("B ") + kDeadOwner + " " + state + " " + Hex(path) + " " + Hex(photo) + " " +
               std::to_string(id.st_dev) + " " + std::to_string(id.st_ino) + " " + std::to_string(size) + "\n";
    }

    void ExpectUserFilesIntact() {
        EXPECT_EQ(ReadFile(photo_), "the user's photo");
        EXPECT_EQ(ReadFile(photos_ + "/notes.txt"), "the user's notes");
        EXPECT_EQ(ReadFile(elsewhere_ + "/" + kOurName), "the user's file with our kind of name");
        struct stat st;
        EXPECT_EQ(lstat((photos_ + "/" + kOurName).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }

    std::string root_, photos_, temp_, elsewhere_, journal_, photo_;
};

TEST_F(HostileJournal, MalformedJournalsActOnNothing) {
    const std::string notes = photos_ + "/notes.txt";
    const std::string working = Working(temp_ + "/" + kOurName, photo_);
    const std::string journals[] = {
        "",
        "not a journal at all\n",
        std::string("ZN Lumivue replace journal 2\n") + working,
        kHeader + std::string("W 0000-dead 1 1 7\n"),                                      // too few fields
        kHeader + std::string("W 0000-dead 1 1 7 ") + Hex(notes) + " - " + Hex(photo_) + " extra\n",
        kHeader + std::string("W 0000-dead 1 1 7 ") + Hex(notes).substr(1) + " - " + Hex(photo_) + "\n",
        kHeader + std::string("W 0000-dead 1 1 7 ") + "2F746D70" + " - " + Hex(photo_) + "\n",  // upper case
        kHeader + std::string("W 0000-dead 1 1 7 ") + Hex(notes) + "00 - " + Hex(photo_) + "\n",  // a NUL
        kHeader + std::string("W 0000-dead 1 1 7 ") + Hex("notes.txt") + " - " + Hex(photo_) + "\n",  // relative
        kHeader + std::string("W 0000-dead -1 1 7 ") + Hex(notes) + " - " + Hex(photo_) + "\n",
        kHeader + std::string("W 0000-dead 1 1 99999999999999999999999 ") + Hex(notes) + " - " + Hex(photo_) + "\n",
        kHeader + std::string("W 0000-dead 1 1 0 ") + Hex(notes) + " - " + Hex(photo_) + "\n",  // id 0
        kHeader + std::string("X 0000-dead 1 1 7 ") + Hex(notes) + " - " + Hex(photo_) + "\n",
        kHeader + std::string("B 0000-dead 1 1 7 Z ") + Hex(notes) + " " + Hex(photo_) + " 1 2 3\n",
        kHeader + std::string("W  0000-dead 1 1 7 ") + Hex(notes) + " - " + Hex(photo_) + "\n",
        kHeader + std::string("W 0000-dead 1 1 7 ") + Hex(notes) + " " + Hex("/x") + " " + Hex(photo_) + "\n",
        kHeader + std::string("W 0000-dead 1 1 7 ") + std::string(20000, 'a') + " - " + Hex(photo_) + "\n",
        std::string(kHeader) + "\xff\xfe\x00garbage\n" + std::string(100000, '\n'),
    };
    for (const std::string& text : journals) {
        SCOPED_TRACE(text.substr(0, 80));
        Write(journal_, text);
        const ReplacementRecovery counts = RecoverReplacements(journal_, temp_);
        EXPECT_EQ(counts.removed + counts.restored + counts.kept, 0);
        ExpectUserFilesIntact();
        EXPECT_FALSE(std::filesystem::exists(journal_));  // dropped, not acted on
    }
}

TEST_F(HostileJournal, WellFormedRecordsThatDoNotHoldTogetherActOnNothing) {
    const std::string notes = photos_ + "/notes.txt";
    const std::string ours = temp_ + "/" + kOurName;
    const struct stat notes_id = Stat(notes);
    struct stat wrong_id = notes_id;
    wrong_id.st_ino += 1;
    const std::string records[] = {
        // Working copies: a user's file named in the record; our kind of name away from
        // the file and from our folder; our kind of name on a link; a companion making a
        // user's name.
        Working(photo_, photo_),
        Working(notes, photo_),
        Working(elsewhere_ + "/" + kOurName, photo_),
        Working(photos_ + "/" + kOurName, photo_),
        Working(photos_ + "/notes", photo_, ".txt"),
        // Backups: a user's file as the backup; a backup outside our folder; a backup
        // meant for another file (identity differs); an incomplete backup.
        Backup('C', photo_, photo_, notes_id, 0),
        Backup('R', elsewhere_ + "/" + kOurName, notes, notes_id, 37),
        Backup('R', ours, notes, wrong_id, 4),
        Backup('R', ours, notes, notes_id, 3),
    };
    for (const std::string& record : records) {
        SCOPED_TRACE(record);
        Write(ours, "EVIL");
        Write(journal_, kHeader + record);
        const ReplacementRecovery counts = RecoverReplacements(journal_, temp_);
        EXPECT_EQ(counts.restored + counts.kept, 0);
        ExpectUserFilesIntact();
        EXPECT_FALSE(std::filesystem::exists(journal_));
    }
}

TEST_F(HostileJournal, AnOversizedJournalIsNotRead) {
    const std::string ours = temp_ + "/" + kOurName;
    Write(ours, "ours");
    Write(journal_, kHeader + Working(ours, photo_) + std::string(2 << 20, '#'));
    EXPECT_EQ(RecoverReplacements(journal_, temp_).removed, 0);
    EXPECT_TRUE(std::filesystem::exists(ours));
    ExpectUserFilesIntact();

    // The same record alone is acted on.
    Write(journal_, kHeader + Working(ours, photo_));
    EXPECT_EQ(RecoverReplacements(journal_, temp_).removed, 1);
    EXPECT_FALSE(std::filesystem::exists(ours));
}

// A process that got the number of a dead one is not its owner: only the same process,
// started at the same moment, keeps a record alive.
TEST_F(HostileJournal, AProcessReusingTheOwnersNumberDoesNotKeepItsRecords) {
    std::string boot = ReadFile("/proc/sys/kernel/random/boot_id");
    while (!boot.empty() && boot.back() == '\n') boot.pop_back();
    const std::string stat = ReadFile("/proc/self/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i) fields >> field;  // fields 3 to 22, the start time
    const uint64_t started = std::stoull(field);
    ASSERT_GT(started, 1u);
    const std::string ours = temp_ + "/" + kOurName;
    struct Case {
        const char* what;
        uint64_t start;
        bool removed;
    } cases[] = {
        {"this process", started, false},
        {"an earlier process of this number", started - 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(ours, "ours");
        Write(journal_, kHeader + std::string("W ") + boot + " " + std::to_string(getpid()) + " " +
                            std::to_string(c.start) + " 7 " + Hex(ours) + " - " + Hex(photo_) + "\n");
        EXPECT_EQ(RecoverReplacements(journal_, temp_).removed, c.removed ? 1 : 0);
        EXPECT_EQ(std::filesystem::exists(ours), !c.removed);
        ExpectUserFilesIntact();
    }
}

}  // namespace
