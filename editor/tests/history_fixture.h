// What the history tests share: an image that keeps count of itself and of its pixels,
// pattern pixels with a hash, and a private swap folder per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "editor/history.h"

namespace editor_test {

// An image whose every construction and destruction is counted; the live ones are
// listed, so a test can sum the pixel bytes actually held in memory at any moment.
class CountingImage : public CImageDataInfo {
public:
    CountingImage(int width, int height, int channels, int bytes_per_channel);
    ~CountingImage() override;

    static int64_t Constructed();
    static int64_t Live();
    // Bytes of the pixels that live images hold in memory (swapped-out ones hold none).
    static int64_t PixelBytesInMemory();
};

// A 16-bit BGR picture whose colours depend on the seed, with a marked top-left corner.
std::shared_ptr<CImageDataInfo> MakeImage(int width, int height, uint32_t seed);
// Writes a 16-bit BGR image as an 8-bit PNG into the build's pictures folder, to look at.
void DumpPicture(const std::string& name, const CImageDataInfo& image);
// Hash of the image's visible samples (0 for an image without pixels).
uint64_t HashPixels(const CImageDataInfo& image);
// Number of entries of a folder.
int CountFiles(const std::filesystem::path& folder);

// A history with a fresh swap folder (0700) of its own, removed afterwards.
class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Opens an image of the size in the history; returns the hash of its pixels. The test
    // keeps no reference, so the history alone decides where the pixels are.
    uint64_t Open(int width, int height, uint32_t seed = 1);

    std::filesystem::path folder_;
    std::unique_ptr<CHistory> history_;
};

}  // namespace editor_test
