// What history steps cost: every heap byte of this program is counted, and the
// counting image fake tells the image objects and the pixel bytes held in memory.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "editor/tests/history_fixture.h"

namespace {

// Constant-initialized, so it is ready before any static constructor allocates. It is atomic
// because operator new may be called from several threads.
std::atomic<int64_t> g_heap_live{0};

void* Allocate(size_t size) {
    // A request for 0 bytes still has to give a pointer that is not null, so one byte is
    // allocated.
    void* p = std::malloc(size ? size : 1);
    // Counts the usable size of the block, which may exceed the request. Release subtracts the
    // same measure, so the total balances without storing sizes.
    if (p) g_heap_live += static_cast<int64_t>(malloc_usable_size(p));
    return p;
}

void Release(void* p) {
    if (!p) return;
    // The size has to be read before free, as the block may not be touched afterwards.
    g_heap_live -= static_cast<int64_t>(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

// These replacements serve the whole program, including the standard library's containers. The
// throwing form must never return null, while the nothrow forms pass the null on.
void* operator new(size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
// The size argument is ignored, because the block itself tells its usable size.
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace editor_test {
namespace {

// Heap bytes plus the pixel bytes images hold (pixels come from malloc directly).
int64_t MemoryInUse() { return g_heap_live + CountingImage::PixelBytesInMemory(); }

class HistoryMemory : public HistoryTest {};

// A hundred settings steps may cost settings only. The baselines are taken after Open, so the
// image itself is not part of the growth.
TEST_F(HistoryMemory, SliderStepsOnA24MegapixelImageShareTheImage) {
    Open(6000, 4000);
    const int64_t images = CountingImage::Constructed();
    const int64_t before = MemoryInUse();
    GlobalAdjustments working;
    for (int step = 1; step <= 100; ++step) {
        working.exposure = step * 0.01f;
        // A curve entry changes along with the exposure, so no step has the same settings as the
        // one before.
        working.curve_rgb_table[step] += 1;
        history_->AddGlobalSettingsRecord(HISTORY_EXPOSURE, working, L"+0.01");
    }
    const int64_t grown = MemoryInUse() - before;
    RecordProperty("bytes_per_step", static_cast<int>(grown / 100));
    // 5 MiB over 100 steps allows about 52 KB a step, far less than one copy of a 24 megapixel
    // image.
    EXPECT_LT(grown, int64_t{5} << 20);
    EXPECT_EQ(CountingImage::Constructed(), images);
    // The opened record and 100 steps would be 101; the history's limit of 100 has dropped one of
    // them.
    EXPECT_EQ(history_->GetCount(), 100);
}

TEST_F(HistoryMemory, UndoRedoAndJumpsCopyStatesNotImages) {
    Open(1200, 800);
    ImageProcess::HISTOGRAM h;
    // An image step between the opened record and the settings steps, so that the moves below also
    // cross a change of image.
    history_->AddImageRecord(HISTORY_ROTATE_CW, MakeImage(800, 1200, 2), nullptr, MakeImage(200, 300, 2), h, h);
    GlobalAdjustments working;
    for (int step = 1; step <= 20; ++step) {
        working.contrast = step;
        history_->AddGlobalSettingsRecord(25, working, L"");
    }
    const int64_t images = CountingImage::Constructed();
    const int64_t before = MemoryInUse();
    // The 22 records allow only 21 moves each way. The remaining calls run into the end, where
    // Undo and Redo still return true.
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(history_->Undo());
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(history_->Redo());
    // No index repeats the one before it, since SelectRecord returns false for the record that is
    // already current.
    for (int64_t index : {0, 21, 1, 2, 15, 0, 10}) ASSERT_TRUE(history_->SelectRecord(index));
    EXPECT_EQ(CountingImage::Constructed(), images);
    // Exactly zero: whatever a move allocates for the new state must be balanced by what it frees
    // of the old one.
    EXPECT_EQ(MemoryInUse() - before, 0);
    // Nothing was paged out, so the unchanged memory figure is not the result of pixels moved to
    // disk.
    EXPECT_EQ(history_->GetSwapFiles().GetSwappedCount(), 0u);
}

}  // namespace
}  // namespace editor_test
