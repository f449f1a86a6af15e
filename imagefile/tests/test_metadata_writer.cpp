// Edit sets, tag copies and tag queries against the real exiftool, on tiny JPEG, TIFF
// and PNG files made here; plus a fake tool that fails half-way.
#include "imagefile/metadata_writer.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "imagefile/tests/metadata_writer_fixture.h"
#include "tests/support/read_file.h"

namespace {

using namespace metawriter_test;

// One edit set is written to three formats and read back each time, so a text that is mapped
// differently in just one format shows up under that file's trace.
TEST_F(MetadataWriter, AllTwelveEditsInJpegTiffAndPng) {
    Edits edits;
    // The last argument is the zone offset in minutes east of UTC: 120 must come back as +02:00 in
    // the EXIF offset tag and inside the IPTC and XMP times.
    edits.CaptureTime(2021, 3, 4, 10, 20, 30, 120)
        .Text(MODIFY_CREATORS, L"Ann Smith, Bob Jones")
        .Text(MODIFY_COPYRIGHT, L"(c) 2021 Ann\nAll rights reserved")
        .Text(MODIFY_TITLE, L"Title \u00fcber")
        .Text(MODIFY_HEADLINE, L"Headline")
        .Text(MODIFY_DESCRIPTION, L"Line one\r\nLine two \\ back")
        .Text(MODIFY_COUNTRY, L"Germany")
        .Text(MODIFY_STATE, L"Bavaria")
        .Text(MODIFY_CITY, L"M\u00fcnchen")
        .Text(MODIFY_LOCATION, L"Marienplatz")
        .Text(MODIFY_KEYWORDS, L"tree; apple, Tree")
        .Text(MODIFY_COMMENT, L"A comment");

    const std::pair<const char*, const char*> expected[] = {
        {"ExifIFD:DateTimeOriginal", "2021:03:04 10:20:30"},
        {"ExifIFD:OffsetTimeOriginal", "+02:00"},
        {"XMP-photoshop:DateCreated", "2021:03:04 10:20:30+02:00"},
        {"IPTC:DateCreated", "2021:03:04"},
        {"IPTC:TimeCreated", "10:20:30+02:00"},
        // One text in EXIF, two list items in IPTC and XMP.
        {"IFD0:XPAuthor", "Ann Smith, Bob Jones"},
        {"IFD0:Artist", "Ann Smith, Bob Jones"},
        {"IPTC:By-line", "Ann Smith|Bob Jones"},
        {"XMP-dc:Creator", "Ann Smith|Bob Jones"},
        // ExifTool keeps a two-line EXIF copyright as photographer and editor notices.
        {"IFD0:Copyright", "(c) 2021 Ann\nAll rights reserved"},
        {"IPTC:CopyrightNotice", "(c) 2021 Ann\r\nAll rights reserved"},
        {"XMP-dc:Rights", "(c) 2021 Ann\r\nAll rights reserved"},
        {"IFD0:XPTitle", "Title \xc3\xbc" "ber"},
        {"IFD0:DocumentName", "Title \xc3\xbc" "ber"},
        {"IPTC:ObjectName", "Title \xc3\xbc" "ber"},
        {"XMP-dc:Title", "Title \xc3\xbc" "ber"},
        {"IPTC:Headline", "Headline"},
        {"XMP-photoshop:Headline", "Headline"},
        {"IFD0:XPSubject", "Line one\r\nLine two \\ back"},
        {"IFD0:ImageDescription", "Line one\r\nLine two \\ back"},
        {"IPTC:Caption-Abstract", "Line one\r\nLine two \\ back"},
        {"XMP-dc:Description", "Line one\r\nLine two \\ back"},
        {"IPTC:Country-PrimaryLocationName", "Germany"},
        {"XMP-photoshop:Country", "Germany"},
        {"IPTC:Province-State", "Bavaria"},
        {"XMP-photoshop:State", "Bavaria"},
        {"IPTC:City", "M\xc3\xbcnchen"},
        {"XMP-photoshop:City", "M\xc3\xbcnchen"},
        {"IPTC:Sub-location", "Marienplatz"},
        {"XMP-iptcCore:Location", "Marienplatz"},
        {"IFD0:XPKeywords", "apple, Tree"},
        {"IPTC:Keywords", "apple|Tree"},
        {"XMP-dc:Subject", "apple|Tree"},
        {"IFD0:XPComment", "A comment"},
        {"ExifIFD:UserComment", "A comment"},
    };
    for (const char* name : {"photo.jpg", "photo.tif", "photo.png"}) {
        SCOPED_TRACE(name);
        const std::string path = MakeImage(name);
        // A failed write stops the test at once, since reading tags back would then only add
        // noise; the single tags below use EXPECT, so one run lists every mismatch.
        ASSERT_EQ(Write(path, edits), 0);
        const rapidjson::Document doc = ReadBack(path);
        for (const auto& [tag, value] : expected) EXPECT_EQ(Tag(doc, tag), value) << tag;
    }
    // Only the three images are left: no working copy, no backup.
    EXPECT_EQ(Listing(), (std::vector<std::string>{"photo.jpg", "photo.png", "photo.tif"}));
    ExpectNothingOfOursLeft();
}

// An exclusion wins over an edit of the same field: the second save offers a new city and a new
// creator, yet both fields must vanish while the title in the same save is still applied.
TEST_F(MetadataWriter, ExclusionsRemoveCreatorsCopyrightAndLocation) {
    const std::string path = MakeImage("photo.jpg");
    Edits first;
    first.Text(MODIFY_CREATORS, L"Ann").Text(MODIFY_COPYRIGHT, L"Ann 2021").Text(MODIFY_CITY, L"Rome")
        .Text(MODIFY_TITLE, L"Old title");
    ASSERT_EQ(Write(path, first), 0);

    Edits second;
    second.Text(MODIFY_CITY, L"Paris").Text(MODIFY_CREATORS, L"Bob").Text(MODIFY_TITLE, L"New title");
    ASSERT_EQ(Write(path, second, 4 | 8), 0);
    const rapidjson::Document doc = ReadBack(path);
    for (const char* gone : {"IPTC:City", "XMP-photoshop:City", "IPTC:By-line", "XMP-dc:Creator",
                             "IPTC:CopyrightNotice", "XMP-dc:Rights"})
        EXPECT_EQ(Tag(doc, gone), "<missing>") << gone;
    EXPECT_EQ(Tag(doc, "IFD0:Artist"), "Ann");  // EXIF is not rebuilt, and bit 4 keeps it unwritten
    EXPECT_EQ(Tag(doc, "IPTC:ObjectName"), "New title");
    EXPECT_EQ(Tag(doc, "XMP-dc:Title"), "New title");
}

// A save whose only edits are of the fields its exclusions remove: the exclusions still
// remove them, and every other tag stays as it was.
TEST_F(MetadataWriter, ExclusionsWithOnlyExcludedEditsRemoveTheirFields) {
    const std::vector<const char*> author = {"IPTC:By-line", "XMP-dc:Creator", "IPTC:CopyrightNotice",
                                             "XMP-dc:Rights"};
    const std::vector<const char*> location = {"IPTC:City", "XMP-photoshop:City", "IPTC:Sub-location",
                                               "XMP-iptcCore:Location"};
    // Each case gives the exclusion bits, the fields edited in that same save, and the tags that
    // must be missing afterwards. The third case edits only one field of each group, so the
    // creators and the sub-location must go without having been edited.
    struct Case {
        unsigned exclusions;
        std::vector<int> edited;
        std::vector<const char*> gone;
    } cases[] = {
        {4, {MODIFY_CREATORS, MODIFY_COPYRIGHT}, author},
        {8, {MODIFY_CITY, MODIFY_LOCATION}, location},
        {4 | 8, {MODIFY_COPYRIGHT, MODIFY_CITY}, {}},
    };
    // The third case removes both groups, so its list is put together here from the other two.
    cases[2].gone = author;
    cases[2].gone.insert(cases[2].gone.end(), location.begin(), location.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exclusions);
        const std::string path = MakeImage("photo.jpg");
        Edits first;
        first.Text(MODIFY_CREATORS, L"Ann").Text(MODIFY_COPYRIGHT, L"Ann 2021").Text(MODIFY_CITY, L"Rome")
            .Text(MODIFY_LOCATION, L"Forum").Text(MODIFY_TITLE, L"Title").Text(MODIFY_KEYWORDS, L"sea");
        ASSERT_EQ(Write(path, first), 0);
        const rapidjson::Document before = ReadBack(path);
        // The tags must exist before the excluded save; otherwise finding them missing afterwards
        // would prove nothing.
        for (const char* tag : c.gone) ASSERT_NE(Tag(before, tag), "<missing>") << tag;

        Edits excluded;
        for (int index : c.edited) excluded.Text(index, L"New");
        // The save must not be skipped as empty even though none of its edits may be written: the
        // exclusions alone are work to do.
        ASSERT_EQ(Write(path, excluded, c.exclusions), 0);
        const rapidjson::Document after = ReadBack(path);
        for (const char* tag : c.gone) EXPECT_EQ(Tag(after, tag), "<missing>") << tag;
        // Everything else as it was; only the file's own facts may differ.
        for (const auto& member : before.GetObject()) {
            // The tag names carry their group as a prefix, and rfind with position 0 matches only
            // at the start of the name. These two groups hold such things as size and modification
            // time, which change with every rewrite.
            const std::string name = member.name.GetString();
            if (name.rfind("System:", 0) == 0 || name.rfind("File:", 0) == 0) continue;
            if (std::find(c.gone.begin(), c.gone.end(), name) != c.gone.end()) continue;
            // HasMember comes first because rapidjson's operator[] asserts on a name that is not
            // there. The walk goes over the tags of the earlier state, so it catches lost and
            // changed tags but not newly added ones.
            EXPECT_TRUE(after.HasMember(member.name) && after[member.name] == member.value) << name;
        }
        EXPECT_EQ(Tag(after, "XMP-dc:Title"), "Title");
        EXPECT_EQ(Tag(after, "IPTC:Keywords"), "sea");
        // The next case begins with a newly made photo.jpg, without tags or exclusions carried
        // over from this one.
        std::remove(path.c_str());
    }
    ExpectNothingOfOursLeft();
}

