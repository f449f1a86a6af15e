// Start-up of the image-processing library for the develop suites (data pack
// of the build, built-in profiles, disc kernels), once per test program; and
// small image helpers the suites share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "imageprocess/image_buffer.h"
#include "imageprocess/startup.h"

namespace develop_test {

class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static ImageProcess::IPConfigs configs;  // start-up keeps the pointer
        ImageProcess::Initialize(&configs, LUMIVUE_IP_DAT);
    }
    void TearDown() override { ImageProcess::Uninitialize(); }
};

inline uint16_t* Pixel16(const CImageDataInfo& image, int x, int y) {
    return reinterpret_cast<uint16_t*>(image.GetPixels() + int64_t(y) * image.stride) +
           int64_t(x) * image.channels;
}
inline uint8_t* Pixel8(const CImageDataInfo& image, int x, int y) {
    return image.GetPixels() + int64_t(y) * image.stride + int64_t(x) * image.channels;
}

}  // namespace develop_test

// Every develop suite links this once.
inline ::testing::Environment* const kDevelopLibraryEnvironment =
    ::testing::AddGlobalTestEnvironment(new develop_test::LibraryEnvironment);
