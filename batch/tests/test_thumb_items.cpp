// The batch input list's items without the window: sort orders and their ties, exact
// paths, selection, removal with the focus kept, type-ahead search, and the files the
// list refuses (FIFO, text named .jpg, missing) next to one it takes, and XMP creation
// dates of any shape read in-process as the editor's reader (with ExifTool) reads them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <utime.h>

#include <fstream>
#include <iterator>

#include "batch/ui/thumb_items.h"
#include "imagefile/capture_time.h"
#include "imagefile/exiftool.h"
#include "imagefile/file_formats.h"
#include "imagefile/image_writer.h"
#include "imagefile/tests/image_file_fixture.h"
#include "utils/tests/temp_folder.h"
#include "utils/text_functions.h"

namespace {

using LVCTRL::CThumbItems;
using LVCTRL::THUMB_ITEM;

// Builds an item without touching the disk. The folder is fixed, so the name alone decides whether
// two items have the same path. The extension keeps its dot and its case, as in ".TIF".
std::unique_ptr<THUMB_ITEM> Item(const std::wstring& name, uint64_t utc, uint64_t size) {
    auto item = std::make_unique<THUMB_ITEM>();
    item->path = L"/photos/" + name;
    item->name = name;
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) item->ext = name.substr(dot);
    item->capture.utc = utc;
    item->size = size;
    return item;
}

// Insertion order: ids 0..4.
CThumbItems Five() {
    // The values overlap on purpose: b10.jpg and a.jpg share date 300, b9.png and c.jpg share date
    // 100, two items each have size 5 and size 1, and three are .jpg. Every key except the name
    // therefore has ties to break.
    CThumbItems items;
    items.Insert(Item(L"b10.jpg", 300, 5));
    items.Insert(Item(L"b9.png", 100, 5));
    items.Insert(Item(L"A.TIF", 200, 1));
    items.Insert(Item(L"c.jpg", 100, 9));
    items.Insert(Item(L"a.jpg", 300, 1));
    return items;
}

std::vector<std::wstring> Names(const CThumbItems& items) {
    std::vector<std::wstring> names;
    for (const auto& item : items.order) names.push_back(item->name);
    return names;
}

