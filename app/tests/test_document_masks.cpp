// The regional step's mask steps on a real worker: each of new, remove all, delete,
// rename, feather, modify, hide and show as one history row that undo and redo step
// over; the region tools' results; the scaled-mask cache against a recording renderer;
// and the feather radius.
#include <cmath>
#include <cstring>
#include <sstream>

#include "app/tests/document_fixture.h"
#include "editor/history_operations.h"
#include "imageprocess/mask_ops.h"
#include "utils/dictionary.h"

namespace LVCTRL::testing_support {
namespace {

std::wstring Text(const wchar_t* key) { return localization::dictionary::LookupText(key); }

// A region of one 16-bit channel filled with `value`.
std::shared_ptr<CSelectedRegion> Block(int x, int y, int w, int h, uint16_t value = 65535) {
    // Filled row by row through GetPixelPtr, so the fill doesn't depend on how the rows lie in
    // memory. A failed Create is reported but does not stop the caller, since the helper returns a
    // value and can't use ASSERT.
    auto region = std::make_shared<CSelectedRegion>();
    EXPECT_TRUE(region->Create(x, y, w, h));
    for (int row = 0; row < h; ++row) {
        auto* px = reinterpret_cast<uint16_t*>(region->mask.GetPixelPtr(0, row));
        for (int i = 0; i < w; ++i) px[i] = value;
    }
    return region;
}

// The bin counts must match before the tables are compared, as a.bin_count sets the length read
// from both. A null table on either side counts as a difference, even when both are null, so two
// unfilled histograms don't pass as equal.
bool SameHistogram(const ImageProcess::HISTOGRAM& a, const ImageProcess::HISTOGRAM& b) {
    if (a.bin_count != b.bin_count) return false;
    for (int i = 0; i < 4; ++i)
        if (!a.tables[i] || !b.tables[i] || std::memcmp(a.tables[i], b.tables[i], a.bin_count * sizeof(unsigned)) != 0)
            return false;
    return true;
}

// Position and size are compared first, so the row loop stays inside both masks. Each row compares
// width * 2 bytes, one 16-bit channel per pixel; anything beyond the width in a row is left out.
bool SamePixels(const CSelectedRegion& a, const CSelectedRegion& b) {
    if (a.x != b.x || a.y != b.y || a.mask.width != b.mask.width || a.mask.height != b.mask.height) return false;
    for (int row = 0; row < a.mask.height; ++row)
        if (std::memcmp(a.mask.GetPixelPtr(0, row), b.mask.GetPixelPtr(0, row), size_t(a.mask.width) * 2) != 0)
            return false;
    return true;
}

// Starts each test with a 64 x 48 photo open in the regional step. The helpers turn the mask list
// and the current history row into text, so a test can compare whole states before a step, after
// it, after undo and after redo.
class MaskSteps : public DocumentTest {
protected:
    // Hides the base class's static function of the same name, so that one has to be called here
    // explicitly or its preparation would be skipped.
    static void SetUpTestSuite() {
        DocumentTest::SetUpTestSuite();
        LoadHistoryOperationLabels();
    }
    void SetUp() override {
        DocumentTest::SetUp();
        photo_ = Wide(WritePhoto("field.png", 64, 48, "PNG"));
        Reopen();
    }
    // The photo afresh, in the regional step.
    void Reopen() {
        // Drops the changes of an earlier case; otherwise opening the photo would first ask about
        // unsaved changes.
        doc->modified = false;
        ASSERT_TRUE(doc->OpenImageFile(photo_));
        ASSERT_TRUE(doc->EnsureDevelopSource());  // as the window does at 1:1
        doc->SwitchEditStep(1);
        // Clears the change bits gathered while opening and switching, so a test sees just those
        // of its own steps.
        ui.changes = 0;
    }

    EDIT_STATE& State() { return doc->history.current_state; }
    // Looked up by number on each call, so after a step it gives the mask that is current then.
    // Tests that dereference the result rely on the current number being in the list.
    const MASK_ITEM* Current() { return State().FindMask(State().current_mask); }

