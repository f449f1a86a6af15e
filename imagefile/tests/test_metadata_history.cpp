/*
 * Checks the list of recently used values kept for each text field of a metadata edit. Values
 * enter through AddItem, which puts the newest in front, or through FromXml, which replaces the
 * lists from a metaModsHistory element; ToXml writes them out again. The tests cover order,
 * duplicates, the limit of ten, rejected input and the trip through a real file.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <tinyxml.h>

#include <deque>
#include <memory>
#include <string>

#include "imagefile/metadata_history.h"
#include "utils/text_functions.h"
#include "utils/xml_file.h"

using namespace ImageFile;

namespace {

std::deque<std::wstring> List(std::initializer_list<const wchar_t*> items) {
    std::deque<std::wstring> list;
    for (const wchar_t* item : items) list.emplace_back(item);
    return list;
}

std::wstring Numbered(int n) { return L"value " + std::to_wstring(n); }

TEST(MetadataHistoryTest, MostRecentFirstWithoutDuplicates) {
    MetadataModsHistory history;
    history.AddItem(MODIFY_TITLE, L"a");
    history.AddItem(MODIFY_TITLE, L"b");
    // Duplicates are found by exact comparison, so "A" and "a" are separate entries. Adding "a"
    // again moves the existing one forward and leaves three entries.
    history.AddItem(MODIFY_TITLE, L"A");
    history.AddItem(MODIFY_TITLE, L"a");  // moves to the front
    history.AddItem(MODIFY_TITLE, L"");   // ignored
    EXPECT_EQ(history.GetItems(MODIFY_TITLE), List({L"a", L"A", L"b"}));
    EXPECT_TRUE(history.GetItems(MODIFY_CITY).empty());
    // Indices outside the text fields are ignored.
    history.AddItem(MODIFY_CAPTIME, L"x");
    history.AddItem(MODIFY_ITEM_COUNT, L"x");
    history.AddItem(-1, L"x");
}

TEST(MetadataHistoryTest, AtMostTenEntries) {
    MetadataModsHistory history;
    for (int n = 1; n <= 11; ++n) history.AddItem(MODIFY_COMMENT, Numbered(n));
    // A reference to the live list, so the checks after the next AddItem see its effect without
    // fetching the list again.
    const auto& list = history.GetItems(MODIFY_COMMENT);
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list.front(), Numbered(11));
    EXPECT_EQ(list.back(), Numbered(2));
    // Re-adding an entry of a full list keeps ten, none dropped.
    history.AddItem(MODIFY_COMMENT, Numbered(5));
    EXPECT_EQ(list.size(), 10u);
    EXPECT_EQ(list.front(), Numbered(5));
    EXPECT_EQ(list.back(), Numbered(2));
}

TEST(MetadataHistoryTest, XmlFormOldestFirst) {
    MetadataModsHistory history;
    history.AddItem(MODIFY_CREATORS, L"Ann");
    history.AddItem(MODIFY_CREATORS, L"Bob, Carl");
    history.AddItem(MODIFY_KEYWORDS, L"caf\u00E9");
    std::unique_ptr<TiXmlElement> root(history.ToXml());
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    root->Accept(&printer);
    // Entries are written oldest first, the reverse of the order in memory. Each text field gets
    // an element even when its list is empty, and capture time has none.
    EXPECT_EQ(printer.Str(),
              "<metaModsHistory><creators><item>Ann</item><item>Bob, Carl</item></creators>"
              "<copyright /><title /><headline /><description /><imageCountry /><imageState />"
              "<imageCity /><imageLocation /><keywords><item>caf\xC3\xA9</item></keywords>"
              "<comment /></metaModsHistory>");
}

TEST(MetadataHistoryTest, ReadKeepsTheLastTen) {
    std::string xml = "<metaModsHistory><title>";
    for (int n = 1; n <= 12; ++n) xml += "<item>value " + std::to_string(n) + "</item>";
    // An empty item and a child with another name must neither be stored nor push out a value. Of
    // the twelve values, 1 and 2 drop out, so 3 is the oldest left.
    xml += "<item/><other>x</other></title></metaModsHistory>";
    TiXmlDocument doc;
    doc.Parse(xml.c_str());
    MetadataModsHistory history;
    history.AddItem(MODIFY_CITY, L"stale");
    ASSERT_TRUE(history.FromXml(doc.RootElement()));
    const auto& list = history.GetItems(MODIFY_TITLE);
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list.front(), Numbered(12));
    EXPECT_EQ(list.back(), Numbered(3));
    EXPECT_TRUE(history.GetItems(MODIFY_CITY).empty());  // emptied though absent
}

TEST(MetadataHistoryTest, OtherRootIsRefused) {
    MetadataModsHistory history;
    history.AddItem(MODIFY_TITLE, L"kept");
    TiXmlDocument doc;
    doc.Parse("<history><title><item>x</item></title></history>");
    EXPECT_FALSE(history.FromXml(doc.RootElement()));
    EXPECT_FALSE(history.FromXml(nullptr));
    // A root of another name, or none, is refused before the lists are cleared.
    EXPECT_EQ(history.GetItems(MODIFY_TITLE), List({L"kept"}));
}

// meta_history.xml in a data folder of its own, written and read as the application does.
TEST(MetadataHistoryTest, FileRoundTrip) {
    // A writable array, because mkdtemp puts the name it made in place of the X characters.
    char pattern[] = "/tmp/lv_history_XXXXXX";
    const std::string folder = mkdtemp(pattern);
    std::wstring path;
    Utf8ToWide(folder + "/meta_history.xml", path);

    MetadataModsHistory written;
    // Each field gets as many values as its index, so the lists run from one entry up to the
    // limit: comment, index 11, is given eleven and keeps ten. The text adds a non-ASCII letter, a
    // line break and markup characters, all of which must survive the file.
    for (int field = MODIFY_CREATORS; field < MODIFY_ITEM_COUNT; ++field)
        for (int n = 0; n < field; ++n) written.AddItem(field, Numbered(n) + L"\u00E4\r\n<&>");
    std::unique_ptr<TiXmlElement> root(written.ToXml());
    ASSERT_TRUE(SaveXmlToFile(root.get(), path.c_str()));

    std::unique_ptr<TiXmlElement> loaded(LoadXmlFromFile(path.c_str()));
    ASSERT_NE(loaded, nullptr);
    MetadataModsHistory read;
    ASSERT_TRUE(read.FromXml(loaded.get()));
    for (int field = MODIFY_CREATORS; field < MODIFY_ITEM_COUNT; ++field)
        EXPECT_EQ(read.GetItems(field), written.GetItems(field)) << field;
    std::wstring wideFolder;
    Utf8ToWide(folder, wideFolder);
    DeleteFolderTree(wideFolder.c_str(), true);
}

TEST(MetadataHistoryTest, ProcessWideInstanceStartsEmpty) {
    // The other tests use histories of their own; adding to the global one would make this check
    // depend on test order.
    for (int field = MODIFY_CREATORS; field < MODIFY_ITEM_COUNT; ++field)
        EXPECT_TRUE(g_MetadataModsHistory.GetItems(field).empty());
}

}  // namespace