// IPTC and XMP hold both the date and the texts, so a save that changes only the time has to carry
// the city and keywords over rather than drop them.
TEST_F(MetadataWriter, CaptureTimeAloneKeepsIptcAndXmp) {
    const std::string path = MakeImage("photo.tif");
    Edits text;
    text.Text(MODIFY_CITY, L"Rome").Text(MODIFY_KEYWORDS, L"sea");
    ASSERT_EQ(Write(path, text), 0);

    Edits time;
    // A negative offset lies west of UTC: -300 minutes must read back as -05:00.
    time.CaptureTime(1999, 12, 31, 23, 59, 58, -300);
    std::vector<std::pair<int, int>> steps;
    ASSERT_EQ(Write(path, time, 0, false, [&](int s, int t) { steps.emplace_back(s, t); }), 0);
    // The callback gets the step and the total, counts up from 1, and is not called for the last
    // step: 3 of 4 is the final report. The total depends on the save; the one in
    // EmptyTextRemovesTheField reports up to 5 of 6.
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}}));
    const rapidjson::Document doc = ReadBack(path);
    EXPECT_EQ(Tag(doc, "ExifIFD:DateTimeOriginal"), "1999:12:31 23:59:58");
    EXPECT_EQ(Tag(doc, "IPTC:TimeCreated"), "23:59:58-05:00");
    EXPECT_EQ(Tag(doc, "IPTC:City"), "Rome");
    EXPECT_EQ(Tag(doc, "XMP-photoshop:City"), "Rome");
    EXPECT_EQ(Tag(doc, "XMP-dc:Subject"), "sea");
}