// The name order ignores case and compares digits as numbers, so b9 comes before b10. With equal
// types the ids decide: b10.jpg (0), c.jpg (3), a.jpg (4).
TEST(ThumbItems, SortOrdersBreakTiesByInsertionAndDescendingIsTheExactReverse) {
    const struct {
        int key;
        std::vector<std::wstring> ascending;
    } cases[] = {
        {LVCTRL::THUMB_SORT_NAME, {L"a.jpg", L"A.TIF", L"b9.png", L"b10.jpg", L"c.jpg"}},
        {LVCTRL::THUMB_SORT_DATE, {L"b9.png", L"c.jpg", L"A.TIF", L"b10.jpg", L"a.jpg"}},
        {LVCTRL::THUMB_SORT_SIZE, {L"A.TIF", L"a.jpg", L"b10.jpg", L"b9.png", L"c.jpg"}},
        {LVCTRL::THUMB_SORT_TYPE, {L"b10.jpg", L"c.jpg", L"a.jpg", L"b9.png", L"A.TIF"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        CThumbItems items = Five();
        EXPECT_TRUE(items.Sort(c.key, true));
        EXPECT_EQ(Names(items), c.ascending);
        EXPECT_TRUE(items.Sort(c.key, false));
        // Ties are reversed as well: by date descending, a.jpg comes before b10.jpg although it
        // was inserted later.
        std::vector<std::wstring> reversed(c.ascending.rbegin(), c.ascending.rend());
        EXPECT_EQ(Names(items), reversed);
        // A file added later goes to its sorted place.
        items.Insert(Item(L"b9.jpg", 200, 5));
        // The list was last sorted descending, so inserting into it must give the same result as
        // inserting first and sorting afterwards. The new item ties with A.TIF on date 200 and
        // with two others on size 5, which tests its place among equals too.
        CThumbItems fresh = Five();
        fresh.Insert(Item(L"b9.jpg", 200, 5));
        fresh.Sort(c.key, false);
        EXPECT_EQ(Names(items), Names(fresh));
        // No key restores the order of insertion.
        EXPECT_TRUE(items.Sort(LVCTRL::THUMB_SORT_NONE, false));
        // The descending flag has no effect without a key; the order is that of insertion, not its
        // reverse.
        EXPECT_EQ(Names(items), (std::vector<std::wstring>{L"b10.jpg", L"b9.png", L"A.TIF", L"c.jpg", L"a.jpg", L"b9.jpg"}));
    }
}

TEST(ThumbItems, PathsAreExactAndSortClearsTheSelection) {
    CThumbItems items = Five();
    // Insert returns the new item's index, or -1 when the path is already listed. Paths are
    // compared with case, so A.jpg is accepted next to a.jpg and lands at index 5, the end of the
    // unsorted list.
    EXPECT_EQ(items.Insert(Item(L"a.jpg", 0, 0)), -1);
    EXPECT_EQ(items.Insert(Item(L"A.jpg", 0, 0)), 5);  // another file
    items.SelectAll(true);
    items.Sort(LVCTRL::THUMB_SORT_NAME, true);
    EXPECT_EQ(items.selected_count, 0);
    EXPECT_EQ(items.focus, 0);
    // Asking for the order already in force returns false.
    EXPECT_FALSE(items.Sort(LVCTRL::THUMB_SORT_NAME, true));
}

TEST(ThumbItems, RemovingMovesTheFocusBackAndSelectsItAlone) {
    CThumbItems items = Five();
    // SelectRange selects from the anchor to the given index, so setting the anchor to 0 makes the
    // range four items long.
    items.SelectOnly(3);
    items.anchor = 0;
    items.SelectRange(3);  // 0..3
    EXPECT_EQ(items.selected_count, 4);
    items.Toggle(1);       // 0, 2, 3 selected; focus 1
    // The focus is put on a.jpg, which is not selected and so survives. Three items before it go,
    // and its index falls from 4 to 1; it then becomes the only selected item.
    items.focus = 4;
    EXPECT_EQ(items.RemoveSelected(), 3);
    EXPECT_EQ(Names(items), (std::vector<std::wstring>{L"b9.png", L"a.jpg"}));
    EXPECT_EQ(items.focus, 1);
    EXPECT_EQ(items.selected_count, 1);
    EXPECT_TRUE(items.order[1]->selected);
    // Marks are separate from the selection: b9.png is not selected, yet RemoveMarked takes it out
    // and leaves the selected a.jpg. A path that differs only in case marks nothing and returns
    // false.
    EXPECT_TRUE(items.MarkPath(L"/photos/b9.png"));
    EXPECT_FALSE(items.MarkPath(L"/photos/B9.png"));
    items.RemoveMarked();
    EXPECT_EQ(Names(items), (std::vector<std::wstring>{L"a.jpg"}));
    items.SelectAll(true);
    items.RemoveSelected();
    EXPECT_EQ(items.Count(), 0);
    // An empty list has focus -1; the first item inserted afterwards receives both focus and
    // anchor.
    EXPECT_EQ(items.focus, -1);
    EXPECT_EQ(items.Insert(Item(L"x.jpg", 0, 0)), 0);
    EXPECT_EQ(items.focus, 0);
    EXPECT_EQ(items.anchor, 0);
}

TEST(ThumbItems, TypeAheadCyclesThroughNamesWithTheInitial) {
    // The search starts after the given index and wraps round, ignoring case. For "b", index 0
    // leads to 1 and index 1 back to 0. An empty prefix or a start past the last item finds
    // nothing, even where a name would match.
    CThumbItems items = Five();  // b10, b9, A, c, a
    EXPECT_EQ(items.FindByPrefix(L"b", 0), 1);
    EXPECT_EQ(items.FindByPrefix(L"b", 1), 0);
    EXPECT_EQ(items.FindByPrefix(L"a", 2), 4);
    EXPECT_EQ(items.FindByPrefix(L"a", 4), 2);
    EXPECT_EQ(items.FindByPrefix(L"B9", 3), 1);
    EXPECT_EQ(items.FindByPrefix(L"z", 0), -1);
    EXPECT_EQ(items.FindByPrefix(L"", 0), -1);
    EXPECT_EQ(items.FindByPrefix(L"a", 5), -1);
}

TEST(ThumbItemsHostile, FilesThatAreNoPhotosAreRefusedNamedByReason) {
    fixture::LibraryTemp library_temp;
    TempFolder folder;
    const std::string dir = folder.Path();
    const std::wstring wdir = folder.WidePath();
    // A plain open of a FIFO for reading waits for a writer, and none ever comes here, so the file
    // type has to be checked before the content is read.
    ASSERT_EQ(mkfifo((dir + "/pipe.jpg").c_str(), 0600), 0);
    std::ofstream(dir + "/text.jpg") << "not a photo";
    CImageDataInfo image;
    fixture::MakePattern(image, 40, 30, 3, 1);
    ImageFile::SAVE_OPTIONS options;
    options.container = ImageFile::GUID_ContainerFormatPng;
    ASSERT_EQ(fixture::Save(image, wdir + L"/ok.png", options), 0);
    const struct {
        const wchar_t* name;
        LVCTRL::ThumbItemRefusal why;
    } cases[] = {
        {L"/pipe.jpg", LVCTRL::ThumbItemRefusal::kNotRegular},
        {L"/text.jpg", LVCTRL::ThumbItemRefusal::kNotImage},
        {L"/missing.jpg", LVCTRL::ThumbItemRefusal::kUnreadable},
        {L"/ok.png", LVCTRL::ThumbItemRefusal::kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        // No case expects kListed, so the check below fails if ReadThumbItem leaves the reason
        // unset.
        LVCTRL::ThumbItemRefusal why = LVCTRL::ThumbItemRefusal::kListed;
        auto item = LVCTRL::ReadThumbItem(wdir + c.name, why);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(item != nullptr, c.why == LVCTRL::ThumbItemRefusal::kNone);
        if (item) {
            EXPECT_EQ(item->name, L"ok.png");
            EXPECT_EQ(item->ext, L".png");
            EXPECT_EQ(item->width, 40);
            EXPECT_EQ(item->height, 30);
            EXPECT_GT(item->size, 0u);
        }
    }
}

// A JPEG whose only date is an XMP creation date of this text (and its file time).
void WriteXmpDatedJpeg(const std::string& path, const std::string& date) {
    CImageDataInfo image;
    fixture::MakePattern(image, 24, 16, 3, 1);
    std::wstring wide;
    Utf8ToWide(path, wide);
    ASSERT_EQ(fixture::Save(image, wide, ImageFile::SAVE_OPTIONS()), 0);
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The NUL after the identifier is added as a character because one inside a literal would end
    // the string there. The date goes into the attribute unescaped, so it must not contain quotes
    // or markup.
    const std::string packet =
        std::string("http://ns.adobe.com/xap/1.0/") + '\0' +
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
        "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" photoshop:DateCreated=\"" + date +
        "\"/></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    // A JPEG segment length counts its own two bytes but not the marker, and must fit in 16 bits.
    // It is written high byte first: 300 would become 1 and 44.
    const size_t length = packet.size() + 2;
    ASSERT_LT(length, 65536u);
    const std::string segment = std::string("\xFF\xE1") + char(length >> 8) + char(length & 0xFF) + packet;
    // The segment goes directly after the two-byte start marker. The temporary stream closes at
    // the end of this statement, so the file time set next is not overwritten by a late flush.
    std::ofstream(path, std::ios::binary) << bytes.substr(0, 2) + segment + bytes.substr(2);
    const utimbuf times{1467979200, 1467979200};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

// The expected value comes from the editor's reader, not from a table, so malformed dates need
// only give the same result in both.
TEST(ThumbItemsHostile, XmpCreationDatesOfAnyShapeGiveTheEditorsCaptureTime) {
    fixture::LibraryTemp library_temp;
    TempFolder folder;
    const std::vector<std::string> dates = {
        "2020-12-31T23:59:58+01:00", "2019-01-02", "  2018-03-04T05:06  ", "garbage", "2023-13-45T25:61:61",
        "", "0000-00-00T00:00:00", "2017-05-06T07:08:09.123456789-14:30", std::string(4000, '9'),
    };
    for (size_t i = 0; i < dates.size(); ++i) {
        // Shortened so that the date of 4000 nines does not flood a failure message.
        SCOPED_TRACE(dates[i].substr(0, 40));
        const std::string path = folder.Path() + "/x" + std::to_string(i) + ".jpg";
        WriteXmpDatedJpeg(path, dates[i]);
        std::wstring wide;
        Utf8ToWide(path, wide);
        LVCTRL::ThumbItemRefusal why;
        const auto item = LVCTRL::ReadThumbItem(wide, why);
        ASSERT_TRUE(item);
        ImageFile::IMAGE_FILE_DATA record;
        ImageFile::METADATA_CAPTIME editor{};
        ASSERT_EQ(ImageFile::IMAGE_FILE_DATA::ReadImageInfo(record, wide.c_str()), 0);
        ASSERT_TRUE(ImageFile::GetCaptureTime(editor, record));
        EXPECT_TRUE(item->capture == editor) << item->capture.local.wYear << " " << editor.local.wYear;
        // Two readers that both ignored the XMP date would still agree on the file time, which
        // lies in 2016. The year 2020 proves that the date in the packet was read.
        if (i == 0) {
            EXPECT_EQ(item->capture.local.wYear, 2020);
        }
    }
    ImageFile::ExifTool::Shutdown();
}

}  // namespace
