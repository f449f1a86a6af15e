// The watermark history: full-model records, the record limit, undo, redo and jumps
// restoring the model, the row texts read from each record's own model, and the framed
// size the save options ask for.
#include <gtest/gtest.h>

#include "utils/dictionary.h"
#include "watermark/history/wf_history.h"
#include "watermark/render/frame_layout.h"
#include "watermark/render/image_cache.h"

namespace WatermarkFrame {
namespace {

// Each test gets its own history with a limit of 30 and one start record, so index 0 is the start
// and the first step lands at index 1. Tests change history.current, store it with AddRecord, then
// read records back by index and compare them with the current model.
class WatermarkHistory : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The dictionaries come before the labels because the tests compare English row texts. A
        // failed ASSERT_TRUE returns from this function, so the labels are then not loaded either.
        for (const wchar_t* file : {LUMIVUE_DICT_DIR L"/en.lc", LUMIVUE_DICT_DIR L"/en_com.lc",
                                    LUMIVUE_DICT_DIR L"/en_lvctrl.lc"})
            ASSERT_TRUE(localization::dictionary::LoadDictionaryFile(file));
        WFLoadOperationLabels();
    }
    void SetUp() override {
        history.SetMaxCount(30);
        history.AddRecord(WF_OP_START, L"");
    }
    // The application history is a plain pointer to this fixture's member. Clearing it keeps the
    // next test from reaching a destroyed history.
    void TearDown() override { WFSetApplicationHistory(nullptr); }
    // A step that sets the frame's top width.
    void Top(int per_mille) {
        // The edit must come before AddRecord: without a model argument, the record takes its copy
        // from history.current.
        history.current.frame.top = per_mille;
        history.AddRecord(WF_OP_FRAME_TOP, std::to_wstring(per_mille));
    }
    std::wstring Text(int64_t index) const {
        std::wstring text;
        // GetRecord's result is used unchecked, so the index must name an existing record.
        history.GetRecord(index)->GetText(text);
        return text;
    }
    std::wstring Value(int64_t index) const {
        std::wstring text;
        history.GetRecord(index)->GetValueText(text);
        return text;
    }
    CHistory history;
};

TEST_F(WatermarkHistory, TheThirtyFirstRecordDropsTheSecondAndKeepsTheStart) {
    // With the start record this makes 31 additions against a limit of 30, so only the last one
    // pushes a record out. Top 1 goes from index 1, and from there on index i holds top i + 1, up
    // to top 30 at index 29.
    for (int i = 1; i <= 30; ++i) Top(i);
    ASSERT_EQ(history.GetCount(), 30);
    EXPECT_EQ(history.GetRecord(0)->operation, WF_OP_START);
    EXPECT_EQ(history.GetRecord(1)->model.frame.top, 2);  // top 1 was dropped
    EXPECT_EQ(history.GetRecord(29)->model.frame.top, 30);
    EXPECT_EQ(history.GetCurrentIndex(), 29);
    EXPECT_EQ(history.current.frame.top, 30);
}

TEST_F(WatermarkHistory, UndoRedoAndJumpsRestoreTheRecordsModel) {
    Top(10);
    Top(20);
    Top(30);
    // The records hold tops 0, 10, 20 and 30 at indexes 0 to 3. Two undos lead from index 3 to 1,
    // and the redo goes back to 2.
    EXPECT_TRUE(history.Undo());
    EXPECT_EQ(history.current.frame.top, 20);
    EXPECT_TRUE(history.Undo());
    EXPECT_EQ(history.current.frame.top, 10);
    EXPECT_TRUE(history.Redo());
    EXPECT_EQ(history.current.frame.top, 20);
    EXPECT_TRUE(history.SelectRecord(0));
    EXPECT_EQ(history.current.frame.top, 0);
    EXPECT_FALSE(history.SelectRecord(0));  // already current
    // Four records make 3 the last valid index, so 4 is the first one refused.
    EXPECT_FALSE(history.SelectRecord(4));  // out of range
    // Undo returns true here although nothing moves, so its result does not tell whether a step
    // was undone; the index does.
    EXPECT_TRUE(history.Undo());            // nothing below the start
    EXPECT_EQ(history.GetCurrentIndex(), 0);
    // The model is copied, not shared: editing the current model leaves the record.
    history.current.frame.top = 99;
    EXPECT_EQ(history.GetRecord(0)->model.frame.top, 0);
}