// Agencies and scanners often leave the capture date in IPTC alone: a shift moves that
// date, never the file's time.
TEST_F(MetadataWriter, AShiftMovesACaptureTimeThatOnlyIptcHolds) {
    for (const char* name : {"photo.jpg", "photo.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = MakeImage(name);
        // The date is set with the tool directly, because a capture time edit through the writer
        // would fill EXIF and XMP as well and the file would no longer hold it in IPTC alone.
        ASSERT_TRUE(RunTool({"-overwrite_original", "-IPTC:DateCreated=2004:02:26", "-IPTC:TimeCreated=10:00:00+01:00",
                             path.c_str()}));
        // The shift is in minutes: 10:00 plus 90 gives 11:30, with the date and the +01:00 zone
        // unchanged. The shifted moment is then also written to EXIF and XMP, which had none
        // before.
        ASSERT_EQ(ShiftAsRead(path, 90), 0);
        const rapidjson::Document doc = ReadBack(path);
        EXPECT_EQ(Tag(doc, "IPTC:DateCreated"), "2004:02:26");
        EXPECT_EQ(Tag(doc, "IPTC:TimeCreated"), "11:30:00+01:00");
        EXPECT_EQ(Tag(doc, "ExifIFD:DateTimeOriginal"), "2004:02:26 11:30:00");
        EXPECT_EQ(Tag(doc, "XMP-photoshop:DateCreated"), "2004:02:26 11:30:00+01:00");
    }
}

// The camera writes the moment of capture also as the creation date; a correction of the
// capture time moves that date where it equals the capture time, and touches nothing else.
TEST_F(MetadataWriter, AShiftMovesAnEqualCreationDate) {
    // The capture time is 01:15 and the shift 90 minutes, so an equal creation date goes to 02:45,
    // while one only five minutes earlier stays at 01:10. On this date Central European clocks
    // skip from 02:00 to 03:00; the expected 02:45+01:00 shows that the shift is plain addition at
    // the stored offset, with no daylight saving rule applied.
    struct Case {
        const char* what;
        const char* createDate;  // EXIF and XMP
        const char* exifAfter;
        const char* xmpAfter;
    } cases[] = {
        {"equal to the capture time", "2023:03:26 01:15:00", "2023:03:26 02:45:00", "2023:03:26 02:45:00+01:00"},
        {"another time", "2023:03:26 01:10:00", "2023:03:26 01:10:00", "2023:03:26 01:10:00+01:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = MakeImage("photo.jpg");
        const std::string exifCreate = std::string("-EXIF:CreateDate=") + c.createDate;
        // XMP carries the zone inside the value, whereas EXIF keeps it in OffsetTimeDigitized, so
        // the same moment is written in two shapes and both have to be recognised as equal.
        const std::string xmpCreate = std::string("-XMP-xmp:CreateDate=") + c.createDate + "+01:00";
        // ModifyDate, Make, Artist and the title are there as witnesses: the comparison below
        // fails if the shift touches them.
        ASSERT_TRUE(RunTool({"-overwrite_original", "-EXIF:DateTimeOriginal=2023:03:26 01:15:00",
                             "-EXIF:OffsetTimeOriginal=+01:00", exifCreate.c_str(), "-EXIF:OffsetTimeDigitized=+01:00",
                             xmpCreate.c_str(), "-EXIF:ModifyDate=2023:03:27 09:00:00", "-EXIF:Make=Camera",
                             "-EXIF:Artist=Ann", "-XMP-dc:Title=Title", path.c_str()}));
        const rapidjson::Document before = ReadBack(path);
        ASSERT_EQ(ShiftAsRead(path, 90), 0);
        const rapidjson::Document after = ReadBack(path);
        EXPECT_EQ(Tag(after, "ExifIFD:DateTimeOriginal"), "2023:03:26 02:45:00");
        EXPECT_EQ(Tag(after, "ExifIFD:CreateDate"), c.exifAfter);
        EXPECT_EQ(Tag(after, "XMP-xmp:CreateDate"), c.xmpAfter);
        // CreateDate is skipped below in both cases, also where it must not move, because its
        // exact value has already been checked just above.
        const std::set<std::string> moved = {"ExifIFD:DateTimeOriginal", "ExifIFD:CreateDate", "XMP-xmp:CreateDate"};
        for (const auto& member : before.GetObject()) {
            const std::string name = member.name.GetString();
            const std::string group = name.substr(0, name.find(':'));
            // The file's own facts, and what ExifTool derives from the dates.
            if (moved.count(name) || group == "System" || group == "File" || group == "ExifTool" ||
                group == "Composite" || name == "SourceFile")
                continue;
            // Tag gives "<missing>" for an absent tag, so a tag lost in the shift fails here just
            // like a changed one.
            EXPECT_EQ(Tag(after, name.c_str()), Tag(before, name.c_str())) << name;
        }
        std::remove(path.c_str());
    }
    ExpectNothingOfOursLeft();
}

// An enabled edit with empty text means removal, which differs from having no edit at all: the
// headline goes, and the comment, which the second save does not mention, stays.
TEST_F(MetadataWriter, EmptyTextRemovesTheField) {
    const std::string path = MakeImage("photo.png");
    Edits set;
    set.Text(MODIFY_HEADLINE, L"Headline").Text(MODIFY_COMMENT, L"Note");
    ASSERT_EQ(Write(path, set), 0);
    Edits remove;
    remove.Text(MODIFY_HEADLINE, L"");
    std::vector<std::pair<int, int>> steps;
    ASSERT_EQ(Write(path, remove, 0, true, [&](int s, int t) { steps.emplace_back(s, t); }), 0);
    // Again the reports stop one short of the total.
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}}));
    const rapidjson::Document doc = ReadBack(path);
    EXPECT_EQ(Tag(doc, "IPTC:Headline"), "<missing>");
    EXPECT_EQ(Tag(doc, "XMP-photoshop:Headline"), "<missing>");
    EXPECT_EQ(Tag(doc, "ExifIFD:UserComment"), "Note");
}

