// What a metadata edit must not do to a photo: change any tag but the edited ones, take
// away its owner, group, mode or links, leave files behind after a kill, or claim that
// a field was written where the format could not hold it.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "imagefile/tests/metadata_writer_fixture.h"
#include "tests/support/read_file.h"
#include "tests/support/child_test.h"
#include "utils/file_replace.h"

namespace {

using namespace metawriter_test;

// Uses lstat, so a symbolic link put in the photo's place would show up as a link instead of being
// followed. The result of the call is not looked at: on failure the zeroed struct comes back, with
// mode, link count and inode all 0.
struct stat Stat(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

// A photo as cameras, agencies and other programs leave it: IPTC in the Latin-1 of old
// software (no character-set mark) with values longer than IPTC allows, dates and times,
// ratings, lens data, language alternatives, people, rights, EXIF and GPS.
bool AddManyTags(const std::string& path) {
    // The -m option makes ExifTool accept values longer than IPTC allows, and the # after
    // ObjectCycle turns off its value conversion, so the word itself is stored. The last letter of
    // the SpecialInstructions text is a literal of its own because "\x9fe" would be read as one
    // hex escape.
    return RunTool({"-overwrite_original", "-m", "-charset", "iptc=Latin", "-IPTC:Category=Category",
                "-IPTC:ObjectCycle#=Afternoon", "-IPTC:DateCreated=2019:05:06",
                "-IPTC:TimeCreated=07:08:09+01:00", "-IPTC:SpecialInstructions=Gr\xc3\xb6\xc3\x9f" "e",
                "-IPTC:Keywords=alpha", "-IPTC:Keywords=beta", "-IPTC:By-line=Ann", "-IPTC:City=Rome",
                "-IPTC:ObjectName=Old title", "-IPTC:Headline=Old headline", "-IPTC:Credit=Agency",
                "-IPTC:Urgency=3", "-XMP-xmp:Rating=4", "-XMP-xmp:Label=Red", "-XMP-aux:Lens=EF24-70mm f/2.8L",
                "-XMP-aux:SerialNumber=123", "-XMP-dc:Title=Old title", "-XMP-dc:Title-de=Alter Titel",
                "-XMP-photoshop:Headline=Old headline", "-XMP-dc:Subject=alpha", "-XMP-photoshop:City=Rome",
                "-XMP-iptcExt:PersonInImage=Bob", "-XMP-xmpRights:Marked=True",
                "-XMP-xmpMM:DocumentID=xmp.did:1234", "-EXIF:Make=Canon", "-EXIF:Model=EOS",
                "-EXIF:DateTimeOriginal=2019:05:06 07:08:09", "-EXIF:Artist=Ann", "-EXIF:LensModel=EF24-70mm",
                "-GPS:GPSLatitude=48.1", "-GPS:GPSLatitudeRef=N", path.c_str()});
}

// Every tag as "group:tag=value" text, less the ones named.
std::set<std::string> TagsExcept(const std::string& path, const std::set<std::string>& left_out) {
    // Gives a set, so two readings can be compared whatever order the tags come in. A number is
    // added as text with six decimals, 4 as "4.000000", so a smaller difference goes unseen.
    const rapidjson::Document doc = ReadBack(path);
    std::set<std::string> tags;
    for (const auto& member : doc.GetObject()) {
        const std::string name = member.name.GetString();
        if (left_out.count(name)) continue;
        tags.insert(name + "=" + Tag(doc, name.c_str()) +
                    (member.value.IsNumber() ? std::to_string(member.value.GetDouble()) : ""));
    }
    return tags;
}

// Each round reads the tags before and after one edit of three fields and compares the two sets.
// The photo starts with Latin-1 IPTC, so the untouched texts must survive the change of character
// set as well.
TEST_F(MetadataWriter, OnlyTheEditedFieldsChange) {
    // A name listed here is dropped from both readings, so nothing at all is checked about it by
    // the comparison. Add one only if an edit of headline, title or keywords must change it.
    const std::set<std::string> left_out = {
        // The edited fields.
        "IPTC:Headline", "XMP-photoshop:Headline", "IFD0:XPTitle", "IFD0:DocumentName", "IPTC:ObjectName",
        "XMP-dc:Title", "IFD0:XPKeywords", "IPTC:Keywords", "XMP-dc:Subject",
        // The file's own data and layout, and the digest of its IPTC, which follow any change.
        "IFD0:StripOffsets", "System:FileSize", "System:FileModifyDate", "System:FileAccessDate",
        "System:FileInodeChangeDate",
        "File:CurrentIPTCDigest", "Photoshop:IPTCDigest",
        // IPTC is marked as UTF-8 before UTF-8 texts go into it.
        "IPTC:CodedCharacterSet", "IPTC:EnvelopeRecordVersion"};
    for (const char* name : {"photo.jpg", "photo.tif", "photo.png"}) {
        SCOPED_TRACE(name);
        const std::string path = MakeImage(name);
        ASSERT_TRUE(AddManyTags(path));
        const std::set<std::string> before = TagsExcept(path, left_out);
        // Guards the comparison itself: two nearly empty sets would be equal too, and the test
        // would pass without having looked at anything.
        ASSERT_GT(before.size(), 30u);
        const rapidjson::Document old_tags = ReadBack(path);
        // Makes sure the starting state is the intended one: the Latin-1 text reads back
        // correctly, and the eight letters of "Category" were stored whole although IPTC allows
        // three.
        ASSERT_EQ(Tag(old_tags, "IPTC:SpecialInstructions"), "Gr\xc3\xb6\xc3\x9f" "e");
        ASSERT_EQ(Tag(old_tags, "IPTC:Category"), "Category");

        Edits edits;
        edits.Text(MODIFY_HEADLINE, L"New headline").Text(MODIFY_TITLE, L"New title").Text(MODIFY_KEYWORDS, L"gamma");
        METADATA_WRITE_REPORT report;
        ASSERT_EQ(Write(path, edits, 0, true, nullptr, &report), 0);
        EXPECT_TRUE(report.notes.empty());

        const std::set<std::string> after = TagsExcept(path, left_out);
        std::vector<std::string> lost, gained;
        // set_difference needs sorted ranges, which std::set provides. A tag whose value changed
        // turns up in both lists, the old text in lost and the new one in gained; a dropped tag is
        // in lost alone.
        std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(lost));
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(gained));
        EXPECT_EQ(lost, std::vector<std::string>{});
        EXPECT_EQ(gained, std::vector<std::string>{});
        const rapidjson::Document tags = ReadBack(path);
        EXPECT_EQ(Tag(tags, "IPTC:Headline"), "New headline");
        EXPECT_EQ(Tag(tags, "XMP-dc:Title"), "New title");
        EXPECT_EQ(Tag(tags, "IPTC:Keywords"), "gamma");
        // The mark must now say UTF-8. With SpecialInstructions unchanged in the comparison above,
        // this shows that the old Latin-1 texts were converted along with it, not just relabelled.
        EXPECT_EQ(Tag(tags, "IPTC:CodedCharacterSet"), "UTF8");
        ExpectNothingOfOursLeft();
    }
}

