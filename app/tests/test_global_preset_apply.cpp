// A global preset applied to an open photo on a real document: the chosen groups only,
// the photo's own white balance when the preset asks for it, one history step named
// after the preset, and undo back to exactly the settings before.
#include <QColor>
#include <QImage>

#include "app/document/global_preset_apply.h"
#include "app/tests/document_fixture.h"
#include "editor/history_operations.h"

namespace LVCTRL::testing_support {
namespace {

// The preset carries all five values whatever groups are chosen, so a group that was not chosen
// but applied anyway shows up as a changed setting.
GlobalPreset MakePreset(const std::wstring& name, const PRESET_GROUPS& groups, int auto_wb = 0) {
    GlobalPreset preset;
    preset.name = name;
    preset.groups = groups;
    preset.autoWB = auto_wb;
    preset.settings.exposure = 0.5f;
    preset.settings.contrast = 30;
    preset.settings.vibrance = 25;
    preset.settings.temp = 40;
    preset.settings.grain = 20;
    return preset;
}

// Each argument is a set of bits, so groups are combined with |. In the tests below 0x02 brings
// the exposure and 0x80 the vibrance.
PRESET_GROUPS Groups(uint32_t basic, uint32_t effects = 0) {
    PRESET_GROUPS g;
    g.basic = basic;
    g.effects = effects;
    return g;
}

class PresetApply : public DocumentTest {
protected:
    // Red stays above green and green above blue in every column, from (90, 70, 40) at x = 0 to
    // (208, 188, 99) at x = 59. This gives the cast that the white balance tests need, with no
    // channel clipped. The function returns void because the ASSERT macros leave it with a plain
    // return.
    void OpenWarmPhoto() {
        QImage image(60, 40, QImage::Format_RGB888);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) image.setPixelColor(x, y, QColor(90 + x * 2, 70 + x * 2, 40 + x));
        ASSERT_TRUE(image.save(QString::fromStdString((dir / "warm.png").string()), "PNG"));
        ASSERT_TRUE(doc->OpenImageFile(Wide(dir / "warm.png")));
    }
    std::wstring StepText(int64_t index) {
        std::wstring text;
        doc->history.GetItem(index)->GetText(text);
        return text;
    }
};

TEST_F(PresetApply, OnlyTheChosenGroupsChangeInOneStepThatUndoesExactly) {
    OpenWarmPhoto();
    doc->settings.contrast = -10;  // the user's own change, kept where the preset does not reach
    doc->AddGlobalHistoryStep(25, L"-10");  // the Contrast slider's step
    // A full copy rather than single values, so that the undo check below covers every setting,
    // including those the table does not name.
    const GlobalAdjustments before = doc->settings;
    // Each expected value is either the preset's or the one from before. With 0x02 | 0x80 the
    // exposure becomes 0.5 and the vibrance 25, while the contrast keeps the user's -10 and grain
    // and temperature stay 0.
    const struct {
        const char* what;
        PRESET_GROUPS groups;
        float exposure;
        int contrast, vibrance, grain, temp;
    } cases[] = {
        {"exposure only", Groups(0x02), 0.5f, -10, 0, 0, 0},
        {"exposure and vibrance", Groups(0x02 | 0x80), 0.5f, -10, 25, 0, 0},
        {"the whole basic group", Groups(kBasicAll), 0.5f, 30, 25, 0, 40},
        {"effects only", Groups(0, kEffectsAll), 0.0f, -10, 0, 20, 0},
    };
    // Each round starts at the contrast step, so `at` is 1 every time. The preset becomes record 2
    // and the count 3, also in later rounds, because the step undone at the end of the round
    // before is replaced and not kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t at = doc->history.GetCurrentIndex();
        ASSERT_TRUE(ApplyGlobalPresetToDocument(*doc, MakePreset(L"Look", c.groups)));
        EXPECT_EQ(doc->history.GetCurrentIndex(), at + 1);
        EXPECT_EQ(doc->history.GetCount(), at + 2) << "one step (the undone one before it dropped)";
        const auto* record = static_cast<const CHistoryRecord*>(doc->history.GetItem(at + 1));
        EXPECT_EQ(record->operation, HISTORY_APPLY_PRESET);
        EXPECT_NE(StepText(at + 1).find(L"Look"), std::wstring::npos) << "the step is named after the preset";
        EXPECT_EQ(doc->settings.exposure, c.exposure);
        EXPECT_EQ(doc->settings.contrast, c.contrast);
        EXPECT_EQ(doc->settings.vibrance, c.vibrance);
        EXPECT_EQ(doc->settings.grain, c.grain);
        EXPECT_EQ(doc->settings.temp, c.temp);
        EXPECT_TRUE(*doc->history.current_state.settings == doc->settings) << "the step holds what is applied";

        doc->StepHistory(-1);
        EXPECT_TRUE(doc->settings == before) << "undo gives back exactly the settings before";
        // The argument is a command and not a distance: -1 goes one step back, -2 goes forward
        // again.
        doc->StepHistory(-2);
        EXPECT_EQ(doc->settings.exposure, c.exposure) << "redo";
        // Undone once more so that the next case starts from the same settings; otherwise the
        // groups of one case would add to those of the next.
        doc->StepHistory(-1);
    }
}