    // The list as "number name [hidden] [region]", current marked with '*', joined by "; ".
    std::string Masks() {
        // A region is noted only when it exists and is valid, so an empty region reads like none.
        // Names are narrowed character by character, which suits the ASCII names used here.
        // Example: "1 Mask - 1 region; *2 Mask - 2 hidden" is two masks, the second current and
        // hidden.
        std::ostringstream out;
        for (const MASK_ITEM& m : State().masks) {
            std::string name;
            for (wchar_t c : m.name ? *m.name : std::wstring()) name += static_cast<char>(c);
            out << (out.tellp() > 0 ? "; " : "") << (m.number == State().current_mask ? "*" : "") << m.number
                << ' ' << name << (m.shown ? "" : " hidden") << (m.region && m.region->IsValid() ? " region" : "");
        }
        return out.str();
    }
    // The current history row: its text, a '|', its value.
    std::wstring Row() {
        // A row without a value ends in the bar, as in "New Mask|".
        std::wstring text, value;
        doc->history.GetItem(doc->history.GetCurrentIndex())->GetText(text);
        doc->history.GetItem(doc->history.GetCurrentIndex())->GetValueText(value);
        return text + L"|" + value;
    }
    // The step must succeed. A failed ASSERT leaves just this helper, and the test goes on to its
    // next line, so the operation number is printed to tell which step failed.
    void Step(int operation, std::shared_ptr<CSelectedRegion> region = nullptr, const std::wstring& text = {}) {
        ASSERT_TRUE(doc->UpdateRegionMask(operation, std::move(region), text)) << operation;
    }

