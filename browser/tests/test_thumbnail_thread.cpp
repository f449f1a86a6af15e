// The thumbnail thread's protocol with a decoder that counts and can be held: work is
// replaced and never waited for, the view's cells go first, a file is decoded again only
// when its stamp changed (also while it was being read), and quitting while a read hangs
// returns within its limit without a later result.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "browser/tests/folder_fixture.h"
#include "browser/thumbnail_thread.h"
#include "tests/support/jpeg_encode.h"

namespace {

using namespace LVCTRL;
using namespace std::chrono_literals;

// Decodes to a 1x1 image, records the order, and holds while `hold` is set.
struct FakeDecoder {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::wstring> decoded;  // file names in decode order
    std::vector<std::unique_ptr<THUMBNAIL_RESULT>> results;
    bool hold = false;
    bool holding = false;
    std::function<void(const std::wstring&)> during;  // runs inside the decode

    ThumbnailDecoder Decoder() {
        return [this](const std::wstring& path) {
            std::unique_lock<std::mutex> guard(lock);
            decoded.push_back(path.substr(path.rfind(L'/') + 1));
            holding = true;
            changed.notify_all();
            changed.wait(guard, [this] { return !hold; });
            holding = false;
            if (during) during(path);
            auto image = std::make_shared<THUMBNAIL_IMAGE>();
            image->width = image->height = 1;
            image->bgra.assign(4, 255);
            return std::shared_ptr<const THUMBNAIL_IMAGE>(image);
        };
    }
    ThumbnailSink Sink() {
        return [this](std::unique_ptr<THUMBNAIL_RESULT> result) {
            std::lock_guard<std::mutex> guard(lock);
            results.push_back(std::move(result));
            changed.notify_all();
        };
    }
    bool WaitResults(size_t count, std::chrono::milliseconds limit = 5s) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, limit, [&] { return results.size() >= count; });
    }
    bool WaitHolding() {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, 5s, [&] { return holding; });
    }
    void Release() {
        std::lock_guard<std::mutex> guard(lock);
        hold = false;
        changed.notify_all();
    }
};

class ThumbnailThreadTest : public ::testing::Test {
protected:
    FolderTree tree;
    FakeDecoder fake;

    std::vector<THUMBNAIL_REQUEST_ITEM> Entries(std::initializer_list<const char*> names, uint64_t first_serial = 1) {
        std::vector<THUMBNAIL_REQUEST_ITEM> entries;
        for (const char* name : names) {
            tree.File(name);
            std::wstring wide;
            Utf8ToWide(name, wide);
            entries.push_back({first_serial++, wide, {}});
        }
        return entries;
    }
};

TEST_F(ThumbnailThreadTest, DecodesEachFileOnceAndAgainOnlyWhenItsStampChanged) {
    CThumbnailThread thread(fake.Decoder(), fake.Sink());
    ASSERT_TRUE(thread.Start());
    thread.Request(tree.WidePath(), Entries({"a.jpg", "b.jpg"}));
    ASSERT_TRUE(fake.WaitResults(2));
    EXPECT_EQ(fake.results[0]->serial, 1u);
    EXPECT_EQ(fake.results[1]->serial, 2u);
    EXPECT_EQ(fake.results[0]->folder, tree.WidePath());

    // The cells now hold these stamps: nothing to do until a file changes.
    std::vector<THUMBNAIL_REQUEST_ITEM> known = {{1, L"a.jpg", fake.results[0]->stamp},
                                                 {2, L"b.jpg", fake.results[1]->stamp}};
    thread.Request(tree.WidePath(), known);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(fake.decoded.size(), 2u);
    // Rewritten with another size: decoded again, even when the clock went back (an older
    // file put in its place).
    tree.WriteFile("b.jpg", "longer content");
    utimbuf old{1000, 1000};
    utime(tree.Path("b.jpg").c_str(), &old);
    thread.Request(tree.WidePath(), known);
    ASSERT_TRUE(fake.WaitResults(3));
    EXPECT_EQ(fake.decoded.back(), L"b.jpg");
    EXPECT_EQ(fake.results.back()->stamp.size, 14);
}

TEST_F(ThumbnailThreadTest, TheViewGoesFirstAndANewerViewReplacesAnOlderOne) {
    fake.hold = true;
    CThumbnailThread thread(fake.Decoder(), fake.Sink());
    ASSERT_TRUE(thread.Start());
    thread.Request(tree.WidePath(), Entries({"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg"}));
    ASSERT_TRUE(fake.WaitHolding());  // on 1.jpg
    thread.Priority(tree.WidePath(), {{5, L"5.jpg", {}}});
    thread.Priority(tree.WidePath(), {{6, L"6.jpg", {}}, {4, L"4.jpg", {}}});
    fake.Release();
    ASSERT_TRUE(fake.WaitResults(6));
    ASSERT_FALSE(fake.WaitResults(7, 200ms));
    // 5.jpg's priority was superseded, so it comes with the folder; what the view got
    // is not decoded again when the folder request reaches it.
    EXPECT_EQ(fake.decoded, (std::vector<std::wstring>{L"1.jpg", L"6.jpg", L"4.jpg", L"2.jpg", L"3.jpg", L"5.jpg"}));
}