TEST_F(PresetApply, TheSamePresetTwiceRecordsOneStep) {
    OpenWarmPhoto();
    const GlobalPreset preset = MakePreset(L"Twice", Groups(kBasicAll));
    EXPECT_TRUE(ApplyGlobalPresetToDocument(*doc, preset));
    // The settings already equal what the preset would give, so the call reports false and adds no
    // record. The count of 2 is the opening and the first application.
    EXPECT_FALSE(ApplyGlobalPresetToDocument(*doc, preset));
    EXPECT_EQ(doc->history.GetCount(), 2);
}

TEST_F(PresetApply, AutomaticWhiteBalanceAloneChangesTemperatureAndTintOnly) {
    OpenWarmPhoto();
    int temperature = 0, tint = 0;
    // Worked out from the photo before the preset is applied, to serve as the expected values.
    ASSERT_TRUE(doc->AutoWhiteBalanceValues(temperature, tint));
    // With a zero here, a preset that ignored the photo's balance would still pass the temperature
    // check.
    ASSERT_NE(temperature, 0) << "the photo has a warm cast";
    GlobalAdjustments expected = doc->settings;
    expected.temp = temperature;
    expected.tint = tint;
    // No group is chosen, so the preset's own exposure, contrast and other values must stay out.
    // Comparing the whole settings catches one that slips through.
    ASSERT_TRUE(ApplyGlobalPresetToDocument(*doc, MakePreset(L"Neutral", PRESET_GROUPS(), 1)));
    EXPECT_TRUE(doc->settings == expected);
    EXPECT_EQ(doc->history.GetCount(), 2);
    // Together with a chosen temperature, the photo's own balance wins.
    doc->StepHistory(-1);
    // The preset's own temperature is 40 and its group is chosen, yet the value measured from the
    // photo is expected; the exposure still comes from the preset.
    ASSERT_TRUE(ApplyGlobalPresetToDocument(*doc, MakePreset(L"Both", Groups(0x01 | 0x02), 1)));
    EXPECT_EQ(doc->settings.temp, temperature);
    EXPECT_EQ(doc->settings.exposure, 0.5f);
}

TEST_F(PresetApply, APresetWithoutANameRecordsItsStepWithoutText) {
    OpenWarmPhoto();
    // The two presets use different groups on purpose. With the same group the second would change
    // nothing, return false and leave no record 2 to look at.
    ASSERT_TRUE(ApplyGlobalPresetToDocument(*doc, MakePreset(L"", Groups(0x02))));
    ASSERT_TRUE(ApplyGlobalPresetToDocument(*doc, MakePreset(L"Named", Groups(0x80))));
    EXPECT_EQ(static_cast<const CHistoryRecord*>(doc->history.GetItem(1))->description, L"");
    EXPECT_EQ(static_cast<const CHistoryRecord*>(doc->history.GetItem(2))->description, L"Named");
}

TEST_F(PresetApply, NothingHappensWithoutAPhotoOrOutsideTheGlobalStep) {
    const GlobalPreset preset = MakePreset(L"Look", Groups(kBasicAll));
    // Tried before any photo is opened, so there is nothing to apply the preset to.
    EXPECT_FALSE(ApplyGlobalPresetToDocument(*doc, preset));
    OpenWarmPhoto();
    doc->SwitchEditStep(1);
    EXPECT_FALSE(ApplyGlobalPresetToDocument(*doc, preset));
    // Only the opening is recorded: neither the switch to another edit step nor the refused preset
    // leaves a record or marks the document as modified.
    EXPECT_EQ(doc->history.GetCount(), 1);
    EXPECT_FALSE(doc->modified);
}

}  // namespace
}  // namespace LVCTRL::testing_support