    std::wstring photo_;
};

// The first mask comes with the step itself and is no edit: the history still holds just the open
// row and the document stays unmodified.
TEST_F(MaskSteps, TheRegionalStepStartsWithMaskOne) {
    EXPECT_EQ(doc->edit_step, 1);
    EXPECT_EQ(Masks(), "*1 Mask - 1");
    EXPECT_EQ(doc->history.GetCount(), 1);
    EXPECT_FALSE(doc->modified);
}

TEST_F(MaskSteps, EachOperationIsOneRowThatUndoAndRedoStepOver) {
    const std::wstring label = L"Edit Mask|" + Text(L"IDS_MASKTOOL_LASSO");
    struct Case {
        const char* what;
        std::vector<int> setup;  // 79 gives the current mask a region, 74 a new mask, 80 hides
        int operation;
        std::wstring text;
        std::string before, after;
        std::wstring row;
        // Whether the step has to report DOC_CHANGE_HISTOGRAM. Rename, hide and show expect no
        // such report; the other operations do.
        bool region_changed;
    } cases[] = {
        {"new", {}, HISTORY_MASK_NEW, {}, "*1 Mask - 1", "1 Mask - 1; *2 Mask - 2", L"New Mask|", true},
        {"remove all", {79, 74, 74}, HISTORY_MASK_REMOVE_ALL, {}, "1 Mask - 1 region; 2 Mask - 2; *3 Mask - 3",
         "*1 Mask - 1", L"Remove All Masks|", true},
        {"delete", {74, 79, 74}, HISTORY_MASK_DELETE, {}, "1 Mask - 1; 2 Mask - 2 region; *3 Mask - 3",
         "1 Mask - 1; *2 Mask - 2 region", L"Delete Mask|", true},
        {"rename", {}, HISTORY_MASK_RENAME, L"Sky", "*1 Mask - 1", "*1 Sky", L"Rename Mask|Sky", false},
        {"feather", {79}, HISTORY_MASK_FEATHER, L"ignored", "*1 Mask - 1 region", "*1 Mask - 1 region",
         L"Feather Mask|2.5", true},
        {"modify", {}, HISTORY_MASK_MODIFY, Text(L"IDS_MASKTOOL_LASSO"), "*1 Mask - 1", "*1 Mask - 1 region", label,
         true},
        {"hide", {}, HISTORY_MASK_HIDE, {}, "*1 Mask - 1", "*1 Mask - 1 hidden", L"Hide Mask|Mask - 1", false},
        {"show", {80}, HISTORY_MASK_SHOW, {}, "*1 Mask - 1 hidden", "*1 Mask - 1", L"Show Mask|Mask - 1", false},
    };
    // The feather row takes its value from this setting: the case passes the text "ignored" and
    // still expects "2.5".
    settings.featherRadius = 2.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reopen();
        // Builds the starting list. For "delete", 74, 79, 74 makes mask 2, gives it a region and
        // makes mask 3, so deleting mask 3 has to lead back to mask 2 with its region intact.
        for (int op : c.setup) Step(op, op == 79 ? Block(10, 8, 20, 12) : nullptr);
        // The setup steps set these too; cleared here, they show what the tested step alone does.
        doc->modified = false;
        ui.changes = 0;
        ASSERT_EQ(Masks(), c.before);
        const int64_t rows = doc->history.GetCount();
        const std::shared_ptr<CSelectedRegion> region = c.operation == 79 ? Block(4, 4, 16, 16) : nullptr;
        Step(c.operation, region, c.text);
        EXPECT_EQ(Masks(), c.after);
        EXPECT_EQ(doc->history.GetCount(), rows + 1);
        EXPECT_EQ(Row(), c.row);
        EXPECT_EQ((ui.changes & DOC_CHANGE_HISTOGRAM) != 0, c.region_changed);
        EXPECT_TRUE(ui.changes & DOC_CHANGE_MASKS);
        EXPECT_TRUE(doc->modified);
        doc->StepHistory(-1);
        EXPECT_EQ(Masks(), c.before) << "undo";
        // -2 is the redo command and moves one row forward, not two back; -1 is undo, and values
        // from 0 up name a row.
        doc->StepHistory(-2);
        EXPECT_EQ(Masks(), c.after) << "redo";
    }
}

TEST_F(MaskSteps, ARegionChangeRecomputesTheStepsHistograms) {
    ImageProcess::HISTOGRAM before;
    // A copy, because the steps below replace the histogram in the current state.
    before.CopyFrom(State().histogram1);
    RegionalAdjustments brighter;
    brighter.exposure = 3.0f;
    doc->working_mask = brighter;
    doc->AddRegionalHistoryStep(HISTORY_EXPOSURE, L"+3.00");
    // The effect has no region yet: the histogram is the photo's own.
    EXPECT_TRUE(SameHistogram(before, State().histogram1));
    // The block covers the whole 64 x 48 photo, so the exposure set above now reaches every pixel
    // and the histogram must move.
    Step(HISTORY_MASK_MODIFY, Block(0, 0, 64, 48), L"all");
    EXPECT_FALSE(SameHistogram(before, State().histogram1));
    // The new histogram must be in the history record as well as in the current state, since undo
    // and redo restore from the records.
    const auto* record = doc->history.GetRecord(doc->history.GetCurrentIndex());
    EXPECT_TRUE(SameHistogram(record->state.histogram1, State().histogram1));
}

// The list does not become empty: deleting the sole mask gives a new mask 1 without the old name
// or region, and the numbering restarts, so the next new mask is 2.
TEST_F(MaskSteps, DeletingTheLastMaskLeavesAFreshMaskOne) {
    Step(HISTORY_MASK_MODIFY, Block(0, 0, 8, 8), L"x");
    Step(HISTORY_MASK_RENAME, nullptr, L"Sky");
    Step(HISTORY_MASK_DELETE);
    EXPECT_EQ(Masks(), "*1 Mask - 1");
    Step(HISTORY_MASK_NEW);
    EXPECT_EQ(Masks(), "1 Mask - 1; *2 Mask - 2");
}

TEST_F(MaskSteps, NewMasksNeverReuseANumberOfTheList) {
    Step(HISTORY_MASK_NEW);
    Step(HISTORY_MASK_NEW);
    // Masks 1, 2 and 3 exist at this point. Deleting 3 leaves the counter past it, so the next
    // mask is 4.
    Step(HISTORY_MASK_DELETE);  // the counter is not lowered
    Step(HISTORY_MASK_NEW);
    EXPECT_EQ(Masks(), "1 Mask - 1; 2 Mask - 2; *4 Mask - 4");
    // Remove all restarts the numbering; undoing it brings the old numbers back, and the
    // next new mask takes the first number after the restart that the list does not hold.
    Step(HISTORY_MASK_REMOVE_ALL);
    // The list is 1, 2, 4 again, but the numbering has restarted after mask 1. Number 2 is held
    // and 3 is free, so the new mask is 3; it goes to the end of the list, not between 2 and 4.
    doc->StepHistory(-1);
    Step(HISTORY_MASK_NEW);
    EXPECT_EQ(Masks(), "1 Mask - 1; 2 Mask - 2; 4 Mask - 4; *3 Mask - 3");
}

TEST_F(MaskSteps, TheWorkingValuesFollowTheCurrentMask) {
    RegionalAdjustments values;
    values.exposure = 1.5f;
    doc->working_mask = values;
    doc->AddRegionalHistoryStep(HISTORY_EXPOSURE, L"+1.50");
    Step(HISTORY_MASK_NEW);
    EXPECT_FALSE(doc->working_mask != RegionalAdjustments());  // a new mask starts at the defaults
    // Mask 2 gets a value of its own, so the 1.5 expected after the delete can't be a leftover; it
    // has to be loaded from mask 1.
    values.exposure = -0.5f;
    doc->working_mask = values;
    doc->AddRegionalHistoryStep(HISTORY_EXPOSURE, L"-0.50");
    Step(HISTORY_MASK_DELETE);  // back on mask 1 with its own values
    EXPECT_FLOAT_EQ(doc->working_mask.exposure, 1.5f);
    Step(HISTORY_MASK_REMOVE_ALL);
    EXPECT_FALSE(doc->working_mask != RegionalAdjustments());
}

TEST_F(MaskSteps, StepsThatChangeNothingRecordNothing) {
    struct Case {
        const char* what;
        int operation;
    } cases[] = {
        {"feather without a region", HISTORY_MASK_FEATHER},
        {"not a mask operation", HISTORY_EXPOSURE},
        {"outside the table", 99},
    };
    // The cases share one document without reopening it, which works because each must leave the
    // history at its open row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(doc->UpdateRegionMask(c.operation, nullptr, L"x"));
        EXPECT_EQ(doc->history.GetCount(), 1);
        EXPECT_FALSE(doc->modified);
    }
    // With no photo open, even a valid operation is refused.
    doc->CloseImage();
    EXPECT_FALSE(doc->UpdateRegionMask(HISTORY_MASK_NEW, nullptr, {}));
}