TEST_F(WatermarkHistory, AStepAfterAnUndoDeletesTheRedoRecords) {
    Top(10);
    Top(20);
    // This leaves index 1 (top 10) current, so the next step takes index 2 in place of top 20. The
    // count stays 3: start, 10, 15.
    history.Undo();
    Top(15);
    ASSERT_EQ(history.GetCount(), 3);
    EXPECT_EQ(history.GetRecord(2)->model.frame.top, 15);
    EXPECT_EQ(history.GetCurrentIndex(), 2);
}

TEST_F(WatermarkHistory, AGivenModelBecomesTheCurrentOneAndResetClearsIt) {
    WF_SETTINGS preset;
    preset.frame.type = 1;
    preset.frame.image_file = L"/photos/Frame.png";
    // One layer and a non-default frame type give Reset something visible to clear.
    preset.layers.items.emplace_back();
    history.AddRecord(WF_OP_APPLY_PRESET, L"Gallery", &preset);
    EXPECT_EQ(history.current, preset);
    EXPECT_EQ(history.GetRecord(1)->model, preset);
    EXPECT_EQ(Text(1), L"Preset");
    EXPECT_EQ(Value(1), L"Gallery");
    // Reset removes the start record as well and adds no new one, so the count is 0 and not 1.
    history.Reset();
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_EQ(history.current.layers.count(), 0u);
    EXPECT_EQ(history.current.frame.type, 0);
}

TEST_F(WatermarkHistory, RowTextsFollowTheOperationsGroupAndTheRecordsOwnModel) {
    struct Case {
        int operation;
        void (*edit)(WF_SETTINGS&);
        const wchar_t* text;
        const wchar_t* value;
    };
    // Switches and choices take their value text from the record's model, while the other
    // operations show the description given to AddRecord. The row text puts the group before the
    // label: "Cast Shadow" becomes "Photo Cast Shadow".
    const Case cases[] = {
        {WF_OP_PHOTO_SHADOW, [](WF_SETTINGS& m) { m.frame.shadow_enable = 1; }, L"Photo Cast Shadow", L"Show"},
        {WF_OP_PHOTO_SHADOW, [](WF_SETTINGS& m) { m.frame.shadow_enable = 0; }, L"Photo Cast Shadow", L"Hide"},
        {WF_OP_FRAME_TYPE, [](WF_SETTINGS& m) { m.frame.type = 1; }, L"Frame Type", L"Image"},
        {WF_OP_FRAME_TYPE, [](WF_SETTINGS& m) { m.frame.type = 0; }, L"Frame Type", L"Simple"},
        {WF_OP_FRAME_OUTLINE, [](WF_SETTINGS& m) { m.frame.outline_enable = 1; }, L"Frame Outline", L"Show"},
        {WF_OP_FRAME_OUTLINE_SHAPE, [](WF_SETTINGS& m) { m.frame.outline_shape = 1; }, L"Frame Outline Shape",
         L"Photo"},
        {WF_OP_FRAME_OUTLINE_SHAPE, [](WF_SETTINGS& m) { m.frame.outline_shape = 0; }, L"Frame Outline Shape",
         L"Frame"},
        {WF_OP_PHOTO_ON_TOP, [](WF_SETTINGS& m) { m.frame.photo_on_top = 1; }, L"Photo on Top", L"On"},
        {WF_OP_PHOTO_OUTLINE, [](WF_SETTINGS& m) { m.frame.photo_outline_enable = 0; }, L"Photo Outline", L"Hide"},
        {WF_OP_PHOTO_OUTLINE_WIDTH, [](WF_SETTINGS&) {}, L"Photo Outline Width", L"desc"},
        {WF_OP_PHOTO_SHADOW_ANGLE, [](WF_SETTINGS&) {}, L"Photo Shadow Angle", L"desc"},
        {WF_OP_PHOTO_OFFSET_H, [](WF_SETTINGS&) {}, L"Photo Position Horizontal", L"desc"},
        {WF_OP_WM_ADD, [](WF_SETTINGS&) {}, L"Add Watermark", L"desc"},
        {WF_OP_WM_FILL_COLOR, [](WF_SETTINGS&) {}, L"Image Fill Color", L"desc"},
        {WF_OP_WM_OUTLINE_WIDTH, [](WF_SETTINGS&) {}, L"Watermark Outline Width", L"desc"},
        {WF_OP_WM_FONT, [](WF_SETTINGS&) {}, L"Text Font", L"desc"},
        {WF_OP_WM_SHADOW_RADIUS, [](WF_SETTINGS&) {}, L"Watermark Shadow Radius", L"desc"},
        {WF_OP_WM_OPACITY, [](WF_SETTINGS&) {}, L"Watermark Opacity", L"desc"},
        {WF_OP_WM_DELETE_ALL, [](WF_SETTINGS&) {}, L"Delete All Watermarks", L"desc"},
        {WF_OP_WM_SET_ANCHOR, [](WF_SETTINGS&) {}, L"Set Watermark Anchor", L"desc"},
    };
    for (const Case& c : cases) {
        // Each case edits a copy of the current model, so changes add up from row to row. The 20
        // cases and the start record stay below the limit of 30, so nothing is dropped.
        WF_SETTINGS model = history.current;
        c.edit(model);
        history.AddRecord(c.operation, L"desc", &model);
        const int64_t last = history.GetCount() - 1;
        // The value comes from the record, whatever the current model says now.
        history.current.frame = FRAME_SETTINGS();
        // The shadow switch is set opposite to the record's. A value read from the current model
        // would then say "Hide" where "Show" is expected.
        history.current.frame.shadow_enable = !model.frame.shadow_enable;
        EXPECT_EQ(Text(last), c.text) << c.operation;
        EXPECT_EQ(Value(last), c.value) << c.operation;
        // Without this the next case would start from the frame that was just reset.
        history.current = model;
    }
}

