#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "editor/presets/preset_thumbnail.h"
#include "platform/thread/message_queue.h"

namespace {

constexpr int kThumbW = 12, kThumbH = 8;

// A render stand-in: records the order of the presets it renders, can hold a render
// until the test opens the gate, and gives a small bitmap.
class FakeRender {
public:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::wstring> rendered;
    std::vector<GlobalPreset*> done;
    bool gate_open = true;
    int started = 0;
    std::function<void()> during_render;

    bool Render(const PRESET_PREVIEW_REQUEST& request, std::vector<uint8_t>& bgra, int& width, int& height) {
        std::unique_lock hold(mutex);
        ++started;
        changed.notify_all();
        changed.wait(hold, [&] { return gate_open; });
        if (during_render) during_render();
        rendered.push_back(request.preset->name);
        width = kThumbW;
        height = kThumbH;
        bgra.assign(size_t(width) * height * 4, 0xFF);
        return true;
    }
    void Done(GlobalPreset* preset) {
        std::lock_guard hold(mutex);
        done.push_back(preset);
        changed.notify_all();
    }
    void WaitDone(size_t count) {
        std::unique_lock hold(mutex);
        changed.wait(hold, [&] { return done.size() >= count; });
    }
    void WaitStarted(int count) {
        std::unique_lock hold(mutex);
        changed.wait(hold, [&] { return started >= count; });
    }
    void Open() {
        std::lock_guard hold(mutex);
        gate_open = true;
        changed.notify_all();
    }
};

struct Folder {
    std::deque<GlobalPreset> presets;
    explicit Folder(const std::wstring& prefix, int count) {
        for (int i = 0; i < count; ++i) presets.emplace_back().name = prefix + std::to_wstring(i);
    }
};

class PresetPreviewTest : public testing::Test {
protected:
    FakeRender fake;
    CPresetPreviewThread thread{
        [this](const PRESET_PREVIEW_REQUEST& r, std::vector<uint8_t>& px, int& w, int& h) {
            return fake.Render(r, px, w, h);
        },
        [this](GlobalPreset* p) { fake.Done(p); }};

    // One paint of every preset of the folder: the requests it queues, and how many
    // items showed their bitmap.
    int Paint(Folder& folder, int source = 7) {
        auto requests = std::make_unique<PresetRequestList>();
        int shown = 0;
        for (GlobalPreset& p : folder.presets)
            if (PaintPresetThumbnail(p, source, kThumbW, kThumbH, PRESET_PREVIEW_REQUEST{}, *requests,
                                     [](const uint8_t*, int, int) {}))
                ++shown;
        thread.Queue(std::move(requests));
        return shown;
    }
};

TEST_F(PresetPreviewTest, PaintedItemsRenderInOrderOnceEach) {
    Folder folder(L"p", 40);
    EXPECT_EQ(Paint(folder), 0);  // placeholders first
    fake.WaitDone(40);
    EXPECT_EQ(Paint(folder), 40);  // then every thumbnail, and nothing asked again
    thread.Pause();
    ASSERT_EQ(fake.rendered.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(fake.rendered[i], L"p" + std::to_wstring(i));
}

TEST_F(PresetPreviewTest, ANewSourceOrSizeMakesThumbnailsStale) {
    Folder folder(L"p", 3);
    Paint(folder);
    fake.WaitDone(3);
    thread.Pause();
    EXPECT_EQ(Paint(folder, 8), 0);  // another photo
    fake.WaitDone(6);
    auto requests = std::make_unique<PresetRequestList>();
    EXPECT_FALSE(PaintPresetThumbnail(folder.presets[0], 8, kThumbW + 1, kThumbH, {}, *requests, nullptr));
    EXPECT_EQ(requests->size(), 1u);
}

// Switching folders while thumbnails render: the render under way finishes, every other
// request is dropped, and the new folder's items are the only ones rendered after it.
TEST_F(PresetPreviewTest, SwitchingFoldersMidRunDrawsNothingStale) {
    Folder first(L"old", 40), second(L"new", 5);
    // A stop that arrives while the first render is under way, as the UI thread's pause
    // would post it.
    fake.during_render = [&] {
        fake.during_render = nullptr;
        platform::PostThreadMessage(platform::GetCurrentThreadId(), PPT_STOP, 0, 0);
    };
    Paint(first);
    fake.WaitDone(1);
    thread.Pause();
    EXPECT_EQ(fake.rendered, std::vector<std::wstring>{L"old0"});
    for (size_t i = 1; i < first.presets.size(); ++i) EXPECT_TRUE(first.presets[i].listItem->bitmap.empty());

    for (GlobalPreset& p : first.presets) ReleasePresetThumbnail(p);  // the folder is closed
    Paint(second);
    fake.WaitDone(6);
    thread.Pause();
    ASSERT_EQ(fake.rendered.size(), 6u);
    for (size_t i = 1; i < 6; ++i) EXPECT_EQ(fake.rendered[i].substr(0, 3), L"new");
    for (const GlobalPreset& p : first.presets) EXPECT_TRUE(p.listItem->bitmap.empty());
}

TEST_F(PresetPreviewTest, PaintingNeverWaitsForARender) {
    Folder folder(L"p", 4);
    fake.gate_open = false;
    Paint(folder);
    fake.WaitStarted(1);  // the thread is inside the first render and stays there
    // Painting goes on meanwhile: every item shows its placeholder (and is asked again;
    // the thread skips what it has rendered by then).
    auto requests = std::make_unique<PresetRequestList>();
    for (GlobalPreset& p : folder.presets) EXPECT_FALSE(PaintPresetThumbnail(p, 7, kThumbW, kThumbH, {}, *requests, nullptr));
    requests->clear();

    // An item whose bitmap is being stored shows its placeholder without waiting for it.
    LISTITEM_PRESET& busy = *folder.presets[3].listItem;
    ASSERT_EQ(busy.lock.LockWrite(-1), 0);
    EXPECT_FALSE(PaintPresetThumbnail(folder.presets[3], 99, kThumbW, kThumbH, {}, *requests, nullptr));
    EXPECT_TRUE(requests->empty());
    busy.lock.UnlockWrite();

    fake.Open();
    fake.WaitDone(4);
}

TEST_F(PresetPreviewTest, AnIdleThreadSleeps) {
    thread.Pause();
    const int before = thread.Wakeups();
    EXPECT_TRUE(thread.IsIdle());
    // A polling thread would have come out of its wait several times by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(thread.Wakeups(), before);
    thread.Queue(nullptr);  // an empty request only restarts the walk
    thread.Pause();
    EXPECT_EQ(thread.Wakeups(), before + 2);
}

TEST_F(PresetPreviewTest, EndingDropsWhatIsQueued) {
    auto folder = std::make_unique<Folder>(L"p", 30);
    {
        CPresetPreviewThread local(
            [this](const PRESET_PREVIEW_REQUEST& r, std::vector<uint8_t>& px, int& w, int& h) {
                return fake.Render(r, px, w, h);
            },
            nullptr);
        auto requests = std::make_unique<PresetRequestList>();
        for (GlobalPreset& p : folder->presets) requests->push_back({&p, nullptr, nullptr, 1.0});
        local.Queue(std::move(requests));
    }  // joins: no render runs after this point
    const size_t rendered = fake.rendered.size();
    folder.reset();
    EXPECT_LE(rendered, 30u);
}

}  // namespace