TEST_F(MetadataWriter, NothingToDoAndMissingFile) {
    const std::string path = MakeImage("photo.jpg");
    const std::string before = ReadFile(path);
    Edits none;
    none.Text(MODIFY_TITLE, L"x");
    // The item stays in the set but is switched off, which has to count as no edit. The save then
    // succeeds without rewriting the file, as the byte comparison shows.
    none.items[MODIFY_TITLE]->enabled = false;
    EXPECT_EQ(Write(path, none), 0);
    EXPECT_EQ(ReadFile(path), before);
    Edits title;
    title.Text(MODIFY_TITLE, L"x");
    // A missing file has an error code of its own, distinct from the ERR_WRITE_METADATA given when
    // the tool refuses a file.
    EXPECT_EQ(Write(dir_ + "/missing.jpg", title), ERR_FILE_ACCESS);
}

// The save goes through the link, and it is the file behind it that must change. Putting a new
// file at the link's own path would turn the link into a plain file and leave photo.jpg with its
// old tags.
TEST_F(MetadataWriter, ReplacementKeepsPermissionsAndLinks) {
    const std::string path = MakeImage("photo.jpg");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const std::string link = dir_ + "/link.jpg";
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    Edits title;
    title.Text(MODIFY_TITLE, L"Linked");
    ASSERT_EQ(Write(link, title), 0);
    struct stat st;
    // lstat looks at the link itself, while the stat below follows to the file; with stat here the
    // check could not tell a link from a plain file.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask strips the file type bits from st_mode, leaving the permission bits to compare with
    // 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Tag(ReadBack(path), "XMP-dc:Title"), "Linked");
}