// Each case prepares a new photo, edits its title and compares what lstat tells before and after.
// An edit that simply put a new file in place of the old one would lose the hard link, and could
// lose the owner and mode.
TEST_F(MetadataWriter, ThePhotoKeepsItsOwnerGroupModeAndLinks) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> prepare;
        // True demands the same inode. False demands nothing: the photo may then be a new file, as
        // long as its mode, owner, group and link count match.
        bool same_inode;
    };
    // Giving a file to another user takes root's rights. Without them the last case changes
    // nothing and checks a plain photo.
    const bool root = geteuid() == 0;
    const Case cases[] = {
        {"mode 0604", [](const std::string& p) { chmod(p.c_str(), 0604); }, false},
        {"second hard link", [&](const std::string& p) { link(p.c_str(), (dir_ + "/link.jpg").c_str()); }, true},
        {"another owner and group",
         [root](const std::string& p) {
             if (root) chown(p.c_str(), 4321, 8765);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = MakeImage("photo.jpg");
        c.prepare(path);
        // Taken after prepare, so the prepared state is the one that must survive.
        const struct stat before = Stat(path);
        Edits edits;
        edits.Text(MODIFY_TITLE, L"Kept");
        ASSERT_EQ(Write(path, edits), 0);
        const struct stat after = Stat(path);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        if (c.same_inode) {
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
        EXPECT_EQ(Tag(ReadBack(path), "XMP-dc:Title"), "Kept");
        // Holds only for the hard link case. Both names must show the edited bytes; a replaced
        // file would leave the old picture under the second name. That name is removed here so it
        // is gone before the next case.
        if (before.st_nlink == 2) {
            EXPECT_EQ(ReadFile(dir_ + "/link.jpg"), ReadFile(path));
            unlink((dir_ + "/link.jpg").c_str());
        }
        ExpectNothingOfOursLeft();
        unlink(path.c_str());
    }
}

// With no right to create files in the folder, the edit cannot swap in a new file and has to write
// into the existing one. The work runs in a child process under the user's id, since root is not
// held back by permission bits.
TEST_F(MetadataWriter, AUserWhoMayNotWriteTheFolderStillEditsItsPhoto) {
    const std::string path = MakeImage("photo.jpg");
    const uid_t uid = test_support::UnprivilegedUid();
    const gid_t gid = test_support::UnprivilegedGid();
    ASSERT_EQ(chown(path.c_str(), uid, gid), 0);
    // The user gets the photo and the two working folders, but not the folder the photo lies in.
    for (const std::string* folder : {&temp_, &data_}) ASSERT_EQ(chown(folder->c_str(), uid, gid), 0);
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);  // otherwise the folder is root's
    }
    const struct stat before = Stat(path);
    ExifTool::Shutdown();  // the child runs a tool of its own
    const int code = test_support::RunAs(
        [&] {
            // The child points HOME and the temp folder at a place it may write. Its exit code
            // tells the failures apart: 1 if the tool did not start, 2 if the write failed.
            setenv("HOME", temp_.c_str(), 1);
            SetTempFolder(Wide(temp_).c_str());
            if (!ExifTool::Start()) return 1;
            Edits edits;
            edits.Text(MODIFY_TITLE, L"By the owner");
            const int result = Write(path, edits);
            ExifTool::Shutdown();
            return result == 0 ? 0 : 2;
        },
        uid, gid);
    // Comes before the check of the code, because a failed ASSERT leaves the test at once and the
    // folder would stay read-only.
    chmod(dir_.c_str(), 0755);
    ASSERT_EQ(code, 0);
    const struct stat after = Stat(path);
    // An equal inode proves that the bytes went into the same file.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, uid);
    EXPECT_EQ(Tag(ReadBack(path), "XMP-dc:Title"), "By the owner");
    ExpectNothingOfOursLeft();
}

