// A failed allocation frees undo-history memory: on the UI thread at once, from another
// thread through the UI thread; the swapped images come back when the history returns
// to them; and when nothing can be freed the user is told once, on the UI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <new>
#include <thread>

#include "app/document/memory_shortage.h"
#include "app/tests/document_fixture.h"
#include "platform/thread/message_queue.h"

namespace LVCTRL::testing_support {
namespace {

class MemoryShortage : public DocumentTest {
protected:
    std::atomic<int> page_out_posts{0}, report_posts{0}, messages{0};
    std::unique_ptr<CMemoryShortage> handler;

    void SetUp() override {
        DocumentTest::SetUp();
        std::filesystem::create_directories(dir / "cache");
        doc->history.SetSwapFolder(Wide(dir / "cache"));
        handler = std::make_unique<CMemoryShortage>(
            doc->history, platform::GetCurrentThreadId(), [this] { return ++page_out_posts, true; },
            [this] { return ++report_posts, true; }, [this] { ++messages; });
    }
    void TearDown() override {
        CMemoryShortage::Install(nullptr);
        handler.reset();
        DocumentTest::TearDown();
    }
    size_t SwapFiles() const { return size_t(std::distance(std::filesystem::directory_iterator(dir / "cache"), {})); }
    // A photo with five turns, every image kept in memory, paging allowed.
    void OpenWithSteps() {
        ASSERT_TRUE(doc->OpenImageFile(Wide(WritePhoto("p.jpg", 1200, 800, "JPG"))));
        doc->history.SetMemoryLimits(int64_t{1} << 40, 1);
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(doc->ApplyImageOperation(IMGOP_ROTATE_RIGHT));
        ASSERT_EQ(SwapFiles(), 0u);
    }
};

TEST_F(MemoryShortage, PagesOutOnTheUiThreadAndJumpingBackRestoresTheOpenedPixels) {
    OpenWithSteps();
    const std::string opened = PixelHash(*doc->history.GetRecord(0)->state.working_image);
    ASSERT_TRUE(handler->FreeMemory());
    ASSERT_TRUE(handler->FreeMemory());
    EXPECT_EQ(SwapFiles(), 2u);
    EXPECT_EQ(doc->history.GetSwapFiles().GetSwappedCount(), 2u);
    doc->StepHistory(0);
    EXPECT_EQ(PixelHash(*doc->history.current_state.working_image), opened);
    EXPECT_EQ(doc->history.GetSwapFiles().GetSwappedCount(), SwapFiles()) << "files only for swapped images";
}

// Another thread never touches the history: it asks the UI thread and waits for it.
TEST_F(MemoryShortage, AnotherThreadIsServedByTheUiThread) {
    OpenWithSteps();
    std::atomic<int> result{-1};
    std::thread worker([&] { result = handler->FreeMemory() ? 1 : 0; });
    while (page_out_posts == 0) std::this_thread::yield();
    EXPECT_EQ(SwapFiles(), 0u) << "nothing paged before the UI thread serves";
    handler->ServicePageOut();
    worker.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(SwapFiles(), 1u);

    // A UI thread that never answers: the worker gives up in bounded time.
    handler->wait_limit = std::chrono::milliseconds(50);
    std::thread lonely([&] { result = handler->FreeMemory() ? 1 : 0; });
    lonely.join();
    EXPECT_EQ(result, 0);
}

TEST_F(MemoryShortage, NothingToFreeIsReportedOnceOnTheUiThread) {
    ASSERT_TRUE(doc->OpenImageFile(Wide(WritePhoto("p.png", 60, 40, "PNG"))));
    doc->history.SetMemoryLimits(int64_t{1} << 40, 0);  // paging off
    EXPECT_FALSE(handler->FreeMemory());
    handler->Report();
    handler->Report();
    EXPECT_EQ(report_posts, 1) << "one message for a burst of failures";
    EXPECT_EQ(messages, 0) << "shown only when the UI thread takes the message";
    handler->ShowReport();
    EXPECT_EQ(messages, 1);
    handler->Report();
    EXPECT_EQ(report_posts, 2);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Installed as the process's handler, an allocation that cannot be served fails as
// usual after the handler tried, and the user is told.
TEST_F(MemoryShortage, AnImpossibleAllocationFailsAfterTheHandlerTried) {
    ASSERT_TRUE(doc->OpenImageFile(Wide(WritePhoto("p.png", 60, 40, "PNG"))));
    CMemoryShortage::Install(handler.get());
    const auto allocate = [] {
        void* volatile p = ::operator new(size_t{1} << 62);
        ::operator delete(p);
    };
    EXPECT_THROW(allocate(), std::bad_alloc);
    EXPECT_EQ(report_posts, 1);
    CMemoryShortage::Install(nullptr);
}
#endif

}  // namespace
}  // namespace LVCTRL::testing_support