TEST_F(MetadataWriter, FailedWriteLeavesTheOriginalByteIdentical) {
    // A file ExifTool refuses: the first call fails.
    const std::string bad = dir_ + "/bad.jpg";
    // The length is four bytes plus the seven letters of "garbage", 11 in all. The temporary
    // stream closes at the end of the statement, so the bytes are on disk before the first Write.
    std::ofstream(bad, std::ios::binary) << std::string("\xff\xd8\xff\xe0garbage", 11);
    Edits title;
    title.Text(MODIFY_TITLE, L"x");
    // Both ways of working, with and without a temporary copy, must leave the file as it was.
    for (bool temp_copy : {true, false}) {
        EXPECT_EQ(Write(bad, title, 0, temp_copy), ERR_WRITE_METADATA);
        EXPECT_EQ(ReadFile(bad), std::string("\xff\xd8\xff\xe0garbage", 11));
    }
    EXPECT_EQ(Listing(), std::vector<std::string>{"bad.jpg"});
    ExpectNothingOfOursLeft();
}

TEST_F(MetadataWriter, SecondCallFailingNeverHalfAppliesTheFirst) {
    // A tool whose first call changes the file and whose second call fails.
    ExifTool::Shutdown();
    // The parity of n decides the answer: on an even count the script appends to the file named by
    // $last and reports an update, on an odd one it prints an error. Either way it ends with the
    // {ready} line, which is how ExifTool marks the end of an answer in stay-open mode, so the
    // driver sees a refusal and not a hang.
    const std::string tool = MakeFakeTool(
        "if [ $((n % 2)) = 0 ]; then printf changed >> \"$last\"; echo '    1 image files updated';\n"
        "      else echo 'Warning: first'; echo 'Error: refused'; fi; echo \"{ready$n}\"");
    // The variable is needed only while the tool is being started and is removed straight after,
    // so that a later start does not pick up the fake tool. The running tool had to be shut down
    // first for Start to launch this one.
    setenv("LUMIVUE_EXIFTOOL", tool.c_str(), 1);
    ASSERT_TRUE(ExifTool::Start());
    unsetenv("LUMIVUE_EXIFTOOL");

    const std::string path = MakeImage("photo.jpg");
    // The check compares raw bytes, since the fake tool cannot read tags back; an appended
    // "changed" would show at once.
    const std::string before = ReadFile(path);
    Edits title;
    title.Text(MODIFY_TITLE, L"x");
    for (bool temp_copy : {true, false}) {
        EXPECT_EQ(Write(path, title, 0, temp_copy), ERR_WRITE_METADATA);
        EXPECT_EQ(ReadFile(path), before);
    }
    EXPECT_EQ(Listing(), (std::vector<std::string>{"photo.jpg"}));
    ExpectNothingOfOursLeft();
}

