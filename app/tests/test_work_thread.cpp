// The worker's requests: every path of every handler ends the sender's wait, the
// results land in the request, and the thread stops within its limit.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/tests/worker_fakes.h"

using namespace LVCTRL;

namespace {

constexpr int kGenerousMs = 20000;  // only a broken worker takes this long

// Each test gets a fresh fake engine and a running worker. The engine and the metadata path are
// set before CreateThread, so the thread never handles a request without them. The metadata path
// need not exist: the load cases below still expect 0 with it.
class WorkThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        worker.SetEngine(engine);
        worker.SetMetadataPath(L"/nonexistent/metadata.dat");
        ASSERT_TRUE(worker.CreateThread());
    }
    // Posts like a sender and sleeps until the done flag.
    void Run(UINT message, const void* request, int steps) {
        // Started before the post: a quick worker may finish at once, and starting the progress
        // afterwards could wipe out its done flag.
        StartProgress(steps);
        ASSERT_TRUE(worker.PostRequest(message, 0, request));
        // A fatal assertion in a helper leaves only Run, so the calling test goes on to its own
        // checks.
        ASSERT_TRUE(WaitProgressDone(kGenerousMs)) << "the worker did not set the done flag";
    }

    // Declared before the worker, so the fixture destroys it after the worker.
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    CWorkThread worker;
};

// One row of the load table: the stage at which the fake engine fails, the code it fails with, and
// what the request and the progress must show afterwards.
struct LoadCase {
    const char* name;
    const wchar_t* path;
    LoadStage fail;
    int fail_code;
    int result;
    int last_step;  // the progress step after the job: the last step reached plus one
};

TEST_F(WorkThreadTest, EveryLoadStageEndsTheWaitWithItsCode) {
    // The result is not always the injected code: Derive with 0 ends as -1, with 9 as 9. Success
    // and a failed metadata copy both end at step 6, since the copy belongs to the fifth and last
    // step, so only the result tells them apart.
    const LoadCase cases[] = {
        {"success", L"/p/a.jpg", LoadStage::None, 0, 0, 6},
        {"empty path", L"", LoadStage::None, 0, 1, 3},
        {"null path", nullptr, LoadStage::None, 0, 1, 3},
        {"decoder code", L"/p/a.jpg", LoadStage::Decode, 3, 3, 3},
        {"0 x 0 decode", L"/p/a.jpg", LoadStage::DecodeEmpty, 0, 9, 4},
        {"exception", L"/p/a.jpg", LoadStage::Throw, 0, -1, 3},
        {"allocation failure", L"/p/a.jpg", LoadStage::OutOfMemory, 0, 9, 3},
        {"no memory for the develop source", L"/p/a.jpg", LoadStage::DevelopFromImage, 9, 9, 4},
        {"conversion", L"/p/a.jpg", LoadStage::DevelopFromImage, -1, -1, 4},
        {"source not derived", L"/p/a.jpg", LoadStage::Derive, 0, -1, 4},
        {"no memory for the derived source", L"/p/a.jpg", LoadStage::Derive, 9, 9, 4},
        {"metadata copy not written", L"/p/a.jpg", LoadStage::Copy, 0, ImageFile::ERR_WRITE_IMAGE_DATA, 6},
        {"raw success", L"/p/a.cr2", LoadStage::None, 0, 0, 6},
        {"raw conversion", L"/p/a.cr2", LoadStage::ConvertRaw, 0, -1, 4},
    };
    // One worker serves all rows, so each row after a failure or an exception also shows that the
    // thread survived it.
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Changing the engine from this thread relies on the previous Run having waited until the
        // worker was done.
        engine->fail = c.fail;
        engine->fail_code = c.fail_code;
        ImageFile::IMAGE_FILE_DATA file;
        DEVELOP_BLOCK tone;
        CImageDataInfo source, develop;
        LOAD_IMAGE_REQUEST request;
        // A value no row expects, so a handler that returns without writing its result is caught.
        request.result = 12345;
        request.path = c.path;
        request.file = &file;
        request.tone = &tone;
        request.source = &source;
        request.develop_source = &develop;
        Run(WM_LV_WORKER_LOAD_IMAGE, &request, 5);
        EXPECT_EQ(request.result, c.result);
        EXPECT_EQ(ReadProgress().step, c.last_step);
        // The outputs are checked on success only; a failed load promises nothing here about what
        // they hold.
        if (c.result == 0) {
            EXPECT_TRUE(develop.IsValid(true));
            EXPECT_EQ(develop.bytes_per_channel, 2);
            EXPECT_TRUE(source.IsValid(true));
            // Exact comparison works because 0.25 and 0.5 have exact binary forms.
            EXPECT_EQ(tone.luminance_noise, 0.25);
            EXPECT_EQ(tone.color_noise, 0.5);
        }
    }
}