TEST_F(WatermarkHistory, LoadingTheLabelsTwiceKeepsTheirTexts) {
    // The suite's setup has already loaded the labels once, so this is the second load.
    WFLoadOperationLabels();
    EXPECT_EQ(WFOperationLabel(WF_OP_START), L"Start");
    EXPECT_EQ(WFOperationLabel(WF_OP_PHOTO_SHADOW), L"Cast Shadow");
    // Numbers outside the operations give an empty label or a null key, so a caller has to check
    // the key before using it.
    EXPECT_EQ(WFOperationLabel(WF_OPERATION_COUNT), L"");
    EXPECT_EQ(WFOperationKey(-1), nullptr);
    EXPECT_STREQ(WFOperationKey(WF_OP_WM_SHADOW_ANGLE), L"IDS_ANGLE");
}

TEST_F(WatermarkHistory, FramedSizeIsTheLayoutsSizeOnlyWithAHistory) {
    // Widths are in thousandths of the short side: 50 of 300 gives 15 pixels a side, so 400 x 300
    // grows by 30 both ways.
    history.current.frame.top = history.current.frame.bottom = 50;
    history.current.frame.left = history.current.frame.right = 50;
    int w = 400, h = 300;
    WFGetFramedSize(w, h);  // no application history yet
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    WFSetApplicationHistory(&history);
    FRAME_PARAMS params;
    WFFrameSettingsToParams(history.current, params);
    FRAME_LAYOUT layout;
    // The expected size comes from the layout itself, with the editor's own cache and profile, so
    // the save options and the drawn frame have to agree.
    WFComputeFrameLayout(layout, 400, 300, params, WFEditorImageCache(), &WFEditorProfile(), nullptr);
    WFGetFramedSize(w, h);
    EXPECT_EQ(w, layout.width);
    EXPECT_EQ(h, layout.height);
    EXPECT_EQ(w, 430);  // 5 % of the short side on each side
    EXPECT_EQ(h, 330);
    // A zero side leaves both values as they were, even with a history set.
    int zero = 0, any = 7;
    WFGetFramedSize(zero, any);
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(any, 7);
}

}  // namespace
}  // namespace WatermarkFrame