TEST_F(MetadataWriter, FileNameWithLineFeedAndLeadingDash) {
    // ExifTool's stay-open mode takes one argument per line, so passed on unescaped this name
    // would fall apart into an Artist assignment and an early -execute. It has to arrive as one
    // file name.
    const std::string name = "-EXIF:Artist=hacked\n-execute\n.jpg";
    const std::string path = MakeImage(name);
    Edits edits;
    // The title and description carry the same trouble in their values. "#[CSTR]" is the prefix
    // with which ExifTool's argument files announce an escaped string, so text that happens to
    // begin with it must be kept literally. The line feed becomes a space in the title but a CR LF
    // in the description.
    edits.Text(MODIFY_TITLE, L"Safe\n-EXIF:Artist=also hacked").Text(MODIFY_DESCRIPTION, L"#[CSTR]x\ny");
    ASSERT_EQ(Write(path, edits), 0);
    rapidjson::Document doc = ReadBack(path);
    EXPECT_EQ(Tag(doc, "XMP-dc:Title"), "Safe -EXIF:Artist=also hacked");
    EXPECT_EQ(Tag(doc, "XMP-dc:Description"), "#[CSTR]x\r\ny");
    // An Artist tag here would mean that a line of the name or of the title had been taken as an
    // argument.
    EXPECT_EQ(Tag(doc, "IFD0:Artist"), "<missing>");

    // The same name given relative to the current folder.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    // Only a relative name really starts with the dash; with the folder in front, as above, it
    // does not. The current folder belongs to the whole process, so the results are kept in
    // variables and checked after changing back: an ASSERT that returned in between would leave
    // later tests in the wrong folder.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    std::string json;
    const char* tags[] = {"XMP-dc:Title"};
    const bool queried = QueryTagsJson(Wide(name).c_str(), tags, 1, json);
    MakeImage("-other.jpg");
    const char* copy_title[] = {"-XMP-dc:Title"};
    const bool copied = CopyTagsWithExifTool(Wide(name).c_str(), L"-other.jpg", copy_title, 1);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_TRUE(queried);
    EXPECT_NE(json.find("\"Title\": \"Safe -EXIF:Artist=also hacked\""), std::string::npos) << json;
    EXPECT_TRUE(copied);
    EXPECT_EQ(Tag(ReadBack(dir_ + "/-other.jpg"), "XMP-dc:Title"), "Safe -EXIF:Artist=also hacked");
    // The source is checked once more, as the relative query and copy passed its name to the tool
    // again.
    EXPECT_EQ(Tag(ReadBack(path), "IFD0:Artist"), "<missing>");
}

