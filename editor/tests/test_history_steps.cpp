// The editor history's steps: what each adder records and owns, undo, redo and jumps,
// masks, the row texts and the budget figures.
#include <gtest/gtest.h>

#include "editor/tests/history_fixture.h"
#include "utils/dictionary.h"

namespace editor_test {
namespace {

class HistorySteps : public HistoryTest {
protected:
    // Runs once, before the first test of the suite. The dictionary comes first because the
    // operation labels are taken from it, and the row texts below are compared with the English
    // ones.
    static void SetUpTestSuite() {
        ASSERT_TRUE(localization::dictionary::LoadDictionaryFile(LUMIVUE_DICT_DIR L"/en.lc"));
        LoadHistoryOperationLabels();
    }
    // A global step that changes exposure to the value.
    void Exposure(float stops) {
        // Starts from a copy of the current settings, so earlier changes stay in. The value text
        // is the same for any number of stops and says nothing about the exposure.
        GlobalAdjustments settings(*history_->current_state.settings);
        settings.exposure = stops;
        history_->AddGlobalSettingsRecord(HISTORY_EXPOSURE, settings, L"+1.00");
    }
    std::wstring Text(int64_t index) {
        std::wstring text;
        history_->GetRecord(index)->GetText(text);
        return text;
    }
    std::wstring ValueText(int64_t index) {
        std::wstring text;
        history_->GetRecord(index)->GetValueText(text);
        return text;
    }
    std::vector<int> MaskNumbers() {
        std::vector<int> numbers;
        for (const MASK_ITEM& mask : history_->current_state.masks) numbers.push_back(mask.number);
        return numbers;
    }
    static std::shared_ptr<CSelectedRegion> Region(int width, int height) {
        auto region = std::make_shared<CSelectedRegion>();
        // EXPECT and not ASSERT, since this function returns a value.
        EXPECT_TRUE(region->Create(2, 3, width, height));
        return region;
    }
};

TEST_F(HistorySteps, OpeningGivesOneRecordWithMaskOne) {
    Open(64, 48);
    ASSERT_EQ(history_->GetCount(), 1);
    EXPECT_EQ(history_->GetCurrentIndex(), 0);
    const CHistoryRecord& record = *history_->GetRecord(0);
    EXPECT_EQ(record.operation, HISTORY_OPEN);
    // The working image is not among the owned content: right after opening it is the same object
    // as the before image.
    EXPECT_EQ(record.content, HISTORY_CONTENT_SETTINGS | HISTORY_CONTENT_BEFORE | HISTORY_CONTENT_PREVIEW);
    EXPECT_EQ(Text(0), L"Open");
    const EDIT_STATE& state = history_->current_state;
    EXPECT_EQ(state.before_image, state.working_image);
    EXPECT_TRUE(*state.settings == GlobalAdjustments());
    ASSERT_EQ(state.masks.size(), 1u);
    EXPECT_EQ(*state.masks[0].name, L"Mask - 1");
    EXPECT_EQ(state.masks[0].shown, 1);
    EXPECT_EQ(state.current_mask, 1);
    // The parts are asked for by mask number, which starts at 1, and not by the position in the
    // list.
    EXPECT_EQ(record.GetMaskParts(1), MASK_PART_ALL);
    EXPECT_EQ(state.resolution, 300.0);
    EXPECT_NE(state.image_number, 0);
}

TEST_F(HistorySteps, OpeningRendersTheHistogramsWhenARendererIsGiven) {
    // The renderer must be set before Open, which is when the histograms are made. This one copies
    // the preview unchanged and reports success.
    history_->SetPreviewRenderer([](CImageDataInfo& target, const CImageDataInfo& preview, const GlobalAdjustments&) {
        target.CopyFrom(preview);
        return target.IsValid(true);
    });
    Open(64, 48);
    const EDIT_STATE& state = history_->current_state;
    // The histograms count the preview's pixels, 16 x 12 = 192, and not the 64 x 48 of the image.
    EXPECT_EQ(state.histogram1.pixel_count, 16 * 12);
    EXPECT_EQ(state.histogram2.pixel_count, 16 * 12);
}

TEST_F(HistorySteps, UndoRedoAndJumpsShareTheRecordsObjects) {
    Open(64, 48);
    Exposure(1.0f);
    Exposure(2.0f);
    // The address of record 1's settings; after the undo the current state must point to this very
    // object, not to an equal copy.
    const auto* second = history_->GetRecord(1)->state.settings.get();
    EXPECT_EQ(history_->current_state.settings->exposure, 2.0f);
    EXPECT_TRUE(history_->Undo());
    EXPECT_EQ(history_->current_state.settings.get(), second);
    EXPECT_TRUE(history_->SelectRecord(0));
    EXPECT_EQ(history_->current_state.settings->exposure, 0.0f);
    EXPECT_TRUE(history_->Undo());  // at the first record: its state again
    EXPECT_EQ(history_->GetCurrentIndex(), 0);
    EXPECT_EQ(history_->current_state.settings.get(), history_->GetRecord(0)->state.settings.get());
    // False for a jump to the record that is already current, unlike Undo and Redo, which return
    // true at the ends.
    EXPECT_FALSE(history_->SelectRecord(0));
    EXPECT_FALSE(history_->SelectRecord(5));
    EXPECT_TRUE(history_->SelectRecord(2));
    EXPECT_TRUE(history_->Redo());  // at the last record
    EXPECT_EQ(history_->GetCurrentIndex(), 2);
    EXPECT_EQ(history_->current_state.settings->exposure, 2.0f);
}

TEST_F(HistorySteps, AChangeAfterUndoReplacesTheRedoTail) {
    Open(64, 48);
    Exposure(1.0f);
    Exposure(2.0f);
    history_->Undo();
    history_->Undo();
    Exposure(3.0f);
    // Both undone steps are gone: the list holds the opened record and the new one.
    ASSERT_EQ(history_->GetCount(), 2);
    EXPECT_EQ(history_->GetCurrentIndex(), 1);
    EXPECT_EQ(history_->current_state.settings->exposure, 3.0f);
}

TEST_F(HistorySteps, AHundredRecordsAtMostWithTheOpenedOneFirst) {
    Open(64, 48);
    // The opened record and 101 steps make 102, two over the limit. The steps with 0.01 and 0.02
    // go, so record 1 is the one with 0.03.
    for (int i = 1; i <= 101; ++i) Exposure(i * 0.01f);
    EXPECT_EQ(history_->GetCount(), 100);
    EXPECT_EQ(history_->GetRecord(0)->operation, HISTORY_OPEN);
    EXPECT_EQ(history_->GetRecord(1)->state.settings->exposure, 0.03f);
    EXPECT_EQ(history_->current_state.settings->exposure, 1.01f);
}

TEST_F(HistorySteps, DroppingHandsOwnershipToTheNextRecord) {
    Open(64, 48);
    history_->SetMaxCount(3);
    // Record 1 makes new settings; record 2 only renames the mask, so it refers to
    // record 1's settings and inherits them when record 1 goes.
    Exposure(1.0f);
    history_->AddMaskRenameRecord(L"Sky");
    const GlobalAdjustments* settings = history_->current_state.settings.get();
    // The fourth record under a limit of three: record 1 is dropped and the Sky rename moves from
    // index 2 to index 1.
    history_->AddMaskRenameRecord(L"Sea");
    ASSERT_EQ(history_->GetCount(), 3);
    const CHistoryRecord& heir = *history_->GetRecord(1);
    EXPECT_EQ(heir.description, L"Sky");
    EXPECT_EQ(heir.content & HISTORY_CONTENT_SETTINGS, HISTORY_CONTENT_SETTINGS);
    // The heir gains the settings but no more mask parts: its new name is its own, and the other
    // parts still belong to the opened record.
    EXPECT_EQ(heir.GetMaskParts(1), MASK_PART_NAME);
    EXPECT_EQ(heir.state.settings.get(), settings);
    EXPECT_EQ(history_->current_state.settings->exposure, 1.0f);
}

// The mask that takes the deleted one's position becomes current, or the one before it when the
// last was deleted. Deleting 2 of 1, 2, 3 chooses 3; deleting 3 chooses 2.
TEST_F(HistorySteps, MaskDeletionChoosesTheNextCurrentMask) {
    struct Case {
        const char* name;
        int masks;         // masks in the list before (numbers 1..n)
        int delete_index;  // position of the deleted (current) mask
        std::vector<int> left;
        int current_after;
    };
    const Case cases[] = {
        {"only mask", 1, 0, {1}, 1},
        {"middle of three", 3, 1, {1, 3}, 3},
        {"last of three", 3, 2, {1, 2}, 2},
        {"first of three", 3, 0, {2, 3}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens again for each case, so each one starts with a single record and mask 1.
        Open(32, 32);
        for (int i = 1; i < c.masks; ++i) history_->AddMaskNewRecord();
        // The masks are numbered 1 to n in list order, so the number is the position plus one. It
        // is set directly, as choosing a mask needs no record here.
        history_->current_state.current_mask = c.delete_index + 1;
        history_->AddMaskDeleteRecord();
        EXPECT_EQ(MaskNumbers(), c.left);
        EXPECT_EQ(history_->current_state.current_mask, c.current_after);
        const CHistoryRecord& record = *history_->GetRecord(history_->GetCurrentIndex());
        EXPECT_EQ(record.operation, HISTORY_MASK_DELETE);
        if (c.masks == 1) {
            EXPECT_EQ(record.GetMaskParts(1), MASK_PART_ALL);  // a new mask 1
            // The list is never left empty. The replacement is also called mask 1 but has a name
            // object of its own, so it is not the opened record's mask kept on.
            EXPECT_NE(record.state.masks[0].name.get(), history_->GetRecord(0)->state.masks[0].name.get());
        }
    }
}

TEST_F(HistorySteps, NewMasksContinueTheNumberingUntilAllAreRemoved) {
    Open(32, 32);
    history_->AddMaskNewRecord();
    history_->AddMaskNewRecord();
    EXPECT_EQ(MaskNumbers(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(history_->current_state.current_mask, 3);
    EXPECT_EQ(*history_->current_state.masks[2].name, L"Mask - 3");
    // Leaves one mask numbered 1, so the next new one is 2 and not 4.
    history_->AddMaskRemoveAllRecord();
    EXPECT_EQ(MaskNumbers(), (std::vector<int>{1}));
    history_->AddMaskNewRecord();
    EXPECT_EQ(MaskNumbers(), (std::vector<int>{1, 2}));
    // One operation switches the current mask both ways. The row text follows the state it leads
    // to, Hide Mask when shown becomes 0, and the value text names the mask.
    history_->AddMaskShowRecord();
    EXPECT_EQ(history_->current_state.masks[1].shown, 0);
    EXPECT_EQ(Text(history_->GetCurrentIndex()), L"Hide Mask");
    EXPECT_EQ(ValueText(history_->GetCurrentIndex()), L"Mask - 2");
    history_->AddMaskShowRecord();
    EXPECT_EQ(Text(history_->GetCurrentIndex()), L"Show Mask");
}

TEST_F(HistorySteps, RegionalStepsOwnTheChosenEffect) {
    Open(32, 32);
    RegionalAdjustments values;
    values.exposure = 1.0f;
    history_->AddRegionalSettingsRecord(HISTORY_EXPOSURE, values, L"+1.00");
    // The flag chooses which effect the next regional step writes: the first step went to the
    // foreground, and 0 sends this one to the background.
    history_->current_state.effect_flag = 0;
    values.exposure = -1.0f;
    history_->AddRegionalSettingsRecord(HISTORY_EXPOSURE, values, L"-1.00");
    const MASK_ITEM& mask = history_->current_state.masks[0];
    EXPECT_EQ(mask.foreground->exposure, 1.0f);
    EXPECT_EQ(mask.background->exposure, -1.0f);
    EXPECT_EQ(history_->GetRecord(1)->GetMaskParts(1), MASK_PART_FOREGROUND);
    EXPECT_EQ(history_->GetRecord(2)->GetMaskParts(1), MASK_PART_BACKGROUND);
    EXPECT_EQ(Text(2), L"Mask: Exposure");
    EXPECT_EQ(ValueText(2), L"-1.00");
    // Without a current mask in the list nothing is recorded.
    history_->current_state.current_mask = 9;
    history_->AddRegionalSettingsRecord(HISTORY_EXPOSURE, values, L"");
    // The opened record and the two regional steps; the call with mask 9, which is not in the
    // list, added nothing.
    EXPECT_EQ(history_->GetCount(), 3);
}

TEST_F(HistorySteps, ModifiedRegionsGetAPreviewCopyAtThePreviewScale) {
    Open(64, 48);  // preview 16 x 12: a quarter
    history_->AddMaskModifyRecord(HISTORY_MASK_MODIFY, Region(40, 20), L"brush");
    const MASK_ITEM& mask = history_->current_state.masks[0];
    ASSERT_TRUE(mask.region && mask.preview_region);
    EXPECT_EQ(mask.region->mask.width, 40);
    // 40 pixels at a quarter are 10. The region starts at x = 2, so it covers 0.5 to 10.5 in the
    // preview, and counting both partly covered edge pixels gives 11.
    EXPECT_GE(mask.preview_region->mask.width, 10);  // a quarter, edge pixels included
    EXPECT_LE(mask.preview_region->mask.width, 11);
    EXPECT_EQ(history_->GetRecord(1)->GetMaskParts(1), MASK_PART_REGIONS);
}

// Applying puts settings and masks back to their defaults, but the record owns only those that
// this really changed; the rest it shares with the record before.
TEST_F(HistorySteps, ApplyOwnsOnlyWhatWasNotAtItsDefaults) {
    Open(32, 32);
    ImageProcess::HISTOGRAM h1, h2;
    history_->AddApplyRecord(MakeImage(32, 32, 2), MakeImage(8, 8, 2), h1, h2);
    const CHistoryRecord& plain = *history_->GetRecord(1);
    EXPECT_EQ(plain.content, HISTORY_CONTENT_WORKING | HISTORY_CONTENT_PREVIEW);
    EXPECT_TRUE(plain.mask_parts.empty());
    // The pixels are new, so the state gets another image number, while the before image stays the
    // opened one.
    EXPECT_NE(plain.state.image_number, history_->GetRecord(0)->state.image_number);
    EXPECT_EQ(plain.state.before_image, history_->GetRecord(0)->state.before_image);

    Exposure(1.0f);
    RegionalAdjustments values;
    values.contrast = 10;
    history_->AddRegionalSettingsRecord(25, values, L"10");
    history_->AddApplyRecord(MakeImage(32, 32, 3), MakeImage(8, 8, 3), h1, h2);
    const CHistoryRecord& applied = *history_->GetRecord(history_->GetCurrentIndex());
    // The exposure was not at its default, so new default settings were made and belong to this
    // record. Of the mask only the foreground had a change, the contrast of 10.
    EXPECT_EQ(applied.content, HISTORY_CONTENT_SETTINGS | HISTORY_CONTENT_WORKING | HISTORY_CONTENT_PREVIEW);
    EXPECT_EQ(applied.GetMaskParts(1), MASK_PART_FOREGROUND);
    EXPECT_TRUE(*applied.state.settings == GlobalAdjustments());
    EXPECT_FALSE(*applied.state.masks[0].foreground != RegionalAdjustments());
}

// Some operations split or move the description. A color step splits at the comma into name and
// value, and without a comma all of it is value. White balance keeps its comma in the value.
// Presets and switches put the description into the row text, and a preset without a name drops
// the colon.
TEST_F(HistorySteps, RowTextsFollowTheOperation) {
    struct Case {
        int operation;
        const wchar_t* description;
        const wchar_t* text;
        const wchar_t* value;
    };
    const Case cases[] = {
        {HISTORY_EXPOSURE, L"+1.25", L"Exposure", L"+1.25"},
        {HISTORY_ADJUST_COLOR, L"Orange,+12", L"Color: Orange", L"+12"},
        {HISTORY_ADJUST_COLOR, L"+12", L"Color: ", L"+12"},
        {HISTORY_SLIDERS_ENABLE, L"Curves", L"Turn On Curves", L""},
        {HISTORY_SLIDERS_DISABLE, L"Curves", L"Turn Off Curves", L""},
        {HISTORY_APPLY_PRESET, L"Warm", L"Preset: Warm", L""},
        {HISTORY_APPLY_PRESET, L"", L"Preset", L""},
        {HISTORY_APPLY_REGIONAL_PRESET, L"Sky", L"Mask Preset: Sky", L""},
        {HISTORY_WHITEBALANCE_AUTO, L"+5, -3", L"White Balance: Auto", L"+5, -3"},
        {HISTORY_RESET_GLOBAL_SLIDERS, L"", L"Reset Adjustments", L""},
        {HISTORY_ROTATE_CW, L"", L"Rotate Right", L""},
    };
    Open(16, 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // The settings are passed on unchanged, since only the operation and the description shape
        // the texts.
        history_->AddGlobalSettingsRecord(c.operation, *history_->current_state.settings, c.description);
        EXPECT_EQ(Text(history_->GetCurrentIndex()), c.text);
        EXPECT_EQ(ValueText(history_->GetCurrentIndex()), c.value);
    }
}

// The cases fit this rule: the budget is three fifths of the memory less four images, but at least
// four images, and the threshold is twenty images less the budget, but at least 0. For 16 GB and
// 600 MB: 9600 - 2400 = 7200 MB, and 12000 - 7200 = 4800 MB.
TEST(HistoryBudget, FiguresForTheOpenedImage) {
    struct Case {
        int64_t memory, image, budget, threshold;
    };
    constexpr int64_t MB = 1000 * 1000, GB = 1000 * MB;
    const Case cases[] = {
        {16 * GB, 600 * MB, 7200 * MB, 4800 * MB},  // 100 MP at 6 bytes a pixel
        {4 * GB, 600 * MB, 2400 * MB, 9600 * MB},   // three fifths at four images
        {2 * GB, 600 * MB, 2400 * MB, 9600 * MB},   // below: negative before the floor
        {64 * GB, 100 * MB, 38000 * MB, 0},         // room for more than twenty
        {0, 1, 4, 16},
    };
    for (const Case& c : cases) {
        // Starts at -1, which no case expects, so an output that is not written shows up as a
        // failure.
        int64_t budget = -1, threshold = -1;
        ComputeHistoryBudget(c.memory, c.image, budget, threshold);
        EXPECT_EQ(budget, c.budget) << c.memory << " " << c.image;
        EXPECT_EQ(threshold, c.threshold) << c.memory << " " << c.image;
    }
}

}  // namespace
}  // namespace editor_test