TEST_F(MaskSteps, FeatheringBlursTheRegionAcrossTheWholeImage) {
    const auto region = Block(10, 10, 20, 10);
    // These are the two ends of the range that typed radii are clamped to.
    for (double radius : {0.1, 1000.0}) {
        SCOPED_TRACE(radius);
        // Sets the plain region again for each radius; otherwise the second pass would blur the
        // result of the first.
        Step(HISTORY_MASK_MODIFY, region, L"x");
        settings.featherRadius = radius;
        Step(HISTORY_MASK_FEATHER);
        // What the blur makes of the region placed in an empty mask of the photo's size.
        CSelectedRegion placed, expected;
        ASSERT_TRUE(placed.Create(0, 0, 64, 48));
        // The region is 20 pixels wide with 2 bytes each, hence 40 bytes a row, placed at column
        // 10 and row 10 of the photo-sized mask.
        for (int row = 0; row < 10; ++row)
            std::memcpy(placed.mask.GetPixelPtr(10, 10 + row), region->mask.GetPixelPtr(0, row), 40);
        ASSERT_TRUE(placed.Feather(expected, radius, false, nullptr));
        ASSERT_TRUE(Current()->region);
        EXPECT_TRUE(SamePixels(*Current()->region, expected));
        // The row shows the radius with one decimal, so 1000 reads "1000.0".
        EXPECT_EQ(Row(), L"Feather Mask|" + std::wstring(radius < 1 ? L"0.1" : L"1000.0"));
    }
    // A region reaching past the photo's edges keeps the part inside.
    Step(HISTORY_MASK_MODIFY, Block(-8, -8, 16, 16), L"x");
    // Of the block from -8 to 7 in both directions, the photo holds 0 to 7. With the smallest
    // radius, (2, 2) stays close to full weight and (20, 20) stays at zero.
    settings.featherRadius = 0.1;
    Step(HISTORY_MASK_FEATHER);
    const CSelectedRegion& feathered = *Current()->region;
    // The feathered mask is as wide as the photo, so the points below are read at photo
    // coordinates without an offset.
    EXPECT_EQ(feathered.mask.width, 64);
    EXPECT_GT(*reinterpret_cast<const uint16_t*>(feathered.mask.GetPixelPtr(2, 2)), 60000);
    EXPECT_EQ(*reinterpret_cast<const uint16_t*>(feathered.mask.GetPixelPtr(20, 20)), 0);
}