TEST_F(MetadataWriter, CopyTagsKeepsABackupThatWasNotOurs) {
    const std::string source = MakeImage("source.jpg");
    const std::string target = MakeImage("target.tif");
    Edits edits;
    edits.Text(MODIFY_TITLE, L"Copied").Text(MODIFY_CITY, L"Oslo");
    ASSERT_EQ(Write(source, edits), 0);
    // This is the name ExifTool itself gives to its backups, so a file already there must be
    // neither overwritten nor cleaned up as if the copy had made it.
    const std::string users_backup = target + "_original";
    std::ofstream(users_backup) << "the user's own file";

    // Null and empty entries are passed over; if they were not, an empty argument could reach the
    // tool. The count covers all three entries.
    const char* only_title[] = {"-XMP-dc:Title", nullptr, ""};
    ASSERT_TRUE(CopyTagsWithExifTool(Wide(source).c_str(), Wide(target).c_str(), only_title, 3));
    rapidjson::Document doc = ReadBack(target);
    EXPECT_EQ(Tag(doc, "XMP-dc:Title"), "Copied");
    // The city exists in the source, so its absence shows that the copy was limited to the tag
    // asked for.
    EXPECT_EQ(Tag(doc, "XMP-photoshop:City"), "<missing>");
    EXPECT_EQ(ReadFile(users_backup), "the user's own file");

    ASSERT_TRUE(CopyTagsWithExifTool(Wide(source).c_str(), Wide(target).c_str(), nullptr, 0));  // "-all"
    EXPECT_EQ(Tag(ReadBack(target), "IPTC:City"), "Oslo");  // ExifTool's preferred group

    // A failed copy leaves the target and the user's file alone.
    const std::string bad = dir_ + "/bad.jpg";
    std::ofstream(bad, std::ios::binary) << std::string("\xff\xd8\xff\xe0garbage", 11);
    std::ofstream(bad + "_original") << "another user file";
    // The source is good and the target unreadable, so the failure comes from the tool and not
    // from the checks on the arguments.
    EXPECT_FALSE(CopyTagsWithExifTool(Wide(source).c_str(), Wide(bad).c_str(), nullptr, 0));
    EXPECT_EQ(ReadFile(bad), std::string("\xff\xd8\xff\xe0garbage", 11));
    EXPECT_EQ(ReadFile(bad + "_original"), "another user file");
    EXPECT_EQ(ReadFile(users_backup), "the user's own file");

    // A null source and a source that does not exist are both reported as false.
    EXPECT_FALSE(CopyTagsWithExifTool(nullptr, Wide(target).c_str(), nullptr, 0));
    EXPECT_FALSE(CopyTagsWithExifTool(Wide(dir_ + "/none.jpg").c_str(), Wide(target).c_str(), nullptr, 0));
}