TEST_F(ThumbnailThreadTest, ACellWhoseThumbnailWasEvictedGetsItAgainWhenTheViewAsks) {
    CThumbnailThread thread(fake.Decoder(), fake.Sink());
    ASSERT_TRUE(thread.Start());
    thread.Request(tree.WidePath(), Entries({"1.jpg", "2.jpg"}));
    ASSERT_TRUE(fake.WaitResults(2));
    // The strip dropped 2.jpg's thumbnail to keep within its budget; scrolled back, the
    // view asks for it with no stamp.
    thread.Priority(tree.WidePath(), {{1, L"1.jpg", fake.results[0]->stamp}, {2, L"2.jpg", {}}});
    ASSERT_TRUE(fake.WaitResults(3));
    EXPECT_EQ(fake.results.back()->serial, 2u);
    EXPECT_EQ(fake.decoded, (std::vector<std::wstring>{L"1.jpg", L"2.jpg", L"2.jpg"}));
}

TEST_F(ThumbnailThreadTest, ClearAndQuitNeverWaitForAHangingRead) {
    fake.hold = true;
    auto thread = std::make_unique<CThumbnailThread>(fake.Decoder(), fake.Sink());
    ASSERT_TRUE(thread->Start());
    thread->Request(tree.WidePath(), Entries({"stuck.jpg", "next.jpg"}));
    ASSERT_TRUE(fake.WaitHolding());
    const auto start = std::chrono::steady_clock::now();
    thread->Clear();
    EXPECT_FALSE(thread->Quit(50ms));  // the read hangs on: abandoned
    thread.reset();                     // the destructor does not wait either
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    fake.Release();
    std::this_thread::sleep_for(100ms);
    std::lock_guard<std::mutex> guard(fake.lock);
    EXPECT_TRUE(fake.results.empty());  // nothing arrives after the quit
    EXPECT_EQ(fake.decoded.size(), 1u);
}

TEST_F(ThumbnailThreadTest, AFileWrittenWhileItIsReadIsReadAgain) {
    CThumbnailThread thread(fake.Decoder(), fake.Sink());
    int writes = 0;
    fake.during = [&](const std::wstring&) {
        if (writes++ == 0) tree.WriteFile("grow.jpg", "more bytes than before");
    };
    ASSERT_TRUE(thread.Start());
    thread.Request(tree.WidePath(), Entries({"grow.jpg"}));
    ASSERT_TRUE(fake.WaitResults(2));
    EXPECT_EQ(fake.results[1]->stamp.size, 22);
}

TEST_F(ThumbnailThreadTest, OnlyRegularFilesAreRead) {
    CThumbnailThread thread(fake.Decoder(), fake.Sink());
    ASSERT_TRUE(thread.Start());
    tree.Fifo("pipe.jpg");
    tree.Link("dangling.jpg", "nowhere.jpg");
    tree.Dir("folder.jpg");
    thread.Request(tree.WidePath(), {{1, L"pipe.jpg", {}}, {2, L"dangling.jpg", {}}, {3, L"folder.jpg", {}},
                                     {4, L"gone.jpg", {}}});
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(thread.Idle());
    EXPECT_TRUE(fake.decoded.empty());
}

}  // namespace

namespace {

// Damaged and strange files give no thumbnail and no crash; a good one next to them does.
TEST(DecodeThumbnailHostile, BadFilesGiveNothingAndGoodOnesAThumbnail) {
    FolderTree tree;
    const std::string jpeg_start = "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00";
    std::string random(4096, '\0');
    for (size_t i = 0; i < random.size(); ++i) random[i] = char((i * 2654435761u) >> 13);
    // A PNG header declaring 40000 x 40000 pixels (its IHDR with a valid CRC), with nothing
    // behind it.
    const std::string huge_png(
        "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x9c\x40\x00\x00\x9c\x40\x08\x02\x00\x00\x00\xde\x6e\x99\x52", 33);
    struct Case {
        std::string name, bytes;
    } cases[] = {
        {"empty.jpg", ""},
        {"truncated.jpg", jpeg_start},
        {"random.jpg", random},
        {"random.cr2", random},
        {"random.heic", random},
        {"huge.png", huge_png},
        {std::string(251, 'n') + ".jpg", random},
        {"new\nline.jpg", jpeg_start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.WriteFile(c.name, c.bytes);
        std::wstring path;
        Utf8ToWide(tree.Path(c.name).c_str(), path);
        EXPECT_EQ(DecodeThumbnail(path), nullptr);
    }
    tree.WriteFile("locked.jpg", jpeg_start);
    chmod(tree.Path("locked.jpg").c_str(), 0);
    EXPECT_EQ(DecodeThumbnail(tree.WidePath("locked.jpg")), nullptr);

    const std::vector<uint8_t> pixels(size_t(600) * 400 * 3, 128);
    const std::vector<uint8_t> good = test_support::EncodeJpeg(pixels, 600, 400, 3, 90);
    tree.WriteFile("good.jpg", std::string(good.begin(), good.end()));
    const auto thumbnail = DecodeThumbnail(tree.WidePath("good.jpg"));
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->width, 256);
    EXPECT_EQ(thumbnail->height, 171);
    EXPECT_EQ(thumbnail->bgra.size(), size_t(256) * 171 * 4);
    EXPECT_EQ(thumbnail->bgra[3], 255);
}

}  // namespace