// The result stays within 0.1 to 1000. A comma works as the decimal sign, text that is no number
// and "nan" give the minimum, and "inf" gives the maximum.
TEST_F(MaskSteps, TheTypedFeatherRadiusIsClamped) {
    struct Case {
        const wchar_t* text;
        double radius;
    } cases[] = {{L"2.5", 2.5}, {L"2,5", 2.5}, {L"5000", 1000}, {L"0.01", 0.1}, {L"-3", 0.1},
                 {L"sky", 0.1}, {L"", 0.1},      {L"nan", 0.1},  {L"inf", 1000}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(CEditorDocument::ParseFeatherRadius(c.text), c.radius) << c.text;
}

// ---- the region tools ----

TEST_F(MaskSteps, AGradientBecomesTheCurrentMasksRegion) {
    // The gradient starts at the left edge, halfway down, and runs to the right: opacity 100 at
    // the start, 50 after 16 pixels and 0 after 32.
    GRADIENT_MASK_REQUEST gradient;
    gradient.width = 64, gradient.height = 48;
    gradient.start_x = 0, gradient.start_y = 24;
    gradient.direction = CVector(1, 0);
    gradient.middle = 16, gradient.end = 32;
    gradient.opacity_start = 100, gradient.opacity_middle = 50, gradient.opacity_end = 0;
    ASSERT_TRUE(doc->OnGradientCreated(gradient));
    EXPECT_EQ(doc->history.GetCount(), 2);
    EXPECT_EQ(Row(), L"Edit Mask|" + Text(L"IDS_MASKTOOL_GRADIENT"));
    const CSelectedRegion& region = *Current()->region;
    // Photo row 24 is row 24 - region.y of the mask, as the region may start lower than the photo.
    // Opacity 100 at the start point means the full weight 65535.
    EXPECT_EQ(*reinterpret_cast<const uint16_t*>(region.mask.GetPixelPtr(0, 24 - region.y)), 65535);
    // A gradient the worker makes nothing of records nothing.
    gradient.width = 0;
    EXPECT_FALSE(doc->OnGradientCreated(gradient));
    EXPECT_EQ(doc->history.GetCount(), 2);
}

TEST_F(MaskSteps, ALassoCombinesWithTheCurrentRegionByItsMode) {
    // Hands over a finished, fully selected rectangle. The mask lives on this lambda's stack and
    // the result only points to it, so the document has to be done with it when OnLassoCreated
    // returns.
    const auto lasso = [&](int mode, int x, int y, int w, int h) {
        CImageDataInfo ready;
        EXPECT_TRUE(ready.CreateGray16(w, h));
        for (int row = 0; row < h; ++row)
            for (int i = 0; i < w; ++i) reinterpret_cast<uint16_t*>(ready.GetPixelPtr(0, row))[i] = 65535;
        LASSO_RESULT result;
        result.combine_mode = mode;
        result.ready_mask = &ready;
        result.x = x, result.y = y;
        return doc->OnLassoCreated(result);
    };
    // Takes photo coordinates and answers 0 outside the region's rectangle, so the checks hold
    // whether or not a combination trims the region.
    const auto weight = [&](int x, int y) {
        const CSelectedRegion& r = *Current()->region;
        if (x < r.x || y < r.y || x >= r.x + r.mask.width || y >= r.y + r.mask.height) return 0;
        return int(reinterpret_cast<const uint16_t*>(r.mask.GetPixelPtr(x - r.x, y - r.y))[0]);
    };
    EXPECT_FALSE(lasso(1, 0, 0, 10, 10)) << "subtracting from no region";
    EXPECT_EQ(doc->history.GetCount(), 1);
    ASSERT_TRUE(lasso(0, 0, 0, 10, 10));  // the first outline is the region
    EXPECT_EQ(Row(), L"Edit Mask|" + Text(L"IDS_MASKTOOL_LASSO"));
    ASSERT_TRUE(lasso(7, 20, 0, 10, 10));  // any other mode adds
    EXPECT_EQ(weight(25, 5), 65535);
    // Columns 0 to 4 go, leaving 5 to 9 and 20 to 29.
    ASSERT_TRUE(lasso(1, 0, 0, 5, 10));  // subtract
    EXPECT_EQ(weight(2, 5), 0);
    EXPECT_EQ(weight(7, 5), 65535);
    // Only columns 6 and 7 of rows 0 and 1 are in both, so (7, 1) stays and (25, 5) goes.
    ASSERT_TRUE(lasso(2, 6, 0, 2, 2));  // intersect
    EXPECT_EQ(weight(7, 1), 65535);
    EXPECT_EQ(weight(25, 5), 0);
    EXPECT_FALSE(lasso(2, 40, 40, 4, 4)) << "an intersection that is empty";
    // The open row plus four accepted outlines; the two refused ones added nothing.
    EXPECT_EQ(doc->history.GetCount(), 5);
}

TEST_F(MaskSteps, AFeatheredLassoIsGrownAndBlurredOnTheWorker) {
    const auto outline = Block(20, 20, 10, 10);
    LASSO_RESULT result;
    // With a feather the document gets the unblurred outline instead of a ready mask. The result
    // borrows the pointer, and the shared pointer above keeps the region alive.
    result.feather = 3;
    result.outline = outline.get();
    ASSERT_TRUE(doc->OnLassoCreated(result));
    CSelectedRegion expected;
    // The third argument is true here but false for the feather step of the mask list, so the same
    // radius gives a different region there.
    ASSERT_TRUE(outline->Feather(expected, 3, true, nullptr));
    EXPECT_TRUE(SamePixels(*Current()->region, expected));
    // Now the result carries neither a ready mask nor an outline, so there is nothing to make a
    // region from.
    result.outline = nullptr;
    EXPECT_FALSE(doc->OnLassoCreated(result));
}

TEST_F(MaskSteps, AQuickSelectionIsKeptOnlyWhenTheWorkerMadeARegion) {
    std::vector<WPARAM> modes;
    std::vector<const void*> images, currents;
    // Stands in for the real selection and notes what each request carries. It fills the target
    // for mode 1 only, so modes 0 and 2 act as a worker that found nothing.
    worker.SetImageJobHandler([&](UINT message, WPARAM mode, LPARAM lParam, win32_lock&) {
        if (message != WM_LV_WORKER_QUICKSELECT_MASK) return;
        auto* request = reinterpret_cast<QUICKSELECT_MASK_REQUEST*>(lParam);
        modes.push_back(mode);
        images.push_back(request->image);
        currents.push_back(request->current);
        if (mode == 1) request->target->Create(3, 4, 5, 6);
    });
    EXPECT_FALSE(doc->OnQuickSelectCreated(0, {}));
    EXPECT_EQ(doc->history.GetCount(), 1);
    ASSERT_TRUE(doc->OnQuickSelectCreated(1, {}));
    EXPECT_EQ(Row(), L"Edit Mask|" + Text(L"IDS_MASKTOOL_QUICKSELECT"));
    EXPECT_EQ(Current()->region->x, 3);
    // The refused selection must leave the region of the previous call in place; the last
    // comparison below depends on that.
    ASSERT_FALSE(doc->OnQuickSelectCreated(2, {}));
    EXPECT_EQ(modes, (std::vector<WPARAM>{0, 1, 2}));
    // The worker compares the shown photo's colours and combines with the region as it is.
    EXPECT_EQ(images, (std::vector<const void*>(3, doc->develop_source.get())));
    // The first two requests were sent before the mask had a region. The third carries the one the
    // second call made, which is still current.
    EXPECT_EQ(currents, (std::vector<const void*>{nullptr, nullptr, Current()->region.get()}));
}

// ---- the mask overlay ----

// A frame of the regional step, developed by the real renderer: while a gesture previews
// live the mask overlay is left out, so the user sees the effect being dragged; the frame
// after it ends shows the overlay again.
TEST_F(MaskSteps, TheMaskOverlayIsLeftOutOfLiveFramesOnly) {
    Step(HISTORY_MASK_MODIFY, Block(0, 0, 32, 48), L"x");  // the left half
    CRenderBridge& bridge = doc->bridge;
    ASSERT_EQ(bridge.EditStep(), 1);
    const CImageDataInfo& photo = *doc->develop_source;
    // Renders a whole frame at zoom 1 and returns the three colour channels of the pixel at (8,
    // 24), which lies in the masked left half. The bytes are copied out before the target goes.
    const auto pixel = [&] {
        CImageDataInfo target(photo.width, photo.height, photo.channels, photo.bytes_per_channel,
                              IMAGE_STORAGE_BUFFER);
        bridge.RenderEditorImage(&target, doc->develop_source.get(), 1.0, 0, 0, doc->develop_source.get());
        std::vector<uint8_t> bytes(target.GetPixelPtr(8, 24), target.GetPixelPtr(8, 24) + 3 * photo.bytes_per_channel);
        return bytes;
    };
    bridge.SetMaskOverlay(0);
    const auto plain = pixel();
    bridge.SetMaskOverlay(1);
    const auto overlaid = pixel();
    // Without a visible difference here, the comparisons below would prove nothing.
    ASSERT_NE(overlaid, plain) << "the overlay tints the masked half";

    // The overlay setting stays at 1; the live preview alone has to suppress it.
    bridge.SetMainWindowLivePreview(true);
    EXPECT_EQ(pixel(), plain) << "a live frame shows the masked half without the overlay";
    bridge.SetMainWindowLivePreview(false);
    EXPECT_EQ(pixel(), overlaid) << "the overlay is back after the gesture";
}

// ---- the scaled-mask cache ----

TEST_F(MaskSteps, TheScaledMaskCacheIsRenewedExactlyWhenARegionChanges) {
    const double zoom = 0.5;
    doc->bridge.SetMainWindowZoom(zoom);
    std::vector<int> widths;  // the current mask's scaled width in each render (0: none)
    // Replaces the tile renderer, so no pixels are developed and just the handed-over masks are
    // noted. The current mask is read from the last record but one, hence the check for more than
    // one record; a record without a mask, as after hiding, counts as width 0.
    doc->bridge.SetTileRenderer([&](const CImageDataInfo&, CImageDataInfo&, int, int, DEVELOP_PARAMS*,
                                    REGION_PARAMS* records, int count, ImageProcess::StepNotifier,
                                    ImageProcess::ProgressCallback) {
        widths.push_back(count > 1 && records[count - 2].mask ? records[count - 2].mask->mask.width : 0);
        return true;
    });
    const auto render = [&] {
        // The 64 x 48 photo at zoom 0.5.
        CImageDataInfo target(32, 24, 3, 2, IMAGE_STORAGE_BUFFER);
        doc->bridge.RenderEditorImage(&target, doc->develop_source.get(), zoom, 0, 0, nullptr);
    };
    Step(HISTORY_MASK_MODIFY, Block(0, 0, 40, 40), L"x");
    Step(HISTORY_MASK_NEW);
    Step(HISTORY_MASK_MODIFY, Block(0, 0, 20, 20), L"x");
    // Lets the first copies be made before counting starts, so the cases measure only what they
    // cause themselves.
    render();
    const int built = doc->bridge.ScaledMaskBuildCount();
    // The cases run in order on one document, each starting from the masks and copies the previous
    // one left. Widths are the region's at half size: 20 gives 10, 30 gives 15, and a feathered
    // region spans the photo's 64 and gives 32.
    struct Case {
        const char* what;
        std::function<void()> step;
        int made_at_once;   // copies made by the step itself
        int made_by_render; // copies the next render makes
        int width;          // the current mask's copy in that render
    } cases[] = {
        {"rename", [&] { Step(HISTORY_MASK_RENAME, nullptr, L"Sky"); }, 0, 0, 10},
        {"hide", [&] { Step(HISTORY_MASK_HIDE); }, 0, 0, 0},
        {"show", [&] { Step(HISTORY_MASK_SHOW); }, 0, 0, 10},
        {"slider", [&] { doc->AddRegionalHistoryStep(HISTORY_EXPOSURE, L"+1"); }, 0, 0, 10},
        {"modify", [&] { Step(HISTORY_MASK_MODIFY, Block(0, 0, 30, 30), L"x"); }, 1, 0, 15},
        {"feather at half zoom", [&] { Step(HISTORY_MASK_FEATHER); }, 1, 0, 32},
        {"feather at full zoom", [&] {
             // At zoom 1 the step makes no scaled copy. Back at 0.5, the next render has to make
             // one for each of the two masks with a region, hence 2.
             doc->bridge.SetMainWindowZoom(1);
             Step(HISTORY_MASK_FEATHER);
             doc->bridge.SetMainWindowZoom(0.5);
         }, 0, 2, 32},
        {"new", [&] { Step(HISTORY_MASK_NEW); }, 0, 0, 0},
        {"delete", [&] { Step(HISTORY_MASK_DELETE); }, 0, 0, 32},
        {"remove all", [&] { Step(HISTORY_MASK_REMOVE_ALL); }, 0, 0, 0},
    };
    int total = built;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.step();
        // Checked before the render as well as after it, to tell copies made by the step from
        // those made while drawing.
        EXPECT_EQ(doc->bridge.ScaledMaskBuildCount(), total + c.made_at_once);
        render();
        total += c.made_at_once + c.made_by_render;
        EXPECT_EQ(doc->bridge.ScaledMaskBuildCount(), total);
        EXPECT_EQ(widths.back(), c.width);
    }
}

}  // namespace
}  // namespace LVCTRL::testing_support
