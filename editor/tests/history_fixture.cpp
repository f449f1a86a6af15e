/*
 * Makes pattern pictures whose memory use can be measured, and runs a history over a temporary
 * swap folder. A CountingImage joins a mutex-guarded set when constructed and leaves it when
 * destroyed, which lets the static queries report the live images and their pixel bytes.
 * HistoryTest::Open hands such pictures to the history and returns a hash, to compare with
 * HashPixels of the same picture later.
 */
#include "editor/tests/history_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "tests/support/png_dump.h"

namespace editor_test {

namespace {

std::mutex g_lock;
std::set<const CountingImage*> g_live;
std::atomic<int64_t> g_constructed{0};

}  // namespace

CountingImage::CountingImage(int width, int height, int channels, int bytes_per_channel)
    : CImageDataInfo(width, height, channels, bytes_per_channel, IMAGE_STORAGE_BUFFER) {
    ++g_constructed;
    std::lock_guard<std::mutex> hold(g_lock);
    g_live.insert(this);
}

CountingImage::~CountingImage() {
    // Runs before the base destructor releases the members, so a sum made under the lock cannot
    // read a half-destroyed image.
    std::lock_guard<std::mutex> hold(g_lock);
    g_live.erase(this);
}

int64_t CountingImage::Constructed() { return g_constructed; }

int64_t CountingImage::Live() {
    std::lock_guard<std::mutex> hold(g_lock);
    return static_cast<int64_t>(g_live.size());
}

int64_t CountingImage::PixelBytesInMemory() {
    std::lock_guard<std::mutex> hold(g_lock);
    int64_t sum = 0;
    for (const CountingImage* image : g_live)
        if (image->IsValid(true)) sum += static_cast<int64_t>(image->buffer.count);
    return sum;
}

std::shared_ptr<CImageDataInfo> MakeImage(int width, int height, uint32_t seed) {
    auto image = std::make_shared<CountingImage>(width, height, 3, 2);
    if (!image->IsValid(true)) return nullptr;
    // Red across, green down, blue from the seed, and a white square in the top-left
    // corner, so that a turned picture shows which way it went.
    const uint16_t blue = static_cast<uint16_t>((seed * 2654435761u) >> 16);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(image->GetPixels() + static_cast<int64_t>(y) * image->stride);
        for (int x = 0; x < width; ++x) {
            // Integer division: 480 x 320 gives a marker of 80 x 53 pixels, and a side under 6
            // pixels gives none.
            const bool marker = x < width / 6 && y < height / 6;
            row[3 * x] = marker ? 65535 : blue;
            // The product is 64-bit because 65535 * y passes the 32-bit int range from y = 32769;
            // halfway down 320 rows it yields 32767.
            row[3 * x + 1] = marker ? 65535 : static_cast<uint16_t>(int64_t{65535} * y / height);
            row[3 * x + 2] = marker ? 65535 : static_cast<uint16_t>(int64_t{65535} * x / width);
        }
    }
    return image;
}

void DumpPicture(const std::string& name, const CImageDataInfo& image) {
    if (!image.IsValid(true)) return;
    std::vector<uint8_t> rgb(static_cast<size_t>(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(image.GetPixels() + static_cast<int64_t>(y) * image.stride);
        // Index 2 - c turns BGR into RGB, and the shift keeps the high byte: 32767 becomes 127.
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c) rgb[(static_cast<size_t>(y) * image.width + x) * 3 + c] = row[3 * x + 2 - c] >> 8;
    }
    test_support::WritePngRgb8(name, image.width, image.height, rgb);
}

uint64_t HashPixels(const CImageDataInfo& image) {
    if (!image.IsValid(true)) return 0;
    uint64_t h = 1469598103934665603ull;
    // Counts visible bytes only, so padding up to the stride cannot change the hash.
    const size_t row = static_cast<size_t>(image.width) * image.channels * image.bytes_per_channel;
    for (int y = 0; y < image.height; ++y) {
        const unsigned char* p = image.GetPixels() + static_cast<int64_t>(y) * image.stride;
        for (size_t i = 0; i < row; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
    return h;
}

int CountFiles(const std::filesystem::path& folder) {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

void HistoryTest::SetUp() {
    // A writable array, since mkdtemp replaces the X's in place.
    char name[] = "/tmp/lv_history_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    history_ = std::make_unique<CHistory>();
    history_->SetSwapFolder(folder_.wstring());
    history_->SetPhysicalMemory(int64_t{16} << 30);
}

void HistoryTest::TearDown() {
    // The history must be gone before its swap folder is deleted.
    history_.reset();
    std::filesystem::remove_all(folder_);
}

uint64_t HistoryTest::Open(int width, int height, uint32_t seed) {
    auto image = MakeImage(width, height, seed);
    // Hashed before the move, which leaves this pointer null.
    const uint64_t hash = HashPixels(*image);
    // The second picture is a quarter of each side, at least 1 pixel: 10 x 3 gives 2 x 1.
    history_->StartWithImage(std::move(image), MakeImage(std::max(1, width / 4), std::max(1, height / 4), seed),
                             DEVELOP_BLOCK(), 300.0, 16);
    return hash;
}

}  // namespace editor_test