// Only the path is set and the record pointers keep their defaults; the handler must answer 1, as
// for an empty path, and still end the wait.
TEST_F(WorkThreadTest, LoadWithoutItsRecordsFailsWithCodeOne) {
    LOAD_IMAGE_REQUEST request;
    request.path = L"/p/a.jpg";
    Run(WM_LV_WORKER_LOAD_IMAGE, &request, 5);
    EXPECT_EQ(request.result, 1);
}

TEST_F(WorkThreadTest, RotationListsTheFilesThatFailed) {
    // Names are relative to the request's folder: the engine sees "/photos/two.jpg", while the
    // failed list gets back the bare "two.jpg".
    const std::vector<std::wstring> names = {L"one.jpg", L"two.jpg", L"three.jpg"};
    engine->missing = {L"/photos/two.jpg"};
    for (const int clockwise : {1, 0}) {
        SCOPED_TRACE(clockwise);
        // The fake engine appends to these lists, so without clearing them the second direction
        // would find six entries instead of three.
        engine->rotated.clear();
        engine->clockwise.clear();
        engine->rotate_steps.clear();
        std::vector<std::wstring> failed;
        ROTATE_FILES_REQUEST request{clockwise, L"/photos", &names, &failed};
        Run(WM_LV_WORKER_ROTATE_FILES, &request, 3);
        EXPECT_EQ(failed, std::vector<std::wstring>{L"two.jpg"});
        // The missing second file is still tried, and its failure does not keep the third from its
        // turn.
        EXPECT_EQ(engine->rotated,
                  (std::vector<std::wstring>{L"/photos/one.jpg", L"/photos/two.jpg", L"/photos/three.jpg"}));
        EXPECT_EQ(engine->clockwise, std::vector<bool>(3, clockwise != 0));
        // The progress step seen at each file: a failed file takes up a step like the others.
        EXPECT_EQ(engine->rotate_steps, (std::vector<int>{1, 2, 3}));
    }
}

TEST_F(WorkThreadTest, FileInformationCountsTheFilesRead) {
    const std::vector<std::wstring> paths = {L"/p/1.jpg", L"/p/2.jpg", L"/p/3.jpg"};
    std::vector<ImageFile::IMAGE_FILE_DATA> records(1);  // too few: one per path is made
    FILE_INFO_REQUEST request;
    request.names = &paths;
    request.records = &records;
    Run(WM_LV_WORKER_READ_FILE_INFO, &request, 1);
    // Fatal, because records[2] below would be out of range in a shorter list.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].path, L"/p/3.jpg");
    EXPECT_TRUE(request.error.empty());
    // The whole job is a single step, the 1 given to Run; the files are counted inside it, here 3
    // of 3.
    EXPECT_EQ(ReadProgress().position, 3);
    EXPECT_EQ(ReadProgress().part, 3);
}

