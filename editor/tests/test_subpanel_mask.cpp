// The mask sub-panel: one regional history row per slider gesture with the row's text,
// the two effects edited apart, the swatch and the black-and-white rows, Reset, and the
// regional preset combo's states with what each of its entries does.
#include <functional>

#include "editor/tests/regional_panel_fixture.h"
#include "ui/controls/tests/modal_script.h"

namespace {

using MaskSubPanelTest = RegionalPanelTest;

// The cases share one host and one mask, so each adds to what the earlier ones left. They use
// different rows, which is why each slider still stands at its start value when its case begins.
TEST_F(MaskSubPanelTest, EveryGestureIsOneRegionalStepOfItsRow) {
    struct Case {
        const char* name;
        int row;
        // Slider positions visited in order within one gesture. Only the last one counts for the
        // step: {90, 60} records 60, and {30, 0} ends where contrast began, so it records nothing.
        // An empty list is a press and a release.
        std::vector<int> moves;
        std::vector<std::string> steps;
        // Name and value text of the history row the gesture should add; left empty where no step
        // is expected.
        std::pair<std::string, std::string> row_texts;
    } cases[] = {
        {"amount", CMaskSubPanel::kAmountRow, {90, 60}, {"regional step 19 60"}, {"Mask Amount", "60"}},
        {"exposure in hundredths", CMaskSubPanel::kExposureRow, {40, 100}, {"regional step 24 +1.00"},
         {"Mask: Exposure", "+1.00"}},
        {"temperature", 1, {-20}, {"regional step 22 -20"}, {"Mask: Temperature", "-20"}},
        {"sharpening", 15, {35}, {"regional step 71 +35"}, {"Mask: Sharpness", "+35"}},
        {"hue", CMaskSubPanel::kHueRow, {36, 180}, {"regional step 69 180"}, {"Mask: Color Hue", "180"}},
        {"contrast back to its start", 4, {30, 0}, {}, {}},
        {"pressed and released", 9, {}, {}, {}},
    };
    for (const Case& c : cases) {
        host.log.clear();
        // Taken just before the drag, because the history keeps the rows of the earlier cases and
        // only the growth during this gesture matters.
        const int64_t rows = host.history.GetCount();
        Drag(mask.rows[c.row].slider, c.moves);
        ExpectGesture(rows, c.steps, c.row_texts, c.name);
        EXPECT_TRUE(host.Entries("step").empty()) << c.name << ": no global step";
    }
    // What the steps recorded is the current mask's foreground effect.
    const RegionalAdjustments& recorded = *host.history.current_state.masks[0].foreground;
    // These are the end values of the separate drags, gathered in one record: exposure 100 is in
    // hundredths and reads 1.0, and contrast is 0 because its drag to 30 came back.
    EXPECT_EQ(recorded.amount, 60);
    EXPECT_FLOAT_EQ(recorded.exposure, 1.0f);
    EXPECT_EQ(recorded.temp, -20);
    EXPECT_EQ(recorded.color_hue, 180);
    EXPECT_EQ(recorded.contrast, 0);
}

// The sequence matters: the foreground gets +1.00 first, so a background that shared its values
// would show 100 instead of 0 after the switch.
TEST_F(MaskSubPanelTest, ForegroundAndBackgroundAreEditedApart) {
    LVCTRL::CSlider& exposure = mask.rows[CMaskSubPanel::kExposureRow].slider;
    Drag(exposure, {100});
    ctest::Click(mask.background_radio);
    // The flag is 0 for the background and 1 for the foreground. It is read from the current
    // history state, although the switch itself adds no step.
    EXPECT_EQ(host.history.current_state.effect_flag, 0);
    EXPECT_EQ(exposure.position, 0) << "the background shows its own values at once";
    host.log.clear();
    ctest::Click(mask.foreground_radio);
    // Ends on the background again, so that the next drag writes there. The log was cleared before
    // the two clicks to keep the first exposure step out of the check.
    ctest::Click(mask.background_radio);
    EXPECT_TRUE(Steps().empty()) << "switching effects records nothing";
    Drag(exposure, {-100});
    const MASK_ITEM& m = host.history.current_state.masks[0];
    EXPECT_FLOAT_EQ(m.foreground->exposure, 1.0f);
    EXPECT_FLOAT_EQ(m.background->exposure, -1.0f);
    // Undo takes back the background's step only.
    host.StepHistory(-1);
    // The undo removes the -1.00 step, so the background falls back to 0.0 while the foreground's
    // +1.00, recorded one step earlier, stays.
    EXPECT_FLOAT_EQ(host.history.current_state.masks[0].foreground->exposure, 1.0f);
    EXPECT_FLOAT_EQ(host.history.current_state.masks[0].background->exposure, 0.0f);
    // The record undone to chose the foreground: the panel shows that choice and its values.
    EXPECT_EQ(host.history.current_state.effect_flag, 1);
    // No RefreshPanels call stands between the undo and these checks: the radios and the slider
    // have to follow the history step without one.
    EXPECT_EQ(mask.foreground_radio.GetCheck(), 1);
    EXPECT_EQ(mask.background_radio.GetCheck(), 0);
    EXPECT_EQ(exposure.position, 100);
}

TEST_F(MaskSubPanelTest, TheSwatchShowsTheHue) {
    // Hue is in degrees and wraps, so 0 and 360 give the same red. At 60, midway between red and
    // green, both bytes are 0xBF; at 240 only the blue byte is set.
    const struct {
        int hue;
        DWORD rgb;  // as the swatch holds it: red in the high byte
    } cases[] = {{0, 0xBF0000}, {360, 0xBF0000}, {60, 0xBFBF00}, {240, 0x0000BF}};
    for (const auto& c : cases) {
        Drag(mask.rows[CMaskSubPanel::kHueRow].slider, {c.hue});
        // The mask drops the top byte, which is not part of the expected colour.
        EXPECT_EQ(mask.color_swatch.color & 0xFFFFFF, c.rgb) << c.hue;
    }
}

TEST_F(MaskSubPanelTest, BlackAndWhiteDisablesSaturationAndVibranceKeepingTheirValues) {
    Drag(mask.rows[CMaskSubPanel::kSaturationRow].slider, {40});
    // Mode 3 is the black-and-white one. Going to 3 and then back to 0 checks that the rows are
    // enabled again, and that the 40 set beforehand survives both changes.
    for (int mode : {3, 0}) {
        host.settings.color_type = mode;
        // The mode is written straight into the settings, so the panel learns of it only through
        // this refresh.
        panel.RefreshPanels();
        for (int row : {CMaskSubPanel::kSaturationRow, CMaskSubPanel::kVibranceRow}) {
            EXPECT_EQ(mask.rows[row].slider.IsWindowEnabled() != 0, mode != 3) << mode;
            EXPECT_EQ(mask.rows[row].edit.IsWindowEnabled() != 0, mode != 3) << mode;
        }
        EXPECT_EQ(mask.rows[CMaskSubPanel::kSaturationRow].slider.position, 40) << mode;
    }
}

TEST_F(MaskSubPanelTest, ResetIsOneStepOnlyWhenSomethingChanged) {
    // The mask is still untouched here, so Reset finds nothing to change and must not add an empty
    // step.
    ctest::Click(mask.command_buttons[0]);
    EXPECT_TRUE(Steps().empty());
    Drag(mask.rows[4].slider, {25});
    host.log.clear();
    ctest::Click(mask.command_buttons[0]);
    // The entry ends in a space because operation 14 comes with no value text.
    EXPECT_EQ(Steps(), std::vector<std::string>{"regional step 14 "});
    EXPECT_EQ(mask.rows[4].slider.position, 0);
    // Compares the whole effect with a freshly built one, so it also catches a Reset that clears
    // contrast but leaves another compared field changed.
    EXPECT_FALSE(*host.history.current_state.masks[0].foreground != RegionalAdjustments());
}

// Checks both directions: a click writes the host's flag and renders the main view once, and a
// flag changed by the host reaches the check box at the next refresh.
TEST_F(MaskSubPanelTest, TheOverlaySwitchFollowsTheApplication) {
    ctest::Click(mask.overlay_check);
    EXPECT_EQ(host.mask_overlay, 0);
    EXPECT_EQ(host.Entries("render main").size(), 1u);
    host.mask_overlay = 1;
    panel.RefreshPanels();
    EXPECT_EQ(mask.overlay_check.GetCheck(), 1);
}

// ---- the preset combo ----

class MaskPresetTest : public RegionalPanelTest {
public:
    // The user's folder holds Brighten and Cool, the built-in folder Brighten and Warm. The tests
    // rely on the resulting list order: entry 0 of group 1 is Brighten and entry 1 is Cool. Warm
    // is absent from the list until a restore copies it. The base SetUp has to run first, since
    // the folders and the host are used right after it.
    void SetUp() override {
        RegionalPanelTest::SetUp();
        WriteBytes(host.regional_folder + L"/Brighten.znlvp", RegionalDoc(R"(<exposure value="0.5"/>)"));
        WriteBytes(host.regional_folder + L"/Cool.znlvp", RegionalDoc(R"(<temp value="-30"/>)"));
        WriteBytes(host.builtin_regional_folder + L"/Brighten.znlvp", RegionalDoc(R"(<exposure value="0.5"/>)"));
        WriteBytes(host.builtin_regional_folder + L"/Warm.znlvp", RegionalDoc(R"(<temp value="30"/>)"));
        LoadRegionalPresets(host.regional_presets, host.regional_folder, true);
        panel.RefreshPanels();
        host.log.clear();
    }
    // A mask without a stored name and one with an empty name both read as empty here.
    std::wstring StoredName() const {
        const auto& p = host.history.current_state.masks[0].foreground_preset;
        return p ? *p : L"";
    }
};

// Group 0 is the single first entry, group 1 the loaded presets and group 2 the commands. Save and
// Restore are listed in each state; an unmodified preset adds Delete and Rename, a modified one
// adds only Update.
TEST_F(MaskPresetTest, TheComboShowsEachStateWithItsCommands) {
    struct Case {
        const char* name;
        std::function<void(MaskPresetTest&)> setup;
        std::string shown;
        std::vector<std::string> commands;
    } cases[] = {
        {"no preset", [](MaskPresetTest&) {}, "Custom", {"Save as New Preset\u2026", "Restore Built-in Presets"}},
        {"applied (a built-in one)", [](MaskPresetTest& t) { t.ChoosePreset(1, 0); }, "Brighten",
         {"Save as New Preset\u2026", "Restore Built-in Presets", "Delete Preset\u2026 \"Brighten\"",
          "Rename Preset\u2026 \"Brighten\""}},
        {"applied (a user's own)", [](MaskPresetTest& t) { t.ChoosePreset(1, 1); }, "Cool",
         {"Save as New Preset\u2026", "Restore Built-in Presets", "Delete Preset\u2026 \"Cool\"",
          "Rename Preset\u2026 \"Cool\""}},
        {"modified since",
         [](MaskPresetTest& t) {
             t.ChoosePreset(1, 1);
             // Cool sets only the temperature, so a contrast of 20 makes the mask differ from it.
             Drag(t.mask.rows[4].slider, {20});
         },
         "Cool <edited>", {"Save as New Preset\u2026", "Restore Built-in Presets", "Update Preset \"Cool\""}},
        {"moved back to the preset's values",
         [](MaskPresetTest& t) {
             t.ChoosePreset(1, 1);
             Drag(t.mask.rows[4].slider, {20});
             // Two steps were recorded, yet the values equal Cool's again. The edited state
             // therefore depends on comparing values, not on whether steps followed the preset.
             Drag(t.mask.rows[4].slider, {0});
         },
         "Cool",
         {"Save as New Preset\u2026", "Restore Built-in Presets", "Delete Preset\u2026 \"Cool\"",
          "Rename Preset\u2026 \"Cool\""}},
        {"preset deleted elsewhere",
         [](MaskPresetTest& t) {
             t.ChoosePreset(1, 1);
             // Only the map entry goes; the file stays, so the reload at the top of the loop can
             // bring Cool back.
             t.host.regional_presets.erase(L"Cool");
         },
         "Custom", {"Save as New Preset\u2026", "Restore Built-in Presets"}},
    };
    for (const Case& c : cases) {
        LoadRegionalPresets(host.regional_presets, host.regional_folder, true);
        // Clears the masks so that a preset applied by the previous case does not carry over into
        // this one.
        host.UpdateRegionMask(HISTORY_MASK_REMOVE_ALL, nullptr, {});
        c.setup(*this);
        panel.RefreshPanels();
        EXPECT_EQ(ComboShown(), c.shown) << c.name;
        EXPECT_EQ(ComboGroup(0).size(), 1u) << c.name;
        std::vector<std::string> listed;
        for (const auto& [key, preset] : host.regional_presets) listed.push_back(Narrow(key));
        EXPECT_EQ(ComboGroup(1), listed) << c.name;
        EXPECT_EQ(ComboGroup(2), c.commands) << c.name;
    }
    // Looks at what the last case left behind, so the case that erases Cool has to stay last.
    EXPECT_EQ(StoredName(), L"") << "a name no longer in the map is emptied";
}

TEST_F(MaskPresetTest, ApplyingIsOneStepAndTheFirstEntryDoesNothing) {
    EXPECT_FALSE(ChoosePreset(0, 0));
    EXPECT_TRUE(ChoosePreset(1, 0));
    EXPECT_EQ(Steps(), std::vector<std::string>{"regional step 83 Brighten"});
    EXPECT_EQ(LastRow().first, "Mask Preset: Brighten");
    EXPECT_FLOAT_EQ(host.regional.exposure, 0.5f);
    // The preset's exposure of 0.5 shows as 50, since the slider counts in hundredths.
    EXPECT_EQ(mask.rows[CMaskSubPanel::kExposureRow].slider.position, 50);
    EXPECT_EQ(StoredName(), L"Brighten");
    // The preset's name is the step's: an undo forgets it with the values.
    host.StepHistory(-1);
    panel.RefreshPanels();
    EXPECT_EQ(ComboShown(), "Custom");
}

TEST_F(MaskPresetTest, SavingWritesAFileAndRecordsNothing) {
    Drag(mask.rows[4].slider, {45});
    host.log.clear();
    {
        using namespace ctest;
        // The script lists its answers in the order the dialogs need them: the clash with Cool
        // brings up a message, OK closes it, and the name is asked for again. Answer is handed the
        // script while it is still being constructed, so it must not use it before the dialogs
        // run.
        ModalScript script({
            TypeName(L"cool"),  // another preset's name in other letter case
            Answer(script, IDOK),
            TypeName(L"Punchy"),
        });
        EXPECT_TRUE(ChoosePreset(2, CMaskSubPanel::kSaveEntry));
    }
    EXPECT_TRUE(Steps().empty());
    EXPECT_TRUE(FileExists(host.regional_folder + L"/Punchy.znlvp"));
    EXPECT_FALSE(FileExists(host.regional_folder + L"/cool.znlvp"));
    ASSERT_EQ(host.regional_presets.count(L"Punchy"), 1u);
    EXPECT_EQ(host.regional_presets.at(L"Punchy").values.contrast, 45);
    // The mask takes the new name although no step was recorded, so saving changes the current
    // state without adding to the history.
    EXPECT_EQ(StoredName(), L"Punchy");
    EXPECT_EQ(ComboShown(), "Punchy");
}

TEST_F(MaskPresetTest, UpdateRewritesTheFileAndAFailedOneKeepsItByteForByte) {
    ChoosePreset(1, 1);  // Cool
    Drag(mask.rows[4].slider, {20});
    // With the preset modified, this entry is Update. The same constant means Delete once the
    // values match the preset again.
    EXPECT_TRUE(ChoosePreset(2, CMaskSubPanel::kUpdateOrDeleteEntry));
    RegionalPreset back;
    ASSERT_TRUE(back.Load(host.regional_folder + L"/Cool.znlvp"));
    EXPECT_EQ(back.values.contrast, 20);
    // The file gets the full set of values, so the temperature that came with Cool is still there
    // beside the new contrast.
    EXPECT_EQ(back.values.temp, -30);
    EXPECT_EQ(ComboShown(), "Cool");

    // A value that cannot be written (not a number) fails the write: told, and nothing
    // changes, in the file or in the map.
    const std::string before = ReadBytes(host.regional_folder + L"/Cool.znlvp");
    // Set directly on the host's values. NaN compares unequal to every number, so the refresh
    // shows the preset as edited and the Update command is offered.
    host.regional.exposure = std::nanf("");
    panel.RefreshPanels();
    {
        ctest::ModalScript script({ctest::Answer(script, IDOK)});
        // The result is true although the write fails, so it must not be read as success; the
        // message and the unchanged file are what show the failure.
        EXPECT_TRUE(ChoosePreset(2, CMaskSubPanel::kUpdateOrDeleteEntry));
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_NE(script.messages[0].find(L"Cool"), std::wstring::npos);
    }
    EXPECT_EQ(ReadBytes(host.regional_folder + L"/Cool.znlvp"), before);
    EXPECT_FLOAT_EQ(host.regional_presets.at(L"Cool").values.exposure, 0.0f);
    EXPECT_EQ(ComboShown(), "Cool <edited>");
}

TEST_F(MaskPresetTest, DeleteAsksFirst) {
    // Applied without further edits, so that the shared entry below is Delete and not Update.
    ChoosePreset(1, 1);  // Cool
    {
        ctest::ModalScript script({ctest::Answer(script, IDNO)});
        EXPECT_TRUE(ChoosePreset(2, CMaskSubPanel::kUpdateOrDeleteEntry));
    }
    EXPECT_TRUE(FileExists(host.regional_folder + L"/Cool.znlvp"));
    EXPECT_EQ(ComboShown(), "Cool");
    {
        ctest::ModalScript script({ctest::Answer(script, IDYES)});
        EXPECT_TRUE(ChoosePreset(2, CMaskSubPanel::kUpdateOrDeleteEntry));
    }
    EXPECT_FALSE(FileExists(host.regional_folder + L"/Cool.znlvp"));
    EXPECT_EQ(host.regional_presets.count(L"Cool"), 0u);
    // After Yes the file, the map entry and the mask's stored name all go, which brings the combo
    // back to Custom.
    EXPECT_EQ(StoredName(), L"");
    EXPECT_EQ(ComboShown(), "Custom");
}

TEST_F(MaskPresetTest, RenameRefusesAnotherPresetsNameAndTakesACaseChange) {
    ChoosePreset(1, 1);  // Cool
    {
        using namespace ctest;
        // BRIGHTEN differs from an existing preset only in letter case and is refused with a
        // message; Icy is then typed into the repeated prompt.
        ModalScript script({TypeName(L"BRIGHTEN"), Answer(script, IDOK), TypeName(L"Icy")});
        EXPECT_TRUE(ChoosePreset(2, CMaskSubPanel::kRenameEntry));
    }
    EXPECT_TRUE(FileExists(host.regional_folder + L"/Icy.znlvp"));
    EXPECT_FALSE(FileExists(host.regional_folder + L"/Cool.znlvp"));
    EXPECT_EQ(StoredName(), L"Icy");
    EXPECT_EQ(ComboShown(), "Icy");
    {
        // ICY matches only the preset being renamed, so it is no clash and no message has to be
        // answered.
        ctest::ModalScript script({ctest::TypeName(L"ICY")});
        EXPECT_TRUE(ChoosePreset(2, CMaskSubPanel::kRenameEntry));
    }
    EXPECT_TRUE(FileExists(host.regional_folder + L"/ICY.znlvp"));
    EXPECT_EQ(StoredName(), L"ICY");
    {
        // Closed with the text unchanged: a Cancel.
        ctest::ModalScript script({ctest::TypeName(L"ICY")});
        EXPECT_TRUE(ChoosePreset(2, CMaskSubPanel::kRenameEntry));
    }
    EXPECT_TRUE(FileExists(host.regional_folder + L"/ICY.znlvp"));
}

TEST_F(MaskPresetTest, RestoringTheBuiltInsAsksBeforeReplacingTheUsersOwn) {
    // The user changed the built-in Brighten and has a file named Warm that does not read
    // as a preset; Darken is missing.
    WriteBytes(host.regional_folder + L"/Brighten.znlvp", RegionalDoc(R"(<exposure value="2"/>)"));
    WriteBytes(host.regional_folder + L"/Warm.znlvp", "not yet a preset");
    WriteBytes(host.builtin_regional_folder + L"/Darken.znlvp", RegionalDoc(R"(<exposure value="-0.5"/>)"));
    // Keeps the changed file's bytes, to prove later that answering No left it exactly as it was.
    const std::string own = ReadBytes(host.regional_folder + L"/Brighten.znlvp");
    {
        ctest::ModalScript script({ctest::Answer(script, IDNO)});
        EXPECT_TRUE(ChoosePreset(2, CMaskSubPanel::kRestoreEntry));
        // One question covers both conflicting files; Darken overwrites nothing and so needs no
        // consent.
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_NE(script.messages[0].find(L"Brighten"), std::wstring::npos);
        EXPECT_NE(script.messages[0].find(L"Warm"), std::wstring::npos);
    }
    EXPECT_EQ(ReadBytes(host.regional_folder + L"/Brighten.znlvp"), own);
    EXPECT_EQ(ReadBytes(host.regional_folder + L"/Warm.znlvp"), "not yet a preset");
    // No protects only the files in conflict: the missing Darken is still copied.
    EXPECT_TRUE(FileExists(host.regional_folder + L"/Darken.znlvp"));
    // Warm is not listed, because its file is still the unreadable one. Cool has no built-in
    // counterpart and is left alone.
    EXPECT_EQ(ComboGroup(1), (std::vector<std::string>{"Brighten", "Cool", "Darken"}));
    {
        ctest::ModalScript script({ctest::Answer(script, IDYES)});
        EXPECT_TRUE(ChoosePreset(2, CMaskSubPanel::kRestoreEntry));
    }
    RegionalPreset back;
    ASSERT_TRUE(back.Load(host.regional_folder + L"/Brighten.znlvp"));
    EXPECT_FLOAT_EQ(back.values.exposure, 0.5f);
    EXPECT_EQ(ComboGroup(1), (std::vector<std::string>{"Brighten", "Cool", "Darken", "Warm"}));
    // Once equal, a restore has nothing to ask.
    EXPECT_TRUE(ChoosePreset(2, CMaskSubPanel::kRestoreEntry));
}

}  // namespace