// The process is killed while the tool writes, so Write never gets to tidy up and its result means
// nothing here. Recovery then has to find the leftovers through the journal and the temp folder.
TEST_F(MetadataWriter, AWriteKilledMidWayIsCleanedUpAtTheNextStart) {
    ExifTool::Shutdown();
    const std::string path = MakeImage("photo.jpg");
    const std::string original = ReadFile(path);
    ASSERT_TRUE(KillWhileToolWrites([&] {
        Edits edits;
        edits.Text(MODIFY_TITLE, L"Never written");
        Write(path, edits);
    }));
    EXPECT_EQ(Listing().size(), 3u);  // the photo, the working copy and the tool's file

    const ReplacementRecovery counts = RecoverReplacements(journal_, temp_);
    // Three files less the two removed leaves the photo, whose bytes must be those read before the
    // kill.
    EXPECT_EQ(counts.removed, 2);
    EXPECT_EQ(Listing(), std::vector<std::string>{"photo.jpg"});
    EXPECT_TRUE(ReadFile(path) == original);
    ExpectNothingOfOursLeft();
}

TEST_F(MetadataWriter, WhatTheFormatCannotHoldIsReported) {
    // 59 ASCII bytes and three umlauts of two bytes make 65, one more than an IPTC title holds.
    // Byte 64 is the first half of the last umlaut, so a cut between characters keeps 63 bytes.
    const std::string long_title =
        "A title of more than sixty-four bytes that ends in umlaut: \xc3\xa4\xc3\xb6\xc3\xbc";
    const std::string long_keyword(70, 'k');
    const std::wstring wide_title = L"A title of more than sixty-four bytes that ends in umlaut: \u00e4\u00f6\u00fc";
    struct Case {
        const char* file;
        bool with_zone;
        // Compared as a vector, so the order counts: notes follow the fields, capture time first,
        // and within a field EXIF comes before IPTC.
        std::vector<METADATA_WRITE_NOTE_ITEM> notes;
    };
    // A headline goes to IPTC and XMP only, which is why GIF gives it no note about EXIF.
    const Case cases[] = {
        // Everything fits, but IPTC times need a zone the capture time does not have.
        {"photo.jpg", false,
         {{MODIFY_CAPTIME, WRITE_NOTE_IPTC_ZONE_ADDED}, {MODIFY_TITLE, WRITE_NOTE_IPTC_CUT},
          {MODIFY_KEYWORDS, WRITE_NOTE_IPTC_CUT}}},
        {"photo.tif", true, {{MODIFY_TITLE, WRITE_NOTE_IPTC_CUT}, {MODIFY_KEYWORDS, WRITE_NOTE_IPTC_CUT}}},
        // HEIC holds EXIF and XMP, no IPTC.
        {"photo.heic", true,
         {{MODIFY_CAPTIME, WRITE_NOTE_NO_IPTC},
          {MODIFY_TITLE, WRITE_NOTE_NO_IPTC},
          {MODIFY_HEADLINE, WRITE_NOTE_NO_IPTC},
          {MODIFY_KEYWORDS, WRITE_NOTE_NO_IPTC}}},
        // GIF holds XMP only: the comment, EXIF alone, is not written at all.
        {"photo.gif", true,
         {{MODIFY_CAPTIME, WRITE_NOTE_NO_EXIF},
          {MODIFY_CAPTIME, WRITE_NOTE_NO_IPTC},
          {MODIFY_TITLE, WRITE_NOTE_NO_EXIF},
          {MODIFY_TITLE, WRITE_NOTE_NO_IPTC},
          {MODIFY_HEADLINE, WRITE_NOTE_NO_IPTC},
          {MODIFY_KEYWORDS, WRITE_NOTE_NO_EXIF},
          {MODIFY_KEYWORDS, WRITE_NOTE_NO_IPTC},
          {MODIFY_COMMENT, WRITE_NOTE_NOT_WRITTEN}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = MakeImage(c.file);
        Edits edits;
        edits.CaptureTime(2020, 1, 2, 3, 4, 5, c.with_zone ? 60 : Edits::kNoZone)
            .Text(MODIFY_TITLE, wide_title.c_str())
            .Text(MODIFY_HEADLINE, L"Short")
            .Text(MODIFY_KEYWORDS, (L"short, " + std::wstring(long_keyword.begin(), long_keyword.end())).c_str())
            .Text(MODIFY_COMMENT, L"A comment")
            .Text(MODIFY_CITY, L"");  // a removal: nothing to report
        METADATA_WRITE_REPORT report;
        report.notes.push_back({0, WRITE_NOTE_NOT_WRITTEN});  // emptied first
        ASSERT_EQ(Write(path, edits, 0, true, nullptr, &report, c.with_zone ? nullptr : L"2019:01:01 00:00:00"), 0);
        EXPECT_EQ(report.notes, c.notes);
        // Each kind of note reported must have a text to show to the user.
        for (const METADATA_WRITE_NOTE_ITEM& n : report.notes) EXPECT_NE(GetWriteNoteTextKey(n.note), nullptr);

        const rapidjson::Document tags = ReadBack(path);
        EXPECT_EQ(Tag(tags, "XMP-dc:Title"), long_title);  // what holds it all has it all
        if (std::string(c.file) == "photo.jpg") {
            // Cut whole characters: 64 bytes would split the first umlaut.
            EXPECT_EQ(Tag(tags, "IPTC:ObjectName"), long_title.substr(0, 63));
            // IPTC keeps 64 of the 70 letters while XMP below keeps them all. The long keyword is
            // expected first although the edit names "short" first.
            EXPECT_EQ(Tag(tags, "IPTC:Keywords"), long_keyword.substr(0, 64) + "|short");
            EXPECT_EQ(Tag(tags, "XMP-dc:Subject"), long_keyword + "|short");
            EXPECT_NE(Tag(tags, "IPTC:TimeCreated").find("03:04:05+"), std::string::npos);
        }
        ExpectNothingOfOursLeft();
    }
}

}  // namespace
