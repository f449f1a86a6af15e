// History images moved to swap files under a small budget: they come back exactly, a
// damaged or missing file is an error and never pixels, files go with their records,
// and only the owner thread pages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "editor/tests/history_fixture.h"
#include "imageprocess/rotate.h"

namespace editor_test {
namespace {

namespace fs = std::filesystem;

class HistorySwap : public HistoryTest {
protected:
    // Image steps that each make a new before image (a quarter turn of the last one).
    void Rotate(int times) {
        ImageProcess::HISTOGRAM h;
        for (int i = 0; i < times; ++i) {
            const CImageDataInfo& last = *history_->current_state.working_image;
            auto turned = std::make_shared<CountingImage>(last.height, last.width, 3, 2);
            ASSERT_TRUE(ImageProcess::RotateImage90(last, *turned, true, nullptr));
            history_->AddImageRecord(HISTORY_ROTATE_CW, turned, nullptr, MakeImage(8, 8, i), h, h);
        }
    }
    int64_t ImageSize() const {
        const CImageDataInfo& image = *history_->current_state.working_image;
        return static_cast<int64_t>(image.stride) * image.height;
    }
    int SwapFiles() const { return CountFiles(folder_); }
};

// 30 quarter turns with the budget at 512 MB for 24 MP, scaled down to 0.24 MP.
TEST_F(HistorySwap, RotationsUnderASmallBudgetPageOutAndUndoRestoresTheOpenedPixels) {
    const uint64_t opened = Open(600, 400);
    history_->SetMemoryLimits(int64_t{512} * 1000 * 1000 / 100, 1);
    Rotate(30);
    DumpPicture("history_30_quarter_turns", *history_->current_state.working_image);
    EXPECT_EQ(history_->GetCount(), 31);  // paging, not dropping, kept every step
    EXPECT_GT(SwapFiles(), 20);
    EXPECT_EQ(static_cast<size_t>(SwapFiles()), history_->GetSwapFiles().GetSwappedCount());
    EXPECT_LE(history_->ComputeSnapshotBytes(), history_->GetBudget());
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(history_->Undo()) << i;
    EXPECT_EQ(HashPixels(*history_->current_state.before_image), opened);
    DumpPicture("history_undone_to_the_opened_image", *history_->current_state.before_image);
    EXPECT_LE(history_->ComputeSnapshotBytes(), history_->GetBudget());
}

TEST_F(HistorySwap, AJumpToTheFirstRecordReadsItBackAndNewStepsRemoveTheFiles) {
    const uint64_t opened = Open(300, 200);
    history_->SetMemoryLimits(3 * ImageSize(), 1);
    Rotate(6);
    const std::wstring first = history_->GetSwapFiles().GetHistoryRecordPath(history_->GetRecord(0)->state.before_image.get());
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(fs::exists(fs::path(first)));
    ASSERT_TRUE(history_->SelectRecord(0));
    EXPECT_EQ(HashPixels(*history_->current_state.working_image), opened);
    EXPECT_FALSE(fs::exists(fs::path(first)));
    EXPECT_EQ(static_cast<size_t>(SwapFiles()), history_->GetSwapFiles().GetSwappedCount());
    GlobalAdjustments changed;
    changed.contrast = 5;
    history_->AddGlobalSettingsRecord(25, changed, L"5");  // the redo tail goes, and its files
    EXPECT_EQ(SwapFiles(), 0);
    Rotate(6);
    EXPECT_GT(SwapFiles(), 0);
    history_.reset();
    EXPECT_EQ(SwapFiles(), 0);
}

TEST_F(HistorySwap, WithoutPagingTheOldestRecordsAreDropped) {
    Open(300, 200);
    history_->SetMemoryLimits(3 * ImageSize() * 21 / 20, 0);  // turned images have a longer row
    Rotate(6);
    EXPECT_EQ(SwapFiles(), 0);
    EXPECT_EQ(history_->GetCount(), 3);
    EXPECT_LE(history_->ComputeSnapshotBytes(), history_->GetBudget());
    EXPECT_EQ(history_->GetRecord(0)->operation, HISTORY_OPEN);
}

TEST_F(HistorySwap, DamagedSwapFilesAreErrorsNotPixels) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
    };
    const Case cases[] = {
        {"truncated", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) - 1); }},
        {"one byte longer", [](const fs::path& p) { std::ofstream(p, std::ios::app) << 'x'; }},
        {"foreign bytes of the same size",
         [](const fs::path& p) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(static_cast<std::streamoff>(fs::file_size(p) / 2));
             f.put('\x5A').put('\xA5');
         }},
        {"removed", [](const fs::path& p) { fs::remove(p); }},
        {"replaced by a link", [](const fs::path& p) {
             const fs::path copy = p.string() + ".real";
             fs::copy_file(p, copy);
             fs::remove(p);
             fs::create_symlink(copy, p);
         }},
        {"empty", [](const fs::path& p) { fs::resize_file(p, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(120, 80);
        history_->SetMemoryLimits(2 * ImageSize(), 1);
        Rotate(3);
        CImageDataInfo* first = history_->GetRecord(0)->state.before_image.get();
        const std::wstring path = history_->GetSwapFiles().GetHistoryRecordPath(first);
        ASSERT_FALSE(path.empty());
        c.damage(fs::path(path));
        const uint64_t shown = HashPixels(*history_->current_state.working_image);
        EXPECT_FALSE(history_->SelectRecord(0));
        EXPECT_TRUE(history_->LastStepLost());
        // The record shown stays current, with its pixels and the records after it.
        EXPECT_EQ(history_->GetCurrentIndex(), 3);
        EXPECT_EQ(history_->GetCount(), 4);
        EXPECT_EQ(HashPixels(*history_->current_state.working_image), shown);
        EXPECT_FALSE(first->IsValid(true));
        EXPECT_TRUE(first->IsValid(false));  // the geometry is kept
    }
}

// Swap files removed behind the history's back (a cache cleaner), then four undos: the
// first reaches a record still in memory, the others need a removed file and are refused,
// leaving the shown record current with its pixels, so later steps neither work on an
// empty image nor throw the redo tail away.
TEST_F(HistorySwap, UndoToARecordWhoseSwapFileIsGoneStaysOnTheRecordShown) {
    Open(300, 200);
    history_->SetMemoryLimits(3 * ImageSize(), 1);
    Rotate(6);
    ASSERT_FALSE(history_->GetSwapFiles().IsSwappedOut(history_->GetRecord(5)->state.before_image.get()));
    ASSERT_TRUE(history_->GetSwapFiles().IsSwappedOut(history_->GetRecord(4)->state.before_image.get()));
    for (const auto& entry : fs::directory_iterator(folder_)) fs::remove(entry.path());
    ASSERT_TRUE(history_->Undo());
    EXPECT_FALSE(history_->LastStepLost());
    ASSERT_EQ(history_->GetCurrentIndex(), 5);
    const uint64_t shown = HashPixels(*history_->current_state.working_image);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(history_->Undo()) << i;
        EXPECT_TRUE(history_->LastStepLost()) << i;
        EXPECT_EQ(history_->GetCurrentIndex(), 5) << i;
        EXPECT_EQ(HashPixels(*history_->current_state.working_image), shown) << i;
        EXPECT_TRUE(history_->current_state.before_image->IsValid(true)) << i;
    }
    EXPECT_EQ(history_->GetCount(), 7);
    // Moving on from the record shown keeps what came after it.
    ASSERT_TRUE(history_->Redo());
    EXPECT_FALSE(history_->LastStepLost());
    EXPECT_EQ(history_->GetCurrentIndex(), 6);
    EXPECT_TRUE(history_->current_state.working_image->IsValid(true));
    EXPECT_EQ(history_->GetCount(), 7);
}

