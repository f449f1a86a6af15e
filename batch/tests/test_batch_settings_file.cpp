/*
 * Checks batch settings on disk through real files in a temporary folder. One test saves, loads
 * and saves again, then compares the two files byte for byte. The other feeds the loader broken or
 * odd files over a customised record, so a value that was reset or half loaded differs from what
 * was set.
 */
#include <gtest/gtest.h>

#include <string>

#include "batch/batch_settings_file.h"
#include "batch/tests/batch_xml_fixture.h"
#include "utils/tests/temp_folder.h"

using LVCTRL::CBatchParams;

namespace {

// A record away from its defaults, so that a load that touched it shows.
void Customise(CBatchParams& p) {
    p.output.folder = L"/home/u/out";
    p.output.num_start = 17;
    p.output.format.bit16 = true;
    p.output.filename_list = {L"kept"};
}

TEST(BatchSettingsFile, SaveLoadSaveGivesTheSameBytes) {
    TempFolder dir;
    CBatchParams p;
    Customise(p);
    // The space after the escape matters: a hex escape takes every hex digit that follows, so "b"
    // directly after it would join the number.
    p.last_input_folder = std::wstring(L"/media/a\xDCFF b");  // a name that is not UTF-8
    ASSERT_TRUE(LVCTRL::SaveBatchSettings(p, dir.WidePath("batch.xml")));
    CBatchParams back;
    ASSERT_TRUE(LVCTRL::LoadBatchSettings(back, dir.WidePath("batch.xml")));
    EXPECT_EQ(back.last_input_folder, p.last_input_folder);
    ASSERT_TRUE(LVCTRL::SaveBatchSettings(back, dir.WidePath("again.xml")));
    // Comparing bytes also covers the fields that have no check of their own here.
    EXPECT_EQ(dir.ReadFile("again.xml"), dir.ReadFile("batch.xml"));
    EXPECT_EQ(dir.EntryCount(), 2u);  // no temporary file left
}

// A file that cannot be read as a whole changes nothing; one that can is read per key.
TEST(BatchSettingsFile, DamagedFilesChangeNothing) {
    TempFolder dir;
    CBatchParams good;
    ASSERT_TRUE(LVCTRL::SaveBatchSettings(good, dir.WidePath("good.xml")));
    const std::string whole = dir.ReadFile("good.xml");
    struct Case {
        const char* label;
        std::string bytes;
        bool loads;
    };
    // The last two are well-formed XML, so the load succeeds although their values are unusable.
    const Case cases[] = {
        {"truncated", whole.substr(0, whole.size() / 2), false},
        {"wrong root", "<settings><output><num_start>5</num_start></output></settings>", false},
        {"empty", "", false},
        {"not UTF-8", "<batch_settings><output><folder>\xFF</folder></output></batch_settings>", false},
        {"NaN numbers", "<batch_settings><output><num_start>NaN</num_start><format><quality>nan</quality>"
                        "<bit_depth>1e999</bit_depth></format></output></batch_settings>", true},
        {"10 MB folder", "<batch_settings><output><folder>/" + std::string(10 << 20, 'a') +
                             "</folder></output></batch_settings>", true},
    };
    for (const Case& c : cases) {
        dir.WriteFile("batch.xml", c.bytes);
        CBatchParams p;
        Customise(p);
        EXPECT_EQ(LVCTRL::LoadBatchSettings(p, dir.WidePath("batch.xml")), c.loads) << c.label;
        // The whole record is compared only after a refused load, since an accepted file may
        // change the keys it holds.
        if (!c.loads) {
            CBatchParams expected;
            Customise(expected);
            EXPECT_EQ(Written(p, 0), Written(expected, 0)) << c.label;
        }
        EXPECT_TRUE(p.output.format.bit16) << c.label;
        // Customise leaves quality alone, so 98 is the default, and "nan" must not replace it.
        EXPECT_EQ(p.output.format.quality, 98) << c.label;
    }
    CBatchParams p;
    EXPECT_FALSE(LVCTRL::LoadBatchSettings(p, dir.WidePath("missing.xml")));
}

}  // namespace
