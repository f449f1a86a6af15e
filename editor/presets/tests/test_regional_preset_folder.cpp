// A regional preset folder with damaged and foreign files among good ones: the bad files
// are left out and every good one loads with its values.
#include <gtest/gtest.h>

#include "editor/presets/global_preset_manager.h"
#include "editor/presets/tests/preset_test_files.h"

namespace {

std::string RegionalDoc(const std::string& values_body) {
    return "<preset><appver>10.0.0.3</appver><type>regional</type><values>" + values_body + "</values></preset>";
}

TEST(RegionalPresetFolderTest, DamagedFilesAreLeftOutAndTheRestLoads) {
    ScratchFolder scratch;
    const std::wstring dir = scratch / L"Regional";
    MakeFolder(dir);
    WriteBytes(dir + L"/Brighten.znlvp", RegionalDoc(R"(<exposure value="0.5"/><amount value="80"/>)"));
    WriteBytes(dir + L"/Cool.znlvp", RegionalDoc(R"(<temp value="-30"/>)"));
    const struct {
        const wchar_t* name;
        std::string bytes;
    } damaged[] = {
        {L"not xml", "this is no preset \x01\x02"},
        {L"wrong root", "<settings><type>regional</type><values><temp value=\"10\"/></values></settings>"},
        {L"ten megabytes", RegionalDoc(R"(<temp value="10"/>)" + std::string(10 << 20, ' '))},
        {L"nan", RegionalDoc(R"(<exposure value="nan"/>)")},
        {L"huge", RegionalDoc(R"(<exposure value="1e300"/>)")},
        {L"huge integer", RegionalDoc(R"(<contrast value="1e300"/>)")},
        {L"global", "<preset><appver>10.0.0.3</appver><type>global</type><values/></preset>"},
        {L"empty", ""},
        {L"cut short", RegionalDoc(R"(<temp value="10"/>)").substr(0, 40)},
    };
    for (const auto& d : damaged) WriteBytes(dir + L"/" + d.name + L".znlvp", d.bytes);
    MakeFolder(dir + L"/folder.znlvp");

    RegionalPresetMap map;
    LoadRegionalPresets(map, dir, true);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_FLOAT_EQ(map.at(L"Brighten").values.exposure, 0.5f);
    EXPECT_EQ(map.at(L"Brighten").values.amount, 80);
    EXPECT_EQ(map.at(L"Cool").values.temp, -30);
    EXPECT_EQ(map.at(L"Cool").values.amount, 100);
}

}  // namespace
