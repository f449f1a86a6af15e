/*
 * Checks how global and regional preset files are read, limited, written and refused, and how the
 * group bits select settings. The reading tests write a small document into a ScratchFolder, load
 * it into a fresh preset and compare fields. The round trips start from ChangedSettings, save,
 * load again and compare the records. Where a table of documents runs in a loop, the rounds share
 * one folder and overwrite the same file, and a new preset object keeps values of one case out of
 * the next.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>

#include "editor/presets/adjustment_preset.h"
#include "editor/presets/tests/preset_test_files.h"

namespace {

// Overwrites the same file on each call and returns the preset even when the load failed, so a
// caller that cares has to pass ok and look at it first.
GlobalPreset LoadGlobal(const ScratchFolder& dir, const std::string& doc, bool* ok = nullptr) {
    const std::wstring path = dir / L"look.znlvp";
    WriteBytes(path, doc);
    GlobalPreset preset;
    const bool loaded = preset.Load(path);
    if (ok) *ok = loaded;
    return preset;
}

// ---- version rules ----

TEST(PresetVersionTest, AppVersionTextBecomesFourHexBytes) {
    // The digits of each part are taken as hex digits, not converted: "10" becomes the byte 0x10,
    // not 0x0A. Parts left out count as 0, a fifth part is ignored, and an empty part or a foreign
    // character voids the whole version.
    const struct {
        const char* appver;
        uint32_t expected;
    } cases[] = {
        {"10.0.0.3", 0x10000003u}, {"3.2", 0x03020000u},  {"12", 0x12000000u},   {"1.2.3.4.5", 0x01020304u},
        {"", kPresetNoVersion},    {".1", kPresetNoVersion}, {"1.", kPresetNoVersion}, {"1.a", kPresetNoVersion},
        {"1,2", kPresetNoVersion},
    };
    ScratchFolder dir;
    for (const auto& c : cases) {
        const std::wstring path = dir / L"v.znlvp";
        WriteBytes(path, GlobalDoc(c.appver, ""));
        EXPECT_EQ(ParsePresetAppVersion(path), c.expected) << c.appver;
    }
    WriteBytes(dir / L"none.znlvp", GlobalDoc("", ""));
    EXPECT_EQ(ParsePresetAppVersion(dir / L"none.znlvp"), kPresetNoVersion);
    // A file that does not exist gives the same answer as one without a version, so this value
    // alone cannot tell the two apart.
    EXPECT_EQ(ParsePresetAppVersion(dir / L"missing.znlvp"), kPresetNoVersion);
}

TEST(PresetVersionTest, OldFilesAreConverted) {
    using Check = std::function<void(const GlobalPreset&)>;
    const struct {
        const char* what;
        const char* appver;
        const char* body;
        Check check;
    } cases[] = {
        {"old exposure in twentieths", "10.0.0.0", R"(<exposure value="10"/>)",
         [](const GlobalPreset& p) { EXPECT_FLOAT_EQ(p.settings.exposure, 0.5f); }},
        {"new exposure in stops", "10.0.0.1", R"(<exposure value="1.5"/>)",
         [](const GlobalPreset& p) { EXPECT_FLOAT_EQ(p.settings.exposure, 1.5f); }},
        {"no version reads as newest", "", R"(<exposure value="-2.25"/>)",
         [](const GlobalPreset& p) { EXPECT_FLOAT_EQ(p.settings.exposure, -2.25f); }},
        {"black level before 3.2 flips", "3.1.0.0", R"(<levels_black value="12"/>)",
         [](const GlobalPreset& p) { EXPECT_EQ(p.settings.levels_black, -12); }},
        {"black level from 3.2 kept", "3.2.0.0", R"(<levels_black value="12"/>)",
         [](const GlobalPreset& p) { EXPECT_EQ(p.settings.levels_black, 12); }},
        {"old file without noise keys", "10.0.0.0", "",
         [](const GlobalPreset& p) {
             // The old file gets a denoise strength of 50 although it names none, but bit 0x02
             // stays clear, so the noise values do not count as chosen.
             EXPECT_EQ(p.settings.denoise, 50);
             EXPECT_EQ(p.groups.details & 0x02u, 0u);
         }},
        {"legacy noise keys", "10.0.0.0", R"(<denoise_lum value="40"/><denoise_color value="0"/>)",
         [](const GlobalPreset& p) {
             // The two old keys fill the thresholds, and the strength they lack is set to 50. A
             // threshold of 0 is kept as a real value.
             EXPECT_EQ(p.settings.denoise_lum_threshold, 40);
             EXPECT_EQ(p.settings.denoise_color_threshold, 0);
             EXPECT_EQ(p.settings.denoise, 50);
             EXPECT_EQ(p.groups.details, 0x02u);
         }},
        {"legacy noise keys ignored by new files", "10.0.0.3", R"(<denoise_lum value="40"/>)",
         [](const GlobalPreset& p) {
             EXPECT_EQ(p.settings.denoise_lum_threshold, 25);
             EXPECT_EQ(p.settings.denoise, 0);
             EXPECT_EQ(p.groups.details, 0u);
         }},
        {"amount counts as chosen when absent", "10.0.0.3", "",
         [](const GlobalPreset& p) {
             // Amount is the exception among the groups: its bit is set without any key in the
             // file, together with the value 100.
             EXPECT_EQ(p.groups.amount, 1u);
             EXPECT_EQ(p.settings.amount, 100);
         }},
        {"colour mode word", "10.0.0.3", R"(<color_type value="bw"/><color_bw_red value="30"/>)",
         [](const GlobalPreset& p) {
             // The word "bw" stands for mode 3. Bit 0x01 records the mode and 0x02 the colour
             // values, which together give 0x03.
             EXPECT_EQ(p.settings.color_type, 3);
             EXPECT_EQ(p.settings.color_bw[0], 30);
             EXPECT_EQ(p.groups.color, 0x03u);
         }},
        {"colour values without a mode are not read", "10.0.0.3", R"(<color_hue_red value="30"/>)",
         [](const GlobalPreset& p) {
             // Without a color_type key the hue of 30 is skipped entirely, so neither the value
             // nor a colour bit changes.
             EXPECT_EQ(p.settings.color_hue[0], 0);
             EXPECT_EQ(p.groups.color, 0u);
         }},
        {"vignetting mode word", "10.0.0.3", R"(<vignetting_mode value="paint"/>)",
         [](const GlobalPreset& p) {
             // The mode words are matched by exact letter case: "paint" gives 1, while "Paint" in
             // the next case falls back to 0.
             EXPECT_EQ(p.settings.vignetting_mode, 1);
             EXPECT_EQ(p.groups.effects, 0x01u);
         }},
        {"unknown vignetting word", "10.0.0.3", R"(<vignetting_mode value="Paint"/>)",
         [](const GlobalPreset& p) { EXPECT_EQ(p.settings.vignetting_mode, 0); }},
        {"integers read toward zero", "10.0.0.3", R"(<contrast value="12.5"/><clarity value="-7.9"/>)",
         [](const GlobalPreset& p) {
             // Fractions are cut, not rounded or floored: -7.9 becomes -7, where a floor would
             // give -8.
             EXPECT_EQ(p.settings.contrast, 12);
             EXPECT_EQ(p.settings.clarity, -7);
         }},
        {"a word or no attribute reads as 0", "10.0.0.3", R"(<contrast value="soft"/><texture/>)",
         [](const GlobalPreset& p) {
             // The presence of a key sets its bit, whatever its value: contrast (0x04) and texture
             // (0x10) count as chosen although contrast reads as 0.
             EXPECT_EQ(p.settings.contrast, 0);
             EXPECT_EQ(p.groups.basic, 0x04u | 0x10u);
         }},
        {"first of two keys wins", "10.0.0.3", R"(<tint value="5"/><tint value="9"/>)",
         [](const GlobalPreset& p) { EXPECT_EQ(p.settings.tint, 5); }},
    };
    ScratchFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = false;
        const GlobalPreset preset = LoadGlobal(dir, GlobalDoc(c.appver, c.body), &ok);
        // ASSERT_TRUE leaves the test at once, so a document that is refused also ends the
        // remaining cases; the trace above names the one that failed.
        ASSERT_TRUE(ok);
        c.check(preset);
    }
}

// ---- every value to its panel's range ----

TEST(PresetClampTest, EveryValueIsClampedToItsPanelRange) {
    using Field = std::function<double(const GlobalAdjustments&)>;
    // Field returns double so that integer and float members fit in one table. Limits differ by
    // value: many run from -100 to 100, but hues end at 360, the defringe threshold lies in 5..35
    // and radii start at 1. The -2000000000 still fits a 32-bit integer, so it reaches the limit
    // as a real number.
    const struct {
        const char* key;
        const char* value;
        Field field;
        double expected;
    } cases[] = {
        {"amount", "250", [](const GlobalAdjustments& s) { return s.amount; }, 100},
        {"amount", "-3", [](const GlobalAdjustments& s) { return s.amount; }, 0},
        {"temp", "-400", [](const GlobalAdjustments& s) { return s.temp; }, -100},
        {"exposure", "9.5", [](const GlobalAdjustments& s) { return s.exposure; }, 5.0},
        {"exposure", "-77", [](const GlobalAdjustments& s) { return s.exposure; }, -5.0},
        {"vibrance", "101", [](const GlobalAdjustments& s) { return s.vibrance; }, 100},
        {"levels_white", "-2000000000", [](const GlobalAdjustments& s) { return s.levels_white; }, -100},
        {"splittone_hightlight_hue", "400", [](const GlobalAdjustments& s) { return s.splittone_hightlight_hue; }, 360},
        {"splittone_shadow_sat", "-1", [](const GlobalAdjustments& s) { return s.splittone_shadow_sat; }, 0},
        {"sharpen_radius", "0.2", [](const GlobalAdjustments& s) { return s.sharpen_radius; }, 1.0},
        {"sharpen_radius", "12", [](const GlobalAdjustments& s) { return s.sharpen_radius; }, 10.0},
        {"denoise_lum_radius", "0", [](const GlobalAdjustments& s) { return s.denoise_lum_radius; }, 1},
        {"denoise_color_radius", "99", [](const GlobalAdjustments& s) { return s.denoise_color_radius; }, 20},
        {"defringe_threshold", "2", [](const GlobalAdjustments& s) { return s.defringe_threshold; }, 5},
        {"defringe_threshold", "40", [](const GlobalAdjustments& s) { return s.defringe_threshold; }, 35},
        {"vignetting_radius", "-5", [](const GlobalAdjustments& s) { return s.vignetting_radius; }, 0},
        {"vignetting_round", "-500", [](const GlobalAdjustments& s) { return s.vignetting_round; }, -100},
        {"grain_size", "1000", [](const GlobalAdjustments& s) { return s.grain_size; }, 100},
        {"blue_sat", "-101", [](const GlobalAdjustments& s) { return s.blue_sat; }, -100},
    };
    ScratchFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        bool ok = false;
        const std::string body = std::string("<") + c.key + " value=\"" + c.value + "\"/>";
        const GlobalPreset preset = LoadGlobal(dir, GlobalDoc("10.0.0.3", body), &ok);
        ASSERT_TRUE(ok);
        // An exact comparison works for the float members too, because limits such as 5.0 and 10.0
        // have an exact float form.
        EXPECT_DOUBLE_EQ(c.field(preset.settings), c.expected);
    }
}

TEST(PresetClampTest, OldExposureIsClampedAfterConversion) {
    ScratchFolder dir;
    // 2000 / 20 is 100 stops, which is limited to 5. Limiting first would give 5 / 20 = 0.25, so
    // the order of the two steps matters.
    EXPECT_FLOAT_EQ(LoadGlobal(dir, GlobalDoc("10.0.0.0", R"(<exposure value="2000"/>)")).settings.exposure, 5.0f);
}

TEST(PresetClampTest, RegionalValuesAreClamped) {
    ScratchFolder dir;
    const std::wstring path = dir / L"mask.znlvp";
    WriteBytes(path,
               "<preset><appver>10.0.0.3</appver><type>regional</type><values>"
               R"(<amount value="300"/><exposure value="-9"/><color_hue value="720"/><color_opacity value="-4"/>)"
               R"(<black value="150"/><sharpen value="-300"/></values></preset>)");
    RegionalPreset preset;
    ASSERT_TRUE(preset.Load(path));
    // Amount and opacity stop at 0 and 100, the hue at 360, exposure at 5 stops either way, and
    // black and sharpen at 100 either way.
    EXPECT_EQ(preset.values.amount, 100);
    EXPECT_FLOAT_EQ(preset.values.exposure, -5.0f);
    EXPECT_EQ(preset.values.color_hue, 360);
    EXPECT_EQ(preset.values.color_opacity, 0);
    EXPECT_EQ(preset.values.black, 100);
    EXPECT_EQ(preset.values.sharpen, -100);
    // The document holds no name; it comes from the file name without its extension.
    EXPECT_EQ(preset.name, L"mask");
}

// ---- curve text ----

TEST(PresetCurveTextTest, AcceptsOnlyWellFormedIncreasingPoints) {
    // The text is a flat list of x,y pairs, so it needs an even count of at least four numbers.
    // Each number has to lie in 0..1 and each x has to be greater than the one before; an empty
    // field spoils the whole text.
    const struct {
        const char* text;
        bool accepted;
        int points;
    } cases[] = {
        {"0,0,1,1", true, 2},
        {"0.000000,0.100000,0.500000,0.600000,1.000000,0.900000", true, 3},
        {"0,0,1", false, 0},                // odd count
        {"0.5,0.5", false, 0},              // one point
        {"0,0,1.5,1", false, 0},            // outside 0..1
        {"0,-0.1,1,1", false, 0},
        {"0,0,0.5,0.2,0.5,0.8,1,1", false, 0},  // x does not increase
        {"0.6,0,0.5,1", false, 0},
        {"", false, 0},
        {",0,0,1,1", false, 0},
        {"0,0,,1,1", false, 0},
        {"0,0,nan,1", false, 0},
        {"0,0,inf,1", false, 0},
        {"0,0,1e300,1", false, 0},
        {"0;0;1;1", false, 0},
        {"0,0,0,5,1,1", false, 0},          // a German decimal comma splits a field
    };
    // These 122 characters spell a value of about 0.11, which is in range and would complete a
    // proper second point. Only the length of the field can be the reason for the refusal.
    const std::string long_field = "0." + std::string(120, '1');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CubicSpline curve;
        // The curve starts with a shape of its own, so the comparison below can tell an untouched
        // curve from one that was reset or half filled.
        const double xs[] = {0.0, 0.25, 1.0}, ys[] = {0.0, 0.5, 1.0};
        curve.Create(xs, ys, 3);
        const CubicSpline before = curve;
        EXPECT_EQ(GlobalPreset::CurveFromText(c.text, curve), c.accepted);
        if (c.accepted)
            EXPECT_EQ(curve.n + 1, c.points);
        else
            EXPECT_TRUE(curve.IsEqual(before));
    }
    CubicSpline curve;
    EXPECT_FALSE(GlobalPreset::CurveFromText("0,0,1," + long_field, curve));
}

TEST(PresetCurveTextTest, TextHasSixDecimalsPerValue) {
    CubicSpline curve;
    const double xs[] = {0.0, 0.3, 1.0}, ys[] = {0.1, 0.45, 1.0};
    ASSERT_TRUE(curve.Create(xs, ys, 3));
    // The points are written in order as x,y pairs, always with a decimal point and padded zeros:
    // 0.3 becomes 0.300000.
    EXPECT_EQ(GlobalPreset::CurveToText(curve), L"0.000000,0.100000,0.300000,0.450000,1.000000,1.000000");
}

TEST(PresetCurveTextTest, ACurveInAFileRebuildsItsTable) {
    ScratchFolder dir;
    bool ok = false;
    const GlobalPreset p = LoadGlobal(dir, GlobalDoc("10.0.0.3", "<curve_g>0,0.2,1,0.8</curve_g>"), &ok);
    ASSERT_TRUE(ok);
    // One bit covers the curves as a group, so a single curve_g element is enough to set it.
    EXPECT_EQ(p.groups.curves, 1u);
    // The table spans x from 0 to 1 in 256 steps and stores y times 65536: 0.2 gives 13107 and 0.8
    // gives 52429. On the identity curve, entry 128 is therefore 32768.
    EXPECT_EQ(p.settings.curve_g_table[0], static_cast<int>(std::lrint(0.2 * 65536)));
    EXPECT_EQ(p.settings.curve_g_table[256], static_cast<int>(std::lrint(0.8 * 65536)));
    EXPECT_EQ(p.settings.curve_rgb_table[128], 128 * 256);  // the others stay the identity
}

// ---- write and read back ----

GlobalAdjustments ChangedSettings(int color_type) {
    // Gives nearly every member a value inside its panel range, many of them distinct, so that a
    // value lost, limited or stored under a neighbour's key shows up in a comparison of whole
    // records.
    GlobalAdjustments s;
    s.amount = 80;
    s.temp = 12;
    s.tint = -7;
    // Neither this number nor the 1.7 of the sharpen radius has an exact binary form, so the exact
    // round trip depends on enough digits being written.
    s.exposure = 0.333333f;
    s.contrast = 25;
    s.clarity = 10;
    s.texture = -5;
    s.dehaze = 15;
    s.saturation = -20;
    s.vibrance = 30;
    s.levels_highlight = -10;
    s.levels_shadow = 20;
    s.levels_midtone = 5;
    s.levels_white = -3;
    s.levels_black = -8;
    const double xs[] = {0.0, 0.25, 0.75, 1.0}, ys[] = {0.0, 0.2, 0.8, 1.0};
    s.curve_rgb.Create(xs, ys, 4);
    // The table is derived from the spline and has to be rebuilt after it, because loading a curve
    // rebuilds the table as well and the records are compared afterwards.
    BuildCurveTable(s.curve_rgb_table, s.curve_rgb);
    s.color_type = color_type;
    // The four lists get different patterns, so swapped lists or shifted indexes would not match:
    // at index 7 they hold 7, -7, 14 and 40.
    for (int i = 0; i < kColorRangeCount; ++i) {
        s.color_hue[i] = i;
        s.color_sat[i] = -i;
        s.color_lum[i] = 2 * i;
        s.color_bw[i] = 10 * i - 30;
    }
    s.splittone_hightlight_hue = 40;
    s.splittone_hightlight_sat = 20;
    s.splittone_balance = -10;
    s.splittone_shadow_hue = 200;
    s.splittone_shadow_sat = 15;
    s.sharpen = 40;
    s.sharpen_radius = 1.7f;
    s.sharpen_threshold = 12;
    s.denoise = 30;
    s.denoise_lum_threshold = 40;
    s.denoise_lum_radius = 4;
    s.denoise_color_threshold = 35;
    s.denoise_color_radius = 8;
    s.defringe = 50;
    s.defringe_threshold = 30;
    s.vignetting_mode = 1;
    s.vignetting = -30;
    s.vignetting_radius = 60;
    s.vignetting_round = 10;
    s.vignetting_feather = 70;
    s.vignetting_highlight = 20;
    s.grain = 25;
    s.grain_size = 30;
    s.grain_roughness = 40;
    s.red_hue = 5;
    s.red_sat = -5;
    s.green_hue = 6;
    s.green_sat = -6;
    s.blue_hue = 7;
    s.blue_sat = -7;
    return s;
}

PRESET_GROUPS AllGroups() {
    // The fields are filled by position: amount, basic, levels, curves, colour, split toning,
    // details, effects, colour correction. A field added or moved in the struct changes the
    // meaning of this list and of the shorter ones in the tests below.
    return PRESET_GROUPS{1, kBasicAll, kLevelsAll, 1, kColorAll, 1, kDetailsAll, kEffectsAll, 1};
}

TEST(PresetRoundTripTest, EveryChosenValueReadsBackExactly) {
    // Modes 0 and 3 are used because both read back unchanged. Another mode comes back as 0, which
    // would break the comparison of whole records.
    for (const int color_type : {0, 3}) {
        SCOPED_TRACE(color_type);
        ScratchFolder dir;
        GlobalPreset preset;
        preset.Set(L"Everything", ChangedSettings(color_type), AllGroups(), 0);
        ASSERT_TRUE(preset.Save(dir.path()));
        GlobalPreset back;
        ASSERT_TRUE(back.Load(dir / L"Everything.znlvp"));
        EXPECT_EQ(back.name, L"Everything");
        EXPECT_EQ(back.groups, preset.groups);
        // The loaded record is compared with what Set kept, not with ChangedSettings, since Set
        // may drop values, as it does for the white balance below.
        EXPECT_TRUE(back.settings == preset.settings);
    }
}

TEST(PresetRoundTripTest, ModesOtherThanBlackAndWhiteReadBackAsZero) {
    ScratchFolder dir;
    GlobalPreset preset;
    // Mode 2 goes in with only the colour group chosen. The hue, saturation and lightness values
    // survive the trip while the mode itself comes back as 0.
    preset.Set(L"Mode", ChangedSettings(2), PRESET_GROUPS{0, 0, 0, 0, kColorAll, 0, 0, 0, 0}, 0);
    ASSERT_TRUE(preset.Save(dir.path()));
    GlobalPreset back;
    ASSERT_TRUE(back.Load(dir / L"Mode.znlvp"));
    EXPECT_EQ(back.settings.color_type, 0);
    // ChangedSettings stores twice the index, so entry 3 holds 6.
    EXPECT_EQ(back.settings.color_lum[3], 6);
    EXPECT_EQ(back.groups.amount, 1u);  // read back as chosen though not written
}

TEST(PresetRoundTripTest, AutoWhiteBalanceDropsTheStoredWhiteBalance) {
    ScratchFolder dir;
    GlobalPreset preset;
    // The last argument turns automatic white balance on, and all basic values are asked for at
    // the same time.
    preset.Set(L"Auto", ChangedSettings(0), PRESET_GROUPS{0, kBasicAll, 0, 0, 0, 0, 0, 0, 0}, 1);
    // 0xFE is the full set of eight basic bits without 0x01, the white balance bit. The
    // temperature of 12 is back at 0 already after Set, before anything is saved.
    EXPECT_EQ(preset.groups.basic, 0xFEu);
    EXPECT_EQ(preset.settings.temp, 0);
    ASSERT_TRUE(preset.Save(dir.path()));
    const std::string text = ReadBytes(dir / L"Auto.znlvp");
    EXPECT_NE(text.find("<auto_wb>1</auto_wb>"), std::string::npos);
    EXPECT_EQ(text.find("\"temp\""), std::string::npos);
    GlobalPreset back;
    ASSERT_TRUE(back.Load(dir / L"Auto.znlvp"));
    // The automatic mode is stored as a flag of its own beside the groups, and so it comes back
    // even though the white balance bit is clear.
    EXPECT_EQ(back.autoWB, 1);
    EXPECT_EQ(back.groups.basic, 0xFEu);
}

TEST(PresetRoundTripTest, RegionalPresetWritesAllTwentyValues) {
    ScratchFolder dir;
    RegionalAdjustments values;
    // Only four values differ from a new record; the others go through the file with their initial
    // values and have to come back equal too.
    values.amount = 70;
    values.exposure = -0.75f;
    values.color_hue = 200;
    values.defringe = 40;
    RegionalPreset preset;
    preset.Set(L"Mask look", values);
    ASSERT_TRUE(preset.Save(dir.path()));
    RegionalPreset back;
    ASSERT_TRUE(back.Load(dir / L"Mask look.znlvp"));
    EXPECT_FALSE(back.values != values);
    // Both kinds share one file extension, so the type element has to tell them apart. A refused
    // load leaves the name empty.
    GlobalPreset wrong_kind;
    EXPECT_FALSE(wrong_kind.Load(dir / L"Mask look.znlvp"));
    EXPECT_TRUE(wrong_kind.name.empty());
}

// A comma-decimal C locale changes neither what is written nor what is read.
TEST(PresetLocaleTest, SameFileUnderGermanLocale) {
    ScratchFolder dir;
    GlobalPreset preset;
    preset.Set(L"Locale", ChangedSettings(0), AllGroups(), 0);
    ASSERT_TRUE(preset.Save(dir.path()));
    // Taken before the locale changes, as the reference for the bytes written under the German
    // one.
    const std::string written_in_c = ReadBytes(dir / L"Locale.znlvp");

    ASSERT_TRUE(setlocale(LC_NUMERIC, "de_DE.UTF-8")) << "de_DE.UTF-8 is missing: run scripts/setup.sh";
    // Proves that the locale really took effect. If printf still wrote "0.5", the comparison below
    // would pass without testing anything.
    char probe[16];
    snprintf(probe, sizeof(probe), "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5");
    GlobalPreset back;
    const bool loaded = back.Load(dir / L"Locale.znlvp");
    ASSERT_TRUE(preset.Save(dir.path()));
    const std::string written_in_de = ReadBytes(dir / L"Locale.znlvp");
    // The locale belongs to the whole process, so it is set back to "C" for the checks below and
    // for later tests.
    setlocale(LC_NUMERIC, "C");

    ASSERT_TRUE(loaded);
    EXPECT_TRUE(back.settings == preset.settings);
    // A reader that followed the German locale would stop at the point in 1.7 and return 1.
    EXPECT_FLOAT_EQ(back.settings.sharpen_radius, 1.7f);
    EXPECT_EQ(written_in_de, written_in_c);
}

// ---- damaged and foreign files ----

TEST(PresetHostileTest, DamagedOrForeignFilesAreRefused) {
    // 10 << 20 is 10485760 bytes of filler in an otherwise well-formed document, so its size is
    // what makes it fail.
    const std::string big = GlobalDoc("10.0.0.3", "<x>" + std::string(10 << 20, 'a') + "</x>");
    // The bytes are a std::string because one case contains zeros: its length of 11 is given, or
    // the text would end at the first zero. Numbers that are not finite or are absurdly large are
    // refused, not limited, so a grain of 1e300 fails where a grain_size of 1000 is cut to 100.
    // The truncated document ends after 80 characters, within the word "global".
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not XML", "this is no preset"},
        {"empty", ""},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)},
        {"wrong root", "<settings><type>global</type></settings>"},
        {"no type", "<preset><appver>10.0.0.3</appver></preset>"},
        {"foreign type", "<preset><type>watermark</type></preset>"},
        {"10 MB", big},
        {"NaN", GlobalDoc("10.0.0.3", R"(<exposure value="nan"/>)")},
        {"NaN in an integer", GlobalDoc("10.0.0.3", R"(<contrast value="NaN"/>)")},
        {"infinity", GlobalDoc("10.0.0.3", R"(<sharpen_radius value="-inf"/>)")},
        {"1e300", GlobalDoc("10.0.0.3", R"(<exposure value="1e300"/>)")},
        {"1e300 integer", GlobalDoc("10.0.0.3", R"(<grain value="1e300"/>)")},
        {"1e400", GlobalDoc("10.0.0.3", R"(<tint value="1e400"/>)")},
        {"old exposure 1e300", GlobalDoc("10.0.0.0", R"(<exposure value="1e300"/>)")},
        {"mangled number", GlobalDoc("10.0.0.3", R"(<contrast value="12abc"/>)")},
        {"bad curve text", GlobalDoc("10.0.0.3", "<curve_rgb>0,0,2,1</curve_rgb>")},
        {"empty curve text", GlobalDoc("10.0.0.3", "<curve_r></curve_r>")},
        {"deep nesting", "<preset><type>global</type>" + std::string(400, '<') + "</preset>"},
        {"truncated", GlobalDoc("10.0.0.3", R"(<contrast value="5"/>)").substr(0, 80)},
    };
    ScratchFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as the opposite of the expected result, so the check below depends on LoadGlobal
        // having stored one.
        bool ok = true;
        const GlobalPreset preset = LoadGlobal(dir, c.bytes, &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(preset.name.empty());
    }
    const std::wstring regional = dir / L"r.znlvp";
    // Root and type are right for a regional preset here, which leaves the NaN as the reason for
    // the refusal.
    WriteBytes(regional, R"(<preset><type>regional</type><values><exposure value="nan"/></values></preset>)");
    RegionalPreset r;
    EXPECT_FALSE(r.Load(regional));
}

TEST(PresetHostileTest, PathRulesOfLoad) {
    ScratchFolder dir;
    const std::string doc = GlobalDoc("10.0.0.3", "");
    // The extension is compared by letter case, so this file is refused although its content is a
    // proper preset.
    WriteBytes(dir / L"Upper.ZNLVP", doc);
    WriteBytes(dir / L"my.look.znlvp", doc);
    // A folder can carry the right extension too, and Load has to refuse it.
    MakeFolder(dir / L"folder.znlvp");
    GlobalPreset p;
    EXPECT_FALSE(p.Load(dir / L"Upper.ZNLVP"));
    EXPECT_FALSE(p.Load(dir / L"folder.znlvp"));
    EXPECT_FALSE(p.Load(L"relative.znlvp"));
    ASSERT_TRUE(p.Load(dir / L"my.look.znlvp"));
    EXPECT_EQ(p.name, L"my.look");  // only the extension is cut
}

// ---- names and failed writes ----

TEST(PresetNameTest, SetNameRefusesNamesThatLeaveTheFolder) {
    // A name may take 249 bytes in UTF-8; with the 6 bytes of the extension that makes 255, the
    // usual limit for a file name. Each ö takes two bytes, so 124 of them (248) fit and 125 (250)
    // do not. Separators, a leading dot, a space at the edge and control characters are refused as
    // well.
    const struct {
        std::wstring name;
        bool accepted;
    } cases[] = {
        {L"Warm evening", true}, {L"Größe 2", true}, {L"", false},     {L"a/b", false},  {L"..", false},
        {L".hidden", false},     {L"a\\b", false},   {L"x:y", false},  {L" edge", false}, {L"tab\there", false},
        {std::wstring(249, L'n'), true},             {std::wstring(250, L'n'), false},
        {std::wstring(124, L'ö'), true},             {std::wstring(125, L'ö'), false},  // bytes count, not characters
    };
    for (const auto& c : cases) {
        GlobalPreset p;
        // A name set beforehand shows that a refused name leaves the old one in place.
        p.name = L"old";
        EXPECT_EQ(p.SetName(c.name), c.accepted) << c.name.size();
        EXPECT_EQ(p.name, c.accepted ? c.name : L"old");
    }
    GlobalPreset official;
    official.name = L"Built in";
    // A read-only preset refuses any new name, even one that would be fine otherwise.
    official.readOnly = 1;
    EXPECT_FALSE(official.SetName(L"Other"));
}

TEST(PresetSaveTest, AFailedUpdateLeavesTheOldFileByteIdentical) {
    ScratchFolder dir;
    GlobalPreset preset;
    preset.Set(L"Keep", ChangedSettings(0), AllGroups(), 0);
    ASSERT_TRUE(preset.Save(dir.path()));
    const std::string before = ReadBytes(dir / L"Keep.znlvp");

    // A value that would not read back is never written.
    GlobalAdjustments broken = ChangedSettings(0);
    // The update uses the same name and folder as the saved preset, so it aims at the existing
    // file. Save has to notice the NaN before that file is touched.
    broken.exposure = std::numeric_limits<float>::quiet_NaN();
    GlobalPreset update;
    update.Set(L"Keep", broken, AllGroups(), 0);
    EXPECT_FALSE(update.Save(dir.path()));
    EXPECT_EQ(ReadBytes(dir / L"Keep.znlvp"), before);

    // A folder that cannot be made.
    WriteBytes(dir / L"plain file", "x");
    // The target folder is an ordinary file, so no folder can be made there and nothing can be
    // written below it.
    EXPECT_FALSE(preset.Save(dir / L"plain file"));

    // An unusable name writes nothing.
    GlobalPreset bad;
    // Joined to the folder sub, this name would lead back to Keep.znlvp in the parent folder. Save
    // returns false for it.
    bad.Set(L"../Keep", ChangedSettings(0), AllGroups(), 0);
    EXPECT_FALSE(bad.Save(dir / L"sub"));
    EXPECT_EQ(ReadBytes(dir / L"Keep.znlvp"), before);
}

// ---- the record operations ----

TEST(PresetGroupsTest, ChangedGroupsFollowTheRecord) {
    using Change = std::function<void(GlobalAdjustments&)>;
    // A group counts when a value differs from a new record and has an effect. Split-tone hue and
    // balance do nothing without a saturation, and denoise does nothing with both thresholds at 0.
    // A switched-off group reports nothing, but amount has no switch and is reported even with
    // flags at 0. NaN counts as changed because it equals no number.
    const struct {
        const char* what;
        Change change;
        PRESET_GROUPS expected;
    } cases[] = {
        {"nothing", [](GlobalAdjustments&) {}, {}},
        {"amount", [](GlobalAdjustments& s) { s.amount = 50; }, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"amount with every group off", [](GlobalAdjustments& s) { s.amount = 50; s.flags = 0; s.contrast = 5; },
         {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"tint", [](GlobalAdjustments& s) { s.tint = 3; }, {0, 0x01, 0, 0, 0, 0, 0, 0, 0}},
        {"NaN exposure", [](GlobalAdjustments& s) { s.exposure = std::nanf(""); }, {0, 0x02, 0, 0, 0, 0, 0, 0, 0}},
        {"vibrance", [](GlobalAdjustments& s) { s.vibrance = -3; }, {0, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {"basic off", [](GlobalAdjustments& s) { s.vibrance = -3; s.flags &= ~ADJUST_GROUP_BASIC; }, {}},
        {"levels white", [](GlobalAdjustments& s) { s.levels_white = 1; }, {0, 0, 0x08, 0, 0, 0, 0, 0, 0}},
        {"curve", [](GlobalAdjustments& s) {
             // Only the spline is changed here and its table is not rebuilt, so the difference has
             // to be found in the spline itself.
             const double xs[] = {0, 0.5, 1}, ys[] = {0, 0.6, 1};
             s.curve_b.Create(xs, ys, 3);
         }, {0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"black and white mode alone", [](GlobalAdjustments& s) { s.color_type = 3; }, {0, 0, 0, 0, 0x01, 0, 0, 0, 0}},
        {"black and white mix", [](GlobalAdjustments& s) { s.color_type = 3; s.color_bw[2] = 4; },
         {0, 0, 0, 0, 0x03, 0, 0, 0, 0}},
        {"hue page", [](GlobalAdjustments& s) { s.color_type = 1; s.color_lum[7] = 4; }, {0, 0, 0, 0, 0x03, 0, 0, 0, 0}},
        {"split-tone hue alone", [](GlobalAdjustments& s) { s.splittone_hightlight_hue = 10; s.splittone_balance = 5; }, {}},
        {"split-tone saturation", [](GlobalAdjustments& s) { s.splittone_shadow_sat = 5; }, {0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"denoise without thresholds",
         [](GlobalAdjustments& s) { s.denoise = 10; s.denoise_lum_threshold = 0; s.denoise_color_threshold = 0; }, {}},
        {"denoise", [](GlobalAdjustments& s) { s.denoise = 10; }, {0, 0, 0, 0, 0, 0, 0x02, 0, 0}},
        {"grain", [](GlobalAdjustments& s) { s.grain = 10; }, {0, 0, 0, 0, 0, 0, 0, 0x02, 0}},
        {"colour correction", [](GlobalAdjustments& s) { s.green_sat = 1; }, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GlobalAdjustments s;
        c.change(s);
        // The 9 in each field shows whether the function overwrites all of them; one it skipped
        // would keep the 9 and fail the comparison.
        PRESET_GROUPS g{9, 9, 9, 9, 9, 9, 9, 9, 9};
        GetChangedSettingsGroups(g, s);
        EXPECT_EQ(g, c.expected);
    }
}

TEST(PresetGroupsTest, CopySelectedTouchesOnlyChosenValues) {
    // The source differs from the target in many values, so anything copied beyond the chosen bits
    // would show.
    const GlobalAdjustments source = ChangedSettings(3);
    GlobalAdjustments target;
    // With all group switches off at the start, the check at the end shows which of them the copy
    // turned on.
    target.flags = 0;
    target.color_type = 1;
    target.contrast = 99;
    // Basic bit 0x02 chooses the exposure alone. Colour bit 0x02 chooses the colour values but not
    // the mode, which has the bit 0x01.
    CopySelectedSettings(target, source, PRESET_GROUPS{0, 0x02, 0, 0, 0x02, 0, 0, 0, 0});
    EXPECT_EQ(target.amount, 100);  // amount not chosen
    EXPECT_FLOAT_EQ(target.exposure, source.exposure);
    EXPECT_EQ(target.contrast, 99);
    EXPECT_EQ(target.color_type, 1);  // values without the mode
    // The source is in black and white mode, so its mix is what gets copied: entry 7 is 10 * 7 -
    // 30 = 40. The target keeps its own mode 1 all the same.
    EXPECT_EQ(target.color_bw[7], source.color_bw[7]);
    // Copying a value also switches its group on, as it would have no effect in a group that is
    // off. Groups with nothing chosen stay off.
    EXPECT_EQ(target.flags, static_cast<uint32_t>(ADJUST_GROUP_BASIC | ADJUST_GROUP_COLOR));
}

TEST(PresetGroupsTest, DefaultPresetIsTheEmptyOne) {
    GlobalPreset preset;
    EXPECT_TRUE(preset.IsDefault());
    // Automatic white balance alone makes a preset more than the empty one, with settings and
    // groups untouched.
    preset.autoWB = 1;
    EXPECT_FALSE(preset.IsDefault());
    // Clears the flag again, so that the grain value is the single difference in the next check.
    preset.Reset();
    preset.settings.grain = 4;
    EXPECT_FALSE(preset.IsDefault());
}

TEST(PresetGroupsTest, CopiesShareTheThumbnailRecord) {
    GlobalPreset a;
    a.Set(L"A", ChangedSettings(0), AllGroups(), 0);
    GlobalPreset b;
    // Assigns to an object that already exists, which has its own id before the copy. The settings
    // and the thumbnail record are taken over from a, while the two ids still differ afterwards.
    b = a;
    EXPECT_EQ(b.listItem, a.listItem);
    EXPECT_TRUE(b.settings == a.settings);
    EXPECT_NE(b.id, a.id);
}

}  // namespace