// A link to a device under a photo's name, which ExifTool would read for ever: the
// readers and writers refuse it up front, and a request that reaches the tool all the
// same fails at the answer limit, after which the next request gets a new tool.
TEST_F(MetadataWriter, DeviceUnderAPhotoNameFailsWithinTheAnswerLimit) {
    constexpr int kLimitMs = 3000;
    ExifTool::Shutdown();
    ExifToolSettings settings;
    settings.answer_limit_ms = kLimitMs;
    // The settings are changed while no tool is running, between Shutdown and Start, so the new
    // tool works under the short limit from its first request.
    ExifTool::UseSettings(settings);
    // The destructor puts the default settings back even when an ASSERT leaves the test early, so
    // the short limit does not reach other tests.
    struct Restore {
        ~Restore() { ExifTool::UseSettings(ExifToolSettings()); }
    } restore;
    ASSERT_TRUE(ExifTool::Start());

    const std::string device = dir_ + "/zero.jpg";
    ASSERT_EQ(symlink("/dev/zero", device.c_str()), 0);
    const std::string good = MakeImage("photo.jpg");
    Edits title;
    title.Text(MODIFY_TITLE, L"Kept");
    ASSERT_EQ(Write(good, title), 0);
    const char* tags[] = {"XMP-dc:Title"};

    // The call's result and its time, in milliseconds; a call still running after a
    // minute fails the test and is released by shutting the driver down.
    const auto timed = [](auto call) {
        const auto t0 = std::chrono::steady_clock::now();
        auto result = std::async(std::launch::async, call);
        if (result.wait_for(std::chrono::minutes(1)) == std::future_status::timeout) {
            ADD_FAILURE() << "no answer within a minute";
            ExifTool::Shutdown();
        }
        const auto value = result.get();
        return std::make_pair(value, std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - t0).count());
    };
    // This proves two things at once: that the tool answers again, and that the good photo still
    // has its title, also after being the target of a refused copy.
    const auto good_file_answers = [&] {
        std::string json;
        return QueryTagsJson(Wide(good).c_str(), tags, 1, json) && json.find("\"Kept\"") != std::string::npos;
    };

    // Refused before anything reaches the tool.
    const auto query = timed([&] {
        std::string json;
        return QueryTagsJson(Wide(device).c_str(), tags, 1, json);
    });
    EXPECT_FALSE(query.first);
    const auto write = timed([&] { return Write(device, title); });
    EXPECT_EQ(write.first, ERR_FILE_ACCESS);
    const auto copy = timed([&] { return CopyTagsWithExifTool(Wide(device).c_str(), Wide(good).c_str(), nullptr, 0); });
    EXPECT_FALSE(copy.first);
    // Staying under the answer limit shows that the refusal came from the check on the path and
    // not from a request that ran out of time.
    for (const auto& [what, ms] : {std::make_pair("query", query.second), std::make_pair("write", write.second),
                                   std::make_pair("copy", copy.second)})
        EXPECT_LT(ms, kLimitMs) << what;

    // Handed to the tool all the same: the read ends at the limit (ExifTool refuses the
    // write sooner), and each fails.
    const struct {
        std::vector<std::string> args;
        bool read_for_ever;
    } requests[] = {{{"-j", "-G0", device}, true}, {{"-overwrite_original", "-XMP-dc:Title=x", device}, false}};
    for (const auto& request : requests) {
        SCOPED_TRACE(request.args[0]);
        const auto sent = timed([&] {
            std::vector<const char*> args;
            // The pointers refer to strings in requests, which outlives the call because timed
            // waits for its result.
            for (const std::string& a : request.args) args.push_back(a.c_str());
            return ExecuteExifTool(static_cast<int>(args.size()), args.data(), nullptr);
        });
        EXPECT_FALSE(sent.first);
        if (request.read_for_ever) {
            // The 100 ms allow for small differences between the two clock readings; a much
            // earlier return would mean that the limit was not what ended the read.
            EXPECT_GE(sent.second, kLimitMs - 100);
        }
        // The upper bound, 18 seconds in all, leaves room for stopping the stuck tool on a slow
        // machine.
        EXPECT_LT(sent.second, kLimitMs + 15000);
        // Run after each failed request, so a tool left unusable by the first one is not mistaken
        // for a fault of the second.
        EXPECT_TRUE(good_file_answers());
    }
}

// The macro builds a class name from both of its arguments, so a test may share its name with the
// function it calls.
TEST_F(MetadataWriter, QueryTagsJson) {
    const std::string path = MakeImage("photo.jpg");
    Edits edits;
    edits.Text(MODIFY_KEYWORDS, L"b, a").Text(MODIFY_TITLE, L"T");
    ASSERT_EQ(Write(path, edits), 0);

    std::string json;
    // Blank and null entries stand between real ones, so stopping at the first blank would lose
    // the title.
    const char* tags[] = {"XMP-dc:Subject", "", nullptr, "XMP-dc:Title"};
    ASSERT_TRUE(QueryTagsJson(Wide(path).c_str(), tags, 4, json));
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    ASSERT_TRUE(doc.IsObject()) << json;  // the one object, not an array
    // The keys come without their group, and a list arrives as one string joined with a comma and
    // a space, not as a JSON array. The order is that of the sorted keywords: "b, a" was stored as
    // a, b.
    EXPECT_STREQ(doc["Subject"].GetString(), "a, b");
    EXPECT_STREQ(doc["Title"].GetString(), "T");

    // The marker text shows that a failed query does not touch the caller's string.
    json = "kept";
    // A list with nothing but blanks counts as no tags and fails; it must not turn into a query
    // for all tags.
    const char* empty[] = {"", nullptr};
    EXPECT_FALSE(QueryTagsJson(Wide(path).c_str(), empty, 2, json));
    EXPECT_FALSE(QueryTagsJson(Wide(dir_ + "/none.jpg").c_str(), tags, 4, json));
    EXPECT_FALSE(QueryTagsJson(Wide(path).c_str(), nullptr, 0, json));
    EXPECT_EQ(json, "kept");
}

}  // namespace
