// Small helpers of the develop suites: images filled from a function, sample
// access, and PNG snapshots for looking at results (written only when
// LUMIVUE_TEST_PNG_DIR names a folder).
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imageprocess/image_buffer.h"
#include "imageprocess/cpu_features.h"
#include "imageprocess/tests/blur_test_util.h"
#include "platform/thread/system_info.h"

namespace developtest {

// Runs every case on three processors, so that the stages split into bands, and
// leaves no processor or kernel override behind.
class BandedTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetProcessorCountOverride(3); }
    void TearDown() override {
        ImageProcess::ClearCpuFeatureOverride();
        platform::SetProcessorCountOverride(0);
    }
};

using blur_test::GetSample;
using blur_test::SamePixels;

// Sample c of pixel (x, y) of an 8- or 16-bit image.
inline int Sample(const CImageDataInfo& image, int x, int y, int c) { return int(GetSample(image, x, y, c)); }

// An image whose sample c of (x, y) is f(x, y, c).
template <typename F>
void Fill(CImageDataInfo& image, int width, int height, int channels, int bytes_per_channel, F f) {
    image.Create(width, height, channels, bytes_per_channel);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) blur_test::SetSample(image, x, y, c, f(x, y, c));
}

// Writes an 8- or 16-bit image (B, G, R order, 1, 3 or 4 channels) as an 8-bit
// RGB PNG named `name`.png into $LUMIVUE_TEST_PNG_DIR, each pixel `zoom` x `zoom`
// pixels large; nothing without the variable.
inline void Snapshot(const std::string& name, const CImageDataInfo& image, int zoom = 1) {
    const char* folder = std::getenv("LUMIVUE_TEST_PNG_DIR");
    if (!folder || !*folder) return;
    const std::string path = std::string(folder) + "/" + name + ".png";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, uint32_t(image.width * zoom), uint32_t(image.height * zoom), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(image.width) * zoom * 3);
    const int shift = image.bytes_per_channel == 2 ? 8 : 0;
    for (int y = 0; y < image.height * zoom; ++y) {
        for (int x = 0; x < image.width * zoom; ++x)
            for (int c = 0; c < 3; ++c) {
                const int channel = image.channels == 1 ? 0 : 2 - c;
                row[size_t(x) * 3 + c] = png_byte(Sample(image, x / zoom, y / zoom, channel) >> shift);
            }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

}  // namespace developtest
