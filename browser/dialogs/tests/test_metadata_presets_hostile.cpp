// Metadata preset files that are damaged or hold values out of range: skipped or clamped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "browser/dialogs/metadata_presets.h"
#include "utils/tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(MetadataPresetsHostile, DamagedOrOutOfRangeFilesAreSkippedOrClamped) {
    TempFolder folder;
    // Used by the first two files only. The other files with content carry ids of their own, so
    // they do not clash with one another.
    const std::string id = "<id>1B4E28BA-2FA1-41D2-883F-0016D3CCA427</id>";
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"truncated", "<?xml version=\"1.0\"?><metaModsPreset>" + id + "<copyright>Stu"},
        {"wrong root", "<?xml version=\"1.0\"?><batch>" + id + "<copyright>x</copyright></batch>"},
        {"year 99999", "<?xml version=\"1.0\"?><metaModsPreset><id>2B4E28BA-2FA1-41D2-883F-0016D3CCA427</id>"
                       "<capTime><date>99999-01-01</date><timeZone>100000</timeZone></capTime></metaModsPreset>"},
        {"shift far out", "<?xml version=\"1.0\"?><metaModsPreset><id>3B4E28BA-2FA1-41D2-883F-0016D3CCA427</id>"
                          "<capTime><timeShift>99999999999</timeShift></capTime></metaModsPreset>"},
        {"1 MB entry", "<?xml version=\"1.0\"?><metaModsPreset><id>4B4E28BA-2FA1-41D2-883F-0016D3CCA427</id>"
                       "<comment>" + std::string(1 << 20, 'x') + "</comment></metaModsPreset>"},
        {"empty", ""},
    };
    for (const Case& c : cases) folder.WriteFile(std::string(c.name) + ".znmp", c.content);
    LVCTRL::CMetadataEditPresets presets;
    const int loaded = ScanPresetFolder(&presets, folder.WidePath().c_str(), L".znmp");
    // An upper bound, not an exact count: the three complete presets may be loaded with their
    // values clamped or be skipped.
    EXPECT_LE(loaded, 3);  // never the truncated, the foreign or the empty file
    for (const auto& [key, base] : presets.presets) {
        const auto& preset = static_cast<const LVCTRL::CMetadataEditPreset&>(*base);
        EXPECT_NE(preset.name, L"truncated");
        EXPECT_NE(preset.name, L"wrong root");
        // The cast is unchecked and the slot is read for every loaded preset, so it must be filled
        // even where the file has no capTime.
        const auto* time = static_cast<const ImageFile::MetadataModifyCapTime*>(preset.items[ImageFile::MODIFY_CAPTIME]);
        // The zone counts only when its flag is set, so dropping the 100000 passes as well as
        // clamping it.
        if (time->change.flags & ImageFile::CAPTIME_SET_ZONE) {
            EXPECT_GE(time->change.zone, ImageFile::kMinZoneMinutes);
            EXPECT_LE(time->change.zone, ImageFile::kMaxZoneMinutes);
        }
        // The year field has 16 bits: 99999 merely cut to fit would be 34463, which this limit
        // also catches.
        if (time->change.flags & ImageFile::CAPTIME_SET_DATE) {
            EXPECT_LE(time->change.dateTime.wYear, 9999);
        }
        // Checked without a flag, so an unset shift must be in range too. The limit is one day in
        // minutes; 99999999999 cut to 32 bits would be 1215752191 and fail.
        EXPECT_GE(time->change.shift, -1440);
        EXPECT_LE(time->change.shift, 1440);
    }
}

}  // namespace
