// Random sequences of steps, undo, redo, jumps and drops under a budget small enough to
// page: after every operation the current state is the current record's with its pixels
// in memory, and the swap folder holds exactly the swapped-out images; once the history
// is gone no image and no file is left. Run under the address sanitizer in CI.
#include <gtest/gtest.h>

#include <random>

#include "editor/tests/history_fixture.h"

namespace editor_test {
namespace {

class HistoryRandom : public HistoryTest {
protected:
    // The generator is passed by reference and runs on from one sequence to the next, so a failing
    // sequence depends on all those before it.
    void RunSequence(std::mt19937& random) {
        // Images are 24 to 39 by 16 to 31 pixels. The returned hash of the opened pixels is kept
        // for the check at the end.
        const uint64_t opened = Open(24 + random() % 16, 16 + random() % 16, random());
        const int64_t image = static_cast<int64_t>(history_->current_state.working_image->stride) *
                              history_->current_state.working_image->height;
        // Between 2 and 13 records, so many sequences run into the limit and drop old steps on
        // their own.
        history_->SetMaxCount(2 + random() % 12);
        // The budget holds 2 to 5 images of the opened size, few enough for the image steps to
        // exceed it.
        history_->SetMemoryLimits(image * (2 + random() % 4), random() % 4 ? 1 : 0);
        ImageProcess::HISTOGRAM h;
        for (int op = 0, count = 5 + random() % 30; op < count; ++op) {
            const int n = static_cast<int>(history_->GetCount());
            // Settings steps have two of the ten numbers, the other kinds one each.
            switch (random() % 10) {
            case 0:
            case 1: {
                // A copy, because the current settings are shared with the history record and may
                // not be changed in place.
                GlobalAdjustments settings(*history_->current_state.settings);
                settings.exposure += 0.01f;
                history_->AddGlobalSettingsRecord(HISTORY_EXPOSURE, settings, L"");
                break;
            }
            case 2: {
                const CImageDataInfo& last = *history_->current_state.working_image;
                const bool both = random() % 2;
                // Width and height are swapped as in a quarter turn. The second image is given in
                // about half of the cases and is null in the others.
                history_->AddImageRecord(HISTORY_ROTATE_CW, MakeImage(last.height, last.width, random()),
                                         both ? MakeImage(last.height, last.width, random()) : nullptr,
                                         MakeImage(4, 4, 0), h, h);
                break;
            }
            case 3:
                history_->AddApplyRecord(MakeImage(history_->current_state.working_image->width,
                                                   history_->current_state.working_image->height, random()),
                                         MakeImage(4, 4, 0), h, h);
                break;
            case 4:
                // True is expected at the first record as well, where undo only sets that record's
                // state again.
                EXPECT_TRUE(history_->Undo());
                break;
            case 5:
                EXPECT_TRUE(history_->Redo());
                break;
            case 6:
                // The index runs from 0 to n, one past the last record, so refused jumps are part
                // of the mix; the result is not checked for that reason.
                history_->SelectRecord(static_cast<int64_t>(random() % (n + 1)));
                break;
            case 7:
                history_->DropOldest();
                break;
            case 8: {
                auto region = std::make_shared<CSelectedRegion>();
                // 8 by 8 at the origin fits into the smallest image this test opens, 24 by 16.
                region->Create(0, 0, 8, 8);
                random() % 2 ? history_->AddMaskModifyRecord(HISTORY_MASK_MODIFY, region, L"")
                             : history_->AddMaskNewRecord();
                break;
            }
            case 9: {
                RegionalAdjustments values;
                values.amount = static_cast<int>(random() % 100);
                random() % 2 ? history_->AddRegionalSettingsRecord(HISTORY_EXPOSURE, values, L"")
                             : history_->AddMaskDeleteRecord();
                break;
            }
            }
            CheckInvariants();
        }
        // SelectRecord also returns false when record 0 is already current, hence the second
        // condition. The pixels may have been to the swap folder and back by now and must still
        // have the hash they were opened with.
        if (history_->SelectRecord(0) || history_->GetCurrentIndex() == 0) {
            EXPECT_EQ(HashPixels(*history_->current_state.before_image), opened);
        }
    }

    void CheckInvariants() {
        const CHistoryRecord* current = history_->GetRecord(history_->GetCurrentIndex());
        ASSERT_NE(current, nullptr);
        const EDIT_STATE& state = history_->current_state;
        // The pointers are compared, not the contents: the current state has to share the record's
        // objects and not hold copies of them.
        ASSERT_EQ(state.working_image, current->state.working_image);
        ASSERT_EQ(state.before_image, current->state.before_image);
        ASSERT_EQ(state.settings, current->state.settings);
        ASSERT_TRUE(state.working_image->IsValid(true));
        ASSERT_TRUE(state.before_image->IsValid(true));
        // The current mask number must always name a mask in the list, also after deletions and
        // jumps.
        ASSERT_NE(state.FindMask(state.current_mask), nullptr);
        ASSERT_LE(history_->GetCount(), history_->GetMaxCount());
        // A file without a swapped-out image is a leak, and a swapped-out image without a file has
        // lost its pixels; equal counts are asked for after every operation.
        ASSERT_EQ(static_cast<size_t>(CountFiles(folder_)), history_->GetSwapFiles().GetSwappedCount());
    }
};

TEST_F(HistoryRandom, ThousandSequencesLeaveNothingBehind) {
    // The fixed seed makes the generator give the same numbers on every run.
    std::mt19937 random(20261216);
    // Taken before the first image is opened; each sequence has to come back to this count after
    // Reset.
    const int64_t live_before = CountingImage::Live();
    for (int sequence = 0; sequence < 1000; ++sequence) {
        SCOPED_TRACE(sequence);
        RunSequence(random);
        // A failed ASSERT only leaves the function it stands in, so the test has to ask for it
        // here to stop at the first bad sequence.
        if (HasFatalFailure()) return;
        history_->Reset();
        ASSERT_EQ(CountingImage::Live(), live_before);
        ASSERT_EQ(CountFiles(folder_), 0);
    }
}

}  // namespace
}  // namespace editor_test