TEST_F(HistorySwap, AFailedWriteKeepsThePixels) {
    Open(120, 80);
    history_->SetSwapFolder((folder_ / "missing").wstring());
    history_->SetMemoryLimits(2 * ImageSize(), 1);
    Rotate(4);
    EXPECT_EQ(history_->GetSwapFiles().GetSwappedCount(), 0u);
    EXPECT_LE(history_->ComputeSnapshotBytes(), history_->GetBudget());  // dropped instead
    for (int64_t i = 0; i < history_->GetCount(); ++i) {
        const CHistoryRecord& record = *history_->GetRecord(i);
        EXPECT_TRUE(record.state.before_image->IsValid(true)) << i;
    }
}

TEST(HistorySwapFiles, RefusesWhatItCannotFreeOrReadBack) {
    CHistorySwapFiles swap;
    CImageDataInfo image(16, 16, 3, 2, IMAGE_STORAGE_BUFFER);
    EXPECT_FALSE(swap.SwapOutImage(&image));  // no folder
    EXPECT_FALSE(swap.SwapOutImage(nullptr));
    swap.SetFolder(L"/tmp");
    CImageDataInfo empty;
    EXPECT_FALSE(swap.SwapOutImage(&empty));
    CImageDataInfo bitmap(16, 16, 3, 1, IMAGE_STORAGE_WICBITMAP);
    EXPECT_FALSE(swap.SwapOutImage(&bitmap));
    EXPECT_TRUE(bitmap.IsValid(true));
    EXPECT_FALSE(swap.SwapInImage(&image));  // never swapped
    EXPECT_TRUE(swap.SwapOutImage(&image));
    EXPECT_FALSE(swap.SwapOutImage(&image));  // already out
    EXPECT_TRUE(swap.SwapInImage(&image));
    EXPECT_EQ(swap.GetSwappedCount(), 0u);
}

TEST_F(HistorySwap, OtherThreadsOnlyLeaveARequest) {
    Open(120, 80);
    history_->SetMemoryLimits(int64_t{1} << 40, 1);
    Rotate(3);
    int posted = 0;
    std::thread::id poster_thread;
    history_->SetPageOutPoster([&] {
        ++posted;
        poster_thread = std::this_thread::get_id();
    });
    bool paged = true, dropped = true;
    std::thread worker([&] {
        paged = history_->PageOutOneSnapshot();
        dropped = history_->DropOldest();
    });
    const std::thread::id worker_id = worker.get_id();
    worker.join();
    EXPECT_FALSE(paged);
    EXPECT_FALSE(dropped);
    EXPECT_EQ(history_->GetCount(), 4);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(poster_thread, worker_id);
    EXPECT_EQ(SwapFiles(), 0);  // the worker touched nothing
    EXPECT_TRUE(history_->ServicePageOutRequests());
    EXPECT_EQ(SwapFiles(), 1);
    EXPECT_FALSE(history_->ServicePageOutRequests());  // served once
}

TEST_F(HistorySwap, ImagesAJobStillHoldsStayInMemory) {
    Open(120, 80);
    history_->SetMemoryLimits(int64_t{1} << 40, 1);
    std::shared_ptr<CImageDataInfo> held = history_->current_state.before_image;
    Rotate(1);
    EXPECT_FALSE(history_->PageOutOneSnapshot());
    held.reset();
    EXPECT_TRUE(history_->PageOutOneSnapshot());
}

}  // namespace
}  // namespace editor_test