TEST_F(WorkThreadTest, FeatherFillsTheTarget) {
    CSelectedRegion source;
    // A 16 x 16 region at (10, 20), of which only the 8 x 8 square from 4 to 11 is selected.
    ASSERT_TRUE(source.Create(10, 20, 16, 16));
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x) reinterpret_cast<uint16_t*>(source.mask.GetPixelPtr(x, y))[0] = 65535;
    CSelectedRegion target;
    FEATHER_REQUEST request{&source, &target, 3.0, 1};
    Run(WM_LV_WORKER_FEATHER_REGION, &request, 1);
    ASSERT_TRUE(target.IsValid());
    // Grown first: the border of ceil(radius) pixels on each side.
    EXPECT_EQ(target.mask.width, 22);
    // With radius 3 the corner moves out from 10 to 10 - 3 = 7, and the width above is 16 + 2 * 3
    // = 22.
    EXPECT_EQ(target.x, 7);

    // A request without regions still ends the wait.
    FEATHER_REQUEST empty{};
    // Both region pointers are null here; the check is the wait inside Run.
    Run(WM_LV_WORKER_FEATHER_REGION, &empty, 1);
}

TEST_F(WorkThreadTest, ImageJobsGoToTheirHandlerAndAlwaysEndTheWait) {
    const UINT jobs[] = {WM_LV_WORKER_APPLY_OPERATION, WM_LV_WORKER_GRADIENT_MASK, WM_LV_WORKER_QUICKSELECT_MASK,
                         WM_LV_WORKER_RENDER_OUTPUT};
    int request = 0;
    // Without a handler the wait still ends.
    for (const UINT job : jobs) Run(job, &request, 1);

    std::vector<UINT> seen;
    win32_lock* lock_seen = nullptr;
    // The handler runs on the worker's thread and writes to locals of this test. Reading them
    // below is in order because each Run returns only after the done flag, and no job may be
    // posted once they are gone.
    worker.SetImageJobHandler([&](UINT message, WPARAM, LPARAM lParam, win32_lock& display_lock) {
        seen.push_back(message);
        lock_seen = &display_lock;
        if (*reinterpret_cast<int*>(lParam) == 1) throw std::runtime_error("job failed");
    });
    for (const UINT job : jobs) Run(job, &request, 1);
    EXPECT_EQ(seen, std::vector<UINT>(std::begin(jobs), std::end(jobs)));
    // Addresses are compared: the handler must get the worker's own lock, not another one.
    EXPECT_EQ(lock_seen, &worker.DisplayLock());
    request = 1;  // a handler that throws
    // Nothing is checked after this call, as Run itself fails if the exception keeps the done flag
    // from being set.
    Run(WM_LV_WORKER_RENDER_OUTPUT, &request, 1);
}

TEST(WorkThreadStop, AStuckRequestDoesNotHoldTheStopBeyondItsLimit) {
    auto engine = std::make_shared<FakeEngine>();
    // Starts at zero, so the engine's wait on it holds the request until the release below.
    std::binary_semaphore gate(0);
    engine->gate = &gate;
    auto worker = std::make_unique<CWorkThread>();
    worker->SetEngine(engine);
    ASSERT_TRUE(worker->CreateThread());
    const std::vector<std::wstring> names = {L"a.jpg"};
    std::vector<std::wstring> failed;
    ROTATE_FILES_REQUEST request{1, L"/p", &names, &failed};
    StartProgress(1);
    ASSERT_TRUE(worker->PostRequest(WM_LV_WORKER_ROTATE_FILES, 1, &request));
    // The request is still held when the 50 ms run out, so Stop reports false, yet the worker
    // counts as no longer running.
    EXPECT_FALSE(worker->Stop(50));
    EXPECT_FALSE(worker->IsRunning());
    // Let the left thread finish its request and see the quit.
    gate.release();
    // The left thread still uses the request, the names and the failed list on this stack, so the
    // test must not return before the request is done.
    EXPECT_TRUE(WaitProgressDone(kGenerousMs));

    // The opposite case: with no request in hand the thread ends within the limit, Stop returns
    // true, and later posts are refused.
    CWorkThread idle;
    ASSERT_TRUE(idle.CreateThread());
    EXPECT_TRUE(idle.Stop(kGenerousMs));
    EXPECT_FALSE(idle.PostRequest(WM_LV_WORKER_ROTATE_FILES, 0, &request));
}

}  // namespace
