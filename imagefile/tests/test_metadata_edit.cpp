/*
 * Checks a set of twelve metadata edits: one capture time item in slot 0 and eleven text items
 * after it. The first tests cover the set as a whole: how it is created, when an item counts as
 * active, how one set is assigned to another, and how it goes to XML and back. The next ones feed
 * good and bad capture time elements to the reader. The last ones apply a change to a
 * METADATA_CAPTIME and compare the printed wall clock and the UTC file time, or check that a
 * refused change left the value as it was.
 */
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>

#include "imagefile/metadata_edit.h"
#include "platform/base/file_time.h"
#include "zone_fixture.h"

using namespace ImageFile;

namespace {

// Owns one edit set for the test's life.
struct EditSet {
    EditSet() { CreateMetadataModifyItems(items); }
    ~EditSet() { DeleteMetadataModifyItems(items); }
    // The cast is unchecked, so the index must be that of a text slot, 1 to 11. Slot 0 holds the
    // capture time item, which is another class and has its own accessor.
    MetadataModifyString& Text(int index) { return *static_cast<MetadataModifyString*>(items[index]); }
    MetadataModifyCapTime& CapTime() { return *static_cast<MetadataModifyCapTime*>(items[0]); }
    MetadataModifyItems items{};
};

// Stream printing leaves out indentation and line breaks, so a test can compare the whole element
// with one exact string.
std::string Print(const TiXmlNode& node) {
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    node.Accept(&printer);
    return printer.Str();
}

struct XmlDoc {
    explicit XmlDoc(const std::string& text) { doc.Parse(text.c_str()); }
    // The element belongs to doc, so the pointer is good only while this XmlDoc lives. It is null
    // when the text held no element.
    const TiXmlElement* Root() const { return doc.RootElement(); }
    TiXmlDocument doc;
};

TEST(MetadataEditSetTest, TwelveItemsInFixedOrder) {
    EditSet set;
    const char* names[] = {"capTime", "creators", "copyright", "title", "headline", "description",
                           "imageCountry", "imageState", "imageCity", "imageLocation", "keywords",
                           "comment"};
    // Kind 3 is the capture time item, 1 the creators list, 2 the keywords and 0 a plain text
    // field. The three arrays run in slot order, so a new or moved slot has to be entered at the
    // same position in each of them.
    const int kinds[] = {3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0};
    const bool multiLine[] = {false, false, true, false, true, true, false, false, false, false, false, true};
    for (int i = 0; i < MODIFY_ITEM_COUNT; ++i) {
        EXPECT_STREQ(kMetadataModifyItemNames[i], names[i]);
        // An assertion that ends the test, because the lines after it dereference the slot.
        ASSERT_NE(set.items[i], nullptr);
        EXPECT_EQ(set.items[i]->GetKind(), kinds[i]) << i;
        EXPECT_FALSE(set.items[i]->enabled) << i;
        EXPECT_FALSE(set.items[i]->IsActive()) << i;
        // The capture time item has no text value, so the cast made by Text() would be wrong for
        // it.
        if (i == 0) continue;
        auto& item = set.Text(i);
        EXPECT_EQ(static_cast<MetadataItemString&>(*item.value).multiLine, multiLine[i]) << i;
    }
    EXPECT_NE(dynamic_cast<MetadataItemStringList*>(set.Text(MODIFY_CREATORS).value.get()), nullptr);
    EXPECT_NE(dynamic_cast<MetadataItemKeywords*>(set.Text(MODIFY_KEYWORDS).value.get()), nullptr);
    // EditSet's destructor deletes the same slots again when the test ends. That works only
    // because the first delete leaves null in each slot, which the loop below checks.
    DeleteMetadataModifyItems(set.items);
    for (MetadataModifyItem* item : set.items) EXPECT_EQ(item, nullptr);
}

// An item is active when it is enabled and also has something to do: a text that is not empty, or
// the wish to delete the field. Enabled alone with an empty text is not an edit, and a delete mark
// on a disabled item does nothing.
TEST(MetadataEditSetTest, ActiveNeedsEnabledAndAValue) {
    EditSet set;
    auto& title = set.Text(MODIFY_TITLE);
    title.enabled = true;
    EXPECT_FALSE(title.IsActive());
    title.value->SetText(L"Sunset");
    EXPECT_TRUE(title.IsActive());
    title.value->SetText(L"");
    title.deleteField = true;
    EXPECT_TRUE(title.IsActive());
    title.enabled = false;
    EXPECT_FALSE(title.IsActive());
    // Title still carries its delete mark here but is disabled, so it does not count as a text
    // edit.
    EXPECT_FALSE(HasActiveTextEdit(set.items));
    set.CapTime().enabled = true;
    set.CapTime().change.flags = CAPTIME_SET_ZONE;
    EXPECT_TRUE(set.CapTime().IsActive());
    // The capture time edit is active at this point, yet the answer stays false: only the text
    // slots are asked.
    EXPECT_FALSE(HasActiveTextEdit(set.items));
    set.Text(MODIFY_COMMENT).enabled = true;
    set.Text(MODIFY_COMMENT).deleteField = true;
    EXPECT_TRUE(HasActiveTextEdit(set.items));
}

TEST(MetadataEditSetTest, EmptySetWritesNothing) {
    EditSet set;
    // Text without the enabled mark must not reach the XML, so root stays without children.
    set.Text(MODIFY_TITLE).value->SetText(L"not enabled");
    TiXmlElement root("metadata");
    WriteMetadataModifyItemsXml(set.items, &root);
    EXPECT_EQ(root.FirstChild(), nullptr);
    EditSet read;
    // The slot is filled beforehand to show that reading replaces the whole set. A field with no
    // element in the XML ends up disabled and with empty text, not with what it held before.
    read.Text(MODIFY_CITY).enabled = true;
    read.Text(MODIFY_CITY).value->SetText(L"stale");
    ReadMetadataModifyItemsXml(read.items, &root);
    for (MetadataModifyItem* item : read.items) EXPECT_FALSE(item->enabled);
    EXPECT_EQ(read.Text(MODIFY_CITY).value->text, L"");
}

TEST(MetadataEditSetTest, XmlRoundTrip) {
    EditSet set;
    auto enable = [&](int index, const wchar_t* text) {
        set.Text(index).enabled = true;
        set.Text(index).value->SetText(text);
    };
    // The semicolon separates two names, while the line break falls inside a single-line field and
    // turns into a blank. The result is "Ann Smith, Bob Carl", two creators and not three.
    enable(MODIFY_CREATORS, L"Ann Smith;Bob\nCarl");
    enable(MODIFY_COPYRIGHT, L"\u00A9 2024 Ann\nAll rights reserved");
    set.Text(MODIFY_TITLE).enabled = true;
    set.Text(MODIFY_TITLE).deleteField = true;
    enable(MODIFY_CITY, L"M\u00FCnchen");
    // Keywords are sorted without regard to case and with digits compared as numbers, so Apple2
    // comes before apple10 and tree comes last.
    enable(MODIFY_KEYWORDS, L"tree, Apple2, apple10");
    set.CapTime().enabled = true;
    CapTimeModify& change = set.CapTime().change;
    // The three flags are the bits 1, 2 and 4, which is why 7 is expected after reading back.
    change.flags = CAPTIME_SET_DATE | CAPTIME_CHANGE_TIME | CAPTIME_SET_ZONE;
    change.setTime = true;
    change.dateTime.wYear = 2024;
    change.dateTime.wMonth = 5;
    change.dateTime.wDay = 7;
    change.dateTime.wHour = 13;
    change.dateTime.wMinute = 4;
    change.dateTime.wSecond = 5;
    change.dateTime.wMilliseconds = 600;  // not stored
    change.zone = -330;

    TiXmlElement root("metadata");
    WriteMetadataModifyItemsXml(set.items, &root);
    // Time is stored as seconds since midnight: 13 * 3600 + 4 * 60 + 5 = 47045. Inactive fields
    // get no element at all, whereas the title marked for deletion gets an empty one; the reader
    // relies on that difference.
    EXPECT_EQ(Print(root),
              "<metadata><capTime><date>2024-05-07</date><time>47045</time><timeZone>-330</timeZone>"
              "</capTime><creators>Ann Smith, Bob Carl</creators><copyright>\xC2\xA9 2024 Ann&#x0D;&#x0A;"
              "All rights reserved</copyright><title /><imageCity>M\xC3\xBCnchen</imageCity>"
              "<keywords>Apple2, apple10, tree</keywords></metadata>");

    // Through text and back, as a preset file would go.
    XmlDoc xml(Print(root));
    EditSet read;
    ReadMetadataModifyItemsXml(read.items, xml.Root());
    for (int i = 0; i < MODIFY_ITEM_COUNT; ++i) {
        // Compared with IsActive() and not with enabled, since only active items are written and
        // reading enables just the fields it finds.
        EXPECT_EQ(read.items[i]->enabled, set.items[i]->IsActive()) << i;
        if (i == 0) continue;
        EXPECT_EQ(read.Text(i).value->text, set.Text(i).value->text) << i;
        EXPECT_EQ(read.Text(i).deleteField, set.Text(i).deleteField) << i;
    }
    const CapTimeModify& back = read.CapTime().change;
    EXPECT_EQ(back.flags, 7);
    EXPECT_TRUE(back.setTime);
    EXPECT_EQ(back.dateTime.wYear, 2024);
    EXPECT_EQ(back.dateTime.wMonth, 5);
    EXPECT_EQ(back.dateTime.wDay, 7);
    EXPECT_EQ(back.dateTime.wHour, 13);
    EXPECT_EQ(back.dateTime.wMinute, 4);
    EXPECT_EQ(back.dateTime.wSecond, 5);
    EXPECT_EQ(back.dateTime.wMilliseconds, 0);
    EXPECT_EQ(back.zone, -330);
}

TEST(MetadataEditSetTest, TextElementRules) {
    // Covers the ways an element can carry no usable text: empty, blanks only, or a child element
    // in place of text. All three read as an enabled request to delete the field. Of the keywords
    // "b, A, a" two differ only in case, so one is dropped and "a, b" remains.
    XmlDoc xml("<m><title/><headline>one&#x0A;two</headline><keywords>b, A, a</keywords>"
               "<creators>  </creators><comment><x/></comment></m>");
    EditSet set;
    ReadMetadataModifyItemsXml(set.items, xml.Root());
    EXPECT_TRUE(set.Text(MODIFY_TITLE).enabled);  // empty element: remove the title
    EXPECT_TRUE(set.Text(MODIFY_TITLE).deleteField);
    EXPECT_TRUE(set.Text(MODIFY_TITLE).IsActive());
    EXPECT_EQ(set.Text(MODIFY_HEADLINE).value->text, L"one\r\ntwo");
    EXPECT_FALSE(set.Text(MODIFY_HEADLINE).deleteField);
    EXPECT_EQ(set.Text(MODIFY_KEYWORDS).value->text, L"a, b");
    EXPECT_TRUE(set.Text(MODIFY_CREATORS).deleteField);  // blanks normalise to nothing
    EXPECT_TRUE(set.Text(MODIFY_COMMENT).deleteField);   // no text child
    EXPECT_FALSE(set.Text(MODIFY_CITY).enabled);
    // A null element is reported as a failure, so a caller can pass on the result of a lookup that
    // found nothing.
    EXPECT_FALSE(set.Text(MODIFY_CITY).FromXml(nullptr));
}

TEST(MetadataEditSetTest, AssignCopiesEverySlot) {
    EditSet source, target;
    source.Text(MODIFY_DESCRIPTION).enabled = true;
    source.Text(MODIFY_DESCRIPTION).value->SetText(L"a\nb");
    source.Text(MODIFY_STATE).enabled = true;
    source.Text(MODIFY_STATE).deleteField = true;
    source.CapTime().enabled = true;
    source.CapTime().change.flags = CAPTIME_CHANGE_TIME;
    source.CapTime().change.shift = -90;
    // Title is enabled in the target but untouched in the source. After the assignment it must be
    // disabled and empty, because the inactive slots are copied as well as the active ones.
    target.Text(MODIFY_TITLE).enabled = true;
    target.Text(MODIFY_TITLE).value->SetText(L"old");
    AssignMetadataModifyItems(target.items, source.items);
    EXPECT_TRUE(target.Text(MODIFY_DESCRIPTION).value->Equals(*source.Text(MODIFY_DESCRIPTION).value));
    EXPECT_TRUE(target.Text(MODIFY_STATE).deleteField);
    EXPECT_FALSE(target.Text(MODIFY_TITLE).enabled);
    EXPECT_EQ(target.Text(MODIFY_TITLE).value->text, L"");
    EXPECT_EQ(target.CapTime().change.shift, -90);
    EXPECT_TRUE(target.CapTime().IsActive());
    // Items of another class are left alone.
    target.items[MODIFY_TITLE]->Assign(*source.items[MODIFY_CAPTIME]);
    // The capture time item passed in is enabled, so title would be enabled now if Assign had
    // copied even the common part of an item of another class.
    EXPECT_FALSE(target.Text(MODIFY_TITLE).enabled);
}

TEST(CapTimeModifyXmlTest, ReadRules) {
    // Each row gives the XML, the return value and the fields expected after reading. A failed
    // read leaves no flags and no values behind. A date is parsed only when its text is ten
    // characters long: "2024-2-9" is ignored without an error, while "2024-2-2-2" has the length
    // but not the form and fails. Where time and timeShift both appear, the time wins and the
    // shift stays 0. An empty timeShift or timeZone still sets its flag, with the value 0.
    struct Case {
        const char* xml;
        bool ok;
        int flags;
        bool setTime;
        int year;
        int hour;
        int shift;
        int zone;
    } cases[] = {
        {"<capTime><date>2024-02-29</date></capTime>", true, 1, false, 2024, 0, 0, 0},
        {"<capTime><date>2024-2-9</date></capTime>", true, 0, false, 0, 0, 0, 0},  // 8 chars: ignored
        {"<capTime><date>1799-12-31</date></capTime>", false, 0, false, 0, 0, 0, 0},
        {"<capTime><date>2023-02-29</date></capTime>", false, 0, false, 0, 0, 0, 0},
        {"<capTime><date>2024-02290</date></capTime>", false, 0, false, 0, 0, 0, 0},
        {"<capTime><date>2024-2-2-2</date></capTime>", false, 0, false, 0, 0, 0, 0},
        {"<capTime><date>2024/02/29</date></capTime>", false, 0, false, 0, 0, 0, 0},
        {"<capTime><time>3661</time></capTime>", true, 2, true, 0, 1, 0, 0},
        {"<capTime><time>0</time><timeShift>30</timeShift></capTime>", true, 2, true, 0, 0, 0, 0},  // midnight
        {"<capTime><time>86400</time></capTime>", false, 0, false, 0, 0, 0, 0},
        {"<capTime><time>86399</time><timeZone>60</timeZone></capTime>", true, 6, true, 0, 23, 0, 60},
        {"<capTime><timeShift>-1440</timeShift></capTime>", true, 2, false, 0, 0, -1440, 0},
        {"<capTime><timeShift>1441</timeShift></capTime>", false, 0, false, 0, 0, 0, 0},
        {"<capTime><timeShift/></capTime>", true, 2, false, 0, 0, 0, 0},
        {"<capTime><timeZone>841</timeZone></capTime>", false, 0, false, 0, 0, 0, 0},
        {"<capTime><timeZone>-720</timeZone></capTime>", true, 4, false, 0, 0, 0, -720},
        {"<capTime><timeZone/></capTime>", true, 4, false, 0, 0, 0, 0},
        {"<capTime/>", true, 0, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        XmlDoc xml(c.xml);
        CapTimeModify change;
        // A value no row expects, so a reader that left the old flags in place would be noticed
        // even on the rows where it fails or finds nothing.
        change.flags = 99;
        EXPECT_EQ(ReadCapTimeModifyXml(change, xml.Root()), c.ok) << c.xml;
        EXPECT_EQ(change.flags, c.flags) << c.xml;
        EXPECT_EQ(change.setTime, c.setTime) << c.xml;
        EXPECT_EQ(change.dateTime.wYear, c.year) << c.xml;
        EXPECT_EQ(change.dateTime.wHour, c.hour) << c.xml;
        EXPECT_EQ(change.shift, c.shift) << c.xml;
        EXPECT_EQ(change.zone, c.zone) << c.xml;
    }
    CapTimeModify change;
    EXPECT_FALSE(ReadCapTimeModifyXml(change, nullptr));
}

TEST(CapTimeModifyXmlTest, UnreadableElementLeavesTheItemDisabled) {
    // The bad zone spoils its own item only; the title that follows in the same parent is still
    // read.
    XmlDoc xml("<m><capTime><timeZone>841</timeZone></capTime><title>x</title></m>");
    EditSet set;
    ReadMetadataModifyItemsXml(set.items, xml.Root());
    EXPECT_FALSE(set.CapTime().enabled);
    EXPECT_EQ(set.CapTime().change.flags, 0);
    EXPECT_TRUE(set.Text(MODIFY_TITLE).enabled);
}

// A preset that sets the time to midnight keeps doing so after it was saved.
TEST(CapTimeModifyXmlTest, MidnightSurvivesTheRoundTrip) {
    MetadataModifyCapTime item;
    item.enabled = true;
    item.change.flags = CAPTIME_CHANGE_TIME;
    // All time fields are 0 at midnight, so setTime is the one thing that tells "set to 00:00:00"
    // from "shift by nothing". The XML keeps that difference by writing time 0 rather than leaving
    // the element out.
    item.change.setTime = true;  // 00:00:00
    std::unique_ptr<TiXmlElement> element(item.ToXml("capTime"));
    EXPECT_EQ(Print(*element), "<capTime><time>0</time></capTime>");
    MetadataModifyCapTime read;
    EXPECT_TRUE(read.FromXml(element.get()));
    EXPECT_EQ(read.change.flags, CAPTIME_CHANGE_TIME);
    EXPECT_TRUE(read.change.setTime);
    EXPECT_EQ(read.change.dateTime.wHour, 0);
    EXPECT_EQ(read.change.dateTime.wMinute, 0);
    EXPECT_EQ(read.change.dateTime.wSecond, 0);
    // A negative time is still no time at all.
    const XmlDoc negative("<capTime><time>-5</time></capTime>");
    // Reads into the item that still holds midnight from above. The call succeeds, but the item
    // must end up without a value, so the earlier time has to be cleared as well.
    EXPECT_TRUE(read.FromXml(negative.Root()));
    EXPECT_FALSE(read.HasValue());
}

// ---- applying a change ----

class ApplyCapTimeTest : public BerlinTimeZone {
protected:
    // Builds a consistent start value with seconds at 0: utc follows from local through the given
    // zone, or through the machine's zone when hasZone is false. Zones are minutes east of UTC, so
    // 10:00 with zone 120 gives 08:00 UTC. EXPECT is used since the ASSERT macros cannot stand in
    // a function that returns a value.
    static METADATA_CAPTIME Make(int y, int mo, int d, int h, int mi, bool hasZone, int zone) {
        METADATA_CAPTIME capTime{};
        capTime.local.wYear = static_cast<WORD>(y);
        capTime.local.wMonth = static_cast<WORD>(mo);
        capTime.local.wDay = static_cast<WORD>(d);
        capTime.local.wHour = static_cast<WORD>(h);
        capTime.local.wMinute = static_cast<WORD>(mi);
        capTime.hasZone = hasZone;
        capTime.zone = zone;
        uint64_t local = 0;
        EXPECT_TRUE(platform::SystemTimeToFileTime(capTime.local, local));
        if (hasZone) {
            capTime.utc = local - zone * platform::kFileTimeTicksPerMinute;
        } else {
            EXPECT_TRUE(platform::LocalToUtcFileTime(local, capTime.utc));
        }
        return capTime;
    }
};

TEST_F(ApplyCapTimeTest, Cases) {
    struct Case {
        const char* name;
        METADATA_CAPTIME start;
        CapTimeModify change;
        const char* expected;
        uint64_t utc;
    };
    // The date and time arguments default to 0 because they matter only to rows that set a date or
    // a time.
    auto change = [](int flags, bool setTime, int shift, int zone, int y = 0, int mo = 0, int d = 0,
                     int h = 0, int mi = 0) {
        CapTimeModify c;
        c.flags = flags;
        c.setTime = setTime;
        c.shift = shift;
        c.zone = zone;
        c.dateTime.wYear = static_cast<WORD>(y);
        c.dateTime.wMonth = static_cast<WORD>(mo);
        c.dateTime.wDay = static_cast<WORD>(d);
        c.dateTime.wHour = static_cast<WORD>(h);
        c.dateTime.wMinute = static_cast<WORD>(mi);
        return c;
    };
    const Case cases[] = {
        {"nothing", Make(2024, 5, 17, 10, 0, true, 120), change(0, false, 0, 0),
         "2024-05-17 10:00:00+02:00", UtcFileTime(2024, 5, 17, 8, 0)},
        {"zone only keeps the wall clock", Make(2024, 5, 17, 10, 0, true, 120),
         change(CAPTIME_SET_ZONE, false, 0, -300), "2024-05-17 10:00:00-05:00", UtcFileTime(2024, 5, 17, 15, 0)},
        {"zone given to a time without zone", Make(2024, 5, 17, 10, 0, false, 0),
         change(CAPTIME_SET_ZONE, false, 0, 0), "2024-05-17 10:00:00+00:00", UtcFileTime(2024, 5, 17, 10, 0)},
        {"zone below the range", Make(2024, 5, 17, 10, 0, true, 0),
         change(CAPTIME_SET_ZONE, false, 0, -780), "2024-05-17 10:00:00+11:00", UtcFileTime(2024, 5, 16, 23, 0)},
        {"zone above the range", Make(2024, 5, 17, 10, 0, true, 0),
         change(CAPTIME_SET_ZONE, false, 0, 900), "2024-05-17 10:00:00-09:00", UtcFileTime(2024, 5, 17, 19, 0)},
        {"shift across midnight", Make(2024, 5, 17, 23, 30, true, 120),
         change(CAPTIME_CHANGE_TIME, false, 60, 0), "2024-05-18 00:30:00+02:00", UtcFileTime(2024, 5, 17, 22, 30)},
        {"negative shift", Make(2024, 3, 1, 0, 10, true, 60),
         change(CAPTIME_CHANGE_TIME, false, -1440, 0), "2024-02-29 00:10:00+01:00", UtcFileTime(2024, 2, 28, 23, 10)},

        {"set date and time", Make(2024, 5, 17, 10, 0, true, 120),
         change(CAPTIME_SET_DATE | CAPTIME_CHANGE_TIME, true, 0, 0, 2020, 2, 29, 6, 45),
         "2020-02-29 06:45:00+02:00", UtcFileTime(2020, 2, 29, 4, 45)},
        {"set date, shift and zone", Make(2024, 5, 17, 10, 0, true, 120),
         change(CAPTIME_SET_DATE | CAPTIME_CHANGE_TIME | CAPTIME_SET_ZONE, false, 30, 0, 2024, 5, 18),
         "2024-05-18 10:30:00+00:00", UtcFileTime(2024, 5, 18, 10, 30)},
    };
    // A zone change keeps the wall clock and moves the UTC moment: 10:00 at +02:00 becomes 10:00
    // at -05:00, which is 15:00 UTC. Zones outside the range are brought in by a day of 1440
    // minutes: -780 becomes 660, printed +11:00, and 900 becomes -540, printed -09:00. With a date
    // and a shift together the date is set first, then the shift is added to the old time of day,
    // 10:00 plus 30 minutes.
    for (const Case& c : cases) {
        METADATA_CAPTIME capTime = c.start;
        ASSERT_TRUE(ApplyCapTimeModify(capTime, c.change)) << c.name;
        std::string text;
        FormatCaptureTime(text, capTime);
        EXPECT_EQ(text, c.expected) << c.name;
        EXPECT_EQ(capTime.utc, c.utc) << c.name;
    }
}

TEST_F(ApplyCapTimeTest, FailuresLeaveTheTimeAlone) {
    // An all-zero value stands for a missing capture time, and giving it a zone must not turn it
    // into a real one.
    METADATA_CAPTIME none{};  // no capture time at all
    CapTimeModify zone;
    zone.flags = CAPTIME_SET_ZONE;
    EXPECT_FALSE(ApplyCapTimeModify(none, zone));
    EXPECT_EQ(none.utc, 0u);

    METADATA_CAPTIME capTime = Make(2024, 5, 17, 10, 0, true, 120);
    const METADATA_CAPTIME before = capTime;
    CapTimeModify badDate;
    badDate.flags = CAPTIME_SET_DATE;
    badDate.dateTime.wYear = 2023;
    badDate.dateTime.wMonth = 2;
    // The year 2023 has no 30 February, so the new date cannot be converted. The value is changed
    // in place, so the checks below make sure no half-applied date is left in it.
    badDate.dateTime.wDay = 30;
    EXPECT_FALSE(ApplyCapTimeModify(capTime, badDate));
    EXPECT_EQ(capTime.utc, before.utc);
    EXPECT_EQ(capTime.local.wDay, before.local.wDay);
}

// Shifts and zones that would carry a capture time past either end of the range are
// refused, whatever their size, and leave the time alone.
TEST_F(ApplyCapTimeTest, ChangesBeyondTheRangeAreRefused) {
    const auto shift = [](int minutes) {
        CapTimeModify c;
        c.flags = CAPTIME_CHANGE_TIME;
        c.shift = minutes;
        return c;
    };
    struct Case {
        const char* name;
        METADATA_CAPTIME start;
        CapTimeModify change;
    };
    METADATA_CAPTIME oddZone = Make(2024, 5, 17, 10, 0, true, 0);
    // Set after Make, so utc still belongs to zone 0. INT32_MAX minutes are about 4083 years;
    // taken off a time in 2024 they lead far before 1601, where file times begin.
    oddZone.zone = INT32_MAX;  // not from any parser, but a caller may hand it in
    const Case cases[] = {
        {"a day past the end", Make(30827, 12, 31, 12, 0, true, 0), shift(1440)},
        {"the largest shift at the end", Make(30827, 12, 31, 23, 59, true, 840), shift(INT32_MAX)},
        {"the largest shift back", Make(2024, 5, 17, 10, 0, true, 0), shift(INT32_MIN)},
        {"before the first day", Make(1601, 1, 1, 12, 0, true, 0), shift(-1440)},
        {"without zone past the end", Make(30827, 12, 31, 12, 0, false, 0), shift(INT32_MAX)},
        {"a zone no day can hold", oddZone, shift(1)},
    };
    // The range runs from the start of 1601 to the end of 30827. The largest shifts also check the
    // arithmetic: INT32_MAX minutes expressed in file time ticks need 64 bits.
    for (const Case& c : cases) {
        METADATA_CAPTIME capTime = c.start;
        EXPECT_FALSE(ApplyCapTimeModify(capTime, c.change)) << c.name;
        EXPECT_EQ(capTime.utc, c.start.utc) << c.name;
        EXPECT_EQ(capTime.local.wYear, c.start.local.wYear) << c.name;
    }
    // Up to the last minute is still fine.
    METADATA_CAPTIME last = Make(30827, 12, 31, 23, 0, true, 0);
    ASSERT_TRUE(ApplyCapTimeModify(last, shift(59)));
    std::string text;
    FormatCaptureTime(text, last);
    EXPECT_EQ(text, "30827-12-31 23:59:00+00:00");
    // Zones far outside the limits come back by whole days at once.
    METADATA_CAPTIME zoned = Make(2024, 5, 17, 10, 0, true, 0);
    CapTimeModify zone;
    zone.flags = CAPTIME_SET_ZONE;
    // Whole days are added until the zone is in range: INT32_MIN + 1491308 * 1440 = -128. The
    // remainder check proves that nothing but full days was added, and doing it in one step avoids
    // well over a million rounds.
    zone.zone = INT32_MIN;
    ASSERT_TRUE(ApplyCapTimeModify(zoned, zone));
    EXPECT_GE(zoned.zone, kMinZoneMinutes);
    EXPECT_LT(zoned.zone, kMinZoneMinutes + 1440);
    EXPECT_EQ((static_cast<int64_t>(zoned.zone) - INT32_MIN) % 1440, 0);
}

// A shift moves the wall clock by exactly its minutes, also where the machine's zone
// changes to or from daylight saving in between: the photo's clock knew nothing of it.
TEST_F(ApplyCapTimeTest, ShiftMovesTheWallClockAcrossDaylightSaving) {
    // Make knows no seconds, so they are added to local and utc alike. File time ticks are 100 ns,
    // so 7 s and 250 ms add 7250 * 10000 = 72500000.
    const auto at = [](int y, int mo, int d, int h, int mi, int s, int ms, bool hasZone, int zone) {
        METADATA_CAPTIME capTime = Make(y, mo, d, h, mi, hasZone, zone);
        capTime.local.wSecond = static_cast<WORD>(s);
        capTime.local.wMilliseconds = static_cast<WORD>(ms);
        capTime.utc += (s * 1000ull + ms) * 10000ull;
        return capTime;
    };
    struct Case {
        const char* name;
        METADATA_CAPTIME start;
        int shift;
        const char* expected;
    } cases[] = {
        {"into the spring gap, no zone", at(2023, 3, 26, 1, 15, 0, 0, false, 0), 90, "2023-03-26 02:45:00"},
        {"the same with a zone", at(2023, 3, 26, 1, 15, 0, 0, true, 60), 90, "2023-03-26 02:45:00+01:00"},
        {"out of the autumn overlap, no zone", at(2023, 10, 29, 2, 30, 0, 0, false, 0), 90, "2023-10-29 04:00:00"},
        {"sub-seconds kept", at(2023, 3, 26, 1, 15, 7, 250, false, 0), 90, "2023-03-26 02:45:07.250"},
        {"back over the spring change", at(2023, 3, 26, 3, 30, 0, 0, false, 0), -90, "2023-03-26 02:00:00"},
    };
    // 01:15 plus 90 minutes is 02:45, an hour that Central European clocks skip on that night.
    // Adding the shift to the UTC moment and converting back would give 03:45 instead, so the
    // shift has to be applied to the local time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        METADATA_CAPTIME capTime = c.start;
        CapTimeModify shift;
        shift.flags = CAPTIME_CHANGE_TIME;
        shift.shift = c.shift;
        ASSERT_TRUE(ApplyCapTimeModify(capTime, shift));
        std::string text;
        FormatCaptureTime(text, capTime);
        EXPECT_EQ(text, c.expected);
        // The moment stays the one of the new wall clock.
        uint64_t local = 0;
        ASSERT_TRUE(platform::SystemTimeToFileTime(capTime.local, local));
        uint64_t utc = 0;
        // Derives utc afresh from the shifted wall clock, which shows that local and utc still
        // agree, also for a time inside the gap.
        ASSERT_TRUE(CaptureLocalToUtc(local, capTime.hasZone, capTime.zone, utc));
        EXPECT_EQ(capTime.utc, utc);
    }
}

}  // namespace
